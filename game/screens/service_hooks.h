// The seams through which the run scene and the screens reach outside services: analytics events
// and rewarded videos. The screens and the run call these; ConnectGameServices() (the program
// calls it at start) routes them to SendEventFirebase and AdsSettingManager. Unset, an event goes
// nowhere and no video is requested (neither callback is called), as when a service is missing.
// Frame thread only.
#pragma once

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

    static inline SendEvent1Param sendEvent1Param;
    static inline ShowRewardVideo showRewardVideo;

    static void SendEvent(std::string_view eventName, std::string_view parameter,
                          std::string_view value) {
        if (sendEvent1Param) sendEvent1Param(eventName, parameter, value);
    }
    static void RewardVideo(std::function<void()> onWatched, std::function<void()> onFailed) {
        if (showRewardVideo) showRewardVideo(std::move(onWatched), std::move(onFailed));
    }
};

// Routes the hooks to the analytics dispatcher and the game ad facade.
void ConnectGameServices();
