// User-interface widget models, the pointer event system and the widget tweens.
#include "engine/ui.h"

#include "engine/draw_builder.h"
#include "engine/input.h"
#include "engine/runtime.h"
#include "engine/screen.h"
#include "engine/texture.h"
#include "engine/ui_walk.h"

#include <algorithm>

namespace engine {

// ---------------------------------------------------------------- rectangles

Vec2 RectTransform::anchoredPosition() const {
    Vec3 p = transform().localPosition();
    return {p.x, p.y};
}

void RectTransform::setAnchoredPosition(Vec2 p) {
    // Depth is read back first, so a move in the plane keeps z.
    Vec3 l = transform().localPosition();
    transform().setLocalPosition({p.x, p.y, l.z});
}

Rect RectTransform::worldRect() const {
    Vec3 pos = transform().position();
    Vec3 s = transform().lossyScale();
    // Absolute scale keeps the size positive for mirrored widgets. A 100 x 40 rect at (200, 100)
    // with a centred pivot and unit scale gives x = 150, y = 80. Rotation isn't taken into
    // account.
    float w = sizeDelta.x * std::abs(s.x), h = sizeDelta.y * std::abs(s.y);
    return {pos.x - pivot.x * w, pos.y - pivot.y * h, w, h};
}

void Canvas::setPixelSize(Vec2 size) {
    pixelSize_ = size;
    auto* rect = getComponent<RectTransform>();
    if (!rect) rect = &gameObject().addComponent<RectTransform>();
    rect->sizeDelta = size;
    rect->pivot = {0.5f, 0.5f};
    // With the pivot in the centre, placing it at half the size makes the canvas span from (0, 0)
    // to `size` at unit scale.
    transform().setPosition({size.x / 2, size.y / 2, 0});
}

void Image::setNativeSize() {
    auto* rect = rectTransform();
    if (!rect) return;
    if (sprite)
        rect->sizeDelta = {static_cast<float>(sprite->rect().width),
                           static_cast<float>(sprite->rect().height)};
    else
        rect->sizeDelta = {100, 100};
}

void UnityEventList::invoke() const {
    // The count is fixed up front, so listeners added during the call wait for the next invoke;
    // the second loop condition covers a list that shrinks meanwhile.
    const size_t n = listeners_.size();
    for (size_t i = 0; i < n && i < listeners_.size(); ++i) {
        auto fn = listeners_[i]; // a listener may clear the list
        if (fn) fn();
    }
}

void Button::click() {
    if (!interactable || !isActiveAndEnabled()) return;
    onClick.invoke();
}

// ---------------------------------------------------------------- event system

namespace {

bool receives(const Component& c) {
    if (!c.alive()) return false;
    if (auto* b = dynamic_cast<const Behaviour*>(&c)) return b->isActiveAndEnabled();
    // Components that aren't behaviours have no enabled state, so just their object's activity
    // counts.
    return c.gameObject().activeInHierarchy();
}

// Sends to every live receiver of kind H on the first object from `go` upwards that has one.
template <class H, class Call> bool bubble(GameObject* go, Call call) {
    for (; go; go = go->parent()) {
        // Receivers are collected before any is called, so a handler that adds or removes
        // components doesn't disturb the loop over them.
        std::vector<H*> receivers;
        for (auto& c : go->components())
            if (auto* h = dynamic_cast<H*>(c.get()); h && receives(*c)) receivers.push_back(h);
        if (receivers.empty()) continue;
        for (H* h : receivers)
            call(*h);
        return true;
    }
    return false;
}

template <class H> GameObject* receiverOf(GameObject* go) {
    // Climbs by the same rule as bubble, so the object found here is the one whose handlers bubble
    // would call. A null start gives null.
    for (; go; go = go->parent())
        for (auto& c : go->components())
            if (dynamic_cast<H*>(c.get()) && receives(*c)) return go;
    return nullptr;
}

// Finds the last widget drawn under a point that takes touches; where a scroll view or mask
// does not cover the point, nothing of its descendants is hit.
struct RaycastVisitor {
    Vec2 p;
    GameObject* hit = nullptr;

    void graphic(Graphic& g, const RectTransform* rect) {
        // Overwrites an earlier hit, so the widget visited last, which is drawn on top, wins.
        if (g.raycastTarget && rect && rect->worldRect().contains(p)) hit = &g.gameObject();
    }
    bool pushClip(GameObject&, Rect r) const { return r.contains(p); }
    void popClip() const {}
};

} // namespace

GameObject* EventSystem::raycast(const Runtime& rt, Vec2 screenPosition) {
    GameObject* top = nullptr;
    // Later canvases replace the hit of earlier ones; a canvas without a hit leaves it as it was.
    for (Canvas* canvas : rt.drawBuilder().ui().canvases(rt)) {
        // Screen pixels to this canvas's units.
        RaycastVisitor v;
        // On a screen 1920 wide with a canvas 960 wide, a touch at x = 1440 becomes 720.
        v.p = {screenPosition.x * canvas->pixelSize().x / static_cast<float>(Screen::width()),
               screenPosition.y * canvas->pixelSize().y / static_cast<float>(Screen::height())};
        UiWalk::walk(*canvas, v);
        if (v.hit) top = v.hit;
    }
    return top;
}

bool EventSystem::sendPointerDown(GameObject& hit, Vec2 p) {
    return bubble<PointerDownHandler>(&hit, [p](PointerDownHandler& h) { h.onPointerDown(p); });
}
bool EventSystem::sendPointerUp(GameObject& hit, Vec2 p) {
    return bubble<PointerUpHandler>(&hit, [p](PointerUpHandler& h) { h.onPointerUp(p); });
}
bool EventSystem::sendPointerClick(GameObject& hit, Vec2 p) {
    return bubble<PointerClickHandler>(&hit, [p](PointerClickHandler& h) { h.onPointerClick(p); });
}

namespace {

// The top-most object under `p` (screen pixels) with a live drag receiver and a rectangle that
// holds it, over every canvas in walking order.
struct DragTargetSearch {
    Vec2 p;
    GameObject* found = nullptr;
    void visit(GameObject& go, bool root) {
        if (!go.activeSelf()) return;
        if (!root && go.getComponent<Canvas>()) return; // walked on its own
        const auto* rect = go.getComponent<RectTransform>();
        if (rect && rect->worldRect().contains(p) && receiverOf<DragHandler>(&go) == &go)
            found = &go;
        for (GameObject* ch : go.children())
            visit(*ch, false);
    }
};

GameObject* dragTargetAt(const Runtime& rt, Vec2 screenPosition) {
    GameObject* top = nullptr;
    for (Canvas* canvas : rt.drawBuilder().ui().canvases(rt)) {
        DragTargetSearch s;
        s.p = {screenPosition.x * canvas->pixelSize().x / static_cast<float>(Screen::width()),
               screenPosition.y * canvas->pixelSize().y / static_cast<float>(Screen::height())};
        s.visit(canvas->gameObject(), true);
        if (s.found) top = s.found;
    }
    return top;
}

} // namespace

// Follows the finger to `position`: a press turns into a drag once it has gone past the
// threshold, and a drag hands each step to its receiver.
void EventSystem::moveTo(Vec2 position) {
    if (!dragging_) {
        const Vec2 way = position - pressedAt_;
        const float limit = Screen::pointsToPixels(kDragThresholdPoints);
        if (way.x * way.x + way.y * way.y <= limit * limit) return;
        dragging_ = true;
        GameObject* down = pressedOn_.get();
        pressedOn_ = nullptr; // the press is cancelled: no click from here on
        if (down) sendPointerUp(*down, position);
        GameObject* target =
            down && down->alive()
                ? receiverOf<DragHandler>(down)
                : (down ? nullptr : dragTargetAt(gameObject().runtime(), pressedAt_));
        dragTarget_ = target;
        if (target)
            bubble<DragHandler>(target, [this](DragHandler& h) { h.onBeginDrag(pressedAt_); });
        lastPosition_ = pressedAt_;
    }
    const Vec2 delta = position - lastPosition_;
    lastPosition_ = position;
    if (GameObject* target = dragTarget_.get(); target && (delta.x != 0 || delta.y != 0))
        bubble<DragHandler>(target,
                            [position, delta](DragHandler& h) { h.onDrag(position, delta); });
}

void EventSystem::update() {
    const Input& in = gameObject().runtime().input();
    if (in.touchCount() == 0) return;
    const Touch& t = in.getTouch(0);
    const Runtime& rt = gameObject().runtime();
    if (t.phase == TouchPhase::Began) {
        fingerId_ = t.fingerId;
        pressedAt_ = lastPosition_ = t.position;
        dragging_ = false;
        dragTarget_ = nullptr;
        GameObject* hit = raycast(rt, t.position);
        pressedOn_ = hit;
        if (hit) sendPointerDown(*hit, t.position);
        return;
    }
    if (t.fingerId != fingerId_) return;
    // A release may come with the last move of the finger: the move counts first.
    if (t.phase != TouchPhase::Canceled) moveTo(t.position);
    if (t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled) return;
    fingerId_ = -1;
    if (dragging_) {
        dragging_ = false;
        GameObject* target = dragTarget_.get();
        dragTarget_ = nullptr;
        if (target) bubble<DragHandler>(target, [&t](DragHandler& h) { h.onEndDrag(t.position); });
        return;
    }
    GameObject* down = pressedOn_.get();
    pressedOn_ = nullptr;
    if (!down) return;
    sendPointerUp(*down, t.position);
    if (t.phase != TouchPhase::Ended || !down->alive()) return;
    // A click goes to the receiver the touch began on, if it also ends on it.
    GameObject* now = raycast(rt, t.position);
    GameObject* clickTarget = receiverOf<PointerClickHandler>(down);
    if (clickTarget && receiverOf<PointerClickHandler>(now) == clickTarget)
        sendPointerClick(*clickTarget, t.position);
}

// ---------------------------------------------------------------- tweens

namespace tween {

// The image is both the bound object and the target, so the tween ends with the image and
// killTarget finds it by the image's address.
Tween fillAmount(Image& image, float to, double duration) {
    return floatTo(
        image, &image, [&image] { return image.fillAmount(); },
        [&image](float v) { image.setFillAmount(v); }, to, duration);
}

Tween color(Graphic& graphic, Color to, double duration) {
    return colorTo(
        graphic, &graphic, [&graphic] { return graphic.color; },
        [&graphic](Color c) { graphic.color = c; }, to, duration);
}

// Writes alpha alone, so changes made to red, green and blue during the fade are kept.
Tween fade(Graphic& graphic, float alpha, double duration) {
    return floatTo(
        graphic, &graphic, [&graphic] { return graphic.color.a; },
        [&graphic](float a) { graphic.color.a = a; }, alpha, duration);
}

} // namespace tween

Vec2 ScreenCentre(const GameObject& widget) {
    auto* rect = widget.getComponent<RectTransform>();
    if (!rect) return {};
    const Rect r = rect->worldRect();
    Vec2 centre{r.x + r.width / 2, r.y + r.height / 2};
    for (const GameObject* g = &widget; g; g = g->parent())
        if (auto* canvas = g->getComponent<Canvas>()) {
            centre.x *= static_cast<float>(Screen::width()) / canvas->pixelSize().x;
            centre.y *= static_cast<float>(Screen::height()) / canvas->pixelSize().y;
            break;
        }
    return centre;
}

} // namespace engine
