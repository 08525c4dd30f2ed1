// How well the audio beat tracker finds the beat of music none of us wrote: the MIDI pieces of
// Debian's planetblupi-music-midi (GPL-3+, by EPSITEC SA), rendered with the Fluid R3 General MIDI
// soundfont (fluid-soundfont-gm: not the soundfont the game's songs are made with), tracked as
// `pitchrun-content add` tracks a recording, and scored against each piece's quarter-note grid
// taken through its tempo map: F-measure with a 70 ms window (each grid beat matched once; for
// a piece above 160 bpm the half-note grid of either phase counts as well, whichever scores
// better) and the median |offset| of the matched beats. The grid's phase is the one most notes
// start on (some pieces sit a few ticks late throughout, as played in). Some cases are pieces
// changed on purpose: a tempo change half-way through (a second tempo event), the whole piece 1.6
// times as fast; and a waltz made with mma. Beside it, `aubiotrack` on the same sound. The first
// kSeconds of each piece are scored. Prints the table, then times one run.
#include "game/content/binary_content.h"
#include "game/songs/beat_tracking.h"
#include "game/songs/midi_beats.h"
#include "game/songs/midi_render.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <variant>
#include <vector>

namespace KS = Kestrune::Songs;
namespace BC = Kestrune::Synth::BinaryContent;
namespace fs = std::filesystem;

namespace {

constexpr double kSeconds = 90;
constexpr double kWindow = 0.070;
const char* kFolder = "/usr/share/planetblupi/music";
const char* kFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

using Bytes = std::vector<std::uint8_t>;

Bytes readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {(std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()};
}

void put32be(Bytes& b, size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// Every tempo meta event's value times `factor` (FF 51 03 tt tt tt).
Bytes scaleTempo(Bytes midi, double factor) {
    for (size_t i = 0; i + 5 < midi.size(); ++i)
        if (midi[i] == 0xFF && midi[i + 1] == 0x51 && midi[i + 2] == 0x03) {
            const std::uint32_t us = (midi[i + 3] << 16) | (midi[i + 4] << 8) | midi[i + 5];
            const auto scaled = static_cast<std::uint32_t>(std::lround(us * factor));
            midi[i + 3] = static_cast<std::uint8_t>(scaled >> 16);
            midi[i + 4] = static_cast<std::uint8_t>(scaled >> 8);
            midi[i + 5] = static_cast<std::uint8_t>(scaled);
            i += 5;
        }
    return midi;
}

// One more track holding a tempo event at `tick` (the file made format 1).
Bytes addTempoAt(Bytes midi, std::uint32_t tick, std::uint32_t us) {
    Bytes track;
    for (int shift = 28; shift > 0; shift -= 7)
        if (tick >> shift)
            track.push_back(static_cast<std::uint8_t>(0x80 | ((tick >> shift) & 0x7F)));
    track.push_back(static_cast<std::uint8_t>(tick & 0x7F));
    track.insert(track.end(), {0xFF, 0x51, 0x03, static_cast<std::uint8_t>(us >> 16),
                               static_cast<std::uint8_t>(us >> 8), static_cast<std::uint8_t>(us),
                               0x00, 0xFF, 0x2F, 0x00});
    midi[8] = 0;
    midi[9] = 1;
    const std::uint16_t tracks = static_cast<std::uint16_t>((midi[10] << 8 | midi[11]) + 1);
    midi[10] = static_cast<std::uint8_t>(tracks >> 8);
    midi[11] = static_cast<std::uint8_t>(tracks);
    const size_t at = midi.size();
    midi.insert(midi.end(), {'M', 'T', 'r', 'k', 0, 0, 0, 0});
    put32be(midi, at + 4, static_cast<std::uint32_t>(track.size()));
    midi.insert(midi.end(), track.begin(), track.end());
    return midi;
}

size_t readVlq(const Bytes& b, size_t& at) {
    size_t v = 0;
    for (int i = 0; i < 4 && at < b.size(); ++i) {
        const std::uint8_t c = b[at++];
        v = (v << 7) | (c & 0x7F);
        if (c < 0x80) break;
    }
    return v;
}

// The drums silenced: every note-on of channel 10 played at velocity 0 (a note-off).
Bytes withoutDrums(Bytes midi) {
    size_t at = 14;
    while (at + 8 <= midi.size() &&
           std::equal(midi.begin() + static_cast<std::ptrdiff_t>(at),
                      midi.begin() + static_cast<std::ptrdiff_t>(at) + 4, "MTrk")) {
        const size_t length = (static_cast<size_t>(midi[at + 4]) << 24) | (midi[at + 5] << 16) |
                              (midi[at + 6] << 8) | midi[at + 7];
        size_t i = at + 8;
        const size_t end = std::min(midi.size(), i + length);
        std::uint8_t status = 0;
        while (i < end) {
            readVlq(midi, i);
            if (i >= end) break;
            if (midi[i] == 0xFF) {
                i += 2;
                i += readVlq(midi, i);
                continue;
            }
            if (midi[i] == 0xF0 || midi[i] == 0xF7) {
                ++i;
                i += readVlq(midi, i);
                continue;
            }
            if (midi[i] & 0x80) status = midi[i++];
            const int kind = status & 0xF0;
            const size_t data = kind == 0xC0 || kind == 0xD0 ? 1 : 2;
            if (kind == 0x90 && (status & 0x0F) == 9 && i + 1 < end) midi[i + 1] = 0;
            i += data;
        }
        at = end;
    }
    return midi;
}

struct Grid {
    std::vector<double> quarters;
    double bpm = 0; // the median tempo over the scored part
    bool drums = false;
    std::uint32_t phaseTicks = 0; // where its quarter notes lie after the beat's tick
};

// The quarter notes from the first note to the last, through the tempo map, within kSeconds.
Grid gridOf(const Bytes& midi) {
    BC::BinaryContentFile file(midi);
    std::vector<std::pair<std::uint64_t, std::uint32_t>> tempos;
    std::uint64_t first = UINT64_MAX, last = 0;
    Grid g;
    for (const auto& t : file.tracks)
        for (const auto& e : t.midiEvents) {
            if (e.midiMetaEvent == BC::MidiMetaEvent::Tempo) {
                const auto p = e.Parameters();
                if (const auto* v = std::get_if<std::uint32_t>(&p[0]))
                    tempos.emplace_back(e.deltaTimeFromStart, *v);
            } else if (e.isChannelEvent() && e.midiChannelEvent == BC::MidiChannelEvent::Note_On &&
                       e.parameter2 > 0) {
                first = std::min(first, e.deltaTimeFromStart);
                last = std::max(last, e.deltaTimeFromStart);
                if (e.channel == 9) g.drums = true;
            }
        }
    const KS::TempoMap map(file.MidiHeader().deltaTicksPerQuarterNote, tempos);
    const std::uint32_t q = map.ticksPerQuarter();
    // The grid's phase: the most common small shift (within an eighth of a quarter note) of the
    // notes that start near a quarter note, give or take a tick (a piece recorded from a
    // keyboard can sit a few ticks after its quarter notes throughout).
    const auto reach = static_cast<int>(q / 8);
    std::vector<int> at(static_cast<size_t>(2 * reach + 1), 0);
    for (const auto& t : file.tracks)
        for (const auto& e : t.midiEvents)
            if (e.isChannelEvent() && e.midiChannelEvent == BC::MidiChannelEvent::Note_On &&
                e.parameter2 > 0) {
                const int shift =
                    static_cast<int>((e.deltaTimeFromStart + q / 2) % q) - static_cast<int>(q / 2);
                if (std::abs(shift) <= reach) ++at[static_cast<size_t>(shift + reach)];
            }
    int shift = 0, most = -1;
    for (int d = -reach; d <= reach; ++d) {
        int near = 0;
        for (int k = std::max(-reach, d - 1); k <= std::min(reach, d + 1); ++k)
            near += at[static_cast<size_t>(k + reach)];
        if (near > most) {
            most = near;
            shift = d;
        }
    }
    const auto phase =
        static_cast<std::uint32_t>((shift + static_cast<int>(q)) % static_cast<int>(q));
    g.phaseTicks = phase;
    std::vector<double> gaps;
    for (std::uint64_t tick = (first + q - 1 - phase) / q * q + phase; tick <= last; tick += q) {
        const double t = map.seconds(tick);
        if (t > kSeconds) break;
        if (!g.quarters.empty()) gaps.push_back(t - g.quarters.back());
        g.quarters.push_back(t);
    }
    if (!gaps.empty()) {
        std::nth_element(gaps.begin(), gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 2),
                         gaps.end());
        g.bpm = 60 / gaps[gaps.size() / 2];
    }
    return g;
}

struct Score {
    double f = 0;
    double medianOffsetMs = 0;
    double medianSignedMs = 0; // beat minus grid
};

// Greedy one-to-one matching of beats to the grid within kWindow.
Score score(const std::vector<float>& beats, const std::vector<double>& grid) {
    std::vector<bool> used(grid.size(), false);
    std::vector<double> offsets, signedOffsets;
    for (float b : beats) {
        auto it = std::lower_bound(grid.begin(), grid.end(), static_cast<double>(b) - kWindow);
        size_t best = SIZE_MAX;
        double bestOff = kWindow, signedOff = 0;
        for (; it != grid.end() && *it <= b + kWindow; ++it) {
            const auto k = static_cast<size_t>(it - grid.begin());
            if (!used[k] && std::abs(*it - b) <= bestOff) {
                best = k;
                bestOff = std::abs(*it - b);
                signedOff = b - *it;
            }
        }
        if (best != SIZE_MAX) {
            used[best] = true;
            offsets.push_back(bestOff);
            signedOffsets.push_back(signedOff);
        }
    }
    Score s;
    const double hits = static_cast<double>(offsets.size());
    if (hits == 0) return s;
    const double precision = hits / static_cast<double>(beats.size());
    const double recall = hits / static_cast<double>(grid.size());
    s.f = 2 * precision * recall / (precision + recall);
    std::nth_element(offsets.begin(),
                     offsets.begin() + static_cast<std::ptrdiff_t>(offsets.size() / 2),
                     offsets.end());
    s.medianOffsetMs = offsets[offsets.size() / 2] * 1000;
    std::nth_element(signedOffsets.begin(),
                     signedOffsets.begin() + static_cast<std::ptrdiff_t>(signedOffsets.size() / 2),
                     signedOffsets.end());
    s.medianSignedMs = signedOffsets[signedOffsets.size() / 2] * 1000;
    return s;
}

// A waltz (3/4, 138 bpm) on the grooves of MMA's library (Debian's mma: its CountryWaltz and
// JazzWaltz drums, bass and chords), over a chord sequence of ours, made into MIDI by `mma`.
const char* kWaltz = R"(Tempo 138
Groove CountryWaltz
1 C
2 C
3 G7
4 G7
5 F
6 C
7 G7
8 C
Repeat
9 Am
10 Dm
11 G7
12 C
13 F
14 G7
15 C
16 C
RepeatEnd 3
Groove JazzWaltz
17 C
18 Am
19 Dm
20 G7
Repeat
21 C
22 F
23 G7
24 C
RepeatEnd 4
)";

struct Case {
    std::string name;
    std::string file; // in kFolder, or the MMA text of a piece made with `mma`
    int change = 0;   // 0: as it is; 1: tempo change at 45 s (x1.25); 2: 1.6 times as fast;
                      // 3: without its drums; 4: made with `mma`
};

std::vector<Case> cases() {
    return {{"music001 (drums)", "music001.mid", 0},
            {"music004", "music004.mid", 0},
            {"music005", "music005.mid", 0},
            {"music006", "music006.mid", 0},
            {"music008", "music008.mid", 0},
            {"music009 (drums)", "music009.mid", 0},
            {"music004, 104->130 bpm at 45 s", "music004.mid", 1},
            {"music007 x1.6 (224 bpm)", "music007.mid", 2},
            {"music006 without drums", "music006.mid", 3},
            {"waltz, 3/4 (mma grooves)", kWaltz, 4}};
}

// The MIDI file `mma` makes of `text`; empty when mma is not installed.
Bytes madeWithMma(const std::string& text) {
    const fs::path dir = fs::temp_directory_path() / ("beat_eval_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "piece.mma") << text;
    const std::string command = "mma -f '" + (dir / "piece.mid").string() + "' '" +
                                (dir / "piece.mma").string() + "' >/dev/null 2>&1";
    Bytes midi = std::system(command.c_str()) == 0 ? readFile(dir / "piece.mid") : Bytes{};
    fs::remove_all(dir);
    return midi;
}

// The beats `aubiotrack` (aubio-tools, its defaults) finds in the sound; none without it.
std::vector<float> aubiotrack(const std::vector<float>& samples, int rate) {
    const fs::path dir = fs::temp_directory_path() / ("beat_eval_" + std::to_string(getpid()));
    fs::create_directories(dir);
    {
        // 32-bit float WAV, one channel.
        std::ofstream out(dir / "piece.wav", std::ios::binary);
        const auto put = [&](std::uint32_t v, int bytes) {
            for (int i = 0; i < bytes; ++i)
                out.put(static_cast<char>(v >> (8 * i)));
        };
        const auto data = static_cast<std::uint32_t>(samples.size() * 4);
        out << "RIFF";
        put(36 + data, 4);
        out << "WAVEfmt ";
        put(16, 4), put(3, 2), put(1, 2), put(static_cast<std::uint32_t>(rate), 4);
        put(static_cast<std::uint32_t>(rate) * 4, 4), put(4, 2), put(32, 2);
        out << "data";
        put(data, 4);
        out.write(reinterpret_cast<const char*>(samples.data()), data);
    }
    const std::string command = "aubiotrack -i '" + (dir / "piece.wav").string() + "' > '" +
                                (dir / "beats.txt").string() + "' 2>/dev/null";
    std::vector<float> beats;
    if (std::system(command.c_str()) == 0) {
        std::ifstream in(dir / "beats.txt");
        for (float t; in >> t;)
            beats.push_back(t);
    }
    fs::remove_all(dir);
    return beats;
}

Bytes prepare(const Case& c) {
    if (c.change == 4) return madeWithMma(c.file);
    Bytes midi = readFile(fs::path(kFolder) / c.file);
    if (c.change == 2) midi = scaleTempo(midi, 1 / 1.6);
    if (c.change == 3) midi = withoutDrums(midi);
    if (c.change == 1) {
        BC::BinaryContentFile file(midi);
        const Grid g = gridOf(midi);
        const std::uint32_t q = file.MidiHeader().deltaTicksPerQuarterNote;
        // From the first quarter note at or after 45 s on (one tempo before it), 1.25 times as
        // fast.
        const auto quarter = 60 / g.bpm;
        const auto tick = static_cast<std::uint32_t>(std::ceil(45 / quarter) * q);
        midi = addTempoAt(midi, tick, static_cast<std::uint32_t>(std::lround(6e7 / g.bpm / 1.25)));
    }
    return midi;
}

std::vector<float> mono(const KS::RenderedSound& sound, size_t frames) {
    std::vector<float> out(std::min(frames, sound.stereo.size() / 2));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = 0.5f * (sound.stereo[2 * i] + sound.stereo[2 * i + 1]);
    return out;
}

// The score on the quarter-note grid; for a piece above 160 bpm, on its half notes of either
// phase too, whichever is best.
Score scoreOnGrid(const std::vector<float>& beats, const Grid& g) {
    Score best = score(beats, g.quarters);
    if (g.bpm > 160)
        for (size_t phase = 0; phase < 2; ++phase) {
            std::vector<double> halves;
            for (size_t i = phase; i < g.quarters.size(); i += 2)
                halves.push_back(g.quarters[i]);
            const Score s = score(beats, halves);
            if (s.f > best.f) best = s;
        }
    return best;
}

void printTable() {
    std::printf("%-34s %6s %6s %8s %7s %10s %10s %9s %9s\n", "piece", "bpm", "drums", "F", "beats",
                "|off| ms", "off ms", "aubio F", "|off| ms");
    std::vector<double> fs, offs, aubioFs;
    for (const Case& c : cases()) {
        const Bytes midi = prepare(c);
        if (midi.empty()) {
            std::printf("%-34s (needs the Debian package mma)\n", c.name.c_str());
            continue;
        }
        const Grid g = gridOf(midi);
        const auto sound = KS::RenderMidi(midi);
        const auto samples = mono(sound, static_cast<size_t>((kSeconds + 1) * KS::kRenderRate));
        KS::BeatAnalysis a = KS::TrackBeats(samples, KS::kRenderRate);
        std::vector<float> beats;
        for (float b : a.beats)
            if (b <= kSeconds) beats.push_back(b);
        const Score best = scoreOnGrid(beats, g);
        std::vector<float> theirs;
        for (float b : aubiotrack(samples, KS::kRenderRate))
            if (b <= kSeconds) theirs.push_back(b);
        const Score aubio = scoreOnGrid(theirs, g);
        fs.push_back(best.f);
        offs.push_back(best.medianOffsetMs);
        aubioFs.push_back(aubio.f);
        std::printf("%-34s %6.0f %6s %8.3f %7zu %10.1f %10.1f %9.3f %9.1f\n", c.name.c_str(), g.bpm,
                    g.drums ? "yes" : "no", best.f, beats.size(), best.medianOffsetMs,
                    best.medianSignedMs, aubio.f, aubio.medianOffsetMs);
    }
    double mean = 0;
    for (double f : fs)
        mean += f / static_cast<double>(fs.size());
    std::nth_element(offs.begin(), offs.begin() + static_cast<std::ptrdiff_t>(offs.size() / 2),
                     offs.end());
    double aubioMean = 0;
    for (double f : aubioFs)
        aubioMean += f / static_cast<double>(aubioFs.size());
    std::printf("mean F %.3f, lowest %.3f, median |offset| %.1f ms; aubiotrack: mean F %.3f\n",
                mean, *std::min_element(fs.begin(), fs.end()), offs[offs.size() / 2], aubioMean);
}

void BM_TrackRenderedPiece(benchmark::State& state) {
    const Bytes midi = prepare(cases()[1]);
    const auto sound = KS::RenderMidi(midi);
    const auto samples = mono(sound, sound.stereo.size() / 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(KS::TrackBeats(samples, KS::kRenderRate).beats.size());
    state.counters["seconds_of_audio"] = static_cast<double>(samples.size()) / KS::kRenderRate;
}
BENCHMARK(BM_TrackRenderedPiece)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    if (!fs::exists(kFolder) || !fs::exists(kFont)) {
        std::printf("needs the Debian packages planetblupi-music-midi and fluid-soundfont-gm\n");
        return 0;
    }
    setenv("PITCHRUN_SOUNDFONT", kFont, 1);
    printTable();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
