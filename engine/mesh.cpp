// Mesh checking, bounds and the built-in shapes.
#include "engine/mesh.h"

#include <algorithm>

namespace engine {

// Turns raw vertex data into immutable meshes and builds a box and a quad. Each mesh passes
// through create(), which checks the arrays and only then moves them into this constructor, where
// the bounds grow from the first position to cover the rest. Without positions the bounds stay at
// zero. The two shapes fill a MeshData and take the same route, so the same checks apply to them.
Mesh::Mesh(MeshData data, std::string name) : data_(std::move(data)), name_(std::move(name)) {
    if (data_.positions.empty()) return;
    bounds_.min = bounds_.max = data_.positions.front();
    for (Vec3 p : data_.positions) {
        bounds_.min = {std::min(bounds_.min.x, p.x), std::min(bounds_.min.y, p.y),
                       std::min(bounds_.min.z, p.z)};
        bounds_.max = {std::max(bounds_.max.x, p.x), std::max(bounds_.max.y, p.y),
                       std::max(bounds_.max.z, p.z)};
    }
}

std::shared_ptr<const Mesh> Mesh::create(MeshData data, std::string name, std::string* error) {
    // Reads `name` by reference, so it must not be called once `name` has been moved into the
    // mesh.
    auto fail = [&](const char* why) -> std::shared_ptr<const Mesh> {
        if (error) *error = "Mesh \"" + name + "\": " + why;
        return nullptr;
    };
    size_t n = data.positions.size();
    if (data.indices.size() % 3 != 0) return fail("the index count is not a multiple of three");
    if (!data.normals.empty() && data.normals.size() != n)
        return fail("the normals are not one per position");
    if (!data.colors.empty() && data.colors.size() != n)
        return fail("the colours are not one per position");
    // With no positions n is 0 and any index fails, while a mesh with neither positions nor
    // indices passes.
    for (std::uint32_t i : data.indices)
        if (i >= n) return fail("an index lies beyond the positions");
    return std::shared_ptr<const Mesh>(new Mesh(std::move(data), std::move(name)));
}

std::shared_ptr<const Mesh> Mesh::box(Vec3 size, Color color, std::string name) {
    Vec3 h = size * 0.5f;
    // Each face: its normal and two in-face axes (u to the right, v up seen from outside).
    struct Face {
        Vec3 n, u, v;
    };
    // In each row u x v = -n, which makes the shared corner order below clockwise from outside;
    // negating one axis would turn that face inside out.
    const Face faces[6] = {
        {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}},
        {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
    };
    MeshData d;
    for (const Face& f : faces) {
        auto base = static_cast<std::uint32_t>(d.positions.size());
        Vec3 c = Vec3::scale(f.n, h);
        Vec3 u = Vec3::scale(f.u, h), v = Vec3::scale(f.v, h);
        // Corners are not shared between faces, since each needs its face's flat normal: 6 x 4 =
        // 24 vertices.
        for (Vec3 p : {c - u - v, c - u + v, c + u + v, c + u - v}) {
            d.positions.push_back(p);
            d.normals.push_back(f.n);
            d.colors.push_back(color);
        }
        // Two triangles over the face's four corners; the second face has base 4 and gets 4, 5, 6,
        // 4, 6, 7.
        for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
            d.indices.push_back(base + i);
    }
    return create(std::move(d), std::move(name));
}

std::shared_ptr<const Mesh> Mesh::quad(Vec2 size, Color color, std::string name) {
    float hx = size.x / 2, hy = size.y / 2;
    MeshData d;
    d.positions = {{-hx, -hy, 0}, {-hx, hy, 0}, {hx, hy, 0}, {hx, -hy, 0}};
    d.normals.assign(4, Vec3{0, 0, -1});
    d.colors.assign(4, color);
    d.indices = {0, 1, 2, 0, 2, 3};
    return create(std::move(d), std::move(name));
}

} // namespace engine
