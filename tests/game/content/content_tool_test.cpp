// The content tool run as a program: each command, its output, and bad input.
#include "content_test_support.h"
#include "game/content/crypto_helper.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace content_test;
using Kestrune::Content::CryptoHelper;

namespace {

fs::path toolPath() {
    return contentToolPath();
}

// Each test starts the built program through a shell, so exit status, standard output and standard
// error are checked as a caller would see them. Input and output files live in the fixture's own
// folder.
class ContentTool : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so a build without the tool
        // reports skips instead of failures.
        if (!fs::exists(toolPath())) GTEST_SKIP() << "pitchrun-content is not built";
    }

    // The arguments are pasted into a shell command as they stand, so file names must come through
    // at(). Standard error goes to a file that each run overwrites, which keeps messages apart
    // from the output being compared.
    ToolRun run(const std::string& args) {
        const fs::path err = dir_ / "stderr";
        const CommandResult r =
            runCommand("'" + toolPath().string() + "' " + args + " 2>'" + err.string() + "'");
        return {r.status, r.out, readText(err)};
    }

    // Single quotes keep spaces in the folder's path from splitting the argument; a name holding a
    // single quote would end it early.
    std::string at(const std::string& name) { return "'" + (dir_ / name).string() + "'"; }
    // Handing the path back lets the call sit inside fs::resize_file, which needs a file that
    // already exists.
    static fs::path writeEmpty(const fs::path& path) {
        writeText(path, "");
        return path;
    }
    std::vector<std::string> leftovers() const;

    TempDir dir_;
};

} // namespace

TEST_F(ContentTool, EncryptAndDecryptAreInverse) {
    writeBytes(dir_ / "song.mid", threeNotes());
    ToolRun r = run("encrypt " + at("song.mid") + " " + at("song.bin"));
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes content = readBytes(dir_ / "song.bin");
    // Comparing with a second, in-process encryption works only while equal input gives equal
    // bytes; a random part in the format would break this line but not the round trip.
    EXPECT_EQ(content, CryptoHelper::EnCryptContentFile(threeNotes()));
    EXPECT_EQ(CryptoHelper::DeCryptContentFile(content), threeNotes());

    r = run("decrypt " + at("song.bin") + " " + at("back.mid"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readBytes(dir_ / "back.mid"), threeNotes());
    EXPECT_FALSE(fs::exists(dir_ / "back.mid.tmp"));
}

TEST_F(ContentTool, NotesBeatsAndInfo) {
    writeBytes(dir_ / "song.bin", CryptoHelper::EnCryptContentFile(threeNotes()));

    ToolRun r = run("beats " + at("song.bin"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0.5#1#1.25\n");
    r = run("beats " + at("song.bin") + " --difficulty Normal");
    // At 480 ticks and 500000 us per quarter note a tick lasts 1/960 s, so tick 1700 is 1.770833
    // s.
    EXPECT_EQ(r.out, "1.770833\n");

    // The difficulty is given in lower case here and capitalised further down; both spellings must
    // be accepted.
    r = run("notes " + at("song.bin") + " --difficulty easy --json");
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json notes = nlohmann::json::parse(r.out);
    ASSERT_EQ(notes.size(), 3u);
    const nlohmann::json& held = notes[2];
    EXPECT_EQ(held["timeAppear"], 1.25);
    EXPECT_EQ(held["nodeID"], 76);
    EXPECT_EQ(held["duration"], 0.5);
    EXPECT_EQ(held["stringIndex"], 4);
    EXPECT_EQ(held["noteOrder"], 2);
    EXPECT_EQ(held["type"], "Multi");
    EXPECT_EQ(held["isSlash"], false);
    EXPECT_EQ(held["isShake"], false);
    EXPECT_EQ(notes[0]["type"], "Single");
    EXPECT_EQ(notes[0]["duration"], 0);

    // For notes, a difficulty without notes is a success with an empty array, while beats treats
    // the same NUM_TYPE as an error.
    r = run("notes " + at("song.bin") + " --difficulty NUM_TYPE --json");
    EXPECT_EQ(nlohmann::json::parse(r.out), nlohmann::json::array());

    r = run("notes " + at("song.bin") + " --difficulty Easy");
    ASSERT_EQ(r.status, 0) << r.err;
    // The tab-separated row carries the values checked in the JSON above: noteOrder, timeAppear,
    // duration, nodeID, stringIndex, type.
    EXPECT_NE(r.out.find("2\t1.25\t0.5\t76\t4\tMulti\n"), std::string::npos) << r.out;

    // The encrypted and the plain file must give the same facts, so info has to recognise which
    // kind it was handed.
    for (const char* file : {"song.bin", "song.mid"}) {
        SCOPED_TRACE(file);
        writeBytes(dir_ / "song.mid", threeNotes());
        r = run(std::string("info ") + at(file));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("format: MultiTrack"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("tracks: 2"), std::string::npos);
        EXPECT_NE(r.out.find("ticks per quarter note: 480"), std::string::npos);
        // 60,000,000 us in a minute divided by 500,000 gives the 120 bpm.
        EXPECT_NE(r.out.find("tempo: 500000 us per quarter note (120 bpm)"), std::string::npos);
        EXPECT_NE(r.out.find("track 1: \"Lead\", 10 events, 4 notes"), std::string::npos) << r.out;
    }
}

TEST_F(ContentTool, BadInputFailsWithOneMessageAndKeepsExistingFiles) {
    // Neither 40 nor 33 is a multiple of 16, so both junk files fail the block check. That is why
    // info on junk.mid reports two causes, one for each format it tried.
    writeBytes(dir_ / "junk.mid", Bytes(40, 'x'));
    writeBytes(dir_ / "junk.bin", Bytes(33, 1));
    // This one decrypts properly but to nothing, so the failure comes from the MIDI reader and not
    // from the decryption.
    writeBytes(dir_ / "empty.bin", CryptoHelper::EnCryptContentFile({}));
    writeText(dir_ / "keep.bin", "old contents");
    writeBytes(dir_ / "song.bin", CryptoHelper::EnCryptContentFile(threeNotes()));
    writeBytes(dir_ / "song.mid", threeNotes());
    fs::create_directory(dir_ / "adir");
    // 3,000,000,000 bytes divided by 2^30 is about 2.79, which the message shows as 2.8 GiB.
    fs::resize_file(writeEmpty(dir_ / "huge.bin"), 3'000'000'000); // sparse: no disk used
    // The message needs to be only a part of standard error, so paths printed in front of it don't
    // matter.
    const struct Case {
        std::string args;
        const char* message;
    } cases[] = {
        {"encrypt " + at("junk.mid") + " " + at("keep.bin"),
         "Midi Failed to Load! Cause: Not a valid midi file!"},
        {"encrypt " + at("missing.mid") + " " + at("keep.bin"), "missing.mid is missing"},
        {"decrypt " + at("junk.bin") + " " + at("keep.bin"),
         "Content data is not a whole number of 16-byte blocks"},
        {"info " + at("junk.mid"),
         "junk.mid is neither a MIDI file (Midi Failed to Load! Cause: Not a valid midi file!) "
         "nor a content file (Content data is not a whole number of 16-byte blocks)"},
        {"beats " + at("junk.mid"), "junk.mid is neither a MIDI file"},
        {"beats " + at("song.bin") + " --difficulty NUM_TYPE", "song.bin has no NUM_TYPE notes"},
        {"encrypt " + at("song.mid") + " " + at("adir"), "adir: cannot be written: Is a directory"},
        {"info " + at("huge.bin"), "huge.bin is 2.8 GiB, more than the 16.0 MiB such a file "
                                   "may hold"},
        {"notes " + at("song.bin") + " --difficulty Hard", "unknown difficulty \"Hard\""},
        {"beats " + at("empty.bin"), "MIDI file is empty"},
        {"beats " + at("missing.bin"), "missing.bin is missing"},
        {"notes " + at("song.bin"), "--difficulty is required"},
        {"frobnicate", "A subcommand is required"},
    };
    // The cases share one folder and run in order, so keep.bin is read after each one: a command
    // that damaged it is then named by the trace.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(readText(dir_ / "keep.bin"), "old contents");
    }
    EXPECT_FALSE(fs::exists(dir_ / "keep.bin.tmp"));
    // Checked once after all cases, this also covers the write to adir, which fails although its
    // input is good.
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

// The names of temporary files left in the folder.
std::vector<std::string> ContentTool::leftovers() const {
    std::vector<std::string> out;
    // Only the top level is listed, in no fixed order, so a test that expects several names would
    // have to sort them first.
    for (const auto& e : fs::directory_iterator(dir_.path()))
        if (e.path().filename().string().find(".tmp") != std::string::npos)
            out.push_back(e.path().filename().string());
    return out;
}

// Opening o.bin.tmp for writing would go through the link and overwrite victim.txt. The run must
// still succeed, by way of some other temporary name.
TEST_F(ContentTool, WritingNeverFollowsALinkAtATemporaryName) {
    writeBytes(dir_ / "song.mid", threeNotes());
    writeText(dir_ / "victim.txt", "precious");
    // A link where a fixed temporary name would be.
    fs::create_symlink(dir_ / "victim.txt", dir_ / "o.bin.tmp");
    const ToolRun r = run("encrypt " + at("song.mid") + " " + at("o.bin"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readText(dir_ / "victim.txt"), "precious");
    EXPECT_EQ(readBytes(dir_ / "o.bin"), CryptoHelper::EnCryptContentFile(threeNotes()));
    EXPECT_EQ(leftovers(), std::vector<std::string>{"o.bin.tmp"}); // the link, left alone
}

TEST_F(ContentTool, RunsOnOneOutputAtOnceEachWriteAWholeFile) {
    writeBytes(dir_ / "song.mid", threeNotes());
    std::string many;
    for (int i = 0; i < 8; ++i)
        many +=
            "'" + toolPath().string() + "' encrypt " + at("song.mid") + " " + at("o.bin") + " & ";
    // Without the wait the shell could exit before the background runs finish. A bare wait returns
    // 0 whatever the jobs returned, so the file's bytes and the empty leftovers are the real
    // evidence.
    const CommandResult r = runCommand(many + "wait");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(readBytes(dir_ / "o.bin"), CryptoHelper::EnCryptContentFile(threeNotes()));
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(ContentTool, NotesAndBeatsTakePlainMidiFilesToo) {
    writeBytes(dir_ / "song.mid", threeNotes());
    writeBytes(dir_ / "song.bin", CryptoHelper::EnCryptContentFile(threeNotes()));
    // The second command also puts its option before the file name, the reverse of the order used
    // in the other tests.
    for (const char* command : {"beats", "notes --difficulty Easy"}) {
        SCOPED_TRACE(command);
        const ToolRun fromMidi = run(std::string(command) + " " + at("song.mid"));
        ASSERT_EQ(fromMidi.status, 0) << fromMidi.err;
        EXPECT_EQ(fromMidi.out, run(std::string(command) + " " + at("song.bin")).out);
    }
}
