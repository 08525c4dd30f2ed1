// The cross-promotion manager: the matching of the plugin's event texts, the completions of the
// three shows, activation through the advertising identifier, and whole flows against the local
// plugin through the engine's message mechanism.
#include "cpro_fixture.h"

#include "game/crosspromotion/in_house_cross_promotion_android.h"

#include <gtest/gtest.h>

using namespace cprotest;

namespace {

// Empty fields are kept, so n separators give n + 1 fields: a;; becomes a and two empty strings.
// Starting with one empty string means that out.back() exists from the first character on, and
// that an empty text gives one empty field.
std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> out(1);
    for (char c : text)
        if (c == sep)
            out.emplace_back();
        else
            out.back() += c;
    return out;
}

// Only the event texts; no plugin answers in the background.
struct ManagerTexts : CproFixture {
    ManagerTexts() : CproFixture(sdk::InHouseAdsScript{}) {}
};

} // namespace

// The init, end and close texts must match as a whole, while the error marks are found anywhere in
// the text. So [x] videoads_error fails the rewarded show, but videoads_end with a space after it
// does nothing.
TEST_F(ManagerTexts, EventTextsActAsTheTableSays) {
    struct Case {
        std::string text;
        int rewardInit = 0, fullInit = 0;
        std::vector<bool> reward, full; // completions called
        std::vector<std::string> errors;
    };
    const std::string r = "ad request failed to load: ";
    const Case cases[] = {
        {"videoads_init", 1, 0, {}, {}, {}},
        {"videoads_end", 0, 0, {true}, {}, {}},
        {"videoads_close", 0, 0, {true}, {}, {}},
        {"videoads_error", 0, 0, {false}, {}, {r + "videoads_error"}},
        {"videoads_error: no fill 204", 0, 0, {false}, {}, {r + "videoads_error: no fill 204"}},
        {"[x] videoads_error", 0, 0, {false}, {}, {r + "[x] videoads_error"}},
        {"fullads_init", 0, 1, {}, {}, {}},
        {"fullads_end", 0, 0, {}, {true}, {}},
        {"fullads_close", 0, 0, {}, {true}, {}},
        {"fullads_error timeout", 0, 0, {}, {false}, {r + "fullads_error timeout"}},
        // Every matching test acts: one text can fail both kinds.
        {"fullads_error|videoads_error",
         0,
         0,
         {false},
         {false},
         {r + "fullads_error|videoads_error", r + "fullads_error|videoads_error"}},
        // Exact and case-sensitive; other texts of the plugin have no effect.
        {"VIDEOADS_END", 0, 0, {}, {}, {}},
        {"videoads_end ", 0, 0, {}, {}, {}},
        {"fullads_init2", 0, 0, {}, {}, {}},
        {"Videoads_Error", 0, 0, {}, {}, {}},
        {"Cpro_loaded", 0, 0, {}, {}, {}},
        {"fullads_show", 0, 0, {}, {}, {}},
        {"videoads_click", 0, 0, {}, {}, {}},
        {"bannerads_close", 0, 0, {}, {}, {}},
        {"", 0, 0, {}, {}, {}},
    };
    auto& m = manager();
    int rewardInit = 0, fullInit = 0;
    // These handlers are added once and stay for all cases, which is why the counters are set back
    // inside the loop.
    m.OnRewardVideoInitEvent += [&] { ++rewardInit; };
    m.OnIntertitialInitEvent += [&] { ++fullInit; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Completions reward, full;
        // The completions are assigned, not added, so each case begins with one fresh pending
        // callback of each kind, whatever the case before left over.
        m.OnRewardVideoClosedEvent = reward.callback();
        m.OnIntertitialClosedEvent = full.callback();
        rewardInit = fullInit = 0;
        log.clear();
        m.LogEvent(c.text);
        EXPECT_EQ(rewardInit, c.rewardInit);
        EXPECT_EQ(fullInit, c.fullInit);
        EXPECT_EQ(reward.results, c.reward);
        EXPECT_EQ(full.results, c.full);
        // take hands over the error lines and empties the store, so the next case starts with
        // none.
        EXPECT_EQ(errors.take(), c.errors);
        // LogEvent writes nothing else of its own.
        EXPECT_EQ(log.lines.size(), c.errors.size());
    }
}

// A pending completion is used up by the first text that ends its show. A plugin that sends both
// end and close therefore gives one result, and an error after a close cannot turn success into
// failure.
TEST_F(ManagerTexts, EachCompletionIsCalledOnceByTheFirstOfEndCloseOrError) {
    auto& m = manager();
    const std::vector<std::string> sequences[] = {
        {"videoads_end", "videoads_close"},
        {"videoads_close", "videoads_end", "videoads_error"},
    };
    for (const auto& seq : sequences) {
        Completions reward;
        m.OnRewardVideoClosedEvent = reward.callback();
        for (const auto& text : seq)
            m.LogEvent(text);
        EXPECT_EQ(reward.results, std::vector<bool>{true});
    }
    Completions full;
    m.OnIntertitialClosedEvent = full.callback();
    m.LogEvent("fullads_error 1");
    m.LogEvent("fullads_close");
    EXPECT_EQ(full.results, std::vector<bool>{false});
    // The close that follows the failure adds no line of its own.
    EXPECT_EQ(errors.take().size(), 1u);
}

// The error line goes with the call of a pending completion, so an error text that arrives after
// the show has ended leaves no trace.
TEST_F(ManagerTexts, ErrorWithNothingPendingDoesNothingNotEvenALogLine) {
    auto& m = manager();
    m.LogEvent("videoads_error");
    m.LogEvent("fullads_error: x");
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(ManagerTexts, CompletionMayStartTheNextShowOfItsKind) {
    auto& m = manager();
    Completions second;
    // The stored callback has to be taken out before it is called. Were it cleared afterwards, the
    // one set here would be wiped, and the close text below would find nothing to complete.
    m.OnRewardVideoClosedEvent = [&](bool) { m.OnRewardVideoClosedEvent = second.callback(); };
    m.LogEvent("videoads_end");
    m.LogEvent("videoads_close"); // completes the second one, set during the first
    EXPECT_EQ(second.results, std::vector<bool>{true});
}

// Initialize only asks for the identifier. The three calls follow once the answer has arrived, in
// a fixed order: activation text, identifier, then the start of the ads.
TEST_F(CproFixture, ActivationSendsActiveZeltoSetAdsIdInitialAdsWithTheKeyNeverStored) {
    auto& m = manager();
    m.Initialize();
    ASSERT_TRUE(framesUntil([&] { return calls().size() >= 3; }, 10));
    const std::string id = adId.identifier();
    EXPECT_EQ(m.GetAdsId(), id);

    const auto rows = calls();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].call, "ActiveZelto");
    EXPECT_EQ(rows[1].call, "SetAdsId");
    EXPECT_EQ(rows[2].call, "InitialAds");
    EXPECT_EQ(rows[0].args,
              "{\"arg\":\"" + id +
                  ";com.kestrune.pitchrun;1.4.2;PitchRun;***;True;Pixel Test;"
                  "test-phone;Handheld;Android OS 13 / API-33;English;10.1.2.3;;;\"}");
    EXPECT_EQ(rows[1].args, "{\"arg\":\"" + id + "\"}");
    EXPECT_EQ(rows[2].args, "{\"arg\":\"***\"}");
    EXPECT_TRUE(plugin->activated()); // the plugin read a well-formed activation text
    EXPECT_EQ(plugin->adsId(), id);

    // The secret key is in no log line and nowhere in the event log.
    EXPECT_EQ(storedText().find(kAndroidKey), std::string::npos);
    // The key is looked for in both places because the log and the event log are written
    // separately.
    EXPECT_FALSE(log.mentions(kAndroidKey));
    const std::vector<std::string> expected = {
        "[CrossPromotion: ] params 2 ",
        "[CrossPromotion: ] active zelto  ",
        "[CrossPromotion: ] Init 0 ",
        "[CrossPromotion: ] Init ",
    };
    // The whole list is compared, so an added or reordered log line fails the test as well.
    EXPECT_EQ(log.of(engine::LogType::Log), expected);

    // The provider reports itself ready once its routine ran its first step.
    EXPECT_TRUE(m.IsAdsProviderInitialized("Crosspromotion"));
    EXPECT_FALSE(m.IsAdsProviderInitialized("Other"));
}

TEST_F(CproFixture, ActivationTextHasTwelveFieldsAndTheKeyOfThePlatform) {
    auto& m = manager();
    // Setting the identifier by hand lets the text be built without waiting for the identifier
    // service.
    m.advertisingId = "ad-id-1";
    m.isShowLog = false;
    const std::string android = m.BuildActivationText();
    EXPECT_EQ(android, "ad-id-1;com.kestrune.pitchrun;1.4.2;PitchRun;S3cr3t-Android-Key;False;"
                       "Pixel Test;test-phone;Handheld;Android OS 13 / API-33;English;10.1.2.3;;;");
    const auto fields = split(android, ';');
    // The twelfth field is followed by three semicolons, which split turns into three empty
    // fields: 12 + 3 = 15.
    ASSERT_EQ(fields.size(), 15u);

    // Only the platform is changed in a copy of the current facts; the fixture's destructor puts
    // the saved ones back.
    auto app = engine::applicationInfo();
    app.platform = engine::RuntimePlatform::IPhonePlayer;
    engine::setApplicationInfo(app);
    EXPECT_EQ(m.GetSecretKey(), kIosKey);
    // Index 4 is the fifth field, the key, which now follows the new platform.
    EXPECT_EQ(split(m.BuildActivationText(), ';')[4], kIosKey);
}

// Initialize does not guard against a second call. The provider map is keyed by name and keeps one
// entry, but that provider receives a second set of handlers, so each of its events then acts
// twice.
TEST_F(CproFixture, InitializeTwiceActivatesTwiceAndAttachesEveryHandlerTwice) {
    auto& m = manager();
    m.Initialize();
    m.Initialize();
    ASSERT_TRUE(framesUntil([&] { return calls().size() >= 6; }, 10));
    EXPECT_EQ(callNames(), (std::vector<std::string>{"ActiveZelto", "SetAdsId", "InitialAds",
                                                     "ActiveZelto", "SetAdsId", "InitialAds"}));
    EXPECT_EQ(m.adsProvidersMap.size(), 1u);
    EXPECT_EQ(m.interstitialProviders.size(), 1u);

    auto* provider = m.GetAdsProvider("Crosspromotion");
    ASSERT_NE(provider, nullptr);
    int inits = 0;
    m.OnRewardVideoInitEvent += [&] { ++inits; };
    // One event from the provider reaches the manager's handler twice, once for each Initialize.
    provider->OnInitRewardAds();
    EXPECT_EQ(inits, 2);
    EXPECT_EQ(provider->OnRewardedVideoAdClicked.count(), 2u);
}

TEST_F(CproFixture, EmptyIdentifierActivatesNothingButShowsStillReachThePlugin) {
    // Limited tracking makes the service answer with an empty identifier, so it has to be set
    // before Initialize asks for one.
    adId.setLimitTracking(true);
    auto& m = manager();
    m.Initialize();
    frames(5);
    EXPECT_EQ(m.GetAdsId(), "");
    EXPECT_TRUE(calls().empty());
    EXPECT_FALSE(m.IsAdsProviderInitialized("Crosspromotion"));

    Completions reward;
    // Showing does not depend on activation: the call still goes to the plugin, and its answer
    // completes the callback.
    m.ShowRewardVideoAds(reward.callback());
    ASSERT_TRUE(framesUntil([&] { return !reward.results.empty(); }));
    EXPECT_EQ(callNames(), std::vector<std::string>{"ShowRewardAds"});
    // The plugin was never initialised and says so; the pending completion fails.
    EXPECT_EQ(reward.results, std::vector<bool>{false});
    EXPECT_EQ(errors.take(), std::vector<std::string>{
                                 "ad request failed to load: videoads_error: not initialized"});
}

TEST_F(CproFixture, NoIPv4AddressStopsActivationBeforeAnythingIsSent) {
    // Takes the place of the fixture's resolver for this test; the fixture's destructor clears
    // whichever is set.
    IPManager::SetResolver([](const std::string&) {
        return std::vector<IPManager::Address>{{AF_INET6, "2001:db8::5"}, {AF_INET6, "fe80::1"}};
    });
    auto& m = manager();
    m.Initialize();
    frames(5);
    // The identifier did arrive. The failure comes later, while the activation text is put
    // together, since that needs the IPv4 address.
    EXPECT_FALSE(m.GetAdsId().empty());
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(errors.take(), std::vector<std::string>{IPManager::NoIPv4Message});
    // The params line belongs to a finished activation text, so its absence shows that the work
    // stopped before that point.
    EXPECT_FALSE(log.mentions("params 2"));
}

namespace {

// The show method is held as a member pointer so that one loop can run both kinds through the same
// checks.
struct ShowCase {
    const char* name;
    void (InHouseCrossPromotionHelper::*show)(InHouseCrossPromotionHelper::Completion);
    const char* call;
    const char* error; // what the failing plugin answers
};

const ShowCase kShows[] = {
    {"interstitial", &InHouseCrossPromotionHelper::ShowIntertitialAds, "ShowIntertitialAds",
     "fullads_error: no ads available"},
    {"rewarded", &InHouseCrossPromotionHelper::ShowRewardVideoAds, "ShowRewardAds",
     "videoads_error: no ads available"},
};

} // namespace

// Runs the whole way round: the manager calls the plugin, the plugin answers with event texts in
// later frames, and those texts complete the stored callback.
TEST_F(CproFixture, ShowsRunToTheirEndThroughThePluginsEventTexts) {
    auto& m = manager();
    bool fullReady = false, rewardReady = false;
    m.OnIntertitialInitEvent += [&] { fullReady = true; };
    m.OnRewardVideoInitEvent += [&] { rewardReady = true; };
    m.Initialize();
    // Both kinds must have reported themselves ready before the first show is started.
    ASSERT_TRUE(framesUntil([&] { return fullReady && rewardReady; }));
    for (const auto& s : kShows) {
        SCOPED_TRACE(s.name);
        // The callback keeps the address of done, so done has to live until the show has
        // completed.
        Completions done;
        (m.*s.show)(done.callback());
        ASSERT_TRUE(framesUntil([&] { return !done.results.empty(); }));
        frames(60); // the close text that follows the end completes nothing more
        EXPECT_EQ(done.results, std::vector<bool>{true});
        EXPECT_EQ(callNames().back(), s.call);
    }
    EXPECT_TRUE(errors.take().empty());
}

// Each kind has one place for a pending completion, so the second request overwrites the first,
// whose callback is never called, not even with false. The event texts name only the kind of show,
// so the first end text to arrive completes whichever callback is stored.
TEST_F(CproFixture, ASecondShowReplacesThePendingOne) {
    auto& m = manager();
    m.Initialize();
    frames(30);
    Completions first, second;
    m.ShowRewardVideoAds(first.callback());
    m.ShowRewardVideoAds(second.callback());
    ASSERT_TRUE(framesUntil([&] { return !second.results.empty(); }));
    frames(300); // the second show's own end and close come too
    EXPECT_TRUE(first.results.empty());
    EXPECT_EQ(second.results, std::vector<bool>{true});
}

// Code that shows a banner must not wait for its callback, as no result came even after 300
// frames.
TEST_F(CproFixture, BannerShowCallsThePluginAndNeverCompletes) {
    auto& m = manager();
    m.Initialize();
    frames(30);
    Completions banner;
    m.ShowRewardBannerAds(banner.callback());
    frames(300);
    EXPECT_EQ(callNames().back(), "ShowBannerAds");
    EXPECT_TRUE(banner.results.empty());
    EXPECT_TRUE(log.mentions("[CrossPromotion: ] show banner ads "));
}

// The same setup with a script in which shows are answered by error texts.
struct FailingPlugin : CproFixture {
    FailingPlugin() : CproFixture(sdk::InHouseAdsScript::errors()) {}
};

TEST_F(FailingPlugin, FailedShowsCompleteWithFalseAndTheErrorLine) {
    auto& m = manager();
    m.Initialize();
    frames(30);
    for (const auto& s : kShows) {
        SCOPED_TRACE(s.name);
        log.clear();
        Completions done;
        (m.*s.show)(done.callback());
        ASSERT_TRUE(framesUntil([&] { return !done.results.empty(); }));
        EXPECT_EQ(done.results, std::vector<bool>{false});
        EXPECT_EQ(errors.take(),
                  std::vector<std::string>{std::string("ad request failed to load: ") + s.error});
    }
}

// The callback is stored before a provider is looked for, so without providers it stays pending
// and no failure is reported.
TEST_F(CproFixture, NoProvidersStoresTheCallbackAndShowsNothing) {
    auto& m = manager();
    // Has to come before Initialize, which fills the map from this list.
    m.adsProviders.clear();
    m.Initialize();
    frames(5);
    Completions done;
    m.ShowRewardVideoAds(done.callback());
    m.ShowIntertitialAds(done.callback());
    frames(5);
    EXPECT_TRUE(m.adsProvidersMap.empty());
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(static_cast<bool>(m.OnRewardVideoClosedEvent));
    // The same recorder was given to both kinds. Only the rewarded text is sent, so only one
    // result is expected.
    m.LogEvent("videoads_end");
    EXPECT_EQ(done.results, std::vector<bool>{true});
}

// The first half checks that loading a scene keeps the same manager object. The second destroys
// the manager while its identifier request is still under way.
TEST_F(CproFixture, ManagerSurvivesSceneLoadsAndAnswersToADestroyedManagerAreDropped) {
    rt.registerScene(0, "Empty", [](engine::Runtime&) {});
    auto& m = manager();
    frames(1);
    rt.loadScene(0);
    frames(1);
    EXPECT_EQ(InHouseCrossPromotionHelper::Instance(), &m);

    m.Initialize();
    // From here on m refers to a destroyed object, so the checks use only the plugin's records and
    // the static call.
    rt.destroy(m.gameObject());
    frames(5); // the identifier answer finds no manager; nothing is activated
    EXPECT_TRUE(calls().empty());
    EXPECT_FALSE(InHouseCrossPromotionHelper::IsInstanceValid());
}
