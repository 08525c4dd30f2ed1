// Renderers with meshes on scene objects.
#include "game/art/dress.h"

#include "engine/object.h"
#include "engine/renderer.h"

namespace art {

// Gives scene objects a mesh and a tint through one renderer; DressedPart creates a positioned
// child and passes it to Dress. A renderer already on the object is reused, so dressing it again
// replaces the mesh and the colour.
engine::Renderer& Dress(engine::GameObject& go, MeshRef mesh, engine::Color tint) {
    auto* renderer = go.getComponent<engine::Renderer>();
    if (!renderer) renderer = &go.addComponent<engine::Renderer>();
    renderer->mesh = std::move(mesh);
    renderer->material.color = tint;
    return *renderer;
}

engine::GameObject& DressedPart(engine::GameObject& parent, const std::string& name, MeshRef mesh,
                                engine::Vec3 local, engine::Color tint) {
    engine::GameObject& part = parent.createChild(name);
    part.transform().setLocalPosition(local);
    Dress(part, std::move(mesh), tint);
    return part;
}

} // namespace art
