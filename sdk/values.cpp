// Text forms of parameter values and the JSON writer of the event log.
#include "sdk/values.h"

#include <charconv>
#include <cmath>

namespace sdk {
namespace {

// Values are turned into text in two ways: plain text for display through `toText` and
// `numberText`, and JSON through `JsonObject` and `toJson`. The two differ on purpose: a bool is
// "True" in plain text but true in JSON, and NaN is "NaN" in one and null in the other. `ParamMap`
// keeps its entries in insertion order, and `toJson` writes them in that order. `JsonObject`
// builds its output by appending to one string, each `add` writing the key first and then the
// value.
template <class F> std::string floatText(F f) {
    if (std::isnan(f)) return "NaN";
    if (std::isinf(f)) return f > 0 ? "Infinity" : "-Infinity";
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, f);
    return std::string(buf, r.ptr);
}

// Stays a template so a float is written with the shortest digits that read back as that float:
// 0.1f gives 0.1, whereas widening it to double first would give 0.10000000149011612.
template <class F> void appendJsonNumber(std::string& out, F f) {
    if (!std::isfinite(f)) {
        out += "null"; // JSON has no NaN or infinity
        return;
    }
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, f);
    out.append(buf, r.ptr);
}

void appendInt(std::string& out, std::int64_t n) {
    // The longest value, the lowest 64-bit integer, takes 20 characters with its sign. `to_chars`
    // writes no terminator, so the end comes from `r.ptr`.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, r.ptr);
}

} // namespace

std::string numberText(double d) {
    return floatText(d);
}
std::string numberText(float f) {
    return floatText(f);
}

// An unset value gives empty text, the same as an empty string; only the JSON form tells them
// apart, as null and "".
std::string toText(const Value& v) {
    struct Visit {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(std::int32_t n) const { return std::to_string(n); }
        std::string operator()(std::int64_t n) const { return std::to_string(n); }
        std::string operator()(float f) const { return floatText(f); }
        std::string operator()(double d) const { return floatText(d); }
        std::string operator()(bool b) const { return b ? "True" : "False"; }
        std::string operator()(const EnumValue& e) const { return e.name; }
    };
    return std::visit(Visit{}, v);
}

// Goes through `add`, so a key repeated in the list throws.
ParamMap::ParamMap(std::initializer_list<Entry> entries) {
    entries_.reserve(entries.size());
    for (const auto& e : entries)
        add(e.first, e.second);
}

// Unlike `set`, refuses a key that is already present and leaves the map unchanged.
void ParamMap::add(std::string key, Value value) {
    if (contains(key))
        throw std::invalid_argument("An item with the same key has already been added. Key: " +
                                    key);
    entries_.emplace_back(std::move(key), std::move(value));
}

// An existing key keeps its position and only its value changes; a new key goes to the end.
void ParamMap::set(std::string_view key, Value value) {
    for (auto& e : entries_)
        if (e.first == key) {
            e.second = std::move(value);
            return;
        }
    entries_.emplace_back(std::string(key), std::move(value));
}

// Searches from the front and returns null when the key is absent. The pointer refers into the
// entries, so don't keep it across a call that adds one.
const Value* ParamMap::find(std::string_view key) const {
    for (const auto& e : entries_)
        if (e.first == key) return &e.second;
    return nullptr;
}

void appendJsonString(std::string& out, std::string_view s) {
    static const char* kHex = "0123456789abcdef";
    out += '"';
    for (char c : s) {
        // Where char is signed, bytes from 0x80 up would be negative and pass the
        // control-character test below. As unsigned they are copied unchanged, which keeps UTF-8
        // text intact.
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (u < 0x20) {
                out += "\\u00";
                out += kHex[u >> 4];
                out += kHex[u & 0xf];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

// Text longer than one character means a member is already there, so a comma is due. Keys aren't
// checked for repeats: adding one twice writes it twice.
void JsonObject::key(std::string_view k) {
    if (text_.size() > 1) text_ += ',';
    appendJsonString(text_, k);
    text_ += ':';
}

JsonObject& JsonObject::add(std::string_view k, std::string_view text) {
    key(k);
    appendJsonString(text_, text);
    return *this;
}

JsonObject& JsonObject::add(std::string_view k, std::int64_t n) {
    key(k);
    appendInt(text_, n);
    return *this;
}

JsonObject& JsonObject::add(std::string_view k, double d) {
    key(k);
    appendJsonNumber(text_, d);
    return *this;
}

JsonObject& JsonObject::add(std::string_view k, bool b) {
    key(k);
    text_ += b ? "true" : "false";
    return *this;
}

// Writes the value by its stored type, so numbers and bools stay unquoted while an enum value
// becomes its name as a string.
JsonObject& JsonObject::add(std::string_view k, const Value& v) {
    key(k);
    struct Visit {
        std::string& out;
        void operator()(std::monostate) const { out += "null"; }
        void operator()(const std::string& s) const { appendJsonString(out, s); }
        void operator()(std::int32_t n) const { appendInt(out, n); }
        void operator()(std::int64_t n) const { appendInt(out, n); }
        void operator()(float f) const { appendJsonNumber(out, f); }
        void operator()(double d) const { appendJsonNumber(out, d); }
        void operator()(bool b) const { out += b ? "true" : "false"; }
        void operator()(const EnumValue& e) const { appendJsonString(out, e.name); }
    };
    std::visit(Visit{text_}, v);
    return *this;
}

// Inserts the text without escaping or checking it, so it must be one complete JSON value, such as
// the result of `toJson` for a nested object. Empty text would leave the key without a value.
JsonObject& JsonObject::addRaw(std::string_view k, std::string_view json) {
    key(k);
    text_ += json;
    return *this;
}

std::string jsonStringArray(const std::vector<std::string>& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) {
        // The comma goes before every item but the first, so no items give [] and two give
        // ["a","b"].
        if (i) out += ',';
        appendJsonString(out, items[i]);
    }
    return out + "]";
}

std::string toJson(const ParamMap& params) {
    JsonObject o;
    for (const auto& [k, v] : params)
        o.add(k, v);
    return o.str();
}

std::string toJson(const TextPairs& params) {
    JsonObject o;
    for (const auto& [k, v] : params)
        o.add(k, v);
    return o.str();
}

} // namespace sdk
