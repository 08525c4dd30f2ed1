// The ad orchestrator: providers, initialisation and the interstitial flow with its watchdog.
#include "game/ads/ad_helper.h"

#include "game/ads/ads_iron_source.h"
#include "game/services/analytics_event_const.h"
#include "game/services/user_properties_tracker.h"
#include "game/utils/development.h"

#include <algorithm>

namespace Kestrune::Utils {
namespace {

void adLog(const std::string& text) {
    Development::Log(text, 3);
}

} // namespace

void AdHelper::Send(const char* name, const EventParams* params) {
    AnalyticService::Instance()->LogEvent(name, params, ANALYTIC_MODULE::ALL_EXCLUDE_APPSFLYER);
}

std::string AdHelper::ConvertTypeReward(RewardType rewardType) {
    switch (rewardType) {
    case RewardType::Ruby:
        return "Ruby";
    case RewardType::Energy:
        return "Energy";
    case RewardType::Continue:
        return "Continue";
    case RewardType::MultiplyRewards:
        return "MultiplyRewards";
    case RewardType::Custom:
        return "Custom";
    }
    return "";
}

// These texts are sent as the "ClickType" event parameter and differ from the enumerator names, so
// changing one changes the reported data.
std::string AdHelper::ConvertTypeClick(ClickShowAdsType type) {
    switch (type) {
    case ClickShowAdsType::IntertitialAds:
        return "Intertitial";
    case ClickShowAdsType::RewardVideoAds:
        return "RewardAds";
    case ClickShowAdsType::NoRewardCallIntertitial:
        return "NoRewardCallIntertitial";
    }
    return "";
}

// ---- providers and initialisation

void AdHelper::Initialize(const std::string& keyIronsource,
                          UserPropertiesTracker* userPropertiesTracker) {
    // The flag is set before the providers start, so a second call made while they are still
    // initialising cannot create them or attach the handlers again.
    if (initialized) return;
    initialized = true;
    if (!adsProvidersMap.empty()) return;
    if (std::find(adsProviders.begin(), adsProviders.end(), AdsIronSource::NAME) !=
        adsProviders.end())
        adsProvidersMap.emplace(AdsIronSource::NAME, std::make_unique<AdsIronSource>());
    // The map is complete and the count is zero before the first provider starts.
    // OnAdsProviderInitialized compares the two, so a provider added during the loop could let it
    // finish too early.
    nInitializedAdsProviders = 0;
    for (auto& [key, provider] : adsProvidersMap) {
        // Handlers go on before the provider's routine is started, so a notification raised during
        // its initialisation is heard.
        Attach(*provider);
        // The provider is told of no tracker; the orchestrator counts through the shared one.
        startRoutine(provider->Initialize(keyIronsource, nullptr));
    }
    // Nothing is armed yet: stopping either handle before the first request does nothing.
    videoTimeout = {};
    intertitialWatchdog = {};
}

// Call once per provider, as a second call would add a second set of handlers. The handlers
// capture this object, which also owns the providers through adsProvidersMap.
void AdHelper::Attach(AdsProvider& p) {
    p.OnInitialized += [this] { OnAdsProviderInitialized(); };
    p.OnInterstitialRequest += [this] { OnInterstitialRequest(); };
    p.OnInterstitialRequestFailed += [this] { OnInterstitialFailed(); };
    p.OnInterstitialRequestSuccess += [this] { OnInterstitialRequestSuccess(); };
    p.OnInterstitialShowSuccess += [this] { OnInterstitialShowSuccess(); };
    p.OnInterstitialShowFailed += [this] { OnInterstitialShowFailed(); };
    p.OnInterstitialClosed += [this] { OnInterstitialClosed(); };
    p.OnInterstitialRewareded += [this] { OnInterstitialRewareded(); };
    p.OnInterstitialClicked += [this] { OnInterstitialClicked(); };
    p.OnRewardVideoOpened += [this] { OnRewardVideoOpened(); };
    p.OnRewardVideoClosed += [this] { OnRewardVideoClosed(); };
    p.OnRewardedVideoAvailabilityChanged += [this] { OnRewardedVideoAvailabilityChanged(); };
    p.OnRewardedVideoAdStarted += [this] { OnRewardedVideoAdStarted(); };
    p.OnRewardedVideoAdEnded += [this] { OnRewardedVideoAdEnded(); };
    p.OnRewardedVideoAdRewarded += [this] { OnRewardVideoWatched(); };
    p.OnRewardedVideoAdShowFailed += [this] { OnRewardedVideoAdShowFailed(); };
    p.OnRewardedVideoAdClicked += [this] { OnRewardVideoClicked(); };
    p.OnBannerOpen += [this] { OnBannerOpen(); };
    p.OnBannerWatched += [this] { OnBannerWatched(); };
    p.OnBannerAdLoaded += [this] { OnBannerAdLoaded(); };
    p.OnBannerAdClicked += [this] { OnBannerAdClicked(); };
    p.OnBannerAdLoadFailed += [this] { OnBannerAdLoadFailed(); };
    p.OnBannerAdLeftApplication += [this] { OnBannerAdLeftAppApplication(); };
    p.OnBannerAdScreenDismissed += [this] { OnBannerAdScreenDismissed(); };
    p.OnBannerAdScreenPresented += [this] { OnBannerAdScreenPresented(); };
}

// Does nothing until as many notifications have arrived as there are providers: with two, the
// first makes the count 1 and returns, and the second builds the lists.
void AdHelper::OnAdsProviderInitialized() {
    if (++nInitializedAdsProviders < static_cast<int>(adsProvidersMap.size())) return;
    // Walks the key list rather than the map, because the map is sorted by name while this order
    // decides which provider is asked first.
    for (const std::string& key : adsProviders) {
        auto it = adsProvidersMap.find(key);
        if (it == adsProvidersMap.end()) {
            adLog("Ads - Ads provider " + key + " won't be used");
            continue;
        }
        AdsProvider* p = it->second.get();
        // Readiness is tested separately for the two formats, so a provider may enter one list and
        // not the other. The lists borrow pointers that adsProvidersMap owns.
        if (p->IsInterstitialReady()) interstitialProviders.push_back(p);
        if (p->IsRewardVideoReady()) rewardVideoProviders.push_back(p);
    }
}

AdsProvider* AdHelper::GetAdsProvider(const std::string& name) const {
    auto it = adsProvidersMap.find(name);
    return it == adsProvidersMap.end() ? nullptr : it->second.get();
}

// The answer comes from interstitial readiness, not from the initialisation count, so a provider
// ready only for rewarded videos gives false. An unknown name gives false too.
bool AdHelper::IsAdsProviderInitialized(const std::string& adsProviderName) const {
    AdsProvider* p = GetAdsProvider(adsProviderName);
    return p && p->IsInterstitialReady();
}

void AdHelper::onApplicationPause(bool paused) {
    for (auto& [key, provider] : adsProvidersMap)
        provider->OnApplicationPaused(paused);
}

// ---- interstitial

void AdHelper::ShowInterstitial(Action successCallback, Action failCallback,
                                ClickShowAdsType type) {
    adLog("Ads - Trigger interstitial");
    Send(AnalyticsEventConst::fullads_enter);
    clickShowAdsType = type;
    // Stored before the provider is asked, because its notifications reach the caller only through
    // these members. A new trigger replaces the callbacks of the previous one.
    onIntertitialFailed = std::move(failCallback);
    onIntertitialWatched = std::move(successCallback);
    indexIntertitialAdsRetry = 0;
    // Only one watchdog may run: an older one left alive would raise the same retry count and use
    // up this request's attempts early.
    stopRoutine(intertitialWatchdog);
    intertitialWatchdog = startRoutine(TimeOutIntertitial());
    // If a provider has joined the list by the watchdog's first tick, the ad is requested then.
    if (interstitialProviders.empty()) {
        adLog("Ads - There is no interstitial provider");
        return; // the new watchdog stays running
    }
    Send(AnalyticsEventConst::fullads_click);
    if (auto* tracker = UserPropertiesTracker::Instance()) tracker->AddInterstitialClickCount();
    Send(AnalyticsEventConst::fullads_request);
    // OnInterstitialFailed steps on from this index, so each trigger has to begin at the first
    // provider again.
    iInterstitalProvider = 0;
    interstitialProviders[0]->ShowInterstitial();
    Send(AnalyticsEventConst::fullads_user_all_show);
}

// Repeats the show request every 3 s of game time; the fourth tick reports the failure.
engine::Routine AdHelper::TimeOutIntertitial() {
    co_await engine::waitSeconds(3);
    ++indexIntertitialAdsRetry;
    // Failed requests may have moved the index past the last provider; each tick starts the round
    // again from the first.
    iInterstitalProvider = 0;
    if (interstitialProviders.empty()) co_return;
    interstitialProviders[0]->ShowInterstitial();
    // The count is a member because each tick runs in a new routine. Ticks at 3, 6 and 9 s make it
    // 1, 2 and 3 and re-arm; at 12 s it is 4, which exceeds the limit of 3, so the failure is
    // reported.
    if (indexIntertitialAdsRetry <= NumberRetryIntertitial) {
        // Storing the new handle lets the show and close handlers stop the tick that is now
        // pending.
        intertitialWatchdog = startRoutine(TimeOutIntertitial());
        co_return;
    }
    Send(AnalyticsEventConst::fullads_fail_load);
    indexIntertitialAdsRetry = 0;
    if (onIntertitialFailed) onIntertitialFailed();
}

void AdHelper::OnInterstitialRequest() {
    adLog("Ads - OnInterstitialRequest");
    EventParams p{{"Error", "Request fail"}};
    Send(AnalyticsEventConst::fullads_request_fail, &p);
}

void AdHelper::OnInterstitialFailed() {
    adLog("Ads - Cannot open interstitial from ");
    ++iInterstitalProvider;
    indexTimeout = 0; // disarms a pending rewarded-video time-out
    stopRoutine(videoTimeout);
    // With a single provider the index goes from 0 to 1 and nobody is left to ask. The
    // interstitial watchdog is not stopped here, so its next tick can try the first provider
    // again.
    if (iInterstitalProvider < static_cast<int>(interstitialProviders.size())) {
        AdsProvider* next = interstitialProviders[static_cast<size_t>(iInterstitalProvider)];
        adLog("Ads - Try to open interstitial from " + next->Name());
        next->ShowInterstitial();
        if (onIntertitialFailed) {
            onIntertitialFailed();
            Send(AnalyticsEventConst::fullads_fail_load);
        }
    }
    // Past the last provider the watchdog reports the final failure.
}

void AdHelper::OnInterstitialRequestSuccess() {
    adLog("Ads - OnInterstitialRequestSuccess");
    Send(AnalyticsEventConst::fullads_request_finish);
}

void AdHelper::OnInterstitialShowSuccess() {
    adLog("Ads - OnInterstitialShowSuccess");
    // The ad is on screen; a watchdog left running would request another one on its next tick.
    stopRoutine(intertitialWatchdog);
    EventParams p{{"ClickType", ConvertTypeClick(clickShowAdsType)}};
    Send(AnalyticsEventConst::fullads_show, &p);
    if (auto* tracker = UserPropertiesTracker::Instance()) tracker->AddInterstitialShowCount();
}

void AdHelper::OnInterstitialShowFailed() {
    adLog("Ads - OnInterstitialShowFailed");
    stopRoutine(intertitialWatchdog);
    Send(AnalyticsEventConst::fullads_fail_load);
}

void AdHelper::OnInterstitialClosed() {
    adLog("Ads - OnInterstitialClosed");
    stopRoutine(intertitialWatchdog);
    // The index equals the list size once the last provider has failed, and an empty list has no
    // valid index. The finish event and count are then skipped, but the success callback below
    // still runs.
    if (iInterstitalProvider >= 0 &&
        iInterstitalProvider < static_cast<int>(interstitialProviders.size())) {
        EventParams p{{"ClickType", ConvertTypeClick(clickShowAdsType)}};
        Send(AnalyticsEventConst::fullads_finish, &p);
        if (auto* tracker = UserPropertiesTracker::Instance())
            tracker->AddInterstitialFinishCount();
    }
    if (onIntertitialWatched) onIntertitialWatched(); // stays stored until the next trigger
}

// Only logs: an interstitial's success callback is run by OnInterstitialClosed, so calling it here
// as well would report one ad twice.
void AdHelper::OnInterstitialRewareded() {
    adLog("Ads - OnInterstitialRewareded");
}

void AdHelper::OnInterstitialClicked() {
    adLog("Ads - OnInterstitialClicked");
}

} // namespace Kestrune::Utils
