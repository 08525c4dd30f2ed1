// A screen-size texture to draw into, in the window's own format: drawing into it blends as
// drawing on the screen does, and copying it out is a plain copy.
#pragma once

#include <SDL.h>

namespace backends {

// Keeps `texture` a render target of `width` x `height` (made again when its size differs);
// false when the renderer cannot draw into textures or none could be made.
bool ScreenTexture(SDL_Renderer* renderer, SDL_Texture*& texture, int width, int height);

} // namespace backends
