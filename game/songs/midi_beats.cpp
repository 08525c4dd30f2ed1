// Band beats and drum markers of a MIDI file, through its tempo map and at a playable density.
#include "game/songs/midi_beats.h"

#include "game/content/binary_content.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <variant>

namespace Kestrune::Songs {

namespace BC = Synth::BinaryContent;
using BC::MidiChannelEvent;
using BC::MidiMetaEvent;

TempoMap::TempoMap(std::uint32_t ticksPerQuarter,
                   const std::vector<std::pair<std::uint64_t, std::uint32_t>>& tempos)
    : ticksPerQuarter_(ticksPerQuarter > 0 ? ticksPerQuarter : 480) {
    auto sorted = tempos;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const double tpq = ticksPerQuarter_;
    segments_.push_back({0, 0, 0.5 / tpq, 120});
    for (const auto& [tick, us] : sorted) {
        if (us == 0) continue;
        Segment& last = segments_.back();
        const double perTick = us / 1e6 / tpq;
        if (tick == last.tick) { // several at one tick: the last one holds
            last.perTick = perTick;
            last.bpm = 6e7 / us;
            if (segments_.size() > 1 && segments_[segments_.size() - 2].perTick == perTick)
                segments_.pop_back();
            continue;
        }
        if (perTick == last.perTick) continue;
        segments_.push_back({tick, seconds(tick), perTick, 6e7 / us});
    }
}

double TempoMap::seconds(std::uint64_t tick) const {
    auto it = std::upper_bound(segments_.begin(), segments_.end(), tick,
                               [](std::uint64_t t, const Segment& s) { return t < s.tick; });
    const Segment& s = *std::prev(it);
    return s.start + static_cast<double>(tick - s.tick) * s.perTick;
}

std::vector<double> TempoMap::bpms() const {
    std::vector<double> out;
    for (const Segment& s : segments_)
        out.push_back(s.bpm);
    return out;
}

namespace {

// By MIDI convention a note-on with velocity 0 is a note-off, so it does not count as a note.
bool isNoteOn(const BC::BinaryContentEvent& e) {
    return e.isChannelEvent() && e.midiChannelEvent == MidiChannelEvent::Note_On &&
           e.parameter2 > 0;
}

// Both ends of a band belong to it.
bool inSomeBand(std::uint8_t note) {
    for (int i = 0; i < 5; ++i)
        if (Data::ContentNoteGenerator::lowestNotes[i] <= note &&
            note <= Data::ContentNoteGenerator::highestNotes[i])
            return true;
    return false;
}

// What the beat choice needs of a file: its tempo map, the ticks of every note-on, the ticks of
// the chosen kind of note, and its last event.
struct Onsets {
    TempoMap tempo;
    std::vector<std::uint64_t> all;    // every note-on, sorted, distinct
    std::vector<std::uint64_t> chosen; // the band's or the drums', sorted, distinct
    std::uint64_t lastTick = 0;
    int notesInNoBand = 0;
    bool everyNoteInABand = true;
};

void sortUnique(std::vector<std::uint64_t>& v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
}

Onsets onsetsOf(std::span<const std::uint8_t> midi,
                const std::function<bool(const BC::BinaryContentEvent&)>& chosen) {
    BC::BinaryContentFile file(midi);
    // Frame-timed files have no quarter notes to put beats on, and the synthesizer that renders
    // the song's audio does not play them.
    if (file.MidiHeader().TimeFormat == BC::MidiTimeFormat::FamesPerSecond) {
        const int frames = -static_cast<std::int8_t>(midi[12]);
        throw std::runtime_error(
            "the MIDI file counts its time in SMPTE frames (" + std::to_string(frames) +
            " frames a second, " + std::to_string(midi[13]) +
            " ticks each) instead of ticks per quarter note; only a file timed in quarter notes "
            "can be added (export it again with a tempo)");
    }
    std::vector<std::pair<std::uint64_t, std::uint32_t>> tempos;
    std::vector<std::uint64_t> all, picked;
    std::uint64_t last = 0;
    int noBand = 0;
    for (const BC::BinaryContentTrack& t : file.tracks)
        for (const BC::BinaryContentEvent& e : t.midiEvents) {
            last = std::max(last, e.deltaTimeFromStart);
            if (e.midiMetaEvent == MidiMetaEvent::Tempo) {
                const auto params = e.Parameters();
                if (const auto* v = std::get_if<std::uint32_t>(&params[0]); v && *v > 0)
                    tempos.emplace_back(e.deltaTimeFromStart, *v);
            } else if (isNoteOn(e)) {
                all.push_back(e.deltaTimeFromStart);
                if (!inSomeBand(e.parameter1)) ++noBand;
                if (chosen(e)) picked.push_back(e.deltaTimeFromStart);
            }
        }
    sortUnique(all);
    sortUnique(picked);
    Onsets o{TempoMap(file.MidiHeader().deltaTicksPerQuarterNote, tempos),
             std::move(all),
             std::move(picked),
             last,
             noBand,
             noBand == 0};
    return o;
}

// The onsets among `ticks` that lie on the grid of `step` ticks (one per grid point, the
// closest), within a 24th of a quarter note.
std::vector<std::uint64_t> onGrid(const std::vector<std::uint64_t>& ticks, double step,
                                  std::uint32_t tpq) {
    const double tolerance = tpq / 24.0;
    std::vector<std::uint64_t> out;
    long long lastPoint = -1;
    double lastOff = 0;
    for (std::uint64_t t : ticks) {
        const long long point = std::llround(static_cast<double>(t) / step);
        const double off = std::abs(static_cast<double>(t) - static_cast<double>(point) * step);
        if (off > tolerance) continue;
        if (point == lastPoint) {
            if (off < lastOff) {
                out.back() = t;
                lastOff = off;
            }
            continue;
        }
        out.push_back(t);
        lastPoint = point;
        lastOff = off;
    }
    return out;
}

std::vector<float> timesOf(const std::vector<std::uint64_t>& ticks, const TempoMap& tempo) {
    std::vector<float> out;
    out.reserve(ticks.size());
    for (std::uint64_t t : ticks)
        out.push_back(static_cast<float>(tempo.seconds(t)));
    return out;
}

// The median gap of the beats themselves: a level whose beats the game's spacing would thin
// (eighths 0.25 s apart, of which every other one is kept) is no level at that gap.
double medianGap(const std::vector<float>& beats) {
    if (beats.size() < 2) return 0;
    std::vector<float> gaps;
    for (size_t i = 1; i < beats.size(); ++i)
        gaps.push_back(beats[i] - beats[i - 1]);
    std::nth_element(gaps.begin(), gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 2),
                     gaps.end());
    return gaps[gaps.size() / 2];
}

// How far a median gap lies outside the playable range, as a ratio (0 inside it).
double outside(double gap) {
    if (gap <= 0) return 1e9;
    if (gap < kPlayableGapLow) return std::log(kPlayableGapLow / gap);
    if (gap > kPlayableGapHigh) return std::log(gap / kPlayableGapHigh);
    return 0;
}

MidiBeats choose(const Onsets& o, bool asWritten) {
    MidiBeats out;
    out.notesInNoBand = o.notesInNoBand;
    out.tempoChanges = o.tempo.changes();
    out.firstTempo = o.tempo.firstBpm();
    out.end = o.tempo.seconds(o.lastTick);
    const std::uint32_t tpq = o.tempo.ticksPerQuarter();
    std::vector<std::uint64_t> ticks = o.chosen;
    if (!asWritten) {
        double best = 1e18;
        for (double level : {0.5, 1.0, 2.0, 4.0}) {
            std::vector<std::uint64_t> candidate = onGrid(o.chosen, level * tpq, tpq);
            const double miss = outside(medianGap(timesOf(candidate, o.tempo)));
            if (!candidate.empty() && miss < best) { // the finest level inside the range wins
                best = miss;
                ticks = std::move(candidate);
                out.level = level;
            }
        }
        // The level named is the coarsest grid all the chosen beats lie on.
        for (double coarser = out.level * 2; out.level > 0 && coarser <= 4; coarser *= 2) {
            if (onGrid(ticks, coarser * tpq, tpq) != ticks) break;
            out.level = coarser;
        }
        // Long stretches without a beat take the grid's points where other notes start.
        if (out.level > 0 && !ticks.empty()) {
            std::vector<std::uint64_t> merged = ticks;
            for (std::uint64_t t : onGrid(o.all, out.level * tpq, tpq)) {
                const auto after = std::lower_bound(ticks.begin(), ticks.end(), t);
                if (after != ticks.end() && *after == t) continue;
                const std::uint64_t from = after == ticks.begin() ? 0 : *std::prev(after);
                const std::uint64_t until = after == ticks.end() ? o.lastTick : *after;
                if (o.tempo.seconds(until) - o.tempo.seconds(from) > kLongestEmpty) {
                    merged.push_back(t);
                    ++out.filled;
                }
            }
            sortUnique(merged);
            ticks = std::move(merged);
        }
    }
    for (float t : timesOf(ticks, o.tempo))
        if (t <= out.end) out.times.push_back(t);
    return out;
}

} // namespace

MidiBeats BandBeatsOf(std::span<const std::uint8_t> midi, Data::Difficulty difficulty) {
    const Onsets o = onsetsOf(midi, [&](const BC::BinaryContentEvent& e) {
        return Data::ContentNoteGenerator::GetSuitableDifficulty(e.parameter1) == difficulty;
    });
    return choose(o, o.everyNoteInABand);
}

bool IsKickOrSnare(std::uint8_t note) {
    return note == 35 || note == 36 || note == 38 || note == 40;
}

namespace {

bool isKickOrSnareHit(const BC::BinaryContentEvent& e) {
    return e.channel == 9 && IsKickOrSnare(e.parameter1);
}

} // namespace

MidiBeats DrumBeatsOf(std::span<const std::uint8_t> midi) {
    return choose(onsetsOf(midi, isKickOrSnareHit), false);
}

std::vector<float> DrumMarkers(std::span<const std::uint8_t> midi) {
    const Onsets o = onsetsOf(midi, isKickOrSnareHit);
    return timesOf(o.chosen, o.tempo);
}

} // namespace Kestrune::Songs
