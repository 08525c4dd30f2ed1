// The cross-promotion provider: the abstract side of the bridge to the in-house ads plugin, with
// its 16 notifications (parameterless multicast callbacks, listeners called in the order they
// were attached; raising one without listeners does nothing). Frame thread only.
#pragma once

#include "engine/routine.h"
#include "game/utils/delegate.h"

#include <string>

namespace Kestrune::CrossPromotion {

class InHouseCrossPromotionProvider {
public:
    using Action = Kestrune::Utils::Action;

    virtual ~InHouseCrossPromotionProvider() = default;

    // ---- notifications, in declaration order
    Action OnInitIntertitialAds;
    Action OnInterstitialRequest;
    Action OnInterstitialRequestFailed;
    Action OnInterstitialRequestSuccess;
    Action OnInterstitialShowSuccess;
    Action OnInterstitialClosed;
    Action OnInterstitialEnd;
    Action OnInterstitialClicked;
    Action OnInitRewardAds;
    Action OnRewardVideoRequest;
    Action OnRewardVideoShowSuccess;
    Action OnRewardVideoClosed;
    Action OnRewardedVideoAdsRequestSuccess;
    Action OnRewardedVideoAdEnded;
    Action OnRewardedVideoAdRequestFailed;
    Action OnRewardedVideoAdClicked;

    // ---- operations, in slot order
    virtual std::string Name() const = 0;
    // Activates the plugin with the activation text (which carries the secret key).
    virtual void ActiveZelto(const std::string& parmas) = 0;
    // A delayed routine the manager runs on its behaviour.
    virtual engine::Routine Initialize() = 0;
    virtual void OnApplicationPaused(bool isPaused) = 0;
    virtual void OnEnabled() = 0;
    virtual void ShowInterstitial() = 0;
    virtual void ShowRewardVideo() = 0;
    virtual void ShowBanner() = 0;
    virtual bool IsInterstitialReady() const = 0;
    virtual bool IsRewardVideoReady() const = 0;
};

} // namespace Kestrune::CrossPromotion
