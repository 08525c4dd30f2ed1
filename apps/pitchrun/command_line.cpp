// pitchrun's options, in one table. The numeric checks run on the option's text before it is
// converted, so a bad value gets one plain message ("--fps: nan is not a number from 1 to 1000")
// instead of a conversion error, an unreadable range or an abort.
#include "apps/pitchrun/command_line.h"

#include "engine/assets_folder.h"
#include "engine/platform.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace {

// "0 or more" when there is no useful upper bound, else "from 1 to 100000".
std::string rangeText(std::int64_t min, std::int64_t max, bool openEnded) {
    if (openEnded) return "of " + std::to_string(min) + " or more";
    return "from " + std::to_string(min) + " to " + std::to_string(max);
}

// A number as a person writes it: 1000 rather than 1000.000000.
std::string numberText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// A whole number in [min, max], written in decimal. `openEnded` words the range as "0 or more"
// for a bound that is only the type's limit (the song number is checked against the catalogue
// later).
CLI::Validator WholeNumberIn(std::int64_t min, std::int64_t max, bool openEnded = false) {
    const std::string range = rangeText(min, max, openEnded);
    return CLI::Validator(
        [min, max, range](std::string& text) -> std::string {
            std::int64_t value = 0;
            const char* end = text.data() + text.size();
            const auto [ptr, ec] = std::from_chars(text.data(), end, value);
            if (text.empty() || ec != std::errc() || ptr != end || value < min || value > max)
                return text + " is not a whole number " + range;
            return {};
        },
        openEnded ? "in [" + std::to_string(min) + " - ...]"
                  : "in [" + std::to_string(min) + " - " + std::to_string(max) + "]");
}

// A finite number in [min, max] (no nan, no inf).
CLI::Validator NumberIn(double min, double max) {
    const std::string range = "from " + numberText(min) + " to " + numberText(max);
    return CLI::Validator(
        [min, max, range](std::string& text) -> std::string {
            double value = 0;
            const char* end = text.data() + text.size();
            const auto [ptr, ec] = std::from_chars(text.data(), end, value);
            if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value) ||
                value < min || value > max)
                return text + " is not a number " + range;
            return {};
        },
        "in [" + numberText(min) + " - " + numberText(max) + "]");
}

// A screenshot of a frame past a day of play at 60 frames a second is no test anyone waits for.
constexpr std::int64_t kMaxScreenshotFrame = 24LL * 3600 * 60;

} // namespace

std::optional<int> ParseCommandLine(int argc, char** argv, CommandLine& line) {
    CLI::App app{"PitchRun, a music runner game. With a display it opens a window and you play; "
                 "without one (or with --headless) a bot plays it: the loading scene, then the "
                 "first run (first launch) or the song list."};
    // ---- the run
    app.add_option("--song", line.song,
                   "Song number the bot plays from the song list (default: the "
                   "chosen song)")
        ->check(WholeNumberIn(0, std::numeric_limits<int>::max(), true));
    app.add_option("--seed", line.seed,
                   "Random seed: the same seed plays the same run, frame for frame")
        ->check(WholeNumberIn(0, std::numeric_limits<std::uint32_t>::max()));
    app.add_option("--fps", line.fps, "Frames per second of game time")
        ->check(NumberIn(1.0, 1000.0))
        ->capture_default_str();
    // As a busy machine gives them: headless unpaced, in the window paced to the clock.
    app.add_option("--vary-frames", line.varyFrames,
                   "Frames of varying lengths (1/144 to 1/30 s) drawn from this seed, in place "
                   "of --fps (0: even frames)")
        ->check(WholeNumberIn(0, std::numeric_limits<std::uint32_t>::max()));
    app.add_option("--data-dir", line.dataDir,
                   "Persistent data folder (settings store, logs; default: " +
                       engine::defaultPersistentDataPath().string() + ")");
    app.add_option("--runs", line.runs, "Runs to play in a row, replaying from the result panel")
        ->check(WholeNumberIn(1, 100000))
        ->capture_default_str();
    app.add_option("--bot", line.botText,
                   "win: take stars, avoid defenders; average: a model of a person: reads "
                   "the drawn frame, reacts late, sometimes dies; die:K: die with K beats "
                   "reached")
        ->capture_default_str();
    app.add_option("--catalogue", line.catalogueFile,
                   "Song catalogue file (default: songs.json in the game's files, see --assets)");
    app.add_option("--trace", line.traceFile,
                   "Write the run events to this file, one JSON object a line (- for standard "
                   "output; the result lines then go to standard error)");
    app.add_flag("--headless", line.headless, "Run without a window (implied without a display)");
    app.add_flag("--autoplay", line.autoplay,
                 "Let the bot play in the window (always when headless)");
    app.add_flag("--revive", line.revive, "The bot takes the revive offer after its first death");
    app.add_flag("--realtime", line.realtime, "Pace frames to the clock, for a person watching");
    app.add_flag("--list", line.listSongs,
                 "Print every song (the shipped ones and yours) with its type, stars and high "
                 "score, and exit");
    // ---- the services and the game's files
    app.add_option("--ads", line.ads,
                   "How the local ad service fills: fill, nofill, slow or fail-init")
        ->capture_default_str();
    app.add_option("--assets", line.assets,
                   "Folder of the game's files (default: share/pitchrun beside the "
                   "installed program, or assets/ in a build tree; the " +
                       std::string(engine::kAssetsVariable) + " variable also names it)");
    app.add_option(
        "--build-settings", line.buildSettings,
        "Build settings JSON file (default: BuildGame/BuildSetting.json in the game's files)");
    app.add_option_function<std::string>(
        "--console", [&line](const std::string& text) { line.console = text; },
        "Run one developer-console command line at start-up and print its result");
    app.add_option("--offset", line.offset,
                   "Audio offset in ms for this session (-600 to 600; negative: the "
                   "sound is heard late)")
        // The text is checked whole: CLI11 alone takes "", " 5" and "0x258".
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                int value = 0;
                const char* end = text.data() + text.size();
                const auto [ptr, ec] = std::from_chars(text.data(), end, value);
                if (text.empty() || ec != std::errc() || ptr != end)
                    return "\"" + text + "\" is not a whole number of milliseconds";
                return {};
            },
            "MS"));
    // ---- the window
    app.add_option("--window", line.windowSize,
                   "Window size in points, WxH (default 720x1280, portrait)");
    app.add_flag("--fullscreen", line.fullscreen, "Fill the screen");
    app.add_option("--screenshot", line.screenshot,
                   "Write frame --at-frame as a PNG file and quit (opens the window "
                   "backend offscreen)");
    app.add_option("--at-frame", line.atFrame, "The frame --screenshot takes (1-based)")
        ->check(WholeNumberIn(1, kMaxScreenshotFrame));
    app.add_option("--input", line.input,
                   "Scripted input, e.g. \"tap@120:0.5,0.3;drag@300:0.5,0.3>0.5,0.8/20;"
                   "key@400:F1\" (positions as fractions of the screen)");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? 0 : 2;
    }
    return std::nullopt;
}
