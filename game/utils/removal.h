// Removal decided by a behaviour while it is being created (in awake): a duplicate single instance
// that takes itself away. Inside a frame it happens at once (the engine applies object destroys at
// the end of the frame). Outside a frame, and outside a scene being built, the engine would free
// the behaviour while its creation is still on the stack, so there the removal waits for the next
// frame's delayed calls; until then the behaviour stays inert (it never registered anywhere).
#pragma once

#include "engine/behaviour.h"

namespace Kestrune::Utils {

enum class Removal {
    Component,       // the behaviour only; its scene object stays
    Object,          // the whole scene object, at the engine's end of frame
    ObjectImmediate, // the whole scene object, at once
};

void RemoveAtCreation(engine::Behaviour& self, Removal what);

} // namespace Kestrune::Utils
