// The seams through which the run scene and the screens reach outside services: analytics events
// and rewarded videos. The screens and the run call these; ConnectGameServices() (the program
// calls it at start) routes them to SendEventFirebase and AdsSettingManager. Unset, an event goes
// nowhere and no video is requested (neither callback is called), as when a service is missing.
// The hooks are held by the live game context (game/utils/game_state.h). Frame thread only.
#pragma once

#include "game/utils/game_state.h"

#include <functional>
#include <string_view>

class ServiceHooks {
public:
    // Event `eventName` with one parameter `parameter` holding `value` (e.g. "button_click",
    // "btnReplay", "success").
    using SendEvent1Param = std::function<void(std::string_view eventName,
                                               std::string_view parameter, std::string_view value)>;
    // A rewarded video with the reward type every caller of the game uses (MultiplyRewards); later
    // calls onWatched or onFailed, at most one of them.
    using ShowRewardVideo =
        std::function<void(std::function<void()> onWatched, std::function<void()> onFailed)>;

    struct Hooks {
        SendEvent1Param sendEvent1Param;
        ShowRewardVideo showRewardVideo;
    };
    // The live context's hooks.
    static SendEvent1Param& sendEvent1Param() {
        return GameState::current().slot<Hooks>().sendEvent1Param;
    }
    static ShowRewardVideo& showRewardVideo() {
        return GameState::current().slot<Hooks>().showRewardVideo;
    }

    static void SendEvent(std::string_view eventName, std::string_view parameter,
                          std::string_view value) {
        if (const SendEvent1Param& send = sendEvent1Param()) send(eventName, parameter, value);
    }
    static void RewardVideo(std::function<void()> onWatched, std::function<void()> onFailed) {
        if (const ShowRewardVideo& show = showRewardVideo())
            show(std::move(onWatched), std::move(onFailed));
    }
};

// Routes the hooks to the analytics dispatcher and the game ad facade.
void ConnectGameServices();
