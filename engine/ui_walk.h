// The one walk over the user interface, shared by the draw list and the event system's raycast,
// so what is drawn on top is what a touch hits.
//
// Order: the active canvases by sorting order (equal orders in creation order); inside a canvas,
// its object first, then children in sibling order, depth first. On each active object the
// visitor sees its active and enabled graphics in component order; an object with an active
// scroll view or mask then cuts its descendants to its rectangle (pushClip before them, popClip
// after; a clip nothing can show through skips them). A canvas inside another canvas is walked as a
// canvas of its own, not as part of the outer one.
#pragma once

#include "engine/object.h"
#include "engine/ui.h"

#include <cstdint>
#include <vector>

namespace engine {

class Runtime;

class UiWalk {
public:
    // The active canvases of `rt` in walking order. The list of canvases is looked for again
    // only when components were created since the last call; the result is valid until the next
    // call.
    const std::vector<Canvas*>& canvases(const Runtime& rt);

    // Visits one canvas. The visitor provides:
    //   void graphic(Graphic& g, const RectTransform* rect)   rect: none without one
    //   bool pushClip(GameObject& go, Rect rect)   rect in canvas units; false: nothing of the
    //                                              descendants can show, skip them (no popClip)
    //   void popClip()
    template <class V> static void walk(Canvas& canvas, V& visitor) {
        visit(canvas.gameObject(), visitor, true);
    }

private:
    template <class V> static void visit(GameObject& go, V& v, bool root) {
        if (!go.activeSelf()) return;
        const RectTransform* rect = nullptr;
        bool clips = false;
        for (const auto& c : go.components()) {
            if (!c->alive()) continue;
            switch (c->kind()) {
            case ComponentKind::RectTransform:
                if (!rect) rect = static_cast<const RectTransform*>(c.get());
                break;
            case ComponentKind::Canvas:
                if (!root) return; // walked on its own
                break;
            case ComponentKind::Clip:
                clips = clips || static_cast<const Behaviour*>(c.get())->isActiveAndEnabled();
                break;
            default:
                break;
            }
        }
        for (const auto& c : go.components())
            if (c->alive() && c->kind() == ComponentKind::Graphic) {
                auto* g = static_cast<Graphic*>(c.get());
                if (g->isActiveAndEnabled()) v.graphic(*g, rect);
            }
        clips = clips && rect;
        if (clips && !v.pushClip(go, rect->worldRect())) return;
        for (GameObject* ch : go.children())
            visit(*ch, v, false);
        if (clips) v.popClip();
    }

    std::vector<Ref<Canvas>> all_; // every canvas, creation order
    std::vector<Canvas*> active_;  // the active ones, walking order
    std::uint64_t seen_ = ~0ull;   // Component::createdCount() when all_ was gathered
    const Runtime* runtime_ = nullptr;
};

} // namespace engine
