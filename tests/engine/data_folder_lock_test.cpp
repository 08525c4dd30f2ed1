// The data-folder lock: one holder at a time, the holder named to the one refused, released on
// release or destruction, and a folder where the lock file cannot be made.
#include "engine/data_folder_lock.h"

#include "services_test_util.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using engine::DataFolderLock;

TEST(DataFolderLock, OneHolderAtATimeAndTheRefusedOneLearnsWho) {
    testutil::TempDir dir;
    std::string error;
    DataFolderLock first;
    ASSERT_TRUE(first.acquire(dir.path(), error)) << error;
    EXPECT_EQ(testutil::readFile(dir / DataFolderLock::kFileName), std::to_string(getpid()) + "\n");
    {
        DataFolderLock second; // its own open of the file: refused like another process
        EXPECT_FALSE(second.acquire(dir.path(), error));
        EXPECT_TRUE(second.heldElsewhere());
        EXPECT_EQ(error, "the data folder " + dir.path().string() + " is in use by process " +
                             std::to_string(getpid()));
        first.release();
        EXPECT_TRUE(second.acquire(dir.path(), error)) << error;
    } // released when it goes
    EXPECT_TRUE(first.acquire(dir.path(), error)) << error;

    testutil::writeFile(dir / "file", "a file where a folder should be");
    DataFolderLock nowhere;
    EXPECT_FALSE(nowhere.acquire(dir / "file", error));
    EXPECT_FALSE(nowhere.heldElsewhere());
    EXPECT_NE(error.find("cannot open the lock file"), std::string::npos) << error;
}

} // namespace
