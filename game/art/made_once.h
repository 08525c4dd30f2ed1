// Pictures and meshes are made once per name and shared for the life of the program: the first
// request makes it, later ones get the same object. Names carry the parameters that shape the
// thing (`ColourKey` writes a colour into a name). Frame thread only.
#pragma once

#include "engine/math.h"

#include <cmath>
#include <map>
#include <memory>
#include <string>

namespace art {

inline std::string ColourKey(engine::Color c) {
    const auto v = [](float f) { return std::to_string(std::lround(f * 255.0f)); };
    return v(c.r) + "_" + v(c.g) + "_" + v(c.b) + "_" + v(c.a);
}

// The thing named `name`, made by `make()` the first time.
template <typename T, typename Make>
std::shared_ptr<const T> MadeOnce(const std::string& name, Make&& make) {
    static std::map<std::string, std::shared_ptr<const T>> made;
    if (auto it = made.find(name); it != made.end()) return it->second;
    std::shared_ptr<const T> thing = make();
    made.emplace(name, thing);
    return thing;
}

} // namespace art
