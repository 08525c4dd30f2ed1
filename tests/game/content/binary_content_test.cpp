// The content reader on byte fixtures: header fields, events, running status, meta and
// system-exclusive events, combining, and every failure.
#include "game/content/binary_content.h"
#include "game/content/midi_bytes.h"

#include <gtest/gtest.h>

#include <string>

using namespace Kestrune::Synth::BinaryContent;
using namespace content_test;

namespace {

// One track holding these event bytes (no End_of_Track added).
BinaryContentFile readOne(const Bytes& events) {
    // The braces make a list of one track, so the events under test end up in tracks[0]. The bytes
    // go in exactly as given; a test that wants an End_of_Track writes it itself.
    return BinaryContentFile(smf({events}));
}

// The cause of the load failure of these bytes; fails the test if they load.
std::string causeOf(const Bytes& file) {
    // The load happens wholly in the constructor, so f is never read: either it throws and the
    // handler returns the cause, or control runs on to the recorded failure at the end.
    try {
        BinaryContentFile f(file);
    } catch (const MidiLoadError& e) {
        EXPECT_STREQ(e.what(), "Midi Failed to Load!");
        // The cause is the nested exception, and cause() gives its message.
        try {
            // This call cannot return normally: it throws the stored exception, and
            // std::nested_exception ends the process if it holds none. The handlers below then
            // tell a format error, whose message must equal cause(), from anything else.
            e.rethrow_nested();
        } catch (const MidiFormatError& inner) {
            EXPECT_EQ(e.cause(), inner.what());
        } catch (...) {
            ADD_FAILURE() << "the nested cause is not a MidiFormatError";
        }
        return e.cause();
    }
    // A file that loads is recorded as a failure without stopping the test, so a loop over many
    // cases still goes on to the next one.
    ADD_FAILURE() << "the file loaded";
    return {};
}

// Copies the list into plain Bytes, so that a test can compare contents and order with a literal
// in one expectation.
Bytes listOf(const ProgramList& programs) {
    return Bytes(programs.begin(), programs.end());
}

} // namespace

// Bit 15 of the division picks the time format and the other 15 bits are taken as one number:
// 0xE728 without bit 15 is 0x6728, or 26408. It is not split into a frame rate and ticks per
// frame. Format numbers above 2 load as SingleTrack rather than fail.
TEST(BinaryContentHeader, DivisionAndFormat) {
    struct Case {
        std::uint16_t format, division;
        MidiFormat wantFormat;
        int wantTicks;
        MidiTimeFormat wantTime;
    } cases[] = {
        {0, 0x01E0, MidiFormat::SingleTrack, 480, MidiTimeFormat::TicksPerBeat},
        {1, 0xE728, MidiFormat::MultiTrack, 26408, MidiTimeFormat::FamesPerSecond},
        {2, 0x0060, MidiFormat::MultiSong, 96, MidiTimeFormat::TicksPerBeat},
        {3, 0x0060, MidiFormat::SingleTrack, 96, MidiTimeFormat::TicksPerBeat},
        {0xFFFF, 0x7FFF, MidiFormat::SingleTrack, 32767, MidiTimeFormat::TicksPerBeat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.division);
        // A track count of 0 makes the header a complete file, so nothing but the header fields
        // and the defaults is tested. The default tempo pair agrees with itself: 60,000,000 /
        // 500,000 = 120.
        BinaryContentFile f(header(c.format, 0, c.division));
        EXPECT_EQ(f.MidiHeader().MidiFormat, c.wantFormat);
        EXPECT_EQ(f.MidiHeader().deltaTicksPerQuarterNote, c.wantTicks);
        EXPECT_EQ(f.MidiHeader().TimeFormat, c.wantTime);
        EXPECT_TRUE(f.tracks.empty());
        EXPECT_EQ(f.BPM, 120u);
        EXPECT_EQ(f.MPQN, 500000u);
    }
}

TEST(BinaryContentHeader, SetMidiFormatKeepsValueForUnknownFormats) {
    BinaryContentHeader h;
    // The known format comes first and is one that differs from SingleTrack, so a setter that fell
    // back to SingleTrack for 3 or -1, instead of leaving the field alone, would be caught.
    h.setMidiFormat(2);
    h.setMidiFormat(3);
    h.setMidiFormat(-1);
    EXPECT_EQ(h.MidiFormat, MidiFormat::MultiSong);
}

TEST(BinaryContentFile, MicroSecondsPerQuarterNoteSetsBpm) {
    BinaryContentFile f(header(0, 0));
    // The setter keeps both tempo fields in step: 60,000,000 microseconds a minute / 400,000 =
    // 150. Zero is accepted and gives a BPM of 0, so the division must be skipped for it.
    f.MicroSecondsPerQuarterNote(400000);
    EXPECT_EQ(f.BPM, 150u);
    EXPECT_EQ(f.MicroSecondsPerQuarterNote(), 400000u);
    f.MicroSecondsPerQuarterNote(0);
    EXPECT_EQ(f.BPM, 0u);
    EXPECT_EQ(f.MPQN, 0u);
}

// Each byte gives seven bits, highest group first, and bit 7 says that another byte follows: 0x81
// 0x00 is 1 * 128 + 0 = 128. Four full groups give 28 bits, hence the largest value of 2^28 - 1.
TEST(BinaryContentFile, DeltaTimesAreVariableLengthQuantitiesOfUpToFourBytes) {
    struct Case {
        Bytes delta;
        std::uint32_t value;
    } cases[] = {
        {{0x00}, 0},
        {{0x7F}, 127},
        {{0x81, 0x00}, 128},
        {{0x81, 0x80, 0x80, 0x00}, 1u << 21},
        {{0xFF, 0xFF, 0xFF, 0x7F}, (1u << 28) - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The delta under test belongs to the second event, after one at tick 5. This tells the
        // delta as read from the absolute tick, which is 5 higher, and shows that the reader goes
        // on past an End_of_Track until the track's bytes are used up.
        BinaryContentFile f = readOne(cat({{0x05, 0xFF, 0x2F, 0x00}, c.delta, {0xFF, 0x2F, 0x00}}));
        const auto& ev = f.tracks[0].midiEvents;
        ASSERT_EQ(ev.size(), 2u);
        EXPECT_EQ(ev[1].deltaTime, c.value);
        EXPECT_EQ(ev[1].sampleTime, c.value);
        EXPECT_EQ(ev[1].deltaTimeFromStart, 5u + c.value);
        EXPECT_EQ(f.tracks[0].totalTime, 5u + c.value);
    }
}

TEST(BinaryContentFile, ChannelEvents) {
    // Running status, velocity-0 note-on, and each kind with its slots and length.
    BinaryContentFile f = readOne({
        0x00, 0x90, 0x3C, 0x64, // Note_On
        0x00, 0x3E, 0x64,       // Note_On under running status
        0x10, 0x3C, 0x00,       // velocity 0: Note_Off, still counted
        0x00, 0x83, 0x3E, 0x40, // Note_Off, channel 3
        0x00, 0xA1, 0x3C, 0x22, // Note_Aftertouch
        0x00, 0xB2, 0x07, 0x64, // Controller
        0x00, 0xC4, 0x05,       // Program_Change, 2 bytes
        0x00, 0xD5, 0x33,       // Channel_Aftertouch, 2 bytes
        0x00, 0xE6, 0x00, 0x40, // Pitch_Bend, centre
    });
    const auto& ev = f.tracks[0].midiEvents;
    ASSERT_EQ(ev.size(), 9u);
    // The count goes by the note-on status, not by the resulting kind: the two sounding notes and
    // the velocity-0 one make 3, while the event with status 0x83 adds nothing. The third event
    // has the only delta above zero, so it alone makes the total time.
    EXPECT_EQ(f.tracks[0].notesPlayed, 3u);
    EXPECT_EQ(f.tracks[0].totalTime, 0x10u);

    struct Want {
        MidiChannelEvent kind;
        std::uint8_t channel, p1, p2;
    } want[] = {
        {MidiChannelEvent::Note_On, 0, 0x3C, 0x64},
        {MidiChannelEvent::Note_On, 0, 0x3E, 0x64},
        {MidiChannelEvent::Note_Off, 0, 0x3C, 0x00},
        {MidiChannelEvent::Note_Off, 3, 0x3E, 0x40},
        {MidiChannelEvent::Note_Aftertouch, 1, 0x3C, 0x22},
        {MidiChannelEvent::Controller, 2, 0x07, 0x64},
        {MidiChannelEvent::Program_Change, 4, 0x05, 0},
        {MidiChannelEvent::Channel_Aftertouch, 5, 0x33, 0},
        {MidiChannelEvent::Pitch_Bend, 6, 0x00, 0x40},
    };
    // The two-byte kinds matter most here: if Program_Change or Channel_Aftertouch took a second
    // data byte, it would swallow the next event's delta and every later row would be out of step.
    // Their parameter2 stays 0. Slot 0 holds the channel for each of these kinds.
    for (std::size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ev[i].midiChannelEvent, want[i].kind);
        EXPECT_EQ(ev[i].midiMetaEvent, MidiMetaEvent::None);
        EXPECT_TRUE(ev[i].isChannelEvent());
        EXPECT_EQ(ev[i].channel, want[i].channel);
        EXPECT_EQ(ev[i].parameter1, want[i].p1);
        EXPECT_EQ(ev[i].parameter2, want[i].p2);
        EXPECT_EQ(std::get<std::uint8_t>(ev[i].Parameters()[0]), want[i].channel);
    }
    // All later deltas are 0, so the events from this one on share tick 16.
    EXPECT_EQ(ev[2].deltaTimeFromStart, 0x10u);
    // Slots: notes and controllers carry both data bytes; aftertouch carries only the channel.
    EXPECT_EQ(std::get<std::uint8_t>(ev[3].Parameters()[1]), 0x3E);
    EXPECT_EQ(std::get<std::uint8_t>(ev[3].Parameters()[2]), 0x40);
    EXPECT_EQ(std::get<std::uint8_t>(ev[5].Parameters()[2]), 0x64);
    // An empty slot is a monostate, and std::get for a byte would throw on it. The raw fields
    // still hold the data: this aftertouch has 0x3C in parameter1 although slot 1 is empty.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(ev[4].Parameters()[1]));
    // A program change is the exception among the two-byte kinds: its data byte does reach slot 1.
    EXPECT_EQ(std::get<std::uint8_t>(ev[6].Parameters()[1]), 0x05);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(ev[7].Parameters()[1]));
}

// The two data bytes form a 14-bit number, high byte first, which is centred and scaled: (0x40 *
// 128 + 0 - 8192) / 8192 = 0. The lowest bend is exactly -1, but the highest is (16383 - 8192) /
// 8192, just short of 1.
TEST(BinaryContentFile, PitchBendSlotIsSignedFraction) {
    struct Case {
        std::uint8_t lo, hi;
        double value;
    } cases[] = {{0x00, 0x40, 0.0}, {0x7F, 0x7F, 8191.0 / 8192.0}, {0x00, 0x00, -1.0}};
    for (const Case& c : cases) {
        BinaryContentFile f = readOne({0x00, 0xE0, c.lo, c.hi});
        EXPECT_DOUBLE_EQ(std::get<double>(f.tracks[0].midiEvents[0].Parameters()[1]), c.value);
    }
}

// Both lists start with program 0 before any event is read, keep the order of first use and drop
// repeats: 5 on channel 1 and 0 on channel 2 add nothing. Channel 9 fills drumPrograms alone, here
// with 0x20 arriving under running status. The lists do not say which channel used a program.
TEST(BinaryContentFile, ProgramListsPerChannelKind) {
    BinaryContentFile f = readOne({0x00, 0xC0, 0x05, 0x00, 0xC1, 0x05, 0x00, 0xC2, 0x00, 0x00, 0xC3,
                                   0x21, 0x00, 0xC9, 0x10, 0x00, 0x20});
    EXPECT_EQ(listOf(f.tracks[0].programs), (Bytes{0, 5, 0x21}));
    EXPECT_EQ(listOf(f.tracks[0].drumPrograms), (Bytes{0, 0x10, 0x20}));
}

TEST(BinaryContentFile, MetaEvents) {
    BinaryContentFile f = readOne(cat({
        {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20},             // Tempo 500000
        {0x00, 0xFF, 0x00, 0x02, 0x00, 0x01},                   // Sequence_Number, skipped whole
        {0x00, 0xFF, 0x21, 0x01, 0x00},                         // unknown meta type
        {0x00, 0xFF, 0x03, 0x04, 'L', 'e', 'a', 'd'},           // track name
        {0x00, 0xFF, 0x03, 0x04, 'S', 'o', 'l', 'o'},           // the last one wins
        {0x00, 0xFF, 0x01, 0x02, 'h', 'i'},                     // text
        {0x00, 0xFF, 0x05, 0x02, 'l', 'a'},                     // lyric
        {0x00, 0xFF, 0x06, 0x04, 'I', 'n', 't', 'r'},           // marker
        {0x00, 0xFF, 0x07, 0x02, 0xC3, 0xA9},                   // cue point, UTF-8 "é"
        {0x00, 0xFF, 0x04, 0x03, 'a', 0xFF, 'b'},               // invalid UTF-8
        {0x00, 0xFF, 0x20, 0x01, 0x09},                         // channel prefix
        {0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08},       // time signature
        {0x00, 0xFF, 0x59, 0x02, 0xFD, 0x01},                   // key signature
        {0x00, 0xFF, 0x54, 0x05, 0x60, 0x01, 0x02, 0x03, 0x04}, // SMPTE: first 4 bytes kept
        {0x00, 0xFF, 0x7F, 0x03, 0x43, 0x7B, 0x01},             // sequencer specific
        {0x00, 0xFF, 0x2F, 0x00},                               // End_of_Track
        {0x00, 0x90, 0x3C, 0x64},                               // events after it are read
    }));
    const BinaryContentTrack& t = f.tracks[0];
    const auto& ev = t.midiEvents;
    ASSERT_EQ(ev.size(), 17u);
    const MidiMetaEvent kinds[] = {
        MidiMetaEvent::Tempo,
        MidiMetaEvent::Sequence_Number,
        MidiMetaEvent::None,
        MidiMetaEvent::Sequence_Or_Track_Name,
        MidiMetaEvent::Sequence_Or_Track_Name,
        MidiMetaEvent::Text_Event,
        MidiMetaEvent::Lyric_Text,
        MidiMetaEvent::Marker_Text,
        MidiMetaEvent::Cue_Point,
        MidiMetaEvent::Instrument_Name,
        MidiMetaEvent::Midi_Channel_Prefix_Assignment,
        MidiMetaEvent::Time_Signature,
        MidiMetaEvent::Key_Signature,
        MidiMetaEvent::Smpte_Offset,
        MidiMetaEvent::Sequencer_Specific_Event,
        MidiMetaEvent::End_of_Track,
    };
    for (std::size_t i = 0; i < std::size(kinds); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ev[i].midiMetaEvent, kinds[i]);
        EXPECT_EQ(ev[i].midiChannelEvent, MidiChannelEvent::None);
        // isChannelEvent() only says that there is no known meta kind. It is therefore true for
        // the unknown meta type at index 2, whose channel kind is None as well, so code that needs
        // a real channel event must also check midiChannelEvent.
        EXPECT_EQ(ev[i].isChannelEvent(), kinds[i] == MidiMetaEvent::None);
    }
    EXPECT_EQ(ev[16].midiChannelEvent, MidiChannelEvent::Note_On);

    const auto slots = [&](std::size_t i) { return ev[i].Parameters(); };
    // The three data bytes are read high byte first: 0x07A120 is 500000. Slot 4 carries the length
    // byte, apart from the value.
    EXPECT_EQ(std::get<std::uint32_t>(slots(0)[0]), 500000u);
    EXPECT_EQ(std::get<std::uint8_t>(slots(0)[4]), 3);
    // Sequence_Number and unknown types fill no slots, yet their data must still be stepped over
    // by its length, or the next delta would be read from inside it.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(slots(1)[0]));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(slots(2)[0]));
    EXPECT_EQ(ev[3].parameter1, 4);
    // Where the text sits depends on the kind. Track names and plain text have it in slot 1, with
    // the length ahead of it in slot 0; cue points and instrument names have it in slot 0.
    EXPECT_EQ(std::get<std::uint8_t>(slots(3)[0]), 4);
    EXPECT_EQ(std::get<std::string>(slots(3)[1]), "Lead");
    EXPECT_EQ(std::get<std::string>(slots(5)[1]), "hi");
    EXPECT_EQ(std::get<std::string>(slots(8)[0]), "\xC3\xA9");
    // The stray 0xFF becomes the three-byte replacement character, so the text can be longer than
    // the length in the file: 3 bytes in, 5 out. The literal is split because a hex escape takes
    // every hex digit that follows, and the letter b is one.
    EXPECT_EQ(std::get<std::string>(slots(9)[0]), "a\xEF\xBF\xBD"
                                                  "b");
    // parameter1 holds the length of the data, not the data; the prefixed channel itself is in
    // slot 1.
    EXPECT_EQ(ev[10].parameter1, 1);
    EXPECT_EQ(std::get<std::uint8_t>(slots(10)[1]), 9);
    EXPECT_EQ(std::get<std::uint8_t>(slots(11)[3]), 8);
    // The byte is handed on unsigned, as read. Taken as a signed count of sharps or flats it would
    // be -3, and that conversion is left to the caller.
    EXPECT_EQ(std::get<std::uint8_t>(slots(12)[0]), 0xFD);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(slots(12)[2]));
    EXPECT_EQ(std::get<std::uint8_t>(slots(13)[3]), 0x03);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(slots(13)[4]));
    // Sequencer data is kept whole as a byte vector in slot 0, with its length in slot 4.
    EXPECT_EQ(std::get<std::vector<std::uint8_t>>(slots(14)[0]), (Bytes{0x43, 0x7B, 0x01}));
    EXPECT_EQ(std::get<std::uint8_t>(slots(14)[4]), 3);

    // Only the matching kind sets each of these texts: the plain text, cue point and instrument
    // name events after "Solo" leave trackName as it was.
    EXPECT_EQ(t.trackName, "Solo");
    EXPECT_EQ(t.lyricText, "la");
    EXPECT_EQ(t.markerText, "Intr");
}

TEST(BinaryContentFile, SystemExclusiveIsSkippedThroughF7) {
    BinaryContentFile f = readOne({
        0x00,
        0xF0,
        0x05,
        0x7E,
        0x7F,
        0x09,
        0x01,
        0xF7, // skipped up to and including F7
        0x00,
        0x90,
        0x3C,
        0x64,
    });
    // The end is found by the F7 itself, not by the length byte: in the failure table below, a
    // message whose length of 3 fits its data still fails for want of an F7. The skipped message
    // stays in the list as an event with neither kind, so it counts in indexes and its delta
    // counts in time.
    const auto& ev = f.tracks[0].midiEvents;
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].midiChannelEvent, MidiChannelEvent::None);
    EXPECT_EQ(ev[0].midiMetaEvent, MidiMetaEvent::None);
    EXPECT_TRUE(ev[0].isChannelEvent());
    EXPECT_EQ(ev[1].midiChannelEvent, MidiChannelEvent::Note_On);
}

TEST(BinaryContentFile, RunningStatusCarriesAcrossMetaAndSystemExclusive) {
    // After a meta event the running status is FF: a data byte is then a meta type.
    BinaryContentFile meta =
        readOne({0x00, 0x90, 0x3C, 0x64, 0x00, 0xFF, 0x2F, 0x00, 0x00, 0x03, 0x02, 'h', 'i'});
    // The third event reads 0x03 as a track name type and 0x02 as its length. A note that follows
    // a meta event therefore needs its own status byte, or its note number would be taken as a
    // meta type.
    ASSERT_EQ(meta.tracks[0].midiEvents.size(), 3u);
    EXPECT_EQ(meta.tracks[0].midiEvents[2].midiMetaEvent, MidiMetaEvent::Sequence_Or_Track_Name);
    EXPECT_EQ(meta.tracks[0].trackName, "hi");

    // After system-exclusive data it is F0 (F1-FE count as F0): the next data byte starts
    // another scan for F7.
    BinaryContentFile sysex =
        readOne({0x00, 0xF3, 0x01, 0xF7, 0x00, 0x05, 0x01, 0xF7, 0x00, 0x90, 0x3C, 0x64});
    // The three events are F3 01 F7, then 05 01 F7 with no status of its own, then the note. The
    // note is recognised because it brings its own 0x90.
    const auto& ev = sysex.tracks[0].midiEvents;
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(ev[1].midiChannelEvent, MidiChannelEvent::None);
    EXPECT_EQ(ev[2].midiChannelEvent, MidiChannelEvent::Note_On);
}

// Track 0 has events at ticks 0 and 10, track 1 at 10 and 20. The two at tick 10 stay in track
// order, so the second of them follows with a sampleTime of 0: after merging, sampleTime counts
// from the previous event of any track.
TEST(BinaryContentFile, CombinesTracksByAbsoluteTickThenTrackOrder) {
    BinaryContentFile f(smf({{0x00, 0x90, 0x3C, 0x64, 0x0A, 0x80, 0x3C, 0x40},
                             {0x0A, 0x91, 0x40, 0x64, 0x0A, 0x81, 0x40, 0x40}}));
    ASSERT_EQ(f.tracks.size(), 2u);
    // No CombineTracks() call is needed first: asking for the combined track builds it.
    const BinaryContentTrack* c = f.CombinedTrack();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->midiEvents.size(), 4u);
    const std::uint8_t channels[] = {0, 0, 1, 1};
    const std::uint32_t sample[] = {0, 10, 0, 10};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(c->midiEvents[i].channel, channels[i]);
        EXPECT_EQ(c->midiEvents[i].sampleTime, sample[i]);
    }
    // Time is the last tick reached by any track, not the sum of the lengths (10 + 20), whereas
    // the notes played are added up.
    EXPECT_EQ(c->totalTime, 20u);
    EXPECT_EQ(c->notesPlayed, 2u);
    // The tracks' own events carry the rewritten sampleTime; deltaTime stays as read.
    EXPECT_EQ(f.tracks[1].midiEvents[0].sampleTime, 0u);
    EXPECT_EQ(f.tracks[1].midiEvents[0].deltaTime, 10u);
    EXPECT_EQ(f.tracks[1].midiEvents[0].deltaTimeFromStart, 10u);
    // Built once: asking again returns the same track, unchanged.
    f.CombineTracks();
    EXPECT_EQ(f.CombinedTrack(), c);
    EXPECT_EQ(c->midiEvents[2].sampleTime, 0u);
}

// Track t places its events 3 * (t % 7 + 1) ticks apart. All tracks meet at tick 0, and with 40
// tracks those seven apart, such as 0 and 7, share every tick, so ties are frequent. Each track
// adds 20 texts and one End_of_Track, hence the 21 per track.
TEST(BinaryContentFile, CombiningManyTracksKeepsTimeThenTrackOrder) {
    // Tracks whose events interleave and share ticks; few tracks and many tracks are merged by
    // different means, so both are checked.
    for (std::uint8_t count : {5, 40}) {
        SCOPED_TRACE(int(count));
        Bytes file = header(1, count);
        for (std::uint8_t t = 0; t < count; ++t) {
            std::vector<At> at;
            for (std::uint32_t k = 0; k < 20; ++k)
                at.push_back({k * (t % 7 + 1) * 3, {0xFF, 0x01, 0x01, t}}); // text = track index
            file = cat({file, chunk(body(at))});
        }
        BinaryContentFile f(file);
        const BinaryContentTrack* c = f.CombinedTrack();
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->midiEvents.size(), count * 21u);
        // Gives the track an event came from, or -1 for an End_of_Track, which carries no index;
        // pairs with a -1 are left out of the order check. The index must stay below 0x80, or the
        // text would no longer be valid UTF-8 and the byte would be replaced.
        const auto trackOf = [](const BinaryContentEvent& ev) {
            return ev.midiMetaEvent == MidiMetaEvent::Text_Event
                       ? int(std::get<std::string>(ev.Parameters()[1])[0])
                       : -1;
        };
        // Adding up the rewritten deltas must land on each event's absolute tick, so no gap is
        // lost or counted twice, even where events share a tick.
        std::uint64_t tick = c->midiEvents[0].sampleTime;
        for (std::size_t i = 1; i < c->midiEvents.size(); ++i) {
            const auto& a = c->midiEvents[i - 1];
            const auto& b = c->midiEvents[i];
            ASSERT_LE(a.deltaTimeFromStart, b.deltaTimeFromStart);
            if (a.deltaTimeFromStart == b.deltaTimeFromStart && trackOf(a) >= 0 &&
                trackOf(b) >= 0) {
                ASSERT_LE(trackOf(a), trackOf(b)) << i;
            }
            tick += b.sampleTime;
            ASSERT_EQ(tick, b.deltaTimeFromStart);
        }
        EXPECT_EQ(c->totalTime, c->midiEvents.back().deltaTimeFromStart);
        // Every track event carries the same rewritten delta as its copy in the combined track.
        std::uint64_t sum = 0;
        // Each gap of the merged order belongs to one event in one track, so the sum over all
        // tracks is the combined length. Had the tracks kept their own deltas, the sum would be
        // the much larger total of all track lengths.
        for (const BinaryContentTrack& t : f.tracks)
            for (const BinaryContentEvent& ev : t.midiEvents)
                sum += ev.sampleTime;
        EXPECT_EQ(sum, c->totalTime);
    }
}

TEST(BinaryContentFile, OneTrackHasNoCombinedTrack) {
    // Merging needs at least two tracks. With one, even an explicit CombineTracks() leaves the
    // optional empty, so callers must be ready for null and use the track itself.
    BinaryContentFile f = readOne({0x00, 0x90, 0x3C, 0x64});
    f.CombineTracks();
    EXPECT_FALSE(f.combinedTrack.has_value());
    EXPECT_EQ(f.CombinedTrack(), nullptr);
}

TEST(BinaryContentFile, EventsOfTypeFromTracksOrCombinedTrack) {
    BinaryContentFile f(smf({body({{30, tempo(400000)}}), body({{0, tempo(300000)}})}));
    // The earlier tempo is put in the later track on purpose, so that the two orders differ.
    // Before merging the result runs track by track; afterwards it comes from the combined track
    // in time order, unless the last argument is true, which asks for the tracks again.
    auto tempos = f.getAllMidiEventsofType(MidiChannelEvent::None, MidiMetaEvent::Tempo, false);
    ASSERT_EQ(tempos.size(), 2u);
    EXPECT_EQ(std::get<std::uint32_t>(tempos[0]->Parameters()[0]), 400000u); // track 0 first
    f.CombineTracks();
    tempos = f.getAllMidiEventsofType(MidiChannelEvent::None, MidiMetaEvent::Tempo, false);
    EXPECT_EQ(std::get<std::uint32_t>(tempos[0]->Parameters()[0]), 300000u); // time order
    tempos = f.getAllMidiEventsofType(MidiChannelEvent::None, MidiMetaEvent::Tempo, true);
    EXPECT_EQ(std::get<std::uint32_t>(tempos[0]->Parameters()[0]), 400000u);
    EXPECT_EQ(
        f.getAllMidiEventsofType(MidiChannelEvent::None, MidiMetaEvent::End_of_Track, false).size(),
        2u);
}

TEST(BinaryContentFile, FailuresCarryTheirCause) {
    const Bytes endOfTrack{0x00, 0xFF, 0x2F, 0x00};
    // The two bytes beyond the usual six are not skipped, whatever the header length says. The
    // first track tag is looked for at byte 14, where this file has 0 0 'M' 'T'.
    Bytes header8 = cat(
        {{'M', 'T', 'h', 'd'}, be32(8), be16(1), be16(1), be16(480), be16(0), chunk(endOfTrack)});
    // The count is read as a signed 16-bit number, so 0xFFFF is -1. Track lengths are signed too,
    // at 32 bits, which is why 0x80000000 is refused in the table.
    Bytes negative = header(1, 0xFFFF);
    Bytes notMThd = smf({endOfTrack});
    notMThd[3] = 'x';
    Bytes notMTrk = smf({endOfTrack});
    // The header takes bytes 0 to 13 and the track tag bytes 14 to 17, so this changes the last
    // letter of the tag and nothing else.
    notMTrk[17] = 'x';
    const struct Case {
        const char* name;
        Bytes file;
        const char* cause;
    } cases[] = {
        {"empty", {}, "Not a valid midi file!"},
        {"bad tag", notMThd, "Not a valid midi file!"},
        {"short header", {'M', 'T', 'h', 'd', 0, 0, 0, 6}, "The header ends before 14 bytes"},
        {"negative count", negative, "Negative track count"},
        {"zero ticks", header(0, 0, 0x0000),
         "Ticks per quarter note is 0: note times cannot be computed"},
        {"zero smpte ticks", header(0, 0, 0x8000),
         "Ticks per quarter note is 0: note times cannot be computed"},
        {"header length 8", header8, "Invalid track!"},
        {"bad track tag", notMTrk, "Invalid track!"},
        {"missing track", cat({header(1, 2), chunk(endOfTrack)}), "Invalid track!"},
        {"cut length", cat({header(0, 1), {'M', 'T', 'r', 'k', 0, 0}}),
         "The track length ends before 4 bytes"},
        {"negative length", cat({header(0, 1), {'M', 'T', 'r', 'k', 0x80, 0, 0, 0}}),
         "Negative track length"},
        {"long delta", smf({{0x80, 0x80, 0x80, 0x80, 0x00, 0xFF, 0x2F, 0x00}}), "Invalid Var Int"},
        {"delta at end", smf({{0x00, 0xFF, 0x2F, 0x00, 0x81}}), "Unexpected end of track data"},
        {"data first", smf({{0x00, 0x3C, 0x64}}), "A data byte where a status byte is expected"},
        {"cut note", smf({{0x00, 0x90, 0x3C}}), "Unexpected end of track data"},
        {"cut program", smf({{0x00, 0xC0}}), "Unexpected end of track data"},
        {"sysex without F7", smf({{0x00, 0xF0, 0x03, 0x01, 0x02, 0x03}}),
         "Unexpected end of track data"},
        {"cut text", smf({{0x00, 0xFF, 0x03, 0x05, 'a', 'b'}}), "Unexpected end of track data"},
        {"cut tempo", smf({{0x00, 0xFF, 0x51, 0x03, 0x07}}), "Unexpected end of track data"},
        {"cut meta", smf({{0x00, 0xFF, 0x51}}), "Unexpected end of track data"},
    };
    // A cut event fails when the track's stated length ends inside it; a file that ends before
    // that length is padded instead, as the next test shows. The long delta has the value 0, so it
    // is refused for its fifth byte, not for its size.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(causeOf(c.file), c.cause);
    }
}

TEST(BinaryContentFile, ShortFileReadsMissingTrackBytesAsZeros) {
    // The chunk says 4 bytes, the file holds 3: the missing byte is a zero, so the note-on gets
    // velocity 0 and reads as a note-off that still counts as played.
    BinaryContentFile f(cat({header(0, 1), chunk({0x00, 0x90, 0x3C}, 4)}));
    const auto& ev = f.tracks[0].midiEvents;
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].midiChannelEvent, MidiChannelEvent::Note_Off);
    EXPECT_EQ(ev[0].parameter2, 0);
    EXPECT_EQ(f.tracks[0].notesPlayed, 1u);

    // Zeros after End_of_Track read as empty meta events under running status FF.
    BinaryContentFile g(cat({header(0, 1), chunk({0x00, 0xFF, 0x2F, 0x00}, 10)}));
    // Six zeros are missing, and each empty event takes three of them: a delta, a type of 0, which
    // is Sequence_Number, and a length of 0. That gives two events after the End_of_Track.
    ASSERT_EQ(g.tracks[0].midiEvents.size(), 3u);
    EXPECT_EQ(g.tracks[0].midiEvents[2].midiMetaEvent, MidiMetaEvent::Sequence_Number);
}

TEST(BinaryContentFile, OverstatedTrackLengthIsBoundedByTheFile) {
    // A 22-byte file whose only track claims 2 GB: the zeros have no status, so it fails.
    const Bytes bare = cat({header(0, 1), chunk({}, 0x7FFFFFFF)});
    // The 14-byte header and the 8-byte chunk head make the 22 bytes. The first padded zero is
    // read as a delta, and the second stands where a status byte must be, since no running status
    // exists yet.
    ASSERT_EQ(bare.size(), 22u);
    EXPECT_EQ(causeOf(bare), "A data byte where a status byte is expected");

    // With an End_of_Track first, the zeros after it are harmless empty events, and only the
    // bounded padding is walked: the load finishes with a bounded number of events.
    BinaryContentFile f(cat({header(0, 1), chunk({0x00, 0xFF, 0x2F, 0x00}, 0x7FFFFFFF)}));
    const auto& ev = f.tracks[0].midiEvents;
    EXPECT_EQ(ev.front().midiMetaEvent, MidiMetaEvent::End_of_Track);
    // Only the padding can add to the first event, at three bytes an event, so the limit on
    // missing bytes sets this bound. The lower bound below shows that the padding really is walked
    // and not dropped.
    EXPECT_LE(ev.size(), 1 + BinaryContentFile::kMaxMissingTrackBytes / 3);
    EXPECT_GT(ev.size(), 1000u);
}

TEST(BinaryContentFile, ZeroTracksAndEmptyTracks) {
    BinaryContentFile none(header(1, 0));
    EXPECT_TRUE(none.tracks.empty());
    EXPECT_EQ(none.CombinedTrack(), nullptr);

    // A track of length 0 is valid and needs no End_of_Track. It has no events but still lists
    // program 0.
    BinaryContentFile empty(smf({{}, {}}));
    ASSERT_EQ(empty.tracks.size(), 2u);
    EXPECT_TRUE(empty.tracks[0].midiEvents.empty());
    EXPECT_EQ(listOf(empty.tracks[0].programs), (Bytes{0}));
    // Two empty tracks do give a combined track, one without events. Null thus means fewer than
    // two tracks, not that there was nothing to merge.
    ASSERT_NE(empty.CombinedTrack(), nullptr);
    EXPECT_TRUE(empty.CombinedTrack()->midiEvents.empty());
}
