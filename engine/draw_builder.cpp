// The draw-list builder and the cached canvas list of the interface walk.
#include "engine/draw_builder.h"

#include "engine/camera.h"
#include "engine/mesh.h"
#include "engine/particles.h"
#include "engine/renderer.h"
#include "engine/runtime.h"
#include "engine/texture.h"
#include "engine/ui.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Turns the live scene into one frame's draw list, the world first and the canvases after it.
// build() clears the list, gathers components again if their created count or the runtime changed,
// then emits a pass per shown camera with its meshes, sorted sprites and particles. For the
// interface, the canvas walk drives a CanvasEmitter, which adds widget draws and drops those
// outside the current clip. The caches record which components exist; visibility, enabled flags
// and sort orders are read anew on each build.
bool shown(const Component& c) {
    return c.alive() && c.gameObject().activeInHierarchy();
}

// A stable insertion sort (the lists are short; std::stable_sort would allocate a buffer).
template <class T, class Less> void insertionSort(std::vector<T>& v, Less less) {
    for (size_t i = 1; i < v.size(); ++i) {
        T x = v[i];
        size_t j = i;
        // The comparison must be strict: an element stops behind an equal one, which is what keeps
        // scene order among equal keys.
        for (; j > 0 && less(x, v[j - 1]); --j)
            v[j] = v[j - 1];
        v[j] = x;
    }
}

// The sprite's part of its texture in fractions (x from the left, y from the top row).
Rect spriteUv(const Sprite& s) {
    const auto& t = s.texture();
    // Falls back to the whole texture, which also keeps a zero size out of the divisions below.
    if (!t || t->width() <= 0 || t->height() <= 0) return {0, 0, 1, 1};
    const auto w = static_cast<float>(t->width()), h = static_cast<float>(t->height());
    const RectInt& r = s.rect();
    // In a 256 x 128 texture, a sprite at (64, 32) of 64 x 32 pixels gives {0.25, 0.25, 0.25,
    // 0.25}.
    return {static_cast<float>(r.x) / w, static_cast<float>(r.y) / h,
            static_cast<float>(r.width) / w, static_cast<float>(r.height) / h};
}

void setSprite(DrawList& out, SpriteDraw& d, const std::shared_ptr<const Sprite>& sprite) {
    // The draw keeps its default sprite, name, texture and uv here. An image without a live sprite
    // is still added by the caller, with its colour and rectangle.
    if (!sprite || !sprite->alive()) return;
    d.sprite = sprite;
    d.spriteName = out.store(sprite->name);
    d.texture = out.store(sprite->texture()->name);
    d.uv = spriteUv(*sprite);
}

// World units per sprite pixel.
constexpr float kPixelsPerUnit = 100;

} // namespace

// ---------------------------------------------------------------- the interface walk

const std::vector<Canvas*>& UiWalk::canvases(const Runtime& rt) {
    // Creation is the only scene change that forces a new scan. Canvases that have gone are caught
    // by the null test below, and activity is tested on each call because it can change without a
    // creation.
    if (seen_ != Component::createdCount() || runtime_ != &rt) {
        seen_ = Component::createdCount();
        runtime_ = &rt;
        all_.clear();
        for (Component* c : rt.components())
            if (c && c->alive() && c->kind() == ComponentKind::Canvas)
                all_.emplace_back(static_cast<Canvas*>(c));
    }
    // The result refers to this member, so the next call overwrites what an earlier caller still
    // holds.
    active_.clear();
    for (const Ref<Canvas>& c : all_)
        if (Canvas* canvas = c.get(); canvas && canvas->gameObject().activeInHierarchy())
            active_.push_back(canvas);
    insertionSort(active_, [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    return active_;
}

// ---------------------------------------------------------------- building

void DrawBuilder::gather(const Runtime& rt) {
    if (seen_ == Component::createdCount() && runtime_ == &rt) return;
    seen_ = Component::createdCount();
    runtime_ = &rt;
    cameras_.clear();
    renderers_.clear();
    spriteRenderers_.clear();
    particles_.clear();
    for (Component* c : rt.components()) {
        if (!c || !c->alive()) continue;
        // kind() alone justifies the static_casts below, so a class that reports one of these
        // kinds must really be that type.
        switch (c->kind()) {
        case ComponentKind::Camera:
            cameras_.emplace_back(static_cast<Camera*>(c));
            break;
        case ComponentKind::Renderer:
            renderers_.emplace_back(static_cast<Renderer*>(c));
            break;
        case ComponentKind::SpriteRenderer:
            spriteRenderers_.emplace_back(static_cast<SpriteRenderer*>(c));
            break;
        case ComponentKind::Particles:
            particles_.emplace_back(static_cast<ParticleEffect*>(c));
            break;
        default:
            break;
        }
    }
}

void DrawBuilder::build(const Runtime& rt, DrawList& out) {
    // Clearing comes first because the indices and text offsets stored in draws count from the
    // start of this frame's list.
    out.clear();
    gather(rt);
    buildWorld(out);
    buildInterface(rt, out);
}

void DrawBuilder::buildWorld(DrawList& out) {
    cameraOrder_.clear();
    for (const Ref<Camera>& c : cameras_)
        if (Camera* cam = c.get(); cam && shown(*cam)) cameraOrder_.push_back(cam);
    // With no shown camera the world emits nothing, but build() still goes on to the canvases.
    if (cameraOrder_.empty()) return;
    insertionSort(cameraOrder_, [](Camera* a, Camera* b) { return a->depth < b->depth; });

    // Sorted once, since the order does not depend on the camera and the passes below share it.
    spriteOrder_.clear();
    for (const Ref<SpriteRenderer>& s : spriteRenderers_)
        if (SpriteRenderer* r = s.get();
            r && r->enabled && shown(*r) && r->sprite && r->sprite->alive())
            spriteOrder_.push_back(r);
    insertionSort(spriteOrder_, [](SpriteRenderer* a, SpriteRenderer* b) {
        return a->sortingOrder < b->sortingOrder;
    });

    for (Camera* cam : cameraOrder_) {
        CameraPass pass;
        pass.view = cam->viewMatrix();
        pass.projection = cam->projectionMatrix();
        pass.position = cam->transform().position();
        pass.viewport = cam->rect;
        pass.clear = cam->clearFlags;
        pass.clearColor = cam->backgroundColor;
        pass.nearPlane = cam->nearClipPlane;
        pass.farPlane = cam->farClipPlane;
        pass.source = &cam->gameObject();
        // The pass must begin before its draws are added; they carry this index to find their view
        // and projection.
        const std::uint32_t index = out.beginCamera(pass);

        for (const Ref<Renderer>& rr : renderers_) {
            Renderer* r = rr.get();
            // Tested per frame rather than in gather(), because a renderer can be disabled, hidden
            // or lose its mesh without any component being created.
            if (!r || !r->enabled || !r->mesh || !shown(*r)) continue;
            MeshDraw d;
            d.mesh = r->mesh;
            d.world = r->transform().localToWorldMatrix();
            d.color = r->material.color;
            d.texture = out.store(r->material.mainTexture);
            d.material = out.store(r->material.name);
            d.camera = index;
            d.source = &r->gameObject();
            out.addMesh(std::move(d));
        }

        for (SpriteRenderer* r : spriteOrder_) {
            const Sprite& sp = *r->sprite;
            const float w = static_cast<float>(sp.rect().width) / kPixelsPerUnit;
            const float h = static_cast<float>(sp.rect().height) / kPixelsPerUnit;
            // Places the pivot at the local origin. A 200 x 100 pixel sprite with pivot (0.5, 0.5)
            // is 2 x 1 units, so its corners run from (-1, -0.5) to (1, 0.5).
            const float x0 = -sp.pivot().x * w, y0 = -sp.pivot().y * h;
            const Mat4& m = r->transform().localToWorldMatrix();
            SpriteDraw d;
            d.space = SpriteSpace::World;
            // The corners go bottom left, top left, top right, bottom right, the same order as
            // SpriteDraw::canvasCorners.
            d.corners[0] = m.transformPoint({x0, y0, 0});
            d.corners[1] = m.transformPoint({x0, y0 + h, 0});
            d.corners[2] = m.transformPoint({x0 + w, y0 + h, 0});
            d.corners[3] = m.transformPoint({x0 + w, y0, 0});
            setSprite(out, d, r->sprite);
            d.color = r->color;
            d.sortingOrder = r->sortingOrder;
            d.pass = index;
            d.source = &r->gameObject();
            out.addSprite(std::move(d));
        }

        for (const Ref<ParticleEffect>& pr : particles_) {
            ParticleEffect* p = pr.get();
            if (!p || !p->isActiveAndEnabled()) continue;
            const size_t n = p->liveCount();
            if (n == 0) continue;
            ParticleDraw d;
            d.sprite = p->sprite;
            // Particles without a live sprite are still emitted, just with no texture name.
            if (p->sprite && p->sprite->alive()) d.texture = out.store(p->sprite->texture()->name);
            d.camera = index;
            d.source = &p->gameObject();
            std::span<Particle> live =
                out.addParticles(std::move(d), static_cast<std::uint32_t>(n));
            // Written straight into the list's storage to save a copy. The span must be filled
            // before the next addParticles, which may move that storage.
            p->liveParticles(live);
        }
    }
}

namespace {

// A widget's turn in the canvas plane: the angle of its world x axis, about its position.
void turn(SpriteDraw& d, const Graphic& g) {
    const Vec3 right = g.transform().rotation() * Vec3::right();
    // Testing x as well as y matters: a half turn also has y near 0, but x is negative. An
    // unturned widget returns with its rotation untouched, so the shortcuts that test for 0 apply.
    if (std::abs(right.y) < 1e-6f && right.x > 0) return;
    // A right axis of (0, 1) gives atan2(1, 0), which is 90 degrees counter-clockwise.
    d.rotation = std::atan2(right.y, right.x) * 180.0f / 3.14159265f;
    const Vec3 at = g.transform().position();
    d.pivot = {at.x, at.y};
}

// The rectangle a sprite covers as shown (its turned corners' bounds).
Rect shownBounds(const SpriteDraw& d) {
    if (d.rotation == 0) return d.rect;
    Vec2 c[4];
    d.canvasCorners(c);
    float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (const Vec2& v : c) {
        x0 = std::min(x0, v.x);
        x1 = std::max(x1, v.x);
        y0 = std::min(y0, v.y);
        y1 = std::max(y1, v.y);
    }
    // A 100 x 20 rectangle turned 90 degrees about its centre has bounds of 20 x 100.
    return {x0, y0, x1 - x0, y1 - y0};
}

// Emits the widgets of one canvas.
struct CanvasEmitter {
    DrawList& out;
    std::uint32_t pass;

    bool clippedAway(Rect r) const {
        const std::int32_t clip = out.currentClip();
        if (clip < 0) return false;
        // Testing the innermost clip is enough, as DrawList::pushClip has already cut it down by
        // its parents. Rectangles that merely share an edge intersect with zero width or height
        // and count as hidden.
        const Rect c = Rect::intersect(r, out.clips()[static_cast<size_t>(clip)].rect);
        return c.width <= 0 || c.height <= 0;
    }

    void graphic(Graphic& g, const RectTransform* rect) {
        if (!rect) return; // nowhere to put it
        const Rect r = rect->worldRect();
        if (auto* image = dynamic_cast<const Image*>(&g)) {
            SpriteDraw d;
            d.space = SpriteSpace::Canvas;
            d.rect = r;
            turn(d, *image);
            // Uses the turned bounds, because a long widget can reach into the clip once rotated
            // although its upright rectangle lies outside. Testing before setSprite also keeps
            // hidden images from storing names.
            if (clippedAway(shownBounds(d))) return;
            setSprite(out, d, image->sprite);
            d.color = image->color;
            d.type = image->type;
            d.fillMethod = image->fillMethod;
            d.fillOrigin = image->fillOrigin;
            d.fillClockwise = image->fillClockwise;
            d.fillAmount = image->fillAmount();
            d.pass = pass;
            d.clip = out.currentClip();
            d.source = &g.gameObject();
            out.addSprite(std::move(d));
        } else if (auto* text = dynamic_cast<const Text*>(&g)) {
            if (text->text.empty() || clippedAway(r)) return;
            TextDraw d;
            d.text = out.store(text->text);
            d.font = out.store(text->font);
            // Size follows the vertical scale: font size 40 at scale 0.5 draws at 20. The absolute
            // value keeps a mirrored widget's size positive.
            d.fontSize =
                static_cast<float>(text->fontSize) * std::abs(text->transform().lossyScale().y);
            d.alignment = text->alignment;
            d.horizontalOverflow = text->horizontalOverflow;
            d.verticalOverflow = text->verticalOverflow;
            d.lineSpacing = text->lineSpacing;
            d.color = text->color;
            d.rect = r;
            d.pass = pass;
            d.clip = out.currentClip();
            d.source = &g.gameObject();
            out.addText(d);
        }
    }
    bool pushClip(GameObject& go, Rect r) {
        // On false nothing was pushed, so popClip must be called only to match a true result.
        if (clippedAway(r)) return false; // nothing of the subtree can show
        out.pushClip(r, &go);
        return true;
    }
    void popClip() { out.popClip(); }
};

} // namespace

void DrawBuilder::buildInterface(const Runtime& rt, DrawList& out) {
    for (Canvas* canvas : ui_.canvases(rt)) {
        CanvasPass pass;
        pass.size = canvas->pixelSize();
        pass.sortingOrder = canvas->sortingOrder;
        pass.source = &canvas->gameObject();
        // beginCanvas runs before the walk because the widgets carry its index, and the clips
        // pushed during the walk take the newest canvas as their pass.
        CanvasEmitter emit{out, out.beginCanvas(pass)};
        UiWalk::walk(*canvas, emit);
    }
}

} // namespace engine
