// ScrollDrag: vertical dragging of scroll content.
#include "game/screens/scroll_drag.h"

#include "engine/input.h"
#include "engine/runtime.h"
#include "engine/screen.h"
#include "engine/ui.h"

#include <algorithm>

namespace {

// Canvas units per screen pixel, vertically, for the canvas above `go`.
float canvasUnitsPerPixel(engine::GameObject& go) {
    // The search starts at the object itself and goes up, so the nearest enclosing canvas decides.
    // A canvas 1920 units high on a 960 pixel screen gives 2 units per pixel.
    for (engine::GameObject* g = &go; g; g = g->parent())
        if (auto* canvas = g->getComponent<engine::Canvas>())
            return canvas->pixelSize().y / static_cast<float>(engine::Screen::height());
    // Without a canvas above, one pixel counts as one unit.
    return 1.0f;
}

} // namespace

void ScrollDrag::Clamp() {
    auto* view = getComponent<engine::ScrollRect>();
    auto* viewRect = getComponent<engine::RectTransform>();
    engine::RectTransform* content = view ? view->content.get() : nullptr;
    if (!content || !viewRect) return;
    const float viewHeight = viewRect->sizeDelta.y;
    // With a view 800 high and content 2000 high, top is 400 and range 1200, so y stays within 400
    // to 1600. At y = 700 the normalised position is 1 - 300 / 1200 = 0.75.
    const float top = viewHeight * 0.5f; // content pivot at its top centre
    // Content shorter than the view gets a range of 0: it is pinned to the top, and the division
    // below is skipped.
    const float range = std::max(0.0f, content->sizeDelta.y - viewHeight);
    engine::Vec2 p = content->anchoredPosition();
    p.y = std::clamp(p.y, top, top + range);
    content->setAnchoredPosition(p);
    view->verticalNormalizedPosition = range > 0 ? 1.0f - (p.y - top) / range : 1.0f;
}

void ScrollDrag::lateUpdate() {
    const engine::Input& in = gameObject().runtime().input();
    if (in.touchCount() == 0) return;
    const engine::Touch& touch = in.getTouch(0);
    auto* view = getComponent<engine::ScrollRect>();
    auto* viewRect = getComponent<engine::RectTransform>();
    if (!view || !viewRect || !view->vertical) return;
    const float scale = canvasUnitsPerPixel(gameObject());
    switch (touch.phase) {
    case engine::TouchPhase::Began: {
        const engine::Vec2 p{touch.position.x * scale, touch.position.y * scale};
        // The finger is remembered only if it went down inside the view; -1 makes the later moves
        // of an outside touch fall through.
        fingerId_ = viewRect->worldRect().contains(p) ? touch.fingerId : -1;
        break;
    }
    case engine::TouchPhase::Moved:
        if (touch.fingerId != fingerId_) break;
        if (engine::RectTransform* content = view->content.get()) {
            engine::Vec2 p = content->anchoredPosition();
            p.y += touch.deltaPosition.y * scale;
            content->setAnchoredPosition(p);
            // Each move is clamped at once, which also updates the normalised position.
            Clamp();
        }
        break;
    case engine::TouchPhase::Ended:
    case engine::TouchPhase::Canceled:
        if (touch.fingerId == fingerId_) fingerId_ = -1;
        break;
    case engine::TouchPhase::Stationary:
        break;
    }
}
