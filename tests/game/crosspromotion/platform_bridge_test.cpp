// The platform stand-ins behind cross-promotion: static calls by class and method name, text
// messages to a named scene object, the local in-house ads plugin, and the advertising
// identifier.
#include "cpro_fixture.h"

#include "engine/behaviour.h"
#include "sdk/java_bridge.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace cprotest;

namespace {

// A text delivered after this component is gone would reach a dead `this`, so the connection is
// kept as a member. It is declared after `got` and is therefore destroyed before the vector the
// callback fills.
struct Listener : engine::Behaviour {
    std::vector<std::string> got;
    sdk::Connection connection;
    void awake() override {
        connection = sdk::NativeMessages::receive(
            *this, "OnText", [this](const std::string& t) { got.push_back(t); });
    }
};

} // namespace

TEST(JavaBridge, CallsStaticMethodsByClassAndMethodName) {
    std::vector<std::string> seen;
    {
        // `Sum` returns the number of arguments, not their total, so three letters give 3. `Note`
        // writes through a reference to `seen`, which is why that vector is declared outside the
        // block and outlives the installed class.
        sdk::Connection installed = sdk::installJavaClass(
            "org.example.Tool",
            {{"Sum",
              [](const sdk::JavaArgs& a) -> sdk::JavaValue { return static_cast<int>(a.size()); }},
             {"Note", [&](const sdk::JavaArgs& a) -> sdk::JavaValue {
                  seen.insert(seen.end(), a.begin(), a.end());
                  return {};
              }}});
        sdk::JavaClass tool("org.example.Tool");
        EXPECT_EQ(tool.callStatic<int>("Sum", {"a", "b", "c"}), 3);
        tool.callStatic("Note", {"x", "y"});
        EXPECT_EQ(seen, (std::vector<std::string>{"x", "y"}));
        // `Sum` yields an int, so asking for a string is an error and not a conversion.
        EXPECT_THROW(tool.callStatic<std::string>("Sum"), sdk::ServiceError);
        // A try block instead of `EXPECT_THROW`, because the message is checked too; `ADD_FAILURE`
        // covers the case where nothing is thrown.
        try {
            tool.callStatic("Missing");
            ADD_FAILURE();
        } catch (const sdk::ServiceError& e) {
            EXPECT_NE(std::string(e.what()).find("NoSuchMethodError"), std::string::npos);
        }
        installed.disconnect();
        // A handle opened before the class went away fails like a missing class.
        EXPECT_THROW(tool.callStatic("Note"), sdk::ServiceError);
    }
    EXPECT_FALSE(sdk::isJavaClassInstalled("org.example.Tool"));
    // With the class gone, making the handle already throws; no call is needed.
    EXPECT_THROW(sdk::JavaClass("org.example.Tool"), sdk::ServiceError);
}

TEST_F(CproFixture, MessagesReachTheNamedObjectsReceiversInOrderOnALaterDelivery) {
    auto& go = rt.createObject("Receiver");
    auto& listener = go.addComponent<Listener>();
    // Both listeners receive "OnText", so only the object name can keep this one empty.
    auto& other = rt.createObject("Other").addComponent<Listener>();
    sdk::NativeMessages::send("Receiver", "OnText", "one");
    sdk::NativeMessages::send("Receiver", "OnText", "two");
    EXPECT_TRUE(listener.got.empty()); // sending only queues
    sdk::NativeMessages::deliver();
    EXPECT_EQ(listener.got, (std::vector<std::string>{"one", "two"}));
    EXPECT_TRUE(other.got.empty());
    // Checked before the next batch, so that the three errors counted below come from that batch
    // alone.
    EXPECT_TRUE(errors.take().empty());

    // No object of that name, no receiver of that method, an inactive object: one error each.
    sdk::NativeMessages::send("Nobody", "OnText", "lost");
    sdk::NativeMessages::send("Receiver", "OnOther", "lost");
    // The object is deactivated before `deliver`, so the "OnOther" text sent while it was active
    // also finds it inactive. It still costs one error, which keeps the total at 3.
    go.setActive(false);
    sdk::NativeMessages::send("Receiver", "OnText", "lost");
    sdk::NativeMessages::deliver();
    EXPECT_EQ(listener.got.size(), 2u);
    EXPECT_EQ(errors.take().size(), 3u);
    // Texts that could not be delivered are dropped, not kept for another try.
    EXPECT_EQ(sdk::NativeMessages::pending(), 0u);
}

TEST_F(CproFixture, PluginRecordsEveryCallAndRefusesWrongSignatures) {
    sdk::JavaClass cls(kPluginClass);
    // The text has no semicolons, so the plugin answers 0 and stays inactive, yet the call is
    // still recorded as the first row.
    EXPECT_EQ(cls.callStatic<int>("ActiveZelto", {"malformed"}), 0);
    EXPECT_FALSE(plugin->activated());
    EXPECT_EQ(
        cls.callStatic<int>("ActiveZelto", {"id;b;v;p;KEY;True;m;n;Desktop;os;English;1.2.3.4;;;"}),
        1);
    EXPECT_TRUE(plugin->activated());
    cls.callStatic("InitialAds", {"KEY"});
    cls.callStatic("ShowBannerAds");
    // A missing argument and a surplus one both throw and leave no row: six calls are made, but
    // only four are recorded.
    EXPECT_THROW(cls.callStatic("SetAdsId"), sdk::ServiceError);
    EXPECT_THROW(cls.callStatic("ShowRewardAds", {"extra"}), sdk::ServiceError);

    const auto rows = calls();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].args, "{\"arg\":\"***\"}"); // too few fields to find the key: all masked
    // The key is the fifth field between semicolons; it alone is masked and its neighbours stay
    // readable.
    EXPECT_EQ(rows[1].args, "{\"arg\":\"id;b;v;p;***;True;m;n;Desktop;os;English;1.2.3.4;;;\"}");
    // The whole argument of `InitialAds` is the key, so nothing of it remains.
    EXPECT_EQ(rows[2].args, "{\"arg\":\"***\"}");
    EXPECT_EQ(rows[3].call, "ShowBannerAds");
    EXPECT_EQ(rows[3].args, "null");
    // The rows above are parsed results; this searches the stored text itself for the key.
    EXPECT_EQ(storedText().find("KEY"), std::string::npos);
}

TEST_F(CproFixture, PluginAnswersAfterItsDelaysAndNeverInsideTheCall) {
    auto& m = manager(); // receives at "[@InHouseCrossPromotionHelper]"
    std::vector<std::string> texts;
    m.OnIntertitialInitEvent += [&] { texts.push_back("full ready"); };
    // Each script step is a delay in seconds and an answer text. Even with a delay of 0 the answer
    // stays pending until a frame runs.
    plugin->options().script.ready = {{0, "fullads_init"}};
    sdk::JavaClass(kPluginClass).callStatic("InitialAds", {"k"});
    EXPECT_TRUE(texts.empty());
    EXPECT_EQ(plugin->pendingAnswers(), 1u);
    frames(1);
    EXPECT_EQ(texts, std::vector<std::string>{"full ready"});

    // A show's steps come in order, each its delay after the previous one.
    plugin->options().script.interstitial = {{0.5, "fullads_end"}};
    Completions done;
    // Unlike the init event, which collects handlers with `+=`, this one is assigned a single
    // callback that receives a bool; "fullads_end" gives true.
    m.OnIntertitialClosedEvent = done.callback();
    sdk::JavaClass(kPluginClass).callStatic("ShowIntertitialAds");
    frames(25); // 0.42 s
    EXPECT_TRUE(done.results.empty());
    // 35 frames in all, about 0.58 s, which is past the 0.5 s delay.
    frames(10);
    EXPECT_EQ(done.results, std::vector<bool>{true});
}

TEST_F(CproFixture, ScriptsByName) {
    sdk::InHouseAdsScript s;
    ASSERT_TRUE(sdk::parseInHouseScript("error", s));
    ASSERT_FALSE(s.rewarded.empty());
    EXPECT_NE(s.rewarded.back().text.find("videoads_error"), std::string::npos);
    ASSERT_TRUE(sdk::parseInHouseScript("silent", s));
    // "silent" still has answers for readiness, but an interstitial show gets no steps at all.
    EXPECT_TRUE(s.interstitial.empty());
    EXPECT_FALSE(s.ready.empty());
    ASSERT_TRUE(sdk::parseInHouseScript("fill", s));
    EXPECT_EQ(s.rewarded.back().text, "videoads_close");
    // Script names are case-sensitive.
    EXPECT_FALSE(sdk::parseInHouseScript("Fill", s));
}

TEST_F(CproFixture, AdvertisingIdentifierIsStableAndAnsweredOnALaterFrame) {
    std::vector<std::string> answers;
    // The return value only says that the request was accepted. The answer arrives through the
    // callback and is flattened to "id|on or off|error", so a trailing bar means no error.
    const auto ask = [&] {
        EXPECT_TRUE(sdk::requestAdvertisingIdentifierAsync(
            [&](const std::string& id, bool tracking, const std::string& error) {
                answers.push_back(id + "|" + (tracking ? "on" : "off") + "|" + error);
            }));
    };
    ask();
    EXPECT_TRUE(answers.empty());
    frames(1);
    ASSERT_EQ(answers.size(), 1u);
    const std::string id = adId.identifier();
    EXPECT_EQ(answers[0], id + "|on|");
    // 32 hex digits and 4 hyphens. Index 14 is the first digit of the third group (8 + 1 + 4 + 1
    // characters precede it), where a UUID carries its version.
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(id[14], '4'); // a version-4 UUID

    // A new service on the same folder gives the same identifier; limiting tracking gives none.
    {
        // The fixture's own service still exists, but the request is answered by the one created
        // last. Its second option starts it with tracking limited, which gives an empty identifier
        // and no error; lifting the limit brings back the stored one.
        sdk::AdvertisingIdService again(rt, {dir.path(), true});
        ask();
        frames(1);
        ASSERT_EQ(answers.size(), 2u);
        EXPECT_EQ(answers[1], "|off|");
        again.setLimitTracking(false);
        EXPECT_EQ(again.identifier(), id);
    }
    // A damaged file is replaced by a new identifier.
    testutil::writeFile(dir / sdk::AdvertisingIdService::kFileName, "garbage");
    sdk::AdvertisingIdService fresh(rt, {dir.path(), false});
    const std::string replaced = fresh.identifier();
    EXPECT_NE(replaced, id);
    // The replacement is written back as one line, so the file and the service agree again.
    EXPECT_EQ(testutil::readFile(dir / sdk::AdvertisingIdService::kFileName), replaced + "\n");
}

TEST_F(CproFixture, AdvertisingIdentifierThatCannotBeStoredIsAnErrorText) {
    // A regular file stands where the service needs a parent folder, so nothing can be stored
    // under "file/sub".
    testutil::writeFile(dir / "file", "x");
    sdk::AdvertisingIdService broken(rt, {dir / "file" / "sub", false});
    // Starts as "none" so that the empty string expected below proves the callback ran.
    std::string got = "none";
    std::string error;
    sdk::requestAdvertisingIdentifierAsync([&](const std::string& id, bool, const std::string& e) {
        got = id;
        error = e;
    });
    frames(1);
    EXPECT_EQ(got, "");
    EXPECT_NE(error.find("cannot be stored"), std::string::npos) << error;
}
