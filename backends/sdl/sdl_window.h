// The game's window: an SDL2 window (720 x 1280 portrait by default, resizable, high-DPI aware)
// with an SDL_Renderer, accelerated where the machine has one and software otherwise (always
// software under the offscreen and dummy video drivers, so screenshots are the same on every
// machine). The engine's Screen follows the window's drawable size in pixels; the canvases
// follow it through their reference resolution (engine/canvas_scaler.h).
//
//   backends::SdlWindow window({.width = 720, .height = 1280});
//   window.renderer();            // draw with it, then SDL_RenderPresent
//
// One window at a time; SDL's video subsystem lives as long as the window. Frame thread only.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

struct SDL_Window;
struct SDL_Renderer;

namespace backends {

// SDL could not give what the game needs (no video driver, no renderer, a missing font).
class SdlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct SdlWindowOptions {
    int width = 720; // window size in points (the desktop's units; pixels without high DPI)
    int height = 1280;
    bool fullscreen = false; // the desktop's size, borderless
    bool software = false;   // the software renderer even where an accelerated one exists
    bool vsync = true;       // wait for the display's refresh at present, where the renderer can
    std::string title = "PitchRun";
};

// The window's size in points and its drawable size in pixels (larger on a high-DPI display).
struct WindowGeometry {
    int windowWidth = 1, windowHeight = 1;
    int pixelWidth = 1, pixelHeight = 1;
};

class SdlWindow {
public:
    explicit SdlWindow(SdlWindowOptions options); // throws SdlError
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    SDL_Window* window() const { return window_; }
    SDL_Renderer* renderer() const { return renderer_; }
    const SdlWindowOptions& options() const { return options_; }

    // Reads the window's sizes again (after a resize) and gives the engine's Screen the
    // drawable size. Returns true when the geometry changed.
    bool refreshGeometry();
    // Asks for a new size in window units (the size it gets arrives as a window event).
    void resize(int width, int height);
    const WindowGeometry& geometry() const { return geometry_; }

    bool accelerated() const { return accelerated_; }
    bool vsync() const { return vsync_; }
    const std::string& rendererName() const { return rendererName_; }
    const std::string& videoDriver() const { return videoDriver_; }
    // The display's refresh rate in Hz; 60 when SDL does not know it.
    int displayRate() const;

    // The pixels drawn so far this frame (call it before presenting): RGBA8, rows from the
    // top, pixelWidth x pixelHeight.
    std::vector<std::uint8_t> readPixels() const;

private:
    SdlWindowOptions options_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    float pixelsPerPoint(const WindowGeometry& g) const;

    WindowGeometry geometry_;
    bool accelerated_ = false;
    bool vsync_ = false;
    std::string rendererName_;
    std::string videoDriver_;
};

// True when this process should open a window: a display is there (DISPLAY or WAYLAND_DISPLAY)
// or SDL_VIDEODRIVER names a driver explicitly (offscreen, dummy, ...).
bool WindowAvailable();

// Whether SDL reaches a display: false, with `why`, when DISPLAY or WAYLAND_DISPLAY names one
// that does not answer (SDL would then fall back to its offscreen driver, and the game would
// play in a window nobody sees). True when SDL_VIDEODRIVER names a driver explicitly.
bool DisplayReachable(std::string& why);

} // namespace backends
