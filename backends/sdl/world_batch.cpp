// Camera space, clipping (near plane, guard band), projection and the far-to-near order of world
// triangles.
#include "backends/sdl/world_batch.h"

#include "backends/sdl/screen_texture.h"

#include "engine/mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace backends {

namespace {

// The light comes from above, a little from the left and from behind the usual view.
const engine::Vec3 kLight = engine::Vec3{-0.35f, 0.85f, -0.4f}.normalized();
constexpr float kAmbient = 0.55f;

SDL_Color toSdl(engine::Color c) {
    auto channel = [](float v) {
        return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
    };
    return {channel(c.r), channel(c.g), channel(c.b), channel(c.a)};
}

engine::Color times(engine::Color a, engine::Color b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

float lightOf(engine::Vec3 normal) {
    // Either side of a face is lit alike: meshes made in code need not agree on a winding.
    return kAmbient + (1 - kAmbient) * std::abs(engine::Vec3::dot(normal.normalized(), kLight));
}

} // namespace

void WorldBatch::begin(const engine::Mat4& view, const engine::Mat4& projection, float nearPlane,
                       SDL_FRect viewport) {
    view_ = view;
    projection_ = projection;
    near_ = std::max(nearPlane, 1e-4f);
    viewport_ = viewport;
    projected_.clear();
    triangles_.clear();
}

// The software renderer fills a triangle of one colour span by span, but one whose corners
// differ, even by a unit of rounding from the lighting, pixel by pixel, about a third slower
// over a frame of the run. Corners within a few units of each other take their mean, which no
// eye can tell apart; a deliberate gradient keeps its corners.
void WorldBatch::makeNearlyUniformColourUniform(SDL_Vertex* t) {
    constexpr int kMostApart = 6;
    int sum[4] = {0, 0, 0, 0};
    for (Uint8 SDL_Color::*m : {&SDL_Color::r, &SDL_Color::g, &SDL_Color::b, &SDL_Color::a}) {
        const int x = t[0].color.*m, y = t[1].color.*m, z = t[2].color.*m;
        if (std::max({x, y, z}) - std::min({x, y, z}) > kMostApart) return;
    }
    for (int k = 0; k < 3; ++k) {
        sum[0] += t[k].color.r;
        sum[1] += t[k].color.g;
        sum[2] += t[k].color.b;
        sum[3] += t[k].color.a;
    }
    const auto mean = [](int total) { return static_cast<Uint8>((total + 1) / 3); };
    const SDL_Color flat{mean(sum[0]), mean(sum[1]), mean(sum[2]), mean(sum[3])};
    for (int k = 0; k < 3; ++k)
        t[k].color = flat;
}

SDL_Vertex WorldBatch::project(const CameraVertex& v) const {
    const Clip c = clipOf(v);
    const float w = std::abs(c.w) < 1e-6f ? 1e-6f : c.w;
    const float vx = 0.5f + 0.5f * c.x / w, vy = 0.5f + 0.5f * c.y / w;
    SDL_Vertex out{};
    out.position = {viewport_.x + vx * viewport_.w, viewport_.y + (1.0f - vy) * viewport_.h};
    out.color = toSdl(v.c);
    out.tex_coord = v.uv;
    return out;
}

void WorldBatch::emit(const CameraVertex& a, const CameraVertex& b, const CameraVertex& c,
                      SDL_Texture* texture, bool textureOpaque) {
    const auto first = static_cast<std::uint32_t>(projected_.size());
    projected_.push_back(project(a));
    projected_.push_back(project(b));
    projected_.push_back(project(c));
    makeNearlyUniformColourUniform(&projected_[first]);
    // The farthest corner orders the triangles (a long ground strip is drawn before what
    // stands on it); the mean breaks ties between triangles sharing that corner.
    const float farthest = std::max({a.p.z, b.p.z, c.p.z});
    Triangle t{farthest + (a.p.z + b.p.z + c.p.z) * 1e-3f, first, texture};
    bool opaque = true, clear = true;
    for (std::uint32_t k = 0; k < 3; ++k) {
        opaque = opaque && projected_[first + k].color.a == 255;
        clear = clear && projected_[first + k].color.a == 0;
    }
    // Blended, a fully transparent triangle changes no pixel.
    if (clear) t.count = 0;
    t.solid = opaque && !texture;
    t.covers = opaque && (!texture || textureOpaque);
    triangles_.push_back(t);
}

namespace {

// How far past the viewport a projected corner may lie, in viewport sizes each side. SDL's
// software filler drops a triangle whose corners lie some tens of thousands of pixels out (the
// grass behind the runner, clipped at the near plane, reaches ±150,000 px), so triangles that
// reach past this band are cut to it first; the band itself keeps the cuts off screen.
constexpr float kGuardBand = 6;

} // namespace

WorldBatch::Clip WorldBatch::clipOf(const CameraVertex& v) const {
    const engine::Mat4& p = projection_;
    auto row = [&](int r) {
        return p.at(r, 0) * v.p.x + p.at(r, 1) * v.p.y + p.at(r, 2) * v.p.z + p.at(r, 3);
    };
    return {row(0), row(1), row(3)};
}

float WorldBatch::outside(const CameraVertex& v, int plane) const {
    // Planes of clip space: the near plane, then x and y at ±(1 + 2 × band) of w.
    if (plane == 0) return near_ - v.p.z;
    const Clip c = clipOf(v);
    const float side = plane % 2 == 1 ? 1.0f : -1.0f;
    return side * (plane <= 2 ? c.x : c.y) - (1 + 2 * kGuardBand) * c.w;
}

bool WorldBatch::withinBand(const CameraVertex& v) const {
    if (v.p.z < near_) return false;
    const Clip c = clipOf(v);
    const float band = (1 + 2 * kGuardBand) * c.w;
    return std::abs(c.x) <= band && std::abs(c.y) <= band;
}

void WorldBatch::addTriangle(const CameraVertex& a, const CameraVertex& b, const CameraVertex& c,
                             SDL_Texture* texture, bool textureOpaque) {
    // Nearly every triangle lies wholly in front of the near plane and inside the guard band.
    if (withinBand(a) && withinBand(b) && withinBand(c)) {
        emit(a, b, c, texture, textureOpaque);
        return;
    }
    if (a.p.z < near_ && b.p.z < near_ && c.p.z < near_) return; // wholly behind the camera
    // The others are clipped in camera space against the near plane and the guard band's four
    // sides, each a plane, so corners made on an edge interpolate exactly: a triangle that
    // crosses them becomes a convex polygon of up to eight corners, drawn as a fan.
    constexpr int kPlanes = 5, kMostCorners = 3 + kPlanes;
    CameraVertex poly[2][kMostCorners] = {{a, b, c}};
    int n = 3, cur = 0;
    for (int plane = 0; plane < kPlanes; ++plane) {
        float d[kMostCorners];
        bool anyOut = false, allOut = true;
        for (int k = 0; k < n; ++k) {
            d[k] = outside(poly[cur][k], plane);
            anyOut = anyOut || d[k] > 0;
            allOut = allOut && d[k] > 0;
        }
        if (allOut) return;
        if (!anyOut) continue;
        const CameraVertex* in = poly[cur];
        CameraVertex* out = poly[1 - cur];
        int m = 0;
        for (int k = 0; k < n; ++k) {
            const int j = (k + 1) % n;
            const CameraVertex& p = in[k];
            const CameraVertex& q = in[j];
            if (d[k] <= 0) out[m++] = p;
            if ((d[k] <= 0) != (d[j] <= 0)) {
                const float t = d[k] / (d[k] - d[j]);
                out[m++] = {p.p + (q.p - p.p) * t,
                            engine::Color::lerp(p.c, q.c, t),
                            {p.uv.x + (q.uv.x - p.uv.x) * t, p.uv.y + (q.uv.y - p.uv.y) * t}};
            }
        }
        n = m;
        cur = 1 - cur;
        if (n < 3) return;
    }
    for (int k = 1; k + 1 < n; ++k)
        emit(poly[cur][0], poly[cur][k], poly[cur][k + 1], texture, textureOpaque);
}

void WorldBatch::addMesh(const engine::Mesh& mesh, const engine::Mat4& world, engine::Color tint) {
    const auto& positions = mesh.positions();
    const auto& normals = mesh.normals();
    const auto& colors = mesh.colors();
    const engine::Mat4 toCamera = view_ * world;
    scratch_.resize(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        engine::Color c = colors.empty() ? tint : times(colors[i], tint);
        if (!normals.empty()) {
            const float l = lightOf(world.transformDirection(normals[i]));
            c = {c.r * l, c.g * l, c.b * l, c.a};
        }
        scratch_[i] = {toCamera.transformPoint(positions[i]), c, {0, 0}};
    }
    const auto& indices = mesh.indices();
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
        CameraVertex a = scratch_[indices[i]], b = scratch_[indices[i + 1]],
                     c = scratch_[indices[i + 2]];
        if (normals.empty()) {
            // Flat shading from the face, in camera space (the light turns with the view
            // little enough for a runner seen from behind).
            const float l = lightOf(engine::Vec3::cross(b.p - a.p, c.p - a.p));
            for (CameraVertex* v : {&a, &b, &c})
                v->c = {v->c.r * l, v->c.g * l, v->c.b * l, v->c.a};
        }
        addTriangle(a, b, c, nullptr, false);
    }
}

void WorldBatch::addQuad(const engine::Vec3 (&corners)[4], SDL_Texture* texture, SDL_FRect uv,
                         engine::Color color, bool textureOpaque) {
    // Corners: bottom left, top left, top right, bottom right.
    const SDL_FPoint uvs[4] = {
        {uv.x, uv.y + uv.h}, {uv.x, uv.y}, {uv.x + uv.w, uv.y}, {uv.x + uv.w, uv.y + uv.h}};
    CameraVertex v[4];
    for (int k = 0; k < 4; ++k)
        v[k] = {view_.transformPoint(corners[k]), color, uvs[k]};
    addTriangle(v[0], v[1], v[2], texture, textureOpaque);
    addTriangle(v[0], v[2], v[3], texture, textureOpaque);
}

void WorldBatch::addBillboard(engine::Vec3 center, float size, SDL_Texture* texture,
                              engine::Color color) {
    const engine::Vec3 c = view_.transformPoint(center);
    const float h = size / 2;
    CameraVertex v[4] = {{c + engine::Vec3{-h, -h, 0}, color, {0, 1}},
                         {c + engine::Vec3{-h, h, 0}, color, {0, 0}},
                         {c + engine::Vec3{h, h, 0}, color, {1, 0}},
                         {c + engine::Vec3{h, -h, 0}, color, {1, 1}}};
    addTriangle(v[0], v[1], v[2], texture, false);
    addTriangle(v[0], v[2], v[3], texture, false);
}

namespace {

SDL_Vertex lerp(const SDL_Vertex& a, const SDL_Vertex& b, float t) {
    auto mix = [t](Uint8 x, Uint8 y) {
        return static_cast<Uint8>(std::lround(static_cast<float>(x) +
                                              (static_cast<float>(y) - static_cast<float>(x)) * t));
    };
    return {{a.position.x + (b.position.x - a.position.x) * t,
             a.position.y + (b.position.y - a.position.y) * t},
            {mix(a.color.r, b.color.r), mix(a.color.g, b.color.g), mix(a.color.b, b.color.b),
             mix(a.color.a, b.color.a)},
            {a.tex_coord.x + (b.tex_coord.x - a.tex_coord.x) * t,
             a.tex_coord.y + (b.tex_coord.y - a.tex_coord.y) * t}};
}

// Cuts a convex polygon on whole-pixel corners to one side of the row line `y` (keeps
// y >= line when `below`). The two corners made on the line are rounded outwards to whole
// pixels: the piece keeps every pixel the whole had there (a hair more, never less), so no seam
// opens against a neighbour sharing the edge.
int cutAt(const SDL_Vertex* in, int n, SDL_Vertex* out, float y, bool below) {
    int m = 0, made[2] = {-1, -1};
    for (int k = 0; k < n; ++k) {
        const SDL_Vertex& p = in[k];
        const SDL_Vertex& q = in[(k + 1) % n];
        const bool pIn = below ? p.position.y >= y : p.position.y <= y;
        const bool qIn = below ? q.position.y >= y : q.position.y <= y;
        if (pIn) out[m++] = p;
        if (pIn != qIn) {
            if (made[0] < 0)
                made[0] = m;
            else
                made[1] = m;
            out[m] = lerp(p, q, (y - p.position.y) / (q.position.y - p.position.y));
            out[m++].position.y = y;
        }
    }
    if (made[1] >= 0) {
        SDL_FPoint& a = out[made[0]].position;
        SDL_FPoint& b = out[made[1]].position;
        SDL_FPoint& left = a.x <= b.x ? a : b;
        SDL_FPoint& right = a.x <= b.x ? b : a;
        left.x = std::floor(left.x);
        right.x = std::ceil(right.x);
    }
    return m;
}

} // namespace

// The part of a triangle between two row lines, as a fan of up to five corners. Its corners
// are first put on whole pixels as the renderer would (toward zero); the renderer interpolates
// colours and texture coordinates linearly on the screen, so the piece shows the pixels the
// whole would.
void WorldBatch::cutToRows(Triangle& t, float top, float bottom) {
    SDL_Vertex a[5], b[5];
    for (int k = 0; k < 3; ++k) {
        a[k] = projected_[t.first + static_cast<std::uint32_t>(k)];
        a[k].position = {std::trunc(std::clamp(a[k].position.x, -1e9f, 1e9f)),
                         std::trunc(std::clamp(a[k].position.y, -1e9f, 1e9f))};
    }
    int n = cutAt(a, 3, b, top, true);
    n = cutAt(b, n, a, bottom, false);
    if (n < 3) {
        t.count = 0;
        return;
    }
    t.first = static_cast<std::uint32_t>(projected_.size());
    t.count = static_cast<std::uint8_t>(n);
    projected_.insert(projected_.end(), a, a + n);
}

void WorldBatch::leaveOutHidden() {
    // Small triangles cost the renderer little and hide little: only large ones are cut to their
    // visible rows or added to the cover.
    constexpr float kPixelsWorthWeighing = 4096;
    // Cut only where it spares more rows than the cut costs.
    constexpr float kRowsWorthACut = 8;
    cover_.reset(viewport_);
    const float vx0 = viewport_.x, vy0 = viewport_.y;
    const float vx1 = viewport_.x + viewport_.w, vy1 = viewport_.y + viewport_.h;
    for (std::size_t i = triangles_.size(); i-- > 0;) {
        Triangle& t = triangles_[i];
        if (t.count == 0) continue;
        SDL_FPoint p[3];
        for (std::uint32_t k = 0; k < 3; ++k)
            p[k] = projected_[t.first + k].position;
        const float x0 = std::max(std::min({p[0].x, p[1].x, p[2].x}), vx0);
        const float x1 = std::min(std::max({p[0].x, p[1].x, p[2].x}), vx1);
        const float y0 = std::max(std::min({p[0].y, p[1].y, p[2].y}), vy0);
        const float y1 = std::min(std::max({p[0].y, p[1].y, p[2].y}), vy1);
        if (x0 >= x1 || y0 >= y1) {
            t.count = 0; // off the viewport
            continue;
        }
        // A small one is still left out when it is wholly hidden (a few rows to look at): the
        // far defenders at the vanishing point, behind the stands, would otherwise come first
        // in every frame, each a hair elsewhere, and keep the stands out of the kept layer.
        const bool small = (x1 - x0) * (y1 - y0) < kPixelsWorthWeighing;
        float top = 0, bottom = 0;
        if (!cover_.visibleRows(p, top, bottom)) {
            t.count = 0;
            continue;
        }
        if (small) continue;
        // A textured piece would sample its picture a texel off where the cut corners round:
        // pictures are only ever left out whole.
        if (!t.texture && (top > y0 + kRowsWorthACut || bottom < y1 - kRowsWorthACut))
            cutToRows(t, top, bottom);
        if (!t.covers) continue;
        // What it covers as it will be drawn (a cut one by the pieces of its fan).
        for (std::uint32_t k = 1; k + 1 < t.count; ++k) {
            const SDL_FPoint q[3] = {projected_[t.first].position, projected_[t.first + k].position,
                                     projected_[t.first + k + 1].position};
            cover_.add(q);
        }
    }
}

bool WorldBatch::Clear::operator==(const Clear& o) const {
    return color.r == o.color.r && color.g == o.color.g && color.b == o.color.b &&
           color.a == o.color.a && pictures == o.pictures && viewport.x == o.viewport.x &&
           viewport.y == o.viewport.y && viewport.w == o.viewport.w && viewport.h == o.viewport.h;
}

WorldBatch::~WorldBatch() {
    if (layer_) SDL_DestroyTexture(layer_);
}

void WorldBatch::clearsWith(SDL_Color color) {
    clears_ = true;
    clear_ = {color, 0, viewport_};
}

void WorldBatch::collectRuns() {
    runs_.clear();
    vertices_.clear();
    drawn_ = hidden_ = 0;
    // Runs of one texture and one opacity: opaque untextured triangles are drawn without
    // blending, which the software renderer fills faster.
    std::size_t i = 0;
    while (i < triangles_.size()) {
        if (triangles_[i].count == 0) {
            ++hidden_;
            ++i;
            continue;
        }
        Run run{triangles_[i].texture, triangles_[i].solid,
                static_cast<std::uint32_t>(vertices_.size()), 0};
        for (; i < triangles_.size() &&
               (triangles_[i].count == 0 ||
                (triangles_[i].texture == run.texture && triangles_[i].solid == run.solid));
             ++i) {
            const Triangle& t = triangles_[i];
            if (t.count == 0) {
                ++hidden_;
                continue;
            }
            ++drawn_;
            for (std::uint32_t k = 1; k + 1 < t.count; ++k)
                for (std::uint32_t c : {0u, k, k + 1})
                    vertices_.push_back(projected_[t.first + c]);
        }
        run.count = static_cast<std::uint32_t>(vertices_.size()) - run.first;
        runs_.push_back(run);
    }
}

void WorldBatch::drawRun(SDL_Renderer* renderer, const Run& run) const {
    if (run.solid) SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
    SDL_RenderGeometry(renderer, run.texture, vertices_.data() + run.first,
                       static_cast<int>(run.count), nullptr, 0);
    if (run.solid) SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
}

std::size_t WorldBatch::sameLeadingRuns() const {
    if (!lastCleared_ || !(clear_ == lastClear_)) return 0;
    const std::size_t n = std::min(runs_.size(), lastRuns_.size());
    std::size_t i = 0;
    for (; i < n; ++i) {
        const Run& a = runs_[i];
        const Run& b = lastRuns_[i];
        if (a.texture != b.texture || a.solid != b.solid || a.count != b.count ||
            std::memcmp(vertices_.data() + a.first, lastVertices_.data() + b.first,
                        a.count * sizeof(SDL_Vertex)) != 0)
            break;
    }
    return i;
}

bool WorldBatch::makeLayer(SDL_Renderer* renderer) {
    const int width = static_cast<int>(std::lround(viewport_.w));
    const int height = static_cast<int>(std::lround(viewport_.h));
    // The window's own format: the layer blends as the screen does and copies out as it is.
    if (!ScreenTexture(renderer, layer_, width, height)) return false;
    layerWidth_ = width;
    layerHeight_ = height;
    return true;
}

std::size_t WorldBatch::startFromLayer(SDL_Renderer* renderer) {
    auto clearScreen = [&] {
        SDL_RenderSetClipRect(renderer, nullptr);
        SDL_SetRenderDrawColor(renderer, clear_.color.r, clear_.color.g, clear_.color.b, 255);
        SDL_RenderClear(renderer);
    };
    auto copyLayer = [&] {
        SDL_RenderSetClipRect(renderer, nullptr);
        SDL_RenderCopy(renderer, layer_, nullptr, nullptr);
    };
    const std::size_t same = sameLeadingRuns();
    const std::size_t last = lastSame_;
    lastSame_ = same;
    // The layer is the last frame's clear and first runs, which this frame shares.
    if (layerRuns_ > 0 && layerClear_ == clear_ && layerRuns_ <= same) {
        ++layered_;
        copyLayer();
        return layerRuns_;
    }
    // The first runs that have stayed the same over the last three frames are likely to stay.
    const std::size_t steady = std::min(same, last);
    if (keepsLayer_ && steady > 0 && makeLayer(renderer)) {
        SDL_Texture* target = SDL_GetRenderTarget(renderer);
        SDL_SetRenderTarget(renderer, layer_);
        clearScreen();
        for (std::size_t i = 0; i < steady; ++i)
            drawRun(renderer, runs_[i]);
        SDL_SetRenderTarget(renderer, target);
        layerRuns_ = steady;
        layerClear_ = clear_;
        ++layered_;
        copyLayer();
        return steady;
    }
    layerRuns_ = 0;
    clearScreen();
    return 0;
}

void WorldBatch::flush(SDL_Renderer* renderer, std::uint64_t pictures) {
    clear_.pictures = pictures;
    // std::sort works in place (a stable sort would take a buffer every frame); equal depths
    // keep the order they were added in.
    std::sort(triangles_.begin(), triangles_.end(), [](const Triangle& a, const Triangle& b) {
        return a.depth != b.depth ? a.depth > b.depth : a.first < b.first;
    });
    leaveOutHidden();
    collectRuns();
    std::size_t from = 0;
    if (clears_) {
        from = startFromLayer(renderer);
    } else {
        layerRuns_ = 0;
        lastSame_ = 0;
    }
    for (std::size_t i = from; i < runs_.size(); ++i)
        drawRun(renderer, runs_[i]);
    // This frame's runs are the next one's to compare with.
    std::swap(runs_, lastRuns_);
    std::swap(vertices_, lastVertices_);
    lastCleared_ = clears_;
    lastClear_ = clear_;
    clears_ = false;
    projected_.clear();
    triangles_.clear();
}

} // namespace backends
