// The analytics manager: readiness on the worker thread and its hand-over to the frame thread,
// the enabled parts, fetch outcomes and their lines, push messages, and the ready flag read on
// the frame thread while a worker writes it.
#include "services_fixture.h"

#include "game/services/firebase_manager.h"
#include "game/utils/do_on_main_thread.h"

#include <thread>

namespace {

using servicestest::ServicesFixture;

// Runs the analytics manager against the fixture's local service host and records what it raises,
// in order, in one list. Init starts work on the host's worker; draining waits for that worker,
// and a later frame delivers what was handed over, so notifications appear only after both. The
// tests drain and step by hand when the order matters, and call settleWorker when only the end
// state does. The callback lists are static and shared by the whole process, so the constructor
// subscribes and the destructor must unsubscribe.
struct Manager : ServicesFixture {
    FirebaseManager* firebase = nullptr;
    std::vector<std::string> notified; // "ready:1", "fetch:0", ...
    // Kept as members because the same object has to be given to += in the constructor and to -=
    // in the destructor. Both callbacks write into one list, which is how a test can compare the
    // order of readiness and fetch results.
    Kestrune::Utils::Callback<bool> onReady{
        [this](bool b) { notified.push_back(std::string("ready:") + (b ? "1" : "0")); }};
    Kestrune::Utils::Callback<bool> onFetch{
        [this](bool b) { notified.push_back(std::string("fetch:") + (b ? "1" : "0")); }};

    Manager() {
        Kestrune::Utils::DoOnMainThread::Instance()->Initial();
        firebase = &rt.createObject("FirebaseManager").addComponent<FirebaseManager>();
        FirebaseManager::onCheckFirebaseDependencyFinish += onReady;
        FirebaseManager::onRemoteConfigFetchComplete += onFetch;
    }
    // The static lists outlive this fixture while the lambdas hold its address. Without the
    // removal, the next test's notifications would call into a destroyed object.
    ~Manager() override {
        FirebaseManager::onCheckFirebaseDependencyFinish -= onReady;
        FirebaseManager::onRemoteConfigFetchComplete -= onFetch;
    }
    // The three switches start off, which the test with every switch off depends on. Call this
    // before Init, since the start-up work depends on the switches.
    void enableAll() {
        firebase->enableFirebaseAnalytic = true;
        firebase->enableFirebaseCloudMessage = true;
        firebase->enableFirebaseRemoteConfig = true;
    }
};

TEST_F(Manager, ReadinessIsRaisedOnTheFrameThreadAfterTheWorkerFinished) {
    enableAll();
    firebase->Init();
    host.analytics().drain();
    // The drain has finished the worker but no frame has run, so an entry here would mean that a
    // callback ran on the wrong thread. The flag checked next is already true, because the worker
    // writes it directly.
    EXPECT_TRUE(notified.empty()); // handed over, not raised on the worker
    EXPECT_TRUE(firebase->IsFirebaseAnalyticInitSuccess());
    frames(1);
    ASSERT_FALSE(notified.empty());
    // Only the first entry is compared: the fetch may or may not have finished by this frame. The
    // full list is checked once the worker has settled.
    EXPECT_EQ(notified[0], "ready:1");
    settleWorker();
    EXPECT_EQ(notified, (std::vector<std::string>{"ready:1", "fetch:1"}));
    EXPECT_TRUE(log.has("Kestrune InitializeFirebase"));
    EXPECT_TRUE(log.has("Firebase Messaging Initialized"));
    EXPECT_TRUE(log.has("RemoteConfig configured and ready!"));
    EXPECT_TRUE(log.has("RemoteConfig Fetching data..."));
    EXPECT_EQ(host.analytics().subscribedTopics(), std::vector<std::string>{"TestTopic"});
    EXPECT_TRUE(host.analytics().analyticsCollectionEnabled());
}

TEST_F(Manager, WithEverySwitchOffReadinessIsStillRaisedButNothingIsSwitchedOn) {
    firebase->Init();
    settleWorker();
    EXPECT_EQ(notified, std::vector<std::string>{"ready:1"});
    // The flag tells whether the analytics part was started, not whether the service is ready:
    // here readiness is raised as true and the flag stays false.
    EXPECT_FALSE(firebase->IsFirebaseAnalyticInitSuccess());
    EXPECT_EQ(callCount("analytics", "fetch"), 0);
    EXPECT_FALSE(host.analytics().analyticsCollectionEnabled());
}

TEST_F(Manager, AnUnavailableServiceWritesOneErrorAndNothingElseEverHappens) {
    enableAll();
    // Must be set before Init, whose dependency check reads it.
    host.analytics().setDependencyStatus(sdk::DependencyStatus::UnavailableMissing);
    firebase->Init();
    settleWorker();
    // Five more seconds of game time, 50 frames of 0.1 s, would expose a retry or a late
    // notification.
    run(5);
    // Taking the lines also marks them as expected; an error line left in the capture fails the
    // test.
    EXPECT_EQ(errors.take(),
              std::vector<std::string>{
                  "Could not resolve all Firebase dependencies: UnavailableMissing"});
    EXPECT_TRUE(notified.empty());
    EXPECT_FALSE(firebase->IsFirebaseAnalyticInitSuccess());
    EXPECT_EQ(firebase->dependencyStatus(), sdk::DependencyStatus::UnavailableMissing);
    EXPECT_EQ(callCount("analytics", "fetch"), 0);
}

TEST_F(Manager, FetchOutcomesWriteTheirLinesAndRaiseTheirResult) {
    struct Case {
        sdk::FetchBehaviour behaviour;
        const char* line;
        const char* result;
    };
    // Only Cancel and Fail raise false. Pending and Throttle raise true although they bring no new
    // values, so "fetch:1" means that the call ended without an error, not that fresh data
    // arrived.
    const Case cases[] = {
        {sdk::FetchBehaviour::Cancel, "RemoteConfig Fetch canceled.", "fetch:0"},
        {sdk::FetchBehaviour::Fail, "RemoteConfig Fetch encountered an error.", "fetch:0"},
        {sdk::FetchBehaviour::Pending, "RemoteConfig Latest Fetch call still pending.", "fetch:1"},
        {sdk::FetchBehaviour::Throttle, "RemoteConfig Fetch throttled until ", "fetch:1"},
        {sdk::FetchBehaviour::Serve, "RemoteConfig Remote data loaded and ready (last fetch time ",
         "fetch:1"},
    };
    firebase->Init(); // binds the service; every part off
    settleWorker();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Both records are emptied for each case, so a line or result left from the case before,
        // or from Init, cannot satisfy the checks.
        notified.clear();
        log.clear();
        host.analytics().setFetchBehaviour(c.behaviour);
        firebase->FetchRemoteDataData(false);
        settleWorker();
        EXPECT_EQ(notified, std::vector<std::string>{c.result});
        // A prefix match, because the throttled and served lines go on with a time that differs
        // from run to run.
        EXPECT_TRUE(log.hasPrefix(c.line));
        // The closing line follows the raised result and not the behaviour: a throttled fetch also
        // logs "completed successfully!".
        const bool failed = std::string(c.result) == "fetch:0";
        EXPECT_EQ(log.has("Firebase RemoteConfig Fetch Error"), failed);
        EXPECT_EQ(log.hasPrefix("Firebase RemoteConfig Fetch completed successfully!"), !failed);
    }
}

TEST_F(Manager, AThrottledFetchDoesNotActivateValues) {
    testutil::writeFile(dir / "remote_config.json", R"({"k": "v"})");
    // With every part off, Init does not fetch by itself, so the two explicit fetches below are
    // the only ones.
    firebase->Init();
    settleWorker();
    host.analytics().setFetchBehaviour(sdk::FetchBehaviour::Throttle);
    firebase->FetchRemoteDataData(false);
    settleWorker();
    EXPECT_EQ(firebase->GetStringValueRemoteConfig("k"), "");
    // The same file is now served and the value appears, which proves that the empty read above
    // came from throttling and not from a missing or unreadable file.
    host.analytics().setFetchBehaviour(sdk::FetchBehaviour::Serve);
    firebase->FetchRemoteDataData(false);
    settleWorker();
    EXPECT_EQ(firebase->GetStringValueRemoteConfig("k"), "v");
}

TEST_F(Manager, TypedReadsOfTheRemoteConfiguration) {
    testutil::writeFile(dir / "remote_config.json",
                        R"({"big": 4294967297, "f": 0.1, "b": true, "s": "text"})");
    firebase->Init();
    settleWorker();
    firebase->FetchRemoteDataData(true);
    settleWorker();
    EXPECT_EQ(firebase->GetIntValueRemoteConfig("big"), 1); // 2^32 + 1 truncated to 32 bits
    // 0.1 has no exact binary form, so the comparison allows for float rounding.
    EXPECT_FLOAT_EQ(firebase->GetFloatValueRemoteConfig("f"), 0.1f);
    EXPECT_TRUE(firebase->GetBoolValueRemoteConfig("b"));
    EXPECT_EQ(firebase->GetStringValueRemoteConfig("s"), "text");
    log.clear();
    firebase->DisplayAllKeys();
    // The keys are listed in alphabetical order, not in the file's order of big, f, b, s.
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{"RemoteConfig Current Keys:", "Firebase Remotes Key:b",
                                        "Firebase Remotes Key:big", "Firebase Remotes Key:f",
                                        "Firebase Remotes Key:s"}));
}

TEST_F(Manager, PushMessagesAreLoggedPartByPartAndTheTokenIsNotWritten) {
    firebase->Init();
    settleWorker();
    // An exact match on the line with nothing after the colon; the next check makes sure the token
    // appears in no other line either.
    EXPECT_TRUE(log.has("Firebase Received Registration Token: "));
    EXPECT_FALSE(log.mentions(host.analytics().token()));
    log.clear();
    host.analytics().injectMessage({sdk::PushNotification{"T", "B"},
                                    "sender",
                                    std::string("https://x.test/a"),
                                    {{"k1", "v1"}, {"k2", "v2"}}});
    host.analytics().injectMessage({std::nullopt, "", std::nullopt, {}}); // nothing to write
    // No frame runs after this drain, so the message lines are written without waiting for the
    // frame thread.
    host.analytics().drain();
    // Comparing the whole list fixes the order of the parts and also proves that the second, empty
    // message wrote nothing.
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"title: T", "body: B", "from: sender",
                                                     "link: https://x.test/a", "data:", "  k1: v1",
                                                     "  k2: v2"}));
}

TEST_F(Manager, DisablingTheManagerRemovesItsMessageHandlers) {
    firebase->Init();
    settleWorker();
    firebase->setEnabled(false);
    // Cleared after the manager is disabled, so that lines from start-up or from disabling do not
    // count against the empty log expected below.
    log.clear();
    host.analytics().injectMessage({sdk::PushNotification{"T", "B"}, "", std::nullopt, {}});
    host.analytics().drain();
    EXPECT_TRUE(log.all().empty());
}

TEST_F(Manager, TheReadyFlagIsReadOnTheFrameWhileTheWorkerSetsIt) {
    firebase->enableFirebaseAnalytic = true;
    firebase->Init();
    // The frame thread reads the flag while the worker's completion writes it (ThreadSanitizer
    // reports a race here if the flag is not atomic).
    int reads = 0;
    // The limit makes a flag that is never set end in a failed check instead of a hang. No frame
    // runs in the loop, so the change can come only from the worker.
    while (!firebase->IsFirebaseAnalyticInitSuccess() && reads < 1000000) {
        ++reads;
        std::this_thread::yield();
    }
    EXPECT_TRUE(firebase->IsFirebaseAnalyticInitSuccess());
    settleWorker();
}

TEST_F(Manager, CompletionsQueuedByAnEarlierHostNeverReachALaterOne) {
    enableAll();
    {
        // A second host whose completion is handed over but whose frame never comes.
        testutil::TempDir other;
        // Declared after its folder, so it is destroyed first, while the folder still exists. Init
        // below binds the manager to this host, and the drain makes sure the completion is already
        // queued when the host goes away.
        sdk::ServiceHost inner(rt, sdk::ServiceOptions::in(other.path()));
        firebase->Init();
        inner.analytics().drain();
    }
    // The earlier host is gone: its queued hand-over is dropped, nothing is raised.
    frames(2);
    EXPECT_TRUE(notified.empty());
}

} // namespace
