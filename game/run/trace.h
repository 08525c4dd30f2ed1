// The run's trace: one event per thing that happens in a run (start, spawn, beat, pickup,
// shield_used, smash, god_on, god_off, death, revive_offer, revival, win, result), each stamped
// with the frame number and the music clock. The program installs a sink that writes JSON lines;
// without a sink nothing is built. Emitting costs no allocation. Frame thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace RunTrace {

struct Field {
    enum class Kind { Int, Number, Text };
    const char* key = "";
    Kind kind = Kind::Int;
    double number = 0;
    std::string_view text;
};
inline Field Int(const char* key, long long v) {
    return {key, Field::Kind::Int, static_cast<double>(v), {}};
}
inline Field Number(const char* key, double v) {
    return {key, Field::Kind::Number, v, {}};
}
inline Field Text(const char* key, std::string_view v) {
    return {key, Field::Kind::Text, 0, v};
}

struct Event {
    static constexpr int kMaxFields = 8;
    std::int64_t frame = 0;
    double t = 0; // music clock, seconds (0 when the run scene has no music player)
    const char* event = "";
    std::array<Field, kMaxFields> fields{};
    int fieldCount = 0;
};

using Sink = std::function<void(const Event&)>;
void SetSink(Sink sink); // empty: tracing off
bool Active();
// Sends an event to the sink (at most kMaxFields fields; more are a programming error).
void Emit(const char* event, std::initializer_list<Field> fields = {});

// {"frame":12,"t":0.5,"event":"beat","idbit":0,"TimeError":0.01,"z":7.5}
std::string ToJsonLine(const Event& e);

} // namespace RunTrace
