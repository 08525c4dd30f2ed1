// User-interface widgets as plain data models: a canvas with a pixel size, rectangles (size,
// pivot, anchored position), texts, images (sprite, colour, fill amount, native size), buttons
// with click listeners and pointer notifications, scroll content, and the event system that turns
// the first touch into pointer down / up / click on the top-most widget under it. Nothing here
// draws: a rendering backend reads these models.
//
// Coordinates: a widget's world position is its pivot point in canvas units, origin at the bottom
// left of the canvas. A canvas object sits at the centre of its pixel size, so a child with
// anchored position (0, 0) is centred on the screen. The anchored position is the local position
// relative to the parent's pivot point (every anchor at the parent's pivot).
#pragma once

#include "engine/behaviour.h"
#include "engine/graphic_types.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/tween.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Sprite;

// ---- pointer notifications: a component implements the ones it wants to receive. The event
// system sends each to the first object, from the widget hit upwards through its parents, that has
// a live receiver of that kind, and calls every such receiver on that object.
class PointerDownHandler {
public:
    virtual ~PointerDownHandler() = default;
    virtual void onPointerDown(Vec2 screenPosition) = 0;
};
class PointerUpHandler {
public:
    virtual ~PointerUpHandler() = default;
    virtual void onPointerUp(Vec2 screenPosition) = 0;
};
class PointerClickHandler {
public:
    virtual ~PointerClickHandler() = default;
    virtual void onPointerClick(Vec2 screenPosition) = 0;
};

// A receiver of drags: a press that moved further than EventSystem::kDragThresholdPoints from
// where it began. Positions and deltas are in screen pixels; the first delta is the whole way
// from the press, so what is dragged follows the finger from where it went down.
class DragHandler {
public:
    virtual ~DragHandler() = default;
    virtual void onBeginDrag(Vec2 /*screenPosition*/) {}
    virtual void onDrag(Vec2 screenPosition, Vec2 screenDelta) = 0;
    virtual void onEndDrag(Vec2 /*screenPosition*/) {}
};

// The rectangle of a widget (beside the object's transform, which holds its position).
class RectTransform : public Component {
public:
    ComponentKind kind() const override { return ComponentKind::RectTransform; }
    Vec2 sizeDelta{100, 100}; // width and height in canvas units
    Vec2 pivot{0.5f, 0.5f};   // fractions of the size; (0.5, 1) is the top centre

    Vec2 anchoredPosition() const;
    void setAnchoredPosition(Vec2 p); // keeps the local z
    // The rectangle in canvas units, from the world position, pivot, size and world scale.
    Rect worldRect() const;
};

// The root of a user interface. Its pixel size converts viewport positions to canvas positions.
class Canvas : public Component {
public:
    ComponentKind kind() const override { return ComponentKind::Canvas; }
    // Sets the size and centres the canvas object on it (adds a RectTransform when missing).
    void setPixelSize(Vec2 size);
    Vec2 pixelSize() const { return pixelSize_; }
    int sortingOrder = 0; // a higher order is above a lower one

private:
    Vec2 pixelSize_{1080, 1920};
};

// Base of everything drawn: a colour and whether touches stop at it.
class Graphic : public Behaviour {
public:
    ComponentKind kind() const override { return ComponentKind::Graphic; }
    Color color{1, 1, 1, 1};
    bool raycastTarget = true;
    // The widget's rectangle (none without a RectTransform on the same object).
    RectTransform* rectTransform() const { return getComponent<RectTransform>(); }
};

class Text : public Graphic {
public:
    static constexpr const char* kDefaultFont = "DejaVuSans";

    std::string text;
    int fontSize = 32;               // canvas units
    std::string font = kDefaultFont; // by name; a rendering backend maps it to a font file
    TextAnchor alignment = TextAnchor::UpperLeft;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
    float lineSpacing = 1;
};

// A picture. Filled images show only the part their fill amount gives (a bar, a countdown ring);
// simple ones show all of it whatever the fill amount.
class Image : public Graphic {
public:
    std::shared_ptr<const Sprite> sprite;
    ImageType type = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    int fillOrigin = 0; // see FillMethod
    bool fillClockwise = true;
    float fillAmount() const { return fillAmount_; }
    void setFillAmount(float v) { fillAmount_ = clamp01(v); } // 0..1
    // Gives the rectangle the sprite's size in pixels; without a sprite, 100 x 100.
    void setNativeSize();

private:
    float fillAmount_ = 1;
};

// Listeners called in the order they were added.
class UnityEventList {
public:
    void addListener(std::function<void()> fn) { listeners_.push_back(std::move(fn)); }
    void removeAllListeners() { listeners_.clear(); }
    size_t listenerCount() const { return listeners_.size(); }
    // A listener added by a listener is first called by the next invoke.
    void invoke() const;

private:
    std::vector<std::function<void()>> listeners_;
};

// A pressable widget. A click (a touch that begins and ends on it) calls the listeners while the
// button is interactable and active.
class Button : public Behaviour,
               public PointerDownHandler,
               public PointerUpHandler,
               public PointerClickHandler {
public:
    UnityEventList onClick;
    bool interactable = true;

    // Presses the button as a click would (tests and bots without a touch position).
    void click();
    bool pressed() const { return pressed_; }

    void onPointerDown(Vec2) override { pressed_ = true; }
    void onPointerUp(Vec2) override { pressed_ = false; }
    void onPointerClick(Vec2) override { click(); }

private:
    bool pressed_ = false;
};

// A scroll view: the content rectangle moves inside the view; 1 is the top, 0 the bottom. The
// view's rectangle (the object's own) clips what its descendants draw and where they take
// touches.
class ScrollRect : public Behaviour {
public:
    ComponentKind kind() const override { return ComponentKind::Clip; }
    Ref<RectTransform> content;
    bool vertical = true;
    bool horizontal = false;
    float verticalNormalizedPosition = 1;
    float horizontalNormalizedPosition = 0;
};

// Cuts the drawing (and the touches) of the object's descendants to its rectangle.
class RectMask : public Behaviour {
public:
    ComponentKind kind() const override { return ComponentKind::Clip; }
};

// Turns the first touch into pointer notifications, as on a phone. One per scene; the scene
// recipes add it.
//   - A press sends pointer down at once to the widget under it.
//   - While the finger stays within kDragThresholdPoints of where it went down, the press holds:
//     releasing it sends pointer up, and a click when it ends on the same click receiver it
//     began on (a tap may wobble a little).
//   - Once it moves further, the press is cancelled (pointer up, and no click whatever happens
//     next, also when it comes back to its start) and the touch drags the nearest drag receiver:
//     from the widget pressed upwards, or, when the press hit no widget, the top-most receiver
//     whose rectangle holds the press.
class EventSystem : public Behaviour {
public:
    // How far a press may wander and still click. In points, so it is the same finger's way at
    // every window size and pixel density.
    static constexpr float kDragThresholdPoints = 10;

    // The top-most active graphic under a screen position that takes touches, or none: canvases
    // by sorting order, inside a canvas the later drawn (later in the hierarchy) wins, and a
    // widget cut away by a scroll view or mask is not hit where it is cut away. The walk is the
    // draw list's (engine/ui_walk.h): what is drawn on top is what is hit.
    static GameObject* raycast(const Runtime& rt, Vec2 screenPosition);
    // Sends a notification as a touch would (to the first receiving object from `hit` upwards).
    static bool sendPointerDown(GameObject& hit, Vec2 screenPosition);
    static bool sendPointerUp(GameObject& hit, Vec2 screenPosition);
    static bool sendPointerClick(GameObject& hit, Vec2 screenPosition);

protected:
    void update() override;

private:
    void moveTo(Vec2 position);

    Ref<GameObject> pressedOn_;  // the object the first touch began on
    Ref<GameObject> dragTarget_; // the object the touch drags, once it drags
    int fingerId_ = -1;
    Vec2 pressedAt_, lastPosition_;
    bool dragging_ = false;
};

namespace tween {
// Fill amount of an image to `to` over `duration` seconds.
Tween fillAmount(Image& image, float to, double duration);
// Colour of an image or text to `to`.
Tween color(Graphic& graphic, Color to, double duration);
// Only the opacity of an image or text.
Tween fade(Graphic& graphic, float alpha, double duration);
} // namespace tween

// The middle of a widget's rectangle in screen pixels (where a finger taps it).
Vec2 ScreenCentre(const GameObject& widget);

} // namespace engine
