// AdsProvider: what the ad orchestrator needs of an ad network — show and readiness operations
// and 25 parameterless notifications the provider raises (several listeners each, called in the
// order attached). Frame thread only.
#pragma once

#include "engine/routine.h"
#include "game/ads/ad_types.h"
#include "game/utils/delegate.h"

#include <string>

class UserPropertiesTracker;

class AdsProvider {
public:
    using Notification = Kestrune::Utils::Delegate<>;

    Notification OnInitialized;
    Notification OnInterstitialRequest;
    Notification OnInterstitialRequestFailed;
    Notification OnInterstitialRequestSuccess;
    Notification OnInterstitialShowSuccess;
    Notification OnInterstitialShowFailed;
    Notification OnInterstitialClosed;
    Notification OnInterstitialRewareded;
    Notification OnInterstitialClicked;
    Notification OnRewardVideoOpened;
    Notification OnRewardVideoClosed;
    Notification OnRewardedVideoAvailabilityChanged;
    Notification OnRewardedVideoAdStarted;
    Notification OnRewardedVideoAdEnded;
    Notification OnRewardedVideoAdRewarded;
    Notification OnRewardedVideoAdShowFailed;
    Notification OnRewardedVideoAdClicked;
    Notification OnBannerOpen;
    Notification OnBannerWatched;
    Notification OnBannerAdLoaded;
    Notification OnBannerAdClicked;
    Notification OnBannerAdLoadFailed;
    Notification OnBannerAdLeftApplication;
    Notification OnBannerAdScreenDismissed;
    Notification OnBannerAdScreenPresented;

    virtual ~AdsProvider() = default;

    virtual std::string Name() = 0;
    // The initialisation sequence as a delayed routine; the caller starts it on a behaviour.
    virtual engine::Routine Initialize(std::string keyIronsource,
                                       UserPropertiesTracker* userPropertiesTracker) = 0;
    virtual void OnApplicationPaused(bool isPaused) = 0;
    virtual void OnEnabled() = 0;
    virtual void ShowInterstitial() = 0;
    virtual void ShowRewardVideo() = 0;
    virtual void ShowbannerAds(const AdsBannerSize& size, AdsBannerPosition position) = 0;
    virtual void ShowBannerAdsPlacement(const AdsBannerSize& size, AdsBannerPosition position,
                                        const std::string& placementName) = 0;
    virtual void HideBannerAds() = 0;
    virtual void DestroyBannerAds() = 0;
    virtual bool IsInterstitialReady() = 0;
    virtual bool IsRewardVideoReady() = 0;
    virtual bool IsBannerReady() = 0;
    virtual bool IsRewardVideoAvailable() = 0;
};
