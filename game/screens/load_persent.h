// LoadPersent: a progress bar with a percentage label. When enabled it takes the run's progress
// from the in-run panels as its target and fills towards it at 100 % per second. The result
// panel's bar (checkPanelReplay) also awards the star rank for that progress -- 1 below one half,
// 2 from one half, 3 for a finished run -- stores it for the chosen song (a higher stored rank
// stays) and shows the star effect.
#pragma once

#include "engine/behaviour.h"
#include "engine/object.h"

#include <string>

namespace engine {
class Image;
class Text;
} // namespace engine

class LoadPersent : public engine::Behaviour {
public:
    engine::Ref<engine::Image> imgLoad;      // the bar; its fill amount (0-1) is the shown progress
    engine::Ref<engine::Text> txtPersent;    // the percentage label
    float persent = 0;                       // target progress (0-1), taken when enabled
    bool checkPanelReplay = false;           // the result panel's bar: also awards the rank
    engine::Ref<engine::GameObject> starEff; // the rank-star effect (carries starFxController)

    // Rank for a progress fraction: 1 below 0.5, 2 below 1, 3 from 1 on.
    static int RankFor(float progress);
    // The label for a fill amount: "{0:0}% COMPLETED", the percentage rounded half away from 0.
    static std::string Label(float fill);

protected:
    void onEnable() override;
    void update() override;

private:
    bool rankAwarded_ = false; // the rank depends only on persent: awarded once per enable
};
