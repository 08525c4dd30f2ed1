// starFxController: hide the stars, then reveal the earned ones in turn.
#include "game/screens/star_fx_controller.h"

#include <algorithm>

void starFxController::onEnable() {
    engine::GameObject& go = gameObject();
    for (int i = 0; i < std::min(kStars, go.childCount()); ++i)
        go.child(i).setActive(false);
    startRoutine(Reveal());
}

engine::Routine starFxController::Reveal() {
    const int count = std::min({ea, kStars, gameObject().childCount()});
    for (int i = 0; i < count; ++i) {
        co_await engine::waitSeconds(kRevealInterval);
        gameObject().child(i).setActive(true);
    }
}
