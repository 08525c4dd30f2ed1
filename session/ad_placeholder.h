// The ad placeholder a player sees: while the local mediation service shows an interstitial or a
// rewarded video, a full-screen panel on a top canvas says which, counts the seconds down and,
// once they are up, offers a close button; closing it lets the service deliver its close (and a
// video's reward) as its end does. Headless the service closes its placeholders by itself, so
// the panel comes and goes with them; in a window the service waits for the close button
// (MediationOptions::userCloses).
//
// The panel lives on a persistent object placed by the session before the first scene, on a
// canvas above every scene's canvases, so it is in every frame's draw list and takes every touch
// while it shows. Lifetime: the service outlives the runtime's frames (the session destroys the
// services only after the last frame); nothing here touches it once the session ends.
#pragma once

#include "engine/behaviour.h"
#include "engine/object.h"

namespace engine {
class Runtime;
class Text;
} // namespace engine

namespace sdk {
class LocalMediationSdk;
}

class AdPlaceholder : public engine::Behaviour {
public:
    static constexpr int kSortingOrder = 1000; // above every scene's canvases

    // Places the persistent panel on `rt` for `mediation`.
    static AdPlaceholder& Place(engine::Runtime& rt, sdk::LocalMediationSdk& mediation);

    // The player's tap on the close button.
    void close();

    engine::Ref<engine::GameObject> panel;
    engine::Ref<engine::GameObject> closeButton;
    engine::Ref<engine::Text> title;
    engine::Ref<engine::Text> countdown;

protected:
    void update() override;

private:
    sdk::LocalMediationSdk* mediation_ = nullptr;
};
