// Building and reading the draw list.
#include "engine/draw_list.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

namespace engine {

// Records a frame as an ordered list of commands, each an operation plus an index into the array
// that holds that kind of item. The begin, add and push calls append an item together with its
// command, while strings and particles lie in shared stores and are referred to by position and
// count. A clip stack tracks the open clip rectangles during building and must be empty when a
// camera or canvas begins. The finished list can be searched by source object, copied, or compared
// with another list, either exactly as stored or command by command.
void SpriteDraw::canvasCorners(Vec2 (&out)[4]) const {
    out[0] = {rect.x, rect.y};
    out[1] = {rect.x, rect.y + rect.height};
    out[2] = {rect.x + rect.width, rect.y + rect.height};
    out[3] = {rect.x + rect.width, rect.y};
    if (rotation == 0) return;
    const float a = rotation * 3.14159265f / 180.0f, c = std::cos(a), s = std::sin(a);
    // Turns each corner about the pivot: with pivot (0, 0) and rotation 90, the corner (10, 0)
    // moves to about (0, 10).
    for (Vec2& v : out) {
        const Vec2 d{v.x - pivot.x, v.y - pivot.y};
        v = {pivot.x + d.x * c - d.y * s, pivot.y + d.x * s + d.y * c};
    }
}

// Vectors keep their capacity when cleared, so refilling the list to a similar size needs no new
// storage. Indices, string positions and particle spans obtained earlier are void afterwards.
void DrawList::clear() {
    commands_.clear();
    cameras_.clear();
    canvases_.clear();
    meshes_.clear();
    sprites_.clear();
    particleDraws_.clear();
    particles_.clear();
    texts_.clear();
    clips_.clear();
    clipStack_.clear();
    text_.clear();
}

std::uint32_t DrawList::beginCamera(const CameraPass& pass) {
    assert(clipStack_.empty() && "a camera pass begins inside a clip rectangle");
    auto i = static_cast<std::uint32_t>(cameras_.size());
    cameras_.push_back(pass);
    commands_.push_back({DrawOp::BeginCamera, i});
    return i;
}

std::uint32_t DrawList::beginCanvas(const CanvasPass& pass) {
    assert(clipStack_.empty() && "a canvas begins inside a clip rectangle");
    auto i = static_cast<std::uint32_t>(canvases_.size());
    canvases_.push_back(pass);
    commands_.push_back({DrawOp::BeginCanvas, i});
    return i;
}

void DrawList::addMesh(MeshDraw draw) {
    // The command goes in before the mesh because size() is then still the index the mesh will
    // get: with 3 meshes stored it is 3. The sprite and text versions rely on the same order.
    commands_.push_back({DrawOp::Mesh, static_cast<std::uint32_t>(meshes_.size())});
    meshes_.push_back(std::move(draw));
}

void DrawList::addSprite(SpriteDraw draw) {
    commands_.push_back({DrawOp::Sprite, static_cast<std::uint32_t>(sprites_.size())});
    sprites_.push_back(std::move(draw));
}

// `particles` must not view this list's own particle array, since the resize in the other overload
// can move that storage before the copy is made.
void DrawList::addParticles(ParticleDraw draw, std::span<const Particle> particles) {
    std::span<Particle> out =
        addParticles(std::move(draw), static_cast<std::uint32_t>(particles.size()));
    std::copy(particles.begin(), particles.end(), out.begin());
}

// Reserves a range for the caller to fill in place: with 40 particles stored and a count of 10,
// first is 40 and the array grows to 50. The returned span holds only until more particles are
// added or the list is cleared. A count of 0 still records a command.
std::span<Particle> DrawList::addParticles(ParticleDraw draw, std::uint32_t count) {
    draw.first = static_cast<std::uint32_t>(particles_.size());
    draw.count = count;
    particles_.resize(particles_.size() + count);
    commands_.push_back({DrawOp::Particles, static_cast<std::uint32_t>(particleDraws_.size())});
    particleDraws_.push_back(std::move(draw));
    return {particles_.data() + draw.first, count};
}

// The draw's strings are positions in this list's text store, so they must come from store() on
// the same list.
void DrawList::addText(TextDraw draw) {
    commands_.push_back({DrawOp::Text, static_cast<std::uint32_t>(texts_.size())});
    texts_.push_back(draw);
}

std::int32_t DrawList::pushClip(Rect rect, const GameObject* source) {
    std::int32_t parent = currentClip();
    ClipDraw c;
    // The parent's rectangle was already cut by its own parents, so one intersection gives the
    // effective area of the whole stack. An x range of 50 to 150 inside a parent of 0 to 100
    // becomes 50 to 100.
    c.rect = parent >= 0 ? Rect::intersect(rect, clips_[static_cast<size_t>(parent)].rect) : rect;
    // Ties the clip to the canvas begun last: after two canvases this is 1. It is also 0 when no
    // canvas has begun.
    c.pass = canvases_.empty() ? 0 : static_cast<std::uint32_t>(canvases_.size() - 1);
    c.parent = parent;
    c.source = source;
    auto i = static_cast<std::int32_t>(clips_.size());
    clips_.push_back(c);
    clipStack_.push_back(i);
    commands_.push_back({DrawOp::PushClip, static_cast<std::uint32_t>(i)});
    return i;
}

void DrawList::popClip() {
    assert(!clipStack_.empty() && "popClip without a pushed clip rectangle");
    // Names the clip being closed, so the index must be read before the stack drops it. The entry
    // in clips_ stays, as commands still refer to it.
    commands_.push_back({DrawOp::PopClip, static_cast<std::uint32_t>(clipStack_.back())});
    clipStack_.pop_back();
}

// Returns a position and length rather than a pointer, because text_ may move as it grows. Storing
// "ab" and then "cde" in an empty list gives {0, 2} and {2, 3}; equal strings are stored again,
// not shared. `s` must not view text_ itself.
DrawString DrawList::store(std::string_view s) {
    DrawString d{static_cast<std::uint32_t>(text_.size()), static_cast<std::uint32_t>(s.size())};
    text_.insert(text_.end(), s.begin(), s.end());
    return d;
}

// Gives the earliest added match when a text occurs twice. The pointer leads into texts_, so
// adding another text may invalidate it.
const TextDraw* DrawList::findText(std::string_view s) const {
    for (const TextDraw& t : texts_)
        if (str(t.text) == s) return &t;
    return nullptr;
}

const SpriteDraw* DrawList::findSprite(const GameObject& source) const {
    for (const SpriteDraw& s : sprites_)
        if (s.source == &source) return &s;
    return nullptr;
}

bool DrawList::draws(const GameObject& source) const {
    return orderOf(source) >= 0;
}

// Scans from the front and returns the position of the first command made for `source`, so a lower
// result is drawn earlier. An object with several commands is reported at its first one, and -1
// means it has none.
int DrawList::orderOf(const GameObject& source) const {
    for (size_t i = 0; i < commands_.size(); ++i) {
        const DrawCommand& c = commands_[i];
        const GameObject* s = nullptr;
        switch (c.op) {
        case DrawOp::BeginCamera:
            s = cameras_[c.index].source;
            break;
        case DrawOp::BeginCanvas:
            s = canvases_[c.index].source;
            break;
        case DrawOp::Mesh:
            s = meshes_[c.index].source;
            break;
        case DrawOp::Sprite:
            s = sprites_[c.index].source;
            break;
        case DrawOp::Particles:
            s = particleDraws_[c.index].source;
            break;
        case DrawOp::Text:
            s = texts_[c.index].source;
            break;
        case DrawOp::PushClip:
            s = clips_[c.index].source;
            break;
        // s stays null here and matches nothing; the clip's source was already compared at its
        // PushClip.
        case DrawOp::PopClip:
            break;
        }
        if (s == &source) return static_cast<int>(i);
    }
    return -1;
}

namespace {
template <class T> void copyWithRoom(std::vector<T>& to, const std::vector<T>& from) {
    // Reserves the source's capacity, not just its size, so later growth also fits: copying 900
    // items from a vector with room for 1024 into one with room for 512 reserves 1024.
    if (to.capacity() < from.size()) to.reserve(from.capacity());
    to.assign(from.begin(), from.end());
}
} // namespace

void DrawList::copyKeepingRoom(const DrawList& other) {
    // Assigning a vector from its own range is not allowed, so a self-copy must stop here.
    if (this == &other) return;
    copyWithRoom(commands_, other.commands_);
    copyWithRoom(cameras_, other.cameras_);
    copyWithRoom(canvases_, other.canvases_);
    copyWithRoom(meshes_, other.meshes_);
    copyWithRoom(sprites_, other.sprites_);
    copyWithRoom(particleDraws_, other.particleDraws_);
    copyWithRoom(particles_, other.particles_);
    copyWithRoom(texts_, other.texts_);
    copyWithRoom(clips_, other.clips_);
    copyWithRoom(clipStack_, other.clipStack_);
    copyWithRoom(text_, other.text_);
}

// Compares the stores as they lie, so two lists that draw the same but stored their strings in
// another order count as different. clipStack_ is left out, being building state only.
bool DrawList::sameAs(const DrawList& other) const {
    return commands_ == other.commands_ && cameras_ == other.cameras_ &&
           canvases_ == other.canvases_ && meshes_ == other.meshes_ && sprites_ == other.sprites_ &&
           particleDraws_ == other.particleDraws_ && particles_ == other.particles_ &&
           texts_ == other.texts_ && clips_ == other.clips_ && text_ == other.text_;
}

namespace {

// Whether two commands at the same place of two lists draw the same: their values equal, their
// strings equal by text (a string's place in the store moves when an earlier one changes).
struct SameCommand {
    const DrawList& a;
    const DrawList& b;

    bool strings(DrawString x, DrawString y) const { return a.str(x) == b.str(y); }
    bool operator()(const DrawCommand& c, const DrawCommand& d) const {
        if (c.op != d.op) return false;
        switch (c.op) {
        case DrawOp::BeginCamera:
            return a.cameras()[c.index] == b.cameras()[d.index];
        case DrawOp::BeginCanvas:
            return a.canvases()[c.index] == b.canvases()[d.index];
        case DrawOp::Mesh: {
            // Works on a copy so that, once the texts are known to match, the string positions can
            // be overwritten with the other list's. The final comparison then turns on the
            // remaining fields, even if the same texture name lies at 0 in one store and at 6 in
            // the other.
            MeshDraw x = a.meshes()[c.index];
            const MeshDraw& y = b.meshes()[d.index];
            if (!strings(x.texture, y.texture) || !strings(x.material, y.material)) return false;
            x.texture = y.texture;
            x.material = y.material;
            return x == y;
        }
        case DrawOp::Sprite: {
            SpriteDraw x = a.sprites()[c.index];
            const SpriteDraw& y = b.sprites()[d.index];
            if (!strings(x.spriteName, y.spriteName) || !strings(x.texture, y.texture))
                return false;
            x.spriteName = y.spriteName;
            x.texture = y.texture;
            return x == y;
        }
        case DrawOp::Particles: {
            ParticleDraw x = a.particleSystems()[c.index];
            const ParticleDraw& y = b.particleSystems()[d.index];
            // The counts must agree before the ranges are compared, because std::equal reads
            // x.count particles from both lists.
            if (x.count != y.count || !strings(x.texture, y.texture)) return false;
            const auto px = a.particles().begin() + x.first;
            const auto py = b.particles().begin() + y.first;
            if (!std::equal(px, px + x.count, py)) return false;
            x.texture = y.texture;
            // Where the range starts depends on the particles added before it, so it is evened out
            // like the string positions.
            x.first = y.first;
            return x == y;
        }
        case DrawOp::Text: {
            TextDraw x = a.texts()[c.index];
            const TextDraw& y = b.texts()[d.index];
            if (!strings(x.text, y.text) || !strings(x.font, y.font)) return false;
            x.text = y.text;
            x.font = y.font;
            return x == y;
        }
        case DrawOp::PushClip:
        case DrawOp::PopClip:
            // Clips are compared by index as well as by value, so an extra clip earlier in one
            // list makes the later ones differ.
            return c.index == d.index && a.clips()[c.index] == b.clips()[d.index];
        }
        return false;
    }
};

} // namespace

// The result is also the index of the first difference. If a list of 8 commands matches the start
// of a list of 10, it is 8, so lists draw the same only when it equals both sizes.
std::size_t DrawList::sameLeadingCommands(const DrawList& other) const {
    const SameCommand same{*this, other};
    const std::size_t n = std::min(commands_.size(), other.commands_.size());
    std::size_t i = 0;
    while (i < n && same(commands_[i], other.commands_[i]))
        ++i;
    return i;
}

// A place beyond the end of either list counts as different. Only this one command is compared,
// not the camera, canvas or clips opened before it.
bool DrawList::sameCommandAt(std::size_t i, const DrawList& other) const {
    return i < commands_.size() && i < other.commands_.size() &&
           SameCommand{*this, other}(commands_[i], other.commands_[i]);
}

} // namespace engine
