// The ad orchestrator's rewarded-video flow (opening time-out, fall-back to an interstitial,
// loading retry) and its banner operations.
#include "game/ads/ad_helper.h"

#include "game/services/analytics_event_const.h"
#include "game/services/user_properties_tracker.h"
#include "game/utils/development.h"

namespace Kestrune::Utils {
namespace {

// Runs a rewarded-video request from the call to its outcome and passes banner requests to the
// first rewarded provider. ShowRewardVideo stores the two callbacks and opens the first provider;
// a show failure moves on to the next one, and when the list is used up, or the video has not
// opened in time, the flow turns to an interstitial. Provider notifications drive the rest:
// opening stops the timer, and the rewarded or closed notification pays the callback, whichever
// comes first. openingRewardVideo marks a request in progress; iRewardVideoProvider is the
// provider being tried, an index the banner calls reset too.
void adLog(const std::string& text) {
    Development::Log(text, 3);
}

std::string boolText(bool b) {
    return b ? "True" : "False";
}

UserPropertiesTracker* tracker() {
    return UserPropertiesTracker::Instance();
}

} // namespace

bool AdHelper::RewardVideoAvailable() const {
    for (AdsProvider* p : rewardVideoProviders)
        if (p->IsRewardVideoAvailable()) return true;
    return false;
}

void AdHelper::SendRewardEvent(const char* name) {
    // The parameter set is a member reused between events; without this, parameters of an earlier
    // event could go out with the new one.
    allParamsDics.clear();
    allParamsDics.add("reward", ConvertTypeReward(typeReward));
    allParamsDics.add("ClickType", ConvertTypeClick(clickShowAdsType));
    Send(name, &allParamsDics);
}

// ---- rewarded video

void AdHelper::ShowRewardVideo(RewardType type, Action onWatched, Action onFailed) {
    clickShowAdsType = ClickShowAdsType::RewardVideoAds;
    Send(AnalyticsEventConst::videoads_enter);
    if (openingRewardVideo) return; // the request in progress keeps its callbacks
    onRewardVideoFailed = std::move(onFailed);
    onRewardVideoWatched = std::move(onWatched);
    typeReward = type;
    if (rewardVideoProviders.empty()) {
        adLog("Ads - There is no rewarded video provider");
        return;
    }
    // Must be set before the provider is called: a failure inside the call reaches
    // OnRewardedVideoAdShowFailed at once, which skips the fall-back while the flag is false.
    openingRewardVideo = true;
    OpenRewardVideoFromFirstProvider();
    // A fresh number ties the time-out to this request: a timer left over from request 1 resumes
    // to find 2 here and ends without acting.
    ++indexTimeout;
    videoTimeout = startRoutine(TimeOutVideoReward(indexTimeout));
}

void AdHelper::OpenRewardVideoFromFirstProvider() {
    EventParams p{{"reward", ConvertTypeReward(typeReward)}};
    Send(AnalyticsEventConst::videoads_click, &p);
    if (auto* t = tracker()) t->AddRewardVideoClickCount();
    if (rewardVideoProviders.empty()) return;
    adLog("Ads - Opening rewarded video from " + rewardVideoProviders[0]->Name());
    // Reset before the call, because a synchronous failure advances the index from inside
    // ShowRewardVideo and a later reset would lose that progress.
    iRewardVideoProvider = 0;
    rewardVideoProviders[0]->ShowRewardVideo(); // may fail synchronously
}

// The provider must report the video open within 3 s of game time; otherwise the request turns
// into a fall-back interstitial that carries the video's callbacks.
engine::Routine AdHelper::TimeOutVideoReward(int n) {
    indexTimeout = n;
    co_await engine::waitSeconds(3);
    if (indexTimeout != n) co_return; // a later request or a request failure disarmed it
    adLog("Ads - Loading rewarded video time out " + boolText(openingRewardVideo) + " isOpen " +
          boolText(openingRewardVideo) + " callback " + (onRewardVideoFailed ? "Action" : ""));
    EventParams p{{"Error", "Time out"}};
    Send(AnalyticsEventConst::fullads_request_fail, &p);
    // Already false when the providers failed one after another before the time ran out; the
    // fall-back has then been handled.
    if (openingRewardVideo) {
        if (onRewardVideoFailed) {
            Send(AnalyticsEventConst::videoads_fail_load);
            // The fall-back interstitial takes the callbacks over: a video that still opens
            // later must not pay the reward a second time.
            auto watched = std::move(onRewardVideoWatched);
            auto failed = std::move(onRewardVideoFailed);
            // Cleared explicitly, so the members are empty whatever a move leaves behind.
            onRewardVideoWatched = {};
            onRewardVideoFailed = {};
            ShowInterstitial(watched, failed, ClickShowAdsType::NoRewardCallIntertitial);
        }
        openingRewardVideo = false;
    }
}

void AdHelper::OnRewardedVideoAdShowFailed() {
    // Once the whole list has failed, the index equals the count, so a further failure
    // notification must not be used to index it.
    const bool indexed =
        iRewardVideoProvider >= 0 && iRewardVideoProvider < RewardVideoProviderCount();
    adLog("Ads - Cannot open rewarded video from " +
          (indexed ? rewardVideoProviders[static_cast<size_t>(iRewardVideoProvider)]->Name()
                   : std::string()));
    // Advanced before the next provider is called, since that one may fail synchronously and
    // re-enter this handler. With two providers the index goes from 0 to 1, and the second failure
    // makes it 2, which ends the search.
    ++iRewardVideoProvider;
    if (iRewardVideoProvider < RewardVideoProviderCount()) {
        AdsProvider* next = rewardVideoProviders[static_cast<size_t>(iRewardVideoProvider)];
        adLog("Ads - Try to open rewarded video from " + next->Name());
        next->ShowRewardVideo();
        return;
    }
    // False once the time-out has ended the request, and during a delayed retry that has not
    // opened, so neither leads to another fall-back or a further retry.
    if (openingRewardVideo) {
        Send(AnalyticsEventConst::videoads_fail_load);
        FallBackToInterstitial();
        openingRewardVideo = false;
    }
}

void AdHelper::FallBackToInterstitial() {
    // A copy: ShowInterstitial may change the list's providers' state, not the list itself.
    const std::vector<AdsProvider*> providers = interstitialProviders;
    for (AdsProvider* p : providers) {
        if (p->IsInterstitialReady()) {
            ShowInterstitial(onRewardVideoWatched, onRewardVideoFailed,
                             ClickShowAdsType::NoRewardCallIntertitial);
        } else {
            // Stopping the pending retry first leaves a single one waiting, however many providers
            // are not ready.
            stopRoutine(loadingRetry);
            loadingRetry = startRoutine(TimeLoadingRewardAds());
        }
    }
}

engine::Routine AdHelper::TimeLoadingRewardAds() {
    co_await engine::waitSeconds(10);
    adLog("Ads - Loading rewarded video time out 20 ");
    if (!openingRewardVideo) OpenRewardVideoFromFirstProvider(); // no flag, no time-out
}

void AdHelper::OnRewardVideoOpened() {
    adLog("Ads - OnRewardVideoOpened");
    // Needed for a video opened by the delayed retry, which does not set the flag itself:
    // OnRewardVideoWatched ignores a reward while it is false.
    openingRewardVideo = true;
    // A timer left running would start an interstitial while the video plays.
    stopRoutine(videoTimeout);
    SendRewardEvent(AnalyticsEventConst::videoads_show);
    if (auto* t = tracker()) t->AddRewardVideoShowCount();
}

void AdHelper::OnRewardedVideoAdStarted() {
    adLog("Ads - OnRewardedVideoAdStarted");
    SendRewardEvent(AnalyticsEventConst::videoads_show);
    if (auto* t = tracker()) t->AddRewardVideoShowCount();
}

void AdHelper::OnRewardedVideoAvailabilityChanged() {
    adLog("Ads - OnRewardedVideoAvailabilityChanged");
}

void AdHelper::OnRewardedVideoAdEnded() {
    adLog("Ads - OnRewardedVideoAdEnded");
    stopRoutine(videoTimeout);
    Send(AnalyticsEventConst::videoads_end);
}

void AdHelper::OnRewardVideoWatched() {
    const bool indexed =
        iRewardVideoProvider >= 0 && iRewardVideoProvider < RewardVideoProviderCount();
    adLog("Ads - on reward video watched " +
          (indexed ? rewardVideoProviders[static_cast<size_t>(iRewardVideoProvider)]->Name()
                   : std::string()));
    stopRoutine(videoTimeout);
    // A closed notification that came first has paid the callback and cleared the flag, so a late
    // reward ends here.
    if (!openingRewardVideo) return;
    // Flag and member are cleared before the call, so the callback may itself ask for another
    // video: ShowRewardVideo accepts it, and its new callbacks are not wiped afterwards.
    openingRewardVideo = false;
    if (onRewardVideoWatched) {
        const Action watched = std::move(onRewardVideoWatched);
        onRewardVideoWatched = nullptr;
        watched();
    }
    SendRewardEvent(AnalyticsEventConst::videoads_finish);
    if (auto* t = tracker()) t->AddRewardVideoFinishCount();
}

void AdHelper::OnRewardVideoClosed() {
    adLog("Ads - OnRewardVideoClosed");
    stopRoutine(videoTimeout);
    // Empty when OnRewardVideoWatched has already paid or the time-out handed the callbacks to the
    // interstitial; closing then just ends the request.
    if (onRewardVideoWatched) {
        // The reward is granted on close when the rewarded notification has not come first.
        const Action watched = std::move(onRewardVideoWatched);
        onRewardVideoWatched = nullptr;
        watched();
    }
    openingRewardVideo = false;
}

void AdHelper::OnRewardVideoClicked() {
    adLog("Ads - OnRewardVideoClicked");
    EventParams p{{"reward", ConvertTypeReward(typeReward)}};
    Send(AnalyticsEventConst::videoads_click, &p);
    if (auto* t = tracker()) t->AddRewardVideoClickCount();
}

// ---- banner

void AdHelper::ShowBannerAds(RewardType type, AdsBannerPosition position, Action onWatched,
                             Action onFailed) {
    onBannerFailed = std::move(onFailed);
    onBannerWatched = std::move(onWatched);
    iRewardVideoProvider = 0;
    if (rewardVideoProviders.empty()) return;
    // HideBannerAds addresses the same first entry, so the list order must not change while a
    // banner is up.
    rewardVideoProviders[0]->ShowbannerAds(AdsBannerSize(350, 100), position);
}

void AdHelper::ShowBannerAdsPlacement(RewardType type, AdsBannerPosition position,
                                      const std::string& placement, Action onWatched,
                                      Action onFailed) {
    onBannerFailed = std::move(onFailed);
    onBannerWatched = std::move(onWatched);
    iRewardVideoProvider = 0;
    if (rewardVideoProviders.empty()) return;
    rewardVideoProviders[0]->ShowBannerAdsPlacement(AdsBannerSize(350, 100), position, placement);
}

void AdHelper::HideBannerAds() {
    if (!rewardVideoProviders.empty()) rewardVideoProviders[0]->HideBannerAds();
}

void AdHelper::OnBannerWatched() {
    // Not cleared after the call, unlike the rewarded-video callback: a further notification runs
    // it again until another banner request replaces it.
    if (onBannerWatched) onBannerWatched();
}

void AdHelper::OnBannerAdLoaded() {
    Send(AnalyticsEventConst::bannerads_show);
    if (auto* t = tracker()) t->AddBannerAdsShowCount();
}

void AdHelper::OnBannerAdClicked() {
    adLog("Ads - OnBannerAdClicked");
    Send(AnalyticsEventConst::bannerads_click);
    if (auto* t = tracker()) t->AddBannerAdsClickCount();
}

void AdHelper::OnBannerAdLoadFailed() {
    if (onBannerFailed) onBannerFailed();
}

} // namespace Kestrune::Utils
