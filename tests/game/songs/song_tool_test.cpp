// pitchrun-content add, list and remove run as the program: what they print and their exit
// status.
#include "game/content/content_test_support.h"
#include "tests/game/songs/song_fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

namespace fs = std::filesystem;

using content_test::ToolRun;

fs::path toolPath() {
    return content_test::contentToolPath();
}

class SongTool : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(toolPath())) GTEST_SKIP() << "pitchrun-content is not built";
        content_test::writeBytes(dir_ / "band.mid", songs_test::bandMidi(120, 4));
    }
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
    EXPECT_TRUE(has(r.out, "beats found: 16\nkept after thinning: 15 (distanceBeat 0.25 s)\n"))
        << r.out;
    EXPECT_TRUE(has(r.out, "length: 0:10 (10.0 s)\n")) << r.out;

    r = run("list");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.out, "band\tBand\t15\t0.3 s\t120.0 bpm\t0:10\n")) << r.out;
    EXPECT_TRUE(has(r.out, "band_drums\tBand drums\t15\t0.25 s\t120.0 bpm\t0:10\n")) << r.out;

    r = run("remove band");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "removed band\n");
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
        EXPECT_FALSE(fs::exists(dir_ / "data/songs/songs.json"));
    }
    const ToolRun r = run("list");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(has(r.out, "no songs of your own")) << r.out;
}
