// The draw-list builder (in progress: the world and interface walks follow).
#include "engine/draw_builder.h"

namespace engine {

void DrawBuilder::build(const Runtime&, DrawList& out) {
    out.clear();
}

} // namespace engine
