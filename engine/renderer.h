// Renderer models: a material with its main texture (by name), the renderer of a mesh that wears
// it, and the sprite renderer of world-space pictures with its colour fade. The draw list
// (engine/draw_list.h) reads them; nothing draws here.
#pragma once

#include "engine/math.h"
#include "engine/object.h"
#include "engine/tween.h"

#include <memory>
#include <string>

namespace engine {

class Mesh;
class Sprite;

struct Material {
    std::string name;
    std::string mainTexture; // the texture's name; a rendering backend resolves it
    Color color{1, 1, 1, 1};
};

// The renderer of a mesh (a character, the pitch): its own material instance on a shared mesh.
// Without a mesh nothing is drawn.
class Renderer : public Component {
public:
    ComponentKind kind() const override { return ComponentKind::Renderer; }
    Material material;
    std::shared_ptr<const Mesh> mesh;
    bool enabled = true;
};

// A picture in the world (the stadium backdrop). A higher sorting order lies in front.
class SpriteRenderer : public Component {
public:
    ComponentKind kind() const override { return ComponentKind::SpriteRenderer; }
    std::shared_ptr<const Sprite> sprite;
    Color color{1, 1, 1, 1};
    int sortingOrder = 0;
    bool enabled = true;
};

namespace tween {
// Colour of a sprite renderer to `to` over `duration` seconds.
Tween color(SpriteRenderer& renderer, Color to, double duration);
} // namespace tween

} // namespace engine
