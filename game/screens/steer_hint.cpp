// The first run's steering hint.
#include "game/screens/steer_hint.h"

#include "engine/runtime.h"
#include "engine/ui.h"
#include "game/run/control_main.h"
#include "game/screens/player_prefs_controller.h"

#include <cmath>
#include <numbers>

float SteerHint::FingerX(double seconds) const {
    // With travel 220 and period 1.6 the finger is at 220 after 0.4 s, at the centre after 0.8 s,
    // at -220 after 1.2 s and back at 1.6 s.
    return travel * static_cast<float>(std::sin(2 * std::numbers::pi * seconds / period));
}

void SteerHint::start() {
    shownAt_ = gameObject().runtime().time().realtimeSinceStartup();
    if (PlayerPrefsController::FirstRunEnded()) gameObject().setActive(false);
}

void SteerHint::update() {
    // Without a ControlMain the lesson simply goes on.
    const ControlMain* main = ControlMain::ins.get();
    // The lesson lasts until the first group is met, or the runner falls before it.
    if (main && (main->idbit > 0 || (main->bongLanOver && main->bongLanOver->activeSelf()))) {
        gameObject().setActive(false);
        return;
    }
    if (!finger) return;
    if (auto* rect = finger->getComponent<engine::RectTransform>()) {
        const double t = gameObject().runtime().time().realtimeSinceStartup() - shownAt_;
        // Only x is driven; y is written back as read, so the height set in the scene holds.
        rect->setAnchoredPosition({FingerX(t), rect->anchoredPosition().y});
    }
}
