// The service host: the current host, the pump that delivers mediation events on the frame,
// the engine and attribution stand-ins, and secrets kept out of the event log.
#include "sdk/services.h"

#include "engine/runtime.h"
#include "engine/services_test_util.h"
#include "sdk/event_log_rows.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// Builds a service host over a fresh engine runtime and a temporary folder, calls the services
// through the free functions in sdk, and checks what reaches the host. A host is the current one
// while it lives, so those functions depend on one existing and a nested host takes over until it
// ends. The mediation result arrives while the runtime is stepped. The engine and attribution
// calls are checked by flushing the event log and reading its rows back from the file.
TEST(ServiceHost, DeliversMediationEventsDuringTheRuntimesFrames) {
    testutil::TempDir dir;
    engine::Runtime rt;
    sdk::ServiceHost host(rt, sdk::ServiceOptions::in(dir.path()));
    EXPECT_EQ(&sdk::ServiceHost::current(), &host);
    EXPECT_EQ(&sdk::mediation(), &host.mediation());
    std::vector<std::int64_t> frames;
    auto c = host.mediation().events().interstitialReady.connect(
        [&] { frames.push_back(rt.time().frameCount); });
    const std::array<sdk::AdUnit, 1> units{sdk::AdUnit::Interstitial};
    sdk::mediation().init("k", units);
    sdk::mediation().loadInterstitial();
    for (int i = 0; i < 60; ++i)
        rt.step(0.1); // real time advances with the frames
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], 5); // 0.5 s after the load, on the frame that reached it
}

TEST(ServiceHost, WithoutAHostTheServicesAreAnError) {
    // Holds if no host outlives its test; the hosts in the other tests are locals and end with the
    // test body.
    ASSERT_FALSE(sdk::ServiceHost::hasCurrent());
    EXPECT_THROW(sdk::mediation(), std::logic_error);
}

TEST(ServiceHost, NestedHostsRestoreThePreviousOneAndExpireTheirLifetime) {
    testutil::TempDir a, b;
    engine::Runtime rt;
    sdk::ServiceHost outer(rt, sdk::ServiceOptions::in(a.path()));
    // Declared outside the block so it can be asked after the inner host is gone, and weak so it
    // does not itself keep the lifetime going.
    std::weak_ptr<const void> innerLife;
    {
        sdk::ServiceHost inner(rt, sdk::ServiceOptions::in(b.path()));
        innerLife = inner.lifetime();
        EXPECT_EQ(&sdk::ServiceHost::current(), &inner);
        EXPECT_FALSE(innerLife.expired());
    }
    EXPECT_TRUE(innerLife.expired());
    EXPECT_EQ(&sdk::ServiceHost::current(), &outer);
}

TEST(ServiceHost, EngineAndAttributionEventsAreRecordedAndTheDevKeyIsNot) {
    testutil::TempDir dir;
    engine::Runtime rt;
    sdk::ServiceHost host(rt, sdk::ServiceOptions::in(dir.path()));
    sdk::ParamMap params{{"btnReplay", "success"}, {"level", 3}};
    EXPECT_EQ(sdk::engineAnalytics().customEvent("button_click", &params),
              sdk::AnalyticsResult::Ok);
    // A null map is accepted and logged as JSON null, and the name keeps its space and hyphen.
    EXPECT_EQ(sdk::engineAnalytics().customEvent("a b-c", nullptr), sdk::AnalyticsResult::Ok);
    sdk::attribution().setDevKey("DEVKEY-123456");
    sdk::attribution().init("DEVKEY-123456");
    sdk::attribution().sendRichEvent("af_open_session", {{"af_count", "1"}});
    EXPECT_TRUE(host.attribution().keysMatch());
    // From here a send throws and leaves no row, which is why one attribution event is expected
    // below.
    host.attribution().setEventFailure("not started");
    EXPECT_THROW(sdk::attribution().sendRichEvent("x", {}), sdk::ServiceError);
    // The rows are read from the file while the host is still alive, so the flush has to come
    // first.
    host.eventLog().flush();
    testutil::EventLogRows rows(host.eventLog().filePath());
    auto engine = rows.events("engine");
    ASSERT_EQ(engine.size(), 2u);
    EXPECT_EQ(engine[0].params, R"({"btnReplay":"success","level":3})");
    EXPECT_EQ(engine[1].name, "a b-c");
    EXPECT_EQ(engine[1].params, "null");
    auto attribution = rows.events("attribution");
    ASSERT_EQ(attribution.size(), 1u);
    EXPECT_EQ(attribution[0].params, R"({"af_count":"1"})");
    // Six letters, a hyphen and six digits: the log holds the length 13 in place of the key.
    EXPECT_EQ(rows.calls("attribution")[0].args, R"({"dev_key_length":13})");
    EXPECT_EQ(rows.allText().find("DEVKEY"), std::string::npos);
}

} // namespace
