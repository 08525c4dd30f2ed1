// The build settings record: defaults, keys that name no field, bad texts, the shipped file.
#include "game/services/initial_setting_data.h"

#include <gtest/gtest.h>

namespace {

using Kestrune::Utils::InitialSettingData;

// Parses build settings from JSON text and checks the three possible outcomes. A JSON object gives
// a record in which keys that are present replace the defaults, blank text or a JSON null gives no
// record, and anything malformed or wrongly typed raises a runtime_error. The last test follows
// the full path from a file on disk through ReadSettingText to the parsed record.
TEST(InitialSettingData, AnEmptyObjectGivesEveryDefault) {
    auto d = InitialSettingData::FromJson("{}");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->android_project_android_name, "BuildGame");
    EXPECT_EQ(d->android_script_pc, "build_win.bat");
    EXPECT_EQ(d->android_script_mac, "build_mac.bash");
    EXPECT_EQ(d->ios_build_version, "1.0.0");
    EXPECT_EQ(d->ironsrc_android_key, "");
    EXPECT_EQ(d->appsflyer_dev_key, "");
    EXPECT_TRUE(d->is_banner_active);
    EXPECT_TRUE(d->is_intertitial_reward_active);
    EXPECT_TRUE(d->enable_appsflyer);
    EXPECT_TRUE(d->enable_log_analytics);
    EXPECT_FALSE(d->enable_gm_tool);
}

TEST(InitialSettingData, ReadsKnownKeysIgnoresOthersAndKeepsDefaultsOfMissingOnes) {
    // The switches are set against their defaults, one from false to true and the other from true
    // to false, so a reader that ignored the text would fail on both.
    auto d = InitialSettingData::FromJson(R"({"ironsrc_android_key": "k1", "enable_gm_tool": true,
        "is_banner_active": false, "no_such_field": 5, "android_script_pc": "go.bat"})");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->ironsrc_android_key, "k1");
    EXPECT_TRUE(d->enable_gm_tool);
    EXPECT_FALSE(d->is_banner_active);
    EXPECT_EQ(d->android_script_pc, "go.bat");
    EXPECT_EQ(d->android_script_mac, "build_mac.bash");
}

TEST(InitialSettingData, BadTextsRaiseWithTheReasonAndEmptyOnesGiveNoRecord) {
    struct Case {
        const char* text;
        const char* reason; // part of the message; null: no record, no error
    };
    // Values are not converted: "yes" is no boolean and 12 is no text. The overflowing number sits
    // under "n", which names no field, and still raises, so an ignored key does not excuse a bad
    // value.
    const Case cases[] = {
        {"{\"enable_gm_tool\": tru", "parse error"},
        {"[1, 2]", "JSON must represent an object type."},
        {R"({"android_bundle_id": "a", "n": 444444444444E0444444444444})", "number overflow"},
        {R"({"enable_gm_tool": "yes"})", "\"enable_gm_tool\" must be true or false"},
        {R"({"appsflyer_dev_key": 12})", "\"appsflyer_dev_key\" must be a text"},
        {"null", nullptr},
        {"  \n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (!c.reason) {
            EXPECT_FALSE(InitialSettingData::FromJson(c.text));
            continue;
        }
        try {
            InitialSettingData::FromJson(c.text);
            // Reached only when nothing was thrown; without it, a bad text that was accepted would
            // pass unnoticed.
            ADD_FAILURE() << "expected an error";
        } catch (const std::runtime_error& e) {
            // Searches for a part of the message, because the parser adds its own details around
            // the reason.
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}

TEST(InitialSettingData, TheShippedFileIsARecordWithBothServiceKeys) {
    auto text = Kestrune::Utils::ReadSettingText(Kestrune::Utils::DefaultBuildSettingPath());
    ASSERT_TRUE(text);
    auto d = InitialSettingData::FromJson(*text);
    ASSERT_TRUE(d);
    // Only presence is checked, so the shipped keys can change without touching this test.
    EXPECT_FALSE(d->ironsrc_android_key.empty());
    EXPECT_FALSE(d->appsflyer_dev_key.empty());
    EXPECT_TRUE(d->enable_log_analytics);
    // A file that cannot be found gives an empty result and does not raise.
    EXPECT_FALSE(Kestrune::Utils::ReadSettingText("/nonexistent/BuildSetting.json"));
}

} // namespace
