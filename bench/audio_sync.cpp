// The music clock on a real SDL audio device: a whole song (Solo Run, 52 s) played by the bot in
// real time, the song's audio streaming through the SDL2 output on the dummy driver (set
// SDL_AUDIODRIVER=disk to stream into a file instead), video on the offscreen driver.
//
// The heard position is taken from the device itself: a side thread polls the output every half
// millisecond and logs each report (frames consumed, when). The stream position heard at any
// moment is the consumed count interpolated between the reports around it, less the output
// latency; through the music voice's own position that is the song time heard (plus the audio
// offset). The clock cannot see the next report; this reference can.
// Reported:
//   landing_p50_ms, landing_p99_ms — |the song time heard as the runner crosses a beat's place −
//     the beat's time| (from the second beat on); the crossing's moment and clock are
//     interpolated between the two frames around it;
//   runner_p99_ms — |the clock at the crossing − the beat's time|: how well the runner follows
//     its own clock;
//   time_error_p50_ms, time_error_p99_ms — |TimeError| at the run's beats (from the second on);
//   clock_error_p50_ms, clock_error_p99_ms, clock_bias_ms — each frame's clock against the song
//     time heard at that moment (after the first second: the clock is finding the device's
//     rate): |error| quantiles and the median signed error (+: the clock is ahead);
//   raw_error_p99_ms — the same for the device position read without smoothing;
//   clock_step_p99_ms — the clock's own smoothness: how far each frame's step of the clock lies
//     from what the heard time moved over that frame (what a player sees as a stutter);
//   report_late_p99_ms — how late the device's reports come against a steady period at its
//     mean rate over the surrounding second (the driver's own unsteadiness).
// One iteration: it takes as long as the song. With AUDIO_SYNC_TRACE=FILE the device reports
// ("S stamp consumed-seconds") and the frames ("F now clock-as-stream-seconds") are written to
// FILE, in the stream's seconds, for trying other clock estimators on the same device behaviour.
#include "backends/sdl_audio/sdl_audio_output.h"
#include "bench_util.h"
#include "engine/audio.h"
#include "engine/audio_mixer.h"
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

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace {

// Each report the output makes, logged by a thread that polls it.
class ReportLog {
public:
    explicit ReportLog(const engine::AudioOutput& out)
        : thread_([this, &out] {
              while (!stop_) {
                  const engine::DevicePosition p = out.position();
                  {
                      std::lock_guard guard(lock_);
                      if (reports_.empty() || reports_.back().seconds != p.seconds)
                          reports_.push_back(p);
                  }
                  std::this_thread::sleep_for(std::chrono::microseconds(500));
              }
          }) {}
    ~ReportLog() { finish(); }
    void finish() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    // After finish().
    const std::vector<engine::DevicePosition>& reports() const { return reports_; }
    // The frames consumed at `now`, interpolated between the reports around it.
    double consumedAt(double now) const {
        auto after =
            std::lower_bound(reports_.begin(), reports_.end(), now,
                             [](const engine::DevicePosition& p, double t) { return p.at < t; });
        if (after == reports_.begin()) return reports_.front().seconds;
        if (after == reports_.end()) return reports_.back().seconds;
        const auto before = after - 1;
        return before->seconds +
               (after->seconds - before->seconds) * (now - before->at) / (after->at - before->at);
    }

private:
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::vector<engine::DevicePosition> reports_;
    std::thread thread_;
};

struct Frame {
    double now = 0, clock = 0, raw = 0;
    // The song time at mixer stream seconds s is voicePosition + (s - voiceStream).
    double voicePosition = 0, voiceStream = 0;
};

// Least-squares slope through (x, y).
double slope(const std::vector<std::pair<double, double>>& points) {
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (auto [x, y] : points) {
        sx += x, sy += y, sxx += x * x, sxy += x * y;
    }
    const double n = static_cast<double>(points.size());
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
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
        std::vector<Frame> frames;
        std::vector<double> bases; // the mixer's stream seconds at the device's frame 0
        std::string device;
        double latency = 0;
        std::unique_ptr<ReportLog> log;
        // The beats' places and times as the run starts (god mode later drops a beat ahead from
        // the run's lists; the music still has it), and the runner a frame ago.
        std::vector<float> places, times;
        struct Crossing {
            size_t frame;
            double now, clock, beat;
        };
        std::vector<Crossing> crossings;
        size_t nextBeat = 1;
        double lastZ = 0;
        options.onStart = [&](engine::Runtime&) {
            engine::setAudioOutput(std::make_unique<backends::SdlAudioOutput>());
            log = std::make_unique<ReportLog>(engine::audioOutput());
        };
        options.onFrame = [&](engine::Runtime&) {
            ControlMain* main = ControlMain::ins.get();
            ControlMusic* music = ControlMusic::ins.get();
            if (!main || !music || !main->startPos || !music->source->isPlaying()) return;
            const engine::AudioOutput& out = engine::audioOutput();
            if (device.empty()) { // the context closes it when the run ends
                device = out.name();
                latency = out.outputLatency();
            }
            // The device count and the voice, read as the player reads them (again when the
            // device reported in between).
            const engine::DevicePosition p = out.position();
            const auto voice = engine::audioMixer().state(music->source->voice());
            if (out.position().seconds == p.seconds) bases.push_back(voice.stream - p.seconds);
            Frame f;
            f.now = out.now();
            f.clock = music->MusicTime();
            f.raw =
                p.seconds + std::clamp(f.now - p.at, 0.0, engine::MusicClock::kMaxExtrapolation);
            f.voicePosition = voice.position;
            f.voiceStream = voice.stream;
            // The runner after the last frame, against the clock that frame read: this hook
            // runs as the next frame begins, before its step, and the last frame read the clock
            // right after the hook before it ran.
            const double z = main->RunnerZ();
            if (places.empty() && SpawnObject::ins) {
                places = SpawnObject::ins->posEnemy;
                times = music->BitMusic;
            } else if (frames.size() >= 2) {
                const Frame& before = frames[frames.size() - 2];
                const Frame& last = frames.back();
                for (; nextBeat < std::min(places.size(), times.size()) && z >= places[nextBeat];
                     ++nextBeat) {
                    const double part = z > lastZ ? (places[nextBeat] - lastZ) / (z - lastZ) : 1;
                    crossings.push_back(
                        {frames.size() - 1, before.now + (last.now - before.now) * part,
                         before.clock + (last.clock - before.clock) * part, times[nextBeat]});
                }
            }
            lastZ = z;
            frames.push_back(f);
        };
        const HeadlessGameOutcome outcome = RunHeadlessGame(options);
        if (log) log->finish();
        engine::setAudioOutput(std::make_unique<engine::HeadlessAudioOutput>());
        if (!outcome.ok || frames.size() < 100 || !log || log->reports().size() < 100) {
            state.SkipWithError(("the run did not finish: " + outcome.error).c_str());
            return;
        }
        const double base = bench::quantile(bases, 0.5);
        const double offset = engine::audioOffset();
        // The song time heard at `now`, through the voice as frame f read it.
        auto heard = [&](const Frame& f, double now) {
            const double stream = base + log->consumedAt(now) - latency;
            return f.voicePosition + (stream - f.voiceStream) + offset;
        };
        std::vector<double> landings, runner;
        for (const Crossing& c : crossings) {
            landings.push_back(std::fabs(heard(frames[c.frame], c.now) - c.beat) * 1000);
            runner.push_back(std::fabs(c.clock - c.beat) * 1000);
        }
        std::vector<double> clock, signedClock, raw, steps;
        const Frame* previous = nullptr;
        for (const Frame& f : frames) {
            if (f.now - frames.front().now < 1.0) continue;
            const double truth = heard(f, f.now);
            clock.push_back(std::fabs(f.clock - truth) * 1000);
            signedClock.push_back((f.clock - truth) * 1000);
            const double rawSong =
                f.voicePosition + (base + f.raw - latency - f.voiceStream) + offset;
            raw.push_back(std::fabs(rawSong - truth) * 1000);
            if (previous)
                steps.push_back(
                    std::fabs((f.clock - previous->clock) - (truth - heard(f, previous->now))) *
                    1000);
            previous = &f;
        }
        // The reports against a steady period at the device's rate over the surrounding second.
        const auto& reports = log->reports();
        std::vector<double> late;
        for (size_t i = 0, lo = 0, hi = 0; i < reports.size(); ++i) {
            while (reports[lo].at < reports[i].at - 0.5)
                ++lo;
            while (hi < reports.size() && reports[hi].at < reports[i].at + 0.5)
                ++hi;
            if (hi - lo < 10) continue;
            std::vector<std::pair<double, double>> points;
            for (size_t k = lo; k < hi; ++k)
                points.emplace_back(reports[k].seconds, reports[k].at);
            double mean = 0;
            const double perSecond = slope(points); // wall seconds per device second
            for (const auto& [x, y] : points)
                mean += y - perSecond * x;
            mean /= static_cast<double>(points.size());
            late.push_back((reports[i].at - (mean + perSecond * reports[i].seconds)) * 1000);
        }
        if (const char* path = std::getenv("AUDIO_SYNC_TRACE")) {
            std::ofstream trace(path);
            trace.precision(9);
            for (const auto& r : reports)
                trace << "S " << r.at << ' ' << r.seconds << '\n';
            for (const Frame& f : frames)
                trace << "F " << f.now << ' '
                      << f.clock - offset - f.voicePosition + f.voiceStream - base + latency
                      << '\n';
        }
        std::vector<std::pair<double, double>> all;
        for (const auto& r : reports)
            all.emplace_back(r.at, r.seconds);
        state.counters["landing_p50_ms"] = bench::quantile(landings, 0.5);
        state.counters["landing_p99_ms"] = bench::quantile(landings, 0.99);
        state.counters["runner_p99_ms"] = bench::quantile(runner, 0.99);
        state.counters["time_error_p50_ms"] = bench::quantile(errors, 0.5);
        state.counters["time_error_p99_ms"] = bench::quantile(errors, 0.99);
        state.counters["clock_error_p50_ms"] = bench::quantile(clock, 0.5);
        state.counters["clock_error_p99_ms"] = bench::quantile(clock, 0.99);
        state.counters["clock_bias_ms"] = bench::quantile(signedClock, 0.5);
        state.counters["raw_error_p99_ms"] = bench::quantile(raw, 0.99);
        state.counters["clock_step_p99_ms"] = bench::quantile(steps, 0.99);
        state.counters["report_late_p99_ms"] = bench::quantile(late, 0.99);
        state.counters["device_rate"] = slope(all);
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
