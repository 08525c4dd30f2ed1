// Band beats and drum markers of a MIDI file.
#include "game/songs/midi_beats.h"

#include "game/content/binary_content.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <variant>

namespace Kestrune::Songs {

namespace BC = Synth::BinaryContent;
using BC::MidiChannelEvent;
using BC::MidiMetaEvent;

namespace {

// Both ends of a band belong to it.
bool inSomeBand(std::uint8_t note) {
    for (int i = 0; i < 5; ++i)
        if (Data::ContentNoteGenerator::lowestNotes[i] <= note &&
            note <= Data::ContentNoteGenerator::highestNotes[i])
            return true;
    return false;
}

// By MIDI convention a note-on with velocity 0 is a note-off, so it does not count as a note.
bool isNoteOn(const BC::BinaryContentEvent& e) {
    return e.isChannelEvent() && e.midiChannelEvent == MidiChannelEvent::Note_On &&
           e.parameter2 > 0;
}

} // namespace

// The bytes are read twice: once here for the two counts, then by the generator for the times. The
// counts only inform the caller and do not change the times.
BandBeats BandBeatsOf(std::span<const std::uint8_t> midi, Data::Difficulty difficulty) {
    BandBeats out;
    {
        BC::BinaryContentFile file(midi);
        for (const BC::BinaryContentTrack& t : file.tracks)
            for (const BC::BinaryContentEvent& e : t.midiEvents)
                if (isNoteOn(e) && !inSomeBand(e.parameter1)) ++out.notesInNoBand;
        const auto tempos =
            file.getAllMidiEventsofType(MidiChannelEvent::None, MidiMetaEvent::Tempo, true);
        if (tempos.size() > 1) out.laterTempos = static_cast<int>(tempos.size() - 1);
    }
    std::string error;
    bool done = false;
    Data::ContentNoteGenerator generator;
    // The callbacks write to locals by reference and the results are used right after the call, so
    // generation has to finish before GenerateNotes returns. `done` tells a successful run that
    // gave no notes, which returns empty times, from a failed one, which throws.
    generator.GenerateNotes(
        midi, difficulty, nullptr,
        [&](const Data::NoteList& notes) {
            for (const Data::NoteData& n : notes)
                out.times.push_back(n.timeAppear);
            done = true;
        },
        [&](const std::string& text) { error = text; });
    if (!done) throw std::runtime_error(error.empty() ? "no notes were generated" : error);
    return out;
}

bool IsKickOrSnare(std::uint8_t note) {
    return note == 35 || note == 36 || note == 38 || note == 40;
}

// Tempos and hits are first gathered from all tracks in absolute ticks; one walk through both in
// time order then turns ticks into seconds.
std::vector<float> DrumMarkers(std::span<const std::uint8_t> midi) {
    BC::BinaryContentFile file(midi);
    const double ticksPerQuarter = file.MidiHeader().deltaTicksPerQuarterNote > 0
                                       ? file.MidiHeader().deltaTicksPerQuarterNote
                                       : 480;
    // The tempo map from every track (a format-1 file keeps it in track 0, but need not).
    std::map<std::uint64_t, std::uint32_t> tempoAt;
    std::vector<std::uint64_t> hits;
    for (const BC::BinaryContentTrack& t : file.tracks)
        for (const BC::BinaryContentEvent& e : t.midiEvents) {
            if (e.midiMetaEvent == MidiMetaEvent::Tempo) {
                const auto params = e.Parameters();
                // A tempo of zero is skipped. emplace leaves an existing entry alone, so of
                // several tempos on one tick the first one read counts.
                if (const auto* v = std::get_if<std::uint32_t>(&params[0]); v && *v > 0)
                    tempoAt.emplace(e.deltaTimeFromStart, *v);
            } else if (isNoteOn(e) && e.channel == 9 && IsKickOrSnare(e.parameter1)) {
                hits.push_back(e.deltaTimeFromStart);
            }
        }
    // Tracks are read one after another, so hits from different tracks are out of order until
    // here, and the walk below only moves forward. A kick and a snare on the same tick stay two
    // equal times.
    std::sort(hits.begin(), hits.end());
    std::vector<float> out;
    out.reserve(hits.size());
    std::uint64_t tick = 0;
    double seconds = 0, perTick = 0.5 / ticksPerQuarter; // 120 bpm until a tempo is set
    auto tempo = tempoAt.begin();
    for (std::uint64_t hit : hits) {
        // `seconds` is the time at `tick`, the last tempo change passed. With 480 ticks per
        // quarter, a tempo of 1000000 at tick 960 and a hit at 1440, the first 960 ticks take 1 s
        // at the default tempo and the other 480 take 1 s at the new one, so the hit lies at 2 s.
        // A change on the hit's own tick may be applied first, as it adds no time to that hit.
        for (; tempo != tempoAt.end() && tempo->first <= hit; ++tempo) {
            seconds += static_cast<double>(tempo->first - tick) * perTick;
            tick = tempo->first;
            perTick = tempo->second / 1e6 / ticksPerQuarter;
        }
        out.push_back(static_cast<float>(seconds + static_cast<double>(hit - tick) * perTick));
    }
    return out;
}

} // namespace Kestrune::Songs
