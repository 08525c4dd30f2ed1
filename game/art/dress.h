// Putting the game's meshes on scene objects: a renderer with a mesh on an object, or a child
// that carries one. Scene recipes call these to give their objects a look.
#pragma once

#include "engine/math.h"
#include "game/art/meshes.h"

#include <string>

namespace engine {
class GameObject;
class Renderer;
} // namespace engine

namespace art {

// The object's renderer (added when missing) shows `mesh` in `tint`.
engine::Renderer& Dress(engine::GameObject& go, MeshRef mesh, engine::Color tint = {1, 1, 1, 1});
// A new child of `parent` at `local` that shows `mesh`.
engine::GameObject& DressedPart(engine::GameObject& parent, const std::string& name, MeshRef mesh,
                                engine::Vec3 local = {}, engine::Color tint = {1, 1, 1, 1});

} // namespace art
