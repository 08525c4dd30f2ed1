// Parameter values as the game hands them to the analytics back-ends, an insertion-ordered
// parameter map with unique keys, their text form, and a small JSON writer used to record what
// the stand-ins receive.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace sdk {

// An enumeration value: its number and its member name (the name is its text form).
struct EnumValue {
    std::int32_t value = 0;
    std::string name;
    bool operator==(const EnumValue&) const = default;
};

// Any parameter value: none, text, 32/64-bit integer, 32/64-bit float, bool or an enumeration.
using Value = std::variant<std::monostate, std::string, std::int32_t, std::int64_t, float, double,
                           bool, EnumValue>;

// The value's text form: numbers in the shortest form that reads back the same ("1.5", "2"),
// bools "True"/"False", an enumeration its member name, none the empty text.
std::string toText(const Value& v);
// Shortest round-trip text of a floating-point number ("2", "0.1", "1e+20").
std::string numberText(double d);
std::string numberText(float f);

// Parameters in the order they were added; a key appears once.
class ParamMap {
public:
    using Entry = std::pair<std::string, Value>;

    ParamMap() = default;
    ParamMap(std::initializer_list<Entry> entries); // throws like add() on a repeated key

    // Adds a new entry; a key already present is an error of the caller (std::invalid_argument).
    void add(std::string key, Value value);
    // Sets the value under `key`, adding the entry at the end when it is new.
    void set(std::string_view key, Value value);
    const Value* find(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }

    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    void clear() { entries_.clear(); }
    void reserve(size_t n) { entries_.reserve(n); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    bool operator==(const ParamMap&) const = default;

private:
    std::vector<Entry> entries_;
};

// Text-to-text pairs in order (the attribution service's parameter form).
using TextPairs = std::vector<std::pair<std::string, std::string>>;

// Builds one JSON object as text, cheaply enough for the frame thread.
class JsonObject {
public:
    JsonObject() : text_("{") {}
    JsonObject& add(std::string_view key, std::string_view text);
    JsonObject& add(std::string_view key, const char* text) {
        return add(key, std::string_view(text));
    }
    JsonObject& add(std::string_view key, const std::string& text) {
        return add(key, std::string_view(text));
    }
    JsonObject& add(std::string_view key, std::int64_t n);
    JsonObject& add(std::string_view key, int n) { return add(key, static_cast<std::int64_t>(n)); }
    JsonObject& add(std::string_view key, double d);
    JsonObject& add(std::string_view key, bool b);
    JsonObject& add(std::string_view key, const Value& v);           // enumerations as their name
    JsonObject& addRaw(std::string_view key, std::string_view json); // already JSON text
    std::string str() const { return text_ + "}"; }

private:
    void key(std::string_view k);
    std::string text_;
};

// Appends `s` as a quoted JSON string.
void appendJsonString(std::string& out, std::string_view s);
// A JSON array of strings.
std::string jsonStringArray(const std::vector<std::string>& items);
// The JSON object of a parameter map (values natively) and of text pairs.
std::string toJson(const ParamMap& params);
std::string toJson(const TextPairs& params);

} // namespace sdk
