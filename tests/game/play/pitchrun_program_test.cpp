// The game as a program: pitchrun run headless as a child process on a data folder of the
// test's own, checked through its exit status, its output and its trace.
#include "engine/services_test_util.h"
#include "program_runner.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace playtest {
namespace {

using nlohmann::json;

class Program : public ::testing::Test {
protected:
    testutil::TempDir dir;

    ProgramRun play(std::vector<std::string> args, const std::string& data = "data") {
        args.insert(args.begin(), {"--headless", "--data-dir", (dir / data).string()});
        return runPitchrun(args, dir.path());
    }
    std::string trace(const std::string& name = "trace.jsonl") { return (dir / name).string(); }
    // The events of each run scene: from the first event after the previous result (the new
    // scene places its groups before the run starts) to its own result.
    static std::vector<std::vector<json>> runs(const std::vector<json>& events) {
        std::vector<std::vector<json>> out;
        bool open = false;
        for (const json& e : events) {
            if (!open) out.emplace_back();
            open = e["event"] != "result";
            out.back().push_back(e);
        }
        if (!out.empty() && out.back().back()["event"] != "result") out.pop_back(); // unfinished
        return out;
    }
    static const json& startOf(const std::vector<json>& run) {
        for (const json& e : run)
            if (e["event"] == "start") return e;
        ADD_FAILURE() << "a run without a start event";
        return run.front();
    }
    // The run's beat count at its end (god mode may delete a beat).
    static int finalTotal(const std::vector<json>& run) {
        int total = startOf(run)["totalBeat"];
        for (const json& e : run)
            if (e["event"] == "god_on") total = e["totalBeat"];
        return total;
    }
    static int count(const std::vector<json>& run, const std::string& event) {
        return static_cast<int>(std::count_if(run.begin(), run.end(),
                                              [&](const json& e) { return e["event"] == event; }));
    }
    // The beat reached last before the run's death, or -1 without a death.
    static int deathBeat(const std::vector<json>& run) {
        int beat = -1;
        for (const json& e : run) {
            if (e["event"] == "beat") beat = e["idbit"];
            if (e["event"] == "death") return beat;
        }
        return -1;
    }
};

TEST_F(Program, FirstLaunchPlaysSongZeroThenTheBotsSongAndLaterLaunchesGoToTheList) {
    ProgramRun first = play({"--seed", "3", "--song", "3", "--trace", trace()});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    auto played = runs(readTrace(trace()));
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(startOf(played[0])["song"], 0);
    EXPECT_EQ(startOf(played[1])["song"], 3);
    for (const auto& run : played) {
        const json& start = startOf(run);
        for (const char* key : {"frame", "t", "totalBeat", "beatGod", "beatSoda"})
            EXPECT_TRUE(start.contains(key)) << key;
        int lastBeat = -1;
        for (const json& e : run)
            if (e["event"] == "beat") lastBeat = e["idbit"];
        EXPECT_EQ(lastBeat, finalTotal(run) - 1); // the bot reaches the last beat
        EXPECT_EQ(count(run, "win"), 1);
        const json& result = run.back();
        ASSERT_EQ(result["event"], "result");
        EXPECT_EQ(result["fillPersent"], 1.0);
        EXPECT_EQ(result["rank"], 3);
        EXPECT_GE(result["highScore"].get<int>(), result["score"].get<int>());
        // Frames only go forward, and every line has the music clock.
        for (size_t i = 1; i < run.size(); ++i) {
            EXPECT_GE(run[i]["frame"].get<long long>(), run[i - 1]["frame"].get<long long>());
            EXPECT_TRUE(run[i]["t"].is_number());
        }
    }
    EXPECT_NE(first.out.find("song 0 \"Warm-Up\": won"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("(the game's first run)"), std::string::npos);
    EXPECT_NE(first.out.find("song 3 "), std::string::npos);
    EXPECT_NE(first.out.find("rank 3, high score"), std::string::npos);

    // The first run reached god mode, so its hint was shown: the next launch goes to the list.
    ProgramRun second = play({"--seed", "4", "--song", "1", "--trace", trace("second.jsonl")});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    auto again = runs(readTrace(trace("second.jsonl")));
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(startOf(again[0])["song"], 1);
}

TEST_F(Program, TheSameSeedPlaysTheSameRunFrameForFrame) {
    ASSERT_EQ(play({"--seed", "11", "--song", "8", "--trace", trace("a.jsonl")}, "a").exitCode, 0);
    ASSERT_EQ(play({"--seed", "11", "--song", "8", "--trace", trace("b.jsonl")}, "b").exitCode, 0);
    ASSERT_EQ(play({"--seed", "12", "--song", "8", "--trace", trace("c.jsonl")}, "c").exitCode, 0);
    const std::string a = testutil::readFile(dir / "a.jsonl");
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, testutil::readFile(dir / "b.jsonl"));
    EXPECT_NE(a, testutil::readFile(dir / "c.jsonl")); // another seed lays the groups out anew
}

TEST_F(Program, DieBotRunsIntoTheDefenderOfTheBeatItIsGiven) {
    for (int beat : {0, 7, 30}) {
        SCOPED_TRACE(beat);
        const std::string file = trace("die" + std::to_string(beat) + ".jsonl");
        ProgramRun r =
            play({"--seed", "5", "--bot", "die:" + std::to_string(beat), "--trace", file},
                 "die" + std::to_string(beat));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        auto played = runs(readTrace(file));
        ASSERT_EQ(played.size(), 2u); // the game's first run and the bot's own
        for (const auto& run : played) {
            EXPECT_EQ(deathBeat(run), beat);
            EXPECT_EQ(count(run, "revive_offer"), 1); // declined: no revival, then the result
            EXPECT_EQ(count(run, "revival"), 0);
            const json& result = run.back();
            ASSERT_EQ(result["event"], "result");
            const int total = finalTotal(run);
            EXPECT_NEAR(result["fillPersent"].get<double>(), double(beat + 1) / total, 1e-6);
        }
        EXPECT_NE(r.out.find("died"), std::string::npos);
    }
}

TEST_F(Program, ReviveTakesTheOfferAndTheRunGoesOnToTheWin) {
    ProgramRun r =
        play({"--seed", "5", "--bot", "die:10", "--revive", "--song", "0", "--trace", trace()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const auto& run : runs(readTrace(trace()))) {
        EXPECT_EQ(deathBeat(run), 10);
        EXPECT_EQ(count(run, "revive_offer"), 1);
        EXPECT_EQ(count(run, "revival"), 1);
        EXPECT_EQ(count(run, "win"), 1);
    }
}

TEST_F(Program, RunsReplayFromTheResultPanel) {
    ProgramRun r = play({"--seed", "2", "--song", "3", "--runs", "3", "--trace", trace()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto played = runs(readTrace(trace()));
    ASSERT_EQ(played.size(), 4u); // the first launch's own run, then three of the bot's
    for (size_t i = 1; i < played.size(); ++i)
        EXPECT_EQ(startOf(played[i])["song"], 3);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 4);
}

TEST_F(Program, SongsThatCannotBePlayedEndTheProgramWithTheirMessage) {
    // Song 0, which a first launch plays by itself, uses a demo song's rendered audio (found
    // beside the program); song 1 is the one asked for.
    testutil::writeFile(dir / "broken.ogg", "not a sound file");
    struct Case {
        const char* name;
        const char* firstSongBeats;
        const char* secondSongAudio; // JSON
        const char* message;
    };
    const Case cases[] = {
        {"beat text that does not parse", "0.5#1.0#x#2.0", "null", "\"Broken\""},
        {"a song without audio on the list", "1#1.5#2#2.5#3#3.5#4", "null",
         "song 1 \"Silent\" has no audio"},
        {"a song whose audio file is missing", "1#1.5#2#2.5#3#3.5#4", "\"audio/gone.ogg\"",
         "song 1 \"Silent\" has no audio and cannot be played: audio file audio/gone.ogg is "
         "missing"},
        {"a song whose audio file does not decode", "1#1.5#2#2.5#3#3.5#4", "\"broken.ogg\"",
         "broken.ogg is not an OGG Vorbis file"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir / ("songs" + std::to_string(++n) + ".json");
        testutil::writeFile(file, std::string(R"({"songs": [
            {"id": 0, "s_Name": "Broken", "name_bin": "b", "distanceBeat": 0.3, "typeSong": "Default",
             "s_TimeBeat": ")") + c.firstSongBeats +
                                      R"(", "audio": "audio/demo_solo.ogg", "audio_length": 10},
            {"id": 1, "s_Name": "Silent", "name_bin": "s", "distanceBeat": 0.3, "typeSong": "Default",
             "s_TimeBeat": "1#2#3#4#5#6", "audio": )" +
                                      c.secondSongAudio + R"(, "audio_length": 10}]})");
        const std::string traceFile = trace("t" + std::to_string(n) + ".jsonl");
        ProgramRun r =
            play({"--catalogue", file.string(), "--song", "1", "--seed", "1", "--trace", traceFile},
                 "d" + std::to_string(n));
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Nothing of song 1 was started.
        for (const json& e : readTrace(traceFile))
            EXPECT_TRUE(e["event"] != "start" || e["song"] == 0) << e.dump();
    }
}

// --offset moves the music clock of the session's runs: the run's first beats are reached with the
// clock that much further on (the timing correction then brings the runner back in step).
TEST_F(Program, OffsetMovesTheMusicClockOfTheRun) {
    auto firstBeatErrors = [&](const std::vector<std::string>& extra, const std::string& name) {
        std::vector<std::string> args = {"--seed", "4",       "--song",
                                         "0",      "--trace", trace(name + ".jsonl")};
        args.insert(args.end(), extra.begin(), extra.end());
        EXPECT_EQ(play(args, name).exitCode, 0);
        std::vector<double> errors;
        for (const json& e : readTrace(trace(name + ".jsonl")))
            if (e["event"] == "beat" && errors.size() < 2) errors.push_back(e["TimeError"]);
        return errors;
    };
    const auto plain = firstBeatErrors({}, "plain");
    const auto late = firstBeatErrors({"--offset", "-250"}, "late");
    const auto early = firstBeatErrors({"--offset", "120"}, "early");
    ASSERT_EQ(plain.size(), 2u);
    ASSERT_EQ(late.size(), 2u);
    ASSERT_EQ(early.size(), 2u);
    EXPECT_NEAR(late[0] - plain[0], -0.25, 0.02);
    EXPECT_NEAR(early[0] - plain[0], 0.12, 0.02);
    // Not stored: the next session without the option plays as before.
    const auto again = firstBeatErrors({}, "late");
    ASSERT_EQ(again.size(), 2u);
    EXPECT_NEAR(again[0], plain[0], 1e-6);
}

TEST_F(Program, BadOptionsAreRefusedWithAClearMessage) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"--song", "99"}, "--song 99"},
        {{"--song", "-1"}, "--song"},
        {{"--offset", "700"}, "--offset 700: the audio offset must lie within -600 and 600 ms"},
        {{"--offset", "soon"}, "--offset"},
        {{"--fps", "0"}, "--fps"},
        {{"--runs", "0"}, "--runs"},
        {{"--bot", "lose"}, "--bot"},
        {{"--seed", "abc"}, "--seed"},
        {{"--catalogue", "/nonexistent/songs.json"}, "/nonexistent/songs.json"},
        {{"--trace", "/nonexistent/dir/t.jsonl"}, "--trace"},
        {{"--ads", "sometimes"}, "--ads"},
        {{"--no-such-option"}, "--no-such-option"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ProgramRun r = play(c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE((r.err + r.out).find(c.message), std::string::npos) << r.err << r.out;
        EXPECT_FALSE(std::filesystem::exists(dir / "data" / "settings.db"));
    }
}

TEST_F(Program, ConsoleRunsOneCommandLineAtStartUpAndPrintsItsResult) {
    struct Case {
        std::string line, printed;
    };
    const Case cases[] = {
        {"quality 2", "console> quality 2\nQuality now set to: Medium (2)\n"},
        {"nosuchcommand", "console> nosuchcommand\nUnknown command \"nosuchcommand\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ProgramRun r = play({"--seed", "1", "--song", "0", "--console", c.line});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out.rfind(c.printed, 0), 0u) << r.out; // printed first, before the runs
    }
}

} // namespace
} // namespace playtest
