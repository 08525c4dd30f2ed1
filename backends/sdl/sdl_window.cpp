// The game's window and its renderer.
#include "backends/sdl/sdl_window.h"

#include "engine/screen.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

namespace backends {

namespace {

// SDL keeps only its latest error message, so this has to run straight after the failed call,
// before any clean-up that might replace the text.
std::string sdlFailure(const std::string& what) {
    return what + ": " + SDL_GetError();
}

// The offscreen and dummy drivers have no display to accelerate: their frames are drawn in
// memory by the software renderer.
bool drawsInMemory(const char* driver) {
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

} // namespace

// A variable that is set but empty counts as absent. Only the environment is read, so a true
// result does not promise that SdlWindow's constructor will succeed.
bool WindowAvailable() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"})
        if (const char* v = std::getenv(name); v && *v) return true;
    return false;
}

bool DisplayReachable(std::string& why) {
    if (const char* v = std::getenv("SDL_VIDEODRIVER"); v && *v) return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        why = sdlFailure("SDL's video cannot start");
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool reached = driver && !drawsInMemory(driver);
    if (!reached) {
        std::string shown;
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
            if (const char* v = std::getenv(name); v && *v)
                shown += (shown.empty() ? "" : ", ") + std::string(name) + "=" + v;
        why = "no display answers at " + (shown.empty() ? std::string("the display") : shown) +
              " (SDL offers only its " + (driver ? driver : "no") + " driver)";
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return reached;
}

SdlWindow::SdlWindow(SdlWindowOptions options) : options_(std::move(options)) {
    if (options_.width < 1 || options_.height < 1)
        throw SdlError("window size must be at least 1 x 1");
    // Touch events arrive as touches, not also as a second, synthesised mouse.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // A phone keeps the game running behind the back key; the window closes only on request.
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        throw SdlError(sdlFailure("cannot start SDL's video"));
    videoDriver_ = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";

    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
    int width = options_.width, height = options_.height;
    if (options_.fullscreen) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        // The window itself is made as large as the display, at its corner: where nothing makes
        // it fullscreen (X without a window manager) it still covers the display, and SDL's
        // idea of its size (the display's) is the size it really has.
        if (SDL_Rect display{}; SDL_GetDisplayBounds(0, &display) == 0) {
            flags |= SDL_WINDOW_BORDERLESS;
            x = display.x;
            y = display.y;
            width = display.w;
            height = display.h;
        }
    }
    window_ = SDL_CreateWindow(options_.title.c_str(), x, y, width, height, flags);
    if (!window_) {
        std::string error = sdlFailure("cannot open the window");
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw SdlError(error);
    }

    const bool inMemory = drawsInMemory(videoDriver_.c_str());
    // In memory, the software renderer's frame stays where it is drawn: SDL would otherwise
    // upload every frame to an OpenGL texture of a window no one sees (most of a frame's time).
    if (inMemory) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    const bool software = options_.software || inMemory;
    Uint32 rendererFlags = software ? SDL_RENDERER_SOFTWARE : SDL_RENDERER_ACCELERATED;
    if (options_.vsync && !software) rendererFlags |= SDL_RENDERER_PRESENTVSYNC;
    renderer_ = SDL_CreateRenderer(window_, -1, rendererFlags);
    if (!renderer_ && !software) // an accelerated renderer may be missing: draw in software
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
        std::string error = sdlFailure("cannot create a renderer for the window");
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw SdlError(error);
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer_, &info);
    rendererName_ = info.name ? info.name : "";
    accelerated_ = (info.flags & SDL_RENDERER_ACCELERATED) != 0;
    // Only an accelerated renderer on a real display waits for its refresh: the software one
    // reports the flag all the same (offscreen it would run as fast as it can, a whole core),
    // and the loop then paces itself to the display's rate instead.
    vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0 && accelerated_ && !inMemory;
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_StartTextInput();
    refreshGeometry();
}

// Released in reverse order of creation: the renderer draws into the window, and both need the
// video subsystem.
SdlWindow::~SdlWindow() {
    SDL_StopTextInput();
    SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Pixels of the window's drawing per point: where the window's units are points already (a
// high-density desktop draws two pixels per unit), its own scale; where they are pixels, the
// display's density over a phone's 160 dots per inch when it reports more (a phone).
float SdlWindow::pixelsPerPoint(const WindowGeometry& g) const {
    const float perUnit = static_cast<float>(g.pixelWidth) / static_cast<float>(g.windowWidth);
    if (perUnit > 1.01f) return perUnit;
    float dpi = 0;
    const int display = SDL_GetWindowDisplayIndex(window_);
    if (display >= 0 && SDL_GetDisplayDPI(display, &dpi, nullptr, nullptr) == 0 && dpi > 160)
        return dpi / 160.0f;
    return 1;
}

bool SdlWindow::refreshGeometry() {
    WindowGeometry g;
    SDL_GetWindowSize(window_, &g.windowWidth, &g.windowHeight);
    if (SDL_GetRendererOutputSize(renderer_, &g.pixelWidth, &g.pixelHeight) != 0) {
        g.pixelWidth = g.windowWidth;
        g.pixelHeight = g.windowHeight;
    }
    g.windowWidth = std::max(1, g.windowWidth);
    g.windowHeight = std::max(1, g.windowHeight);
    g.pixelWidth = std::max(1, g.pixelWidth);
    g.pixelHeight = std::max(1, g.pixelHeight);
    const bool changed =
        g.windowWidth != geometry_.windowWidth || g.windowHeight != geometry_.windowHeight ||
        g.pixelWidth != geometry_.pixelWidth || g.pixelHeight != geometry_.pixelHeight;
    geometry_ = g;
    engine::Screen::setSize(g.pixelWidth, g.pixelHeight);
    engine::Screen::setPixelsPerPoint(pixelsPerPoint(g));
    return changed;
}

void SdlWindow::resize(int width, int height) {
    SDL_SetWindowSize(window_, width, height);
}

int SdlWindow::displayRate() const {
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(window_);
    // SDL reports a negative index on failure and a rate of 0 when it is unspecified; both fall
    // through to 60.
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
        return mode.refresh_rate;
    return 60;
}

std::vector<std::uint8_t> SdlWindow::readPixels() const {
    const int w = geometry_.pixelWidth, h = geometry_.pixelHeight;
    std::vector<std::uint8_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ABGR8888, pixels.data(), w * 4) !=
        0)
        throw SdlError(sdlFailure("cannot read the window's pixels"));
    return pixels;
}

} // namespace backends
