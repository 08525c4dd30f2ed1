// The Android bridge to the in-house ads plugin: static calls of the plugin's class
// "com.kestrune.inhouseads2.InHouseAdsPlugin" through the platform's static-method bridge.
// Failures of the show calls, of "ActiveZelto" and of the SetCurrent... calls reach the caller;
// failures during initialisation are swallowed and the provider reports itself ready anyway.
// The activation text carries the secret key and is never written to a log. Frame thread only.
#pragma once

#include "game/crosspromotion/in_house_cross_promotion_provider.h"
#include "sdk/java_bridge.h"

#include <optional>
#include <string>

namespace Kestrune::CrossPromotion {

class InHouseCrossPromotionAndroid : public InHouseCrossPromotionProvider {
public:
    static constexpr const char* NAME = "CrossPromotion";
    static constexpr const char* PackageClassName = "com.kestrune.inhouseads2.InHouseAdsPlugin";

    std::string Name() const override { return NAME; }
    void ActiveZelto(const std::string& parmas) override;
    // "SetAdsId" with the manager's advertising identifier, then "InitialAds" with its secret
    // key; then ready, and one second of game time later the routine ends.
    engine::Routine Initialize() override;
    void OnApplicationPaused(bool) override {}
    void OnEnabled() override {}
    void ShowInterstitial() override;
    void ShowRewardVideo() override;
    void ShowBanner() override;
    bool IsInterstitialReady() const override { return initialized; }
    bool IsRewardVideoReady() const override { return initialized; }

    // Calls the flows of the game do not make.
    void SetCurrentBundleId();
    void SetCurrentAppName();
    void SetCurrentVersion();
    // Makes the "SetCurrentBundleId" call; the flag is not sent.
    void ActiveLog(bool isShow);
    // Raises the end and close notifications for their texts. The plugin sends its events to the
    // manager, so in the game this entry point is not reached.
    void LogEvent(const std::string& eventData);

    bool initialized = false;
    // The plugin's class, opened anew by initialisation and by each show call.
    std::optional<sdk::JavaClass> javaClass;

private:
    void Show(const char* logLine, const char* method);
};

} // namespace Kestrune::CrossPromotion
