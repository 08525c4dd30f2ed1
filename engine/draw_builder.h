// Builds a frame's draw list from the scene (see engine/draw_list.h for the order it emits).
// Holds its scratch storage between frames, so a steady scene is walked without allocating.
#pragma once

#include "engine/draw_list.h"

namespace engine {

class Runtime;

class DrawBuilder {
public:
    void build(const Runtime& rt, DrawList& out);
};

} // namespace engine
