// The screen-size render targets the presenter and the world batch keep between frames.
#include "backends/sdl/screen_texture.h"

namespace backends {

// Keeps the caller's texture when its size already matches; otherwise it destroys it and makes a
// new render target, leaving the pointer null on every failure.
bool ScreenTexture(SDL_Renderer* renderer, SDL_Texture*& texture, int width, int height) {
    if (texture) {
        int w = 0, h = 0;
        SDL_QueryTexture(texture, nullptr, nullptr, &w, &h);
        if (w == width && h == height) return true;
        SDL_DestroyTexture(texture);
        texture = nullptr;
    }
    if (!SDL_RenderTargetSupported(renderer)) return false;
    SDL_Window* window = SDL_RenderGetWindow(renderer);
    const Uint32 format =
        window ? SDL_GetWindowPixelFormat(window) : Uint32{SDL_PIXELFORMAT_UNKNOWN};
    if (format != SDL_PIXELFORMAT_UNKNOWN)
        texture = SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_TARGET, width, height);
    // Reached both when the window's format is unknown and when making a target in that format
    // failed, so ARGB8888 is the last try.
    if (!texture)
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                    width, height);
    if (!texture) return false;
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    return true;
}

} // namespace backends
