// Builds a frame's draw list from the scene (engine/draw_list.h gives the order it emits): the
// cameras with the world's renderers, sprite renderers and particle systems, then the canvases
// through the interface walk (engine/ui_walk.h). The lists of cameras and world drawables are
// gathered again only when components were created; the builder keeps its scratch storage, so a
// steady scene is walked without allocating.
#pragma once

#include "engine/draw_list.h"
#include "engine/object.h"
#include "engine/ui_walk.h"

#include <cstdint>
#include <vector>

namespace engine {

class Camera;
class ParticleEffect;
class Renderer;
class Runtime;
class SpriteRenderer;

class DrawBuilder {
public:
    void build(const Runtime& rt, DrawList& out);
    // The interface walk with its cached canvases (also the event system's).
    UiWalk& ui() { return ui_; }

private:
    void gather(const Runtime& rt);
    void buildWorld(DrawList& out);
    void buildInterface(const Runtime& rt, DrawList& out);

    UiWalk ui_;
    std::vector<Ref<Camera>> cameras_;
    std::vector<Ref<Renderer>> renderers_;
    std::vector<Ref<SpriteRenderer>> spriteRenderers_;
    std::vector<Ref<ParticleEffect>> particles_;
    std::uint64_t seen_ = ~0ull;
    const Runtime* runtime_ = nullptr;
    // Per-frame scratch.
    std::vector<Camera*> cameraOrder_;
    std::vector<SpriteRenderer*> spriteOrder_;
};

} // namespace engine
