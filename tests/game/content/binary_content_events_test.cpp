// The content reader on long, varied tracks: every event it reads must match a plain
// byte-by-byte reading of the same bytes, wherever the event sits (a track's start, its middle,
// its last bytes, a file's last track), whatever its delta length and status form. Also the
// lifetime of the event lists (copies and moves outliving the file) and long program lists.
#include "game/content/binary_content.h"
#include "game/content/midi_bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace Kestrune::Synth::BinaryContent;
using namespace content_test;

namespace {

// An event as a plain reading of the bytes gives it.
struct Expected {
    std::uint32_t delta = 0;
    std::uint64_t tick = 0;
    MidiChannelEvent kind = MidiChannelEvent::None;
    MidiMetaEvent meta = MidiMetaEvent::None;
    std::uint8_t p1 = 0, p2 = 0, channel = 0;
};

struct ExpectedTrack {
    std::vector<Expected> events;
    std::uint32_t notesPlayed = 0;
    std::uint64_t totalTime = 0;
    Bytes programs{0}, drumPrograms{0};
    std::string trackName;
};

void addDistinct(Bytes& list, std::uint8_t v) {
    if (std::find(list.begin(), list.end(), v) == list.end()) list.push_back(v);
}

// A random but well-formed track body: deltas of one to four bytes, channel events of every
// kind under running status and with their own status bytes, note-ons of velocity 0, data
// bytes with bit 7 set where the format lets them through, and meta and system-exclusive
// events in between. It ends with End_of_Track. The expected reading is built alongside.
struct TrackMaker {
    std::mt19937 rng;
    Bytes body;
    ExpectedTrack want;
    std::uint8_t status = 0; // running status, 0 after meta and system-exclusive events

    explicit TrackMaker(std::uint32_t seed) : rng(seed) {}

    std::uint32_t pick(std::uint32_t n) {
        return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(rng);
    }

    void delta(Expected& e) {
        const std::uint32_t r = pick(100);
        const std::uint32_t bytes = r < 55 ? 1 : r < 90 ? 2 : r < 97 ? 3 : 4;
        const std::uint32_t lo = bytes == 1 ? 0 : 1u << (7 * (bytes - 1));
        e.delta = lo + pick((1u << (7 * bytes)) - lo);
        const Bytes v = vlq(e.delta);
        body.insert(body.end(), v.begin(), v.end());
        want.totalTime += e.delta;
        e.tick = want.totalTime;
    }

    void channelEvent() {
        Expected e;
        delta(e);
        const bool running = status != 0 && pick(100) < 70;
        if (!running) {
            static constexpr std::uint8_t kHigh[] = {0x80, 0x90, 0x90, 0x90, 0xA0,
                                                     0xB0, 0xC0, 0xD0, 0xE0};
            status = static_cast<std::uint8_t>(kHigh[pick(9)] | pick(16));
            body.push_back(status);
        }
        const unsigned high = status >> 4;
        e.channel = status & 0x0F;
        // After a status byte the first data byte is taken as it is; under running status it
        // must have bit 7 clear, or it would be a status byte.
        e.p1 = static_cast<std::uint8_t>(!running && pick(50) == 0 ? 0x80 | pick(128) : pick(128));
        body.push_back(e.p1);
        if (high == 0xC || high == 0xD) {
            e.kind = high == 0xC ? MidiChannelEvent::Program_Change
                                 : MidiChannelEvent::Channel_Aftertouch;
            if (high == 0xC) addDistinct(e.channel == 9 ? want.drumPrograms : want.programs, e.p1);
        } else {
            const std::uint32_t r = pick(100);
            e.p2 = static_cast<std::uint8_t>(r < 20 ? 0 : r < 25 ? 0x80 | pick(128) : pick(128));
            body.push_back(e.p2);
            e.kind = high == 0x8   ? MidiChannelEvent::Note_Off
                     : high == 0x9 ? MidiChannelEvent::Note_On
                     : high == 0xA ? MidiChannelEvent::Note_Aftertouch
                     : high == 0xB ? MidiChannelEvent::Controller
                                   : MidiChannelEvent::Pitch_Bend;
            if (high == 0x9) {
                ++want.notesPlayed;
                if (e.p2 == 0) e.kind = MidiChannelEvent::Note_Off;
            }
        }
        want.events.push_back(e);
    }

    void otherEvent() {
        Expected e;
        delta(e);
        if (pick(3) == 0) { // system-exclusive, skipped through F7
            body.insert(body.end(), {0xF0, 0x03, 0x7E, 0x01, 0xF7});
        } else if (pick(2) == 0) {
            const std::string name = "Part " + std::to_string(pick(1000));
            body.insert(body.end(), {0xFF, 0x03, static_cast<std::uint8_t>(name.size())});
            body.insert(body.end(), name.begin(), name.end());
            e.meta = MidiMetaEvent::Sequence_Or_Track_Name;
            e.p1 = static_cast<std::uint8_t>(name.size());
            want.trackName = name;
        } else {
            body.insert(body.end(), {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});
            e.meta = MidiMetaEvent::Tempo;
        }
        status = 0; // the generator always gives the next channel event its status again
        want.events.push_back(e);
    }

    Bytes make(std::size_t events) {
        for (std::size_t i = 0; i < events; ++i) {
            if (pick(100) < 4)
                otherEvent();
            else
                channelEvent();
        }
        Expected end;
        body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
        end.tick = want.totalTime;
        end.meta = MidiMetaEvent::End_of_Track;
        want.events.push_back(end);
        return body;
    }
};

void expectTrack(const BinaryContentTrack& got, const ExpectedTrack& want) {
    ASSERT_EQ(got.midiEvents.size(), want.events.size());
    for (std::size_t i = 0; i < want.events.size(); ++i) {
        const BinaryContentEvent& ev = got.midiEvents[i];
        const Expected& e = want.events[i];
        SCOPED_TRACE("event " + std::to_string(i));
        ASSERT_EQ(ev.deltaTime, e.delta);
        ASSERT_EQ(ev.sampleTime, e.delta);
        ASSERT_EQ(ev.deltaTimeFromStart, e.tick);
        ASSERT_EQ(ev.midiChannelEvent, e.kind);
        ASSERT_EQ(ev.midiMetaEvent, e.meta);
        ASSERT_EQ(ev.parameter1, e.p1);
        if (e.kind == MidiChannelEvent::None) continue;
        ASSERT_EQ(ev.parameter2, e.p2);
        ASSERT_EQ(ev.channel, e.channel);
        const ParameterArray slots = ev.Parameters();
        ASSERT_EQ(std::get<std::uint8_t>(slots[0]), e.channel);
        if (e.kind == MidiChannelEvent::Note_On || e.kind == MidiChannelEvent::Note_Off ||
            e.kind == MidiChannelEvent::Controller) {
            ASSERT_EQ(std::get<std::uint8_t>(slots[2]), e.p2);
        }
    }
    EXPECT_EQ(got.notesPlayed, want.notesPlayed);
    EXPECT_EQ(got.totalTime, want.totalTime);
    EXPECT_EQ(Bytes(got.programs.begin(), got.programs.end()), want.programs);
    EXPECT_EQ(Bytes(got.drumPrograms.begin(), got.drumPrograms.end()), want.drumPrograms);
    EXPECT_EQ(got.trackName, want.trackName);
}

} // namespace

TEST(BinaryContentEvents, EveryEventMatchesAPlainReadingOfItsBytes) {
    // Track sizes from a few events (only the last bytes of a track) to thousands; several
    // tracks per file, so most end before the file does and one ends with it.
    struct Case {
        std::uint32_t seed;
        std::vector<std::size_t> events; // per track
    } cases[] = {
        {1, {1}},
        {2, {3, 5, 2}},
        {3, {17}},
        {4, {40, 41, 42}},
        {5, {300, 7, 300}},
        {6, {5000}},
        {7, {12, 200, 90, 1, 64}},
        {8, {2500, 2500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("seed " + std::to_string(c.seed));
        std::vector<ExpectedTrack> want;
        Bytes file = header(1, static_cast<std::uint16_t>(c.events.size()));
        for (std::size_t t = 0; t < c.events.size(); ++t) {
            TrackMaker maker(c.seed * 100 + static_cast<std::uint32_t>(t));
            const Bytes track = chunk(maker.make(c.events[t]));
            file.insert(file.end(), track.begin(), track.end());
            want.push_back(maker.want);
        }
        const BinaryContentFile f(file);
        ASSERT_EQ(f.tracks.size(), want.size());
        for (std::size_t t = 0; t < want.size(); ++t) {
            SCOPED_TRACE("track " + std::to_string(t));
            expectTrack(f.tracks[t], want[t]);
        }
    }
}

TEST(BinaryContentEvents, OnlyRunningStatusOrOnlyOwnStatusBytes) {
    // The same notes written both ways read the same.
    Bytes running, own;
    for (int i = 0; i < 400; ++i) {
        const Bytes d = vlq(static_cast<std::uint32_t>(i % 3 == 0 ? 200 + i : i % 100));
        const std::uint8_t note = static_cast<std::uint8_t>(40 + i % 30);
        const std::uint8_t velocity = static_cast<std::uint8_t>(i % 4 == 0 ? 0 : 90);
        running.insert(running.end(), d.begin(), d.end());
        if (i == 0) running.push_back(0x91);
        running.insert(running.end(), {note, velocity});
        own.insert(own.end(), d.begin(), d.end());
        own.insert(own.end(), {0x91, note, velocity});
    }
    const BinaryContentFile a(smf({running}));
    const BinaryContentFile b(smf({own}));
    const EventList& x = a.tracks[0].midiEvents;
    const EventList& y = b.tracks[0].midiEvents;
    ASSERT_EQ(x.size(), 400u);
    ASSERT_EQ(y.size(), 400u);
    for (std::size_t i = 0; i < x.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(x[i].deltaTimeFromStart, y[i].deltaTimeFromStart);
        EXPECT_EQ(x[i].midiChannelEvent, y[i].midiChannelEvent);
        EXPECT_EQ(x[i].midiChannelEvent,
                  i % 4 == 0 ? MidiChannelEvent::Note_Off : MidiChannelEvent::Note_On);
        EXPECT_EQ(x[i].parameter1, y[i].parameter1);
        EXPECT_EQ(x[i].channel, 1);
        EXPECT_EQ(y[i].channel, 1);
    }
    EXPECT_EQ(a.tracks[0].notesPlayed, 400u);
    EXPECT_EQ(b.tracks[0].notesPlayed, 400u);
}

TEST(BinaryContentEvents, FailuresDeepInALongTrack) {
    // Hundreds of plain events, then the fault: each ends the load with its own cause.
    Bytes notes{0x00, 0x90, 0x3C, 0x64};
    for (int i = 0; i < 300; ++i)
        notes.insert(notes.end(), {0x81, 0x10, 0x3C, static_cast<std::uint8_t>(i % 2 ? 0 : 64)});
    struct Case {
        const char* name;
        Bytes tail;
        const char* cause;
    } cases[] = {
        {"five-byte delta", {0x81, 0x81, 0x81, 0x81, 0x01, 0x3C, 0x64}, "Invalid Var Int"},
        {"cut note", {0x00, 0x3C}, "Unexpected end of track data"},
        {"cut text", {0x00, 0xFF, 0x03, 0x09, 'a'}, "Unexpected end of track data"},
        {"data after sysex without F7", {0x00, 0xF0, 0x01, 0x02}, "Unexpected end of track data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            BinaryContentFile f(smf({cat({notes, c.tail})}));
            ADD_FAILURE() << "the file loaded";
        } catch (const MidiLoadError& e) {
            EXPECT_EQ(e.cause(), c.cause);
        }
    }
}

TEST(BinaryContentEvents, EventListsOutliveTheirFileWhenCopiedOrMoved) {
    // The file's event lists share one block of storage: a copied track takes its own, a
    // moved one keeps the block alive. (Under ASan a dangling list is a failure here.)
    std::optional<BinaryContentTrack> copied, moved;
    {
        TrackMaker maker(42);
        BinaryContentFile f(smf({maker.make(500), maker.make(10)}));
        copied = f.tracks[0];
        moved = std::move(f.tracks[1]);
        f.tracks[0].midiEvents.push_back(f.tracks[0].midiEvents.front()); // grows past its room
        EXPECT_EQ(f.tracks[0].midiEvents.size(), copied->midiEvents.size() + 1);
    }
    ASSERT_EQ(copied->midiEvents.size(), 501u);
    std::uint64_t tick = 0;
    for (const BinaryContentEvent& ev : copied->midiEvents) {
        tick += ev.deltaTime;
        EXPECT_EQ(ev.deltaTimeFromStart, tick);
    }
    ASSERT_FALSE(moved->midiEvents.empty());
    EXPECT_EQ(moved->midiEvents.back().midiMetaEvent, MidiMetaEvent::End_of_Track);
}

TEST(BinaryContentEvents, ProgramListsPastTheirInlineRoom) {
    // Every byte value as a program (after a status byte the data byte is taken as it is):
    // the list grows past what it holds inline and keeps first-use order, 0 first.
    Bytes track;
    for (int i = 255; i >= 0; --i)
        track.insert(track.end(), {0x00, 0xC2, static_cast<std::uint8_t>(i)});
    for (int i = 0; i < 40; ++i)
        track.insert(track.end(), {0x00, 0xC9, static_cast<std::uint8_t>(i % 30)});
    const BinaryContentFile f(smf({track}));
    const ProgramList& programs = f.tracks[0].programs;
    ASSERT_EQ(programs.size(), 256u);
    EXPECT_EQ(programs[0], 0);
    EXPECT_EQ(programs[1], 255);
    EXPECT_EQ(programs[255], 1);
    ASSERT_EQ(f.tracks[0].drumPrograms.size(), 30u);
    EXPECT_EQ(f.tracks[0].drumPrograms[29], 29);

    const ProgramList copy = programs; // a deep copy
    EXPECT_EQ(copy, programs);
    ProgramList moved = ProgramList(copy);
    EXPECT_EQ(Bytes(moved.begin(), moved.end()), Bytes(programs.begin(), programs.end()));
}
