// The user-property tracker: counters stored and sent, totals across pause and resume, counters
// that persist across launches, and the scene-placed single instance.
#include "services_fixture.h"

#include "game/services/user_properties_tracker.h"

namespace {

using servicestest::ServicesFixture;
using Clock = std::chrono::system_clock;

// Drives the user-property tracker with a clock the test moves by hand and checks both places a
// value goes: the settings store, which lasts across launches, and the properties sent to the
// event log. Counters are raised by direct calls, while foreground time is driven through the
// runtime's pause, resume and quit. Elapsed time changes only through advance, so the expected
// totals are exact sums.
struct Tracker : ServicesFixture {
    UserPropertiesTracker* tracker = nullptr;
    Clock::time_point now = Clock::time_point{} + std::chrono::hours(1000);

    Tracker() {
        tracker = &rt.createObject("Tracker").addComponent<UserPropertiesTracker>();
        // Reads the member at each call, so the tracker sees every later advance without being
        // told.
        tracker->now = [this] { return now; };
    }
    void advance(double seconds) {
        now += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    }
    // Gives the value in force for a name: after sends of 1, 2 and 3 the callers expect "3". The
    // "<unset>" text keeps a property that was never sent apart from one sent as an empty text,
    // which the uid check needs.
    std::string property(const std::string& name) {
        for (auto& p : rows().properties())
            if (p.name == name) return p.value;
        return "<unset>";
    }
};

TEST_F(Tracker, ThreeShowsOnAFreshInstallStoreThreeAndSendOneTwoThree) {
    for (int i = 0; i < 3; ++i)
        tracker->AddInterstitialShowCount();
    EXPECT_EQ(engine::settings().getInt("fullads_show"), 3);
    EXPECT_EQ(property("fullads_show"), "3");
    // Each step is logged exactly once with its own value, so a skipped or doubled send shows even
    // when the final count is right.
    EXPECT_EQ(log.count("UserPropertiesTracker [fullads_show] : 1"), 1);
    EXPECT_EQ(log.count("UserPropertiesTracker [fullads_show] : 2"), 1);
    EXPECT_EQ(log.count("UserPropertiesTracker [fullads_show] : 3"), 1);
}

TEST_F(Tracker, EveryCounterUsesItsOwnKey) {
    struct Counter {
        // A plain function pointer is enough because the lambdas capture nothing; the tracker is
        // passed in.
        void (*add)(UserPropertiesTracker&);
        const char* key;
    };
    const Counter counters[] = {
        {[](UserPropertiesTracker& t) { t.AddInterstitialClickCount(); }, "fullads_click"},
        {[](UserPropertiesTracker& t) { t.AddInterstitialShowCount(); }, "fullads_show"},
        {[](UserPropertiesTracker& t) { t.AddInterstitialFinishCount(); }, "fullads_finish"},
        {[](UserPropertiesTracker& t) { t.AddRewardVideoClickCount(); }, "videoads_click"},
        {[](UserPropertiesTracker& t) { t.AddRewardVideoShowCount(); }, "videoads_show"},
        {[](UserPropertiesTracker& t) { t.AddRewardVideoFinishCount(); }, "videoads_finish"},
        {[](UserPropertiesTracker& t) { t.AddBannerAdsClickCount(); }, "bannerads_click"},
        {[](UserPropertiesTracker& t) { t.AddBannerAdsShowCount(); }, "bannerads_show"},
        {[](UserPropertiesTracker& t) { t.AddSessionCount(); }, "session"},
        {[](UserPropertiesTracker& t) { t.AddSongBuy(); }, "song_buy"},
        {[](UserPropertiesTracker& t) { t.AddSownCount(); }, "sown"},
        {[](UserPropertiesTracker& t) { t.AddSongStart(); }, "song_start"},
        {[](UserPropertiesTracker& t) { t.AddSongEnd(); }, "song_end"},
    };
    // Counter i is added i + 1 times, so a shared or swapped key shows as a wrong count.
    UserPropertiesTracker& t = *tracker;
    const int count = static_cast<int>(std::size(counters));
    // With 13 counters this makes 1 + 2 + ... + 13 = 91 additions. The checks wait for a second
    // loop, so a counter that also writes to an earlier key is caught.
    for (int c = 0; c < count; ++c)
        for (int i = 0; i <= c; ++i)
            counters[c].add(t);
    for (int c = 0; c < count; ++c) {
        const char* key = counters[c].key;
        EXPECT_EQ(engine::settings().getInt(key), c + 1) << key;
        EXPECT_EQ(property(key), std::to_string(c + 1)) << key;
    }
    // Ten keys more than the counters listed above; adding a key to the tracker changes this
    // number.
    EXPECT_EQ(tracker->KeyMap().size(), 23u);
}

TEST_F(Tracker, CountersAndTotalsPersistAcrossLaunches) {
    tracker->AddRewardVideoFinishCount();
    tracker->AddRewardVideoFinishCount();
    tracker->AddTotalPlayTime(12.5f);
    // The next launch: a new store object on the same data folder.
    engine::settings().close();
    ASSERT_TRUE(engine::settings().open(dir.path()));
    // Read before the tracker is used again, so the 2 can come only from what was saved on disk.
    EXPECT_EQ(engine::settings().getInt("videoads_finish"), 2);
    tracker->AddRewardVideoFinishCount();
    tracker->AddTotalPlayTime(0.5f);
    EXPECT_EQ(engine::settings().getInt("videoads_finish"), 3);
    // 12.5 from before the reopening plus 0.5 after it.
    EXPECT_FLOAT_EQ(engine::settings().getFloat("total_time"), 13.0f);
}

TEST_F(Tracker, TotalTimeCountsForegroundPeriodsOnly) {
    rt.applicationPause(true); // the first pause without a resume adds nothing, sets the mark
    EXPECT_FLOAT_EQ(engine::settings().getFloat("total_time"), 0.0f);
    advance(100); // paused
    // Resuming moves the mark to the present, which is why the 100 paused seconds are never added
    // and the next pause counts 10.
    rt.applicationPause(false);
    advance(10);
    rt.applicationPause(true);
    EXPECT_FLOAT_EQ(engine::settings().getFloat("total_time"), 10.0f);
    advance(4); // a second pause without a resume adds the time since the first pause
    rt.applicationPause(true);
    EXPECT_FLOAT_EQ(engine::settings().getFloat("total_time"), 14.0f);
    // A whole total is sent without decimals.
    EXPECT_EQ(property("total_time"), "14");
    advance(6);
    rt.quit(); // quitting counts the period like a pause
    // The mark moved to the second pause, so quitting adds only the last 6 seconds: 14 + 6 = 20.
    EXPECT_FLOAT_EQ(engine::settings().getFloat("total_time"), 20.0f);
}

TEST_F(Tracker, PlayTimeOfASong) {
    tracker->AddSongStart();
    tracker->AddSongEnd(); // right after the start: adds 0
    EXPECT_FLOAT_EQ(engine::settings().getFloat("play_time"), 0.0f);
    EXPECT_EQ(property("play_time"), "0");
    tracker->AddSongStart();
    // The clock stands still during this song, so the stored 3.5 is the sum of the passed amounts,
    // 2.5 + 1.0, and not a measured time.
    tracker->AddPlayTimePass(2.5f);
    tracker->AddPlayTimePass(1.0f);
    tracker->AddSongEnd();
    EXPECT_FLOAT_EQ(engine::settings().getFloat("play_time"), 3.5f);
    EXPECT_EQ(tracker->GetDiffPlayDateTime(), 0); // the mark was set by AddSongStart
    advance(3);
    // Ending the song did not clear the mark, so the difference keeps growing from the last
    // AddSongStart.
    EXPECT_DOUBLE_EQ(tracker->GetDiffPlayDateTime(), 3.0);
}

TEST_F(Tracker, PropertiesWithoutStoredValues) {
    tracker->SetUID("");
    tracker->SetLevel(4);
    tracker->AddScreen("ListSong");
    tracker->SetABTestting("B"); // does nothing
    EXPECT_EQ(property("uid"), "");
    EXPECT_EQ(property("lvl"), "4");
    EXPECT_EQ(property("screen"), "ListSong");
    EXPECT_EQ(property("ab"), "<unset>");
    // These properties are sent but not stored, unlike the counters.
    EXPECT_FALSE(engine::settings().hasKey("uid"));
}

TEST_F(Tracker, AnUnknownKeyIsAnErrorAndIsNotSent) {
    // A key outside the map is refused with false and an error line, and the last check shows that
    // nothing was sent.
    EXPECT_FALSE(tracker->SetProperty("coins", 3));
    EXPECT_EQ(errors.take(), std::vector<std::string>{
                                 "Tracker you are not init for this key, and it not be tracked!"});
    EXPECT_EQ(property("coins"), "<unset>");
}

TEST_F(Tracker, ALaterTrackerRemovesItselfAndKeepsNoKeys) {
    engine::GameObject& other = rt.createObject("Second");
    // The handle can be tested after the frame to see whether the object still exists.
    engine::Ref<engine::GameObject> otherRef(&other);
    auto& second = other.addComponent<UserPropertiesTracker>();
    // Already empty before any frame, so the later tracker gives way as soon as it is added. Its
    // removal is complete after the next frame, and the reference must not be used from then on.
    EXPECT_TRUE(second.KeyMap().empty());
    frames(1);
    ASSERT_TRUE(otherRef);                                           // the scene object stays
    EXPECT_EQ(other.getComponent<UserPropertiesTracker>(), nullptr); // its component is gone
    EXPECT_EQ(UserPropertiesTracker::Instance(), tracker);
}

TEST(TrackerInstance, WithoutATrackerInstanceWritesTheErrorAndGivesNone) {
    engine::Runtime rt;
    // This test has no fixture to quiet the log. The switch is global, so it is turned back on at
    // the end for the tests that follow.
    engine::setLogToStderr(false);
    testutil::ErrorLines errors;
    EXPECT_EQ(UserPropertiesTracker::Instance(), nullptr);
    EXPECT_EQ(errors.take(),
              std::vector<std::string>{"InterstitialManager instance is null, is this an error?"});
    engine::setLogToStderr(true);
}

} // namespace
