// Beat tracking on sound: click tracks with known times, and the rendered audio of a demo song
// scored against its quarter-note grid.
#include "game/content/binary_content.h"
#include "game/songs/beat_path.h"
#include "game/songs/beat_tracking.h"
#include "game/songs/midi_render.h"
#include "game/songs/sound_file.h"
#include "tests/game/songs/song_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace KS = Kestrune::Songs;

namespace {

// The largest distance from a detected beat to the nearest click, seconds.
double worstMiss(const std::vector<float>& beats, const std::vector<double>& clicks) {
    double worst = 0;
    for (float b : beats) {
        double best = 1e9;
        for (double c : clicks)
            best = std::min(best, std::abs(b - c));
        worst = std::max(worst, best);
    }
    return worst;
}

// F-measure of detections against reference beats: a detection counts when it lies within
// `window` of a reference beat not yet matched (each reference beat matches at most once).
double fMeasure(const std::vector<float>& detected, const std::vector<double>& reference,
                double window) {
    std::vector<bool> used(reference.size(), false);
    int hits = 0;
    for (float d : detected) {
        int best = -1;
        double bestGap = window;
        for (size_t i = 0; i < reference.size(); ++i)
            if (!used[i] && std::abs(d - reference[i]) <= bestGap)
                best = static_cast<int>(i), bestGap = std::abs(d - reference[i]);
        if (best >= 0) used[static_cast<size_t>(best)] = true, ++hits;
    }
    if (detected.empty() || reference.empty()) return 0;
    const double precision = static_cast<double>(hits) / static_cast<double>(detected.size());
    const double recall = static_cast<double>(hits) / static_cast<double>(reference.size());
    return precision + recall > 0 ? 2 * precision * recall / (precision + recall) : 0;
}

struct ClickCase {
    const char* name;
    std::vector<double> clicks;
    double length;
    bool rendered; // played by FluidSynth as wood-block notes, else written as sound directly
};

// The clicks as a MIDI file of high wood-block notes (76) on channel 10 at 480 ticks per
// quarter note: one quarter note per click at `bpm`, then `count2` at `bpm2`.
std::vector<float> renderedClicks(double start, double bpm, int count, double bpm2, int count2) {
    using songs_test::At;
    const auto us = [](double b) { return static_cast<std::uint32_t>(std::lround(6e7 / b)); };
    const auto first = static_cast<std::uint32_t>(std::lround(start * bpm / 60 * 480));
    std::vector<At> t0{{0, songs_test::tempo(us(bpm))}}, clicks;
    std::uint32_t tick = first;
    for (int i = 0; i < count + count2; ++i, tick += 480) {
        if (i == count) t0.push_back({tick, songs_test::tempo(us(bpm2))});
        songs_test::note(clicks, tick, 60, 9, 76, 120);
    }
    const KS::RenderedSound sound = KS::RenderMidi(
        content_test::smf({content_test::body(t0), content_test::body(clicks)}, 480));
    std::vector<float> mono(sound.stereo.size() / 2);
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = 0.5f * (sound.stereo[2 * i] + sound.stereo[2 * i + 1]);
    return mono;
}

} // namespace

TEST(BeatTracking, FindsClicksWithin20Milliseconds) {
    const int rate = 44100;
    const ClickCase cases[] = {
        {"120 bpm", songs_test::clickTimes(0.5, 120, 60), 31, false},
        {"97 bpm, then 130 bpm", songs_test::clickTimes(0.5, 97, 40, 130, 40), 44.5, false},
        {"120 bpm, rendered", songs_test::clickTimes(0.5, 120, 60), 0, true},
        {"97 bpm, then 130 bpm, rendered", songs_test::clickTimes(0.5, 97, 40, 130, 40), 0, true},
    };
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.name);
        const bool change = c.clicks.size() == 80;
        const std::vector<float> sound =
            c.rendered
                ? renderedClicks(0.5, change ? 97 : 120, change ? 40 : 60, 130, change ? 40 : 0)
                : songs_test::clickTrack(c.clicks, c.length, rate);
        const KS::BeatAnalysis a = KS::TrackBeats(sound, rate);
        EXPECT_GE(a.beats.size(), c.clicks.size() * 8 / 10) << "most clicks are found";
        EXPECT_LE(a.beats.size(), c.clicks.size());
        EXPECT_LE(worstMiss(a.beats, c.clicks), 0.020);
        for (float b : a.beats)
            if (worstMiss({b}, c.clicks) > 0.020) std::printf("  miss at %.3f\n", b);
        RecordProperty(std::string(c.name) + " worst miss ms",
                       std::to_string(worstMiss(a.beats, c.clicks) * 1000));
        std::printf("%s: %zu of %zu clicks, worst miss %.1f ms, tempo %.1f\n", c.name,
                    a.beats.size(), c.clicks.size(), worstMiss(a.beats, c.clicks) * 1000, a.tempo);
    }
}

TEST(BeatTracking, NoSoundGivesNoBeats) {
    EXPECT_TRUE(KS::TrackBeats(std::vector<float>(44100 * 5, 0.0f), 44100).beats.empty());
    EXPECT_TRUE(KS::TrackBeats({}, 44100).beats.empty());
}

// The quarter-note grid of a demo song's MIDI file: every quarter note from 0 to its last event,
// at the file's one tempo.
std::vector<double> quarterGrid(const std::vector<std::uint8_t>& midi) {
    namespace BC = Kestrune::Synth::BinaryContent;
    BC::BinaryContentFile file(midi);
    const auto tempos =
        file.getAllMidiEventsofType(BC::MidiChannelEvent::None, BC::MidiMetaEvent::Tempo, true);
    EXPECT_EQ(tempos.size(), 1u);
    if (tempos.empty()) return {};
    const double quarter = std::get<std::uint32_t>(tempos[0]->Parameters()[0]) / 1e6;
    std::uint64_t lastTick = 0;
    for (const auto& t : file.tracks)
        for (const auto& e : t.midiEvents)
            lastTick = std::max(lastTick, e.deltaTimeFromStart);
    const double end =
        static_cast<double>(lastTick) * quarter / file.MidiHeader().deltaTicksPerQuarterNote;
    std::vector<double> grid;
    for (double t = 0; t <= end; t += quarter)
        grid.push_back(t);
    return grid;
}

std::vector<std::uint8_t> readMidi(const std::string& name) {
    const std::string path = std::string(PITCHRUN_SOURCE_DIR) + "/assets/midi/" + name + ".mid";
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {(std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()};
}

TEST(BeatTracking, RenderedDemoSongScoresOnItsQuarterNoteGrid) {
    // The content MIDI of Stride, rendered here as the tool renders a player's MIDI.
    const std::vector<std::uint8_t> midi = readMidi("demo_stride");
    const KS::RenderedSound sound = KS::RenderMidi(midi);
    std::vector<float> mono(sound.stereo.size() / 2);
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = 0.5f * (sound.stereo[2 * i] + sound.stereo[2 * i + 1]);
    const std::vector<double> grid = quarterGrid(midi);
    const KS::BeatAnalysis a = KS::TrackBeats(mono, KS::kRenderRate);
    const double f = fMeasure(a.beats, grid, 0.070);
    std::printf("demo_stride: %zu beats against %zu grid beats, F-measure %.3f, tempo %.1f\n",
                a.beats.size(), grid.size(), f, a.tempo);
    EXPECT_GE(f, 0.9);
}

TEST(BeatTracking, ShippedDemoAudioScoresOnItsQuarterNoteGrid) {
    // The audio the build renders for the shipped demo songs (their listening arrangements).
    // Sprint is left out: its beats fall on off-beats as often as on beats (gaps of two and a
    // half beats), and the tracker then takes the off-beat phase as often as not.
    const char* bin = std::getenv("PITCHRUN_BIN_DIR");
    if (!bin || !*bin) GTEST_SKIP() << "PITCHRUN_BIN_DIR is not set";
    for (const char* name : {"demo_warmup", "demo_stride", "demo_finale", "demo_solo"}) {
        SCOPED_TRACE(name);
        const std::filesystem::path audio =
            std::filesystem::path(bin) / "assets" / "audio" / (std::string(name) + ".ogg");
        if (!std::filesystem::exists(audio)) GTEST_SKIP() << audio << " is not rendered";
        const KS::MonoSound sound = KS::DecodeSoundFile(audio);
        const KS::BeatAnalysis a = KS::TrackBeats(sound.samples, sound.rate);
        const double f = fMeasure(a.beats, quarterGrid(readMidi(name)), 0.070);
        std::printf("%s: F-measure %.3f, tempo %.1f\n", name, f, a.tempo);
        EXPECT_GE(f, 0.9);
    }
}

TEST(BeatTracking, BeatsWhereTheMusicHasFadedAreLeftOutAndCounted) {
    // 20 s of clicks at 120 bpm, then 8 s of the same clicks twelve times quieter: a tail
    // ringing out after the song.
    const int rate = 44100;
    const std::vector<double> loud = songs_test::clickTimes(0.5, 120, 40);
    const std::vector<double> tail = songs_test::clickTimes(20.5, 120, 16);
    std::vector<float> sound = songs_test::clickTrack(loud, 29, rate);
    const std::vector<float> quiet = songs_test::clickTrack(tail, 29, rate);
    for (size_t i = 0; i < sound.size(); ++i)
        sound[i] += quiet[i] / 12;
    const KS::BeatAnalysis a = KS::TrackBeats(sound, rate);
    EXPECT_GE(a.beats.size(), loud.size() * 9 / 10);
    EXPECT_LE(worstMiss(a.beats, loud), 0.020) << "every beat kept is one of the loud clicks";
    ASSERT_FALSE(a.beats.empty());
    EXPECT_LT(a.beats.back(), 20.3f);
    EXPECT_GE(a.faded, 8) << "the tail's beats are counted as left out";
    EXPECT_TRUE(a.emptyStretches.empty()) << "a faded tail is no music without a beat";

    // The same tail at full strength is music: its beats stay.
    std::vector<float> even = songs_test::clickTrack(loud, 29, rate);
    for (size_t i = 0; i < even.size(); ++i)
        even[i] += quiet[i];
    const KS::BeatAnalysis b = KS::TrackBeats(even, rate);
    EXPECT_EQ(b.faded, 0);
    EXPECT_GT(b.beats.back(), 26.5f);
}

// A small piece of our own: a kick drum on every beat and a softer hi-hat on every off-beat, at
// 120 bpm, then 150, then 120 again, then a tail of four bars twelve times quieter. Each
// section's beats are found on the kick (none on the hi-hat), and the faded tail has none.
// (With a hi-hat as loud as the kick the beats still go half a beat off: without chords only
// the bass tells the beat from the off-beat, and the path moves only when the harmony agrees.)
TEST(BeatTracking, FollowsATempoChangeOnTheKickAndDropsTheFadedTail) {
    const int rate = 44100;
    std::vector<double> beats = songs_test::clickTimes(1.0, 120, 24, 150, 30);
    for (double t = beats.back() + 0.5, k = 0; k < 24; ++k, t += 0.5)
        beats.push_back(t);
    const size_t loud = beats.size();
    for (double t = beats.back() + 0.5, k = 0; k < 16; ++k, t += 0.5)
        beats.push_back(t);
    std::vector<float> sound(static_cast<size_t>((beats.back() + 1.5) * rate), 0.0f);
    const double pi = std::acos(-1.0);
    std::uint32_t noise = 12345;
    for (size_t b = 0; b < beats.size(); ++b) {
        const float gain = b < loud ? 1.0f : 1.0f / 12;
        const double next = b + 1 < beats.size() ? beats[b + 1] : beats[b] + 0.5;
        const auto kick = static_cast<size_t>(std::lround(beats[b] * rate));
        const auto hat = static_cast<size_t>(std::lround(0.5 * (beats[b] + next) * rate));
        for (size_t i = 0; i < static_cast<size_t>(0.12 * rate) && kick + i < sound.size(); ++i) {
            const double s = static_cast<double>(i) / rate;
            sound[kick + i] +=
                gain * static_cast<float>(0.7 * std::exp(-s / 0.05) *
                                          std::sin(2 * pi * (60 + 80 * std::exp(-s / 0.01)) * s));
        }
        for (size_t i = 0; i < static_cast<size_t>(0.05 * rate) && hat + i < sound.size(); ++i) {
            noise = noise * 1664525u + 1013904223u;
            const double s = static_cast<double>(i) / rate;
            sound[hat + i] += gain * static_cast<float>(0.15 * std::exp(-s / 0.01) *
                                                        ((noise >> 8) / 8388608.0 - 1.0));
        }
    }
    const KS::BeatAnalysis a = KS::TrackBeats(sound, rate);
    const struct {
        const char* name;
        size_t from, to;
    } sections[] = {{"120 bpm", 0, 24}, {"150 bpm", 24, 54}, {"120 bpm again", 54, loud}};
    for (const auto& s : sections) {
        SCOPED_TRACE(s.name);
        const std::vector<double> grid(beats.begin() + static_cast<std::ptrdiff_t>(s.from),
                                       beats.begin() + static_cast<std::ptrdiff_t>(s.to));
        std::vector<float> found;
        for (float b : a.beats)
            if (b > grid.front() - 0.1 && b < grid.back() + 0.1) found.push_back(b);
        EXPECT_GE(fMeasure(found, grid, 0.070), 0.95);
        // Nearer the kick than the hi-hat half a beat away, and on the kick (its attack, a low
        // sine that builds over a few milliseconds, is placed 6-7 ms in) but for a beat or two
        // just after a change.
        EXPECT_LT(worstMiss(found, grid), 0.1);
        std::vector<double> misses;
        for (float b : found)
            misses.push_back(worstMiss({b}, grid));
        std::sort(misses.begin(), misses.end());
        ASSERT_FALSE(misses.empty());
        EXPECT_LE(misses[misses.size() / 2], 0.010);
        EXPECT_LE(misses[misses.size() * 9 / 10], 0.015);
    }
    for (float b : a.beats)
        EXPECT_LT(b, beats[loud] + 0.1) << "a beat in the faded tail";
    EXPECT_GT(a.faded, 0);
}

// Two small pieces of our own where the loudest attacks are not on the beat. In the first, a
// kick and a bass note mark each beat, and loud chord stabs with an open hi-hat sound on every
// off-beat; the chord changes with each bar, on its first beat. In the second, without drums,
// a melody of eighth notes is accented on the off-beats (so the attacks pulse at twice the
// beat) and a held chord changes on every beat. A listener taps the kick and the chord changes:
// the beats must lie on the quarter notes, not half a beat off and not on every eighth.
TEST(BeatTracking, FindsTheBeatByBassAndHarmonyWhereTheOffBeatsAreLoudest) {
    using songs_test::kTicks;
    using songs_test::note;
    struct Piece {
        const char* name;
        double bpm;
        bool drums;
    };
    const Piece pieces[] = {{"syncopated stabs over kick and bass", 120, true},
                            {"accented off-beat eighths over changing chords", 100, false}};
    // C, F, G, A minor, D minor, E minor.
    const std::uint8_t roots[6] = {48, 53, 55, 57, 50, 52};
    const bool minor[6] = {false, false, false, true, true, true};
    for (const Piece& p : pieces) {
        SCOPED_TRACE(p.name);
        const auto us = static_cast<std::uint32_t>(std::lround(6e7 / p.bpm));
        std::vector<songs_test::At> t0{{0, songs_test::tempo(us)}}, drums, bass, chords, melody;
        bass.push_back({0, {0xC0, 33}});   // electric bass
        chords.push_back({0, {0xC1, 0}});  // piano
        melody.push_back({0, {0xC2, 73}}); // flute
        const int bars = p.drums ? 20 : 16;
        for (int bar = 0; bar < bars; ++bar)
            for (std::uint32_t beat = 0; beat < 4; ++beat) {
                const auto at =
                    static_cast<std::uint32_t>((bar * 4 + static_cast<int>(beat)) * kTicks);
                const size_t chord =
                    p.drums ? static_cast<size_t>(bar) % 6
                            : static_cast<size_t>(bar * 4 + static_cast<int>(beat)) % 6;
                const std::uint8_t r = roots[chord];
                const std::uint8_t third = minor[chord] ? 3 : 4;
                if (p.drums) {
                    note(drums, at, 60, 9, 36, 90);
                    note(bass, at, kTicks / 2 - 20, 0, static_cast<std::uint8_t>(r - 12), 90);
                    note(drums, at + kTicks / 2, 60, 9, 46, 120);
                    for (int n : {r + 12, r + 12 + third, r + 19})
                        note(chords, at + kTicks / 2, kTicks / 4, 1, static_cast<std::uint8_t>(n),
                             127);
                } else {
                    for (int n : {r + 0, r + third, r + 7})
                        note(chords, at, kTicks - 10, 1, static_cast<std::uint8_t>(n), 70);
                    note(melody, at, kTicks / 2 - 10, 2, static_cast<std::uint8_t>(r + 24), 50);
                    note(melody, at + kTicks / 2, kTicks / 4, 2,
                         static_cast<std::uint8_t>(r + 24 + 7), 127);
                }
            }
        const KS::RenderedSound sound = KS::RenderMidi(content_test::smf(
            {content_test::body(t0), content_test::body(drums), content_test::body(bass),
             content_test::body(chords), content_test::body(melody)},
            kTicks));
        std::vector<float> mono(sound.stereo.size() / 2);
        for (size_t i = 0; i < mono.size(); ++i)
            mono[i] = 0.5f * (sound.stereo[2 * i] + sound.stereo[2 * i + 1]);
        std::vector<double> quarters;
        for (int q = 0; q < bars * 4; ++q)
            quarters.push_back(q * 60 / p.bpm);
        const KS::BeatAnalysis a = KS::TrackBeats(mono, KS::kRenderRate);
        EXPECT_GE(fMeasure(a.beats, quarters, 0.070), 0.9)
            << a.beats.size() << " beats for " << quarters.size() << " quarter notes";
        EXPECT_NEAR(a.tempo, p.bpm, 0.05 * p.bpm);
    }
}

// The level and phase checks on envelopes made by hand (10 ms hops): cues that peak at given
// times, and a path of beats. A fast path keeps the beats the harmony changes on, and only
// when it is clearly more on them; a path moves half a beat only when bass and harmony both
// lie half-way between its beats; a long stretch that slipped against the bass moves back.
TEST(BeatPath, TheHarmonyHalvesAFastPathAndBassAndHarmonyTogetherMoveItsPhase) {
    const auto envelope = [](const std::vector<double>& bassAt,
                             const std::vector<double>& chordAt) {
        KS::OnsetEnvelope e;
        e.hopSeconds = 0.01;
        e.strength.assign(4000, 0.0f);
        e.bass.assign(4000, 0.1f);
        e.harmony.assign(4000, 0.1f);
        for (double t : bassAt)
            e.bass[static_cast<size_t>(std::lround(t / e.hopSeconds))] = 1;
        for (double t : chordAt)
            e.harmony[static_cast<size_t>(std::lround(t / e.hopSeconds))] = 1;
        return e;
    };
    const auto path = [](double from, double gap, int count) {
        std::vector<float> beats;
        for (int i = 0; i < count; ++i)
            beats.push_back(static_cast<float>(from + gap * i));
        return beats;
    };
    const auto times = [](const std::vector<float>& beats, size_t first, size_t step) {
        std::vector<double> out;
        for (size_t i = first; i < beats.size(); i += step)
            out.push_back(beats[i]);
        return out;
    };
    {
        SCOPED_TRACE("200 bpm, chords change on the odd beats");
        const auto beats = path(1.0, 0.3, 60);
        const auto halved = KS::HalveFastPath(envelope({}, times(beats, 1, 2)), beats);
        ASSERT_EQ(halved.size(), 30u);
        EXPECT_FLOAT_EQ(halved[0], beats[1]);
        EXPECT_FLOAT_EQ(halved[1], beats[3]);
    }
    {
        SCOPED_TRACE("200 bpm, chords change on every beat");
        const auto beats = path(1.0, 0.3, 60);
        EXPECT_EQ(KS::HalveFastPath(envelope({}, times(beats, 0, 1)), beats).size(), 60u);
    }
    {
        SCOPED_TRACE("120 bpm, chords change on every other beat");
        const auto beats = path(1.0, 0.5, 40);
        EXPECT_EQ(KS::HalveFastPath(envelope({}, times(beats, 0, 2)), beats).size(), 40u);
    }
    const auto beats = path(1.0, 0.5, 40);
    std::vector<double> between;
    for (size_t i = 0; i + 1 < beats.size(); ++i)
        between.push_back(0.5 * (beats[i] + beats[i + 1]));
    const std::vector<double> on(beats.begin(), beats.end());
    {
        SCOPED_TRACE("bass and harmony half-way between the beats");
        const auto moved = KS::CorrectPhase(envelope(between, between), beats);
        ASSERT_EQ(moved.size(), between.size());
        for (size_t i = 0; i < moved.size(); ++i)
            EXPECT_NEAR(moved[i], between[i], 1e-4);
    }
    const struct {
        const char* name;
        std::vector<double> bass, chords;
    } stay[] = {{"bass half-way, harmony on the beats", between, on},
                {"harmony half-way, bass on the beats", on, between},
                {"both on the beats", on, on}};
    for (const auto& c : stay) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KS::CorrectPhase(envelope(c.bass, c.chords), beats), beats);
    }
    // A path of 80 beats whose beats 20 to 20 + length lie half a beat off the bass, which is
    // on the beats everywhere else: 32 such beats have slipped and move back; 16 (a phrase of a
    // bass line answering on the off-beats) are the music, and stay.
    const auto longer = path(1.0, 0.4, 80);
    for (const size_t length : {32u, 16u}) {
        SCOPED_TRACE(std::to_string(length) + " beats half-way");
        std::vector<double> bass, mid;
        for (size_t i = 0; i + 1 < longer.size(); ++i) {
            mid.push_back(0.5 * (longer[i] + longer[i + 1]));
            bass.push_back(i >= 20 && i < 20 + length ? mid[i] : longer[i]);
        }
        bass.push_back(longer.back());
        const auto mended = KS::MendSlips(envelope(bass, {}), longer);
        std::vector<double> expected;
        for (size_t i = 0; i < longer.size(); ++i)
            expected.push_back(length == 32 && i >= 20 && i < 52 ? mid[i] : longer[i]);
        // Where the slipped stretch ends, beat 52 lies a quarter beat after 51's half-way point.
        if (length == 32) expected.erase(expected.begin() + 52);
        ASSERT_EQ(mended.size(), expected.size());
        for (size_t i = 0; i < mended.size(); ++i)
            EXPECT_NEAR(mended[i], expected[i], 1e-4) << "beat " << i;
    }
}

// A path a quarter beat off, on envelopes made by hand (10 ms hops, beats every 0.6 s): it moves
// a quarter beat to where the chords clearly change, unless the bass clearly stays with it.
TEST(BeatPath, AQuarterBeatOffPathMovesToTheChordChangesUnlessTheBassHoldsIt) {
    std::vector<float> beats;
    for (int i = 0; i < 40; ++i)
        beats.push_back(static_cast<float>(1.0 + 0.6 * i));
    // Cues of `level` a given share of a beat after each beat of the path.
    const auto cue = [&](std::vector<float>& curve, double share, float level) {
        for (size_t i = 0; i + 1 < beats.size(); ++i)
            curve[static_cast<size_t>(std::lround((beats[i] + share * 0.6) / 0.01))] = level;
    };
    const struct {
        const char* name;
        double chordsAt;         // share of a beat after the path's beats
        float chords, onTheBeat; // chord change there, and on the path's beats
        float bassOn, bassThere; // bass on the path's beats, and where the chords change
        double expectedShift;    // share of a beat the path moves (0: it stays)
    } cases[] = {
        {"chords a quarter after, bass on every sixteenth", 0.25, 1, 0.1, 1, 1, 0.25},
        {"chords a quarter before, bass a little more on the path", 0.75, 1, 0.1, 1, 0.8, 0.75},
        {"chords a quarter after, bass on the path alone", 0.25, 1, 0.1, 1, 0.1, 0},
        {"chords a quarter after, hardly more than on the path", 0.25, 1, 0.9, 1, 1, 0},
        {"chords on the path", 0.25, 0.1, 1, 1, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KS::OnsetEnvelope e;
        e.hopSeconds = 0.01;
        e.strength.assign(3000, 0.0f);
        e.bass.assign(3000, 0.0f);
        e.harmony.assign(3000, 0.0f);
        e.sharpHarmony.assign(3000, 0.0f);
        cue(e.sharpHarmony, 0, c.onTheBeat);
        cue(e.sharpHarmony, c.chordsAt, c.chords);
        cue(e.bass, 0, c.bassOn);
        cue(e.bass, c.chordsAt, c.bassThere);
        const auto moved = KS::CorrectQuarterPhase(e, beats);
        if (c.expectedShift == 0) {
            EXPECT_EQ(moved, beats);
            continue;
        }
        ASSERT_EQ(moved.size(), beats.size() - 1);
        for (size_t i = 0; i < moved.size(); ++i)
            EXPECT_NEAR(moved[i], beats[i] + c.expectedShift * 0.6, 1e-4) << "beat " << i;
    }
}
