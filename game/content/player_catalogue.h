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
//
// The file is the player's: a change keeps everything it does not itself change (unknown keys
// and values, key order, `typeSong`, ids), and a file that could not be written back as it
// reads (a key twice in one object, a number beyond a double's range, nesting past 64 levels)
// is refused, not rewritten. `name_bin` and `audio` must name files inside the songs folder;
// the file is read only when it is a regular file of at most kMaxFileBytes.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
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

    // The catalogue file as a checked document ({"songs": []} when there is no file). Throws
    // std::runtime_error naming the file when it cannot be read, is not {"songs": [...]}, or
    // cannot be read faithfully (engine/json_file.h).
    static nlohmann::ordered_json ReadDocument(const std::filesystem::path& file);
    // The same checks, with the entries handed over one at a time as they are read (the game's
    // start: the document is never held whole). Nothing is handed when there is no file.
    static void ReadEach(const std::filesystem::path& file,
                         const std::function<void(nlohmann::ordered_json&, size_t)>& onEntry);

    // The entries as records, for listing and managing; throws like ReadDocument, and names the
    // song and field of an entry that is not well formed.
    static std::vector<PlayerSongEntry> Read(const std::filesystem::path& file);
    // For a listing: each entry as Read takes it or, for one that is not well formed, the
    // reason Read would give instead, so one bad entry does not hide the others. Throws like
    // ReadDocument when the file as a whole is refused.
    struct Listed {
        std::optional<PlayerSongEntry> entry;
        std::string problem; // when there is no entry
    };
    static std::vector<Listed> ReadForListing(const std::filesystem::path& file);

    static constexpr std::size_t kMaxFileBytes = 256u << 20;

    // Appends one entry (id = its position) to the catalogue as it is; throws like Read (and
    // writes nothing) when the file is refused, or naming the file when it cannot be written.
    static void Append(const std::filesystem::path& file, const PlayerSongEntry& song);
    // Removes the first entry with this key and returns it; none (nothing written) when no
    // entry has it. Ids that equalled the positions are renumbered to stay so.
    static std::optional<PlayerSongEntry> Remove(const std::filesystem::path& file,
                                                 const std::string& key);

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

// What an add that was killed (SIGKILL, a power cut) left in the songs folder, removed by the
// next change of the catalogue while it holds the lock (no other change runs then):
//   - the files of a song whose journal (songs/.adding-KEY, made before its first file is
//     written) is still there while the catalogue has no entry for KEY;
//   - temporary files (KEY.ogg.XXXXXX, NAME.tmp-XXXXXX), never a finished file;
//   - the system temporary folder's pitchrun-song-PID-XXXXXX files of processes that are gone.
// Returns what was removed, for the tool to say.
std::vector<std::filesystem::path> CleanLeftovers(const std::filesystem::path& folder);

// The journal of one add (songs/.adding-KEY): made before the song's first file is written,
// removed once the catalogue names the song (done()) or its files are removed again.
class AddJournal {
public:
    AddJournal(const std::filesystem::path& folder, const std::string& key);
    ~AddJournal();
    AddJournal(const AddJournal&) = delete;
    AddJournal& operator=(const AddJournal&) = delete;
    void done();

private:
    std::filesystem::path file_;
};

// The prefix of the add tool's temporary files in the system temporary folder:
// PREFIX-PID-XXXXXX, so that the next add knows one whose process is gone.
std::string TemporaryAudioTemplate();

// Whether the text is well-formed UTF-8.
bool IsUtf8(std::string_view text);

// The text as a terminal may show it: control characters (tab, newline, escape sequences) as
// \t, \n, \xHH, so a title cannot move the cursor or recolour the screen.
std::string TerminalSafe(std::string_view text);

// A unique new empty file beside `target` (target.XXXXXX), for a writer that needs a path
// (engine::replaceFile takes bytes).
std::filesystem::path MakeTemporaryBeside(const std::filesystem::path& target);

} // namespace Kestrune::Data
