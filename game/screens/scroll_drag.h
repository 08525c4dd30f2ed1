// ScrollDrag: lets a vertical scroll view follow the first touch. A touch that begins inside the
// view drags the content up and down, kept between its top edge at the top of the view and its
// bottom edge at the bottom of the view. The scroll view's normalised position follows (1 top,
// 0 bottom). Placed on the scroll view's object, beside its ScrollRect.
#pragma once

#include "engine/behaviour.h"

class ScrollDrag : public engine::Behaviour {
public:
    // Keeps the content inside its range (also after its size changed).
    void Clamp();

protected:
    void lateUpdate() override;

private:
    int fingerId_ = -1;
};
