// Note generation: pairing, bands, tempo, durations, the callbacks, and beat texts.
#include "content_test_support.h"
#include "game/content/beat_text.h"
#include "game/content/binary_content.h"
#include "game/content/note_generation.h"

#include "engine/log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace content_test;
using namespace Kestrune::Data;
using Kestrune::Content::CryptoHelper;
using Kestrune::Content::DecryptError;
using Kestrune::Synth::BinaryContent::MidiLoadError;

namespace {

// Generates with all callbacks recorded.
struct Generated {
    // progress and errors gain one entry per callback, so their sizes count the calls, while notes
    // keeps only the last list received.
    std::vector<float> progress;
    bool completed = false;
    NoteList notes;
    std::vector<std::string> errors;
};

// The lambdas capture the local run by reference, so this helper relies on GenerateNotes making
// its calls before it returns. A call kept for later would write into an object that is gone. An
// exception from the generator passes straight through to the test.
Generated generate(const Bytes& midi, Difficulty difficulty) {
    Generated run;
    ContentNoteGenerator generator;
    generator.GenerateNotes(
        midi, difficulty,
        [&](float p, const NoteList& list) {
            // Completion has to be the last report, so progress that arrives after it is recorded
            // as a failure.
            EXPECT_FALSE(run.completed);
            run.progress.push_back(p);
            run.notes = list;
        },
        [&](const NoteList& list) {
            run.completed = true;
            EXPECT_EQ(list.size(), run.notes.size()); // the same list as the progress report
            run.notes = list;
        },
        [&](const std::string& e) { run.errors.push_back(e); });
    return run;
}

// Accepts only the ordinary successful run: one progress report of 1.0, then completion, and no
// error text. The checks are EXPECTs, so the list is returned even when one fails, and callers
// assert its size before they index it.
NoteList notesOf(const Bytes& midi, Difficulty difficulty = Difficulty::Easy) {
    Generated run = generate(midi, difficulty);
    EXPECT_TRUE(run.completed);
    EXPECT_EQ(run.progress, std::vector<float>{1.0f});
    EXPECT_TRUE(run.errors.empty());
    return run.notes;
}

// A format 1 file: a conductor track with the given tempo events, then the note track.
Bytes withNotes(std::vector<At> notes, std::vector<At> conductor = {{0, tempo(500000)}},
                std::uint16_t division = 480) {
    // The conductor track is written even when it has no events, so a file without a tempo still
    // has two tracks and differs from the single-track case tested further down.
    return smf({body(conductor), body(notes)}, division);
}

} // namespace

// At 500000 microseconds per quarter note and 480 ticks per quarter, tick 480 is 0.5 s, and the
// 480 ticks up to the note-off are another 0.5 s. The times in the event list are absolute ticks:
// read as deltas, the 960 would give a duration of 1 s.
TEST(ContentNoteGenerator, OneHeldNoteInTheEasyBand) {
    const NoteList notes = notesOf(withNotes({{480, noteOn(74)}, {960, noteOff(74)}}));
    ASSERT_EQ(notes.size(), 1u);
    const NoteData& n = notes[0];
    EXPECT_FLOAT_EQ(n.timeAppear, 0.5f);
    EXPECT_FLOAT_EQ(n.duration, 0.5f);
    EXPECT_EQ(n.type, NoteDataType::Multi);
    EXPECT_EQ(n.nodeID, 74);
    EXPECT_EQ(n.stringIndex, 2);
    EXPECT_EQ(n.noteOrder, 0);
    EXPECT_FALSE(n.isSlash);
    EXPECT_FALSE(n.isShake);
}

// Length alone decides between Single and Multi. A note of 86 ticks is still Single, and 87 is the
// first held length, with a duration of 87 * 0.5 / 480 = 0.090625 s.
TEST(ContentNoteGenerator, NotesLongerThan86TicksAreHeld) {
    // 86 and 87 stand on either side of the limit, so moving it by one tick, or turning > into >=,
    // fails here.
    for (std::uint32_t length : {1u, 86u, 87u, 480u}) {
        SCOPED_TRACE(length);
        const NoteList notes = notesOf(withNotes({{480, noteOn(74)}, {480 + length, noteOff(74)}}));
        ASSERT_EQ(notes.size(), 1u);
        if (length > 86) {
            EXPECT_FLOAT_EQ(notes[0].duration, static_cast<float>(length) * 0.5f / 480.0f);
            EXPECT_EQ(notes[0].type, NoteDataType::Multi);
        } else {
            // A short note gets a duration of exactly zero, not its real length, which for 86
            // ticks would be about 0.09 s. The comparison can therefore be exact.
            EXPECT_EQ(notes[0].duration, 0.0f);
            EXPECT_EQ(notes[0].type, NoteDataType::Single);
        }
    }
}

// The table probes both ends of the special ranges 60-64, 84-88, 96-102 and 120-124. The other
// probed numbers fall back to Easy, the neighbours 59, 65, 95, 103, 119 and 125 among them.
// Advanced reaches further than the other three: 102 still belongs to it. The value 255 lies
// beyond the MIDI maximum of 127 and still gets an answer.
TEST(ContentNoteGenerator, BandsOfNoteNumbers) {
    const struct Case {
        std::uint8_t note;
        Difficulty band;
    } cases[] = {
        {0, Difficulty::Easy},       {50, Difficulty::Easy},       {59, Difficulty::Easy},
        {60, Difficulty::SuperEasy}, {64, Difficulty::SuperEasy},  {65, Difficulty::Easy},
        {72, Difficulty::Easy},      {76, Difficulty::Easy},       {83, Difficulty::Easy},
        {84, Difficulty::Normal},    {88, Difficulty::Normal},     {95, Difficulty::Easy},
        {96, Difficulty::Advanced},  {102, Difficulty::Advanced},  {103, Difficulty::Easy},
        {119, Difficulty::Easy},     {120, Difficulty::SuperHard}, {124, Difficulty::SuperHard},
        {125, Difficulty::Easy},     {255, Difficulty::Easy},
    };
    // The note is printed through int because a uint8_t would be streamed as a character.
    for (const Case& c : cases)
        EXPECT_EQ(ContentNoteGenerator::GetSuitableDifficulty(c.note), c.band) << int(c.note);
}

// One file holds a note from each special range, one at 74 and one at 50. Easy takes both of the
// last two, since 50 lies in no special range, and lists them in the order they end. NUM_TYPE
// matches no note, yet the run still completes, with an empty list.
TEST(ContentNoteGenerator, EachDifficultyTakesOnlyItsBand) {
    // Each note ends before the next begins, so pairing cannot influence which notes are picked.
    const Bytes midi = withNotes({{0, noteOn(62)},
                                  {10, noteOff(62)},
                                  {20, noteOn(74)},
                                  {30, noteOff(74)},
                                  {40, noteOn(86)},
                                  {50, noteOff(86)},
                                  {60, noteOn(99)},
                                  {70, noteOff(99)},
                                  {80, noteOn(122)},
                                  {90, noteOff(122)},
                                  {100, noteOn(50)},
                                  {110, noteOff(50)}});
    const struct Case {
        Difficulty d;
        std::vector<int> ids;
    } cases[] = {
        {Difficulty::SuperEasy, {62}}, {Difficulty::Easy, {74, 50}},   {Difficulty::Normal, {86}},
        {Difficulty::Advanced, {99}},  {Difficulty::SuperHard, {122}}, {Difficulty::NUM_TYPE, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(DifficultyName(c.d));
        std::vector<int> ids;
        // notesOf also checks the callbacks, so each difficulty, even the one with no notes, must
        // report progress and completion.
        for (const NoteData& n : notesOf(midi, c.d))
            ids.push_back(n.nodeID);
        EXPECT_EQ(ids, c.ids);
    }
}

// A single tempo applies to the whole file: time = ticks * tempo / (division * 1000000). With
// 250000 and 480 ticks per quarter, tick 480 gives 0.25 s. A missing tempo means 500000, but a
// tempo of zero is taken as it stands and puts the note at time 0.
TEST(ContentNoteGenerator, TempoIsTheFirstTempoEventInTrackOrder) {
    // The note begins exactly one quarter note in, so the expected time in seconds is the tempo
    // divided by a million.
    const std::vector<At> note{{480, noteOn(74)}, {540, noteOff(74)}};
    // The expected times separate the rule from its alternatives. Following the change at tick 240
    // would give 0.125 + 0.5 = 0.625 s in place of 0.25. Choosing the tempo that is earliest in
    // time would give 1 s in the two-track case.
    const struct Case {
        const char* name;
        Bytes midi;
        float time;
    } cases[] = {
        {"no tempo: 500000", withNotes(note, {}), 0.5f},
        {"no tempo, 96 ticks", withNotes({{96, noteOn(74)}, {100, noteOff(74)}}, {}, 96), 0.5f},
        {"one tempo", withNotes(note, {{0, tempo(250000)}}), 0.25f},
        {"a later change is ignored", withNotes(note, {{0, tempo(250000)}, {240, tempo(1000000)}}),
         0.25f},
        // Track 0's tempo comes first even when another track has one earlier in time.
        {"track order, not time order",
         smf({body({{960, tempo(250000)}}),
              body({{0, tempo(1000000)}, {480, noteOn(74)}, {540, noteOff(74)}})}),
         0.25f},
        {"zero tempo", withNotes(note, {{0, tempo(0)}}), 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NoteList notes = notesOf(c.midi);
        // ASSERT leaves the whole test, not just this case, because the next line would index an
        // empty list.
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_FLOAT_EQ(notes[0].timeAppear, c.time);
    }
}

// Open notes behave like a stack. The off at 200 closes the on at 100, giving a length of 100
// ticks, and the off at 300 closes the on at 0, giving 300. Pairing the oldest first would give
// two notes of 200 ticks each.
TEST(ContentNoteGenerator, NoteOffsCloseTheLatestOpenNote) {
    // On A at 0 and 100, off at 200 and 300: the inner pair comes out first.
    const NoteList notes = notesOf(
        withNotes({{0, noteOn(74)}, {100, noteOn(74)}, {200, noteOff(74)}, {300, noteOff(74)}}));
    ASSERT_EQ(notes.size(), 2u);
    // Seconds per tick at the default tempo and division of withNotes.
    const float tick = 0.5f / 480.0f;
    EXPECT_FLOAT_EQ(notes[0].timeAppear, 100 * tick);
    EXPECT_FLOAT_EQ(notes[0].duration, 100 * tick);
    EXPECT_EQ(notes[0].noteOrder, 0);
    EXPECT_FLOAT_EQ(notes[1].timeAppear, 0.0f);
    EXPECT_FLOAT_EQ(notes[1].duration, 300 * tick);
    // noteOrder follows the place in the list, not the start time: the note that begins at 0 gets
    // 1 because it ends last.
    EXPECT_EQ(notes[1].noteOrder, 1);
}

// Code that uses the list must not expect it to be sorted by timeAppear: 73 appears at tick 0 but
// stands behind 75, which ended at tick 20.
TEST(ContentNoteGenerator, ListIsInNoteOffOrder) {
    // B starts later but ends first; channels are not compared; velocity 0 ends a note.
    const NoteList notes = notesOf(withNotes({{0, noteOn(73, 90, 0)},
                                              {10, noteOn(75, 90, 3)},
                                              {20, noteOn(75, 0, 5)},
                                              {30, noteOff(73, 7)}}));
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].nodeID, 75);
    EXPECT_EQ(notes[1].nodeID, 73);
}

// The note-off is in the first track and its note-on in the second, so the tracks have to be
// merged by time before pairing. Read one track after the other, the off at 300 would come first,
// find nothing open, and no note would result.
TEST(ContentNoteGenerator, NotesPairAcrossTracksInTimeOrder) {
    const NoteList notes =
        notesOf(smf({body({{0, tempo(500000)}, {300, noteOff(74)}}), body({{100, noteOn(74)}})}));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_FLOAT_EQ(notes[0].timeAppear, 100 * 0.5f / 480.0f);
}

TEST(ContentNoteGenerator, StrayNoteOffIsSkipped) {
    // A note-off with nothing open is ordinary in MIDI files; the notes around it still count.
    const NoteList notes = notesOf(withNotes({{0, noteOff(74)},
                                              {10, noteOn(74)},
                                              {20, noteOff(74)},
                                              {30, noteOff(74)},
                                              {40, noteOn(75)},
                                              {50, noteOff(75)}}));
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].nodeID, 74);
    EXPECT_EQ(notes[1].nodeID, 75);
    // The skipped note-offs at 0 and 30 use up no order number, so the second real note is 1.
    EXPECT_EQ(notes[1].noteOrder, 1);
}

// With one track there is no combined track, so the generator has to take the events from the
// track itself. At tempo 250000 the 480 ticks before the note and the 480 it lasts are 0.25 s
// each. The note at 60 belongs to SuperEasy and is therefore left out of the Easy list.
TEST(ContentNoteGenerator, SingleTrackFileIsGeneratedFromItsTrack) {
    const Bytes midi = smf({body({{0, tempo(250000)},
                                  {480, noteOn(74)},
                                  {960, noteOff(74)},
                                  {960, noteOn(60)},
                                  {1000, noteOff(60)}})});
    const NoteList notes = notesOf(midi);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_FLOAT_EQ(notes[0].timeAppear, 0.25f);
    EXPECT_FLOAT_EQ(notes[0].duration, 0.25f);
    EXPECT_EQ(notesOf(midi, Difficulty::SuperEasy).size(), 1u);
    // The reader itself still has no combined track for one track.
    Kestrune::Synth::BinaryContent::BinaryContentFile file(midi);
    EXPECT_EQ(file.CombinedTrack(), nullptr);
}

// A valid header that announces no tracks is a successful run with nothing in it. It completes and
// reports no error, unlike the source with no bytes at all in the next test.
TEST(ContentNoteGenerator, NoTracksGivesAnEmptyList) {
    EXPECT_TRUE(notesOf(header(1, 0)).empty());
}

// A source without bytes is reported by a warning in the log and a text to the error callback, not
// by an exception. Neither progress nor completion follows.
TEST(ContentNoteGenerator, EmptySourceWarnsAndReportsAnError) {
    std::vector<std::string> warnings;
    engine::LogListener listener([&](engine::LogType type, std::string_view text) {
        // The text arrives as a view, so it is copied into an owned string before the listener
        // returns.
        if (type == engine::LogType::Warning) warnings.emplace_back(text);
    });
    const Generated run = generate({}, Difficulty::Easy);
    EXPECT_FALSE(run.completed);
    EXPECT_TRUE(run.progress.empty());
    EXPECT_EQ(run.errors, std::vector<std::string>{"MIDI file is empty"});
    EXPECT_EQ(warnings,
              std::vector<std::string>{
                  "Trying to parse note data from empty MIDI content, stopping progress..."});
    // Absent callbacks are fine.
    ContentNoteGenerator().GenerateNotes({}, Difficulty::Easy, nullptr, nullptr, nullptr);
}

// A malformed file leaves GenerateNotes as a MidiLoadError, while an empty one arrives as an error
// text, so a caller has to be ready for both.
TEST(ContentNoteGenerator, ReaderFailureEndsGenerationWithNoCallback) {
    Bytes bad = withNotes({{0, noteOn(74)}});
    // A MIDI file opens with the mark MThd, so changing the first byte is enough for the reader to
    // refuse it.
    bad[0] = 'X';
    Generated run;
    EXPECT_THROW(run = generate(bad, Difficulty::Easy), MidiLoadError);
    EXPECT_FALSE(run.completed);
    EXPECT_TRUE(run.errors.empty());
}

// The key object is made first and lives to the end of the test, so the encryption and the load
// both run under the same setup.
TEST(NoteGeneration, LoadFileContentDecryptsThenGenerates) {
    TestKey key;
    const Bytes content =
        CryptoHelper::EnCryptContentFile(withNotes({{480, noteOn(74)}, {960, noteOff(74)}}));
    NoteList got;
    bool called = false;
    NoteGeneration::LoadFileContent(
        content, Difficulty::Easy,
        [&](const NoteList& notes) {
            called = true;
            got = notes;
        },
        [](const std::string& e) { ADD_FAILURE() << e; });
    ASSERT_TRUE(called);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].nodeID, 74);

    // An empty MIDI file inside the content reaches the error callback.
    std::string error;
    // The text is the one the generator gives for an empty source, so LoadFileContent passes its
    // error on unchanged.
    NoteGeneration::LoadFileContent(
        CryptoHelper::EnCryptContentFile({}), Difficulty::Easy,
        [](const NoteList&) { ADD_FAILURE() << "notes reported"; },
        [&](const std::string& e) { error = e; });
    EXPECT_EQ(error, "MIDI file is empty");
    // Both callbacks may be null even when the content is good; the call has only to return
    // normally.
    NoteGeneration::LoadFileContent(content, Difficulty::Easy, nullptr, nullptr);
}

// A file beyond the largest content file is refused before it is decrypted.
TEST(NoteGeneration, AFileBeyondTheLargestContentFileIsRefused) {
    TestKey key;
    std::string error;
    bool called = false;
    // The limit of 16777216 is a multiple of 16, so adding 16 keeps the length a whole number of
    // cipher blocks. The refusal can then come only from the size check, and it arrives through
    // the callback, not as an exception.
    NoteGeneration::LoadFileContent(
        Bytes(kMaxContentFileBytes + 16, 0), Difficulty::Easy,
        [&](const NoteList&) { called = true; }, [&](const std::string& e) { error = e; });
    EXPECT_FALSE(called);
    EXPECT_EQ(error, "content file of " + std::to_string(kMaxContentFileBytes + 16) +
                         " bytes is larger than the largest accepted (16777216 bytes)");
}

// Only some failures reach the error callback. Broken content and content that is not MIDI come
// out as two different exception types, which the caller has to catch.
TEST(NoteGeneration, DecryptionAndReaderFailuresAreNotCaught) {
    TestKey key;
    bool called = false;
    // Both lambdas set the same flag because neither may run when the load throws.
    const auto note = [&](const NoteList&) { called = true; };
    const auto error = [&](const std::string&) { called = true; };
    // 15 bytes are one short of a 16-byte block, so decryption fails before the reader sees
    // anything.
    EXPECT_THROW(NoteGeneration::LoadFileContent(Bytes(15, 0), Difficulty::Easy, note, error),
                 DecryptError);
    // This content is properly encrypted, so decryption succeeds and only the reader can refuse
    // the 40 letters.
    const Bytes notMidi = CryptoHelper::EnCryptContentFile(Bytes(40, 'x'));
    EXPECT_THROW(NoteGeneration::LoadFileContent(notMidi, Difficulty::Easy, note, error),
                 MidiLoadError);
    EXPECT_FALSE(called);
}

// The whole name has to match: Hard is refused although SuperHard ends with it. NUM_TYPE is
// accepted as a name, so a caller that parses free text can receive it, and generation then gives
// no notes.
TEST(Difficulty, NamesParseIgnoringCase) {
    Difficulty d{};
    ASSERT_TRUE(ParseDifficulty("superhard", d));
    EXPECT_EQ(d, Difficulty::SuperHard);
    ASSERT_TRUE(ParseDifficulty("NUM_TYPE", d));
    EXPECT_EQ(d, Difficulty::NUM_TYPE);
    EXPECT_FALSE(ParseDifficulty("Hard", d));
    EXPECT_FALSE(ParseDifficulty("", d));
    EXPECT_STREQ(DifficultyName(Difficulty::Advanced), "Advanced");
    EXPECT_STREQ(NoteDataTypeName(NoteDataType::Multi), "Multi");
}

// Seven significant digits are kept, so 123.456789 becomes 123.4568. The exponent form begins
// where the digits before the point exceed seven, as in 12345678, or where the value falls below
// 0.0001, and the exponent is written with a sign and two digits.
TEST(BeatText, FloatsInGeneralFormatWithSevenDigits) {
    const struct Case {
        float value;
        const char* text;
    } cases[] = {
        {0.0f, "0"},
        {0.5f, "0.5"},
        {1.0f, "1"},
        {1.25f, "1.25"},
        {0.666666f, "0.666666"},
        {123.456789f, "123.4568"},
        {1234567.0f, "1234567"},
        {12345678.0f, "1.234568E+07"},
        {0.0001f, "0.0001"},
        {0.00001f, "1E-05"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatFloat(c.value), c.text);
}

// The catalogue's form has the same digits with the point moved: never an exponent.
TEST(BeatText, CatalogueTimesAreSevenDigitsInPlainDecimals) {
    // Rounding to seven digits comes first and zeros then fill the places: 12345678 rounds to
    // 1.234568E+07 and is written 12345680. Zeros in front do not count as digits, so
    // 0.00001234567 keeps all seven. The last case is close to the largest float and shows that
    // the text can grow long.
    const struct Case {
        float value;
        const char* text;
    } cases[] = {
        {0.0f, "0"},
        {1.25f, "1.25"},
        {123.456789f, "123.4568"},
        {1234567.0f, "1234567"},
        {12345678.0f, "12345680"},
        {0.0001f, "0.0001"},
        {0.00005f, "0.00005"},
        {0.00001234567f, "0.00001234567"},
        {-0.000015f, "-0.000015"},
        {1e-10f, "0.0000000001"},
        {3.4e38f, "340000000000000000000000000000000000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatBeatTime(c.value), c.text) << c.value;
    // The same list goes through both formats. The middle time reads alike in each, and only the
    // very small and very large ones differ.
    NoteList notes(3);
    notes[0].timeAppear = 0.00005f;
    notes[1].timeAppear = 1.0f;
    notes[2].timeAppear = 12345678.0f;
    EXPECT_EQ(CatalogueBeatText(notes), "0.00005#1#12345680");
    EXPECT_EQ(BeatText(notes), "5E-05#1#1.234568E+07"); // the loader's report keeps general form
}

// The # stands between times only, never at the end. An empty list gives an empty text, while one
// default note gives 0, so the two can be told apart.
TEST(BeatText, JoinsAppearanceTimesInListOrder) {
    NoteList notes(3);
    notes[0].timeAppear = 0.5f;
    notes[1].timeAppear = 1.0f;
    notes[2].timeAppear = 1.25f;
    EXPECT_EQ(BeatText(notes), "0.5#1#1.25");
    EXPECT_EQ(BeatText({}), "");
    EXPECT_EQ(BeatText(NoteList(1)), "0");
}
