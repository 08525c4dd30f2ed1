// InHouseCrossPromotionHelper: the cross-promotion manager, the single entry point for the
// in-house cross-promotion ads. It builds the Android provider, asks the platform for the
// advertising identifier, activates the plugin with the activation text, starts the provider's
// initialisation, receives the plugin's event texts (its "LogEvent" message entry point) and
// offers three show operations whose completion tells whether the ad ran to its end.
//
//   auto* cpro = InHouseCrossPromotionHelper::Instance();
//   cpro->Initialize();
//   cpro->OnRewardVideoInitEvent += [] { /* an ad is ready */ };
//   cpro->ShowRewardVideoAds([](bool watched) { if (watched) grantReward(); });
//
// Each pending completion is called at most once, by the first of end, close or error; a new
// show of the same kind replaces a pending one, which is then never called. The secret keys are
// settings of the manager's scene object; the activation text carries one and never reaches a
// log. Frame thread only.
#pragma once

#include "game/crosspromotion/in_house_cross_promotion_provider.h"
#include "game/utils/delegate.h"
#include "game/utils/singleton_mono.h"
#include "sdk/signal.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Kestrune::CrossPromotion {

class InHouseCrossPromotionHelper
    : public Kestrune::Utils::SingletonMono<InHouseCrossPromotionHelper> {
public:
    using Action = Kestrune::Utils::Action;
    using Completion = Kestrune::Utils::Delegate<bool>;

    static constexpr const char* ProviderKey = "Crosspromotion";

    // ---- configuration (set on the scene object)
    bool isShowLog = true;        // sent to the plugin in the activation text
    std::string iosSecretKey;     // the in-house ads app key on iPhones
    std::string androidSecretKey; // the in-house ads app key elsewhere

    // ---- state
    bool initialized = false; // the provider set has been built
    std::string advertisingId;
    std::vector<std::string> adsProviders{ProviderKey}; // provider keys in priority order
    std::map<std::string, std::unique_ptr<InHouseCrossPromotionProvider>> adsProvidersMap;
    std::vector<InHouseCrossPromotionProvider*> interstitialProviders; // owned by the map

    // ---- client events
    Action OnIntertitialInitEvent;       // the plugin has a full-screen ad ready
    Action OnIntertitialEndEvent;        // never raised
    Completion OnIntertitialClosedEvent; // completion of the pending full-screen show
    Action OnRewardVideoInitEvent;       // the plugin has a rewarded ad ready
    Action OnRewardVideoEndedEvent;      // never raised
    Completion OnRewardVideoClosedEvent; // completion of the pending rewarded show
    Action OnBannerEndedEvent;           // never raised
    Completion OnBannerClosedEvent;      // completion of the pending banner show; never called

    // Builds the provider set (once) and asks for the advertising identifier (every call); the
    // answer activates the plugin and starts the provider's initialisation.
    void Initialize();

    void ShowIntertitialAds(Completion onComplete);
    void ShowRewardVideoAds(Completion onComplete);
    void ShowRewardBannerAds(Completion onComplete);

    // The plugin's event texts (delivered to this scene object's "LogEvent").
    void LogEvent(const std::string& eventData);

    std::string GetAdsId() const { return advertisingId; }
    // The iOS key when running on an iPhone, the Android key otherwise.
    std::string GetSecretKey() const;
    InHouseCrossPromotionProvider* GetAdsProvider(const std::string& name) const;
    bool IsAdsProviderInitialized(const std::string& adsProviderName) const;

    void OnInitFail() {}

    // ---- handlers of the provider notifications
    void OnInitIntertitialAds() { OnIntertitialInitEvent(); }
    void OnInterstitialRequest() {}
    void OnInterstitialRequestFailed() {}
    void OnInterstitialRequestSuccess() {}
    void OnInterstitialShowSuccess() {}
    void OnInterstitialClosed() { Complete(OnIntertitialClosedEvent); }
    void OnInterstitialEnd() { Complete(OnIntertitialClosedEvent); }
    void OnInterstitialClicked() {}
    void OnInitRewardAds() { OnRewardVideoInitEvent(); }
    void OnRewardVideoRequest() {}
    void OnRewardVideoShowSuccess() {}
    void OnRewardVideoClosed() { Complete(OnRewardVideoClosedEvent); }
    void OnRewardedVideoAdsRequestSuccess() {}
    void OnRewardedVideoAdEnded() { Complete(OnRewardVideoClosedEvent); }
    void OnRewardedVideoAdRequestFailed() {}
    void OnRewardedVideoAdClicked() {}

    // The activation text: 12 fields each followed by ";", then ";;". Raises when the local IPv4
    // address cannot be found.
    std::string BuildActivationText() const;

protected:
    void awake() override;
    void start() override;
    void onApplicationPause(bool paused) override;

private:
    void BuildProviders();
    void OnAdvertisingId(const std::string& id);
    void AttachHandlers(InHouseCrossPromotionProvider& provider);
    static void Complete(Completion& pending);
    static void Fail(Completion& pending, const std::string& message);

    sdk::Connection messages_; // the "LogEvent" entry point
};

} // namespace Kestrune::CrossPromotion
