// ScrollDrag: lets a vertical scroll view follow a drag. The event system hands it the drags
// that begin on the view's widgets (a press that moved past the drag threshold, which then
// clicks nothing) or on the view where no widget takes touches; the content follows the finger
// up and down, kept between its top edge at the top of the view and its bottom edge at the
// bottom of the view. The scroll view's normalised position follows (1 top, 0 bottom). Placed
// on the scroll view's object, beside its ScrollRect.
#pragma once

#include "engine/behaviour.h"
#include "engine/ui.h"

class ScrollDrag : public engine::Behaviour, public engine::DragHandler {
public:
    // Keeps the content inside its range (also after its size changed).
    void Clamp();

    void onDrag(engine::Vec2 screenPosition, engine::Vec2 screenDelta) override;
};
