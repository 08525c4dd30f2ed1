// The window's presenter: draws each frame's draw list (engine/draw_list.h) with SDL_Renderer.
// Per camera pass, its clear colour over its viewport, then everything it sees as one batch
// sorted far to near, what nearer opaque triangles hide left out (world_batch.h). Per canvas, in
// list order: sprites with colour, fill amount and turn (sprite_painter.h) and texts from the
// glyph atlas (text_painter.h), each cut to its clip rectangle (its own, or else the one the
// clip commands around it open). Canvas units are scaled to the window's pixels by the canvas's
// size (which covers the whole screen, engine/canvas_scaler.h).
//
// A frame whose list is the same as the last one drawn (same commands, values, pictures and
// window size) is not drawn again: the presenter rests and the backend shows nothing, so an idle
// menu costs only its step. The backend asks for a full frame where the window's pixels may be
// lost or something else draws over the game (an exposed or resized window, the console, a
// screenshot).
//
// The runtime calls present() in its render stage; the backend draws the console window over
// the frame and shows it afterwards. Frame thread only.
#pragma once

#include "backends/sdl/glyph_atlas.h"
#include "backends/sdl/sprite_painter.h"
#include "backends/sdl/text_painter.h"
#include "backends/sdl/world_batch.h"
#include "engine/math.h"
#include "engine/presenter.h"

#include <SDL_render.h>

#include <cstdint>

namespace backends {

// The colour the window shows where no camera clears (the loading scene before its canvas).
inline constexpr engine::Color kBackdrop{0.06f, 0.07f, 0.12f, 1};

class SdlPresenter : public engine::Presenter {
public:
    SdlPresenter(SDL_Renderer* renderer, const FontFiles& fonts); // throws SdlError

    void present(const engine::DrawList& list) override;
    // Frames drawn so far.
    std::uint64_t frames() const { return frames_; }
    // Frames left undrawn because nothing changed, and whether the last present() drew.
    std::uint64_t rested() const { return rested_; }
    bool drewLast() const { return drewLast_; }
    // Whether unchanged frames are left undrawn (on by default).
    void setRests(bool rests) { rests_ = rests; }
    // The next present() draws even when its list is unchanged.
    void redrawNext() { redraw_ = true; }

    SpritePainter& sprites() { return sprites_; }
    GlyphAtlas& atlas() { return atlas_; }

private:
    void clear(engine::Color color);
    void beginCamera(const engine::DrawList& list, const engine::CameraPass& pass);
    void drawSprite(const engine::DrawList& list, const engine::SpriteDraw& sprite);
    void drawText(const engine::DrawList& list, const engine::TextDraw& text);
    void setClip(const engine::DrawList& list, std::int32_t clip);
    SDL_FRect toPixels(engine::Rect canvasRect) const;
    bool unchanged(const engine::DrawList& list, int width, int height) const;

    SDL_Renderer* renderer_;
    GlyphAtlas atlas_;
    WorldBatch world_;
    SpritePainter sprites_;
    TextPainter texts_;
    int width_ = 1, height_ = 1;     // the frame in pixels
    engine::Vec2 canvasScale_{1, 1}; // pixels per canvas unit
    bool worldOpen_ = false;
    std::int32_t clip_ = -1;      // the clip rectangle set on the renderer
    std::int32_t stackClip_ = -1; // the one the PushClip / PopClip commands have open
    std::uint64_t frames_ = 0;
    std::uint64_t rested_ = 0;
    bool rests_ = true, redraw_ = true, drewLast_ = false;
    engine::DrawList shown_; // the list of the last frame drawn
};

} // namespace backends
