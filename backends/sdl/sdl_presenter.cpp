// Drawing a draw list with SDL_Renderer.
#include "backends/sdl/sdl_presenter.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace backends {

SdlPresenter::SdlPresenter(SDL_Renderer* renderer, const FontFiles& fonts)
    : renderer_(renderer), atlas_(renderer, fonts), sprites_(renderer), texts_(atlas_) {}

void SdlPresenter::clear(engine::Color c) {
    auto channel = [](float v) {
        return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
    };
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, channel(c.r), channel(c.g), channel(c.b), 255);
    SDL_RenderClear(renderer_);
}

void SdlPresenter::drawFrame() {
    clear({0.08f, 0.1f, 0.16f, 1});
    sprites_.prune();
}

} // namespace backends
