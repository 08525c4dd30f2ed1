// The platform log's file output: a file that cannot be opened is reported, never thrown.
#include "engine/log.h"

#include "services_test_util.h"

#include <gtest/gtest.h>

namespace {

TEST(Log, AFileThatCannotBeOpenedIsRefusedWithItsReason) {
    testutil::TempDir dir;
    testutil::QuietLog quiet;
    std::filesystem::create_directories(dir / "pitchrun.log"); // a folder where the file goes
    std::string error;
    EXPECT_FALSE(engine::setLogFile(dir / "pitchrun.log", &error));
    EXPECT_NE(error.find("pitchrun.log"), std::string::npos) << error;
    EXPECT_NE(error.find("is a folder"), std::string::npos) << error;
    engine::logInfo("still logged"); // no file output, no crash

    // A usable file afterwards takes the lines again.
    EXPECT_TRUE(engine::setLogFile(dir / "good.log", &error));
    engine::logInfo("to the file");
    EXPECT_TRUE(engine::setLogFile({}));
    EXPECT_NE(testutil::readFile(dir / "good.log").find("to the file"), std::string::npos);
}

TEST(Log, TheFileKeepsABoundedSizeAndALinkIsNotFollowed) {
    testutil::TempDir dir;
    testutil::QuietLog quiet;
    ASSERT_TRUE(engine::setLogFile(dir / "pitchrun.log"));
    const std::string line(200, 'x');
    for (std::size_t written = 0; written < 6 * engine::kLogFileBytes; written += line.size())
        engine::logInfo(line);
    engine::logInfo("the last line");
    EXPECT_TRUE(engine::setLogFile({}));
    std::uintmax_t total = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        total += entry.file_size();
    EXPECT_LE(total, (engine::kLogFileBackups + 1) * (engine::kLogFileBytes + 1024));
    EXPECT_NE(testutil::readFile(dir / "pitchrun.log").find("the last line"), std::string::npos);

    // A link where the log goes (to /dev/full, or to another file) is refused, not followed.
    std::filesystem::create_symlink(dir / "other.txt", dir / "linked.log");
    std::string error;
    EXPECT_FALSE(engine::setLogFile(dir / "linked.log", &error));
    EXPECT_NE(error.find("is a link"), std::string::npos) << error;
    engine::logInfo("not through the link");
    EXPECT_FALSE(std::filesystem::exists(dir / "other.txt"));
}

} // namespace
