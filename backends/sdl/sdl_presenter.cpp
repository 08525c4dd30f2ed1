// Drawing a draw list with SDL_Renderer.
#include "backends/sdl/sdl_presenter.h"

#include "backends/sdl/screen_texture.h"

#include "engine/texture.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace backends {

namespace {

// Clamped before scaling, so a colour outside 0..1 cannot wrap round in the byte: 1.2 gives 255,
// -0.1 gives 0, and 0.5 gives 127.5, which rounds to 128.
Uint8 channel(float v) {
    return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// Copied without a vertical flip, unlike the rectangles that go through toPixels().
SDL_FRect toSdlUv(engine::Rect uv) {
    return {uv.x, uv.y, uv.width, uv.height};
}

// The centre column is the default, so an anchor not listed here is centred too; alignV() does the
// same with the middle row.
TextAlignH alignH(engine::TextAnchor a) {
    switch (a) {
    case engine::TextAnchor::UpperLeft:
    case engine::TextAnchor::MiddleLeft:
    case engine::TextAnchor::LowerLeft:
        return TextAlignH::Left;
    case engine::TextAnchor::UpperRight:
    case engine::TextAnchor::MiddleRight:
    case engine::TextAnchor::LowerRight:
        return TextAlignH::Right;
    default:
        return TextAlignH::Center;
    }
}

TextAlignV alignV(engine::TextAnchor a) {
    switch (a) {
    case engine::TextAnchor::UpperLeft:
    case engine::TextAnchor::UpperCenter:
    case engine::TextAnchor::UpperRight:
        return TextAlignV::Top;
    case engine::TextAnchor::LowerLeft:
    case engine::TextAnchor::LowerCenter:
    case engine::TextAnchor::LowerRight:
        return TextAlignV::Bottom;
    default:
        return TextAlignV::Middle;
    }
}

} // namespace

// texts_ is built from atlas_, so atlas_ must stay declared before it in the class: members are
// built in declaration order, whatever the order written here.
SdlPresenter::SdlPresenter(SDL_Renderer* renderer, const FontFiles& fonts)
    : renderer_(renderer), atlas_(renderer, fonts), sprites_(renderer), texts_(atlas_) {
    SDL_RendererInfo info{};
    // A failed query counts as not software: layers are then off and present() does not mend.
    keepsScreen_ =
        SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    // Layers are for the software renderer, whose frame is the machine's work; a graphics card
    // draws the whole frame in a fraction of the time.
    setLayers(keepsScreen_);
}

// The colour's own alpha is ignored; the target is cleared opaque.
void SdlPresenter::clear(engine::Color c) {
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, channel(c.r), channel(c.g), channel(c.b), 255);
    SDL_RenderClear(renderer_);
}

// Canvas rectangles start at their bottom left, SDL's at their top left, so the top edge (y +
// height) is what gets flipped. With height_ 600 and a scale of 2, {10, 20, 100, 50} becomes x 20,
// y 600 - 70 * 2 = 460, 200 wide and 100 high.
SDL_FRect SdlPresenter::toPixels(engine::Rect r) const {
    return {r.x * canvasScale_.x, static_cast<float>(height_) - (r.y + r.height) * canvasScale_.y,
            r.width * canvasScale_.x, r.height * canvasScale_.y};
}

void SdlPresenter::setClip(const engine::DrawList& list, std::int32_t clip) {
    // Neighbouring draws often share a clip, so the renderer is told only when the index changes.
    // An index means something within one list only, which is why drawCommands() starts again from
    // -1 with clipping off.
    if (clip == clip_) return;
    clip_ = clip;
    // A negative index means no clip; one beyond the list is treated the same way rather than
    // read.
    if (clip < 0 || static_cast<std::size_t>(clip) >= list.clips().size()) {
        SDL_RenderSetClipRect(renderer_, nullptr);
        return;
    }
    const SDL_FRect f = toPixels(list.clips()[static_cast<std::size_t>(clip)].rect);
    // The edges are rounded outwards so partly covered pixels stay visible: a clip from 10.4 to
    // 20.2 lets pixels 10 up to, but not including, 21 through.
    const int x0 = static_cast<int>(std::floor(f.x)), y0 = static_cast<int>(std::floor(f.y));
    const int x1 = static_cast<int>(std::ceil(f.x + f.w)),
              y1 = static_cast<int>(std::ceil(f.y + f.h));
    // An empty clip rectangle would switch clipping off in SDL: one pixel off screen instead.
    const SDL_Rect r =
        x1 > x0 && y1 > y0 ? SDL_Rect{x0, y0, x1 - x0, y1 - y0} : SDL_Rect{-2, -2, 1, 1};
    SDL_RenderSetClipRect(renderer_, &r);
}

void SdlPresenter::beginCamera(const engine::DrawList&, const engine::CameraPass& pass) {
    // The pass's viewport is a fraction of the screen measured from the bottom. For the upper half
    // (y 0.5, height 0.5) the top is (1 - 0.5 - 0.5) * height_ = 0.
    const SDL_FRect viewport{pass.viewport.x * static_cast<float>(width_),
                             (1 - pass.viewport.y - pass.viewport.height) *
                                 static_cast<float>(height_),
                             pass.viewport.width * static_cast<float>(width_),
                             pass.viewport.height * static_cast<float>(height_)};
    const bool whole = pass.viewport == engine::Rect{0, 0, 1, 1};
    world_.begin(pass.view, pass.projection, pass.nearPlane, viewport);
    // From here until closeWorld() in drawCommands(), meshes, particles and world sprites are
    // accepted into the batch.
    worldOpen_ = true;
    if (pass.clear == engine::CameraClear::SolidColor && whole) {
        // The batch clears when it draws, from its kept layer where it can.
        SDL_RenderSetClipRect(renderer_, nullptr);
        world_.clearsWith({channel(pass.clearColor.r), channel(pass.clearColor.g),
                           channel(pass.clearColor.b), 255});
    } else if (pass.clear == engine::CameraClear::SolidColor) {
        // A partial viewport is filled at once, while the pass's geometry waits in the batch until
        // the pass ends, so the fill lands behind it.
        const SDL_Rect r{
            static_cast<int>(std::lround(viewport.x)), static_cast<int>(std::lround(viewport.y)),
            static_cast<int>(std::lround(viewport.w)), static_cast<int>(std::lround(viewport.h))};
        SDL_SetRenderDrawColor(renderer_, channel(pass.clearColor.r), channel(pass.clearColor.g),
                               channel(pass.clearColor.b), 255);
        // The fill replaces what is there instead of mixing with it. BLEND is put back afterwards,
        // the mode SdlWindow gives its renderer.
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        SDL_RenderFillRect(renderer_, &r);
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    }
}

void SdlPresenter::drawSprite(const engine::DrawList& list, const engine::SpriteDraw& s) {
    // A missing or destroyed sprite leaves the texture null, but the quad is still handed on with
    // its colour.
    SDL_Texture* texture =
        s.sprite && s.sprite->alive() ? sprites_.textureFor(s.sprite->texture()) : nullptr;
    if (s.space == engine::SpriteSpace::World) {
        // A world sprite outside a camera pass has no batch to go into and is dropped.
        if (worldOpen_)
            world_.addQuad(s.corners, texture, toSdlUv(s.uv), s.color,
                           texture && sprites_.opaque(s.sprite->texture().get()));
        return;
    }
    // The sprite's own clip wins; the one opened by PushClip is used only when it has none.
    setClip(list, s.clip >= 0 ? s.clip : stackClip_);
    SpriteQuad q;
    q.rect = toPixels(s.rect);
    q.texture = texture;
    q.uv = toSdlUv(s.uv);
    q.color = s.color;
    q.filled = s.type == engine::ImageType::Filled;
    q.fillMethod = s.fillMethod;
    q.fillOrigin = s.fillOrigin;
    q.fillClockwise = s.fillClockwise;
    q.fillAmount = s.fillAmount;
    if (s.rotation != 0) {
        q.turn = s.rotation;
        // The pivot is a point in canvas units, so it is scaled and flipped like a rectangle's
        // edge in toPixels().
        q.centre = {s.pivot.x * canvasScale_.x,
                    static_cast<float>(height_) - s.pivot.y * canvasScale_.y};
    }
    sprites_.draw(q);
}

void SdlPresenter::drawText(const engine::DrawList& list, const engine::TextDraw& t) {
    setClip(list, t.clip >= 0 ? t.clip : stackClip_);
    TextBox box;
    box.rect = toPixels(t.rect);
    // The text size follows the vertical scale alone: size 20 on a canvas 600 high, shown 1200
    // pixels high, is drawn at 40 pixels.
    box.pixelSize = t.fontSize * canvasScale_.y;
    box.alignH = alignH(t.alignment);
    box.alignV = alignV(t.alignment);
    box.wrap = t.horizontalOverflow == engine::HorizontalWrapMode::Wrap;
    box.ellipsis = t.horizontalOverflow == engine::HorizontalWrapMode::Ellipsis;
    box.truncate = t.verticalOverflow == engine::VerticalWrapMode::Truncate;
    box.lineSpacing = t.lineSpacing;
    // The weight comes from the font's name, case included: a name without "Bold" in it is drawn
    // regular.
    box.style = list.str(t.font).find("Bold") != std::string_view::npos ? FontStyle::Bold
                                                                        : FontStyle::Regular;
    box.color = t.color;
    texts_.draw(renderer_, list.str(t.text), box);
}

// The renderer is not owned and must outlive the presenter: destroying an SDL renderer frees its
// textures as well, and these two would then be freed twice.
SdlPresenter::~SdlPresenter() {
    if (layer_) SDL_DestroyTexture(layer_);
    if (spare_) SDL_DestroyTexture(spare_);
}

bool SdlPresenter::picturesCurrent(const engine::DrawList& list, std::size_t command) const {
    // A picture whose pixels were replaced since it was drawn is uploaded and drawn again.
    auto current = [&](const std::shared_ptr<const engine::Sprite>& sprite) {
        // With no living picture there is nothing to upload, so such a sprite does not force a
        // redraw.
        return !sprite || !sprite->alive() || !sprite->texture() ||
               sprites_.current(*sprite->texture());
    };
    const engine::DrawCommand& c = list.commands()[command];
    if (c.op == engine::DrawOp::Sprite) return current(list.sprites()[c.index].sprite);
    if (c.op == engine::DrawOp::Particles) return current(list.particleSystems()[c.index].sprite);
    return true;
}

bool SdlPresenter::unchanged(const engine::DrawList& list, int width, int height) const {
    // width_ and height_ still hold the last drawn frame's size here, as present() stores the new
    // one only after this test.
    if (width != width_ || height != height_ || !list.sameAs(shown_)) return false;
    for (std::size_t i = 0; i < list.commands().size(); ++i)
        if (!picturesCurrent(list, i)) return false;
    return true;
}

// Example: a camera at 0, meshes at 1 to 4, a canvas at 5 and sprites after it. With same = 3 or 5
// the last pass begun is the camera, so the result is 0; with same = 8 it is the canvas, which may
// be split, so the result is 8.
std::size_t SdlPresenter::layerBoundary(const engine::DrawList& list, std::size_t same) const {
    const auto& commands = list.commands();
    std::size_t lastPass = 0;
    bool world = false;
    for (std::size_t i = 0; i < same; ++i) {
        if (!picturesCurrent(list, i)) {
            // An outdated picture counts as a change, even though its command compares equal.
            same = i;
            break;
        }
        if (commands[i].op == engine::DrawOp::BeginCamera ||
            commands[i].op == engine::DrawOp::BeginCanvas) {
            lastPass = i;
            world = commands[i].op == engine::DrawOp::BeginCamera;
        }
    }
    // The world batch is drawn when its pass ends: a change inside it (or the command right
    // after it) keeps only what lies before its camera.
    if (world && same < commands.size()) return lastPass;
    return same;
}

// When this returns false, present() draws the whole frame without a layer.
bool SdlPresenter::makeLayer() {
    return ScreenTexture(renderer_, layer_, width_, height_);
}

SDL_Rect SdlPresenter::pixelBounds(const engine::DrawList& list,
                                   const engine::SpriteDraw& s) const {
    engine::Vec2 corners[4];
    s.canvasCorners(corners);
    // The scale comes from the sprite's own canvas, not from canvasScale_, because changedSince()
    // calls this before the frame's canvases have been walked, and for sprites of the previous
    // list too.
    const engine::Vec2 size =
        s.pass < list.canvases().size() ? list.canvases()[s.pass].size : engine::Vec2{1, 1};
    const float sx = static_cast<float>(width_) / std::max(size.x, 1.0f);
    const float sy = static_cast<float>(height_) / std::max(size.y, 1.0f);
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const engine::Vec2& c : corners) {
        const float x = c.x * sx, y = static_cast<float>(height_) - c.y * sy;
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    }
    // A pixel or two beyond for the renderer's rounding of corners and turned pictures.
    constexpr int kMargin = 3;
    // The clamp keeps huge coordinates within what an int can hold. Edges at 10.6 and 20.2 give
    // left 10 - 3 = 7 and right 21 + 3 = 24, so a width of 17.
    const int left = static_cast<int>(std::floor(std::clamp(x0, -1e6f, 1e6f))) - kMargin;
    const int top = static_cast<int>(std::floor(std::clamp(y0, -1e6f, 1e6f))) - kMargin;
    const int right = static_cast<int>(std::ceil(std::clamp(x1, -1e6f, 1e6f))) + kMargin;
    const int bottom = static_cast<int>(std::ceil(std::clamp(y1, -1e6f, 1e6f))) + kMargin;
    return {left, top, right - left, bottom - top};
}

bool SdlPresenter::changedSince(const engine::DrawList& list, std::size_t from,
                                SDL_Rect& out) const {
    const auto& now = list.commands();
    const auto& before = shown_.commands();
    // Commands are compared index by index, so both lists need the same length and, below, the
    // same operation in each place.
    if (now.size() != before.size()) return false;
    bool any = false;
    SDL_Rect changed{};
    auto grow = [&](SDL_Rect r) {
        if (!any)
            changed = r;
        else
            SDL_UnionRect(&changed, &r, &changed);
        any = true;
    };
    for (std::size_t i = from; i < now.size(); ++i) {
        if (now[i].op != before[i].op) return false;
        if (list.sameCommandAt(i, shown_) && picturesCurrent(list, i)) continue;
        if (now[i].op != engine::DrawOp::Sprite) return false;
        const engine::SpriteDraw& a = list.sprites()[now[i].index];
        const engine::SpriteDraw& b = shown_.sprites()[before[i].index];
        if (a.space != engine::SpriteSpace::Canvas || b.space != engine::SpriteSpace::Canvas)
            return false;
        // Both the old and the new place are needed, since the old one must be painted over. A
        // sprite whose bounds move from 100..140 to 120..160 makes 100..160 change.
        grow(pixelBounds(list, a));
        grow(pixelBounds(shown_, b));
    }
    const SDL_Rect screen{0, 0, width_, height_};
    // False as well when nothing changed or the change lies wholly off screen; present() then
    // copies the layer and draws the rest in the ordinary way.
    return any && SDL_IntersectRect(&changed, &screen, &out) == SDL_TRUE;
}

// Needs a filled layer_, a spare_ of the screen's size and a renderer that keeps its last frame,
// because the screen outside rect is left untouched.
void SdlPresenter::mend(const engine::DrawList& list, SDL_Rect rect) {
    SDL_SetRenderTarget(renderer_, spare_);
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_RenderCopy(renderer_, layer_, &rect, &rect);
    // Commands are not cut to rect, so they may spill into the rest of spare_. That does no harm:
    // only rect is copied out, and the next mend first overwrites its own rectangle from the
    // layer.
    drawCommands(list, layerEnd_, list.commands().size(), &rect);
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_RenderCopy(renderer_, spare_, &rect, &rect);
}

void SdlPresenter::copyLayer() {
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_RenderCopy(renderer_, layer_, nullptr, nullptr);
}

void SdlPresenter::drawCommands(const engine::DrawList& list, std::size_t from, std::size_t to,
                                const SDL_Rect* only) {
    const auto& commands = list.commands();
    clip_ = -1;
    stackClip_ = -1;
    worldOpen_ = false;
    SDL_RenderSetClipRect(renderer_, nullptr);
    auto canvasScaleOf = [&](const engine::CanvasPass& canvas) {
        canvasScale_ = {static_cast<float>(width_) / std::max(canvas.size.x, 1.0f),
                        static_cast<float>(height_) / std::max(canvas.size.y, 1.0f)};
    };
    // Replays only the state that outlives a command and draws nothing. An open camera is not
    // restored, so `from` must not lie inside a world pass; layerBoundary() sees to that.
    for (std::size_t i = 0; i < from; ++i) {
        const engine::DrawCommand& c = commands[i];
        if (c.op == engine::DrawOp::BeginCanvas) canvasScaleOf(list.canvases()[c.index]);
        if (c.op == engine::DrawOp::PushClip) stackClip_ = static_cast<std::int32_t>(c.index);
        // A PopClip names the clip it closes, so the one open afterwards is that clip's parent.
        if (c.op == engine::DrawOp::PopClip) stackClip_ = list.clips()[c.index].parent;
    }
    // With a later start, the layer's pixels are already on the target and must not be cleared
    // away.
    if (from == 0) {
        // A first camera that clears the whole screen makes the backdrop's clear needless (a
        // whole-screen clear is a large part of a software frame).
        const bool cameraClears =
            !commands.empty() && commands.front().op == engine::DrawOp::BeginCamera &&
            list.cameras()[commands.front().index].clear == engine::CameraClear::SolidColor &&
            list.cameras()[commands.front().index].viewport == engine::Rect{0, 0, 1, 1};
        if (!cameraClears) clear(kBackdrop);
    }
    // The batch reaches the target only here, so this has to run before the next pass begins, or
    // canvas pictures would end up beneath the world.
    auto closeWorld = [&] {
        if (worldOpen_) world_.flush(renderer_, sprites_.changes());
        worldOpen_ = false;
    };
    for (std::size_t i = from; i < to; ++i) {
        const engine::DrawCommand& c = commands[i];
        switch (c.op) {
        case engine::DrawOp::BeginCamera:
            closeWorld();
            beginCamera(list, list.cameras()[c.index]);
            break;
        case engine::DrawOp::BeginCanvas:
            closeWorld();
            canvasScaleOf(list.canvases()[c.index]);
            break;
        case engine::DrawOp::Mesh: {
            const engine::MeshDraw& m = list.meshes()[c.index];
            if (worldOpen_ && m.mesh) world_.addMesh(*m.mesh, m.world, m.color);
            break;
        }
        case engine::DrawOp::Sprite: {
            const engine::SpriteDraw& sprite = list.sprites()[c.index];
            // World sprites are not skipped by rectangle; they belong to a batch drawn as a whole.
            if (only && sprite.space == engine::SpriteSpace::Canvas) {
                const SDL_Rect bounds = pixelBounds(list, sprite);
                if (!SDL_HasIntersection(&bounds, only)) break;
            }
            drawSprite(list, sprite);
            break;
        }
        case engine::DrawOp::Particles: {
            const engine::ParticleDraw& p = list.particleSystems()[c.index];
            if (!worldOpen_) break;
            SDL_Texture* texture =
                p.sprite && p.sprite->alive() ? sprites_.textureFor(p.sprite->texture()) : nullptr;
            // The second test stops at the end of the shared particle array if the range reaches
            // past it.
            for (std::uint32_t k = p.first; k < p.first + p.count && k < list.particles().size();
                 ++k) {
                const engine::Particle& particle = list.particles()[k];
                world_.addBillboard(particle.position, particle.size, texture, particle.color);
            }
            break;
        }
        case engine::DrawOp::Text:
            drawText(list, list.texts()[c.index]);
            break;
        case engine::DrawOp::PushClip:
            stackClip_ = static_cast<std::int32_t>(c.index);
            break;
        case engine::DrawOp::PopClip:
            stackClip_ = list.clips()[c.index].parent;
            break;
        }
    }
    // A list may end inside a camera pass, whose batch would otherwise not be drawn.
    closeWorld();
    SDL_RenderSetClipRect(renderer_, nullptr);
}

void SdlPresenter::present(const engine::DrawList& list) {
    // Sizes of 1 stand in when the query fails, and the max below does the same for a window of no
    // size, so later divisions and textures have a valid size.
    int width = 1, height = 1;
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    width = std::max(width, 1);
    height = std::max(height, 1);
    // A resting frame returns before any other state changes, so shown_ and the layer still
    // describe the last frame drawn.
    if (rests_ && !redraw_ && unchanged(list, width, height)) {
        ++rested_;
        drewLast_ = false;
        return;
    }
    // The kept layer holds the last frame's first commands at the last frame's size; a resized
    // or exposed window, or a frame drawn for reading back, starts again from nothing.
    const bool layerKept = rests_ && !redraw_ && width == width_ && height == height_;
    if (!layerKept) layerEnd_ = 0;
    // Must come before shown_ is replaced at the end. After a resize the old layer is dropped, yet
    // this may be above 0, so a new layer can be made at the new size in the same frame.
    const std::size_t boundary =
        rests_ && !redraw_ ? layerBoundary(list, list.sameLeadingCommands(shown_)) : 0;
    redraw_ = false;
    drewLast_ = true;
    // Stored only after the comparisons with the old size, and before anything below that turns
    // canvas units into pixels.
    width_ = width;
    height_ = height;
    const std::size_t end = list.commands().size();
    SDL_Rect changed{};
    // The layer is good only while all its commands come before the first difference: with
    // layerEnd_ 40, a boundary of 55 reuses it and one of 30 does not.
    if (layerEnd_ > 0 && layerEnd_ <= boundary) {
        ++layered_;
        if (keepsScreen_ && changedSince(list, layerEnd_, changed) &&
            ScreenTexture(renderer_, spare_, width_, height_)) {
            ++mended_;
            mend(list, changed);
        } else {
            copyLayer();
            drawCommands(list, layerEnd_, end);
        }
    } else if (const std::size_t steady = std::min(boundary, lastBoundary_);
               layers_ && steady > 0 && makeLayer()) {
        // What has stayed the same over the last three frames is drawn once into the layer
        // (never inside a world pass: both boundaries lie outside one in both lists).
        SDL_SetRenderTarget(renderer_, layer_);
        drawCommands(list, 0, steady);
        SDL_SetRenderTarget(renderer_, nullptr);
        layerEnd_ = steady;
        ++layered_;
        copyLayer();
        drawCommands(list, steady, end);
    } else {
        // Without this, a later frame could take the outdated layer for a valid one.
        layerEnd_ = 0;
        drawCommands(list, 0, end);
    }
    lastBoundary_ = boundary;
    // The next present() compares against this list. Without rests_ no such comparison is made, so
    // the copy is spared.
    if (rests_) shown_.copyKeepingRoom(list);
    // Once a second, textures of destroyed engine textures are let go.
    if (++frames_ % 60 == 0) sprites_.prune();
}

} // namespace backends
