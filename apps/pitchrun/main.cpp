// pitchrun: the game. It starts at the loading scene and runs the game as a player meets it: a
// first launch goes straight into song 0, later launches to the song list. Without a display (or
// with --headless) the autoplay bot plays on the headless backend as fast as the machine allows
// (--realtime paces it to the clock), printing a progress bar while a run lasts and one result
// line per run. With a display the game opens its window and a person plays (window_game.h).
// Exit status: 0 when the runs were played (or the window closed), 1 when the game could not go
// on (a song that cannot be played, for example), 2 for bad options.
#include "apps/pitchrun/command_line.h"
#include "apps/pitchrun/program_settings.h"
#include "apps/pitchrun/song_list.h"
#include "apps/pitchrun/window_game.h"
#include "engine/assets_folder.h"
#include "engine/data_folder_lock.h"
#include "engine/log.h"
#include "engine/platform.h"
#include "engine/runtime.h"
#include "game/run/control_music.h"
#include "game/run/trace.h"
#include "game/screens/player_songs.h"
#include "game/songs/dropped_song.h"
#include "session/headless_game.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <unistd.h>

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

int usageError(const std::string& message) {
    std::cerr << "pitchrun: " << message << "\n";
    return kExitUsage;
}

std::string resultLine(const RunResult& r) {
    char progress[16];
    std::snprintf(progress, sizeof progress, "%.0f%%", static_cast<double>(r.progress) * 100.0);
    return "song " + std::to_string(r.song) + " \"" + r.title + "\": " + (r.won ? "won" : "died") +
           ", score " + std::to_string(r.score) + ", progress " + progress + ", rank " +
           std::to_string(r.rank) + " of 3 stars (by progress), high score " +
           std::to_string(r.highScore) + ", Perfect " + std::to_string(r.perfect) + ", Good " +
           std::to_string(r.good) + ", missed " + std::to_string(r.missed) + ", best combo " +
           std::to_string(r.bestCombo) + (r.botRun ? "" : " (the game's first run)");
}

// What a watcher sees. On a terminal, one line redrawn when it changes (at most 20 times a
// second of wall-clock time): the status word and, during a run, beat, score and fever. Into a
// file or pipe (with --realtime), one line as each run starts.
class ProgressBar {
public:
    ProgressBar(bool terminal, bool lines) : terminal_(terminal), lines_(lines) {}

    void update(const RunProgress& p) {
        if (lines_ && !terminal_) {
            if (p.status == RunProgress::Status::Running &&
                last_.status == RunProgress::Status::Ready)
                std::fprintf(stderr, "pitchrun: running, %d beats\n", p.totalBeat);
            last_ = p;
            return;
        }
        if (!terminal_) return;
        const auto now = std::chrono::steady_clock::now();
        const bool changed = p.status != last_.status || p.beat != last_.beat ||
                             p.score != last_.score || p.fever != last_.fever || p.god != last_.god;
        if (!changed || now - drawnAt_ < std::chrono::milliseconds(50)) return;
        last_ = p;
        drawnAt_ = now;
        if (p.totalBeat <= 0) {
            std::fprintf(stderr, "\r%s\x1b[K", StatusWord(p.status));
        } else {
            constexpr int kWidth = 30;
            const int filled = p.beat * kWidth / p.totalBeat;
            std::string bar(static_cast<size_t>(filled), '#');
            bar.resize(kWidth, '.');
            std::string fever =
                p.god ? "GOD" : std::to_string(p.fever) + "/" + std::to_string(p.feverNeeded);
            std::fprintf(stderr, "\r%-12s [%s] beat %d/%d  score %d  fever %s\x1b[K",
                         StatusWord(p.status), bar.c_str(), p.beat, p.totalBeat, p.score,
                         fever.c_str());
        }
        std::fflush(stderr);
        shown_ = true;
    }
    // Clears the bar before other output.
    void clear() {
        if (!shown_) return;
        std::fprintf(stderr, "\r\x1b[K");
        std::fflush(stderr);
        shown_ = false;
        last_.status = RunProgress::Status::Loading; // redrawn at the next update
        last_.beat = -1;
    }

private:
    bool terminal_, lines_;
    bool shown_ = false;
    RunProgress last_;
    std::chrono::steady_clock::time_point drawnAt_{};
};

// Why the trace may not be written to `file`, or empty: the trace never overwrites the data
// folder's own files (its stores, its log, the player's songs), under their names or through a
// link to them.
std::string traceRefusal(const std::filesystem::path& file, const std::filesystem::path& dataDir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path data = fs::weakly_canonical(dataDir, ec);
    // A link is followed by hand as well: one to a store that does not exist yet (the listing
    // makes none) is not resolved by weakly_canonical, yet writing through it would make it.
    fs::path linked = file;
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(linked, ec)); ++hops) {
        const fs::path to = fs::read_symlink(linked, ec);
        if (ec) break;
        linked = to.is_absolute() ? to : linked.parent_path() / to;
    }
    const fs::path target = fs::weakly_canonical(linked, ec);
    if (ec) return {};
    const fs::path songs = data / "songs";
    if (target.parent_path() == songs || target == songs)
        return "it is in the data folder's songs folder " + songs.string();
    if (target.parent_path() != data) return {};
    const std::string name = target.filename().string();
    for (const char* store : {"settings.db", "events.db", "pitchrun.log", ".lock"})
        if (name.rfind(store, 0) == 0) return "it is the data folder's own file " + target.string();
    return {};
}

// The trace's output: a file or standard output, with the first failure kept so that the end
// can say it.
class TraceOutput {
public:
    bool open(const std::string& file) {
        name_ = file;
        if (file == "-") {
            out_ = &std::cout;
            return true;
        }
        file_.open(file, std::ios::trunc);
        out_ = &file_;
        return static_cast<bool>(file_);
    }
    std::ostream* stream() const { return out_; }
    void write(const std::string& line) {
        if (!out_ || failed_) return;
        errno = 0;
        *out_ << line << '\n';
        if (!*out_) fail();
    }
    // Flushes and closes; the reason when any line was lost, else empty.
    std::string finish() {
        if (!out_) return {};
        if (!failed_) {
            out_->flush();
            if (!*out_) fail();
        }
        if (file_.is_open()) {
            file_.close();
            if (file_.fail() && !failed_) fail();
        }
        return failed_ ? "--trace " + name_ + ": the trace could not be written (" + reason_ +
                             "); it is incomplete"
                       : std::string{};
    }

private:
    void fail() {
        failed_ = true;
        reason_ = errno != 0 ? std::strerror(errno) : "write error";
    }
    std::string name_, reason_;
    std::ofstream file_;
    std::ostream* out_ = nullptr;
    bool failed_ = false;
};

// The beats a run of `song` has (its beat text filtered as the run filters it).
int songBeats(const DataSong& catalogue, int song) {
    if (song < 0 || song >= static_cast<int>(catalogue.songs.size())) return 0;
    return ControlMusic::RetainedBeatCount(catalogue.songs[static_cast<size_t>(song)]);
}

} // namespace

int main(int argc, char** argv) {
    CommandLine line;
    if (const std::optional<int> status = ParseCommandLine(argc, argv, line)) return *status;

    HeadlessGameOptions game;
    std::string error;
    if (!ParseBotMode(line.botText, game.bot, error)) return usageError(error);
    game.bot.song = line.song;
    game.bot.revive = line.revive;
    game.bot.runs = line.runs;
    game.frameLength = 1.0 / line.fps;
    game.varyFrames = line.varyFrames;
    game.realtime = line.realtime;
    WindowGameOptions window;
    if (!ApplyCommandLine(line, game, window, error)) return usageError(error);

    // The game's own files are found at run time; without them nothing can be played.
    if (!engine::findAssetsFolder(error)) {
        std::cerr << "pitchrun: " << error << " (--assets DIR or " << engine::kAssetsVariable
                  << " names their folder)\n";
        return kExitFailed;
    }
    const std::filesystem::path catalogue = line.catalogueFile.empty()
                                                ? DataSong::ShippedFile()
                                                : std::filesystem::path(line.catalogueFile);
    try {
        game.catalogue = DataSong::LoadFile(catalogue);
    } catch (const std::exception& e) {
        return usageError(e.what());
    }
    if (game.catalogue->songs.empty()) return usageError(catalogue.string() + " holds no songs");

    // The player's own songs follow the shipped ones; one that cannot be played is reported and
    // shown locked, and never stops the game.
    game.dataDir =
        line.dataDir.empty() ? engine::persistentDataPath() : std::filesystem::path(line.dataDir);
    for (const std::string& problem : MergePlayerSongs(*game.catalogue, game.dataDir).problems)
        std::cerr << "pitchrun: " << problem << "\n";
    // A file dropped onto the window becomes one of the player's songs, as `pitchrun-content add`
    // makes it.
    game.scenes.makeSong = Kestrune::Songs::AddDroppedSong;
    if (line.listSongs) return PrintSongList(*game.catalogue, game.dataDir, std::cout);
    // Files the --input script drops onto the window become the next songs: --song may name
    // one of them (the bot waits on the list while they are made).
    int dropped = 0;
    for (size_t at = 0; (at = window.script.find("drop@", at)) != std::string::npos; at += 5)
        ++dropped;
    const int songs = static_cast<int>(game.catalogue->songs.size());
    if (line.song && *line.song >= songs + dropped)
        return usageError(
            "--song " + std::to_string(*line.song) + ": the catalogue has " +
            std::to_string(songs) + " songs (0 to " + std::to_string(songs - 1) + ")" +
            (dropped > 0 ? " and --input drops " + std::to_string(dropped) + " more" : ""));

    if (game.bot.mode == AutoplayOptions::Mode::Die) {
        // The bot plays --song (or, on a first launch and by default, song 0).
        const int played = line.song.value_or(0);
        const int beats = songBeats(*game.catalogue, played);
        if (game.bot.dieBeat >= beats)
            return usageError("--bot die:" + std::to_string(game.bot.dieBeat) + ": song " +
                              std::to_string(played) + " has " + std::to_string(beats) +
                              " beats (die:0 to die:" + std::to_string(std::max(0, beats - 1)) +
                              ")");
    }
    game.seed = line.seed ? *line.seed : std::random_device{}();
    game.bot.seed = game.seed;
    // A display (or an explicit SDL_VIDEODRIVER, or --screenshot) opens the window, where a
    // person plays and the bot only with --autoplay; headless, the bot always plays.
    if (line.headless && !window.screenshot.empty())
        return usageError("--screenshot draws in the window backend: leave out --headless");
    bool windowed = WindowModeChosen(line.headless, window);
    if (windowed && window.screenshot.empty()) {
        // A display that does not answer: the window would open where nobody sees it.
        std::string why;
        if (!backends::DisplayReachable(why)) {
            if (!window.windowOnly.empty()) {
                std::cerr << "pitchrun: " << why << "; the window asked for ("
                          << window.windowOnly[0]
                          << ") cannot open (--headless plays without one)\n";
                return kExitFailed;
            }
            std::cerr << "pitchrun: " << why << "; running headless\n";
            windowed = false;
        }
    } else if (!windowed && !line.headless) {
        if (!window.windowOnly.empty()) {
            std::cerr << "pitchrun: no display; the window asked for (" << window.windowOnly[0]
                      << ") cannot open (--headless plays without one)\n";
            return kExitFailed;
        }
        std::cerr << "pitchrun: no display; running headless\n";
    }
    if (line.headless && !window.windowOnly.empty())
        return usageError(window.windowOnly[0] +
                          ": applies to the window only; leave it out or leave out --headless");

    std::error_code ec;
    std::filesystem::create_directories(game.dataDir, ec);
    if (ec) return usageError("--data-dir " + game.dataDir.string() + ": " + ec.message());
    // One game per data folder: a second one would overwrite the first one's records.
    engine::DataFolderLock dataLock;
    if (!dataLock.acquire(game.dataDir, error)) {
        std::cerr << "pitchrun: " << error
                  << (dataLock.heldElsewhere() ? "; wait for it to end or choose another --data-dir"
                                               : "")
                  << "\n";
        return kExitFailed;
    }

    TraceOutput trace;
    std::ostream* results = &std::cout;
    if (line.traceFile == "-") {
        results = &std::cerr; // standard output holds nothing but the trace's lines
    } else if (!line.traceFile.empty()) {
        if (const std::string why = traceRefusal(line.traceFile, game.dataDir); !why.empty())
            return usageError("--trace " + line.traceFile + ": " + why +
                              "; the trace goes to a file of its own");
    }
    if (!line.traceFile.empty()) {
        if (!trace.open(line.traceFile))
            return usageError("--trace " + line.traceFile +
                              ": cannot write the file: " + std::strerror(errno));
        game.gameContext.traceSink = [&trace](const RunTrace::Event& e) {
            trace.write(RunTrace::ToJsonLine(e));
        };
    }

    if (!line.seed)
        std::cerr << "pitchrun: seed " << game.seed << " (--seed " << game.seed
                  << " plays this again)\n";

    // The platform log goes to a file in the data folder; errors also to the terminal. When the
    // file cannot be opened the whole log goes to the terminal instead, said once here.
    std::string logError;
    const std::filesystem::path logFile = game.dataDir / "pitchrun.log";
    const bool logToFile = engine::setLogFile(logFile, &logError);
    if (logToFile) {
        game.logToStderr = false;
        game.logFile = logFile;
    } else {
        std::cerr << "pitchrun: " << logError << "; the log goes to standard error only\n";
    }
    engine::setLogFile({}); // the session opens it again
    // Error lines can come from worker threads; one lock keeps them and the bar apart.
    ProgressBar bar(isatty(STDERR_FILENO) != 0, line.realtime);
    std::mutex terminal;
    std::string lastError;
    engine::LogListener errors([&](engine::LogType type, std::string_view text) {
        if (type != engine::LogType::Error && type != engine::LogType::Exception) return;
        std::lock_guard lock(terminal);
        bar.clear();
        lastError = text;
        if (logToFile) std::cerr << "pitchrun: " << text << "\n";
    });
    // Options may have hooked the frame already (--console); the bar comes after them.
    game.onFrame = [&, optionHook = std::move(game.onFrame)](engine::Runtime& rt) {
        if (optionHook) optionHook(rt);
        std::lock_guard lock(terminal);
        bar.update(CurrentRunProgress(rt));
    };
    game.onResult = [&](const RunResult& r) {
        std::lock_guard lock(terminal);
        bar.clear();
        *results << resultLine(r) << std::endl;
    };

    window.autoplay = line.autoplay;
    // A person closes the ads' placeholders in the window; for the bot they close by themselves.
    game.services.mediation.userCloses = windowed && !line.autoplay;
    const HeadlessGameOutcome outcome =
        windowed ? RunWindowGame(std::move(game), window) : RunHeadlessGame(std::move(game));
    bar.clear();
    // The session's end has taken the sink away (its game context).
    if (const std::string lost = trace.finish(); !lost.empty()) {
        std::cerr << "pitchrun: " << lost << "\n";
        if (outcome.ok) return kExitFailed;
    }
    if (!outcome.ok) {
        std::lock_guard lock(terminal);
        if (outcome.error != lastError) std::cerr << "pitchrun: " << outcome.error << "\n";
        return kExitFailed;
    }
    return 0;
}
