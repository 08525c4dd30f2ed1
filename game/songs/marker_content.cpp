// Marker MIDI files for the player's songs.
#include "game/songs/marker_content.h"

#include "game/content/beat_text.h"
#include "game/content/crypto_helper.h"
#include "game/content/note_generation.h"

#include <cmath>
#include <stdexcept>

namespace Kestrune::Songs {

namespace {

using Bytes = std::vector<std::uint8_t>;

void put32(Bytes& b, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(static_cast<std::uint8_t>(v >> s));
}

// Seven bits go in each byte, highest group first, with the top bit set on all but the last. The
// groups are collected from the low end and written out backwards: 200 becomes 0x81 0x48. Five
// bytes are enough for 32 bits.
void putVlq(Bytes& b, std::uint32_t v) {
    std::uint8_t tmp[5];
    int n = 0;
    tmp[n++] = static_cast<std::uint8_t>(v & 0x7F);
    while (v >>= 7)
        tmp[n++] = static_cast<std::uint8_t>(0x80 | (v & 0x7F));
    while (n > 0)
        b.push_back(tmp[--n]);
}

// The length is taken from the finished body, so the end-of-track event must already be in it.
void putTrack(Bytes& out, const Bytes& body) {
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    put32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
}

} // namespace

Bytes MarkerMidi(const std::vector<float>& beats, const std::string& title) {
    // 5000 ticks per quarter at 500000 us gives 10000 ticks per second: a beat at 1.5 s lands on
    // tick 15000.
    const double ticksPerSecond = kMarkerTicksPerQuarter * 1e6 / kMarkerTempo;
    Bytes head{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2};
    head.push_back(static_cast<std::uint8_t>(kMarkerTicksPerQuarter >> 8));
    head.push_back(static_cast<std::uint8_t>(kMarkerTicksPerQuarter & 0xFF));

    // Track 0: name and tempo.
    Bytes t0;
    const std::string name = title.substr(0, 100);
    putVlq(t0, 0);
    t0.insert(t0.end(), {0xFF, 0x03});
    putVlq(t0, static_cast<std::uint32_t>(name.size()));
    t0.insert(t0.end(), name.begin(), name.end());
    putVlq(t0, 0);
    t0.insert(t0.end(), {0xFF, 0x51, 0x03, static_cast<std::uint8_t>(kMarkerTempo >> 16),
                         static_cast<std::uint8_t>(kMarkerTempo >> 8),
                         static_cast<std::uint8_t>(kMarkerTempo)});
    t0.insert(t0.end(), {0x00, 0xFF, 0x2F, 0x00});

    // Track 1: one short Easy-band note per beat, the lanes taken in turn.
    Bytes t1;
    // The tick where the previous marker ended, from which the next delta time is counted.
    std::uint32_t at = 0;
    for (size_t i = 0; i < beats.size(); ++i) {
        const double exact = std::round(static_cast<double>(beats[i]) * ticksPerSecond);
        // Refuses negative times, duplicates and beats under 40 ticks after the last one, whose
        // delta would wrap below zero. The negated comparison also catches NaN, and the upper
        // limit keeps the cast within 32 bits.
        if (!(exact >= at) || exact > 4e9)
            throw std::invalid_argument("marker times must be ascending and spaced");
        const auto tick = static_cast<std::uint32_t>(exact);
        const auto note = static_cast<std::uint8_t>(72 + i % 5);
        // Beats at 0.5 s and 1.0 s give the deltas 5000, 40, 4960 and 40.
        putVlq(t1, tick - at);
        t1.insert(t1.end(), {0x90, note, 100});
        putVlq(t1, kMarkerLengthTicks);
        t1.insert(t1.end(), {0x80, note, 0});
        at = tick + kMarkerLengthTicks;
    }
    t1.insert(t1.end(), {0x00, 0xFF, 0x2F, 0x00});

    Bytes out = head;
    putTrack(out, t0);
    putTrack(out, t1);
    return out;
}

MarkerContent MakeMarkerContent(const std::vector<float>& beats, const std::string& title) {
    MarkerContent out;
    out.encrypted = Content::CryptoHelper::EnCryptContentFile(MarkerMidi(beats, title));
    Data::NoteList notes;
    // The callback has to run before this call returns, since the notes are read right after it.
    Data::NoteGeneration::LoadFileContent(
        out.encrypted, Data::Difficulty::Easy, [&](const Data::NoteList& list) { notes = list; },
        nullptr);
    // The catalogue's text, and the times as the run reads them back from it (what it keeps
    // with distanceBeat is counted from these).
    out.beatText = Data::CatalogueBeatText(notes);
    // When no times come back, beats stays empty and the rest is still returned.
    if (auto times = Data::ParseBeatText(out.beatText, nullptr)) out.beats = std::move(*times);
    return out;
}

} // namespace Kestrune::Songs
