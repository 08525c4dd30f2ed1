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
// A frame that changes only from some command on (a turning disc on an idle menu, a timer) keeps
// what comes before that command as a layer: the commands that have stayed the same over the
// last three frames are drawn into a screen-size texture, and each frame then starts from a copy
// of it and draws only the rest. The layer is drawn whole, like the screen,
// and copied pixel for pixel, so a frame shows the same pixels with it as without. A world pass
// is never split (its triangles are sorted as one batch): a change inside one keeps only what
// lies before its camera.
// The software renderer keeps the last frame on the screen: there a frame drawn over the layer
// whose later commands changed only canvas pictures (the disc turned) mends only the rectangle
// around them. It is made up in a spare texture from the layer's pixels there and every later
// command that reaches into it, each drawn whole, and copied onto the screen pixel for pixel.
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
    ~SdlPresenter() override;
    SdlPresenter(const SdlPresenter&) = delete;
    SdlPresenter& operator=(const SdlPresenter&) = delete;

    void present(const engine::DrawList& list) override;
    // Frames drawn so far.
    std::uint64_t frames() const { return frames_; }
    // Frames left undrawn because nothing changed, and whether the last present() drew.
    std::uint64_t rested() const { return rested_; }
    bool drewLast() const { return drewLast_; }
    // Whether unchanged frames are left undrawn (on by default).
    void setRests(bool rests) { rests_ = rests; }
    // Whether layers are kept, of the frame's first commands and of a camera's far runs (on by
    // default with the software renderer, off with an accelerated one; a frame shows the same
    // pixels either way).
    void setLayers(bool layers) {
        layers_ = layers;
        world_.setKeepsLayer(layers);
    }
    const WorldBatch& world() const { return world_; }
    // The next present() draws even when its list is unchanged.
    void redrawNext() { redraw_ = true; }

    // Frames that started from the kept layer, and the commands the layer holds (0: none).
    std::uint64_t layered() const { return layered_; }
    // Frames of those that mended only a rectangle of the screen.
    std::uint64_t mended() const { return mended_; }
    std::size_t layerCommands() const { return layerEnd_; }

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
    bool picturesCurrent(const engine::DrawList& list, std::size_t command) const;
    // Where a layer of `list` may end: at most `same` commands, never inside a world pass.
    std::size_t layerBoundary(const engine::DrawList& list, std::size_t same) const;
    bool makeLayer();
    void copyLayer();
    // Draws commands [from, to); the state before `from` (canvas scale, open clip) is set up
    // from the commands before it. With `only`, sprites that lie wholly outside that rectangle
    // of pixels are left out.
    void drawCommands(const engine::DrawList& list, std::size_t from, std::size_t to,
                      const SDL_Rect* only = nullptr);
    // The pixels a canvas sprite may touch, with a margin for rounding.
    SDL_Rect pixelBounds(const engine::DrawList& list, const engine::SpriteDraw& sprite) const;
    // The rectangle of the screen that commands from `from` on changed since the last frame,
    // when only canvas sprites did; false otherwise.
    bool changedSince(const engine::DrawList& list, std::size_t from, SDL_Rect& out) const;
    void mend(const engine::DrawList& list, SDL_Rect rect);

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
    bool rests_ = true, redraw_ = true, drewLast_ = false, layers_ = true;
    engine::DrawList shown_;       // the list of the last frame drawn
    SDL_Texture* layer_ = nullptr; // the kept layer: shown_'s first layerEnd_ commands
    std::size_t layerEnd_ = 0;
    std::size_t lastBoundary_ = 0; // where the last frame drawn started to differ
    std::uint64_t layered_ = 0, mended_ = 0;
    SDL_Texture* spare_ = nullptr; // where a mended rectangle is made up
    bool keepsScreen_ = false;     // the renderer's frame stays on the screen once shown
};

} // namespace backends
