// The analytics dispatcher: routing of every module value, the per-back-end name rules and
// parameter forms, the debug lines, the gates, and the event-sending operations.
#include "services_fixture.h"

#include "game/services/analytic_service.h"
#include "game/services/analytics_event_const.h"
#include "game/services/firebase_manager.h"
#include "game/services/send_event_firebase.h"

namespace {

using servicestest::ServicesFixture;

// Sends events through AnalyticService and reads back what each of the three back-ends recorded:
// the engine, Firebase analytics and attribution. A module value picks the back-ends, and each
// then applies its own gate, name rule and parameter form. The engine needs no preparation, while
// the other two receive nothing until makeAnalyticsReady and startAttribution have run. A test
// that expects one of them to stay empty should therefore open its gate first, so that the routing
// is what gets checked.
struct Dispatcher : ServicesFixture {
    AnalyticService* service = nullptr;
    FirebaseManager* firebase = nullptr;

    Dispatcher() {
        firebase = &rt.createObject("FirebaseManager").addComponent<FirebaseManager>();
        firebase->enableFirebaseAnalytic = true;
        service = AnalyticService::Instance();
    }
    // Init finishes on a worker, so the worker has to settle before the state is read. A failed
    // ASSERT leaves only this helper, not the calling test.
    void makeAnalyticsReady() {
        firebase->Init();
        settleWorker();
        ASSERT_TRUE(firebase->IsFirebaseAnalyticInitSuccess());
    }
    // Starts the SDK and also sets the service's own flag.
    void startAttribution() {
        sdk::attribution().init("key");
        service->IsInitAppFlyerSuccess(true);
    }
};

// Pins the routing table itself, without a service. Value 7 reaches no back-end, while -1, outside
// the range 0 to 12, reaches all three just as 0 does.
TEST(AnalyticModule, EveryValueReachesItsBackEnds) {
    using M = ANALYTIC_MODULE;
    const std::pair<int, AnalyticBackends> table[] = {
        {0, {true, true, true}},   {1, {true, false, false}},  {2, {false, true, false}},
        {3, {false, false, true}}, {4, {true, true, true}},    {5, {true, true, false}},
        {6, {true, false, true}},  {7, {false, false, false}}, {8, {true, true, true}},
        {9, {true, false, true}},  {10, {true, true, false}},  {11, {true, true, false}},
        {12, {true, true, true}},  {-1, {true, true, true}},
    };
    for (auto [value, backends] : table)
        EXPECT_EQ(BackendsOf(static_cast<M>(value)), backends) << value;
}

// Checks that LogEvent follows BackendsOf; the table behind BackendsOf has its own test above.
// Both gates are opened first, or a missing back-end could mean "not ready" instead of "not
// routed".
TEST_F(Dispatcher, RoutesEveryModuleToItsBackEndsInOrder) {
    makeAnalyticsReady();
    startAttribution();
    for (int m = 0; m <= 12; ++m) {
        EventParams p{{"module", m}};
        // Names such as m7 hold no space or dash, so they are the same in every back-end and can
        // be used to find the events again.
        service->LogEvent("m" + std::to_string(m), &p, static_cast<ANALYTIC_MODULE>(m));
    }
    auto r = rows();
    for (int m = 0; m <= 12; ++m) {
        SCOPED_TRACE(m);
        const AnalyticBackends expected = BackendsOf(static_cast<ANALYTIC_MODULE>(m));
        const std::string name = "m" + std::to_string(m);
        std::vector<std::string> reached;
        // Starts again for each module, since the order matters only among the copies of one
        // event.
        std::int64_t previous = 0;
        for (auto& e : r.events())
            if (e.name == name) {
                reached.push_back(e.backend);
                EXPECT_GT(e.seq, previous); // E, then F, then A
                previous = e.seq;
            }
        std::vector<std::string> want;
        if (expected.engine) want.push_back("engine");
        if (expected.firebase) want.push_back("analytics");
        if (expected.attribution) want.push_back("attribution");
        // For module 7 both lists are empty, which checks that nothing was sent.
        EXPECT_EQ(reached, want);
    }
}

// An event sent too early is lost for analytics, not held back: after the service is ready, the
// second send is the only one found there. Without parameters the log has just the name line, and
// the star lines are left out.
TEST_F(Dispatcher, BeforeTheServiceIsReadyOnlyTheEngineGetsTheEventAndTheLogShowsNoStars) {
    service->LogEvent("a b-c", nullptr, ANALYTIC_MODULE::ALL_EXCLUDE_APPSFLYER);
    EXPECT_EQ(rows().names("engine"), std::vector<std::string>{"a b-c"});
    EXPECT_TRUE(rows().events("analytics").empty());
    EXPECT_EQ(log.texts(), std::vector<std::string>{"==========EVENT NAME: a b-c========="});

    makeAnalyticsReady();
    service->LogEvent("a b-c", nullptr, ANALYTIC_MODULE::ALL_EXCLUDE_APPSFLYER);
    auto analytics = rows().events("analytics");
    // Stops here on a wrong count, because the next lines index the list.
    ASSERT_EQ(analytics.size(), 1u);
    EXPECT_EQ(analytics[0].name, "a_b_c");
    EXPECT_EQ(analytics[0].params, "null");
}

// The parameter lines keep the order of the map, and an empty value leaves nothing after the
// colon. No back-end is prepared, as the engine takes the event without it.
TEST_F(Dispatcher, DebugLinesListEveryParameterBetweenStarLines) {
    EventParams p{{"a", 1}, {"b", "two"}, {"c", 1.5f}, {"d", sdk::Value{}}};
    service->LogEvent("evt", &p, ANALYTIC_MODULE::ZELTO);
    const std::string stars(72, '*');
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"==========EVENT NAME: evt=========", stars,
                                                     "PARA NAME: a - PARA VALUE: 1",
                                                     "PARA NAME: b - PARA VALUE: two",
                                                     "PARA NAME: c - PARA VALUE: 1.5",
                                                     "PARA NAME: d - PARA VALUE: ", stars}));
    // Without this the lines of the first event would still be there and hide what the switch
    // does.
    log.clear();
    service->isShowDebugLog = false;
    service->LogEvent("evt", &p, ANALYTIC_MODULE::ZELTO);
    EXPECT_TRUE(log.all().empty());
    // Two events in all: isShowDebugLog silences the log and leaves the sending alone.
    EXPECT_EQ(rows().events("engine").size(), 2u);
}

// One event in three forms. The engine keeps names and number types, analytics rewrites names and
// some values, and attribution keeps names but turns every value into text. The enum parameter
// arrives as its text in all three.
TEST_F(Dispatcher, EachBackEndGetsItsOwnNameAndParameterForm) {
    makeAnalyticsReady();
    startAttribution();
    // One value for each kind of treatment: in analytics the plain int 5 becomes the text "5",
    // while the 64-bit 7 and the float 1.5 stay numbers.
    EventParams p{{"song level", 5},
                  {"big-number", std::int64_t{7}},
                  {"ratio", 1.5f},
                  {"unlock", EnumParam(1, "Ad")}};
    service->LogEvent("back scenes-home", &p, ANALYTIC_MODULE::ALL);
    auto r = rows();
    auto engine = r.events("engine");
    ASSERT_EQ(engine.size(), 1u);
    EXPECT_EQ(engine[0].name, "back scenes-home");
    EXPECT_EQ(engine[0].params, R"({"song level":5,"big-number":7,"ratio":1.5,"unlock":"Ad"})");
    auto analytics = r.events("analytics");
    ASSERT_EQ(analytics.size(), 1u);
    EXPECT_EQ(analytics[0].name, "back_scenes_home");
    EXPECT_EQ(analytics[0].params,
              R"({"song_level":"5","big_number":7,"ratio":1.5,"unlock":"Ad"})");
    auto attribution = r.events("attribution");
    ASSERT_EQ(attribution.size(), 1u);
    EXPECT_EQ(attribution.back().name, "back scenes-home");
    EXPECT_EQ(attribution.back().params,
              R"({"song level":"5","big-number":"7","ratio":"1.5","unlock":"Ad"})");
}

// Each character is replaced on its own, so "--" gives two underscores and the length never
// changes. Two classes have this function, and they must agree, or one name could reach analytics
// in two spellings.
TEST_F(Dispatcher, ValidateFirebaseNameReplacesSpacesAndDashes) {
    const std::pair<const char*, const char*> cases[] = {{"back scenes home", "back_scenes_home"},
                                                         {"a b-c", "a_b_c"},
                                                         {"--", "__"},
                                                         {"plain", "plain"},
                                                         {"", ""}};
    for (auto [in, out] : cases) {
        EXPECT_EQ(AnalyticService::ValidateFirebaseName(in), out);
        EXPECT_EQ(FirebaseManager::ValidateFirebaseName(in), out);
    }
}

// A closed gate drops the event; it is not passed on to another back-end. Analytics is made ready
// so that its empty list comes from the routing.
TEST_F(Dispatcher, TheAttributionModuleBeforeAttributionStartedSendsNothingAnywhere) {
    makeAnalyticsReady();
    service->LogEvent("x", nullptr, ANALYTIC_MODULE::APPSFLYER);
    auto r = rows();
    EXPECT_TRUE(r.events("engine").empty());
    EXPECT_TRUE(r.events("analytics").empty());
    EXPECT_TRUE(r.events("attribution").empty());
}

// This switch stops the debug lines as well, unlike isShowDebugLog, which affects only the log.
TEST_F(Dispatcher, SwitchedOffNothingIsLoggedOrSent) {
    makeAnalyticsReady();
    service->isEnableAnalytics = false;
    // Getting analytics ready may write lines of its own, and the check below wants an empty log.
    log.clear();
    EventParams p{{"k", 1}};
    service->LogEvent("x", &p, ANALYTIC_MODULE::ALL);
    EXPECT_TRUE(log.all().empty());
    EXPECT_TRUE(rows().events().empty());
}

// Attribution gets a placeholder pair when there are no parameters. Error handling differs by
// path: without parameters a failure is caught and written as an error line, with parameters it
// reaches the caller as ServiceError.
TEST_F(Dispatcher, AttributionWithoutParametersSendsTestAndCatchesErrors) {
    startAttribution();
    service->LogEvent("plain", nullptr, ANALYTIC_MODULE::APPSFLYER);
    EXPECT_EQ(rows().events("attribution").back().params, R"({"test":"test"})");

    host.attribution().setEventFailure("refused");
    service->LogEvent("plain", nullptr, ANALYTIC_MODULE::APPSFLYER); // caught and written
    EXPECT_EQ(errors.take(), std::vector<std::string>{"AF TrackRichEvent messageError: refused"});
    EventParams p{{"k", 1}};
    EXPECT_THROW(service->LogEvent("with", &p, ANALYTIC_MODULE::APPSFLYER), sdk::ServiceError);
}

// Here a failure is caught even when the event has parameters. The engine comes before analytics
// in the sending order, so its copy is already out when the error occurs.
TEST_F(Dispatcher, AnalyticsServiceErrorsAreCaughtAndWritten) {
    makeAnalyticsReady();
    host.analytics().setLogEventFailure("quota");
    EventParams p{{"k", 1}};
    service->LogEvent("x", &p, ANALYTIC_MODULE::ALL_EXCLUDE_APPSFLYER);
    EXPECT_EQ(errors.take(), std::vector<std::string>{"Firebase LogEvent Exception:quota"});
    EXPECT_EQ(rows().names("engine"), std::vector<std::string>{"x"}); // the other back-end got it
}

// The second argument becomes the parameter's name and the third its value, so "btnReplay" is the
// key here and not the value of some fixed key.
TEST_F(Dispatcher, SendEvent1ParamSendsOneParameterNamedBySecondArgument) {
    makeAnalyticsReady();
    SendEventFirebase::sendEvent1Param(AnalyticsEventConst::ubutton_clickid, "btnReplay",
                                       "success");
    auto r = rows();
    EXPECT_EQ(r.events("engine").at(0).name, "button_click");
    EXPECT_EQ(r.events("engine").at(0).params, R"({"btnReplay":"success"})");
    EXPECT_EQ(r.events("analytics").at(0).params, R"({"btnReplay":"success"})");
    EXPECT_TRUE(r.events("attribution").empty()); // ALL_EXCLUDE_APPSFLYER
}

// A failed song is reported as song_end. The arguments fill name, level, unlock, score (120) and
// currency (7); progress, challenge and obstacle hold texts that no argument of this call
// supplies.
TEST_F(Dispatcher, SongFailSendsSongEndWithEightParameters) {
    SendEventFirebase::song_fail("Demo", 3, EnumParam(2, "Currency_Soft"), 120, 7);
    auto engine = rows().events("engine");
    ASSERT_EQ(engine.size(), 1u);
    EXPECT_EQ(engine[0].name, "song_end");
    EXPECT_EQ(engine[0].params,
              R"({"name":"Demo","level":3,"unlock":"Currency_Soft","progress":"%","score":120,)"
              R"("currency":7,"challenge":"null","obstacle":"platfrom_name"})");
    // The start event has only the first three of those parameters, under the same names.
    SendEventFirebase::song_start("Demo", 3, EnumParam(0, "Default"));
    EXPECT_EQ(rows().events("engine").back().params,
              R"({"name":"Demo","level":3,"unlock":"Default"})");
}

// "z" stays ahead of "a", so the list is not sorted. A repeated name throws instead of overwriting
// the earlier value, so callers that build the list at run time must keep its names distinct.
TEST_F(Dispatcher, ManyParamsKeepListOrderAndRejectARepeatedName) {
    SendEventFirebase::sendEventManyParams("e", {{"z", 1}, {"a", "x"}});
    EXPECT_EQ(rows().events("engine").at(0).params, R"({"z":1,"a":"x"})");
    EXPECT_THROW(SendEventFirebase::sendEventManyParams("e", {{"a", 1}, {"a", 2}}),
                 std::invalid_argument);
}

TEST_F(Dispatcher, CustomEventGoesOutWithoutAttribution) {
    // Attribution is started on purpose: its empty list then shows that the route leaves it out,
    // not that its gate was closed.
    startAttribution();
    service->OnAnalyticLogEvent(Kestrune::Utils::CustomEvent("c", "k", 2));
    auto r = rows();
    EXPECT_EQ(r.events("engine").at(0).params, R"({"k":2})");
    EXPECT_TRUE(r.events("attribution").empty());
    // The cast picks the constructor that takes a map pointer; a null map must give an event with
    // no parameters.
    EXPECT_TRUE(Kestrune::Utils::CustomEvent("n", static_cast<const EventParams*>(nullptr))
                    .eventParams.empty());
}

// Only 64-bit integers, floats and doubles stay numbers. A plain int becomes text, as do a bool,
// an enum parameter and an empty value.
TEST(ParameterConversion, KeepsIntegersAndFloatsAndTurnsTheRestIntoText) {
    EventParams p{{"song level", 5},
                  {"big", std::int64_t{9000000000}},
                  {"f", 1.5f},
                  {"d", 0.25},
                  {"flag", true},
                  {"kind", EnumParam(3, "MultiplyRewards")},
                  {"none", sdk::Value{}},
                  {"text", "t"}};
    auto out = FirebaseManager::ConvertParameters(p);
    // Guards the indexing below.
    ASSERT_EQ(out.size(), 8u);
    EXPECT_EQ(out[0].name, "song_level");
    // std::get throws if the value holds another type, so each of these lines checks the type as
    // well as the content.
    EXPECT_EQ(std::get<std::string>(out[0].value), "5");
    EXPECT_EQ(std::get<std::int64_t>(out[1].value), 9000000000);
    // The float is widened to double; 1.5 has an exact binary form, so no rounding shows.
    EXPECT_DOUBLE_EQ(std::get<double>(out[2].value), 1.5);
    EXPECT_DOUBLE_EQ(std::get<double>(out[3].value), 0.25);
    // Booleans are written with a capital letter.
    EXPECT_EQ(std::get<std::string>(out[4].value), "True");
    EXPECT_EQ(std::get<std::string>(out[5].value), "MultiplyRewards");
    EXPECT_EQ(std::get<std::string>(out[6].value), "");
    EXPECT_EQ(std::get<std::string>(out[7].value), "t");
}

// Calls the manager directly, past the dispatcher. An empty map must look the same to analytics as
// a null one, which the dispatcher test above also records as "null".
TEST_F(Dispatcher, AnEmptyMapGivesAnEventWithoutParameters) {
    makeAnalyticsReady();
    EventParams empty;
    firebase->LogEvent("e", &empty);
    EXPECT_EQ(rows().events("analytics").at(0).params, "null");
}

} // namespace
