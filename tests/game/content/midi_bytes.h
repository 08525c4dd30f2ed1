// Builds MIDI byte fixtures for the content tests: header and track chunks from raw event
// bytes, or tracks from events at absolute ticks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace content_test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes be32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

inline Bytes be16(std::uint16_t v) {
    return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

inline Bytes vlq(std::uint32_t v) {
    Bytes out{static_cast<std::uint8_t>(v & 0x7F)};
    while (v >>= 7)
        out.insert(out.begin(), static_cast<std::uint8_t>(0x80 | (v & 0x7F)));
    return out;
}

inline Bytes header(std::uint16_t format, std::uint16_t tracks, std::uint16_t division = 480) {
    return cat({{'M', 'T', 'h', 'd'}, be32(6), be16(format), be16(tracks), be16(division)});
}

// A track chunk whose length field is the body's size, or `declared` when given.
inline Bytes chunk(const Bytes& body, std::int64_t declared = -1) {
    const auto len = static_cast<std::uint32_t>(
        declared < 0 ? static_cast<std::int64_t>(body.size()) : declared);
    return cat({{'M', 'T', 'r', 'k'}, be32(len), body});
}

// A whole file: format 1 (0 for one track), 480 ticks per quarter note unless given.
inline Bytes smf(std::initializer_list<Bytes> bodies, std::uint16_t division = 480) {
    Bytes out =
        header(bodies.size() == 1 ? 0 : 1, static_cast<std::uint16_t>(bodies.size()), division);
    for (const Bytes& b : bodies) {
        const Bytes c = chunk(b);
        out.insert(out.end(), c.begin(), c.end());
    }
    return out;
}

// One event at an absolute tick: its status and data bytes.
struct At {
    std::uint32_t tick;
    Bytes data;
};

// A track body from events at absolute ticks (kept in the given order within a tick), ending
// with End_of_Track.
inline Bytes body(std::vector<At> events) {
    std::stable_sort(events.begin(), events.end(),
                     [](const At& a, const At& b) { return a.tick < b.tick; });
    Bytes out;
    std::uint32_t last = 0;
    for (const At& e : events) {
        const Bytes d = vlq(e.tick - last);
        out.insert(out.end(), d.begin(), d.end());
        out.insert(out.end(), e.data.begin(), e.data.end());
        last = e.tick;
    }
    return cat({out, {0x00, 0xFF, 0x2F, 0x00}});
}

inline Bytes noteOn(std::uint8_t note, std::uint8_t velocity = 100, std::uint8_t channel = 0) {
    return {static_cast<std::uint8_t>(0x90 | channel), note, velocity};
}
inline Bytes noteOff(std::uint8_t note, std::uint8_t channel = 0) {
    return {static_cast<std::uint8_t>(0x80 | channel), note, 0x40};
}
inline Bytes tempo(std::uint32_t mpqn) {
    return {0xFF,
            0x51,
            0x03,
            static_cast<std::uint8_t>(mpqn >> 16),
            static_cast<std::uint8_t>(mpqn >> 8),
            static_cast<std::uint8_t>(mpqn)};
}

} // namespace content_test
