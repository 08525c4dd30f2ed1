// The window backend's frame.
#include "backends/sdl/sdl_backend.h"

#include "engine/canvas_scaler.h"
#include "engine/log.h"
#include "engine/platform.h"
#include "engine/runtime.h"
#include "engine/texture.h"

#include <SDL.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>

namespace backends {

// Runs a game's frames in a window: the constructor connects the runtime to a presenter, the
// input, an optional console window and one pacer, and a frame loop steps them. After a step the
// loop calls afterStep, which has drawFrame put the console over the game's picture, save a
// requested screenshot and show the result, and then records how long both parts took. WritePng is
// the screenshot's last stage and rejects pixel data of the wrong size before copying it.
bool WritePng(const std::filesystem::path& file, int width, int height,
              const std::vector<std::uint8_t>& rgba, std::string& error) {
    engine::Texture2D image(width, height);
    if (rgba.size() != image.pixels().size()) {
        error = "the pixels do not match the image size";
        return false;
    }
    std::memcpy(image.pixels().data(), rgba.data(), rgba.size());
    const std::vector<std::uint8_t> png = image.encodeToPng();
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // A file that could not be opened leaves the stream in a failed state, so opening needs no
    // check of its own.
    if (png.empty() || !out) {
        error = "cannot write " + file.string();
        return false;
    }
    return true;
}

// The callbacks set here capture this, so the backend has to stay alive for as long as its input
// and loop may call them.
SdlBackend::SdlBackend(SdlWindow& window, engine::Runtime& rt, SdlBackendOptions options)
    : window_(window), rt_(rt), options_(std::move(options)), input_(window.geometry()) {
    const FontFiles fonts = FindFontFiles();
    presenter_ = std::make_unique<SdlPresenter>(window_.renderer(), fonts);
    rt_.setPresenter(presenter_.get());
    if (options_.console) {
        // Worked out once from the width at start-up: 720 pixels give 1, 1440 give 2.
        const float scale = static_cast<float>(window_.geometry().pixelWidth) / 720.0f;
        console_ = std::make_unique<ConsoleWindow>(window_.window(), window_.renderer(), fonts,
                                                   scale, options_.overlay);
        input_.overlay = [this](const SDL_Event& e) { return console_->processEvent(e); };
    }
    input_.onResize = [this] { resized(); };
    // onResize fires only on later events, so the first layout is done by hand here.
    resized();
    // On a real display addresses open in the system's browser and the clipboard is the
    // system's; offscreen (screenshots, tests) both stay the engine's records.
    if (window_.videoDriver() != "offscreen" && window_.videoDriver() != "dummy") {
        engine::setUrlOpener([](const std::string& url) {
            if (SDL_OpenURL(url.c_str()) != 0)
                engine::logWarning("Cannot open " + url + ": " + SDL_GetError());
        });
        engine::setClipboardWriter(
            [](const std::string& text) { return SDL_SetClipboardText(text.c_str()) == 0; });
        // Tells the destructor that the two hooks are set and have to be cleared.
        platformHooks_ = true;
    }

    // The first match wins: a fixed length, then varying frames, then vsync, and a timer at the
    // display's rate when none of these applies.
    if (options_.fixedFrameLength > 0) {
        pacer_ = std::make_unique<engine::FixedFramePacer>(
            engine::FixedFramePacer::Options{.frameLength = options_.fixedFrameLength});
        // std::to_string prints six decimals, so a length of 1/60 reads "fixed 0.016667 s frames".
        pacing_ = "fixed " + std::to_string(options_.fixedFrameLength) + " s frames";
    } else if (options_.varyFrames != 0) {
        pacer_ = std::make_unique<engine::VaryingFramePacer>(engine::VaryingFramePacer::Options{
            .seed = options_.varyFrames, .realtime = true, .maxFrame = options_.maxFrameLength});
        pacing_ = "varying frames, seed " + std::to_string(options_.varyFrames);
    } else if (window_.vsync()) {
        pacer_ = std::make_unique<engine::ElapsedFramePacer>(
            engine::ElapsedFramePacer::Options{.maxFrame = options_.maxFrameLength});
        pacing_ = "vsync";
    } else {
        const int rate = window_.displayRate();
        pacer_ = std::make_unique<engine::ElapsedFramePacer>(engine::ElapsedFramePacer::Options{
            .maxFrame = options_.maxFrameLength, .targetRate = static_cast<double>(rate)});
        pacing_ = std::to_string(rate) + " Hz timer";
    }
    // The loop is built on *pacer_, so the pacer must exist first. It is also declared before
    // loop_ and is therefore destroyed after it.
    loop_ = std::make_unique<engine::FrameLoop>(
        rt_, *pacer_,
        engine::FrameLoop::Options{.maxFrames = options_.maxFrames,
                                   .quitAtEnd = options_.quitAtEnd});
    loop_->addInput(input_);
    loop_->setAfterStep([this] { afterStep(); });
}

SdlBackend::~SdlBackend() {
    // Runs before the members are destroyed, so the runtime is not left pointing at a dead
    // presenter. One that somebody else has set since is left in place.
    if (&rt_.presenter() == presenter_.get()) rt_.setPresenter(nullptr);
    if (platformHooks_) {
        engine::setUrlOpener({});
        engine::setClipboardWriter({});
    }
}

void SdlBackend::resized() {
    // The geometry is refreshed first because the input's mapping is set from it.
    window_.refreshGeometry();
    input_.setGeometry(window_.geometry());
    engine::FitCanvasesToScreen(rt_);
}

void SdlBackend::drawFrame() {
    // The runtime's render stage has drawn the game's frame (SdlPresenter::present).
    if (console_) console_->draw(rt_);
    const std::int64_t frame = rt_.time().frameCount;
    // Comes after the console, so the picture includes it, and before SDL_RenderPresent, after
    // which SDL no longer guarantees the back buffer's contents.
    if (!options_.screenshot.empty() && frame == options_.screenshotFrame) {
        try {
            const WindowGeometry& g = window_.geometry();
            if (WritePng(options_.screenshot, g.pixelWidth, g.pixelHeight, window_.readPixels(),
                         screenshotError_))
                screenshotWritten_ = true;
        } catch (const SdlError& e) {
            // A failed read becomes the error text instead of an exception leaving the frame loop.
            screenshotError_ = e.what();
        }
        loop_->stop();
    }
    SDL_RenderPresent(window_.renderer());
}

void SdlBackend::afterStep() {
    // The loop's part of a frame runs from the end of the previous frame's showing (pacing,
    // input, the step); the window's part is the console and the showing after it.
    using Clock = std::chrono::steady_clock;
    const auto stepped = Clock::now();
    drawFrame();
    const auto shown = Clock::now();
    // The first frame has no earlier showing to measure from, so its loop time stays 0. Later,
    // with showings ending at 10.000 s and 10.016 s and the step ending at 10.012 s, loop is 0.012
    // and show is 0.004.
    if (frameBegan_ != Clock::time_point{})
        times_.loop = std::chrono::duration<double>(stepped - frameBegan_).count();
    times_.show = std::chrono::duration<double>(shown - stepped).count();
    frameBegan_ = shown;
    if (screenshotWritten_ || !screenshotError_.empty()) loop_->stop();
}

bool SdlBackend::stepOnce() {
    return loop_->stepOnce();
}

SdlBackend::Result SdlBackend::run() {
    return loop_->run();
}

} // namespace backends
