// UserPropertiesTracker: counters and totals about the player (ads seen and clicked, sessions,
// songs, play time), stored in the settings store under their own keys and mirrored as user
// properties of the analytics service at every change. A scene-placed single instance of the
// loading scene. Frame thread.
#pragma once

#include "game/services/analytic_service.h"
#include "game/utils/scene_instance.h"

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

class UserPropertiesTracker : public Kestrune::Utils::SceneInstance<UserPropertiesTracker> {
public:
    static constexpr const char* MissingInstanceError =
        "InterstitialManager instance is null, is this an error?";

    // Tracker keys; each is also the settings-store key of its stored value (where one is kept).
    static constexpr const char* AB = "ab";
    static constexpr const char* UID = "uid";
    static constexpr const char* BANNERADS_CLICK = "bannerads_click";
    static constexpr const char* BANNERADS_SHOW = "bannerads_show";
    static constexpr const char* FULLADS_CLICK = "fullads_click";
    static constexpr const char* FULLADS_FINISH = "fullads_finish";
    static constexpr const char* FULLADS_SHOW = "fullads_show";
    static constexpr const char* VIDEOADS_CLICK = "videoads_click";
    static constexpr const char* VIDEOADS_FINISH = "videoads_finish";
    static constexpr const char* VIDEOADS_SHOW = "videoads_show";
    static constexpr const char* LVL = "lvl";
    static constexpr const char* SCREEN = "screen";
    static constexpr const char* SESSION = "session";
    static constexpr const char* SESSION_DURATION = "session_duration";
    static constexpr const char* SONG_BUY = "song_buy";
    static constexpr const char* SONG_END = "song_end";
    static constexpr const char* SONG_START = "song_start";
    static constexpr const char* TOTAL_TIME = "total_time";
    static constexpr const char* PLAY_TIME = "play_time";
    static constexpr const char* CCOL = "ccol";
    static constexpr const char* COWN = "cown";
    static constexpr const char* SCOL = "scol";
    static constexpr const char* SOWN = "sown";

    using Clock = std::chrono::system_clock;

    // Sends the property `key` (false, with an error line, for a key the tracker does not know).
    bool SetProperty(std::string_view key, const EventValue& value);

    // Counters: each adds one to its stored int, sends and stores the new value.
    void AddInterstitialClickCount() { AddCount(FULLADS_CLICK); }
    void AddInterstitialShowCount() { AddCount(FULLADS_SHOW); }
    void AddInterstitialFinishCount() { AddCount(FULLADS_FINISH); }
    void AddRewardVideoClickCount() { AddCount(VIDEOADS_CLICK); }
    void AddRewardVideoShowCount() { AddCount(VIDEOADS_SHOW); }
    void AddRewardVideoFinishCount() { AddCount(VIDEOADS_FINISH); }
    void AddBannerAdsClickCount() { AddCount(BANNERADS_CLICK); }
    void AddBannerAdsShowCount() { AddCount(BANNERADS_SHOW); }
    void AddSessionCount() { AddCount(SESSION); }
    void AddSongBuy() { AddCount(SONG_BUY); }
    void AddSownCount() { AddCount(SOWN); }
    void AddSongStart();
    void AddSongEnd();

    void AddPlayTimePass(float time) { playTimePassed += time; }
    void AddTimeSP(float value) { AddTotal(PLAY_TIME, value); }
    void UpdateTotalTimeSP() { AddTimeSP(playTimePassed); }
    void AddTotalPlayTime(float value) { AddTotal(TOTAL_TIME, value); }
    void UpdateTotalPlayTime();

    // Seconds since the mark (0 when it is unset); both move their mark to now.
    double GetDiffTotalDateTime() { return Measure(curTotalTime); }
    double GetDiffPlayDateTime() { return Measure(curPlayTime); }

    void SetLevel(int level) { SetProperty(LVL, level); }
    void AddScreen(std::string_view screen) { SetProperty(SCREEN, std::string(screen)); }
    void AddSessionDuration(int timeDuration) { SetProperty(SESSION_DURATION, timeDuration); }
    void SetUID(std::string_view value) { SetProperty(UID, std::string(value)); }
    void SetABTestting(std::string_view ABValue) {}

    static int GetCachedInt(std::string_view key);
    static float GetCachedFloat(std::string_view key);
    static void CacheInt(std::string_view key, int value);
    static void CacheFloat(std::string_view key, float value);
    static void CacheString(std::string_view key, std::string_view value);

    const std::map<std::string, std::string, std::less<>>& KeyMap() const { return keyMap; }
    float PlayTimePassed() const { return playTimePassed; }

    // Where "now" comes from (the wall clock; tests give their own).
    std::function<Clock::time_point()> now = [] { return Clock::now(); };

protected:
    void awakeInstance() override;
    void onApplicationPause(bool paused) override;
    void onApplicationQuit() override;

private:
    void AddCount(std::string_view key);
    void AddTotal(std::string_view key, float value);
    double Measure(std::optional<Clock::time_point>& mark);

    std::map<std::string, std::string, std::less<>> keyMap; // tracker key -> property name
    std::optional<Clock::time_point> curTotalTime;          // start of this foreground period
    std::optional<Clock::time_point> curPlayTime;           // when the current song started
    float playTimePassed = 0;                               // seconds of the current song
};
