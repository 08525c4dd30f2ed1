// The window's presenter: draws a frame's draw list with SDL_Renderer. The 3D world first
// (meshes projected by the camera, near-clipped and sorted far to near, mesh_projector.h),
// then the canvases: sprites with colour and fill amount (sprite_painter.h), texts from the
// glyph atlas (text_painter.h), clip rectangles for scroll views and masks.
#pragma once

#include "backends/sdl/glyph_atlas.h"
#include "backends/sdl/mesh_projector.h"
#include "backends/sdl/sprite_painter.h"
#include "backends/sdl/text_painter.h"
#include "engine/math.h"

#include <SDL_render.h>

#include <memory>

namespace backends {

class SdlPresenter {
public:
    SdlPresenter(SDL_Renderer* renderer, const FontFiles& fonts); // throws SdlError

    // Clears the frame to the backdrop colour.
    void clear(engine::Color color);
    // Draws the last draw list the runtime handed over (after its step).
    void drawFrame();

    MeshProjector& meshes() { return meshes_; }
    SpritePainter& sprites() { return sprites_; }
    TextPainter& texts() { return texts_; }
    GlyphAtlas& atlas() { return atlas_; }
    SDL_Renderer* renderer() const { return renderer_; }

private:
    SDL_Renderer* renderer_;
    GlyphAtlas atlas_;
    MeshProjector meshes_;
    SpritePainter sprites_;
    TextPainter texts_;
};

} // namespace backends
