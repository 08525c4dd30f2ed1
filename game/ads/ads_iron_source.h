// AdsIronSource: the provider over the ad-mediation service, registered as "IronSource". It
// initialises the service once per ad unit, keeps one interstitial preloaded, retries a failed
// interstitial load up to three attempts in all, turns every service event into a provider
// notification and writes one log line per service event. Frame thread only.
#pragma once

#include "game/ads/ads_provider.h"
#include "sdk/mediation_sdk.h"

#include <string>
#include <vector>

class AdsIronSource : public AdsProvider {
public:
    static constexpr const char* NAME = "IronSource";
    static constexpr int MAX_INTERSTITIAL_ATTEMPTS = 3;

    std::string Name() override { return NAME; }
    engine::Routine Initialize(std::string keyIronsource,
                               UserPropertiesTracker* userPropertiesTracker) override;
    void OnApplicationPaused(bool isPaused) override;
    void OnEnabled() override {}
    void ShowInterstitial() override;
    void ShowRewardVideo() override;
    void ShowbannerAds(const AdsBannerSize& size, AdsBannerPosition position) override;
    void ShowBannerAdsPlacement(const AdsBannerSize& size, AdsBannerPosition position,
                                const std::string& placementName) override;
    void HideBannerAds() override;
    void DestroyBannerAds() override;
    bool IsInterstitialReady() override { return initialized; }
    bool IsRewardVideoReady() override { return initialized; }
    bool IsBannerReady() override; // not supported: raises std::logic_error
    bool IsRewardVideoAvailable() override;

    // State, for the orchestrator's diagnostics and tests.
    bool Initialized() const { return initialized; }
    int InterstitialAttempts() const { return nInterstitialAttempts; }
    bool ShowingInterstitial() const { return showingInterstitial; }
    bool RequestingInterstitial() const { return requestingInterstitial; }
    bool UnitInitialized(sdk::AdUnit unit) const;

private:
    void RequestInterstial(bool thenShow);
    void ShowReadyInterstitial();
    void LoadBanner(const AdsBannerSize& size, AdsBannerPosition position,
                    const std::string& placementName);
    void InitInterstitialUnit();
    void InitBannerUnit();
    void InitRewardVideoUnit();
    bool InitUnit(sdk::AdUnit unit, bool& flag);
    // Connects signal to a handler that logs line and raises the provider's notification.
    void Forward(sdk::Signal<>& signal, const char* line, Notification AdsProvider::*notification);

    std::string APP_KEY; // a secret of the build: never logged
    bool initialized = false;
    int nInterstitialAttempts = 0;
    bool showingInterstitial = false;
    bool requestingInterstitial = false;
    bool isInitInterstitialAds = false;
    bool isIniBannerAds = false;
    bool isInitRewardVideoAds = false;
    std::vector<sdk::Connection> connections; // this adapter's service event handlers
};
