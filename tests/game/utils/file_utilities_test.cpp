// File utilities under a temporary persistent data folder: paths, reads and writes, confinement
// of relative paths, replacing writes, and the encoding of text data with the game key setting.
#include "game/utils/encryption.h"
#include "game/utils/file_utilities.h"

#include "engine/platform.h"
#include "engine/services_test_util.h"
#include "utils_fixture.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <thread>

namespace fs = std::filesystem;
using Kestrune::Utils::Encryption;
using Kestrune::Utils::FileUtilities;
using Kestrune::Utils::GameKeyError;
using Bytes = FileUtilities::Bytes;

namespace {

Bytes bytesOf(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Gives each test its own data folder inside a fresh temporary folder. The data path, key file and
// encryption switch live outside the fixture, so whatever a test changes there would reach the
// next test unless the destructor put it back.
class FileUtilitiesTest : public ::testing::Test {
protected:
    FileUtilitiesTest() { engine::setPersistentDataPath(data); }
    ~FileUtilitiesTest() override {
        engine::setPersistentDataPath({});
        FileUtilities::SetGameKeyFile({});
        FileUtilities::IS_ENCYPT_GAME = true;
    }

    // Every file below the temporary folder, data folder and outside alike.
    std::vector<std::string> allFiles() const {
        // Directory iteration has no defined order, so the relative names are sorted before they
        // are compared with a literal list.
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(dir.path()))
            if (e.is_regular_file()) out.push_back(e.path().lexically_relative(dir.path()));
        std::sort(out.begin(), out.end());
        return out;
    }

    testutil::QuietLog quiet; // first: the log goes back to stderr after everything else
    testutil::TempDir dir;
    // One level below the temporary folder, so a test can place files beside the data folder and
    // notice anything written outside it. It is built from dir and must stay declared after it.
    fs::path data = dir / "data";
    utilstest::LogCapture log;
};

} // namespace

TEST_F(FileUtilitiesTest, WritablePathsAreBelowTheDataFolder) {
    EXPECT_EQ(FileUtilities::GetWritableFolder(), data.string());
    EXPECT_EQ(FileUtilities::GetWritablePath("cache/a.png"), data.string() + "/cache/a.png");
    // Joined as text: a leading "/" stays below the folder.
    EXPECT_EQ(FileUtilities::GetWritablePath("/cache/a.png"), data.string() + "/cache/a.png");
    FileUtilities::CreateDirectory("saves/slot1");
    EXPECT_TRUE(fs::is_directory(data / "saves" / "slot1"));
}

TEST_F(FileUtilitiesTest, IsFileExistInAMissingFolderCreatesTheFolder) {
    // The answer is false, yet the call has a side effect: the parent folders of the path now
    // exist, while the file itself does not.
    EXPECT_FALSE(FileUtilities::IsFileExist("new/folder/file.txt"));
    EXPECT_TRUE(fs::is_directory(data / "new" / "folder"));
    EXPECT_FALSE(fs::exists(data / "new" / "folder" / "file.txt"));
    EXPECT_FALSE(FileUtilities::IsFileExist(""));
}

TEST_F(FileUtilitiesTest, SaveLoadListAndDelete) {
    // SaveFile hands back the full path it wrote. That path can be loaded again when the extra
    // argument is true, which marks the path as complete rather than relative to the data folder.
    const auto saved = FileUtilities::SaveFile(bytesOf("first"), "saves/a.dat");
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, (data / "saves" / "a.dat").string());
    EXPECT_TRUE(FileUtilities::IsFileExist("saves/a.dat"));
    EXPECT_EQ(FileUtilities::LoadFile("saves/a.dat"), bytesOf("first"));
    EXPECT_EQ(FileUtilities::LoadFile(*saved, true), bytesOf("first"));

    // Replacing keeps only the new bytes, and no temporary file is left behind.
    FileUtilities::SaveFile(bytesOf("second, longer"), "saves/a.dat");
    // Saving no bytes still makes a file. Loading it gives an empty Bytes, which callers can tell
    // apart from the nullopt of a missing file.
    FileUtilities::SaveFile(bytesOf(""), (data / "saves" / "b.dat").string(), true);
    fs::create_directories(data / "saves" / "sub");
    testutil::writeFile(data / "saves" / "sub" / "deep.dat", "x");
    EXPECT_EQ(FileUtilities::LoadFile("saves/a.dat"), bytesOf("second, longer"));
    EXPECT_EQ(FileUtilities::LoadFile("saves/b.dat"), Bytes{});
    // The expected list has neither sub nor deep.dat: folders are left out and subfolders are not
    // searched.
    EXPECT_EQ(FileUtilities::GetFiles("saves"),
              (std::vector<std::string>{(data / "saves" / "a.dat").string(),
                                        (data / "saves" / "b.dat").string()}));

    EXPECT_TRUE(FileUtilities::DeleteFile("saves/a.dat"));
    // Deleting a file that is already gone is reported as false, not raised as an error.
    EXPECT_FALSE(FileUtilities::DeleteFile("saves/a.dat"));
    EXPECT_FALSE(FileUtilities::DeleteFile("saves/sub")); // a folder is not a file
    EXPECT_EQ(FileUtilities::LoadFile("saves/a.dat"), std::nullopt);
    // Looks at the whole temporary folder, so a temporary file left by one of the saves would show
    // up here as an extra name.
    EXPECT_EQ(allFiles(),
              (std::vector<std::string>{"data/saves/b.dat", "data/saves/sub/deep.dat"}));
}

TEST_F(FileUtilitiesTest, EmptyAndMissingPathsReportAbsence) {
    EXPECT_EQ(FileUtilities::LoadFile(""), std::nullopt);
    EXPECT_EQ(FileUtilities::LoadFile("missing.txt"), std::nullopt);
    EXPECT_EQ(FileUtilities::GetFiles(""), std::nullopt);
    EXPECT_EQ(FileUtilities::GetFiles("missing"), std::nullopt);
    EXPECT_EQ(FileUtilities::SaveFile(bytesOf("x"), ""), std::nullopt);
    EXPECT_EQ(FileUtilities::SaveFileOtherThread(bytesOf("x"), ""), std::nullopt);
    EXPECT_FALSE(FileUtilities::DeleteFile(""));
    // Failed calls must leave no trace either: none of them may have created a file.
    EXPECT_TRUE(allFiles().empty());
}

TEST_F(FileUtilitiesTest, RelativePathsCannotLeaveTheDataFolder) {
    testutil::writeFile(dir / "outside.txt", "keep");
    fs::create_directories(data);
    // The link inside the data folder points at its parent, so link/outside.txt reaches
    // outside.txt without any ".." in the text. Checking the path's spelling alone would let it
    // through.
    fs::create_directory_symlink(dir.path(), data / "link");
    // The second path steps into a and then up twice: data/a/../../outside.txt becomes
    // data/../outside.txt, which is the file beside the data folder.
    const std::string escapes[] = {"../outside.txt", "a/../../outside.txt", "link/outside.txt"};
    for (const auto& path : escapes) {
        SCOPED_TRACE(path);
        EXPECT_THROW(FileUtilities::SaveFile(bytesOf("overwritten"), path), std::invalid_argument);
        EXPECT_THROW(FileUtilities::LoadFile(path), std::invalid_argument);
        EXPECT_THROW(FileUtilities::DeleteFile(path), std::invalid_argument);
        EXPECT_THROW(FileUtilities::IsFileExist(path), std::invalid_argument);
        EXPECT_THROW(FileUtilities::GetWritablePath(path), std::invalid_argument);
    }
    EXPECT_THROW(FileUtilities::CreateDirectory("../made"), std::invalid_argument);
    // A throw is not enough. The file outside must still hold its old text, which shows that the
    // refusal came before any write or delete.
    EXPECT_EQ(testutil::readFile(dir / "outside.txt"), "keep");
    EXPECT_FALSE(fs::exists(dir / "made"));
}

TEST_F(FileUtilitiesTest, FailedWriteKeepsThePreviousFileAndRaises) {
    FileUtilities::SaveFile(bytesOf("stored"), "keep.dat");
    // A file-size limit makes the write fail part way (as a full disk would), for any user.
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going over the limit sends SIGXFSZ, whose default action ends the process. With the signal
    // ignored, the write returns an error that SaveFile can turn into an exception.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Lowers just the soft limit. The hard limit stays as it was, so an ordinary user may raise
    // the soft one again afterwards. The 65536 bytes written below are sixteen times the 4096
    // allowed.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const Bytes large(64 * 1024, 'n');
    // EXPECT rather than ASSERT, because a fatal failure would return here and leave the small
    // limit and the ignored signal in force for the rest of the process.
    EXPECT_THROW(FileUtilities::SaveFile(large, "keep.dat"), fs::filesystem_error);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(FileUtilities::LoadFile("keep.dat"), bytesOf("stored"));
    // The partly written temporary file must be gone as well, so the old file is the single one
    // left.
    EXPECT_EQ(allFiles(), std::vector<std::string>{"data/keep.dat"});
}

TEST_F(FileUtilitiesTest, WorkerThreadsSavingTheSameFileLeaveOneWholeVersion) {
    const fs::path target = data / "shared.bin";
    std::vector<std::thread> threads;
    // Eight threads save twenty times each, 160 replacing writes to one path. The thread number is
    // captured by value because the loop variable changes while the threads run.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // Each thread fills its payload with one letter, 'a' to 'h', and the sizes are equal.
            // A file mixed from two writers therefore shows as differing bytes, not as a wrong
            // length.
            const Bytes payload(64 * 1024, static_cast<std::uint8_t>('a' + t));
            for (int i = 0; i < 20; ++i)
                FileUtilities::SaveFileOtherThread(payload, target.string());
        });
    for (auto& th : threads)
        th.join();
    const auto bytes = FileUtilities::LoadFile(target.string(), true);
    ASSERT_TRUE(bytes);
    // Fatal on a wrong size, so front() below is not called on an empty buffer.
    ASSERT_EQ(bytes->size(), 64u * 1024);
    // Counts the bytes equal to the first one. If the count is the full size, the file came from a
    // single writer; which thread wins is left open.
    EXPECT_EQ(std::count(bytes->begin(), bytes->end(), bytes->front()),
              static_cast<std::ptrdiff_t>(bytes->size()));
    EXPECT_EQ(allFiles(), std::vector<std::string>{"data/shared.bin"});
}

TEST_F(FileUtilitiesTest, EncodeDataUsesTheShippedGameKey) {
    const std::string raw = "{\"coins\":120}";
    // Comparing two separate encryptions works just because the same text and key give the same
    // output. A random salt or nonce in Encrypt would break this check.
    EXPECT_EQ(FileUtilities::EncodeData(raw), Encryption::Encrypt(raw, "R8kq3T"));
    EXPECT_EQ(FileUtilities::DecodeData(FileUtilities::EncodeData(raw)), raw);
    EXPECT_EQ(FileUtilities::DecodeData(FileUtilities::EncodeData("")), "");
}

TEST_F(FileUtilitiesTest, DecodeDataReturnsTextItCannotDecryptUnchanged) {
    // Plain text written before encryption was switched on, Base64-looking text, and data of
    // another key all read back as stored.
    const std::string texts[] = {"plain text, not base64", "abcd",
                                 Encryption::Encrypt("from another key", "OtherK")};
    for (const auto& text : texts)
        EXPECT_EQ(FileUtilities::DecodeData(text), text);
    // Failed decryption may be logged, but the key text must not appear in any captured line.
    for (const auto& [type, line] : log.lines)
        EXPECT_EQ(line.find("R8kq3T"), std::string::npos) << line;
}

TEST_F(FileUtilitiesTest, EncryptionSwitchedOffLeavesTextUnchanged) {
    FileUtilities::IS_ENCYPT_GAME = false;
    // Real cipher text made with the right key, so getting it back unchanged proves that decoding
    // is skipped and did not merely fail.
    const std::string cipher = Encryption::Encrypt("x", "R8kq3T");
    EXPECT_EQ(FileUtilities::EncodeData("raw"), "raw");
    EXPECT_EQ(FileUtilities::DecodeData(cipher), cipher);
}

TEST_F(FileUtilitiesTest, GameKeyComesFromTheSettingFileAndBadFilesRaise) {
    testutil::writeFile(dir / "key.json", R"({"ENCYPT_GAME_KEY": "Zq81pT"})");
    FileUtilities::SetGameKeyFile(dir / "key.json");
    // The key from the file takes effect at the next call, in place of the built-in one.
    EXPECT_EQ(FileUtilities::EncodeData("abc"), Encryption::Encrypt("abc", "Zq81pT"));

    const std::pair<const char*, std::string> bad[] = {
        {"missing.json", ""},
        {"notjson.json", "ENCYPT_GAME_KEY = Zq81pT"},
        {"number.json", R"({"ENCYPT_GAME_KEY": 12})"},
        {"empty.json", R"({"ENCYPT_GAME_KEY": ""})"},
    };
    // A usable key was read just before, so each change of the setting file must also drop the key
    // already loaded. Otherwise these files would go unnoticed and encoding would succeed.
    for (const auto& [name, text] : bad) {
        SCOPED_TRACE(name);
        // An empty text marks the row whose file is not written, which gives the missing-file
        // case.
        if (!text.empty()) testutil::writeFile(dir / name, text);
        // Naming a bad file raises nothing here. The error comes when a key is first needed,
        // inside the try below.
        FileUtilities::SetGameKeyFile(dir / name);
        try {
            FileUtilities::EncodeData("abc");
            // Records the failure without throwing, so the remaining rows are still tried.
            ADD_FAILURE() << "no error";
        } catch (const GameKeyError& e) {
            EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
            // The notjson.json row contains the key text itself, so this catches a parser message
            // that quotes its input into the error.
            EXPECT_EQ(std::string(e.what()).find("Zq81pT"), std::string::npos) << e.what();
        }
    }
}
