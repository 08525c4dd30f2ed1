// The user-property counters and totals.
#include "game/services/user_properties_tracker.h"

#include "engine/log.h"
#include "engine/settings_store.h"
#include "game/services/service_call.h"
#include "game/utils/development.h"
#include "sdk/services.h"

// Keeps running player statistics by reading the stored value, adding to it, sending the result as
// a user property and storing it again. keyMap, filled here, is the gate for sending: SetProperty
// refuses a key that is not in it, so this must run before any property is sent. Song time gathers
// in playTimePassed between AddSongStart and AddSongEnd, while total time is measured from a
// movable clock mark that pausing and quitting flush into the stored total.
void UserPropertiesTracker::awakeInstance() {
    for (const char* key : {AB,
                            UID,
                            BANNERADS_CLICK,
                            BANNERADS_SHOW,
                            FULLADS_CLICK,
                            FULLADS_FINISH,
                            FULLADS_SHOW,
                            VIDEOADS_CLICK,
                            VIDEOADS_FINISH,
                            VIDEOADS_SHOW,
                            LVL,
                            SCREEN,
                            SESSION,
                            SESSION_DURATION,
                            SONG_BUY,
                            SONG_END,
                            SONG_START,
                            TOTAL_TIME,
                            PLAY_TIME,
                            CCOL,
                            COWN,
                            SCOL,
                            SOWN})
        keyMap.emplace(key, key);
}

// The result says only whether the key is known: a service error is caught and logged by
// ServiceCall, and true is still returned.
bool UserPropertiesTracker::SetProperty(std::string_view key, const EventValue& value) {
    auto it = keyMap.find(key);
    if (it == keyMap.end()) {
        engine::logError(gameObject().name() +
                         " you are not init for this key, and it not be tracked!");
        return false;
    }
    const std::string text = sdk::toText(value);
    Development::Log("UserPropertiesTracker [" + std::string(key) + "] : " + text, 3);
    ServiceCall("UserPropertiesTracker SetProperty",
                [&] { sdk::analytics().setUserProperty(it->second, text); });
    return true;
}

// Counts from the settings store, so numbers continue across launches: with nothing stored the
// first call sends and stores 1, the next 2. A service error does not stop the new value from
// being stored.
void UserPropertiesTracker::AddCount(std::string_view key) {
    const int value = GetCachedInt(key) + 1;
    SetProperty(key, value);
    CacheInt(key, value);
}

// Same order as AddCount but with floats: a stored 12.5 plus 3 sends and stores 15.5.
void UserPropertiesTracker::AddTotal(std::string_view key, float value) {
    const float sum = GetCachedFloat(key) + value;
    SetProperty(key, sum);
    CacheFloat(key, sum);
}

void UserPropertiesTracker::AddSongStart() {
    AddCount(SONG_START);
    curPlayTime = now();
    // Cleared so that the previous song's seconds are not added again when this song ends.
    playTimePassed = 0;
}

void UserPropertiesTracker::AddSongEnd() {
    AddCount(SONG_END);
    // Adds this song's seconds to the stored play time. playTimePassed itself keeps its value
    // until the next AddSongStart.
    AddTimeSP(playTimePassed);
}

// Each call moves the mark, so successive calls add adjoining periods: with the mark at 0 s, calls
// at 30 s and 50 s add 30 and then 20.
void UserPropertiesTracker::UpdateTotalPlayTime() {
    AddTotalPlayTime(static_cast<float>(GetDiffTotalDateTime()));
}

double UserPropertiesTracker::Measure(std::optional<Clock::time_point>& mark) {
    // The clock is read once and serves as both the end of this period and the start of the next,
    // so no time falls between them.
    const Clock::time_point t = now();
    // An unset mark has no start to measure from, so the first call only sets it and reports 0.
    if (!mark) {
        mark = t;
        return 0;
    }
    const double seconds = std::chrono::duration<double>(t - *mark).count();
    mark = t;
    return seconds;
}

// Pausing banks the time played so far; resuming moves the mark without adding anything.
void UserPropertiesTracker::onApplicationPause(bool paused) {
    if (paused)
        UpdateTotalPlayTime();
    else
        curTotalTime = now(); // time spent paused is not counted
}

void UserPropertiesTracker::onApplicationQuit() {
    UpdateTotalPlayTime();
}

// A key never stored reads as 0, which is what lets the counters start without any set-up.
int UserPropertiesTracker::GetCachedInt(std::string_view key) {
    return engine::settings().getInt(key, 0);
}

float UserPropertiesTracker::GetCachedFloat(std::string_view key) {
    return engine::settings().getFloat(key, 0.0f);
}

void UserPropertiesTracker::CacheInt(std::string_view key, int value) {
    engine::settings().setInt(key, value);
}

void UserPropertiesTracker::CacheFloat(std::string_view key, float value) {
    engine::settings().setFloat(key, value);
}

void UserPropertiesTracker::CacheString(std::string_view key, std::string_view value) {
    engine::settings().setString(key, value);
}
