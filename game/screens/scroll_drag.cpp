// ScrollDrag: vertical dragging of scroll content.
#include "game/screens/scroll_drag.h"

#include "engine/runtime.h"
#include "engine/screen.h"
#include "engine/ui.h"

#include <algorithm>

namespace {

// Canvas units per screen pixel, vertically, for the canvas above `go`.
float canvasUnitsPerPixel(engine::GameObject& go) {
    // The nearest canvas wins, starting with `go` itself; with none above it the factor is 1, one
    // unit per pixel. A canvas 1920 high on a screen 960 pixels high gives 2.
    for (engine::GameObject* g = &go; g; g = g->parent())
        if (auto* canvas = g->getComponent<engine::Canvas>())
            return canvas->pixelSize().y / static_cast<float>(engine::Screen::height());
    return 1.0f;
}

} // namespace

void ScrollDrag::Clamp() {
    auto* view = getComponent<engine::ScrollRect>();
    auto* viewRect = getComponent<engine::RectTransform>();
    engine::RectTransform* content = view ? view->content.get() : nullptr;
    if (!content || !viewRect) return;
    const float viewHeight = viewRect->sizeDelta.y;
    const float top = viewHeight * 0.5f; // content pivot at its top centre
    const float range = std::max(0.0f, content->sizeDelta.y - viewHeight);
    engine::Vec2 p = content->anchoredPosition();
    // A view 600 high with content 1000 high gives top 300 and range 400, so y stays within 300 to
    // 700, and y 400 reads as 0.75 below. Content shorter than the view has range 0: it is pinned
    // to the top, and the division is skipped.
    p.y = std::clamp(p.y, top, top + range);
    content->setAnchoredPosition(p);
    view->verticalNormalizedPosition = range > 0 ? 1.0f - (p.y - top) / range : 1.0f;
}

void ScrollDrag::onDrag(engine::Vec2, engine::Vec2 screenDelta) {
    auto* view = getComponent<engine::ScrollRect>();
    engine::RectTransform* content = view ? view->content.get() : nullptr;
    if (!content || !view->vertical) return;
    engine::Vec2 p = content->anchoredPosition();
    // The moved position is stored first because Clamp reads it back from the content.
    p.y += screenDelta.y * canvasUnitsPerPixel(gameObject());
    content->setAnchoredPosition(p);
    Clamp();
}
