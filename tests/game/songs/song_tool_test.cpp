// pitchrun-content add, list and remove run as the program: what they print and their exit
// status.
#include "game/content/content_test_support.h"
#include "tests/game/songs/song_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using content_test::ToolRun;

// Runs the built command-line program as a separate process and checks its standard output,
// standard error, exit status and the files it leaves. Each test gets its own fixture with a
// temporary folder that holds the input files and the program's data folder, so songs added by one
// run are there for the next run of the same test. Most runs go through a shell and are waited
// for. The test of a stopped add forks instead, since it needs the process id to send a signal
// while the work is under way.
fs::path toolPath() {
    return content_test::contentToolPath();
}

class SongTool : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping here also keeps the test body from running, so a build without the program
        // reports skips, not failures.
        if (!fs::exists(toolPath())) GTEST_SKIP() << "pitchrun-content is not built";
        content_test::writeBytes(dir_ / "band.mid", songs_test::bandMidi(120, 4));
    }
    // `args` starts with the subcommand and is pasted into a shell line, so paths and titles in it
    // need their own quotes. Standard error goes to a file that each run overwrites and that is
    // read back once the command has ended.
    ToolRun run(const std::string& args) {
        const fs::path err = dir_ / "stderr";
        const auto r =
            content_test::runCommand("'" + toolPath().string() + "' " + args + " --data-dir '" +
                                     (dir_ / "data").string() + "' 2>'" + err.string() + "'");
        return {r.status, r.out, content_test::readText(err)};
    }
    std::string at(const std::string& name) { return "'" + (dir_ / name).string() + "'"; }
    content_test::TempDir dir_;
};

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace

TEST_F(SongTool, AddWarnsOfNotesInNoBandUnlessTheDrumsGiveTheBeats) {
    ToolRun r = run("add " + at("band.mid") + " --title 'Band'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.out, "warning: 76 notes lie in no band and count as Easy")) << r.out;
    EXPECT_TRUE(has(r.out, "beats found: 16\n")) << r.out;
    EXPECT_TRUE(has(r.out, "beat level: the notes on every quarter note\n")) << r.out;
    EXPECT_TRUE(has(r.out, "tempo: 120.0 bpm\n")) << r.out;

    r = run("add " + at("band.mid") + " --title 'Band drums' --markers auto --distance 0.25");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(has(r.out, "warning")) << r.out;
    // One string spans both lines, so this also checks that the thinning line directly follows the
    // count.
    EXPECT_TRUE(has(r.out, "beats found: 16\nkept after thinning: 15 (distanceBeat 0.25 s)\n"))
        << r.out;
    EXPECT_TRUE(has(r.out, "length: 0:10 (10.0 s)\n")) << r.out;

    r = run("list");
    ASSERT_EQ(r.status, 0) << r.err;
    // This song was added without --distance and is listed with 0.3 s; the next one shows the 0.25
    // s it was given.
    EXPECT_TRUE(has(r.out, "band\tBand\t15\t0.3 s\t120.0 bpm\t0:10\n")) << r.out;
    EXPECT_TRUE(has(r.out, "band_drums\tBand drums\t15\t0.25 s\t120.0 bpm\t0:10\n")) << r.out;

    r = run("remove band");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "removed band\n");
    // The second removal fails only if the first one really took the song out of the stored list.
    r = run("remove band");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(r.err, "pitchrun-content: no song \"band\" among the player's songs")) << r.err;
}

TEST_F(SongTool, BadInputIsOneMessageAndExitStatus1) {
    content_test::writeBytes(dir_ / "text.wav", {'h', 'e', 'l', 'l', 'o'});
    const struct {
        std::string args;
        std::string message;
    } cases[] = {
        {"add " + at("text.wav") + " --title T",
         "text.wav: not an audio file this tool can decode"},
        {"add " + at("band.mid") + " --title T --difficulty Hardest", "unknown difficulty"},
        {"add " + at("band.mid") + " --title T --markers drums", "--markers takes only \"auto\""},
        {"add " + at("band.mid") + " --title T --difficulty Normal", "no notes in the Normal band"},
        {"add " + at("band.mid") + " --title '  '", "a title (--title) that is not blank"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(has(r.err, "pitchrun-content: ")) << r.err;
        EXPECT_TRUE(has(r.err, c.message)) << r.err;
        // The cases share one data folder, so a song index written by any refused add fails this
        // check.
        EXPECT_FALSE(fs::exists(dir_ / "data/songs/songs.json"));
    }
    const ToolRun r = run("list");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(has(r.out, "no songs of your own")) << r.out;
}

namespace {

// Every file under `dir` but the songs folder's lock file.
std::vector<std::string> leftIn(const fs::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    // The data folder may not exist yet, and the directory iterator below would throw on a missing
    // folder.
    if (!fs::exists(dir, ec)) return out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file() && e.path().filename() != ".lock")
            out.push_back(fs::relative(e.path(), dir).string());
    return out;
}

} // namespace

TEST_F(SongTool, AStoppedAddLeavesNothingBehindAndSaysItsStepsOnePerLine) {
    // Five minutes of clicks: long enough to be stopped while it works (the beat tracker
    // takes well under a second for two minutes, less than a loaded machine may take to
    // deliver the signal).
    std::vector<float> mono =
        songs_test::clickTrack(songs_test::clickTimes(0.5, 120, 590), 300, 44100);
    ASSERT_TRUE(songs_test::writeWav(dir_ / "long.wav", mono, 44100));
    // A private temporary folder, so that any file seen in it comes from the program under test.
    const fs::path temp = dir_ / "tmp";
    fs::create_directories(temp);
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            setenv("TMPDIR", temp.c_str(), 1);
            const std::string file = (dir_ / "long.wav").string(), data = (dir_ / "data").string();
            // No shell takes part, so the paths go unquoted and `pid` is the program itself, which
            // is what the signal must reach.
            execl(toolPath().c_str(), "pitchrun-content", "add", file.c_str(), "--title", "Long",
                  "--data-dir", data.c_str(), static_cast<char*>(nullptr));
            // Reached only if execl fails; _exit ends the copied test process without running its
            // exit handlers or flushing its buffers twice.
            _exit(127);
        }
        // Stopped once its encoder's temporary file is there.
        for (int i = 0; i < 1000 && leftIn(temp).empty(); ++i)
            usleep(5000);
        // The wait gives up after 1000 polls 5 ms apart, about 5 s, so it may have ended without
        // any file appearing.
        EXPECT_FALSE(leftIn(temp).empty()) << "the add never started its work";
        kill(pid, signal);
        int status = 0;
        // Blocks until the process is gone, so the folder checks below can't race with its
        // cleanup.
        waitpid(pid, &status, 0);
        // The process must die of the signal itself: cleaning up and then exiting with a status
        // such as 143 would fail here.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(leftIn(temp), std::vector<std::string>{});
        EXPECT_EQ(leftIn(dir_ / "data"), std::vector<std::string>{});
    }
    // Not on a terminal: one line per step on standard error.
    const ToolRun r = run("add " + at("long.wav") + " --title Long");
    ASSERT_EQ(r.status, 0) << r.err;
    // (the encoder runs beside the decoder: its line may come first or second)
    std::vector<std::string> lines;
    // Only text ended by a newline counts as a line: "a\nb\n" gives "a" and "b", and the search
    // from position 4 then ends the loop.
    for (size_t at = 0, end; (end = r.err.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(r.err.substr(at, end - at));
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"decoding...", "encoding...", "tracking beats..."}))
        << r.err;
}
