// Adding a player's song: from a Standard MIDI File or an audio file to a content file, an audio
// file and a catalogue entry in the player's songs folder (game/content/player_catalogue.h).
//
// MIDI: the beats are the notes of the chosen difficulty's band, or with drum markers the kick
// and snare onsets of General MIDI channel 10, timed through the whole tempo map and chosen at a
// playable density (midi_beats.h); the audio is the file rendered by FluidSynth (midi_render.h).
// Audio (WAV, FLAC, OGG, MP3): the beats come from beat tracking (beat_tracking.h); OGG Vorbis is
// kept as it is, anything else is encoded to it. Either way the beats are sorted, merged when
// closer than kSameBeat, written as Easy markers into the content file, and the catalogue's beat
// text is what the game generates from it.
//
// Nothing is half-written: the files are written to unique temporary names and renamed, the
// catalogue last; a failure removes whatever this call wrote, and so does SIGINT or SIGTERM once
// InstallSignalCleanup (signal_cleanup.h) has run.
#pragma once

#include "game/content/note_generation.h"
#include "game/content/player_catalogue.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Kestrune::Songs {

// A song that cannot be added; the message says why, naming the file.
class SongError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr float kSameBeat = 0.01f;       // seconds; closer beats are one beat
inline constexpr float kDefaultDistance = 0.3f; // seconds; the shipped songs' spacing
inline constexpr float kMinDistance = 0.2f;     // seconds; the closest spacing chosen by itself
inline constexpr int kMinBeats = 5;             // the run places five groups at its start

// Hears the step the add is at ("decoding", "tracking beats", "rendering", "encoding") and the
// share of it done, 0 to 1; called from the add's threads, one at a time or not.
using Progress = std::function<void(const std::string& step, double share)>;

struct AddSongOptions {
    std::filesystem::path file;
    std::string title;
    std::filesystem::path dataDir;
    Data::Difficulty difficulty = Data::Difficulty::Easy;
    std::optional<float> distance; // seconds; none: chosen from the beats (ChooseDistance)
    bool drumMarkers = false;      // MIDI only: kick and snare of channel 10
    bool asNew = false;            // add even when a song of the same title is there
    Progress progress;             // none: nothing is told
};

// The title as stored: without the white space around it.
std::string TrimTitle(const std::string& title);
// The player's song whose title is the same as `title` (ignoring the case of ASCII letters and
// the white space around it), or null.
const Data::PlayerSongEntry* SameTitle(const std::vector<Data::PlayerSongEntry>& songs,
                                       const std::string& title);

struct AddSongReport {
    std::string key;  // the song's key (name_bin)
    int position = 0; // its place among the player's songs, from 0
    bool fromMidi = false;
    size_t found = 0;       // distinct beats
    size_t kept = 0;        // kept by the game with distanceBeat
    float distanceBeat = 0; // seconds
    double tempo = 0;       // beats per minute
    double length = 0;      // seconds of audio
    int notesInNoBand = 0;  // MIDI band beats: notes the game counts as Easy
    int tempoChanges = 0;   // MIDI: tempo events that change the tempo (all followed)
    double gridLevel = 0;   // MIDI: quarter notes per beat chosen; 0: the band's notes as written
    int filled = 0;         // MIDI: beats taken from other notes where the chosen ones pause
    int faded = 0;          // audio: beats left out where the music has faded
    std::vector<std::pair<float, float>> emptyStretches; // audio: music without a beat, > 4 s
    std::filesystem::path content, audio, catalogue;
};

// Sorted beats, closer ones than kSameBeat merged into the first, negative times dropped.
std::vector<float> CleanBeats(std::vector<float> beats);

// The spacing that keeps a steady beat whole: kDefaultDistance, or 0.8 of the median gap when
// that is smaller but still at least kMinDistance (beats found in recorded music wander a few
// milliseconds, and a spacing equal to their gap would drop every other one).
float ChooseDistance(const std::vector<float>& beats);

// Throws SongError; on success the song is in the player's catalogue.
AddSongReport AddPlayerSong(const AddSongOptions& options);

// Removes the song with this key from the player's catalogue, then its files. Throws SongError
// when there is no such song.
void RemovePlayerSong(const std::filesystem::path& dataDir, const std::string& key);

} // namespace Kestrune::Songs
