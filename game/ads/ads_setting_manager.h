// AdsSettingManager: the object the screens ask for ads. Rewarded videos always go through (and
// start a quiet interval for interstitials); an interstitial is let through only after a first
// delay, a minimum interval since the last one, the quiet interval, and a long enough run or
// every MaxGamesBetweenFS-th short one. Its timers count real time (they run while the game's
// time scale is 0). The first facade created stays for the life of the application. Frame
// thread only.
#pragma once

#include "engine/behaviour.h"
#include "game/ads/ad_types.h"
#include "game/utils/delegate.h"

class AdsSettingManager : public engine::Behaviour {
public:
    // Settings, whole seconds or counts.
    int DelayBeforeFirstFS = 30;  // from TimerShowFSBeforFirst until interstitials may show
    int DelayBetweenFS = 30;      // after an interstitial request, before the next may show
    int NumNodeMaxDieEarly = 5;   // a run ending at or below this many nodes died early
    int MaxGamesBetweenFS = 3;    // early deaths in a row before an interstitial is allowed
    int DelayBetweenRVAndFS = 15; // after a rewarded-video request, no interstitial

    // The registered facade, or none.
    static AdsSettingManager* Instance() { return instance.get(); }

    void ShowRewardVideoAds(Kestrune::Utils::RewardType type, Kestrune::Utils::Action onWatched,
                            Kestrune::Utils::Action onFailed);
    // Refused silently (no callback called) unless every gate is open.
    void ShowFullScreenVideoAds(int NumNodeDie, Kestrune::Utils::Action successCallback,
                                Kestrune::Utils::Action failCallback,
                                Kestrune::Utils::ClickShowAdsType clickShowAdsType);
    void TimerShowFSBeforFirst();

    // Gates, for the console and tests.
    bool IsShowBeforeFirstFS() const { return isShowBeforeFirstFS; }
    bool IsShowDelayBetweenFS() const { return isShowDelayBetweenFS; }
    bool IsShowMaxGamesBetweenFS() const { return isShowMaxGamesBetweenFS; }
    bool IsShowDelayBetweenRVAndFS() const { return isShowDelayBetweenRVAndFS; }
    int CountDieEarly() const { return countDieEarly; }

protected:
    void awake() override;

private:
    engine::Routine SetAfter(double seconds, bool AdsSettingManager::*gate);

    static inline engine::Ref<AdsSettingManager> instance;
    bool isShowBeforeFirstFS = false;
    bool isShowDelayBetweenFS = true;
    bool isShowMaxGamesBetweenFS = false;
    bool isShowDelayBetweenRVAndFS = true;
    engine::RoutineHandle intervalTimer;
    engine::RoutineHandle quietTimer;
    int countDieEarly = 1;
};
