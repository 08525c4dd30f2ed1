// The hooks' connection to the analytics dispatcher and the game ad facade.
#include "game/screens/service_hooks.h"

#include "engine/log.h"
#include "game/ads/ads_setting_manager.h"
#include "game/services/send_event_firebase.h"

#include <string>

void ConnectGameServices() {
    ServiceHooks::sendEvent1Param() = [](std::string_view eventName, std::string_view parameter,
                                         std::string_view value) {
        engine::logVerbose("Event " + std::string(eventName) + ": " + std::string(parameter) +
                           " = " + std::string(value));
        SendEventFirebase::sendEvent1Param(eventName, parameter, EventValue(std::string(value)));
    };
    ServiceHooks::showRewardVideo() = [](std::function<void()> onWatched,
                                         std::function<void()> onFailed) {
        using Kestrune::Utils::Action;
        auto action = [](std::function<void()> fn) {
            return fn ? Action(std::move(fn)) : Action();
        };
        // No facade: no video can be requested, and neither callback is called.
        if (AdsSettingManager* ads = AdsSettingManager::Instance())
            ads->ShowRewardVideoAds(Kestrune::Utils::RewardType::MultiplyRewards,
                                    action(std::move(onWatched)), action(std::move(onFailed)));
    };
}
