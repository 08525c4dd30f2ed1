// The player's own songs: the catalogue file `songs/songs.json` in the data folder, with the
// content files and audio files it names beside it. Its entries have the fields of the shipped
// catalogue (assets/songs.json); `id` is the entry's position in this file, and the game gives
// the songs the numbers after the shipped ones when it merges them.
//
//   {"songs": [{"id": 0, "s_Name": "My Song", "name_bin": "my_song", "distanceBeat": 0.3,
//               "typeSong": "Default", "s_TimeBeat": "0.5#1#1.5", "audio": "my_song.ogg",
//               "audio_length": 212.4, "tempo": 120, "progress_id": "p3f09c1d2a4b5e6f7"}]}
//
// `progress_id` keeps the song's high score, stars and like with it whatever is added or
// removed before it (game/screens/player_prefs_controller.h); an entry without one (written by
// an older tool) keys its progress by its song number.
//
// `name_bin` is the song's key: its content file is NAME.bin, and `pitchrun-content remove NAME`
// takes it. Every change is written to a unique temporary file and renamed over the catalogue,
// so a failed or interrupted change leaves the previous catalogue whole.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Kestrune::Data {

// The beats the game keeps from sorted beat times with a minimum spacing `distance` (seconds):
// a time is kept when it lies at least `distance` after the last kept one (0 before the first),
// the gap taken as written: the floats' rounding of the times and the distance does not count.
std::vector<float> RetainedBeats(const std::vector<float>& times, float distance);

// One entry of the player's catalogue, as written.
struct PlayerSongEntry {
    std::string title;         // s_Name
    std::string key;           // name_bin: base name of the content file, the song's key
    float distanceBeat = 0.3f; // seconds
    std::string beatText;      // s_TimeBeat
    std::string audio;         // audio file name inside the songs folder
    double audioLength = 0;    // seconds
    double tempo = 0;          // beats per minute, as found; informational
    std::string progressId;    // progress_id: keys the song's progress; never given twice
};

// A progress id that no song of `songs` has: 16 random hexadecimal digits after a 'p', so that
// a song added after another was removed never takes over the removed one's progress.
std::string NewProgressId(const std::vector<PlayerSongEntry>& songs);
// True for an id the game keys progress by: 1 to 40 ASCII letters and digits.
bool IsProgressId(const std::string& id);

class PlayerCatalogue {
public:
    static constexpr const char* kFolder = "songs";
    static constexpr const char* kFile = "songs.json";

    // The songs folder of a data folder, and its catalogue file.
    static std::filesystem::path Folder(const std::filesystem::path& dataDir);
    static std::filesystem::path File(const std::filesystem::path& dataDir);

    // The raw JSON entries of the catalogue file: an empty list when there is no file. Throws
    // std::runtime_error naming the file when it cannot be read or is not {"songs": [...]}.
    static std::vector<std::string> ReadEntries(const std::filesystem::path& file);

    // The entries as records, for listing and managing; throws like ReadEntries, and names the
    // song and field of an entry that is not well formed.
    static std::vector<PlayerSongEntry> Read(const std::filesystem::path& file);

    // Writes the entries (ids = positions) through a unique temporary file and a rename.
    static void Write(const std::filesystem::path& file, const std::vector<PlayerSongEntry>& songs);

    // A key for `title` that no entry and no file in `folder` uses yet: lower-case letters,
    // digits and '_', at most 40 characters, "_2", "_3", ... appended when taken.
    static std::string UniqueKey(const std::string& title,
                                 const std::vector<PlayerSongEntry>& songs,
                                 const std::filesystem::path& folder);
};

// Holds the songs folder's lock file (songs/.lock) for one change of the catalogue, so that two
// tools adding at the same time do not each write the catalogue without the other's song. Waits
// for another holder; throws std::runtime_error when the lock file cannot be made.
class PlayerCatalogueLock {
public:
    explicit PlayerCatalogueLock(const std::filesystem::path& folder);
    ~PlayerCatalogueLock();
    PlayerCatalogueLock(const PlayerCatalogueLock&) = delete;
    PlayerCatalogueLock& operator=(const PlayerCatalogueLock&) = delete;

private:
    int fd_ = -1;
};

// A unique new empty file beside `target` (target.XXXXXX), for a writer that needs a path
// (engine::replaceFile takes bytes).
std::filesystem::path MakeTemporaryBeside(const std::filesystem::path& target);

} // namespace Kestrune::Data
