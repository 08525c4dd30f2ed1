// A start on a player's catalogue of 100,000 songs of their own (songs/songs.json in the data
// folder, every song with its own content file and audio file), as `pitchrun --headless --list`
// makes it: the catalogue read, every song checked as a start checks it (its fields and beat
// text; whether its audio file and content file are there, as regular files within their
// bounds: they are read only before the song is previewed or played), the list printed. Reported per start: the whole process's wall-clock seconds and
// its peak resident memory (maximum RSS, MB). The songs' files are hard links to a few copies of
// one song made by pitchrun-content, so the folder costs little disk.
#include "tests/engine/temp_dir.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
constexpr int kSongs = 100'000;
constexpr int kLinksPerCopy = 50'000; // below the file system's limit of links to one file

fs::path program(const std::string& name) {
    if (const char* dir = std::getenv("PITCHRUN_BIN_DIR"); dir && *dir) return fs::path(dir) / name;
    return fs::read_symlink("/proc/self/exe").parent_path() / name;
}

// Runs the program with its output to /dev/null. posix_spawn (a vfork on glibc), so that the
// child's peak memory is its own, not a copy of this process's pages.
int runQuietly(std::vector<std::string> args, rusage* usage = nullptr) {
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) return 127;
    int status = 0;
    rusage own{};
    wait4(pid, &status, 0, usage ? usage : &own);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// One song added by the tool from a short click track, then repeated under new keys.
void writeSongs(const fs::path& dir, const fs::path& data) {
    const fs::path wav = dir / "clicks.wav";
    {
        // 8 s of 22.05 kHz mono 16-bit with a click every half second.
        const int rate = 22050, frames = rate * 8;
        std::ofstream out(wav, std::ios::binary);
        auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
        out.write("RIFF", 4);
        u32(36 + frames * 2);
        out.write("WAVEfmt ", 8);
        u32(16), u16(1), u16(1), u32(rate), u32(rate * 2), u16(2), u16(16);
        out.write("data", 4);
        u32(frames * 2);
        for (int i = 0; i < frames; ++i) {
            const int at = i % (rate / 2);
            const auto v =
                static_cast<std::int16_t>(at < 300 ? 20000 * ((at / 5) % 2 ? 1 : -1) : 0);
            u16(static_cast<std::uint16_t>(v));
        }
    }
    if (runQuietly({program("pitchrun-content").string(), "add", wav.string(), "--title", "One",
                    "--data-dir", data.string()}) != 0)
        throw std::runtime_error("pitchrun-content add failed");
    const fs::path songs = data / "songs";
    nlohmann::json doc = nlohmann::json::parse(std::ifstream(songs / "songs.json"));
    const nlohmann::json entry = doc["songs"][0];
    const std::string key = entry["name_bin"];
    std::vector<fs::path> copies;
    for (int c = 0; c * kLinksPerCopy < kSongs; ++c) {
        copies.push_back(dir / ("copy" + std::to_string(c)));
        fs::create_directory(copies.back());
        fs::copy_file(songs / (key + ".bin"), copies.back() / "song.bin");
        fs::copy_file(songs / (key + ".ogg"), copies.back() / "song.ogg");
    }
    fs::remove(songs / (key + ".bin"));
    fs::remove(songs / (key + ".ogg"));
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < kSongs; ++i) {
        const std::string k = "song_" + std::to_string(i);
        nlohmann::json e = entry;
        e["id"] = i;
        e["name_bin"] = k;
        e["audio"] = k + ".ogg";
        e["s_Name"] = "Song " + std::to_string(i);
        list.push_back(std::move(e));
        const fs::path& copy = copies[static_cast<size_t>(i / kLinksPerCopy)];
        fs::create_hard_link(copy / "song.bin", songs / (k + ".bin"));
        fs::create_hard_link(copy / "song.ogg", songs / (k + ".ogg"));
    }
    std::ofstream(songs / "songs.json") << nlohmann::json{{"songs", list}}.dump();
}

void BM_StartOn100000PlayerSongs(benchmark::State& state) {
    testutil::TempDir dir;
    const fs::path data = dir / "data";
    // Made in a child process of its own: a child's peak memory counts the pages of the process
    // it was forked from, and this one stays small.
    const pid_t maker = fork();
    if (maker == 0) {
        try {
            writeSongs(dir.path(), data);
        } catch (const std::exception&) {
            _exit(1);
        }
        _exit(0);
    }
    int made = 0;
    waitpid(maker, &made, 0);
    if (!WIFEXITED(made) || WEXITSTATUS(made) != 0) {
        state.SkipWithError("the catalogue could not be made");
        return;
    }
    double seconds = 0, rss = 0;
    for (auto _ : state) {
        rusage usage{};
        const auto start = std::chrono::steady_clock::now();
        const int status = runQuietly(
            {program("pitchrun").string(), "--headless", "--list", "--data-dir", data.string()},
            &usage);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (status != 0) {
            state.SkipWithError(("pitchrun exited with status " + std::to_string(status)).c_str());
            return;
        }
        state.SetIterationTime(seconds);
        rss = std::max(rss, static_cast<double>(usage.ru_maxrss) / 1024.0);
    }
    state.counters["process_s"] = seconds;
    state.counters["max_rss_MB"] = rss;
}
BENCHMARK(BM_StartOn100000PlayerSongs)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(false);

} // namespace

BENCHMARK_MAIN();
