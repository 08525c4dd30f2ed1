// LoadPersent: bar filling, rank award and label.
#include "game/screens/load_persent.h"

#include "engine/time.h"
#include "engine/ui.h"
#include "game/screens/player_prefs_controller.h"
#include "game/screens/star_fx_controller.h"
#include "game/screens/ui_game_play_controller.h"

#include <algorithm>
#include <cmath>

// The bar creeps towards a target read once on enable, and update() stops doing any work as soon
// as the fill reaches it. The rank is computed from that target rather than from the moving fill,
// so the stars need not wait for the bar.
int LoadPersent::RankFor(float progress) {
    if (progress < 0.5f) return 1;
    if (progress < 1.0f) return 2;
    return 3;
}

std::string LoadPersent::Label(float fill) {
    return std::to_string(std::lround(static_cast<double>(fill) * 100.0)) + "% COMPLETED";
}

void LoadPersent::onEnable() {
    if (auto* panels = UIGamePlayController::Instance()) persent = panels->fillPersent;
    rankAwarded_ = false;
}

void LoadPersent::update() {
    engine::Image* bar = imgLoad.get();
    if (!bar || bar->fillAmount() >= persent) return;
    // The clamp makes the last step land exactly on the target: at 0.59 with a target of 0.6, a
    // 0.02 s frame gives 0.6, not 0.61.
    bar->setFillAmount(
        std::min(bar->fillAmount() + static_cast<float>(engine::time().deltaTime), persent));
    if (checkPanelReplay && !rankAwarded_) {
        rankAwarded_ = true;
        const int rank = RankFor(persent);
        // The rank goes into the effect before it is activated; without an effect the rank is
        // still stored.
        engine::GameObject* effect = starEff.get();
        if (effect)
            if (auto* fx = effect->getComponent<starFxController>()) fx->ea = rank;
        PlayerPrefsController::setRankMusic(PlayerPrefsController::MusicPlay(), rank);
        if (effect) effect->setActive(true);
    }
    if (engine::Text* label = txtPersent.get()) label->text = Label(bar->fillAmount());
}
