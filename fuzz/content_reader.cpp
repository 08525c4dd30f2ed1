// Fuzzes the content reader and the note generator on raw MIDI bytes. Every input must either
// load or fail with MidiLoadError; anything else escaping, a crash, or a broken invariant of a
// loaded file is a finding.
//
// Seeds: our MIDI files. With the fuzz preset built:
//   mkdir -p corpus && build-fuzz/fuzz_content_reader -max_total_time=600 corpus assets/midi
#include "engine/log.h"
#include "game/content/binary_content.h"
#include "game/content/note_generation.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace BC = Kestrune::Synth::BinaryContent;
namespace KD = Kestrune::Data;

namespace {

// Aborts rather than throws, so a broken invariant ends the process and cannot be caught as one of
// the load errors the entry point accepts.
void check(bool ok) {
    if (!ok) std::abort();
}

// A rejected file throws from the constructor and leaves this function, so the checks below apply
// only to files that loaded.
void exercise(std::span<const std::uint8_t> input) {
    BC::BinaryContentFile file(input);
    std::size_t events = 0;
    std::uint64_t lastTick = 0;
    for (const BC::BinaryContentTrack& track : file.tracks) {
        check(!track.programs.empty() && track.programs[0] == 0);
        check(!track.drumPrograms.empty() && track.drumPrograms[0] == 0);
        std::uint64_t tick = 0;
        for (const BC::BinaryContentEvent& ev : track.midiEvents) {
            tick += ev.deltaTime;
            // A MIDI delta time has at most four groups of seven bits, so 2^28 - 1 is the largest
            // value a file can express. The running sum is 64-bit, so long tracks cannot wrap it.
            check(ev.deltaTimeFromStart == tick && ev.deltaTime < (1u << 28));
            (void)ev.Parameters();
        }
        check(track.totalTime == tick);
        lastTick = std::max(lastTick, tick);
        events += track.midiEvents.size();
    }
    const BC::BinaryContentTrack* combined = file.CombinedTrack();
    check((combined != nullptr) == (file.tracks.size() >= 2));
    if (combined) {
        check(combined->midiEvents.size() == events);
        // Tracks play side by side, so the merged length is that of the longest, not the sum:
        // tracks ending at ticks 480 and 960 give 960.
        check(combined->totalTime == lastTick);
        std::uint64_t prev = 0;
        for (const BC::BinaryContentEvent& ev : combined->midiEvents) {
            // Equal ticks are allowed, since events of different tracks may coincide.
            check(ev.deltaTimeFromStart >= prev);
            prev = ev.deltaTimeFromStart;
        }
    }
    (void)file.getAllMidiEventsofType(BC::MidiChannelEvent::Note_On, BC::MidiMetaEvent::None,
                                      false);
}

void generate(std::span<const std::uint8_t> input, KD::Difficulty difficulty) {
    KD::ContentNoteGenerator generator;
    bool completed = false;
    generator.GenerateNotes(
        input, difficulty, nullptr,
        [&](const KD::NoteList& notes) {
            completed = true;
            for (std::size_t i = 0; i < notes.size(); ++i) {
                const KD::NoteData& n = notes[i];
                check(n.noteOrder == static_cast<int>(i));
                check(std::isfinite(n.timeAppear) && n.timeAppear >= 0);
                check(std::isfinite(n.duration) && n.duration >= 0);
                check(KD::ContentNoteGenerator::GetSuitableDifficulty(
                          static_cast<std::uint8_t>(n.nodeID)) == difficulty);
                check(n.stringIndex == n.nodeID % 12);
            }
        },
        [&](const std::string&) { check(input.empty()); });
    // The callback must have run by the time GenerateNotes returns: non-empty input completes or
    // throws past this line, and empty input must not complete.
    check(completed != input.empty());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::setLogToStderr(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    try {
        exercise(input);
    } catch (const BC::MidiLoadError&) {
    }
    // Taking the difficulty from the length leaves all the bytes to the MIDI data: 100 bytes give
    // 100 % 6 = 4.
    const auto difficulty = static_cast<KD::Difficulty>(size % 6);
    try {
        generate(input, difficulty);
    } catch (const BC::MidiLoadError&) {
    }
    return 0;
}
