// The local analytics, remote-configuration and messaging service: worker-thread completions,
// the remote configuration served from its file, typed values, messaging and what it records.
#include "sdk/analytics_sdk.h"

#include "engine/services_test_util.h"
#include "sdk/event_log.h"
#include "sdk/event_log_rows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace {

using testutil::TempDir;

// Runs the local analytics service on a temporary folder and checks what it completes, serves and
// records. Its callbacks fire on the service's worker thread, so the tests carry results out
// through promises and block on the futures. Remote values go from a JSON file through a fetch and
// then an activation before getValue sees them. Recorded events are read back from the log's
// database file after a flush. The last test builds its own service, which completes tasks only
// when pumped or shut down.
struct AnalyticsFixture : ::testing::Test {
    TempDir dir;
    // The order of these members matters: the log needs the folder's path and the service needs
    // the log. Destruction runs in reverse, so the service goes first and the folder last.
    sdk::EventLog log{dir.path()};
    sdk::LocalAnalyticsSdk sdk{log, options(dir)};

    // Static because it runs while the sdk member is being initialised. It names the configuration
    // file without creating it, so each test decides whether the file exists.
    static sdk::AnalyticsOptions options(const TempDir& d) {
        sdk::AnalyticsOptions o;
        o.remoteConfigFile = d / "remote_config.json";
        return o;
    }

    // Turns the asynchronous fetch into a blocking call: the callback fulfils the promise and
    // get() waits for it. Capturing the local promise by reference works because the function
    // cannot return before the callback has set it. Do not call this after shutdown, when the
    // callback never comes and get() would wait forever. The default of 0 hours makes any cached
    // copy count as expired.
    sdk::TaskOutcome fetch(double hours = 0) {
        std::promise<sdk::TaskOutcome> p;
        sdk.fetchAsync(hours, [&](sdk::TaskOutcome o) { p.set_value(o); });
        return p.get_future().get();
    }
};

TEST_F(AnalyticsFixture, ReadinessCompletesOnAWorkerThreadWithTheConfiguredStatus) {
    for (auto status :
         {sdk::DependencyStatus::Available, sdk::DependencyStatus::UnavailableOther}) {
        sdk.setDependencyStatus(status);
        // A promise can be set only once, so each status gets a new one.
        std::promise<std::pair<sdk::DependencyStatus, std::thread::id>> p;
        sdk.checkAndFixDependenciesAsync([&](sdk::DependencyStatus s) {
            p.set_value({s, std::this_thread::get_id()});
        });
        auto [got, thread] = p.get_future().get();
        EXPECT_EQ(got, status);
        // The callback sent its own thread id through the promise, which proves that it did not
        // run on the test's thread.
        EXPECT_NE(thread, std::this_thread::get_id());
    }
    EXPECT_STREQ(sdk::dependencyStatusName(sdk::DependencyStatus::UnavailableOther),
                 "UnavailableOther");
}

TEST_F(AnalyticsFixture, FetchOutcomesAndFetchInfo) {
    // Pairs the outcome handed to the callback with the two fields that fetchInfo reports
    // afterwards.
    struct Case {
        sdk::FetchBehaviour behaviour;
        sdk::TaskOutcome outcome;
        sdk::LastFetchStatus status;
        sdk::FetchFailureReason reason;
    };
    // The order of the rows matters, since all of them run on one service: Pending expects the
    // Throttled reason left by the row before it. A throttled fetch still ends as Completed, so
    // the outcome alone does not tell whether values arrived; the fetch status does.
    const Case cases[] = {
        {sdk::FetchBehaviour::Serve, sdk::TaskOutcome::Completed, sdk::LastFetchStatus::Success,
         sdk::FetchFailureReason::Invalid},
        {sdk::FetchBehaviour::Fail, sdk::TaskOutcome::Faulted, sdk::LastFetchStatus::Failure,
         sdk::FetchFailureReason::Error},
        {sdk::FetchBehaviour::Throttle, sdk::TaskOutcome::Completed, sdk::LastFetchStatus::Failure,
         sdk::FetchFailureReason::Throttled},
        {sdk::FetchBehaviour::Pending, sdk::TaskOutcome::Completed, sdk::LastFetchStatus::Pending,
         sdk::FetchFailureReason::Throttled}, // the reason of the previous failure stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.behaviour));
        sdk.setFetchBehaviour(c.behaviour);
        EXPECT_EQ(fetch(), c.outcome);
        auto info = sdk.fetchInfo();
        EXPECT_EQ(info.lastFetchStatus, c.status);
        EXPECT_EQ(info.lastFetchFailureReason, c.reason);
        if (c.behaviour == sdk::FetchBehaviour::Throttle) {
            EXPECT_GT(info.throttledEndTime, std::chrono::system_clock::now());
        }
    }
    // Kept out of the table because only the outcome of a cancelled fetch is checked.
    sdk.setFetchBehaviour(sdk::FetchBehaviour::Cancel);
    EXPECT_EQ(fetch(), sdk::TaskOutcome::Cancelled);
}

TEST_F(AnalyticsFixture, ServesTheFileAfterActivationOverTheDefaults) {
    // One text, one whole number, one fraction and one boolean, so that each typed getter has a
    // value to read.
    testutil::writeFile(
        dir / "remote_config.json",
        R"({"kes_test_value": "from server", "default_max_games_between_interstitial_ads": 4,
                            "delay_in_seconds_between_interstitial_ads": 2.5, "flag": true})");
    // Two keys are also in the file with other values, to show that the file wins (1 becomes 4),
    // and one is only here, to show that a default survives activation.
    sdk.setDefaults({{"kes_test_value", std::string("default value")},
                     {"variable_not_setup_in_remote_config", std::string("not setup variable")},
                     {"default_max_games_between_interstitial_ads", std::int32_t{1}}});
    EXPECT_EQ(sdk.getValue("kes_test_value").stringValue(), "default value");
    EXPECT_EQ(sdk.getValue("kes_test_value").source, sdk::ValueSource::Default);
    // The rest of the test depends on this fetch, so a failure stops it here.
    ASSERT_EQ(fetch(), sdk::TaskOutcome::Completed);
    EXPECT_EQ(sdk.getValue("kes_test_value").stringValue(), "default value"); // not yet active
    EXPECT_TRUE(sdk.activateFetched());
    EXPECT_FALSE(sdk.activateFetched()); // nothing new to activate
    EXPECT_EQ(sdk.getValue("kes_test_value").stringValue(), "from server");
    EXPECT_EQ(sdk.getValue("kes_test_value").source, sdk::ValueSource::Remote);
    EXPECT_EQ(sdk.getValue("default_max_games_between_interstitial_ads").longValue(), 4);
    EXPECT_DOUBLE_EQ(sdk.getValue("delay_in_seconds_between_interstitial_ads").doubleValue(), 2.5);
    EXPECT_TRUE(sdk.getValue("flag").booleanValue());
    EXPECT_EQ(sdk.getValue("variable_not_setup_in_remote_config").stringValue(),
              "not setup variable");
    // A key found neither in the file nor in the defaults still gives a value, marked Static.
    EXPECT_EQ(sdk.getValue("unknown").source, sdk::ValueSource::Static);
    // The keys are the union of file and defaults in sorted order: four from the file plus the one
    // that has only a default. A key in both is listed once, and asking for "unknown" did not add
    // it.
    EXPECT_EQ(sdk.keys(),
              (std::vector<std::string>{"default_max_games_between_interstitial_ads",
                                        "delay_in_seconds_between_interstitial_ads", "flag",
                                        "kes_test_value", "variable_not_setup_in_remote_config"}));
}

TEST_F(AnalyticsFixture, AMissingServerFileHasNoValuesAndABrokenOneFailsTheFetch) {
    // No file was written, so the fetch completes with an empty configuration. That still counts
    // as something new, which is why the activation returns true.
    EXPECT_EQ(fetch(), sdk::TaskOutcome::Completed);
    EXPECT_TRUE(sdk.activateFetched());
    EXPECT_TRUE(sdk.keys().empty());
    // The first text is not JSON at all; the second is valid JSON but an array instead of an
    // object. Both must fault.
    for (const char* broken : {"{not json", "[1, 2]"}) {
        testutil::writeFile(dir / "remote_config.json", broken);
        EXPECT_EQ(fetch(), sdk::TaskOutcome::Faulted) << broken;
        EXPECT_EQ(sdk.fetchInfo().lastFetchFailureReason, sdk::FetchFailureReason::Error);
    }
}

TEST_F(AnalyticsFixture, AFreshCacheIsServedWithoutAskingTheServer) {
    testutil::writeFile(dir / "remote_config.json", R"({"v": "one"})");
    // Nothing is cached yet, so this reads the file in spite of the 12 hours.
    fetch(12);
    testutil::writeFile(dir / "remote_config.json", R"({"v": "two"})");
    fetch(12); // within the cache expiration
    // Activation waits until after the second fetch, so the value shows which text that fetch
    // kept: "one" means the changed file was not read.
    sdk.activateFetched();
    EXPECT_EQ(sdk.getValue("v").stringValue(), "one");
    fetch(0); // expired at once
    sdk.activateFetched();
    EXPECT_EQ(sdk.getValue("v").stringValue(), "two");
}

TEST(ConfigValue, ReadsTextsAsTypedValues) {
    struct Case {
        const char* text;
        std::int64_t asLong;
        double asDouble;
        bool asBool;
    };
    // Whole numbers are cut, not rounded (2.9 gives 2), an exponent is understood even for a long
    // (1e3 gives 1000), and text that is no number gives 0. A non-zero number is not enough for
    // true: 42 is false while 1 is true.
    const Case cases[] = {
        {"42", 42, 42, false}, {"2.9", 2, 2.9, false}, {"-7", -7, -7, false},
        {"true", 0, 0, true},  {"YES", 0, 0, true},    {"1", 1, 1, true},
        {"abc", 0, 0, false},  {"", 0, 0, false},      {"1e3", 1000, 1000, false},
    };
    for (const Case& c : cases) {
        sdk::ConfigValue v{c.text, sdk::ValueSource::Remote};
        EXPECT_EQ(v.longValue(), c.asLong) << c.text;
        EXPECT_DOUBLE_EQ(v.doubleValue(), c.asDouble) << c.text;
        EXPECT_EQ(v.booleanValue(), c.asBool) << c.text;
    }
}

TEST_F(AnalyticsFixture, DefaultsKeepTheirTextForm) {
    sdk.setDefaults({{"d", 2.0}, {"i", std::int32_t{1}}});
    // A double without a fraction loses its decimal point: 2.0 becomes "2".
    EXPECT_EQ(sdk.getValue("d").stringValue(), "2");
    EXPECT_EQ(sdk.getValue("i").longValue(), 1);
}

TEST_F(AnalyticsFixture, TokenArrivesOnTheWorkerOnceReadyAndMessagesCanBeInjected) {
    std::promise<std::pair<std::string, std::thread::id>> token;
    auto c1 = sdk.tokenReceived.connect([&](const std::string& t) {
        token.set_value({t, std::this_thread::get_id()});
    });
    // Declared before its connection, so the promise outlives the handler that refers to it.
    std::promise<std::string> message;
    auto c2 = sdk.messageReceived.connect([&](const sdk::PushMessage& m) {
        message.set_value(m.notification->title + "|" + m.from);
    });
    sdk.setTokenRegistrationOnInitEnabled(true);
    // The readiness check is what leads to the token, and it accepts an empty callback.
    sdk.checkAndFixDependenciesAsync({});
    auto [t, thread] = token.get_future().get();
    EXPECT_EQ(t, sdk.token());
    EXPECT_NE(thread, std::this_thread::get_id());
    // The handler above reads the notification without testing for it, so a message injected here
    // must carry one.
    sdk.injectMessage({sdk::PushNotification{"Hi", "there"}, "server", std::nullopt, {}});
    EXPECT_EQ(message.get_future().get(), "Hi|server");
}

TEST_F(AnalyticsFixture, RecordsEventsAsReceivedAndOnlyWhileCollecting) {
    // Collection is still off, so this leaves no event, only a call row that says why it was
    // dropped.
    sdk.logEvent("before_enable");
    sdk.setAnalyticsCollectionEnabled(true);
    const sdk::AnalyticsParameter params[] = {
        {"song_level", std::string("5")}, {"big", std::int64_t{7}}, {"ratio", 1.5}};
    sdk.logEvent("a_b_c");
    sdk.logEvent("button_click", params);
    sdk.setUserProperty("fullads_show", "3");
    sdk.setLogEventFailure("quota exceeded");
    EXPECT_THROW(sdk.logEvent("refused"), sdk::ServiceError);
    // Rows are read over a separate connection, so they must be in the file first.
    log.flush();
    testutil::EventLogRows rows(log.filePath());
    auto events = rows.events("analytics");
    // Four events were logged, but the one before enabling and the refused one are not stored.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].name, "a_b_c");
    EXPECT_EQ(events[0].params, "null");
    // Parameters keep the order they were given in; the text is quoted and the numbers are not.
    EXPECT_EQ(events[1].params, R"({"song_level":"5","big":7,"ratio":1.5})");
    ASSERT_EQ(rows.properties().size(), 1u);
    EXPECT_EQ(rows.properties()[0].value, "3");
    auto calls = rows.calls("analytics");
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].args, R"({"name":"before_enable","dropped":"collection disabled"})");
}

TEST_F(AnalyticsFixture, WorkerTasksQueuedAtShutdownStillRun) {
    // Atomic because the callbacks add to it on another thread.
    std::atomic<int> ran{0};
    for (int i = 0; i < 20; ++i)
        sdk.fetchAsync(0, [&](sdk::TaskOutcome) { ran.fetch_add(1); });
    // Shutdown must run the whole queue before it returns, or the count could be read below 20.
    sdk.shutdown();
    EXPECT_EQ(ran.load(), 20);
    sdk.fetchAsync(0, [&](sdk::TaskOutcome) { ran.fetch_add(1); }); // never completes now
    EXPECT_EQ(ran.load(), 20);
}

} // namespace

// Completing each frame: nothing completes until the owner pumps, then everything started before
// the pump completes on the pumping thread, in the order it was started; what those completions
// start waits for the next pump.
TEST(AnalyticsEachFrame, CompletesOnlyWhenPumpedOnThePumpingThreadInOrder) {
    // No fixture here, because completeEachFrame has to be set in the options before the service
    // is built.
    TempDir dir;
    sdk::EventLog log{dir.path()};
    sdk::AnalyticsOptions o;
    o.remoteConfigFile = dir / "remote_config.json";
    o.completeEachFrame = true;
    sdk::LocalAnalyticsSdk sdk{log, o};
    // A plain vector needs no lock, as the callbacks run inside pump() or shutdown() on this
    // thread.
    std::vector<std::string> order;
    std::thread::id ranOn;
    sdk.checkAndFixDependenciesAsync([&](sdk::DependencyStatus) {
        order.push_back("ready");
        ranOn = std::this_thread::get_id();
        sdk.fetchAsync(0, [&](sdk::TaskOutcome) { order.push_back("fetch from ready"); });
    });
    sdk.fetchAsync(0, [&](sdk::TaskOutcome) { order.push_back("fetch"); });
    // Gives a worker thread, if one were completing tasks, time to do so; without the wait the
    // empty check would prove little.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(order.empty());
    sdk.pump();
    // The fetch started inside the "ready" callback is already queued but not run: this pump takes
    // only what was there when it began.
    EXPECT_EQ(order, (std::vector<std::string>{"ready", "fetch"}));
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    sdk.pump();
    EXPECT_EQ(order.back(), "fetch from ready");
    sdk.fetchAsync(0, [&](sdk::TaskOutcome) { order.push_back("at shutdown"); });
    sdk.shutdown(); // what is still queued completes
    EXPECT_EQ(order.back(), "at shutdown");
}
