// Note generation over the content reader.
#include "game/content/note_generation.h"

#include "engine/log.h"
#include "game/content/binary_content.h"
#include "game/content/crypto_helper.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace Kestrune::Data {

namespace BC = Kestrune::Synth::BinaryContent;

// The first band that contains the note wins, and both bounds are inside it: 64 is SuperEasy and
// 72 is Easy. The bands leave gaps, so 66, 90 or 110 match nothing and fall through to Easy,
// together with everything below 60 and above 124. A request for Easy therefore also collects
// these notes.
Difficulty ContentNoteGenerator::GetSuitableDifficulty(std::uint8_t note) {
    for (int i = 0; i < 5; ++i)
        if (lowestNotes[i] <= note && highestNotes[i] >= note) return static_cast<Difficulty>(i);
    return Difficulty::Easy;
}

void ContentNoteGenerator::GenerateNotes(std::span<const std::uint8_t> source,
                                         Difficulty difficulty, const ProgressCallback& OnProgress,
                                         const NotesCallback& OnComplete,
                                         const ErrorCallback& OnError) {
    // This runs before the reader sees the bytes. OnComplete is not called on this path, so a
    // caller waiting for a list has to listen to OnError too.
    if (source.empty()) {
        engine::logWarning(
            "Trying to parse note data from empty MIDI content, stopping progress...");
        if (OnError) OnError("MIDI file is empty");
        return;
    }

    BC::BinaryContentFile file(source);

    // One tempo for the whole song: the first tempo event, searched track by track.
    const std::vector<const BC::BinaryContentEvent*> tempos =
        file.getAllMidiEventsofType(BC::MidiChannelEvent::None, BC::MidiMetaEvent::Tempo, false);
    // Setting the tempo has to come before secondsPerTick is computed from MPQN. Without a tempo
    // event, MPQN keeps the value the reader left there.
    if (!tempos.empty())
        file.MicroSecondsPerQuarterNote(std::get<std::uint32_t>(tempos.front()->Parameters()[0]));
    // Microseconds per quarter note become seconds, then are divided by the ticks in a quarter
    // note. With MPQN 500000 and 480 ticks this is 0.5 / 480, about 0.00104 seconds per tick.
    const float secondsPerTick = (static_cast<float>(file.MPQN) / 1000000.0f) /
                                 static_cast<float>(file.MidiHeader().deltaTicksPerQuarterNote);

    // A file of one track has no combined track; its own events are already in time order.
    const BC::BinaryContentTrack* walked = file.CombinedTrack();
    if (!walked && file.tracks.size() == 1) walked = &file.tracks.front();

    NoteList notes;
    // With no combined track and a track count other than one, nothing is walked and the callbacks
    // below still receive an empty list.
    if (walked) {
        // Open note-ons: one stack per note number, linked through a shared pool, so a note-off
        // closes the most recent open note of its number without an allocation per note.
        struct OpenNote {
            std::uint64_t tick;
            std::int32_t below; // the next older open note of the same number, or -1
        };
        // Stacks refer to slots by index, not by pointer, because the pool may reallocate as it
        // grows. Reuse keeps its size at the largest number of notes open at once.
        std::vector<OpenNote> pool;
        std::int32_t freeSlot = -1; // a chain of slots closed notes gave back
        // Holds the newest open slot for each note number, or -1 for none. Channels are not told
        // apart, so equal note numbers on two channels share one stack.
        std::array<std::int32_t, 256> top;
        top.fill(-1);
        for (const BC::BinaryContentEvent& ev : walked->midiEvents) {
            // Skipping meta events loses no time, since each event carries its tick from the start
            // of the song.
            if (ev.midiMetaEvent != BC::MidiMetaEvent::None) continue;
            if (ev.midiChannelEvent == BC::MidiChannelEvent::Note_On) {
                std::int32_t slot = freeSlot;
                if (slot >= 0) {
                    // In a free slot, below links to the next free slot, so it must be read before
                    // the slot is overwritten with the new note.
                    freeSlot = pool[static_cast<std::size_t>(slot)].below;
                } else {
                    slot = static_cast<std::int32_t>(pool.size());
                    pool.emplace_back();
                }
                pool[static_cast<std::size_t>(slot)] = {ev.deltaTimeFromStart, top[ev.parameter1]};
                top[ev.parameter1] = slot;
            } else if (ev.midiChannelEvent == BC::MidiChannelEvent::Note_Off) {
                const std::int32_t slot = top[ev.parameter1];
                // A note-off with nothing open is harmless in a MIDI file: skip it.
                if (slot < 0) continue;
                // The reference stays valid because this branch never grows the pool. The tick and
                // the older link must be taken out before below is reused for the free chain. If
                // slots 0 and 1 hold two open notes of number 60, a note-off takes slot 1, leaves
                // slot 0 on top and makes slot 1 the first free one.
                OpenNote& open = pool[static_cast<std::size_t>(slot)];
                const std::uint64_t onTick = open.tick;
                top[ev.parameter1] = open.below;
                open.below = freeSlot;
                freeSlot = slot;
                // The band is checked after the slot is given back, so notes of other difficulties
                // release theirs too.
                if (GetSuitableDifficulty(ev.parameter1) != difficulty) continue;

                NoteData note;
                // Ticks are subtracted as integers before the conversion to float, which keeps the
                // length exact late in a long song.
                const float lengthTicks = static_cast<float>(ev.deltaTimeFromStart - onTick);
                // The limit itself still counts as short: 86 ticks give duration 0 and Single, 87
                // ticks give a duration and Multi.
                note.duration = lengthTicks > kHeldNoteTicks ? secondsPerTick * lengthTicks : 0.0f;
                note.type = note.duration > 0.0f ? NoteDataType::Multi : NoteDataType::Single;
                note.nodeID = ev.parameter1;
                note.timeAppear = secondsPerTick * static_cast<float>(onTick);
                note.stringIndex = ev.parameter1 % 12;
                // Notes are appended when they end, so the list is ordered by note-off, not by
                // timeAppear. A note held from tick 0 to 200 comes after one played from 10 to 20.
                // A note-on that is never closed produces nothing.
                note.noteOrder = static_cast<int>(notes.size());
                notes.push_back(note);
            }
        }
    }

    // Both callbacks get a reference to this local list and must copy whatever they keep.
    if (OnProgress) OnProgress(1.0f, notes);
    if (OnComplete) OnComplete(notes);
}

void NoteGeneration::LoadFileContent(std::span<const std::uint8_t> data, Difficulty difficulty,
                                     const NotesCallback& callbackNoteData,
                                     const ErrorCallback& errorLog) {
    // A file of exactly 16777216 bytes is still accepted.
    if (data.size() > kMaxContentFileBytes) {
        if (errorLog)
            errorLog("content file of " + std::to_string(data.size()) +
                     " bytes is larger than the largest accepted (" +
                     std::to_string(kMaxContentFileBytes) + " bytes)");
        return;
    }
    // The plain bytes must outlive GenerateNotes, which only receives a view of them. Ciphertext
    // holding nothing but one padding block decrypts to no bytes and ends in the empty-file error,
    // whereas empty ciphertext throws.
    const std::vector<std::uint8_t> midi = Content::CryptoHelper::DeCryptContentFile(data);
    ContentNoteGenerator generator;
    generator.GenerateNotes(
        midi, difficulty, [](float, const NoteList&) {},
        [&callbackNoteData](const NoteList& notes) {
            if (callbackNoteData) callbackNoteData(notes);
        },
        [&errorLog](const std::string& text) {
            if (errorLog) errorLog(text);
        });
}

namespace {
// Indexed by the value of Difficulty, so the order must follow the enumeration. NUM_TYPE has a
// name here although it has no band.
constexpr const char* kDifficultyNames[] = {"SuperEasy", "Easy",      "Normal",
                                            "Advanced",  "SuperHard", "NUM_TYPE"};
constexpr const char* kNoteTypeNames[] = {"Single", "Multi", "Slash", "Shake"};
} // namespace

// On failure out is left untouched, so a caller can preset a default. The count name NUM_TYPE
// parses successfully, and a caller that needs a playable difficulty must exclude it.
bool ParseDifficulty(const std::string& name, Difficulty& out) {
    const auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return s;
    };
    for (int i = 0; i < 6; ++i) {
        if (lower(kDifficultyNames[i]) == lower(name)) {
            out = static_cast<Difficulty>(i);
            return true;
        }
    }
    return false;
}

const char* DifficultyName(Difficulty difficulty) {
    const auto i = static_cast<std::size_t>(difficulty);
    // A negative value becomes a huge unsigned one, so this single comparison covers both ends of
    // the range.
    return i < std::size(kDifficultyNames) ? kDifficultyNames[i] : "?";
}

const char* NoteDataTypeName(NoteDataType type) {
    const auto i = static_cast<std::size_t>(type);
    return i < std::size(kNoteTypeNames) ? kNoteTypeNames[i] : "?";
}

} // namespace Kestrune::Data
