// Adding and removing the player's songs: beats from MIDI bands, drum markers and recorded
// sound, the files and the catalogue entry written, and bad input refused with nothing written.
#include "game/content/beat_text.h"
#include "game/content/crypto_helper.h"
#include "game/content/note_generation.h"
#include "game/content/player_catalogue.h"
#include "game/songs/midi_beats.h"
#include "game/songs/song_maker.h"
#include "game/songs/sound_file.h"
#include "tests/engine/temp_dir.h"
#include "tests/game/songs/song_fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <thread>

namespace KS = Kestrune::Songs;
namespace KD = Kestrune::Data;
namespace fs = std::filesystem;
using songs_test::At;
using songs_test::Bytes;

namespace {

// The stream closes on return, so the bytes are in the file before the next call reads it.
// Existing content is replaced, and empty data leaves a file of length zero.
void writeBytes(const fs::path& path, const Bytes& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
}

// A file that cannot be opened reads as empty bytes, the same as an empty file, so comparing two
// results does not prove that either file exists.
Bytes readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every file in a folder and below it, by path relative to it; the songs folder's lock file
// (.lock, which stays once made) left out.
std::vector<std::string> filesIn(const fs::path& dir) {
    // A folder that does not exist gives an empty list, where the directory iterator would throw.
    // The result is sorted because directories are walked in no fixed order and the tests compare
    // whole lists.
    std::vector<std::string> out;
    std::error_code ec;
    if (!fs::exists(dir, ec)) return out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file() && e.path().filename() != ".lock")
            out.push_back(fs::relative(e.path(), dir).string());
    std::sort(out.begin(), out.end());
    return out;
}

// Fixture with a temporary folder per test. Source files lie directly in it and the songs go to
// its "data" folder, so a listing of "data" shows just what the song maker wrote.
class SongMaker : public ::testing::Test {
protected:
    KS::AddSongOptions options(const std::string& file, const std::string& title = "My Song") {
        KS::AddSongOptions o;
        o.file = dir_ / file;
        o.title = title;
        o.dataDir = dir_ / "data";
        return o;
    }
    // Reads a content file back through the game's own loader and returns the times of its Easy
    // notes in seconds. The loader hands the notes to the callback, which fills the local vector;
    // if it is not called the result is empty, which the size checks of the callers catch.
    std::vector<float> easyNotesOf(const fs::path& content) {
        std::vector<float> out;
        KD::NoteGeneration::LoadFileContent(
            readBytes(content), KD::Difficulty::Easy,
            [&](const KD::NoteList& notes) {
                for (const KD::NoteData& n : notes)
                    out.push_back(n.timeAppear);
            },
            nullptr);
        return out;
    }
    testutil::TempDir dir_;
};

} // namespace

TEST_F(SongMaker, DrumMarkersAreTheKickAndSnareTimesAcrossTempoChanges) {
    // 120 bpm for one bar, then 60 bpm: kick and snare on every beat, hi-hats between them,
    // and a kick on another channel that is not a drum.
    std::vector<At> t0{{0, songs_test::tempo(500000)}, {4 * 480, songs_test::tempo(1000000)}};
    std::vector<At> drums, other;
    for (std::uint32_t beat = 0; beat < 8; ++beat) {
        // Channel 9 counted from 0 is channel 10 of General MIDI, the drums. Even beats get the
        // kick (36) and odd ones the snare (38); the hi-hat (42) half a beat later must not become
        // a marker.
        songs_test::note(drums, beat * 480, 30, 9, beat % 2 ? 38 : 36);
        songs_test::note(drums, beat * 480 + 240, 30, 9, 42);
    }
    // The kick's note number on a melodic channel. At tick 120 it would add a marker at 0.125 s if
    // the channel were ignored.
    songs_test::note(other, 120, 30, 0, 36);
    const Bytes midi = content_test::smf(
        {content_test::body(t0), content_test::body(drums), content_test::body(other)});
    // Four beats of 0.5 s bring the tempo change to 2 s; from there each beat takes a full second.
    const std::vector<float> expected{0, 0.5f, 1, 1.5f, 2, 3, 4, 5};
    const std::vector<float> got = KS::DrumMarkers(midi);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], expected[i], 1e-4) << i;
}

TEST_F(SongMaker, MidiWithGeneralMidiDrumsGivesKickAndSnareBeatsOrWarnsOfNotesInNoBand) {
    writeBytes(dir_ / "band.mid", songs_test::bandMidi(120, 4));
    // Without markers: every note lies in no band and counts as Easy.
    KS::AddSongReport plain = KS::AddPlayerSong(options("band.mid", "Plain"));
    // Each beat has a kick or snare, two hi-hats and a bass note, and each bar a chord of three: 4
    // * (4 * 4 + 3) = 76 notes.
    EXPECT_EQ(plain.notesInNoBand, 4 * (4 * 4 + 3)) << "drums, bass and chords, four bars";
    EXPECT_EQ(plain.found, 16u) << "the notes on the quarter notes (eighths come every 0.25 s)";
    EXPECT_EQ(plain.gridLevel, 1);

    // The same file again under another title, now taking its beats from the drums instead of the
    // notes.
    KS::AddSongOptions o = options("band.mid", "Drums");
    o.drumMarkers = true;
    const KS::AddSongReport drums = KS::AddPlayerSong(o);
    EXPECT_EQ(drums.notesInNoBand, 0);
    // Four bars with one kick or snare on each of four beats give 16, and the 0.5 s steps checked
    // below follow from 120 bpm.
    ASSERT_EQ(drums.found, 16u);
    EXPECT_TRUE(drums.fromMidi);
    EXPECT_NEAR(drums.tempo, 120, 1e-6);
    const std::vector<float> beats = easyNotesOf(drums.content);
    ASSERT_EQ(beats.size(), 16u);
    for (size_t i = 0; i < beats.size(); ++i)
        EXPECT_NEAR(beats[i], 0.5 * static_cast<double>(i), 1e-4) << i;
    EXPECT_EQ(drums.kept, 15u) << "the beat at 0 s lies closer than distanceBeat to the start";

    // "Plain" was added first, so "Drums" is the second entry.
    const auto songs = KD::PlayerCatalogue::Read(drums.catalogue);
    ASSERT_EQ(songs.size(), 2u);
    EXPECT_EQ(songs[1].title, "Drums");
    EXPECT_EQ(songs[1].key, "drums");
    // Rebuilds the catalogue's beat text from the times in the content file, so the check fails if
    // the two places where a song's beats are stored ever disagree.
    KD::NoteList asNotes;
    for (float b : beats)
        asNotes.push_back(KD::NoteData{.timeAppear = b});
    EXPECT_EQ(songs[1].beatText, KD::CatalogueBeatText(asNotes));
    EXPECT_EQ(songs[1].audio, "drums.ogg");
    // The rendered audio is OGG Vorbis of the song's length plus the reverb's tail.
    const KS::MonoSound audio = KS::DecodeSoundFile(drums.audio);
    EXPECT_TRUE(audio.oggVorbis);
    // Four bars of four beats at 0.5 s make 8 s, and the tail adds about 2 s.
    EXPECT_NEAR(audio.length(), 8.0 + 2.0, 0.2);
    EXPECT_NEAR(songs[1].audioLength, audio.length(), 0.05);
}

TEST_F(SongMaker, RecordedClicksBecomeBeatsInTheContentFileAndTheCatalogue) {
    // The last of the 40 clicks falls at 0.5 + 39 * 0.5 = 20 s, leaving a second of silence before
    // the end at 21 s.
    const auto clicks = songs_test::clickTimes(0.5, 120, 40);
    const auto sound = songs_test::clickTrack(clicks, 21, 44100);
    // The same sound in each format, so that a difference in the beats found comes from the
    // decoding or the encoding loss and not from the music.
    const struct {
        const char* file;
        int format;
    } formats[] = {
        {"clicks.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"clicks.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {"clicks.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
        {"clicks.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
    };
    for (const auto& f : formats) {
        SCOPED_TRACE(f.file);
        // Writing fails if the installed libsndfile cannot encode the format, and the test then
        // stops here.
        ASSERT_TRUE(songs_test::writeSound(dir_ / f.file, sound, 44100, f.format));
        // The file name serves as the title, which keeps the four titles apart; the dot becomes an
        // underscore in the key, as in clicks_wav.
        const KS::AddSongReport r = KS::AddPlayerSong(options(f.file, f.file));
        EXPECT_FALSE(r.fromMidi);
        EXPECT_NEAR(r.tempo, 120, 1);
        EXPECT_NEAR(r.length, 21, 0.05);
        // Up to four of the 40 clicks may go unfound, since the beat tracker works from sound and
        // may miss some at the ends. What it does find must lie near a real click, as checked
        // next.
        EXPECT_GE(r.found, 36u);
        EXPECT_EQ(r.kept, r.found) << "a steady 0.5 s beat keeps every beat";
        const std::vector<float> beats = easyNotesOf(r.content);
        ASSERT_EQ(beats.size(), r.found);
        for (float b : beats) {
            // Measures each beat against its closest click rather than the click of the same
            // index, because a missed click would shift the pairing. The limit is 20 ms.
            double nearest = 1e9;
            for (double c : clicks)
                nearest = std::min(nearest, std::abs(b - c));
            EXPECT_LE(nearest, 0.020) << b;
        }
        EXPECT_TRUE(KS::DecodeSoundFile(r.audio).oggVorbis) << "the song's audio is OGG Vorbis";
        if (f.format == (SF_FORMAT_OGG | SF_FORMAT_VORBIS)) {
            // Sound that is already OGG Vorbis is taken over byte for byte, without a second lossy
            // encoding.
            EXPECT_EQ(readBytes(r.audio), readBytes(dir_ / f.file)) << "kept as it is";
        }
    }
    EXPECT_EQ(filesIn(dir_ / "data/songs"),
              (std::vector<std::string>{"clicks_flac.bin", "clicks_flac.ogg", "clicks_mp3.bin",
                                        "clicks_mp3.ogg", "clicks_ogg.bin", "clicks_ogg.ogg",
                                        "clicks_wav.bin", "clicks_wav.ogg", "songs.json"}));
}

TEST_F(SongMaker, BadInputIsRefusedAndNothingIsWritten) {
    writeBytes(dir_ / "band.mid", songs_test::bandMidi(120, 2));
    // One good song comes first, so that the refusals below have existing files and a catalogue
    // they could harm.
    ASSERT_NO_THROW(KS::AddPlayerSong(options("band.mid", "Kept")));
    const auto before = filesIn(dir_ / "data");
    const Bytes catalogue = readBytes(dir_ / "data/songs/songs.json");

    // Three clicks are fewer than the five beats that a song needs.
    ASSERT_TRUE(songs_test::writeWav(dir_ / "three.wav",
                                     songs_test::clickTrack({0.5, 1.0, 1.5}, 3, 44100), 44100));
    writeBytes(dir_ / "noise.ogg", Bytes(5000, 0x5A));
    // The header chunk announces 6 bytes of content but just two of them follow.
    writeBytes(dir_ / "broken.mid", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1});
    writeBytes(dir_ / "empty.wav", {});
    // A download or copy cut short: the second half of each file missing.
    ASSERT_TRUE(songs_test::writeWav(
        dir_ / "whole.wav", songs_test::clickTrack(songs_test::clickTimes(0.5, 120, 16), 9, 44100),
        44100));
    // The header is tiny beside the sound and still states the full length, so half of the file
    // holds close to 50 % of the sound, the figure expected in the message.
    Bytes wav = readBytes(dir_ / "whole.wav");
    wav.resize(wav.size() / 2);
    writeBytes(dir_ / "cut.wav", wav);
    Bytes midi = songs_test::bandMidi(120, 2);
    midi.resize(midi.size() / 2);
    writeBytes(dir_ / "cut.mid", midi);
    // Timed in SMPTE frames: 25 frames a second, 40 ticks a frame.
    Bytes smpte = songs_test::bandMidi(120, 2);
    // Bytes 12 and 13 of a MIDI file are its time division. A negative first byte selects SMPTE
    // timing: 0xE7 is -25 as a signed byte, and the second byte gives the ticks per frame.
    smpte[12] = 0xE7;
    smpte[13] = 40;
    writeBytes(dir_ / "smpte.mid", smpte);
    // A valid file whose second track holds a program change and no notes at all, so the drum
    // markers come out empty.
    writeBytes(dir_ / "no_drums.mid",
               content_test::smf({content_test::body({}), content_test::body({{0, {0xC0, 1}}})}));
    struct Case {
        const char* file;
        bool drums;
        // A part of the message that must appear; it names the file or the cause, so a refusal for
        // some other reason does not pass.
        const char* message;
    };
    // Files listed twice are refused for different reasons depending on the marker setting:
    // three.wav has too few beats on its own, and with drum markers it is turned down for not
    // being MIDI. missing.wav is deliberately never written.
    const Case cases[] = {
        {"three.wav", false, "a song needs at least 5"},
        {"missing.wav", false, "missing.wav is missing"},
        {"noise.ogg", false, "noise.ogg: not an audio file this tool can decode"},
        {"broken.mid", false, "broken.mid: the MIDI file is damaged or cut short"},
        {"cut.mid", false, "cut.mid: the MIDI file is damaged or cut short"},
        {"cut.wav", false, "cut.wav: the WAV file is cut short: it holds 50 % of the sound"},
        {"empty.wav", false, "empty.wav: the file is empty"},
        {"three.wav", true, "--markers auto needs a MIDI file"},
        {"no_drums.mid", true, "no kick or snare notes"},
        {"smpte.mid", false,
         "smpte.mid: the MIDI file counts its time in SMPTE frames (25 frames a second, 40 ticks "
         "each) instead of ticks per quarter note"},
        {"smpte.mid", true, "smpte.mid: the MIDI file counts its time in SMPTE frames"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        KS::AddSongOptions o = options(c.file);
        o.drumMarkers = c.drums;
        // Caught by hand instead of with EXPECT_THROW in order to look at the message. An
        // exception of another type is not caught here and fails the test.
        try {
            KS::AddPlayerSong(o);
            ADD_FAILURE() << "added";
        } catch (const KS::SongError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        // Compared after each case, so a leftover file is reported under the input that caused it.
        EXPECT_EQ(filesIn(dir_ / "data"), before);
        EXPECT_EQ(readBytes(dir_ / "data/songs/songs.json"), catalogue);
    }
}

TEST_F(SongMaker, ADamagedCatalogueIsNeitherOverwrittenNorExtended) {
    writeBytes(dir_ / "band.mid", songs_test::bandMidi(120, 2));
    // Nothing has been added yet, so the folder for the damaged catalogue has to be made by hand.
    fs::create_directories(dir_ / "data/songs");
    writeBytes(dir_ / "data/songs/songs.json", {'{', 'x'});
    try {
        KS::AddPlayerSong(options("band.mid"));
        ADD_FAILURE() << "added";
    } catch (const KS::SongError& e) {
        EXPECT_NE(std::string(e.what()).find("not valid JSON"), std::string::npos) << e.what();
    }
    // The refusal must leave no audio or content file behind either, as no catalogue entry would
    // refer to them.
    EXPECT_EQ(filesIn(dir_ / "data"), std::vector<std::string>{"songs/songs.json"});
}

TEST_F(SongMaker, RemoveTakesTheEntryAndItsFiles) {
    writeBytes(dir_ / "band.mid", songs_test::bandMidi(120, 2));
    const KS::AddSongReport first = KS::AddPlayerSong(options("band.mid", "Same Title"));
    // The same title again is refused, naming the song that has it, unless asked for.
    try {
        // Differs from the first title in case and in the spaces around it; titles are compared
        // without regard to either.
        KS::AddPlayerSong(options("band.mid", "  same title "));
        ADD_FAILURE() << "a second song of the same title was taken";
    } catch (const KS::SongError& e) {
        EXPECT_NE(std::string(e.what()).find("\"Same Title\" is already among your songs "
                                             "(same_title); give another --title, or add "
                                             "--as-new"),
                  std::string::npos)
            << e.what();
    }
    KS::AddSongOptions again = options("band.mid", "Same Title");
    // Takes the song despite the equal title. The key must still be unique because it names the
    // files, hence the suffix _2.
    again.asNew = true;
    const KS::AddSongReport second = KS::AddPlayerSong(again);
    EXPECT_EQ(first.key, "same_title");
    EXPECT_EQ(second.key, "same_title_2");
    KS::RemovePlayerSong(dir_ / "data", "same_title");
    // The second song's files survive, though their names begin with the removed key.
    EXPECT_EQ(filesIn(dir_ / "data"),
              (std::vector<std::string>{"songs/same_title_2.bin", "songs/same_title_2.ogg",
                                        "songs/songs.json"}));
    const auto songs = KD::PlayerCatalogue::Read(second.catalogue);
    ASSERT_EQ(songs.size(), 1u);
    EXPECT_EQ(songs[0].key, "same_title_2");
    // The key is gone, and removing a song that is not there is an error rather than a silent
    // success.
    EXPECT_THROW(KS::RemovePlayerSong(dir_ / "data", "same_title"), KS::SongError);
}

TEST(SongBeats, CleaningAndSpacing) {
    // The result is sorted, the negative time is dropped, the repeated 2 appears once, and 1.005
    // is merged into 1 because it lies just 5 ms after it.
    EXPECT_EQ(KS::CleanBeats({2, 1, 1.005f, -1, 3, 2}), (std::vector<float>{1, 2, 3}));
    // A steady gap between beats and the spacing expected for it, both in seconds. The spacing for
    // 0.3 s and 0.26 s is 80 % of the gap: 0.24 and 0.208. For 0.5 s that would be 0.4, so the
    // default of 0.3 holds.
    struct Case {
        float gap;
        float distance;
    };
    // A steady beat just at or under the default spacing keeps every beat; a faster one is
    // thinned at the default; a slower one keeps the default.
    for (const Case c : {Case{0.5f, 0.3f}, Case{0.3f, 0.24f}, Case{0.26f, 0.208f}, Case{0.2f, 0.3f},
                         Case{0.125f, 0.3f}}) {
        // The beats start one gap after 0, so the first is as far from the start as the others are
        // from each other.
        std::vector<float> beats;
        for (int i = 1; i <= 20; ++i)
            beats.push_back(c.gap * static_cast<float>(i));
        EXPECT_NEAR(KS::ChooseDistance(beats), c.distance, 1e-5) << c.gap;
    }
    // Spacing is measured from the start and then from the last beat kept. 0.3 is too near the
    // start and goes; 0.5 stays because it is compared with 0 and not with the dropped 0.3.
    EXPECT_EQ(KD::RetainedBeats({0.3f, 0.5f, 1.2f}, 0.4f), (std::vector<float>{0.5f, 1.2f}));
}

TEST(SongBeats, BandBeatsOfAContentFileAreItsBandNotesThroughEveryTempo) {
    // 120 bpm, then 60 bpm from beat 4 on; the first tempo repeated at tick 0 on the notes'
    // track changes nothing.
    std::vector<At> t0{{0, songs_test::tempo(500000)}, {4 * 480, songs_test::tempo(1000000)}};
    std::vector<At> notes{{0, songs_test::tempo(500000)}};
    for (std::uint32_t beat = 0; beat < 8; ++beat) {
        // The two bands alternate half a beat apart, so a note read into the wrong band shows up
        // as a wrong time as well as a wrong count.
        songs_test::note(notes, beat * 480, 40, 0, 74);       // Easy
        songs_test::note(notes, beat * 480 + 240, 40, 0, 86); // Normal
    }
    const Bytes midi = content_test::smf({content_test::body(t0), content_test::body(notes)});
    struct Case {
        KD::Difficulty difficulty;
        std::vector<float> times;
    };
    // Normal notes lie half a beat after the Easy ones: 0.25 s later at 120 bpm, and 0.5 s later
    // once the beat lasts a second, from 2.5 on. A band without notes gives an empty list and no
    // error.
    const Case cases[] = {
        {KD::Difficulty::Easy, {0, 0.5f, 1, 1.5f, 2, 3, 4, 5}},
        {KD::Difficulty::Normal, {0.25f, 0.75f, 1.25f, 1.75f, 2.5f, 3.5f, 4.5f, 5.5f}},
        {KD::Difficulty::SuperHard, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(KD::DifficultyName(c.difficulty));
        const KS::MidiBeats band = KS::BandBeatsOf(midi, c.difficulty);
        EXPECT_EQ(band.notesInNoBand, 0);
        EXPECT_EQ(band.tempoChanges, 1) << "the repeat at tick 0 is no change";
        EXPECT_EQ(band.level, 0) << "a content file's band notes are taken as written";
        // Stops before the times are compared by index when the counts differ.
        ASSERT_EQ(band.times.size(), c.times.size());
        for (size_t i = 0; i < c.times.size(); ++i)
            EXPECT_NEAR(band.times[i], c.times[i], 1e-5) << i;
    }
    // One note in no band makes it a file for listening, and the note counts as Easy.
    songs_test::note(notes, 100, 40, 0, 50);
    // Built anew, since the bytes made earlier do not contain the added note.
    const Bytes listening = content_test::smf({content_test::body(t0), content_test::body(notes)});
    EXPECT_EQ(KS::BandBeatsOf(listening, KD::Difficulty::Easy).notesInNoBand, 1);
}

TEST_F(SongMaker, MidiBeatsFollowEveryTempoChangeAndEndWithTheAudio) {
    // Pairs of bar and tempo: beats last 0.5 s, then 0.4 s from bar 4, then 0.5 s again from bar
    // 8. The fixture also repeats the first tempo at tick 0 on the drum track.
    const std::vector<std::pair<int, double>> tempos{{0, 120}, {4, 150}, {8, 120}};
    constexpr int kBars = 12;
    writeBytes(dir_ / "changes.mid", songs_test::listeningMidi(tempos, kBars));
    // Both ways of finding beats must end at the same quarter notes: the notes thinned to the
    // grid, and the kick and snare, which the fixture writes on each quarter.
    for (bool drums : {false, true}) {
        SCOPED_TRACE(drums ? "drum markers" : "band notes");
        KS::AddSongOptions o = options("changes.mid", drums ? "Drums" : "Band");
        o.drumMarkers = drums;
        const KS::AddSongReport r = KS::AddPlayerSong(o);
        // The tempo at the start and its repeat are not counted as changes.
        EXPECT_EQ(r.tempoChanges, 2);
        EXPECT_EQ(r.gridLevel, 1) << "quarter notes: 0.4 to 0.5 s apart";
        EXPECT_GE(r.distanceBeat, 0.3f);
        const double audioEnd = KS::DecodeSoundFile(r.audio).length();
        // The last of the 48 quarters has index 47: 16 * 0.5 + 16 * 0.4 + 15 * 0.5 = 21.9 s.
        const double lastQuarter = songs_test::quarterTime(tempos, kBars * 4 - 1);
        const std::vector<float> beats = easyNotesOf(r.content);
        ASSERT_EQ(beats.size(), static_cast<size_t>(kBars * 4));
        for (size_t i = 0; i < beats.size(); ++i) {
            // Each beat is compared with its own time from the start, so a tempo change applied
            // late or missed would push the following beats beyond the 2 ms allowed.
            EXPECT_NEAR(beats[i], songs_test::quarterTime(tempos, static_cast<int>(i)), 0.002)
                << "beat " << i;
            EXPECT_LT(beats[i], audioEnd);
        }
        EXPECT_NEAR(beats.back(), lastQuarter, 0.002);
        // Thins the beats stored in the content file with the reported distance, to check that the
        // reported count matches what the game's rule keeps.
        const std::vector<float> kept = KD::RetainedBeats(beats, r.distanceBeat);
        EXPECT_EQ(r.kept, kept.size());
    }
}

TEST_F(SongMaker, AddsAtTheSameTimeKeepEverySong) {
    ASSERT_TRUE(songs_test::writeWav(
        dir_ / "clicks.wav", songs_test::clickTrack(songs_test::clickTimes(0.5, 120, 12), 7, 44100),
        44100));
    std::vector<std::thread> adds;
    // Three adds share one source file and one data folder. Each has to read the catalogue and
    // write it back with its own entry; if two did so at once without waiting for each other, the
    // later write would lose the earlier song.
    for (const char* title : {"First", "Second", "Third"})
        adds.emplace_back([this, title] { KS::AddPlayerSong(options("clicks.wav", title)); });
    // The catalogue may be read only after the last add has finished.
    for (std::thread& t : adds)
        t.join();
    std::vector<std::string> keys;
    for (const KD::PlayerSongEntry& e :
         KD::PlayerCatalogue::Read(KD::PlayerCatalogue::File(dir_ / "data")))
        keys.push_back(e.key);
    // Which thread gets to add first is not fixed, so the keys are sorted before they are
    // compared.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"first", "second", "third"}));
}
