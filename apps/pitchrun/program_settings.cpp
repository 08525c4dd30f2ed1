// What pitchrun's options mean for the game.
#include "apps/pitchrun/program_settings.h"

#include "backends/sdl/scripted_input.h"
#include "engine/assets_folder.h"
#include "engine/runtime.h"
#include "game/console/gm_command_mobile_console.h"
#include "game/screens/audio_settings.h"
#include "game/services/app_services.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>

namespace {

// --assets DIR: the folder of the game's shipped files (songs.json, content files, audio, keys,
// build settings) instead of the one found beside the program (engine/assets_folder.h).
bool applyAssets(const std::string& folder, std::string& error) {
    if (folder.empty()) return true;
    engine::setAssetsPath(folder);
    if (!engine::findAssetsFolder(error)) {
        error = "--assets " + folder + ": " + error;
        return false;
    }
    return true;
}

// --build-settings FILE: the build settings the game starts with instead of the shipped
// BuildGame/BuildSetting.json (a tester's build with the developer console switched on).
bool applyBuildSettings(const std::string& file, HeadlessGameOptions& game, std::string& error) {
    if (file.empty()) return true;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        error = "--build-settings " + file + ": no such file";
        return false;
    }
    game.scenes.buildSettingFile = file;
    return true;
}

// Start-up initialises advertising 0.1 s after launch; the command runs after that.
constexpr double kRunConsoleAfterSeconds = 0.25;

// --console "CMD": runs one developer-console command line once start-up has initialised the
// services and prints what the command printed.
void applyConsole(const std::optional<std::string>& commandLine, HeadlessGameOptions& game) {
    if (!commandLine) return;
    game.onFrame = [previous = std::move(game.onFrame), line = *commandLine,
                    done = false](engine::Runtime& rt) mutable {
        if (previous) previous(rt);
        if (done || rt.time().time < kRunConsoleAfterSeconds) return;
        done = true;
        std::cout << "console> " << line << "\n"
                  << Vexa::GMConsole::RunCommandLine(line) << std::endl;
    };
}

// --offset MS: the audio offset for this session's runs (not stored), within +-600 ms; negative
// holds the music clock back, for a player who hears the sound late.
bool applyOffset(const std::optional<int>& offset, HeadlessGameOptions& game, std::string& error) {
    if (!offset) return true;
    if (*offset < -AudioSettings::kMaxOffsetMs || *offset > AudioSettings::kMaxOffsetMs) {
        error = "--offset " + std::to_string(*offset) + ": the audio offset must lie within " +
                std::to_string(-AudioSettings::kMaxOffsetMs) + " and " +
                std::to_string(AudioSettings::kMaxOffsetMs) + " ms";
        return false;
    }
    game.gameContext.sessionOffsetMs = *offset;
    return true;
}

// --window WxH, --fullscreen, --screenshot FILE, --at-frame N and --input SCRIPT: how the
// window opens and what it records.
bool applyWindow(const CommandLine& line, WindowGameOptions& w, std::string& error) {
    constexpr int kMinWindow = 64, kMaxWindow = 16384;
    w.window.fullscreen = line.fullscreen;
    w.script = line.input;
    w.windowOnly.clear();
    if (!line.windowSize.empty()) w.windowOnly.push_back("--window " + line.windowSize);
    if (w.window.fullscreen) w.windowOnly.push_back("--fullscreen");
    if (!w.script.empty()) w.windowOnly.push_back("--input");
    if (!line.windowSize.empty()) {
        int width = 0, height = 0;
        char end = 0;
        if (std::sscanf(line.windowSize.c_str(), "%dx%d%c", &width, &height, &end) != 2) {
            error = "--window " + line.windowSize + ": expected WIDTHxHEIGHT, e.g. 720x1280";
            return false;
        }
        if (width < kMinWindow || height < kMinWindow || width > kMaxWindow ||
            height > kMaxWindow) {
            error = "--window " + line.windowSize + ": the width and the height must each be " +
                    "from " + std::to_string(kMinWindow) + " to " + std::to_string(kMaxWindow) +
                    " points";
            return false;
        }
        w.window.width = width;
        w.window.height = height;
    }
    if (!line.screenshot.empty() && line.atFrame < 1) {
        error = "--screenshot needs --at-frame N";
        return false;
    }
    if (line.screenshot.empty() && line.atFrame > 0) {
        error = "--at-frame needs --screenshot FILE";
        return false;
    }
    w.screenshot = line.screenshot;
    w.atFrame = line.atFrame;
    if (!w.script.empty() && !backends::ParseScriptedInput(w.script, error)) {
        error = "--input: " + error;
        return false;
    }
    return true;
}

} // namespace

bool ApplyCommandLine(const CommandLine& line, HeadlessGameOptions& game, WindowGameOptions& window,
                      std::string& error) {
    if (!ApplyAdsOption(line.ads, game.services, error)) return false;
    if (!applyAssets(line.assets, error)) return false;
    if (!applyBuildSettings(line.buildSettings, game, error)) return false;
    applyConsole(line.console, game);
    if (!applyOffset(line.offset, game, error)) return false;
    return applyWindow(line, window, error);
}
