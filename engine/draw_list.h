// The draw list: what one frame shows, as backend-neutral commands. The engine rebuilds it every
// frame in the render stage and hands it to the presenter (engine/presenter.h); a window backend
// draws it, the null presenter keeps it so headless tests can say what a player would see.
//
// Order. `commands()` is the drawing order, back to front:
//   1. the world: one BeginCamera per active camera, lower `depth` first (then creation order);
//      after each, that camera's meshes (active renderers with a mesh, creation order), world
//      sprites (sprite renderers, lower sorting order first, then creation order) and particle
//      systems (creation order). Depth within a camera pass is the backend's to resolve
//      (z-buffer or sorting); the list order only settles equal depths.
//   2. the user interface: one BeginCanvas per active canvas, lower sorting order first (then
//      creation order); after each, its widgets in hierarchy order (parent before children,
//      children in sibling order), so later commands lie on top. This is the order the event
//      system's raycast uses, walked by the same code (engine/ui_walk.h): the top-most thing
//      drawn is the thing a touch hits.
//   PushClip / PopClip pairs bracket the widgets of a scroll view or mask; a pushed rectangle is
//   already cut to the enclosing one, so a backend sets it as it stands. Widgets entirely
//   outside the current clip rectangle are left out of the list.
//
// Units. World commands are in world units with the camera's view and projection
// (engine/matrix.h). UI commands are in canvas units, origin at the bottom left of the canvas,
// `CanvasPass::size` wide and high; a backend scales that to its window.
//
// Lifetime. The list is cleared and rebuilt every frame. Strings (`DrawString`) live in the
// list's own text store and read through `str()`; they and the `source` pointers are valid until
// the next build. Meshes and sprites are held by shared pointer, so they outlive a scene change
// while a list still names them. A list keeps its storage between builds: once a scene has been
// shown for a frame, rebuilding it allocates nothing. Copying a list (as the null presenter does)
// copies the text store with it. Frame thread only.
#pragma once

#include "engine/graphic_types.h"
#include "engine/math.h"
#include "engine/matrix.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace engine {

class GameObject;
class Mesh;
class Sprite;

// A string in the list's text store; read it with `DrawList::str`.
struct DrawString {
    std::uint32_t offset = 0, size = 0;
    bool empty() const { return size == 0; }
    bool operator==(const DrawString&) const = default;
};

enum class DrawOp : std::uint8_t {
    BeginCamera, // index into cameras(): the following world commands use this camera
    BeginCanvas, // index into canvases(): the following UI commands lie on this canvas
    Mesh,        // index into meshes()
    Sprite,      // index into sprites()
    Particles,   // index into particleSystems()
    Text,        // index into texts()
    PushClip,    // index into clips()
    PopClip,     // index into clips(): the rectangle it ends
};

struct DrawCommand {
    DrawOp op;
    std::uint32_t index;
    bool operator==(const DrawCommand&) const = default;
};

// One camera of the world: what it sees and how its part of the screen starts.
struct CameraPass {
    Mat4 view;                 // world to camera
    Mat4 projection;           // camera to clip space (see engine/matrix.h)
    Vec3 position{};           // the camera's world position
    Rect viewport{0, 0, 1, 1}; // fractions of the screen, origin bottom left
    CameraClear clear = CameraClear::SolidColor;
    Color clearColor{0, 0, 0, 1};
    float nearPlane = 0.3f, farPlane = 1000;
    const GameObject* source = nullptr;
    bool operator==(const CameraPass&) const = default;
};

// One canvas of the user interface.
struct CanvasPass {
    Vec2 size{1080, 1920}; // canvas units covering the whole screen
    int sortingOrder = 0;
    const GameObject* source = nullptr;
    bool operator==(const CanvasPass&) const = default;
};

// A mesh in the world: its renderer's material on the mesh's vertices.
struct MeshDraw {
    std::shared_ptr<const Mesh> mesh;
    Mat4 world;               // object to world
    Color color{1, 1, 1, 1};  // the material's colour (times the vertex colours)
    DrawString texture;       // the material's main texture by name; empty: none
    DrawString material;      // the material's name
    std::uint32_t camera = 0; // index into cameras()
    const GameObject* source = nullptr;
    bool operator==(const MeshDraw&) const = default;
};

enum class SpriteSpace : std::uint8_t { Canvas, World };

// A picture: a UI image on a canvas, or a sprite renderer's quad in the world.
struct SpriteDraw {
    SpriteSpace space = SpriteSpace::Canvas;
    Rect rect;       // Canvas: the widget's rectangle in canvas units
    Vec3 corners[4]; // World: bottom left, top left, top right, bottom right, in world units
    std::shared_ptr<const Sprite> sprite; // none: a plain rectangle of `color`
    DrawString spriteName;                // the sprite's name; empty without a sprite
    DrawString texture;                   // its texture's name
    Rect uv{0, 0, 1, 1}; // the sprite's part of its texture in fractions: x from the left, y from
                         // the top row, (x, y) the corner shown at the rectangle's top left
    Color color{1, 1, 1, 1};
    ImageType type = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    int fillOrigin = 0; // see FillMethod
    bool fillClockwise = true;
    float fillAmount = 1;   // 0..1, used when `type` is Filled
    int sortingOrder = 0;   // World: the sprite renderer's order
    std::uint32_t pass = 0; // index into canvases() (Canvas) or cameras() (World)
    std::int32_t clip = -1; // index into clips() of the rectangle it is cut to; -1: none
    float rotation = 0;     // Canvas: degrees counter-clockwise about `pivot` (the widget's turn)
    Vec2 pivot{};           // Canvas: the point it turns about, in canvas units
    const GameObject* source = nullptr;

    // Canvas: the rectangle's corners as shown, turned about the pivot (bottom left, top left,
    // top right, bottom right before the turn).
    void canvasCorners(Vec2 (&out)[4]) const;
    bool operator==(const SpriteDraw&) const = default;
};

// One live particle, drawn as a square facing the camera.
struct Particle {
    Vec3 position{};
    float size = 0.1f; // world units
    Color color{1, 1, 1, 1};
    bool operator==(const Particle&) const = default;
};

// The live particles of one particle system: particles()[first, first + count).
struct ParticleDraw {
    std::uint32_t first = 0, count = 0;
    std::shared_ptr<const Sprite> sprite; // none: plain squares
    DrawString texture;
    std::uint32_t camera = 0;
    const GameObject* source = nullptr;
    bool operator==(const ParticleDraw&) const = default;
};

// A text widget.
struct TextDraw {
    DrawString text;
    DrawString font;     // the font's name; a backend maps it to a font file
    float fontSize = 32; // canvas units
    TextAnchor alignment = TextAnchor::UpperLeft;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
    float lineSpacing = 1; // times the font's line height
    Color color{1, 1, 1, 1};
    Rect rect;              // canvas units
    std::uint32_t pass = 0; // index into canvases()
    std::int32_t clip = -1; // index into clips(); -1: none
    const GameObject* source = nullptr;
    bool operator==(const TextDraw&) const = default;
};

// A clip rectangle in canvas units (already cut to the enclosing one).
struct ClipDraw {
    Rect rect;
    std::uint32_t pass = 0;   // index into canvases()
    std::int32_t parent = -1; // the enclosing clip; -1: none
    const GameObject* source = nullptr;
    bool operator==(const ClipDraw&) const = default;
};

class DrawList {
public:
    // ---- building (the engine's render stage; tests may build lists by hand)
    void clear();
    std::uint32_t beginCamera(const CameraPass& pass);
    std::uint32_t beginCanvas(const CanvasPass& pass);
    void addMesh(MeshDraw draw);
    void addSprite(SpriteDraw draw);
    void addParticles(ParticleDraw draw, std::span<const Particle> particles);
    // The particles are written in place (size them once, then fill them in).
    std::span<Particle> addParticles(ParticleDraw draw, std::uint32_t count);
    void addText(TextDraw draw);
    // Returns the clip's index; the rectangle is stored cut to the current clip.
    std::int32_t pushClip(Rect rect, const GameObject* source = nullptr);
    void popClip();
    // The clip commands now apply to (-1: none) and its rectangle.
    std::int32_t currentClip() const { return clipStack_.empty() ? -1 : clipStack_.back(); }
    // Copies a string into the text store.
    DrawString store(std::string_view s);
    // Becomes a copy of `other`, each store taking at least `other`'s room when it must grow:
    // a copy made every frame then grows only when the list it copies does (geometrically),
    // not at every new largest frame.
    void copyKeepingRoom(const DrawList& other);

    // ---- reading
    const std::vector<DrawCommand>& commands() const { return commands_; }
    std::string_view str(DrawString s) const {
        return s.size ? std::string_view(text_.data() + s.offset, s.size) : std::string_view();
    }
    const std::vector<CameraPass>& cameras() const { return cameras_; }
    const std::vector<CanvasPass>& canvases() const { return canvases_; }
    const std::vector<MeshDraw>& meshes() const { return meshes_; }
    const std::vector<SpriteDraw>& sprites() const { return sprites_; }
    const std::vector<ParticleDraw>& particleSystems() const { return particleDraws_; }
    const std::vector<Particle>& particles() const { return particles_; }
    const std::vector<TextDraw>& texts() const { return texts_; }
    const std::vector<ClipDraw>& clips() const { return clips_; }
    bool empty() const { return commands_.empty(); }
    // Whether both lists show the same frame: the same commands with the same values and the
    // same pictures and meshes (by identity, not by their pixels).
    bool sameAs(const DrawList& other) const;
    // How many commands from the first draw the same in both lists (each command's values the
    // same, strings by their text, pictures and meshes by identity).
    std::size_t sameLeadingCommands(const DrawList& other) const;
    // Whether command i draws the same in both lists (false where either has none).
    bool sameCommandAt(std::size_t i, const DrawList& other) const;

    // ---- questions tests ask
    // The first text command showing exactly `s`, or none.
    const TextDraw* findText(std::string_view s) const;
    // Whether any command was emitted for that object (a widget, renderer, camera or canvas).
    bool draws(const GameObject& source) const;
    // The first sprite command of that object, or none.
    const SpriteDraw* findSprite(const GameObject& source) const;
    // Position in commands() of the first command of that object; -1 when it is not drawn.
    int orderOf(const GameObject& source) const;

private:
    std::vector<DrawCommand> commands_;
    std::vector<CameraPass> cameras_;
    std::vector<CanvasPass> canvases_;
    std::vector<MeshDraw> meshes_;
    std::vector<SpriteDraw> sprites_;
    std::vector<ParticleDraw> particleDraws_;
    std::vector<Particle> particles_;
    std::vector<TextDraw> texts_;
    std::vector<ClipDraw> clips_;
    std::vector<std::int32_t> clipStack_;
    std::vector<char> text_;
};

} // namespace engine
