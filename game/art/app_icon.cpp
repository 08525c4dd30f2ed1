// Painting the application icon.
#include "game/art/app_icon.h"

#include "game/art/painter.h"
#include "game/art/sprites.h"

#include <string>

namespace art {

using engine::Color;
using engine::Vec2;

std::shared_ptr<const engine::Sprite> AppIconSprite(int size) {
    using namespace shape;
    Painter p(size, size);
    const float s = static_cast<float>(size);
    const auto at = [s](float x, float y) { return Vec2{x * s, y * s}; };

    const Shape tile = roundedBox(at(0.5f, 0.5f), at(0.46f, 0.46f), 0.2f * s);
    p.gradient(tile, palette::kNavy, {0.2f, 0.36f, 0.78f, 1});

    // The track from the bottom edge to the horizon, in the stadium's track colour, with the
    // lane lines meeting far away and a beat line across it on every beat, closer as they go.
    const float bottom = 0.04f, horizon = 0.56f;
    const float lanes[] = {0.1f, 0.36f, 0.64f, 0.9f};
    const auto far = [](float x) { return 0.5f + (x - 0.5f) * 0.14f; };
    p.fill(intersect(tile, polygon({at(lanes[0], bottom), at(lanes[3], bottom),
                                    at(far(lanes[3]), horizon), at(far(lanes[0]), horizon)})),
           {0.85f, 0.38f, 0.3f, 1});
    for (float x : lanes)
        p.fill(intersect(tile, segment(at(x, bottom), at(far(x), horizon), 0.018f * s)),
               palette::kWhite);
    for (float t : {0.18f, 0.42f, 0.6f, 0.73f, 0.82f}) {
        const float y = bottom + (horizon - bottom) * t;
        const float half = 0.4f * (1 - t * 0.86f);
        p.fill(segment(at(0.5f - half, y), at(0.5f + half, y), (0.03f - 0.02f * t) * s),
               palette::kGold);
    }

    // The star a runner takes on the beat.
    const Vec2 centre = at(0.5f, 0.75f);
    p.fill(star(centre, 0.2f * s, 0.085f * s), {0.75f, 0.6f, 0.09f, 1});
    p.fill(star({centre.x, centre.y + 0.012f * s}, 0.17f * s, 0.072f * s), palette::kGold);
    return p.sprite("app_icon_" + std::to_string(size));
}

} // namespace art
