// Content reader throughput on MIDI files of about 10 KB, 1 MB and 50 MB, a plain pass that only
// reads every byte of the same buffers (the ceiling), and the whole path from a content file to
// the note list. `bench_content_parse --write-midi DIR` writes the three MIDI files instead, so
// other parsers can be measured on exactly the same bytes (bench/content_peers.sh); see
// content_heap.h for `--cold-heap`.
#include "content_heap.h"
#include "engine/log.h"
#include "game/content/binary_content.h"
#include "game/content/crypto_helper.h"
#include "game/content/note_generation.h"
#include "tests/game/content/midi_bytes.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace BC = Kestrune::Synth::BinaryContent;
namespace KD = Kestrune::Data;
using content_test::Bytes;
using content_test::chunk;
using content_test::header;
using content_test::vlq;

namespace {

struct Size {
    const char* file;
    std::size_t bytes;
};
constexpr Size kSizes[] = {{"content_10k.mid", 10 * 1000},
                           {"content_1m.mid", 1000 * 1000},
                           {"content_50m.mid", 50 * 1000 * 1000}};

class Writer {
public:
    explicit Writer(std::uint32_t seed) : state_(seed) {}
    Bytes out;

    std::uint32_t next() { // xorshift32: the same file on every run
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    void delta(std::uint32_t v) {
        const Bytes b = vlq(v);
        out.insert(out.end(), b.begin(), b.end());
    }
    void bytes(std::initializer_list<std::uint8_t> b) { out.insert(out.end(), b); }

private:
    std::uint32_t state_;
};

// A song-like file, as a sequencer writes one: 16 tracks, each repeating a two-bar pattern of
// quantised notes (sixteenths to half notes) from its own scale and accents, notes ended by
// note-on with velocity 0 under running status, a controller sweep and a pitch bend each bar,
// a tempo and track names; about `target` bytes long.
Bytes makeMidi(std::size_t target) {
    constexpr int kTracks = 16;
    constexpr std::uint32_t kSixteenth = 120; // at 480 ticks per quarter note
    Bytes file = header(1, kTracks, 480);
    for (int t = 0; t < kTracks; ++t) {
        Writer w(0x9E3779B9u + static_cast<std::uint32_t>(t));
        const auto channel = static_cast<std::uint8_t>(t);
        w.bytes(
            {0x00, 0xFF, 0x03, 0x06, 'T', 'r', 'a', 'c', 'k', static_cast<std::uint8_t>('A' + t)});
        if (t == 0) w.bytes({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});
        w.bytes(
            {0x00, static_cast<std::uint8_t>(0xC0 | channel), static_cast<std::uint8_t>(t * 5)});

        // The pattern: 32 steps of (note, length in sixteenths, velocity), or a rest.
        struct Step {
            std::uint8_t note, length, velocity;
        };
        std::vector<Step> pattern;
        for (int k = 0; k < 32;) {
            const std::uint32_t r = w.next();
            const std::uint8_t length = static_cast<std::uint8_t>(1u << (r % 3)); // 1, 2 or 4
            if (r % 7 == 0) {
                pattern.push_back({0, length, 0}); // rest
            } else {
                const std::uint8_t scale[] = {0, 2, 4, 5, 7, 9, 11, 12};
                pattern.push_back(
                    {static_cast<std::uint8_t>(36 + 4 * (t % 8) + scale[(r >> 8) % 8]), length,
                     static_cast<std::uint8_t>(k % 4 == 0 ? 110 : 80)});
            }
            k += length;
        }

        const std::size_t budget =
            (target - file.size()) / static_cast<std::size_t>(kTracks - t) - 8;
        const std::uint8_t on = static_cast<std::uint8_t>(0x90 | channel);
        std::uint32_t wait = 0; // ticks since the last event written
        std::size_t step = 0;
        bool running = false;
        while (w.out.size() + 24 < budget) {
            if (step % pattern.size() == 0) {
                // Each pattern start: a controller and a pitch bend, which break running status.
                w.delta(wait);
                w.bytes({static_cast<std::uint8_t>(0xB0 | channel), 11,
                         static_cast<std::uint8_t>(64 + t)});
                w.delta(0);
                w.bytes({static_cast<std::uint8_t>(0xE0 | channel), 0x00,
                         static_cast<std::uint8_t>(0x40 + (step / 32) % 8)});
                wait = 0;
                running = false;
            }
            const Step& s = pattern[step++ % pattern.size()];
            const std::uint32_t ticks = s.length * kSixteenth;
            if (s.velocity == 0) {
                wait += ticks;
                continue;
            }
            w.delta(wait);
            if (!running) w.out.push_back(on);
            running = true;
            w.bytes({s.note, s.velocity});
            w.delta(ticks - 10); // released just before the next step
            w.bytes({s.note, 0});
            wait = 10;
        }
        w.bytes({0x00, 0xFF, 0x2F, 0x00});
        const Bytes track = chunk(w.out);
        file.insert(file.end(), track.begin(), track.end());
    }
    return file;
}

const Bytes& midiOf(std::size_t index) {
    static std::map<std::size_t, Bytes> cache;
    auto it = cache.find(index);
    if (it == cache.end()) it = cache.emplace(index, makeMidi(kSizes[index].bytes)).first;
    return it->second;
}

const Bytes& contentOf(std::size_t index) {
    static std::map<std::size_t, Bytes> cache;
    auto it = cache.find(index);
    if (it == cache.end())
        it =
            cache.emplace(index, Kestrune::Content::CryptoHelper::EnCryptContentFile(midiOf(index)))
                .first;
    return it->second;
}

void label(benchmark::State& state, std::size_t index, std::size_t bytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.SetLabel(kSizes[index].file);
}

void BM_Parse(benchmark::State& state) {
    const auto index = static_cast<std::size_t>(state.range(0));
    const Bytes& midi = midiOf(index);
    for (auto _ : state) {
        BC::BinaryContentFile file(midi);
        benchmark::DoNotOptimize(file.tracks.data());
    }
    label(state, index, midi.size());
}

// The ceiling: one pass that reads every byte and does nothing else.
void BM_BytePass(benchmark::State& state) {
    const auto index = static_cast<std::size_t>(state.range(0));
    const Bytes& midi = midiOf(index);
    for (auto _ : state) {
        std::uint64_t sum = 0;
        for (std::uint8_t b : midi)
            sum += b;
        benchmark::DoNotOptimize(sum);
    }
    label(state, index, midi.size());
}

// Content file to note list: decrypt, read, combine, pair and filter, as the game loads a song.
void BM_ContentToNotes(benchmark::State& state) {
    const auto index = static_cast<std::size_t>(state.range(0));
    const Bytes& content = contentOf(index);
    std::size_t count = 0;
    for (auto _ : state) {
        KD::NoteGeneration::LoadFileContent(
            content, KD::Difficulty::Easy, [&](const KD::NoteList& notes) { count = notes.size(); },
            nullptr);
        benchmark::DoNotOptimize(count);
    }
    label(state, index, content.size());
    state.counters["notes"] = static_cast<double>(count);
}

BENCHMARK(BM_Parse)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BytePass)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ContentToNotes)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

int writeMidi(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    for (std::size_t i = 0; i < std::size(kSizes); ++i) {
        const Bytes& midi = midiOf(i);
        std::ofstream out(dir / kSizes[i].file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(midi.data()),
                  static_cast<std::streamsize>(midi.size()));
        if (!out) {
            std::cerr << "cannot write " << (dir / kSizes[i].file) << "\n";
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    engine::setLogToStderr(false);
    setUpContentBenchHeap(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--write-midi") == 0) return writeMidi(argv[2]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
