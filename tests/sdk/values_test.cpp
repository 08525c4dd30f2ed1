// Parameter values: text forms, the ordered map with unique keys, the JSON writer.
#include "sdk/values.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Gives fixed inputs to the value, parameter map and JSON types and compares the exact text that
// results. One value has two renderings: toText writes true as True and an empty value as an empty
// string, while toJson writes true and null. ParamMap supplies the order in which toJson writes
// its members.
TEST(Values, TextFormOfEveryKind) {
    // The float 0.1f must print as 0.1, not with the extra digits it shows once widened to double.
    const std::pair<sdk::Value, std::string> cases[] = {
        {sdk::Value{}, ""},
        {sdk::Value{std::string("success")}, "success"},
        {sdk::Value{std::int32_t{5}}, "5"},
        {sdk::Value{std::int64_t{-9000000000}}, "-9000000000"},
        {sdk::Value{1.5f}, "1.5"},
        {sdk::Value{0.1f}, "0.1"},
        {sdk::Value{2.0}, "2"},
        {sdk::Value{true}, "True"},
        {sdk::Value{false}, "False"},
        {sdk::Value{sdk::EnumValue{3, "MultiplyRewards"}}, "MultiplyRewards"},
        {sdk::Value{std::numeric_limits<double>::infinity()}, "Infinity"},
    };
    for (const auto& [v, text] : cases)
        EXPECT_EQ(sdk::toText(v), text) << "variant index " << v.index();
}

TEST(Values, ATextLiteralIsText) {
    // A literal decays to a pointer, and pointer to bool is a built-in conversion that plain
    // overload rules prefer to building a std::string.
    sdk::Value v = "success";
    EXPECT_TRUE(std::holds_alternative<std::string>(v));
}

TEST(ParamMap, KeepsInsertionOrderAndRejectsARepeatedKey) {
    sdk::ParamMap m;
    m.add("b", 1);
    m.add("a", "x");
    EXPECT_THROW(m.add("b", 2), std::invalid_argument);
    // Setting an existing key replaces the value where it stands, so "a" stays second; setting a
    // new key appends it.
    m.set("a", "y");
    m.set("c", 3.0);
    std::vector<std::string> keys;
    for (const auto& [k, v] : m)
        keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(sdk::toText(*m.find("a")), "y");
    // The rejected add left the first value in place.
    EXPECT_EQ(sdk::toText(*m.find("b")), "1");
    try {
        // The initializer list is held to the same rule as add, and the message names the key.
        sdk::ParamMap{{"k", 1}, {"k", 2}};
        FAIL() << "a repeated key must throw";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "An item with the same key has already been added. Key: k");
    }
}

TEST(JsonObject, WritesValuesNativelyAndEscapesTexts) {
    sdk::ParamMap m{{"t", "a\"b\\c\n"},
                    {"i", 5},
                    {"l", std::int64_t{7}},
                    {"f", 1.5f},
                    {"b", true},
                    {"n", sdk::Value{}},
                    {"e", sdk::EnumValue{1, "Ad"}},
                    {"ctl", std::string("\x01")}};
    EXPECT_EQ(sdk::toJson(m),
              R"({"t":"a\"b\\c\n","i":5,"l":7,"f":1.5,"b":true,"n":null,"e":"Ad","ctl":"\u0001"})");
    EXPECT_EQ(sdk::toJson(sdk::TextPairs{{"af_count", "1"}}), R"({"af_count":"1"})");
    EXPECT_EQ(sdk::JsonObject().str(), "{}");
    // JSON has no NaN, so null keeps the output parseable.
    EXPECT_EQ(sdk::JsonObject().add("nan", std::numeric_limits<double>::quiet_NaN()).str(),
              R"({"nan":null})");
}

} // namespace
