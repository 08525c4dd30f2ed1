// The game ad facade and its pacing gates.
#include "game/ads/ads_setting_manager.h"

#include "engine/runtime.h"
#include "game/ads/ad_helper.h"

using Kestrune::Utils::AdHelper;

// Paces interstitial ads with four gate flags before passing requests to AdHelper. Three gates are
// timed: each is opened by SetAfter, which waits and then sets the flag its member pointer names.
// The fourth, for run length, is worked out anew on each interstitial request. Rewarded videos
// pass ungated but close one of the timed gates. Until TimerShowFSBeforFirst has been called and
// its delay has passed, interstitials are refused.
void AdsSettingManager::awake() {
    if (instance && instance.get() != this) {
        gameObject().runtime().destroy(gameObject()); // a later facade removes its whole object
        return;
    }
    instance = this;
    gameObject().runtime().dontDestroyOnLoad(gameObject());
}

// Waits in real time, then opens the gate.
engine::Routine AdsSettingManager::SetAfter(double seconds, bool AdsSettingManager::*gate) {
    co_await engine::waitRealtime(seconds);
    this->*gate = true;
}

void AdsSettingManager::ShowRewardVideoAds(Kestrune::Utils::RewardType type,
                                           Kestrune::Utils::Action onWatched,
                                           Kestrune::Utils::Action onFailed) {
    isShowDelayBetweenRVAndFS = false;
    // The earlier wait has to be cancelled. With the default 15 seconds and a second video 10
    // seconds after the first, the old timer would reopen the gate 5 seconds later instead of 15.
    stopRoutine(quietTimer);
    quietTimer =
        startRoutine(SetAfter(DelayBetweenRVAndFS, &AdsSettingManager::isShowDelayBetweenRVAndFS));
    if (AdHelper* ads = AdHelper::Instance())
        ads->ShowRewardVideo(type, std::move(onWatched), std::move(onFailed));
}

void AdsSettingManager::ShowFullScreenVideoAds(int NumNodeDie,
                                               Kestrune::Utils::Action successCallback,
                                               Kestrune::Utils::Action failCallback,
                                               Kestrune::Utils::ClickShowAdsType clickShowAdsType) {
    // The early-death count advances on every call, also on calls refused below.
    if (NumNodeDie > NumNodeMaxDieEarly || countDieEarly >= MaxGamesBetweenFS) {
        isShowMaxGamesBetweenFS = true;
        countDieEarly = 1;
    } else {
        isShowMaxGamesBetweenFS = false;
        ++countDieEarly;
    }
    if (!isShowBeforeFirstFS || !isShowDelayBetweenFS || !isShowMaxGamesBetweenFS ||
        !isShowDelayBetweenRVAndFS)
        return;
    isShowDelayBetweenFS = false;
    stopRoutine(intervalTimer);
    intervalTimer =
        startRoutine(SetAfter(DelayBetweenFS, &AdsSettingManager::isShowDelayBetweenFS));
    if (AdHelper* ads = AdHelper::Instance())
        ads->ShowInterstitial(std::move(successCallback), std::move(failCallback),
                              clickShowAdsType);
}

void AdsSettingManager::TimerShowFSBeforFirst() {
    startRoutine(SetAfter(DelayBeforeFirstFS, &AdsSettingManager::isShowBeforeFirstFS));
}
