// The mediation adapter: initialisation per ad unit, interstitial preloading with retries,
// rewarded video and banner, and the service events turned into provider notifications.
#include "game/ads/ads_iron_source.h"

#include "engine/log.h"
#include "game/services/game_initial_manager.h"
#include "game/services/user_properties_tracker.h"
#include "game/utils/development.h"
#include "sdk/services.h"

#include <array>

namespace {

// Drives the ad-mediation service and reports back through the AdsProvider notifications.
// Initialize sets up the ad units in stages, and a unit's set-up connects its service events to
// handlers that log them and notify the listeners. The interstitial has its own cycle:
// RequestInterstial loads, the ready handler keeps the ad or shows it, and closing or a failed
// show starts the next load. In that cycle showingInterstitial means that the ad is to be shown as
// soon as it is loaded, and requestingInterstitial that a load is pending.
void adLog(const std::string& text) {
    Development::Log(text, 3);
}

std::string boolText(bool b) {
    return b ? "True" : "False";
}

// Errors the adapter keeps to itself are still written, so none passes unseen.
void swallowed(const char* what, const std::exception& e) {
    adLog(std::string("Ads - IronSource ") + what + " error: " + e.what());
}

// The two unit switches of the build settings (their defaults before start-up has read them);
// only these are taken, so no copy of the settings' keys lives in the routine.
struct UnitSwitches {
    // When false, Initialize does not set up the banner unit, so no banner event is listened to.
    bool banner;
    // True postpones the rewarded unit until after the interstitial preload; false sets it up
    // together with the others.
    bool interstitialReward;
};
UnitSwitches unitSwitches() {
    const Kestrune::Utils::InitialSettingData defaults;
    const Kestrune::Utils::InitialSettingData* s = &defaults;
    if (auto* start = GameInitialManager::Find())
        if (const auto* read = start->InitSettingData()) s = read;
    // The values are copied out, so the pointer, which may refer to the local defaults, does not
    // outlive the call.
    return {s->is_banner_active, s->is_intertitial_reward_active};
}

} // namespace

// ---- initialisation

engine::Routine AdsIronSource::Initialize(std::string keyIronsource,
                                          UserPropertiesTracker* userPropertiesTracker) {
    APP_KEY = keyIronsource;
    Development::Log("Ads - Initializing IronSource:", 2); // without the key
    // Stays false until the set-up below has run through, which keeps IsInterstitialReady and
    // IsRewardVideoReady false meanwhile.
    initialized = false;
    // Read once, before the waits, so that both steps act on the same choice; a value that changed
    // in between could leave the rewarded unit out of both.
    const UnitSwitches settings = unitSwitches();
    try {
        sdk::MediationSdk& service = sdk::mediation();
        service.setClientSideCallbacks(true);
        const std::string id = service.advertiserId();
        adLog("Ads - IronSource Advertiser Id : " + id);
        adLog("Ads - IronSource validateIntegration");
        service.validateIntegration();
        adLog("Ads - IronSource: Zelto version " + service.pluginVersion());
        adLog("Ads - IronSource Init");
        service.setUserId(id);
        InitInterstitialUnit();
        if (settings.banner) InitBannerUnit();
        if (settings.interstitialReward)
            engine::logInfo("Ads init notthing"); // the rewarded unit waits for step 3
        else
            InitRewardVideoUnit();
        OnEnabled();
        initialized = true;
        // The parameter just decides whether the id is stored; the tracker that receives it is the
        // singleton.
        if (userPropertiesTracker)
            if (auto* tracker = UserPropertiesTracker::Instance()) tracker->SetUID(id);
    } catch (const std::exception& e) {
        swallowed("initialisation", e); // the provider then reports not ready
    }
    // Raised after a failed set-up too, so a listener has to ask the readiness methods for the
    // outcome.
    OnInitialized();

    // With the rewarded unit postponed, the steps fall at 0 s (interstitial and, if switched on,
    // banner), 1 s (first interstitial load) and 2 s (rewarded video).
    co_await engine::waitSeconds(1);
    RequestInterstial(false); // preload
    if (!settings.interstitialReward) co_return;
    co_await engine::waitSeconds(1);
    // The first try block ended before the waits, so this step needs its own; a failure here
    // leaves initialized as it was.
    try {
        InitRewardVideoUnit();
    } catch (const std::exception& e) {
        swallowed("rewarded video set-up", e);
    }
}

bool AdsIronSource::UnitInitialized(sdk::AdUnit unit) const {
    switch (unit) {
    case sdk::AdUnit::Interstitial:
        return isInitInterstitialAds;
    case sdk::AdUnit::Banner:
        return isIniBannerAds;
    case sdk::AdUnit::RewardedVideo:
        return isInitRewardVideoAds;
    }
    return false;
}

// Initialises the service for one ad unit, once; false when it was already done.
bool AdsIronSource::InitUnit(sdk::AdUnit unit, bool& flag) {
    if (flag) return false;
    const std::array<sdk::AdUnit, 1> units{unit};
    // If this throws, the flag stays false and the calling set-up method is left before it
    // connects handlers, so a later call can try the unit again without doubling them.
    sdk::mediation().init(APP_KEY, units);
    flag = true;
    return true;
}

void AdsIronSource::InitInterstitialUnit() {
    // The early return keeps the handlers from being connected twice, which would raise every
    // notification below twice per event.
    if (!InitUnit(sdk::AdUnit::Interstitial, isInitInterstitialAds)) return;
    sdk::MediationEvents& e = sdk::mediation().events();
    connections.push_back(e.interstitialReady.connect([this] {
        adLog("Ads - IronSource interstitial ready");
        // Cleared before anyone is notified, so a listener that calls ShowInterstitial is not
        // turned away by a load that has finished.
        requestingInterstitial = false;
        // True after RequestInterstial(true), when a show found nothing loaded; after a preload it
        // is false and the ad waits for ShowInterstitial.
        if (showingInterstitial) ShowReadyInterstitial();
        OnInterstitialRequestSuccess();
    }));
    connections.push_back(e.interstitialLoadFailed.connect([this](const sdk::MediationError& err) {
        adLog("Ads - IronSource interstitial not loaded, code: " + std::to_string(err.code) +
              ", description : " + err.description);
        // Counts failures since RequestInterstial reset it. Failures 1 and 2 are below 3 and load
        // again; the third is not, so one request makes three loads at most.
        ++nInterstitialAttempts;
        bool retrying = nInterstitialAttempts < MAX_INTERSTITIAL_ATTEMPTS;
        if (retrying) {
            try {
                sdk::mediation().loadInterstitial();
            } catch (const std::exception& ex) {
                swallowed("interstitial load", ex);
                // A reload that throws is taken as the final failure; otherwise the pending flags
                // would stay set and ShowInterstitial would keep returning early.
                retrying = false;
            }
        }
        if (!retrying) {
            showingInterstitial = false;
            requestingInterstitial = false;
        }
        // Raised for each failed attempt, including those being retried, so one request can notify
        // listeners up to three times.
        OnInterstitialRequestFailed();
    }));
    connections.push_back(e.interstitialShowFailed.connect([this](const sdk::MediationError& err) {
        adLog("Ads - IronSource interstitial not shown, code :  " + std::to_string(err.code) +
              ", description : " + err.description);
        if (OnInterstitialShowFailed) OnInterstitialRequestFailed();
        // Loads a replacement without showing it, so a failed show does not turn into another show
        // by itself.
        RequestInterstial(false);
    }));
    connections.push_back(e.interstitialShowSucceeded.connect([this] {
        adLog("Ads - IronSource interstitial shown");
        OnInterstitialShowSuccess();
    }));
    connections.push_back(e.interstitialClicked.connect([this] {
        adLog("Ads - IronSource interstitial clicked");
        OnInterstitialClicked();
    }));
    connections.push_back(
        e.interstitialOpened.connect([] { adLog("Ads - IronSource interstitial opened"); }));
    connections.push_back(e.interstitialClosed.connect([this] {
        adLog("Ads - IronSource interstitial closed");
        OnInterstitialClosed();
        RequestInterstial(false); // preload the next one
    }));
    connections.push_back(e.interstitialRewarded.connect([this] {
        adLog("Ads - IronSource interstitial rewarded");
        OnInterstitialRewareded();
    }));
}

// For events without arguments. The notification is looked up when the event arrives, so listeners
// attached after the set-up are reached as well. The line is kept as a bare pointer, so it must
// outlive the connection, as string literals do.
void AdsIronSource::Forward(sdk::Signal<>& signal, const char* line,
                            Notification AdsProvider::*notification) {
    connections.push_back(signal.connect([this, line, notification] {
        adLog(line);
        (this->*notification)();
    }));
}

void AdsIronSource::InitBannerUnit() {
    if (!InitUnit(sdk::AdUnit::Banner, isIniBannerAds)) return;
    sdk::MediationEvents& e = sdk::mediation().events();
    Forward(e.bannerLoaded, "Ads - IronSource banner loaded", &AdsProvider::OnBannerAdLoaded);
    Forward(e.bannerClicked, "Ads - IronSource banner click", &AdsProvider::OnBannerAdClicked);
    Forward(e.bannerLeftApplication, "Ads - IronSource banner left",
            &AdsProvider::OnBannerAdLeftApplication);
    Forward(e.bannerScreenDismissed, "Ads - IronSource banner dissmiss",
            &AdsProvider::OnBannerAdScreenDismissed);
    Forward(e.bannerScreenPresented, "Ads - IronSource banner present",
            &AdsProvider::OnBannerAdScreenPresented);
    // The service's own banner load-failure event is not listened to.
}

void AdsIronSource::InitRewardVideoUnit() {
    if (!InitUnit(sdk::AdUnit::RewardedVideo, isInitRewardVideoAds)) return;
    sdk::MediationEvents& e = sdk::mediation().events();
    Forward(e.rewardedVideoOpened, "Ads - IronSource rewarded video opened",
            &AdsProvider::OnRewardVideoOpened);
    Forward(e.rewardedVideoClosed, "Ads - IronSource rewarded video closed",
            &AdsProvider::OnRewardVideoClosed);
    // The notification has no parameter, so the new state is just logged; a listener that needs it
    // asks IsRewardVideoAvailable.
    connections.push_back(e.rewardedVideoAvailabilityChanged.connect([this](bool available) {
        adLog("Ads - IronSource rewarded video ready = " + boolText(available));
        OnRewardedVideoAvailabilityChanged();
    }));
    Forward(e.rewardedVideoStarted, "Ads - IronSource rewarded video started",
            &AdsProvider::OnRewardedVideoAdStarted);
    Forward(e.rewardedVideoEnded, "Ads - IronSource rewarded video ended",
            &AdsProvider::OnRewardedVideoAdEnded);
    // Amount and name go to the log alone; what the player receives is up to the listener's own
    // callback.
    connections.push_back(e.rewardedVideoRewarded.connect([this](const sdk::Placement& p) {
        adLog("Ads - IronSource rewarded video rewarded: amount = " +
              std::to_string(p.rewardAmount) + " name = " + p.rewardName);
        OnRewardedVideoAdRewarded();
    }));
    // The later counterpart of the synchronous failure in ShowRewardVideo; both raise the same
    // notification, so a listener handles them alike.
    connections.push_back(e.rewardedVideoShowFailed.connect([this](const sdk::MediationError& err) {
        adLog("Ads - IronSource rewarded video failed, code :  " + std::to_string(err.code) +
              ", description : " + err.description);
        OnRewardedVideoAdShowFailed();
    }));
    connections.push_back(e.rewardedVideoClicked.connect([this](const sdk::Placement&) {
        adLog("Ads - IronSource rewarded video clicked");
        OnRewardedVideoAdClicked();
    }));
}

void AdsIronSource::OnApplicationPaused(bool isPaused) {
    try {
        sdk::mediation().onApplicationPause(isPaused);
    } catch (const std::exception& e) {
        swallowed("pause", e);
    }
}

// ---- interstitial

void AdsIronSource::ShowInterstitial() {
    if (showingInterstitial || requestingInterstitial) return; // a request is pending
    bool ready = false;
    try {
        // Asks the service itself, since this class's IsInterstitialReady tells only that the
        // set-up has succeeded, not that an ad is loaded.
        ready = sdk::mediation().isInterstitialReady();
    } catch (const std::exception& e) {
        swallowed("interstitial", e);
        OnInterstitialRequestFailed();
        return;
    }
    if (ready) {
        showingInterstitial = false;
        ShowReadyInterstitial();
    } else {
        // The show is completed by the ready handler, or given up by the load-failed handler after
        // the last attempt.
        RequestInterstial(true);
    }
}

void AdsIronSource::RequestInterstial(bool thenShow) {
    nInterstitialAttempts = 0;
    // Both flags are set before the load is asked for, so a handler that runs during that call
    // already sees the right state.
    showingInterstitial = thenShow;
    requestingInterstitial = true;
    try {
        sdk::mediation().loadInterstitial();
    } catch (const std::exception& e) {
        // A load that could not even be asked for leaves no request pending (it would block
        // every later show); a show that waited for it fails now.
        swallowed("interstitial load", e);
        showingInterstitial = false;
        requestingInterstitial = false;
        if (thenShow) OnInterstitialRequestFailed();
    }
}

void AdsIronSource::ShowReadyInterstitial() {
    // Cleared first, so that the ready event of the next preload does not show that ad unasked.
    showingInterstitial = false;
    try {
        sdk::mediation().showInterstitial();
    } catch (const std::exception& e) {
        swallowed("interstitial show", e);
        OnInterstitialRequestFailed();
        // Leaves before the notification below, so a show that threw is reported as a failure
        // alone.
        return;
    }
    OnInterstitialClicked(); // the clicked notification, not a shown one
}

// ---- rewarded video

void AdsIronSource::ShowRewardVideo() {
    // Turns true only after the show call has returned, so an unavailable video and an exception
    // from the service end in the same failure notification.
    bool shown = false;
    try {
        sdk::MediationSdk& service = sdk::mediation();
        if (service.isRewardedVideoAvailable()) {
            service.showRewardedVideo();
            shown = true;
        }
    } catch (const std::exception& e) {
        swallowed("rewarded video show", e);
    }
    // Stands outside the try block, so an exception thrown by a listener is not logged as a
    // service error. The listener may already have opened another provider's video when this
    // returns.
    if (!shown) OnRewardedVideoAdShowFailed(); // synchronously, before the call returns
}

// The service's current answer, unlike IsRewardVideoReady, which returns the initialized flag.
bool AdsIronSource::IsRewardVideoAvailable() {
    return sdk::mediation().isRewardedVideoAvailable();
}

// ---- banner

void AdsIronSource::LoadBanner(const AdsBannerSize& size, AdsBannerPosition position,
                               const std::string& placementName) {
    adLog("[AdsIronSource] show banner");
    try {
        // The size's description is not passed on: AdsBannerSize(350, 100) arrives as 350 by 100,
        // while a preset such as BANNER would arrive as 0 by 0.
        sdk::mediation().loadBanner(size.Width(), size.Height(),
                                    position == AdsBannerPosition::TOP
                                        ? sdk::BannerPosition::Top
                                        : sdk::BannerPosition::Bottom,
                                    placementName);
    } catch (const std::exception& e) {
        swallowed("banner load", e);
        // The adapter's only source of this notification: it covers a load call that throws, not a
        // failure the service reports later.
        OnBannerAdLoadFailed();
    }
}

void AdsIronSource::ShowbannerAds(const AdsBannerSize& size, AdsBannerPosition position) {
    LoadBanner(size, position, {});
}

void AdsIronSource::ShowBannerAdsPlacement(const AdsBannerSize& size, AdsBannerPosition position,
                                           const std::string& placementName) {
    LoadBanner(size, position, placementName);
}

void AdsIronSource::HideBannerAds() {
    sdk::mediation().hideBanner();
}

void AdsIronSource::DestroyBannerAds() {
    sdk::mediation().destroyBanner();
}

// Pure virtual in AdsProvider, so it must be defined for the class to be created; code that polls
// providers for a ready banner has to expect the exception.
bool AdsIronSource::IsBannerReady() {
    throw std::logic_error("AdsIronSource::IsBannerReady is not implemented");
}
