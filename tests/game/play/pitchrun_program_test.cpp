// The game as a program: pitchrun run headless as a child process on a data folder of the
// test's own, checked through its exit status, its output and its trace.
#include "engine/platform.h"
#include "engine/services_test_util.h"
#include "program_runner.h"
#include "sdk/event_log_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <sstream>
#include <thread>
#include <vector>

#include <sndfile.h>
#include <sqlite3.h>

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
    // The beats reached at the run's first death, or -1 without a death.
    static int deathIdbit(const std::vector<json>& run) {
        for (const json& e : run)
            if (e["event"] == "death") return e["idbit"];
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
        // The pick-ups by grade and the best combo; a won run took stars and smashed rows.
        EXPECT_GT(result["perfect"].get<int>(), 0);
        EXPECT_GE(result["good"].get<int>(), 0);
        EXPECT_GE(result["missed"].get<int>(), 0);
        EXPECT_GT(result["bestCombo"].get<int>(), 1);
        EXPECT_EQ(count(run, "pickup"), result["perfect"].get<int>() + result["good"].get<int>());
        // Frames only go forward, and every line has the music clock.
        for (size_t i = 1; i < run.size(); ++i) {
            EXPECT_GE(run[i]["frame"].get<long long>(), run[i - 1]["frame"].get<long long>());
            EXPECT_TRUE(run[i]["t"].is_number());
        }
    }
    EXPECT_NE(first.out.find("song 0 \"Warm-Up\": won"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("(the game's first run)"), std::string::npos);
    EXPECT_NE(first.out.find("song 3 "), std::string::npos);
    EXPECT_NE(first.out.find("rank 3 of 3 stars (by progress), high score"), std::string::npos);
    EXPECT_NE(first.out.find(", Perfect "), std::string::npos);
    EXPECT_NE(first.out.find(", best combo "), std::string::npos);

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

TEST_F(Program, DieBotDiesWithTheBeatsItIsGivenReached) {
    for (int beat : {0, 1, 7, 30}) {
        SCOPED_TRACE(beat);
        const std::string file = trace("die" + std::to_string(beat) + ".jsonl");
        ProgramRun r =
            play({"--seed", "5", "--bot", "die:" + std::to_string(beat), "--trace", file},
                 "die" + std::to_string(beat));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        auto played = runs(readTrace(file));
        ASSERT_EQ(played.size(), 2u); // the game's first run and the bot's own
        for (const auto& run : played) {
            ASSERT_EQ(count(run, "death"), 1);
            const int died = deathIdbit(run);
            // The first defender is met as its beat is reached: before it or just after,
            // as the frames fall.
            if (beat == 0)
                EXPECT_LE(died, 1);
            else
                EXPECT_EQ(died, beat);
            EXPECT_EQ(count(run, "revive_offer"), 1); // declined: no revival, then the result
            EXPECT_EQ(count(run, "revival"), 0);
            const json& result = run.back();
            ASSERT_EQ(result["event"], "result");
            EXPECT_NEAR(result["fillPersent"].get<double>(), double(died) / finalTotal(run), 1e-6);
        }
        EXPECT_NE(r.out.find("died"), std::string::npos);
    }
}

TEST_F(Program, ReviveTakesTheOfferAndTheRunGoesOnToTheWin) {
    ProgramRun r =
        play({"--seed", "5", "--bot", "die:10", "--revive", "--song", "0", "--trace", trace()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const auto& run : runs(readTrace(trace()))) {
        EXPECT_EQ(deathIdbit(run), 10);
        EXPECT_EQ(count(run, "revive_offer"), 1);
        EXPECT_EQ(count(run, "revival"), 1);
        EXPECT_EQ(count(run, "win"), 1);
    }
}

// With --revive every session ends, whatever the ad service does: a video that comes revives
// the runner, one that does not is declined once it has not come, and the run ends on its result.
TEST_F(Program, ReviveEndsTheSessionInEveryAdsMode) {
    struct Case {
        const char* ads;
        int revivals;
    } cases[] = {{"fill", 1}, {"slow", 1}, {"nofill", 0}, {"fail-init", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ads);
        const std::string file = trace(std::string(c.ads) + ".jsonl");
        ProgramRun r = play({"--seed", "3", "--song", "1", "--bot", "die:10", "--revive", "--ads",
                             c.ads, "--trace", file},
                            c.ads);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        auto played = runs(readTrace(file));
        ASSERT_EQ(played.size(), 2u);
        for (const auto& run : played) {
            EXPECT_EQ(count(run, "revive_offer"), 1);
            EXPECT_EQ(count(run, "revival"), c.revivals);
            EXPECT_EQ(run.back()["event"], "result");
        }
    }
}

// The win bot over a few songs and seeds: it wins every run (the full sweep over every song and
// twenty seeds is bench/bot_sweep.sh).
TEST_F(Program, WinBotWinsEverySongItPlays) {
    int played = 0;
    for (int song : {1, 2, 3, 8})
        for (int seed : {11, 12, 13}) {
            SCOPED_TRACE(testing::Message() << "song " << song << " seed " << seed);
            const std::string name = "w" + std::to_string(song) + "_" + std::to_string(seed);
            ProgramRun r = play({"--seed", std::to_string(seed), "--song", std::to_string(song),
                                 "--trace", trace(name + ".jsonl")},
                                name);
            ASSERT_EQ(r.exitCode, 0) << r.err;
            for (const auto& run : runs(readTrace(trace(name + ".jsonl")))) {
                EXPECT_EQ(count(run, "death"), 0);
                EXPECT_EQ(count(run, "win"), 1);
                ++played;
            }
        }
    EXPECT_EQ(played, 24);
}

// At 10 frames a second the win bot plans over each frame's whole path and plays as well as at
// 60, and the run treats both alike (a defender is tested where it moves during the frame, and
// its course is timed from the moment the runner came to the group before): the same seed wins
// at both rates, the scores of all runs together are within a tenth, and each run's within a
// fifth. A single run can differ more than the whole: a star taken or let go changes when the
// fever bar fills, and with it a whole god mode's combo (the spread of every song and 20 seeds is
// in bench/bot_sweep.sh runs with --fps 10).
TEST_F(Program, WinBotAtLongFramesScoresAsAtShortFrames) {
    int totals[2] = {};
    for (int song : {1, 3})
        for (int seed : {1, 2, 3}) {
            SCOPED_TRACE(testing::Message() << "song " << song << " seed " << seed);
            int scores[2] = {};
            for (int i = 0; i < 2; ++i) {
                const std::string fps = i == 0 ? "60" : "10";
                const std::string name =
                    "f" + fps + "_" + std::to_string(song) + "_" + std::to_string(seed);
                ProgramRun r = play({"--seed", std::to_string(seed), "--song", std::to_string(song),
                                     "--fps", fps, "--trace", trace(name + ".jsonl")},
                                    name);
                ASSERT_EQ(r.exitCode, 0) << r.err;
                const auto played = runs(readTrace(trace(name + ".jsonl")));
                ASSERT_FALSE(played.empty());
                const auto& run = played.back(); // the bot's own run
                EXPECT_EQ(count(run, "death"), 0) << fps << " fps";
                EXPECT_EQ(count(run, "win"), 1) << fps << " fps";
                scores[i] = run.back()["score"].get<int>();
                totals[i] += scores[i];
            }
            EXPECT_GT(scores[0], 0);
            EXPECT_NEAR(scores[1], scores[0], 0.2 * scores[0])
                << "60 fps " << scores[0] << ", 10 fps " << scores[1];
        }
    EXPECT_NEAR(totals[1], totals[0], 0.1 * totals[0])
        << "60 fps " << totals[0] << ", 10 fps " << totals[1];
}

// The person model wins the first song and loses some runs of the last, and its scores spread.
TEST_F(Program, AverageBotScoresSpreadAsAPlayersDo) {
    std::vector<int> scores;
    int won = 0, died = 0;
    for (const char* song : {"0", "8"})
        for (int seed = 1; seed <= 4; ++seed) {
            const std::string name = std::string("a") + song + "_" + std::to_string(seed);
            ProgramRun r = play({"--seed", std::to_string(seed), "--song", song, "--bot", "average",
                                 "--trace", trace(name + ".jsonl")},
                                name);
            ASSERT_EQ(r.exitCode, 0) << r.err;
            for (const auto& run : runs(readTrace(trace(name + ".jsonl")))) {
                const json& result = run.back();
                scores.push_back(result["score"].get<int>());
                (count(run, "win") ? won : died) += 1;
            }
        }
    EXPECT_GT(won, 0);
    EXPECT_GT(died, 0);
    EXPECT_GT(*std::max_element(scores.begin(), scores.end()),
              *std::min_element(scores.begin(), scores.end()) + 10);
}

// The same seed records the same events, in the same order (their times aside): the analytics
// stand-in completes in game time.
TEST_F(Program, TheSameSeedRecordsTheSameEvents) {
    std::vector<std::vector<std::string>> rows;
    for (const char* data : {"e1", "e2", "e3"}) {
        ASSERT_EQ(play({"--seed", "7"}, data).exitCode, 0);
        testutil::EventLogRows log(dir / data / "events.db");
        std::vector<std::string> r;
        for (const auto& e : log.events())
            r.push_back(e.backend + "|" + e.name + "|" + e.params);
        for (const auto& c : log.calls())
            r.push_back(c.sdk + "|" + c.call + "|" + c.args);
        rows.push_back(std::move(r));
    }
    EXPECT_GT(rows[0].size(), 10u);
    EXPECT_EQ(rows[0], rows[1]);
    EXPECT_EQ(rows[0], rows[2]);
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
    // in the game's files); song 1 is the one asked for.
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

TEST_F(Program, ASongWithFlacAudioIsPlayed) {
    // A 6 s stereo tone as FLAC, beside the catalogue; song 1 is the one asked for.
    {
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 2;
        info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
        SNDFILE* sf = sf_open((dir / "tune.flac").c_str(), SFM_WRITE, &info);
        ASSERT_NE(sf, nullptr) << sf_strerror(nullptr);
        std::vector<float> samples(2 * 44100 * 6);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = 0.3f * static_cast<float>(std::sin(static_cast<double>(i / 2) * 0.0627));
        sf_writef_float(sf, samples.data(), 44100 * 6);
        sf_close(sf);
    }
    const auto file = dir / "flac_songs.json";
    testutil::writeFile(file, R"({"songs": [
        {"id": 0, "s_Name": "First", "name_bin": "f", "distanceBeat": 0.3, "typeSong": "Default",
         "s_TimeBeat": "1#1.5#2#2.5#3#3.5#4", "audio": "audio/demo_solo.ogg", "audio_length": 10},
        {"id": 1, "s_Name": "Tone", "name_bin": "t", "distanceBeat": 0.3, "typeSong": "Default",
         "s_TimeBeat": "1#1.5#2#2.5#3#3.5#4", "audio": "tune.flac", "audio_length": 6}]})");
    ProgramRun r = play({"--catalogue", file.string(), "--song", "1", "--seed", "1", "--trace",
                         trace("flac.jsonl")},
                        "flac");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    int beats = 0;
    bool started = false;
    for (const json& e : readTrace(trace("flac.jsonl"))) {
        if (e["event"] == "start" && e["song"] == 1) started = true;
        beats += started && e["event"] == "beat";
    }
    EXPECT_TRUE(started);
    EXPECT_EQ(beats, 7);
}

// --offset moves the music clock of the session's runs, whole from the first beat: the runner
// keeps step with the clock (no beat reads a timing error), so a negative offset, which holds
// the clock back, sets the runner off that much later, and a positive one, which runs it ahead
// of the sound, starts the sound that much later (a lead-in of silence) with the runner setting
// off as without it.
TEST_F(Program, OffsetMovesTheMusicClockOfTheRun) {
    struct FirstBeats {
        std::vector<double> errors;
        double frame = 0; // the frame the first beat was reached on
    };
    auto firstBeats = [&](const std::vector<std::string>& extra, const std::string& name) {
        std::vector<std::string> args = {"--seed", "4",       "--song",
                                         "0",      "--trace", trace(name + ".jsonl")};
        args.insert(args.end(), extra.begin(), extra.end());
        EXPECT_EQ(play(args, name).exitCode, 0);
        FirstBeats b;
        for (const json& e : readTrace(trace(name + ".jsonl")))
            if (e["event"] == "beat" && b.errors.size() < 2) {
                if (b.errors.empty()) b.frame = e["frame"];
                b.errors.push_back(e["TimeError"]);
            }
        return b;
    };
    const FirstBeats plain = firstBeats({}, "plain");
    const FirstBeats late = firstBeats({"--offset", "-250"}, "late");
    const FirstBeats early = firstBeats({"--offset", "120"}, "early");
    ASSERT_EQ(plain.errors.size(), 2u);
    ASSERT_EQ(late.errors.size(), 2u);
    ASSERT_EQ(early.errors.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_NEAR(late.errors[i], plain.errors[i], 0.005) << i;
        EXPECT_NEAR(early.errors[i], plain.errors[i], 0.005) << i;
    }
    EXPECT_NEAR(late.frame - plain.frame, 15, 1); // 250 ms at 60 frames a second
    EXPECT_NEAR(early.frame, plain.frame, 1);
    const auto& again = firstBeats({}, "again").errors;
    ASSERT_EQ(again.size(), 2u);
    EXPECT_NEAR(again[0], plain.errors[0], 1e-6);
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
        {{"--bot", "die:5000", "--song", "1"}, "--bot die:5000: song 1 has"},
        {{"--seed", "abc"}, "--seed"},
        {{"--fps", "nan"}, "--fps: nan is not a number from 1 to 1000"},
        {{"--fps", "abc"}, "--fps: abc is not a number from 1 to 1000"},
        {{"--song", "-1"}, "--song: -1 is not a whole number of 0 or more"},
        {{"--seed", "-1"}, "--seed: -1 is not a whole number from 0 to 4294967295"},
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
        {"quality 2", "console> quality 2\nQuality now set to: Simple (2)\n"},
        {"nosuchcommand", "console> nosuchcommand\nUnknown command \"nosuchcommand\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ProgramRun r = play({"--seed", "1", "--song", "0", "--console", c.line});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out.rfind(c.printed, 0), 0u) << r.out; // printed first, before the runs
    }
}

TEST_F(Program, HelpNamesTheDefaultDataFolder) {
    ProgramRun r = runPitchrun({"--help"}, dir.path());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("default: " + engine::defaultPersistentDataPath().string() + ")"),
              std::string::npos)
        << r.out;
}

TEST_F(Program, TraceDashWritesTheTraceToStandardOutput) {
    ProgramRun r = play({"--seed", "2", "--trace", "-"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "-"));
    // Standard output is the trace alone; the result line went to standard error.
    std::istringstream lines(r.out);
    std::string line;
    int events = 0;
    while (std::getline(lines, line)) {
        ++events;
        EXPECT_FALSE(json::parse(line, nullptr, false).is_discarded()) << line;
    }
    EXPECT_GT(events, 100);
    EXPECT_NE(r.err.find("song 0 \"Warm-Up\": won"), std::string::npos) << r.err;
}

TEST_F(Program, ALogFileThatCannotBeOpenedSendsTheLogToStandardError) {
    std::filesystem::create_directories(dir / "data" / "pitchrun.log");
    ProgramRun r = play({"--seed", "1"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string notice = "; the log goes to standard error only";
    const size_t at = r.err.find(notice);
    ASSERT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(notice, at + 1), std::string::npos) << "said more than once";
    EXPECT_NE(r.err.find("pitchrun.log"), std::string::npos);
    EXPECT_NE(r.out.find("won"), std::string::npos);
}

TEST_F(Program, ASettingsStoreThatCannotBeWrittenStopsTheGame) {
    ASSERT_EQ(play({"--seed", "1"}).exitCode, 0);
    std::filesystem::create_directories(dir / "data" / "settings.db-shm");
    ProgramRun r = play({"--seed", "1"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("settings.db: it cannot be written"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

// The number in "... is in use by process N", or 0.
int ownerNamed(const std::string& err) {
    const std::string words = "is in use by process ";
    const size_t at = err.find(words);
    return at == std::string::npos ? 0 : std::atoi(err.c_str() + at + words.size());
}

TEST_F(Program, ASecondGameOnTheSameDataFolderIsRefusedAndNamesTheFirst) {
    const auto data = (dir / "data").string();
    const int first = startPitchrun(
        {"--headless", "--data-dir", data, "--seed", "1", "--runs", "100000"}, dir.path(), "first");
    ASSERT_GT(first, 0);
    // Wait until the first game holds the folder.
    const auto lockFile = dir / "data" / "pitchrun.lock";
    for (int i = 0; i < 500 && testutil::readFile(lockFile) != std::to_string(first) + "\n"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ProgramRun second = play({"--seed", "2"});
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_EQ(ownerNamed(second.err), first) << second.err;
    EXPECT_NE(second.err.find("the data folder " + data), std::string::npos) << second.err;
    EXPECT_EQ(second.out, "");
    // A killed game leaves no lock behind.
    kill(first, SIGKILL);
    EXPECT_EQ(waitPitchrun(first, dir.path(), "first").exitCode, 128 + SIGKILL);
    EXPECT_EQ(play({"--seed", "2"}).exitCode, 0);
}

TEST_F(Program, GamesStartedTogetherOnOneFolderLoseNothingTheyReported) {
    const auto data = (dir / "data").string();
    constexpr int kGames = 4;
    int pids[kGames];
    for (int i = 0; i < kGames; ++i)
        pids[i] = startPitchrun({"--headless", "--data-dir", data, "--seed", std::to_string(i),
                                 "--runs", "30", "--song", "0"},
                                dir.path(), std::to_string(i));
    int played = 0, best = 0;
    for (int i = 0; i < kGames; ++i) {
        SCOPED_TRACE(i);
        ProgramRun r = waitPitchrun(pids[i], dir.path(), std::to_string(i));
        if (r.exitCode == 0) {
            ++played;
            EXPECT_EQ(r.err.find("Event log write failed"), std::string::npos) << r.err;
            // Every reported score counts towards the stored high score.
            std::istringstream lines(r.out);
            std::string line;
            while (std::getline(lines, line)) {
                const size_t at = line.find(", score ");
                ASSERT_NE(at, std::string::npos) << line;
                best = std::max(best, std::atoi(line.c_str() + at + 8));
            }
        } else {
            EXPECT_EQ(r.exitCode, 1);
            const int owner = ownerNamed(r.err);
            EXPECT_TRUE(std::count(pids, pids + kGames, owner) == 1 && owner != pids[i]) << r.err;
            EXPECT_EQ(r.out, "");
        }
    }
    EXPECT_GE(played, 1);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "data" / "settings.db").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT value FROM settings WHERE key = 'HigScore0'", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), best);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

// The stored "total_time" (seconds in the foreground, summed over launches) grows with every
// launch that plays.
TEST_F(Program, TotalTimeGrowsWithEveryLaunchThatPlays) {
    const auto totalTime = [&] {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open((dir / "data" / "settings.db").c_str(), &db), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT value FROM settings WHERE key = 'total_time'", -1, &st,
                           nullptr);
        const double value = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_double(st, 0) : -1;
        sqlite3_finalize(st);
        sqlite3_close(db);
        return value;
    };
    ASSERT_EQ(play({"--seed", "1", "--runs", "2"}).exitCode, 0);
    const double first = totalTime();
    EXPECT_GT(first, 0.0);
    ASSERT_EQ(play({"--seed", "2", "--runs", "2"}).exitCode, 0);
    EXPECT_GT(totalTime(), first);
}

} // namespace
} // namespace playtest
