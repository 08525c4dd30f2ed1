// Fixtures of the player's-songs tests and benchmark: generated MIDI arrangements (General MIDI
// drums, bass and chords) and click tracks as sound.
#pragma once

#include "tests/game/content/midi_bytes.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace songs_test {

using content_test::At;
using content_test::Bytes;

constexpr std::uint16_t kTicks = 480;

using content_test::tempo;

inline void note(std::vector<At>& track, std::uint32_t tick, std::uint32_t length,
                 std::uint8_t channel, std::uint8_t number, std::uint8_t velocity = 100) {
    track.push_back({tick, content_test::noteOn(number, velocity, channel)});
    track.push_back({tick + length, content_test::noteOff(number, channel)});
}

// A band in 4/4 at `bpm` for `bars` bars: kick (36) on beats 1 and 3, snare (38) on 2 and 4,
// closed hi-hat (42) on every eighth, on channel 10; a bass line and held chords on channels 1
// and 2. None of its notes lies in a difficulty band.
inline Bytes bandMidi(double bpm, int bars) {
    const auto us = static_cast<std::uint32_t>(std::lround(6e7 / bpm));
    std::vector<At> t0{{0, tempo(us)}}, drums, bass, chords;
    bass.push_back({0, {0xC0, 33}});  // electric bass
    chords.push_back({0, {0xC1, 0}}); // piano
    const std::uint8_t roots[4] = {40, 45, 43, 38};
    for (int bar = 0; bar < bars; ++bar) {
        const auto start = static_cast<std::uint32_t>(bar * 4 * kTicks);
        for (std::uint32_t beat = 0; beat < 4; ++beat) {
            const std::uint32_t at = start + beat * kTicks;
            note(drums, at, 60, 9, beat % 2 == 0 ? 36 : 38, 110);
            note(drums, at, 60, 9, 42, 70);
            note(drums, at + kTicks / 2, 60, 9, 42, 60);
            note(bass, at, kTicks - 40, 0, static_cast<std::uint8_t>(roots[bar % 4] - 12));
        }
        const std::uint8_t r = roots[bar % 4];
        for (int n : {r + 0, r + 4, r + 7})
            note(chords, start, 4 * kTicks - 20, 1, static_cast<std::uint8_t>(n), 60);
    }
    return content_test::smf({content_test::body(t0), content_test::body(drums),
                              content_test::body(bass), content_test::body(chords)},
                             kTicks);
}

// A piece written for listening, in 4/4 for `bars` bars: kick and snare on the quarter notes,
// hi-hat on every sixteenth, a melody on every eighth and a bass on the quarters, none of it in
// a difficulty band. `tempos` holds (bar, bpm) pairs, the first at bar 0; a tempo is also
// repeated at tick 0 on the drum track, as some sequencers write it.
inline Bytes listeningMidi(const std::vector<std::pair<int, double>>& tempos, int bars) {
    auto us = [](double bpm) { return static_cast<std::uint32_t>(std::lround(6e7 / bpm)); };
    std::vector<At> t0, drums{{0, tempo(us(tempos.front().second))}}, melody, bass;
    for (const auto& [bar, bpm] : tempos)
        t0.push_back({static_cast<std::uint32_t>(bar * 4 * kTicks), tempo(us(bpm))});
    melody.push_back({0, {0xC0, 11}}); // vibraphone
    bass.push_back({0, {0xC1, 33}});   // electric bass
    const std::uint8_t tune[8] = {65, 67, 69, 71, 69, 67, 65, 67};
    for (int bar = 0; bar < bars; ++bar)
        for (std::uint32_t beat = 0; beat < 4; ++beat) {
            const auto at = static_cast<std::uint32_t>((bar * 4 + static_cast<int>(beat)) * kTicks);
            note(drums, at, 60, 9, beat % 2 == 0 ? 36 : 38, 110);
            for (std::uint32_t s = 0; s < 4; ++s)
                note(drums, at + s * kTicks / 4, 30, 9, 42, 50);
            for (std::uint32_t e = 0; e < 2; ++e)
                note(melody, at + e * kTicks / 2, kTicks / 2 - 20, 0, tune[(beat * 2 + e) % 8], 90);
            note(bass, at, kTicks - 40, 1, 40);
        }
    return content_test::smf({content_test::body(t0), content_test::body(drums),
                              content_test::body(melody), content_test::body(bass)},
                             kTicks);
}

// Seconds of quarter note `q` of a piece with listeningMidi's tempos.
inline double quarterTime(const std::vector<std::pair<int, double>>& tempos, int q) {
    double t = 0;
    for (int k = 0; k < q; ++k) {
        double bpm = tempos.front().second;
        for (const auto& [bar, b] : tempos)
            if (k >= bar * 4) bpm = b;
        t += 60 / bpm;
    }
    return t;
}

// One channel of silence with a click (a 2 kHz burst decaying over 15 ms) at each time.
inline std::vector<float> clickTrack(const std::vector<double>& times, double length, int rate) {
    std::vector<float> out(static_cast<size_t>(length * rate), 0.0f);
    const double pi = std::acos(-1.0);
    for (double t : times) {
        const auto first = static_cast<size_t>(std::lround(t * rate));
        for (size_t i = 0; i < static_cast<size_t>(0.015 * rate) && first + i < out.size(); ++i) {
            const double s = static_cast<double>(i) / rate;
            out[first + i] +=
                static_cast<float>(0.8 * std::exp(-s / 0.004) * std::sin(2 * pi * 2000 * s));
        }
    }
    return out;
}

// Click times at `bpm` from `start` for `count` beats, then at `bpm2` for `count2` beats.
inline std::vector<double> clickTimes(double start, double bpm, int count, double bpm2 = 0,
                                      int count2 = 0) {
    std::vector<double> out;
    double t = start;
    for (int i = 0; i < count; ++i, t += 60 / bpm)
        out.push_back(t);
    for (int i = 0; i < count2; ++i, t += 60 / bpm2)
        out.push_back(t);
    return out;
}

// One channel as a sound file of libsndfile's `format` (16-bit WAV by default); false when it
// cannot be written.
inline bool writeSound(const std::filesystem::path& file, const std::vector<float>& samples,
                       int rate, int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = format;
    SNDFILE* f = sf_open(file.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    bool ok = true;
    const auto n = static_cast<sf_count_t>(samples.size());
    for (sf_count_t at = 0; at < n && ok; at += 4096) { // encoders take modest blocks
        const sf_count_t part = std::min<sf_count_t>(4096, n - at);
        ok = sf_writef_float(f, samples.data() + at, part) == part;
    }
    sf_close(f);
    return ok;
}
inline bool writeWav(const std::filesystem::path& file, const std::vector<float>& samples,
                     int rate) {
    return writeSound(file, samples, rate);
}

} // namespace songs_test
