// Meshes made in code: vertex positions, optional normals and per-vertex colours, triangle
// indices and the bounds of the positions. A mesh is immutable once made and shared by every
// renderer that shows it (and by the draw lists that name it), so a backend may cache whatever it
// builds from one mesh under its address for as long as it holds the pointer.
#pragma once

#include "engine/math.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// The box around a set of points.
struct Bounds {
    Vec3 min{}, max{};
    Vec3 center() const { return (min + max) * 0.5f; }
    Vec3 size() const { return max - min; }
    constexpr bool operator==(const Bounds&) const = default;
};

// What a mesh is made of; `Mesh::create` checks it.
struct MeshData {
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;          // empty, or one per position
    std::vector<Color> colors;          // empty, or one per position (multiplied with the material)
    std::vector<std::uint32_t> indices; // three per triangle, clockwise seen from the front
};

class Mesh {
public:
    // Checks the data (indices in range and a multiple of three, normals and colours empty or
    // one per position) and makes the mesh; none, with `error` set when given, otherwise.
    static std::shared_ptr<const Mesh> create(MeshData data, std::string name = {},
                                              std::string* error = nullptr);

    // Shapes used by scenes and tests. The box is centred on the origin with flat normals; the
    // quad lies in the x-y plane facing -z (towards a camera looking along +z).
    static std::shared_ptr<const Mesh> box(Vec3 size, Color color = {1, 1, 1, 1},
                                           std::string name = "Box");
    static std::shared_ptr<const Mesh> quad(Vec2 size, Color color = {1, 1, 1, 1},
                                            std::string name = "Quad");

    const std::string& name() const { return name_; }
    const std::vector<Vec3>& positions() const { return data_.positions; }
    const std::vector<Vec3>& normals() const { return data_.normals; }
    const std::vector<Color>& colors() const { return data_.colors; }
    const std::vector<std::uint32_t>& indices() const { return data_.indices; }
    size_t vertexCount() const { return data_.positions.size(); }
    size_t triangleCount() const { return data_.indices.size() / 3; }
    const Bounds& bounds() const { return bounds_; }

private:
    Mesh(MeshData data, std::string name);
    MeshData data_;
    std::string name_;
    Bounds bounds_;
};

} // namespace engine
