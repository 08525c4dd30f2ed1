// pitchrun's command line: every option in one table (command_line.cpp, the program's one unit
// that includes CLI11), parsed into plain values. `--help` lists them in the table's order.
// main checks what depends on the catalogue and the display and hands the values to the session
// (ApplyCommandLine, program_settings.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct CommandLine {
    // the run
    std::optional<int> song;
    std::optional<std::uint32_t> seed;
    double fps = 60;
    std::uint32_t varyFrames = 0; // --vary-frames SEED: varying frame lengths; 0: even frames
    std::string dataDir, catalogueFile, traceFile, botText = "win";
    int runs = 1;
    bool headless = false, autoplay = false, revive = false, realtime = false, listSongs = false;
    // the services and the game's files
    std::string ads = "fill";           // --ads: how the ad-mediation stand-in fills
    std::string assets;                 // --assets DIR
    std::string buildSettings;          // --build-settings FILE
    std::optional<std::string> console; // --console "CMD"
    std::optional<int> offset;          // --offset MS
    // the window
    std::string windowSize; // --window WxH
    bool fullscreen = false;
    std::string screenshot;
    std::int64_t atFrame = 0;
    std::string input; // --input SCRIPT
};

// Parses the arguments into `line`. Returns the exit status when the program ends here (0 after
// --help, 2 after a bad option, the message printed), or none to go on.
std::optional<int> ParseCommandLine(int argc, char** argv, CommandLine& line);
