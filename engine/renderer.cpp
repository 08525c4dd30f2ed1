// Sprite renderer colour tween.
#include "engine/renderer.h"

namespace engine::tween {

// Both lambdas hold the renderer by reference, so the tween changes its live colour, not a copy.
Tween color(SpriteRenderer& renderer, Color to, double duration) {
    return colorTo(
        renderer, &renderer, [&renderer] { return renderer.color; },
        [&renderer](Color c) { renderer.color = c; }, to, duration);
}

} // namespace engine::tween
