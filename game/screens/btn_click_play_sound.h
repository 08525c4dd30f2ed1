// BtnClickPlaySound: press feedback of a button. Pointer down plays the click sound and shrinks
// the object to 85 % over 0.1 s; pointer up grows it back to full size. A mirrored object
// (negative horizontal scale) keeps its scale, so its mirroring is never undone.
#pragma once

#include "engine/behaviour.h"
#include "engine/math.h"
#include "engine/ui.h"

class BtnClickPlaySound : public engine::Behaviour,
                          public engine::PointerDownHandler,
                          public engine::PointerUpHandler {
public:
    static constexpr double kDuration = 0.1; // seconds, linear

    void onPointerDown(engine::Vec2 screenPosition) override;
    void onPointerUp(engine::Vec2 screenPosition) override;

private:
    void ScaleTo(engine::Vec3 pressedScale);
};
