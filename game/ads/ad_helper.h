// AdHelper: the ad orchestrator, the one object through which the game asks for interstitials,
// rewarded videos and banners. It owns the providers, listens to all their notifications, keeps
// the callbacks of the ad currently requested, runs the time-outs that guard each request
// (all in game time), falls back from one provider to the next and from a rewarded video to an
// interstitial, and reports every step as an analytics event. A scene-placed single instance of
// the loading scene. Frame thread only.
//
// ad_helper.cpp holds the providers, initialisation and the interstitial flow;
// ad_helper_reward.cpp the rewarded-video and banner flows.
#pragma once

#include "engine/routine.h"
#include "game/ads/ad_types.h"
#include "game/ads/ads_provider.h"
#include "game/services/analytic_service.h"
#include "game/utils/delegate.h"
#include "game/utils/scene_instance.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class UserPropertiesTracker;

namespace Kestrune::Utils {

class AdHelper : public SceneInstance<AdHelper> {
public:
    static constexpr const char* MissingInstanceError =
        "Adhelper instance is null, is this an error?";
    static constexpr int NumberRetryIntertitial = 3; // watchdog ticks that re-arm

    // Provider keys in priority order.
    std::vector<std::string> adsProviders{"IronSource"};

    // Callbacks of the current ads; public so other code may attach further listeners.
    Action onRewardVideoFailed, onRewardVideoWatched;
    Action onIntertitialFailed, onIntertitialWatched;
    Action onBannerFailed, onBannerWatched;

    // Creates and starts the providers; only the first call has an effect.
    void Initialize(const std::string& keyIronsource, UserPropertiesTracker* userPropertiesTracker);

    void ShowInterstitial(Action successCallback, Action failCallback,
                          ClickShowAdsType clickShowAdsType);
    void ShowRewardVideo(RewardType type, Action onWatched, Action onFailed);

    void ShowBannerAds(RewardType type, AdsBannerPosition position, Action onWatched,
                       Action onFailed);
    void ShowBannerAdsPlacement(RewardType type, AdsBannerPosition position,
                                const std::string& placement, Action onWatched, Action onFailed);
    void HideBannerAds();
    void DestroyBannerAds() {} // has no effect
    bool IsBannerReady() const { return true; }

    AdsProvider* GetAdsProvider(const std::string& name) const;
    bool IsAdsProviderInitialized(const std::string& adsProviderName) const;

    bool LoadingRewardVideo() const { return openingRewardVideo; }
    int RewardVideoProviderCount() const { return static_cast<int>(rewardVideoProviders.size()); }
    bool RewardVideoAvailable() const;

    static std::string ConvertTypeReward(RewardType rewardType);
    static std::string ConvertTypeClick(ClickShowAdsType clickShowAdsType);

    // State, for the console and tests.
    bool Initialized() const { return initialized; }
    int InterstitialRetryCount() const { return indexIntertitialAdsRetry; }
    int TimeoutGeneration() const { return indexTimeout; }
    size_t InterstitialProviderCount() const { return interstitialProviders.size(); }

protected:
    void onApplicationPause(bool paused) override;

private:
    // ---- provider notifications: initialisation and interstitial
    void OnAdsProviderInitialized();
    void OnInterstitialRequest();
    void OnInterstitialFailed();
    void OnInterstitialRequestSuccess();
    void OnInterstitialShowSuccess();
    void OnInterstitialShowFailed();
    void OnInterstitialClosed();
    void OnInterstitialRewareded();
    void OnInterstitialClicked();
    // ---- rewarded video and banner
    void OnRewardVideoOpened();
    void OnRewardVideoClosed();
    void OnRewardedVideoAvailabilityChanged();
    void OnRewardedVideoAdStarted();
    void OnRewardedVideoAdEnded();
    void OnRewardVideoWatched();
    void OnRewardedVideoAdShowFailed();
    void OnRewardVideoClicked();
    void OnBannerOpen() {}
    void OnBannerWatched();
    void OnBannerAdLoaded();
    void OnBannerAdClicked();
    void OnBannerAdLoadFailed();
    void OnBannerAdLeftAppApplication() {}
    void OnBannerAdScreenDismissed() {}
    void OnBannerAdScreenPresented() {}

    void Attach(AdsProvider& provider);
    void OpenRewardVideoFromFirstProvider();
    void FallBackToInterstitial();
    engine::Routine TimeOutIntertitial();
    engine::Routine TimeOutVideoReward(int n);
    engine::Routine TimeLoadingRewardAds();

    // Sends one orchestrator event with ALL_EXCLUDE_APPSFLYER (no map: none).
    static void Send(const char* name, const EventParams* params = nullptr);
    void SendRewardEvent(const char* name); // "videoads_show" / "videoads_finish"

    std::map<std::string, std::unique_ptr<AdsProvider>> adsProvidersMap;
    int nInitializedAdsProviders = 0;
    std::vector<AdsProvider*> interstitialProviders;
    int iInterstitalProvider = 0;
    std::vector<AdsProvider*> rewardVideoProviders;
    int iRewardVideoProvider = 0;
    RewardType typeReward = RewardType::Ruby;
    bool openingRewardVideo = false;
    int indexTimeout = 0;
    ClickShowAdsType clickShowAdsType = ClickShowAdsType::RewardVideoAds;
    engine::RoutineHandle intertitialWatchdog; // the running interstitial watchdog
    engine::RoutineHandle videoTimeout;        // the running rewarded-video time-out
    engine::RoutineHandle loadingRetry;        // the pending rewarded-video loading retry
    bool initialized = false;
    int indexIntertitialAdsRetry = 0;
    EventParams allParamsDics; // reused by "videoads_show" and "videoads_finish"
};

} // namespace Kestrune::Utils
