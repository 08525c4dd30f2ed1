// The song catalogue: `Song` records with their unlock type `TypeSong`, gathered in `DataSong`,
// read from the catalogue file shipped with the application (assets/songs.json):
//
//   {"songs": [{"id": 0, "s_Name": "Warm-up", "name_bin": "demo_warmup", "distanceBeat": 0.3,
//               "typeSong": "Default", "s_TimeBeat": "1.0#1.5#2.0", "audio": "audio/warmup.ogg",
//               "audio_length": 62.5}, ...]}
//
// `audio` is an OGG Vorbis file name, looked up beside the running program first (where the build
// renders the demo songs' audio) and then under the catalogue's folder, or null for a song without
// audio; `audio_length` (seconds) is the clip's length when no file is read (catalogues parsed from
// text, in tests) — a file's own length replaces it. A song's index in `songs` is its song number;
// every `id` must equal it. A song whose audio file is missing or does not decode has no audio
// and says why in `audioError`: it is shown locked and cannot be played.
#pragma once

#include "engine/audio.h"
#include "engine/audio_file.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class TypeSong : std::int32_t {
    Default = 0,       // free
    Ad = 1,            // locked until a rewarded video is watched
    Currency_Soft = 2, // stored like the others, read back as Default
};

// "Default", "Ad" or "Currency_Soft".
const char* TypeSongName(TypeSong type);
// The value of a name, or none for any other text (case matters).
std::optional<TypeSong> TypeSongFromName(std::string_view name);

struct Song {
    int id = 0;
    std::string s_Name;
    std::string name_bin;
    float distanceBeat = 0; // seconds
    TypeSong typeSong = TypeSong::Default;
    std::string s_TimeBeat;
    std::shared_ptr<const engine::AudioClip> audio; // none: a song without audio
    std::string audioError;  // why a song that names an audio file has none ("audio file ...")
    bool playerSong = false; // one of the player's own songs (game/screens/player_songs.h)
    std::string unplayable;  // why a player's song cannot be played; empty when it can
    bool damaged = false;    // its audio or content file is there but does not read
    // A player's song whose files were only looked at (there, regular, within bounds) and not
    // read yet: CheckPlayerSong (game/screens/player_songs.h) reads them before it is played.
    bool filesUnread = false;
};

// The catalogue asset. Entries are shared by every part that reads them, not copied.
class DataSong {
public:
    std::vector<Song> songs;
    // The folder the audio file names are relative to (the catalogue file's folder).
    std::filesystem::path assetsFolder;

    // Reads a catalogue file and finds each song's audio file (ResolveAudio with the catalogue's
    // folder, then the game's assets folder, where the shipped songs' rendered audio lies). Throws
    // std::runtime_error naming the file, the song and the field when the file cannot be read or an
    // entry is not a well-formed song.
    static std::shared_ptr<DataSong> LoadFile(const std::filesystem::path& file);
    // The largest catalogue file read (it is refused, naming its size, before it is read).
    static constexpr std::size_t kMaxFileBytes = 256u << 20;
    // The catalogue shipped with the game: songs.json in the game's assets folder.
    static std::filesystem::path ShippedFile();
    // Looks up every song's audio file in `folders`, in order, and reads its length; a song whose
    // file is in none of them, or does not decode, loses its audio and gets `audioError`.
    void ResolveAudio(const std::vector<std::filesystem::path>& folders);
    // One song of a catalogue document that `engine::parseJson` read; `index` names it in
    // messages. Its `id` is not checked against the index. Throws like Parse.
    static Song ParseEntry(const nlohmann::ordered_json& entry, size_t index,
                           std::string_view source);
    // ResolveAudio for one song in two steps: the probe reads files only (safe on several
    // threads at once), applying it sets the song's clip or its audioError.
    struct AudioProbe {
        std::filesystem::path found; // empty: in none of the folders
        std::optional<engine::AudioFileInfo> info;
        std::string error;
    };
    static AudioProbe ProbeSongAudio(const Song& song,
                                     const std::vector<std::filesystem::path>& folders);
    // The same without opening the file: found in `folders` and a regular file by its status,
    // taken at the catalogue's length (a long catalogue's start reads no audio file; the file
    // is probed when the song is about to play).
    static AudioProbe LocateSongAudio(const Song& song,
                                      const std::vector<std::filesystem::path>& folders);
    static void ApplyAudioProbe(Song& song, const AudioProbe& probe,
                                const std::vector<std::filesystem::path>& folders);
    // A song file found damaged when it was decoded (cut short though its header said whole):
    // every song playing `clip` loses its audio and says `why`, as if found at start-up.
    void MarkDamaged(const engine::AudioClip* clip, const std::string& why);
    // How many songs were found unplayable after start-up (MarkDamaged, CheckPlayerSong): a
    // list shown redraws when it changes.
    std::uint64_t damageMarks = 0;
    // The folder of the player's songs merged in (game/screens/player_songs.h); empty: none.
    std::filesystem::path playerFolder;
    // The same from JSON text; `source` names it in error messages.
    static std::shared_ptr<DataSong> Parse(std::string_view json, std::string_view source,
                                           std::filesystem::path assetsFolder = {});
};
