// The beat timeline built from a song's beat text, its counts, the music transport, songs that
// cannot be played, and the trace line format.
#include "run_fixture.h"

using namespace playtest;

namespace {

class Timeline : public RunFixture {};

// Later beats that keep every example playable (five beats at least).
const std::string kTail = "#5#6#7#8#9";

} // namespace

TEST_F(Timeline, BeatsCloserThanTheSpacingAreDropped) {
    struct Case {
        std::string text;
        float spacing;
        std::vector<float> kept;
    } cases[] = {
        // 0.3 is less than 0.4 after time 0; 0.5 (>= 0.4) and 1.2 (0.7 later) are kept.
        {"0.3#0.5#1.2" + kTail, 0.4f, {0.5f, 1.2f, 5, 6, 7, 8, 9}},
        // Exactly the spacing after the last kept beat is kept; 1.1 is 0.3 after 0.8.
        {"0.4#0.8#1.1" + kTail, 0.4f, {0.4f, 0.8f, 5, 6, 7, 8, 9}},
        // Gaps written as exactly the spacing are kept though their floats come out a little
        // short (3.6f - 3.3f is 0.2999992f, 42.6f - 42.3f 0.2999992f); a gap a millisecond
        // short of it is dropped all the same.
        {"3.3#3.6#3.9#20.1#20.4#42.3#42.6#42.899",
         0.3f,
         {3.3f, 3.6f, 3.9f, 20.1f, 20.4f, 42.3f, 42.6f}},
        {"0.25#0.5#0.749#1#1.25" + kTail, 0.25f, {0.25f, 0.5f, 1, 1.25f, 5, 6, 7, 8, 9}},
        // A time before the last kept one is dropped.
        {"1#0.5#2" + kTail, 0.3f, {1, 2, 5, 6, 7, 8, 9}},
        // Spacing 0 keeps every time not before the last kept one, and drops negative times.
        {"-1#0#0#2#1.5" + kTail, 0.0f, {0, 0, 2, 5, 6, 7, 8, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        data->songs.clear();
        addSong(c.text, c.spacing);
        loadRun();
        ControlMusic& m = music();
        ASSERT_TRUE(m.playable()) << m.error();
        EXPECT_EQ(m.BitMusic, c.kept);
        ASSERT_EQ(m.BitDistance.size(), c.kept.size());
        float sum = 0;
        for (size_t i = 0; i < c.kept.size(); ++i) {
            sum += m.BitDistance[i];
            EXPECT_NEAR(sum, c.kept[i], 1e-5); // gaps add up to the beat times
        }
        EXPECT_EQ(m.totalBeat, static_cast<int>(c.kept.size()));
    }
}

TEST_F(Timeline, CountsFollowTheNumberOfBeats) {
    struct Case {
        int beats, beatGod, sodaLo, sodaHi; // beatSoda in [sodaLo, sodaHi]
    } cases[] = {
        {100, 33, 50, 94}, {11, 3, 5, 5}, {10, 3, 5, 5}, {9, 3, 4, 4}, {5, 1, 2, 2},
    };
    for (const auto& c : cases) {
        for (std::uint32_t seed : {1u, 2u, 3u, 4u}) {
            engine::seedRandom(seed);
            data->songs.clear();
            addSong(evenBeats(c.beats));
            loadRun();
            ControlMusic& m = music();
            ASSERT_TRUE(m.playable()) << m.error();
            EXPECT_EQ(m.totalBeat, c.beats);
            EXPECT_EQ(m.beatGod, c.beatGod);
            EXPECT_EQ(m.beatOnGod, 5);
            EXPECT_GE(m.beatSoda, c.sodaLo) << c.beats;
            EXPECT_LE(m.beatSoda, c.sodaHi) << c.beats;
        }
    }
    // The shield beat is drawn anew each time the scene loads.
    std::set<int> drawn;
    data->songs.clear();
    addSong(evenBeats(100));
    for (int i = 0; i < 12; ++i) {
        loadRun();
        drawn.insert(music().beatSoda);
    }
    EXPECT_GT(drawn.size(), 3u);
}

TEST_F(Timeline, CreatingTheSceneLoadsTheMusicButDoesNotPlayIt) {
    addSong(evenBeats(8));
    loadRun();
    frames(90);
    ControlMusic& m = music();
    ASSERT_TRUE(m.source);
    EXPECT_EQ(m.source->clip(), data->songs[0].audio);
    EXPECT_FALSE(m.source->isPlaying());
    EXPECT_EQ(m.MusicTime(), 0);
    // Transport: continue from a time, pause keeps the position, stop rewinds.
    m.ContinueMusic(2.5f);
    frames(30);
    EXPECT_NEAR(m.MusicTime(), 3.0, 1e-6);
    m.PauseMusic();
    frames(30);
    EXPECT_NEAR(m.MusicTime(), 3.0, 1e-6);
    m.PlayMusic();
    frames(6);
    EXPECT_NEAR(m.MusicTime(), 3.1, 1e-6);
    m.StopMusic();
    EXPECT_EQ(m.MusicTime(), 0);
}

TEST_F(Timeline, UnplayableSongLogsOneErrorAndReturnsToTheSongList) {
    struct Case {
        std::string text;
        bool audio;
        std::string reason;
    } cases[] = {
        {"1#2#3#4#", true, "beat text field 5 \"\" is not a number"},
        {"#1#2#3#4#5", true, "beat text field 1 \"\" is not a number"},
        {"1#2##3#4#5", true, "field 3"},
        {"1#2#3#4#x5", true, "\"x5\" is not a number"},
        {"1#2#3#4#5e1", true, "\"5e1\" is not a number"},
        {"1,5#2#3#4#5", true, "\"1,5\" is not a number"},
        {"", true, "field 1"},
        {"1#2#3#4", true, "keeps 4 beats, at least 5 are needed"},
        {"1#1.1#1.2#1.3#1.4#1.5", true, "keeps 2 beats"},
        {evenBeats(10), false, "it has no audio"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        errors.clear();
        trace.clear();
        data->songs.clear();
        Song& s = addSong(c.text, 0.25f, c.audio);
        s.s_Name = "Broken Tune";
        std::vector<std::string> told;
        game.setOnSongUnplayable([&told](const std::string& e) { told.push_back(e); });
        loadRun();
        ASSERT_EQ(errors.size(), 1u);
        const std::string& e = errors[0];
        EXPECT_EQ(e.rfind("Song 0 \"Broken Tune\" cannot be played: ", 0), 0u) << e;
        EXPECT_NE(e.find(c.reason), std::string::npos) << e;
        EXPECT_FALSE(music().playable());
        frames(1); // the first frame goes back to the song list
        EXPECT_EQ(rt.activeSceneIndex(), 1);
        EXPECT_EQ(told, (std::vector<std::string>{e}));
        EXPECT_TRUE(events("spawn").empty());
        EXPECT_EQ(errors.size(), 1u);
    }
    errors.clear();
}

TEST_F(Timeline, ChosenSongOutsideTheCatalogueIsUnplayable) {
    addSong(evenBeats(10));
    loadRun(3);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Song 3 cannot be played: the catalogue has no song with that number");
    errors.clear();
    frames(1);
    EXPECT_EQ(rt.activeSceneIndex(), 1);
}

TEST(RunTraceLine, FieldsAreJsonNumbersAndTexts) {
    RunTrace::Event e;
    e.frame = 12;
    e.t = 0.5;
    e.event = "pickup";
    e.fields[0] = RunTrace::Text("kind", "star");
    e.fields[1] = RunTrace::Text("grade", "Perfect!");
    e.fields[2] = RunTrace::Int("score", 14);
    e.fields[3] = RunTrace::Number("TimeError", -0.25);
    e.fieldCount = 4;
    EXPECT_EQ(RunTrace::ToJsonLine(e), R"({"frame":12,"t":0.5,"event":"pickup","kind":"star",)"
                                       R"("grade":"Perfect!","score":14,"TimeError":-0.25})");
    EXPECT_FALSE(RunTrace::Active());
    RunTrace::Emit("beat", {RunTrace::Int("idbit", 1)}); // no sink: nothing happens
}
