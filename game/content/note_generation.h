// Note generation: an encrypted song content file becomes the note list of one difficulty.
//
// Note-ons are paired with note-offs (last in, first out per note number); a note whose number
// lies in the band of the requested difficulty becomes a NoteData. The note number selects the
// band and the lane (number modulo 12); one tempo, the first, holds for the whole song.
// Everything runs on the caller's thread before the call returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace Kestrune::Data {

enum class Difficulty : std::int32_t {
    SuperEasy = 0,
    Easy = 1,
    Normal = 2,
    Advanced = 3,
    SuperHard = 4,
    NUM_TYPE = 5, // the count; no band
};

enum class NoteDataType : std::int32_t { Single = 0, Multi = 1, Slash = 2, Shake = 3 };

// One generated note.
struct NoteData {
    float timeAppear = 0.0f;                  // seconds from the start of the song to the note-on
    int nodeID = 0;                           // MIDI note number, 0-127
    float duration = 0.0f;                    // seconds a held note lasts; 0 for a short note
    int stringIndex = 0;                      // lane: note number modulo 12
    int noteOrder = 0;                        // position in the generated list, from 0
    NoteDataType type = NoteDataType::Single; // Multi when duration > 0
    bool isSlash = false;
    bool isShake = false;
};

using NoteList = std::vector<NoteData>;
using ProgressCallback = std::function<void(float, const NoteList&)>;
using NotesCallback = std::function<void(const NoteList&)>;
using ErrorCallback = std::function<void(const std::string&)>;

class INoteGenerator {
public:
    virtual ~INoteGenerator() = default;
    // source: the decrypted MIDI bytes (empty when absent). Any callback may be empty.
    virtual void GenerateNotes(std::span<const std::uint8_t> source, Difficulty difficulty,
                               const ProgressCallback& OnProgress, const NotesCallback& OnComplete,
                               const ErrorCallback& OnError) = 0;
};

class ContentNoteGenerator : public INoteGenerator {
public:
    // The note bands, indexed by Difficulty; both bounds belong to the band.
    static constexpr std::uint8_t lowestNotes[5] = {60, 72, 84, 96, 120};
    static constexpr std::uint8_t highestNotes[5] = {64, 76, 88, 102, 124};
    // A note held longer than this many ticks gets a duration.
    static constexpr float kHeldNoteTicks = 86.0f;

    // Reports the list through OnProgress(1, list), then OnComplete(list). Empty source: a warning
    // in the log and "MIDI file is empty" to OnError. A file the reader rejects throws
    // MidiLoadError and no callback runs.
    void GenerateNotes(std::span<const std::uint8_t> source, Difficulty difficulty,
                       const ProgressCallback& OnProgress, const NotesCallback& OnComplete,
                       const ErrorCallback& OnError) override;

    // The band of a note number; a note in no band counts as Easy.
    static Difficulty GetSuitableDifficulty(std::uint8_t note);
};

// The largest content file the game loads (and the content tool reads); a song's MIDI file is
// a few kilobytes, so this only stops a wrong or damaged file from taking the memory.
inline constexpr std::size_t kMaxContentFileBytes = 16 * 1024 * 1024;

class NoteGeneration {
public:
    // Decrypts data, then generates the notes of difficulty: the list goes to callbackNoteData,
    // an error text to errorLog (either may be empty). Decryption and reader failures throw. A
    // file larger than kMaxContentFileBytes is refused through errorLog before decryption.
    static void LoadFileContent(std::span<const std::uint8_t> data, Difficulty difficulty,
                                const NotesCallback& callbackNoteData,
                                const ErrorCallback& errorLog);
};

// Parses a difficulty name as the enumeration writes it ("Easy", "SuperHard", "NUM_TYPE"),
// ignoring case. Returns false for any other text.
bool ParseDifficulty(const std::string& name, Difficulty& out);
const char* DifficultyName(Difficulty difficulty);
const char* NoteDataTypeName(NoteDataType type);

} // namespace Kestrune::Data
