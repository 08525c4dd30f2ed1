// The song catalogue file, the per-song progress store and the menu music player.
#include "run_fixture.h"

#include "game/content/beat_text.h"
#include "game/run/control_music.h"

#include "engine/audio_file.h"

#include <sndfile.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

using namespace playtest;

namespace {

// The given fields close the song object: the fixed part ends in a comma and the braces follow
// directly, so they must be one or more complete JSON members with no trailing comma. For example,
// "audio": null makes a whole one-song catalogue.
std::string entry(const std::string& fields) {
    return R"({"songs": [{"id": 0, "s_Name": "A", "name_bin": "a", "distanceBeat": 0.3,
                "typeSong": "Default", "s_TimeBeat": "1#2#3#4#5", )" +
           fields + "}]}";
}

// Each test gets its own folder and opens the global settings store there, so a key stored by one
// test is not found by the next. The folder is a member and therefore exists before the
// constructor body opens the store in it.
class Catalogue : public ::testing::Test {
protected:
    testutil::TempDir dir;
    Catalogue() { engine::settings().open(dir.path()); }
};

} // namespace

TEST_F(Catalogue, ShippedCatalogueHoldsPlayableSongsOfEveryKind) {
    auto data = DataSong::LoadFile(DataSong::ShippedFile());
    ASSERT_GE(data->songs.size(), 8u);
    std::set<float> spacings;
    int locked = 0, silent = 0;
    for (size_t i = 0; i < data->songs.size(); ++i) {
        const Song& s = data->songs[i];
        SCOPED_TRACE(s.s_Name);
        // The id must equal the position in the list, the same rule the parser enforces on
        // malformed entries below.
        EXPECT_EQ(s.id, static_cast<int>(i));
        auto beats = ControlMusic::ParseBeatText(s.s_TimeBeat);
        // This stops the test here on unreadable text, because the pointer is dereferenced in the
        // lines that follow.
        ASSERT_TRUE(beats);
        // Retained beats, as the timeline keeps them.
        int kept = 0;
        // The distance is measured from the last beat kept, not from the previous beat in the
        // text. With a distance of 0.3, beats at 0.2, 0.4, 0.6 and 0.8 keep only 0.4 and 0.8.
        // Starting from 0 means that a first beat earlier than the distance is dropped too.
        float last = 0;
        for (float v : *beats)
            if (v - last >= s.distanceBeat) ++kept, last = v;
        EXPECT_GE(kept, 40); // the first song breathes: a beat every two
        EXPECT_LE(kept, 400);
        if (s.audio) {
            EXPECT_GT(s.audio->length, last); // the music lasts past the last beat
        }
        // The average spacing is the last beat's time over the number of beats in the text,
        // including those the distance drops: 120 beats ending at 60 s give 0.5. The set compares
        // exact floats, so songs with equal averages count once.
        spacings.insert((*beats)[beats->size() - 1] / static_cast<float>(beats->size()));
        // The comparison adds 1 or 0, which counts the songs without a branch; the next line does
        // the same for songs without audio.
        locked += s.typeSong == TypeSong::Ad;
        silent += !s.audio;
    }
    EXPECT_GE(locked, 2);
    EXPECT_EQ(silent, 1);
    EXPECT_TRUE(data->songs[0].audio) << "the first run of a new player is song 0";
    EXPECT_EQ(data->songs[0].typeSong, TypeSong::Default);
    EXPECT_GE(spacings.size(), 6u); // different tempos
}

TEST_F(Catalogue, ReadsEveryFieldOfAnEntry) {
    auto data = DataSong::Parse(entry(R"("audio": "audio/a.ogg", "audio_length": 12.5)"), "test",
                                "/assets");
    ASSERT_EQ(data->songs.size(), 1u);
    const Song& s = data->songs[0];
    EXPECT_EQ(s.s_Name, "A");
    EXPECT_EQ(s.name_bin, "a");
    EXPECT_FLOAT_EQ(s.distanceBeat, 0.3f);
    EXPECT_EQ(s.typeSong, TypeSong::Default);
    EXPECT_EQ(s.s_TimeBeat, "1#2#3#4#5");
    ASSERT_TRUE(s.audio);
    // The clip keeps the path as the catalogue writes it, relative to the assets folder, which is
    // held apart in the catalogue data.
    EXPECT_EQ(s.audio->name, "audio/a.ogg");
    EXPECT_DOUBLE_EQ(s.audio->length, 12.5);
    EXPECT_EQ(data->assetsFolder, "/assets");
    // A null audio is accepted without an audio_length, whereas a named file needs one, as the
    // malformed cases show.
    auto silent = DataSong::Parse(entry(R"("audio": null)"), "test");
    EXPECT_FALSE(silent->songs[0].audio);
}

TEST_F(Catalogue, MalformedEntriesAreRefusedNamingSongAndField) {
    // Many of these entries lack later fields as well, and the message expected is that of the
    // fault reported first. An entry with id 1 has no name_bin either, yet the id is named, so
    // reordering the parser's checks can break these cases. The two huge distances fit a double
    // but lie far beyond the largest float, about 3.4e38.
    struct Case {
        std::string json, message;
    } cases[] = {
        {"not json", "not valid JSON"},
        {R"({"tracks": []})", "\"songs\" array"},
        {R"({"songs": [{"id": 0}]})", "song 0: missing field 's_Name'"},
        {R"({"songs": [{"id": 1, "s_Name": "A"}]})", "song 0: field 'id' must equal"},
        {entry(R"("audio": "../../etc/passwd", "audio_length": 3)"), "field 'audio'"},
        {entry(R"("audio": "/etc/passwd", "audio_length": 3)"), "field 'audio'"},
        {entry(R"("audio": "a.ogg", "audio_length": 0)"), "field 'audio_length' must be more"},
        {entry(R"("audio": "a.ogg")"), "missing field 'audio_length'"},
        {entry(R"("audio": 5)"), "field 'audio'"},
        {R"({"songs": [{"id": 0, "s_Name": "A", "name_bin": "a", "distanceBeat": -1}]})",
         "field 'distanceBeat' must be a number of 0 or more"},
        {R"({"songs": [{"id": 0, "s_Name": "A", "name_bin": "a", "distanceBeat": 1e308}]})",
         "song 0: field 'distanceBeat' must be a number from 0 to"},
        {R"({"songs": [{"id": 0, "s_Name": "A", "name_bin": "a", "distanceBeat": 2.2e102}]})",
         "song 0: field 'distanceBeat' must be a number from 0 to"},
        {R"({"songs": [{"id": 0, "s_Name": "A", "name_bin": "a", "distanceBeat": 0,
              "typeSong": "ad"}]})",
         "field 'typeSong'"},
    };
    for (const auto& c : cases) {
        try {
            DataSong::Parse(c.json, "songs.json");
            // ADD_FAILURE records the failure without throwing, so one wrongly accepted entry does
            // not hide the cases after it.
            ADD_FAILURE() << "accepted: " << c.json;
        } catch (const std::runtime_error& e) {
            // The second argument of Parse is used as the source name in the message, so an error
            // tells which catalogue it came from.
            EXPECT_NE(std::string(e.what()).find("Song catalogue songs.json: "), std::string::npos);
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(DataSong::LoadFile(dir / "missing.json"), std::runtime_error);
}

// What the content tool writes as a song's beat text, the catalogue reads back as the same
// beat times, however small or large.
TEST(CatalogueBeatText, TheReaderTakesWhatTheWriterWrites) {
    // The values span zero, a fraction with no finite decimal form, tiny numbers and 3.4e38, just
    // under the float maximum, where rounding upwards could overflow.
    const float times[] = {0.0f,       0.5f,        1.0f / 3.0f, 5e-05f,      1.5e-07f,
                           12345678.f, 1.234567e9f, 3.4e38f,     123.456789f, 1e-30f};
    Kestrune::Data::NoteList notes(std::size(times));
    for (size_t i = 0; i < notes.size(); ++i)
        notes[i].timeAppear = times[i];
    const std::string text = Kestrune::Data::CatalogueBeatText(notes);
    std::string error;
    const auto read = ControlMusic::ParseBeatText(text, &error);
    ASSERT_TRUE(read) << error << " in " << text;
    ASSERT_EQ(read->size(), notes.size());
    for (size_t i = 0; i < notes.size(); ++i) {
        SCOPED_TRACE(times[i]);
        // The same seven digits: writing what was read gives the same text.
        EXPECT_EQ(Kestrune::Data::FormatBeatTime((*read)[i]),
                  Kestrune::Data::FormatBeatTime(times[i]));
        // The tolerance is relative, one millionth of the value: about 0.00012 at 123.456789. For
        // 0 it is 0, so zero has to come back exactly.
        EXPECT_NEAR((*read)[i], times[i], std::abs(times[i]) * 1e-6f);
    }
}

TEST_F(Catalogue, FirstLaunchFlagAndChosenSong) {
    struct Case {
        bool store;
        int value;
        bool first;
    } cases[] = {{false, 0, true}, {true, 0, true}, {true, -3, true}, {true, 1, false}};
    for (const auto& c : cases) {
        // Clearing the store lets the first case see an absent flag and keeps later cases from
        // reading the previous value.
        engine::settings().deleteAll();
        if (c.store) PlayerPrefsController::setFirtApp(c.value);
        EXPECT_EQ(PlayerPrefsController::firtApp(), c.first) << c.value;
    }
    // Without an argument the call reads the chosen song, and 0 is the answer when none is stored;
    // with an argument it stores one.
    EXPECT_EQ(PlayerPrefsController::MusicPlay(), 0);
    PlayerPrefsController::MusicPlay(7);
    EXPECT_EQ(engine::settings().getInt("musicplay"), 7);
}

TEST_F(Catalogue, StoredTypesReadBackAsAdOnlyForExactlyAd) {
    struct Case {
        const char* stored; // nullptr: absent
        TypeSong read;
    } cases[] = {{"Ad", TypeSong::Ad},           {"Currency_Soft", TypeSong::Default},
                 {"Default", TypeSong::Default}, {"ad", TypeSong::Default},
                 {"", TypeSong::Default},        {nullptr, TypeSong::Default}};
    for (const auto& c : cases) {
        engine::settings().deleteKey("typeSong7");
        if (c.stored) engine::settings().setString("typeSong7", c.stored);
        EXPECT_EQ(PlayerPrefsController::getTypeMusic(7), c.read)
            << (c.stored ? c.stored : "absent");
    }
    // The type is written under its own name although the table above shows that this text reads
    // back as Default. Writing and then reading this type is therefore not a round trip.
    PlayerPrefsController::setTypeMusic(12, TypeSong::Currency_Soft);
    EXPECT_EQ(engine::settings().getString("typeSong12"), "Currency_Soft");
}

TEST_F(Catalogue, RankOnlyRisesAndScoresAndLikesAreStoredAsGiven) {
    struct Case {
        int stored; // -1: absent
        int set, after;
    } ranks[] = {{3, 2, 3}, {3, 3, 3}, {1, 2, 2}, {-1, 0, 0}, {-1, 1, 1}};
    for (const auto& c : ranks) {
        engine::settings().deleteKey("rank5");
        if (c.stored >= 0) engine::settings().setInt("rank5", c.stored);
        PlayerPrefsController::setRankMusic(5, c.set);
        EXPECT_EQ(PlayerPrefsController::getRankMusic(5), c.after);
        // A rank of 0 over an absent key stores nothing, since an absent rank already reads as 0
        // and only a higher one is written.
        EXPECT_EQ(engine::settings().hasKey("rank5"), c.stored >= 0 || c.set > 0);
    }
    PlayerPrefsController::setHigScoreMusic(0, 50);
    PlayerPrefsController::setHigScoreMusic(0, 20); // the caller compares first
    EXPECT_EQ(engine::settings().getInt("HigScore0"), 20);
    // Any positive number in the table reads as liked; zero and the negative one do not.
    struct Like {
        int stored;
        bool liked;
    } likes[] = {{2, true}, {1, true}, {0, false}, {-1, false}};
    for (const auto& l : likes) {
        PlayerPrefsController::setLikeMusic(3, l.stored);
        EXPECT_EQ(PlayerPrefsController::getLikeMusic(3), l.liked) << l.stored;
    }
}

TEST_F(Catalogue, FirstLaunchSeedsTypesOnceAndNumbersTheSongs) {
    auto data = DataSong::Parse(R"({"songs": [
        {"id": 0, "s_Name": "A", "name_bin": "a", "distanceBeat": 0, "typeSong": "Default",
         "s_TimeBeat": "1", "audio": null},
        {"id": 1, "s_Name": "B", "name_bin": "b", "distanceBeat": 0, "typeSong": "Ad",
         "s_TimeBeat": "1", "audio": null}]})",
                                "test");
    // Before the first launch's initialisation nothing is stored: every song reads free.
    EXPECT_EQ(PlayerPrefsController::getTypeMusic(1), TypeSong::Default);
    // A wrong id is planted to show that the first launch numbers the songs by position.
    data->songs[1].id = 9;
    PlayerPrefsController::InitFirstLaunch(*data);
    EXPECT_EQ(data->songs[1].id, 1);
    EXPECT_EQ(PlayerPrefsController::getTypeMusic(1), TypeSong::Ad);
    EXPECT_FALSE(PlayerPrefsController::firtApp());
    PlayerPrefsController::setTypeMusic(1, TypeSong::Default); // unlocked
    // The first call cleared the first-launch flag, so this one must leave the stored types alone.
    // Seeding again would lock a song the player has already unlocked.
    PlayerPrefsController::InitFirstLaunch(*data);
    EXPECT_EQ(PlayerPrefsController::getTypeMusic(1), TypeSong::Default);
}

// A first launch seeds every song's row in one commit: the write-ahead log grows by the rows,
// not by a page per song (a commit per song would make it at least 2,000 pages long).
TEST_F(Catalogue, FirstLaunchSeedsEverySongInOneCommit) {
    DataSong data;
    for (int i = 0; i < 2000; ++i) {
        Song song;
        // Odd positions are Ad, so song 1999 proves that the last row was written. A Default alone
        // would prove little, as an absent key reads the same.
        song.typeSong = i % 2 ? TypeSong::Ad : TypeSong::Default;
        data.songs.push_back(song);
    }
    PlayerPrefsController::InitFirstLaunch(data);
    EXPECT_EQ(PlayerPrefsController::getTypeMusic(1999), TypeSong::Ad);
    const auto wal = dir / "settings.db-wal";
    // The log is looked at while the store is still open, because SQLite normally deletes it when
    // the last connection closes. Its size can be read only if it exists.
    ASSERT_TRUE(std::filesystem::exists(wal));
    // The limit is 1,024,000 bytes, or 250 pages of 4,096 bytes, an eighth of what a commit per
    // song would need at the least.
    EXPECT_LT(std::filesystem::file_size(wal), 2000u * 4096 / 8);
    engine::settings().open(dir.path()); // read back from the file
    EXPECT_EQ(PlayerPrefsController::getTypeMusic(1999), TypeSong::Ad);
    EXPECT_EQ(PlayerPrefsController::getTypeMusic(1998), TypeSong::Default);
    EXPECT_FALSE(PlayerPrefsController::firtApp());
}

class MenuMusic : public RunFixture {};

TEST_F(MenuMusic, PlayMusicSkipsTheSongLastHandedOver) {
    addSong(evenBeats(10));
    addSong(evenBeats(10));
    auto& go = rt.createObject("SoundManager");
    auto& sound = go.addComponent<SoundManager>();
    sound.dataSong = data;
    EXPECT_EQ(SoundManager::Instance(), &sound);
    // No song has the id -1, so the first PlayMusic call is never taken for a repeat.
    EXPECT_EQ(sound.idOldPlaying, -1);
    sound.PlayMusic(1, true);
    EXPECT_TRUE(sound.music->isPlaying());
    EXPECT_TRUE(sound.music->loop);
    EXPECT_EQ(sound.music->clip(), data->songs[1].audio);
    frames(60);
    const double t = sound.music->time();
    EXPECT_GT(t, 0.9);
    sound.PlayMusic(1, true); // the same song: nothing happens
    // No frame runs between the two readings, so the times must match exactly; a restart would
    // have put the clip back to 0.
    EXPECT_DOUBLE_EQ(sound.music->time(), t);
    sound.StopMusic();
    // StopMusic leaves idOldPlaying as it was, so asking for the same song again stays silent
    // until that id is reset.
    sound.PlayMusic(1, true); // still the same song, also after a stop
    EXPECT_FALSE(sound.music->isPlaying());
    EXPECT_EQ(sound.idOldPlaying, 1);
    sound.idOldPlaying = -1; // the song list does this when it starts
    sound.PlayMusic(1, false);
    EXPECT_TRUE(sound.music->isPlaying());
    EXPECT_DOUBLE_EQ(sound.music->time(), 0);
    EXPECT_FALSE(sound.music->loop);
    // It survives a scene load.
    rt.loadScene(1);
    EXPECT_EQ(SoundManager::Instance(), &sound);
}

// A sound file cut short (its second half lost) is refused, OGG Vorbis and FLAC alike: the song
// shows as damaged with the reason, found at start-up where the file's own length tells (OGG
// Vorbis) or when it is decoded where only the header does (FLAC), and the whole song plays.
TEST_F(Catalogue, AudioCutShortMarksTheSongDamagedWithTheReason) {
    const char* bin = std::getenv("PITCHRUN_BIN_DIR");
    const auto whole =
        std::filesystem::path(bin ? bin : ".") / "assets" / "audio" / "demo_solo.ogg";
    if (!std::filesystem::exists(whole)) GTEST_SKIP() << whole << " is not rendered";
    const auto folder = dir.path() / "assets";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(whole, folder / "whole.ogg");
    std::string error;
    const auto pcm = engine::decodeAudioFile(whole, error);
    ASSERT_TRUE(pcm) << error;
    // Frames over rate gives seconds: 441,000 frames at 44,100 a second are 10 s. All three
    // entries carry this full length, so only the cut files disagree with it.
    const double length = static_cast<double>(pcm->frames()) / pcm->rate;
    {
        SF_INFO info{};
        info.samplerate = pcm->rate;
        info.channels = pcm->channels;
        info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
        SNDFILE* sf = sf_open((folder / "cut.flac").c_str(), SFM_WRITE, &info);
        ASSERT_NE(sf, nullptr);
        // The count is in frames, each holding one sample per channel, not in single samples.
        sf_writef_float(sf, pcm->samples.data(), static_cast<sf_count_t>(pcm->frames()));
        // Closing completes the file and its header, so this must come before the file is cut in
        // half below.
        sf_close(sf);
    }
    auto cutInHalf = [](const std::filesystem::path& from, const std::filesystem::path& to) {
        const auto size = std::filesystem::file_size(from);
        std::ifstream in(from, std::ios::binary);
        std::vector<char> bytes(size / 2);
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Only the bytes really read are written, and the temporary stream closes at the end of
        // the statement, so the copy is complete on return.
        std::ofstream(to, std::ios::binary).write(bytes.data(), in.gcount());
    };
    cutInHalf(whole, folder / "cut.ogg");
    // Despite its name cut.flac is still whole here; cut_flac.flac is the half that the catalogue
    // refers to.
    cutInHalf(folder / "cut.flac", folder / "cut_flac.flac");
    auto song = [&](int id, const char* file) {
        return std::string(R"({"id": )") + std::to_string(id) +
               R"(, "s_Name": "S", "name_bin": "s", "distanceBeat": 0.3, "typeSong": "Default",
               "s_TimeBeat": "1#2#3#4#5", "audio": ")" +
               file + R"(", "audio_length": )" + std::to_string(length) + "}";
    };
    auto data = DataSong::Parse(R"({"songs": [)" + song(0, "cut.ogg") + "," +
                                    song(1, "cut_flac.flac") + "," + song(2, "whole.ogg") + "]}",
                                "test", folder);
    data->ResolveAudio({folder});
    EXPECT_FALSE(data->songs[0].audio);
    EXPECT_NE(data->songs[0].audioError.find("cut.ogg is cut short"), std::string::npos)
        << data->songs[0].audioError;
    ASSERT_TRUE(data->songs[2].audio) << data->songs[2].audioError;
    EXPECT_TRUE(data->songs[2].audio->pcm());
    // The FLAC header still gives the whole length: decoding finds the loss.
    if (data->songs[1].audio) {
        // This copy keeps the clip alive while MarkDamaged takes it away from the song.
        const auto clip = data->songs[1].audio;
        std::string why;
        EXPECT_FALSE(clip->decode(&why));
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(clip->damage(), why);
        data->MarkDamaged(clip.get(), clip->damage());
    }
    // Whether the loss was found by ResolveAudio or by the decoding above, the song ends in the
    // same state: no audio, and a reason naming the file.
    EXPECT_FALSE(data->songs[1].audio);
    EXPECT_NE(data->songs[1].audioError.find("cut_flac.flac"), std::string::npos)
        << data->songs[1].audioError;
    // Marking one song as damaged must not touch the others.
    EXPECT_TRUE(data->songs[2].audio);
}
