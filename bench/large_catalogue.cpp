// A first launch on a catalogue of 10,000 songs, as a player's machine runs it: the pitchrun
// program (started as its own process, headless, on a fresh data folder) plays its first run,
// then the bot scrolls the song list to the last song and plays it. Reported per launch: the
// whole process's wall-clock seconds and its peak resident memory (maximum RSS, MB). The
// catalogue repeats the shipped songs' entries (with audio) under new numbers.
#include "tests/engine/temp_dir.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
constexpr int kSongs = 10'000;

fs::path pitchrunProgram() {
    if (const char* dir = std::getenv("PITCHRUN_BIN_DIR"); dir && *dir)
        return fs::path(dir) / "pitchrun";
    return fs::read_symlink("/proc/self/exe").parent_path() / "pitchrun";
}

// Writes the catalogue; its audio names are found in the game's assets folder. Returns its path.
fs::path writeCatalogue(const fs::path& folder) {
    const fs::path assets = fs::path(PITCHRUN_SOURCE_DIR) / "assets";
    std::ifstream in(assets / "songs.json");
    const nlohmann::json shipped = nlohmann::json::parse(in);
    std::vector<nlohmann::json> playable;
    for (const auto& song : shipped.at("songs"))
        if (!song.at("audio").is_null() && song.at("typeSong") == "Default")
            playable.push_back(song);
    if (playable.empty()) throw std::runtime_error("the shipped catalogue has no free song");
    nlohmann::json songs = nlohmann::json::array();
    for (int i = 0; i < kSongs; ++i) {
        nlohmann::json song = playable[static_cast<size_t>(i) % playable.size()];
        song["id"] = i;
        songs.push_back(std::move(song));
    }
    const fs::path file = folder / "songs.json";
    std::ofstream(file) << nlohmann::json{{"songs", songs}}.dump();
    return file;
}

struct Launch {
    double seconds = 0, maxRssMb = 0;
    int status = -1;
};

Launch launch(const fs::path& catalogue, const fs::path& data) {
    const std::string program = pitchrunProgram().string();
    std::vector<std::string> args{program,       "--headless",
                                  "--data-dir",  data.string(),
                                  "--catalogue", catalogue.string(),
                                  "--seed",      "1",
                                  "--song",      std::to_string(kSongs - 1)};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    Launch out;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    out.maxRssMb = static_cast<double>(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return out;
}

void BM_FirstLaunchToTheLastOf10000Songs(benchmark::State& state) {
    testutil::TempDir dir;
    const fs::path catalogue = writeCatalogue(dir.path());
    double seconds = 0, rss = 0;
    int n = 0;
    for (auto _ : state) {
        const fs::path data = dir / ("data" + std::to_string(n++)); // a first launch each time
        const Launch l = launch(catalogue, data);
        if (l.status != 0) {
            state.SkipWithError(
                ("pitchrun exited with status " + std::to_string(l.status)).c_str());
            return;
        }
        state.SetIterationTime(l.seconds);
        seconds = l.seconds;
        rss = std::max(rss, l.maxRssMb);
    }
    state.counters["process_s"] = seconds;
    state.counters["max_rss_MB"] = rss;
}
BENCHMARK(BM_FirstLaunchToTheLastOf10000Songs)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(false);

} // namespace

BENCHMARK_MAIN();
