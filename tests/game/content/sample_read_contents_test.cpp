// The content loader in a running scene: the file request, the log report, bitMusic, and the
// ways a load ends early.
#include "content_test_support.h"
#include "game/content/crypto_helper.h"
#include "game/content/note_generation.h"
#include "game/content/sample_read_contents.h"
#include "support/error_guard.h"

#include "engine/log.h"
#include "engine/platform.h"
#include "engine/runtime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace content_test;
using Kestrune::Content::CryptoHelper;

namespace {

// Owns its text, because the listener is handed a string_view that need not outlive the call.
struct Line {
    engine::LogType type;
    std::string text;
};

// Runs one loader inside a real runtime, with its assets in a temporary folder and the log
// recorded. Tests write encrypted files, call Load, step frames and then read the log and
// bitMusic, since nothing of the result is there before frames have passed.
class SampleReadContentsTest : public ::testing::Test {
protected:
    SampleReadContentsTest() {
        engine::setLogToStderr(false);
        // The assets path has to be in place before a test calls Load, which builds the file's
        // path from it.
        engine::setStreamingAssetsPath(assets_.path());
        loader_ = &rt_.createObject("SampleReadContents").addComponent<SampleReadContents>();
        frames(1); // started: registered
    }
    // Both settings belong to the engine and not to this fixture, so they are put back for the
    // tests that follow.
    ~SampleReadContentsTest() override {
        engine::setStreamingAssetsPath({});
        engine::setLogToStderr(true);
    }

    // The step is fixed at 1/60 s, so simulated time does not depend on how fast the test runs.
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            rt_.step(1.0 / 60.0);
    }
    // The name is given without its extension, just as Load takes it, and the bytes are encrypted
    // because the loader decrypts what it reads.
    void writeContent(const std::string& name, const Bytes& midi) {
        writeBytes(assets_ / (name + ".bin"), CryptoHelper::EnCryptContentFile(midi));
    }
    // The texts of one type; error lines read here are the test's to check.
    std::vector<std::string> linesOf(engine::LogType type) const {
        // Lines are copied in log order, so a test can compare a whole report at once. log_ itself
        // is not emptied here.
        std::vector<std::string> out;
        for (const Line& l : log_)
            if (l.type == type) out.push_back(l.text);
        if (type != engine::LogType::Warning && type != engine::LogType::Log)
            testsupport::acknowledgeErrorLines(out);
        return out;
    }

    TestKey key_;
    TempDir assets_;
    // Members are destroyed in reverse order, so rt_ goes first, then the listener. A line logged
    // while the runtime shuts down still finds log_ alive.
    std::vector<Line> log_;
    engine::LogListener listener_{[this](engine::LogType t, std::string_view s) {
        log_.push_back({t, std::string(s)});
    }};
    engine::Runtime rt_;
    // The runtime's object owns the component; this is only a pointer to it, valid while rt_
    // lives.
    SampleReadContents* loader_ = nullptr;
};

} // namespace

// Follows one load from the request to the finished report, then repeats it to show what is kept
// between loads.
TEST_F(SampleReadContentsTest, ReportsTheEasyNotesAndBuildsBitMusic) {
    ASSERT_EQ(SampleReadContents::instance(), loader_);
    writeContent("song1", threeNotes());
    loader_->Load("song1");
    // The load has only started: the file request completes on a later frame, so what the song
    // list copies right after Load is the text from before.
    EXPECT_EQ(loader_->bitMusic, "");
    ASSERT_FALSE(log_.empty());
    EXPECT_EQ(log_.front().type, engine::LogType::Log);
    EXPECT_EQ(log_.front().text, "Load Content In:" + assets_.path().string() + "/song1.bin");

    frames(5);
    EXPECT_EQ(loader_->bitMusic, "0.5#1#1.25");
    // The reported size is that of the encrypted file, so it is read from disk and not taken from
    // the MIDI bytes.
    const std::string size = std::to_string(fs::file_size(assets_ / "song1.bin"));
    EXPECT_EQ(linesOf(engine::LogType::Warning),
              (std::vector<std::string>{
                  "Size Of File:" + size, "Here is the result of Content Tool",
                  "Each Note of content 2 important key are: <timeAppear>: Time It Appeare and  "
                  "<stingIndex>: line index (max=5 line)",
                  "ID\tIndex\t TimeAppear:\n0\t2\t0.5\n1\t0\t1\n2\t4\t1.25"}));
    EXPECT_TRUE(linesOf(engine::LogType::Error).empty());

    // A second load appends to what is there.
    loader_->Load("song1");
    frames(5);
    // bitMusic is not cleared by Load and no # is put between two loads, so 1.25 and 0.5 meet as
    // 1.250.5.
    EXPECT_EQ(loader_->bitMusic, "0.5#1#1.250.5#1#1.25");
}

// Note 86 belongs to Normal and the loader asks for Easy, so generation succeeds with an empty
// list. The size, the two introductory lines and the table heading make four warnings, with no
// rows under the heading.
TEST_F(SampleReadContentsTest, NoEasyNotesGiveTheHeaderOnly) {
    writeContent("quiet", smf({body({{0, noteOn(86)}, {10, noteOff(86)}}), body({})}));
    loader_->Load("quiet");
    frames(5);
    const auto warnings = linesOf(engine::LogType::Warning);
    ASSERT_EQ(warnings.size(), 4u);
    EXPECT_EQ(warnings.back(), "ID\tIndex\t TimeAppear:");
    EXPECT_EQ(loader_->bitMusic, "");
}

// The generator's error text comes back through the callback, and the loader puts Error: in front
// of it.
TEST_F(SampleReadContentsTest, EmptyMidiIsLoggedAsAnError) {
    writeContent("empty", {});
    loader_->Load("empty");
    frames(5);
    EXPECT_EQ(linesOf(engine::LogType::Error),
              std::vector<std::string>{"Error:MIDI file is empty"});
    EXPECT_EQ(loader_->bitMusic, "");
}

// A good load comes first so that bitMusic holds a known text. Each failure must then leave it as
// it was, neither cleared nor extended.
TEST_F(SampleReadContentsTest, FailuresEndTheLoadAndLeaveBitMusic) {
    writeContent("good", threeNotes());
    loader_->Load("good");
    frames(5);
    ASSERT_EQ(loader_->bitMusic, "0.5#1#1.25");

    // 33 is two 16-byte blocks and one byte more, so decryption refuses it.
    writeBytes(assets_ / "damaged.bin", Bytes(33, 7));
    Bytes notMidi = threeNotes();
    // The damage is done before encryption, so this file decrypts normally and fails only in the
    // MIDI reader.
    notMidi[0] = 'X';
    writeContent("notmidi", notMidi);
    // One byte more than the largest content file, sparse: refused before it is read.
    writeBytes(assets_ / "huge.bin", {});
    fs::resize_file(assets_ / "huge.bin", Kestrune::Data::kMaxContentFileBytes + 1);
    // received separates the two stages of failure. Damaged and notmidi are read first and fail
    // while being decoded; the other three fail in the file request, before a size can be written.
    const struct Case {
        const char* name;
        const char* error; // a part of the one error line
        bool received;     // the bytes arrived ("Size Of File:" was written)
    } cases[] = {
        {"damaged", "Content data is not a whole number of 16-byte blocks", true},
        {"notmidi", "Midi Failed to Load!", true},
        {"missing", "Content file cannot be read", false},
        {"../outside", "Content file cannot be read", false},
        {"huge", "Content file cannot be read: File too large: ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is emptied so that the counts below belong to this load alone.
        log_.clear();
        loader_->Load(c.name);
        frames(5);
        const auto errors = linesOf(engine::LogType::Error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
        const auto warnings = linesOf(engine::LogType::Warning);
        // One warning means that the size was written and nothing of the report after it.
        EXPECT_EQ(warnings.size(), c.received ? 1u : 0u);
        if (c.received) {
            EXPECT_EQ(warnings[0].rfind("Size Of File:", 0), 0u);
        }
        EXPECT_EQ(loader_->bitMusic, "0.5#1#1.25");
    }
}

// A missing file, a folder and an empty path all give a result without a value, which a caller can
// tell from the bytes of a file.
TEST(SampleReadContents, LoadFileReadsOnlyExistingFiles) {
    TempDir dir;
    writeBytes(dir / "a.bin", {1, 2, 3});
    EXPECT_EQ(SampleReadContents::LoadFile((dir / "a.bin").string()), (Bytes{1, 2, 3}));
    EXPECT_FALSE(SampleReadContents::LoadFile((dir / "none.bin").string()));
    EXPECT_FALSE(SampleReadContents::LoadFile(dir.path().string()));
    EXPECT_FALSE(SampleReadContents::LoadFile(""));
}
