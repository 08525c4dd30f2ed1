// The ad placeholder panel.
#include "session/ad_placeholder.h"

#include "engine/canvas_scaler.h"
#include "engine/runtime.h"
#include "engine/ui.h"
#include "game/art/sprites.h"
#include "game/scenes/ui_build.h"
#include "sdk/mediation_sdk.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

// Builds the panel once, hidden, and from then on copies the mediation service's state onto it.
// Each update() asks the service which placeholder is shown, switches the panel to match, and
// derives the texts and the close button from the time left. The component keeps no ad state of
// its own, so close() only passes the tap on and then updates at once.
AdPlaceholder& AdPlaceholder::Place(engine::Runtime& rt, sdk::LocalMediationSdk& mediation) {
    engine::GameObject& root = rt.createObject("AdPlaceholder");
    rt.dontDestroyOnLoad(root);
    auto& canvas = root.addComponent<engine::Canvas>();
    canvas.setPixelSize(engine::CanvasUnitsForScreen());
    canvas.sortingOrder = kSortingOrder;
    auto& self = root.addComponent<AdPlaceholder>();
    // Until this is set, update() and close() find a null pointer, and update() treats that as no
    // ad showing.
    self.mediation_ = &mediation;

    // Larger than any screen, so it covers (and takes the touches of) every window shape.
    engine::GameObject& panel = scenes::Widget(root, "Panel", {0, 0}, {6000, 6000});
    scenes::AddImage(panel, scenes::FlatSprite("ad_backdrop", {0.02f, 0.02f, 0.05f, 0.96f}), true);
    scenes::AddImage(scenes::Widget(panel, "Card", {0, 60}, {900, 1100}),
                     art::PanelSprite({0.1f, 0.1f, 0.16f, 1}, {0.5f, 0.5f, 0.6f, 1}, 450, 550));
    scenes::AddText(scenes::Widget(panel, "Badge", {-360, 540}, {120, 60}), "AD", 40,
                    scenes::kBoldFont)
        .color = art::palette::kGold;
    self.title = &scenes::AddText(scenes::Widget(panel, "Title", {0, 400}, {800, 100}), "", 56,
                                  scenes::kBoldFont);
    scenes::AddImage(scenes::Widget(panel, "Picture", {0, 120}, {300, 300}),
                     art::IconSprite(art::Icon::Video, {1, 1, 1, 0.8f}));
    self.countdown =
        &scenes::AddText(scenes::Widget(panel, "Countdown", {0, -150}, {800, 100}), "", 48);
    engine::GameObject& close = scenes::Widget(panel, "BtnClose", {0, -350}, {360, 130});
    // The click listener outlives this function, so it captures a Ref and tests it before calling
    // close().
    engine::Ref<AdPlaceholder> ref(&self);
    scenes::AddButton(close,
                      art::ButtonSprite(art::palette::kGrey, art::Icon::Close, 180, 65, true))
        .onClick.addListener([ref] {
            if (ref) ref->close();
        });
    scenes::AddCaption(close, "CLOSE", {360, 130}, true);
    close.setActive(false);
    panel.setActive(false);
    self.panel = &panel;
    self.closeButton = &close;
    return self;
}

void AdPlaceholder::close() {
    if (mediation_) mediation_->closePlaceholder();
    update();
}

void AdPlaceholder::update() {
    std::optional<sdk::ShownPlaceholder> shown;
    if (mediation_) shown = mediation_->shownPlaceholder();
    // Activity is switched only when it differs, so setActive runs on a change and not on every
    // frame.
    if (panel && panel->activeSelf() != shown.has_value()) panel->setActive(shown.has_value());
    if (!shown) return;
    const bool video = shown->unit == sdk::AdUnit::RewardedVideo;
    // Opened at 10 with length 5, a clock of 12.4 leaves 2.6, shown as "3 s" after rounding up.
    // From 15 on the result is held at 0, which selects the finished text, so "0 s" never appears.
    const double left = std::max(0.0, shown->opened + shown->length - mediation_->now());
    if (title) title->text = video ? "Rewarded video" : "Advertisement";
    if (countdown)
        countdown->text = left > 0 ? (video ? "Reward in " : "Closes in ") +
                                         std::to_string(static_cast<long>(std::ceil(left))) + " s"
                                   : (video ? "Reward earned" : "Ad finished");
    // Tested in both directions: a new ad with time left hides the button that the previous one
    // had revealed.
    if (closeButton && closeButton->activeSelf() != (left <= 0)) closeButton->setActive(left <= 0);
}
