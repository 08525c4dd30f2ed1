// The engine context: every process-wide engine piece set up and put back in one place.
#include "engine/engine_context.h"

#include "engine/replace_file.h"

#include "engine/audio.h"
#include "engine/audio_output.h"
#include "engine/file_request.h"
#include "engine/log.h"
#include "engine/platform.h"
#include "engine/random.h"
#include "engine/screen.h"
#include "engine/settings_store.h"
#include "engine/web_request.h"

#include <cassert>
#include <system_error>

namespace engine {

namespace {
bool g_exists = false;
} // namespace

void EngineContext::resetGlobals() {
    FileRequest::abandonAll();
    WebRequest::abortAll();
    settings().close();
    seedRandom(Random::kDefaultSeed);
    Screen::setSize(Screen::kDefaultWidth, Screen::kDefaultHeight);
    Screen::setPixelsPerPoint(1);
    // The ideal headless device and no offset: a window program opens its sound device after
    // the context, and the device is closed again when the context ends.
    setAudioOutput(std::make_unique<HeadlessAudioOutput>());
    setAudioOffset(0);
    setPersistentDataPath({});
    setStreamingAssetsPath({});
    setUrlOpener({});
    setClipboardWriter({});
    setClipboardText({});
    clearQuitRequest();
    setLogFile({});
    setLogToStderr(true);
}

EngineContext::EngineContext(EngineContextOptions options) : options_(std::move(options)) {
    assert(!g_exists && "one engine context at a time");
    g_exists = true;
    resetGlobals();
    setLogToStderr(options_.logToStderr);
    // A log file that cannot be opened leaves the log on the terminal rather than nowhere.
    if (!options_.logFile.empty() && !setLogFile(options_.logFile)) setLogToStderr(true);
    seedRandom(options_.seed);
    Screen::setSize(options_.screenWidth, options_.screenHeight);
    if (!options_.streamingAssets.empty()) setStreamingAssetsPath(options_.streamingAssets);
    if (options_.dataFolder.empty()) return;
    if (options_.readOnly) {
        setPersistentDataPath(options_.dataFolder);
        std::string why;
        if (!settings().openForReading(options_.dataFolder, why))
            error_ = "the settings store: " + why;
        return;
    }
    std::error_code ec;
    std::filesystem::create_directories(options_.dataFolder, ec);
    if (ec) {
        error_ =
            "cannot create the data folder " + options_.dataFolder.string() + ": " + ec.message();
        return;
    }
    setPersistentDataPath(options_.dataFolder);
    if (!settings().open(options_.dataFolder))
        error_ = "cannot open the settings store in " + options_.dataFolder.string() +
                 fullDiskNote(options_.dataFolder / "settings.db") +
                 "; the game does not start without a place to keep the player's progress";
}

EngineContext::~EngineContext() {
    resetGlobals();
    g_exists = false;
}

std::filesystem::path EngineContext::dataFolder() const {
    return persistentDataPath();
}

bool EngineContext::exists() {
    return g_exists;
}

} // namespace engine
