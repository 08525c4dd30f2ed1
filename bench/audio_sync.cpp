// The music clock on a real SDL audio device: a whole song (Solo Run, 52 s) played by the bot in
// real time, the song's audio streaming through the SDL2 output on the dummy driver (set
// SDL_AUDIODRIVER=disk to stream into a file instead), video on the offscreen driver.
// Reported:
//   time_error_p50_ms, time_error_p99_ms — |TimeError| at the run's beats (from the second on),
//     as the run measures it: when the runner comes within a unit of the beat's place;
//   landing_p50_ms, landing_p99_ms — where the runner really is in step: |the music clock as the
//     runner crosses a beat's place − the beat's time| (from the second beat on), the clock each
//     frame read interpolated between the two frames around the crossing;
//   clock_jitter_p50_ms, clock_jitter_p99_ms — the interpolated music clock against the device's
//     frame counter: each frame, the clock minus a straight line fitted through the (callback
//     stamp, frames consumed) pairs of the surrounding second, less its median (latency and start
//     position are constant);
//   raw_jitter_p99_ms — the same for the device position read without interpolation (what a
//     clock taken straight from the frame counter would show);
//   clock_step_p99_ms — the clock's own smoothness: how far each frame's step of the clock lies
//     from the device's rate times the frame's length (what a player sees as a stutter).
// The line of the surrounding second looks half a second ahead, which the clock cannot: on the
// dummy and disk drivers, whose rate wanders with the machine's load (their thread sleeps a
// period and never makes up a late wake-up), the clock's distance to it is mostly the lag of
// following that wander, not unsteadiness.
// One iteration: it takes as long as the song. With AUDIO_SYNC_TRACE=FILE the callback stamps
// ("S stamp seconds") and the frames' clock values ("F now clock") are written to FILE, for
// trying other clock estimators on the same device behaviour.
#include "backends/sdl_audio/sdl_audio_output.h"
#include "bench_util.h"
#include "engine/audio.h"
#include "engine/log.h"
#include "engine/settings_store.h"
#include "game/run/control_main.h"
#include "game/run/control_music.h"
#include "game/run/spawn_object.h"
#include "game/run/trace.h"
#include "game/screens/sound_manager.h"
#include "session/headless_game.h"
#include "tests/engine/temp_dir.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace {

struct Sample {
    double now, clock, raw;
};

// Least-squares line through (x, y).
struct Line {
    double a = 0, b = 1;
    double at(double x) const { return a + b * x; }
};
Line fit(const std::vector<std::pair<double, double>>& points) {
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (auto [x, y] : points) {
        sx += x, sy += y, sxx += x * x, sxy += x * y;
    }
    const double n = static_cast<double>(points.size());
    Line l;
    l.b = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    l.a = (sy - l.b * sx) / n;
    return l;
}

std::vector<double> deviations(const std::vector<double>& values) {
    const double median = bench::quantile(values, 0.5);
    std::vector<double> out;
    for (double v : values)
        out.push_back(std::fabs(v - median) * 1000);
    return out;
}

void WholeSongOnTheDevice(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    engine::setLogToStderr(false);
    for (auto _ : state) {
        testutil::TempDir dir;
        engine::settings().open(dir.path());
        engine::settings().setInt("landau", 1);
        HeadlessGameOptions options;
        options.catalogue = DataSong::LoadFile(DataSong::ShippedFile());
        options.dataDir = dir.path();
        options.seed = 7;
        options.realtime = true;
        options.bot.song = 3;
        std::vector<double> errors;
        int deaths = 0;
        options.gameContext.traceSink = [&](const RunTrace::Event& e) {
            deaths += std::string_view(e.event) == "death";
            if (std::string_view(e.event) != "beat") return;
            double idbit = -1, error = 0;
            for (int i = 0; i < e.fieldCount; ++i) {
                const auto& f = e.fields[static_cast<size_t>(i)];
                if (std::string_view(f.key) == "idbit") idbit = f.number;
                if (std::string_view(f.key) == "TimeError") error = f.number;
            }
            if (idbit >= 1) errors.push_back(std::fabs(error) * 1000);
        };
        std::vector<Sample> samples;
        std::vector<std::pair<double, double>> stamps;
        std::string device;
        // The beats' places and times as the run starts (god mode later drops a beat ahead from
        // the run's lists; the music still has it), and the runner a frame ago.
        std::vector<float> places, times;
        std::vector<double> landings;
        size_t nextBeat = 1;
        double lastZ = 0, lastClock = 0, clockOfFrame = 0;
        options.onStart = [](engine::Runtime&) {
            engine::setAudioOutput(std::make_unique<backends::SdlAudioOutput>());
        };
        options.onFrame = [&](engine::Runtime&) {
            ControlMain* main = ControlMain::ins.get();
            ControlMusic* music = ControlMusic::ins.get();
            if (!main || !music || !main->startPos || !music->source->isPlaying()) return;
            const engine::AudioOutput& out = engine::audioOutput();
            const engine::DevicePosition p = out.position();
            const double now = out.now();
            if (stamps.empty()) device = out.name(); // the context closes it when the run ends
            if (stamps.empty() || stamps.back().first != p.at) stamps.emplace_back(p.at, p.seconds);
            samples.push_back({now, music->MusicTime(), p.seconds});
            // The runner after the last frame, against the clock that frame read: this hook
            // runs as the next frame begins, before its step, and the last frame read the clock
            // right after the hook before it ran.
            const double z = main->RunnerZ();
            if (places.empty() && SpawnObject::ins) {
                places = SpawnObject::ins->posEnemy;
                times = music->BitMusic;
            } else {
                for (; nextBeat < std::min(places.size(), times.size()) && z >= places[nextBeat];
                     ++nextBeat) {
                    const double part = z > lastZ ? (places[nextBeat] - lastZ) / (z - lastZ) : 1;
                    const double crossed = lastClock + (clockOfFrame - lastClock) * part;
                    landings.push_back(std::fabs(crossed - times[nextBeat]) * 1000);
                }
            }
            lastZ = z;
            lastClock = clockOfFrame;
            clockOfFrame = music->MusicTime();
        };
        const HeadlessGameOutcome outcome = RunHeadlessGame(options);
        engine::setAudioOutput(std::make_unique<engine::HeadlessAudioOutput>());
        if (!outcome.ok || samples.size() < 100) {
            state.SkipWithError(("the run did not finish: " + outcome.error).c_str());
            return;
        }
        // The device's true timeline near each frame: a straight line through the callback
        // stamps of the surrounding second (the dummy driver's rate wanders with the machine's
        // load, so one line for the whole song would count that wander as jitter). Frames of the
        // first second are left out: the clock is finding the device's rate.
        std::vector<double> clock, raw, steps;
        size_t lo = 0, hi = 0;
        const Sample* previous = nullptr;
        for (const Sample& s : samples) {
            if (s.now - samples.front().now < 1.0) continue;
            while (lo < stamps.size() && stamps[lo].first < s.now - 0.5)
                ++lo;
            while (hi < stamps.size() && stamps[hi].first < s.now + 0.5)
                ++hi;
            if (hi - lo < 10) continue;
            const Line local = fit(
                {stamps.begin() + static_cast<long>(lo), stamps.begin() + static_cast<long>(hi)});
            clock.push_back(s.clock - local.at(s.now));
            raw.push_back(s.raw - local.at(s.now));
            if (previous)
                steps.push_back(
                    std::fabs(s.clock - previous->clock - local.b * (s.now - previous->now)) *
                    1000);
            previous = &s;
        }
        if (const char* path = std::getenv("AUDIO_SYNC_TRACE")) {
            std::ofstream trace(path);
            trace.precision(9);
            for (const auto& [at, seconds] : stamps)
                trace << "S " << at << ' ' << seconds << '\n';
            for (const Sample& s : samples)
                trace << "F " << s.now << ' ' << s.clock << '\n';
        }
        const auto jitter = deviations(clock);
        const Line device_line = fit(stamps);
        state.counters["time_error_p50_ms"] = bench::quantile(errors, 0.5);
        state.counters["time_error_p99_ms"] = bench::quantile(errors, 0.99);
        state.counters["landing_p50_ms"] = bench::quantile(landings, 0.5);
        state.counters["landing_p99_ms"] = bench::quantile(landings, 0.99);
        state.counters["clock_jitter_p50_ms"] = bench::quantile(jitter, 0.5);
        state.counters["clock_jitter_p99_ms"] = bench::quantile(jitter, 0.99);
        state.counters["raw_jitter_p99_ms"] = bench::quantile(deviations(raw), 0.99);
        state.counters["clock_step_p99_ms"] = bench::quantile(steps, 0.99);
        state.counters["device_rate"] = device_line.b;
        state.counters["beats"] = static_cast<double>(errors.size());
        state.counters["deaths"] = deaths; // the bot's: a run cut short counts fewer beats
        state.SetLabel(device);
    }
}

// The menu's preview switch on the device: the song list's player goes from one song to the
// next every 1.5 s (the next one decoded on the loader's thread meanwhile, the one before
// decoded anew or kept), and the mixed stream is watched for silence. Reported:
//   switch_silence_max_ms — the longest run of silent frames (|sample| < 1e-4) from a switch
//     until the next song's first sound, less that song's own silence before its first sound.
void PreviewSwitchOnTheDevice(benchmark::State& state) {
    engine::setLogToStderr(false);
    for (auto _ : state) {
        testutil::TempDir dir;
        engine::settings().open(dir.path());
        // SDL's disk driver writes the stream as it takes it (float32 stereo).
        const auto file = dir / "stream.raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
        engine::setAudioOutput(std::make_unique<backends::SdlAudioOutput>());
        auto data = DataSong::LoadFile(DataSong::ShippedFile());
        engine::Runtime rt;
        auto& sound = rt.createObject("Sound").addComponent<SoundManager>();
        sound.dataSong = data;
        std::vector<size_t> switches;
        std::vector<int> order;
        for (int i = 0; i < static_cast<int>(data->songs.size()); ++i)
            if (data->songs[static_cast<size_t>(i)].audio) order.push_back(i);
        for (int round = 0; round < 2; ++round)
            for (int song : order) {
                switches.push_back(static_cast<size_t>(engine::audioOutput().position().seconds *
                                                       engine::kMixRate));
                sound.PlayMusic(song, true);
                for (int f = 0; f < 90; ++f) {
                    rt.step(1.0 / 60);
                    std::this_thread::sleep_for(std::chrono::microseconds(16667));
                }
            }
        engine::setAudioOutput(std::make_unique<engine::HeadlessAudioOutput>());
        std::vector<float> left;
        {
            std::ifstream in(file, std::ios::binary);
            float frame[2];
            while (in.read(reinterpret_cast<char*>(frame), sizeof frame))
                left.push_back(frame[0]);
        }
        // Each song's own silence before its first sound.
        auto leading = [&](int song) {
            const auto pcm = data->songs[static_cast<size_t>(song)].audio->pcm();
            size_t n = 0;
            while (pcm && n < pcm->frames() && std::fabs(pcm->samples[n * pcm->channels]) < 1e-4f)
                ++n;
            return n;
        };
        double worst = 0;
        for (size_t k = 1; k < switches.size(); ++k) {
            const int song = order[k % order.size()];
            size_t silent = 0, run = 0;
            for (size_t i = switches[k]; i < left.size() && i < switches[k] + 44100; ++i) {
                run = std::fabs(left[i]) < 1e-4f ? run + 1 : 0;
                silent = std::max(silent, run);
                if (run == 0 && i > switches[k] + 4410) break;
            }
            const double own = static_cast<double>(leading(song));
            worst = std::max(worst, (static_cast<double>(silent) - own) * 1000.0 / 44100);
        }
        state.counters["switch_silence_max_ms"] = std::max(0.0, worst);
        state.counters["switches"] = static_cast<double>(switches.size() - 1);
    }
}

} // namespace

BENCHMARK(PreviewSwitchOnTheDevice)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(WholeSongOnTheDevice)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
