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

} // namespace
