// Interrupted and starved work: an add killed (SIGKILL) at any moment leaves nothing that the
// next add does not remove, and on a full disk both programs say so, exit with a status, and
// keep the songs that were there.
#include "engine/log.h"
#include "game/content/player_catalogue.h"
#include "hostile/hostile_runner.h"
#include "tests/engine/temp_dir.h"
#include "tests/game/songs/song_fixtures.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <set>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
namespace KD = Kestrune::Data;

namespace {

// Cuts the tool and the game short in two ways: by killing an add at spread-out moments, and by
// running both on a small file system filled to the end. The kill test then makes one undisturbed
// add and compares the songs folder with what the catalogue names. The full-disk tests need a
// tmpfs mount and are skipped where it is refused; there the songs must be unchanged after each
// failed run.
constexpr int kRate = 22050;

std::vector<float> clicks(double seconds) {
    return songs_test::clickTrack(
        songs_test::clickTimes(0.5, 120, static_cast<int>(seconds * 2) - 2), seconds, kRate);
}

std::string contentTool() {
    return hostile::program("pitchrun-content").string();
}

// The files the catalogue accounts for, and the folder's own.
std::set<std::string> expectedFiles(const fs::path& songs) {
    std::set<std::string> names{"songs.json", ".lock"};
    // Reads the catalogue as it stands, so a killed add that got as far as its entry counts as a
    // song whose files must exist.
    for (const KD::PlayerSongEntry& e : KD::PlayerCatalogue::Read(songs / "songs.json")) {
        names.insert(e.key + ".bin");
        names.insert(e.audio);
    }
    return names;
}

TEST(InterruptedAdd, AKilledAddLeavesNothingAfterTheNextAdd) {
    testutil::TempDir dir;
    ASSERT_TRUE(songs_test::writeWav(dir / "clicks.wav", clicks(20), kRate));
    const fs::path data = dir / "data";
    auto addArgs = [&](const std::string& title) {
        return std::vector<std::string>{contentTool(), "add",        (dir / "clicks.wav").string(),
                                        "--title",     title,        "--as-new",
                                        "--data-dir",  data.string()};
    };
    // One whole add, to know how long one takes.
    const auto started = std::chrono::steady_clock::now();
    const hostile::Run first = hostile::run(addArgs("Same Title"));
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    // Kill i comes after (i + 0.5) / 16 of the measured time. If an add takes 2 s, the first comes
    // at 0.0625 s and the last at 1.9375 s.
    constexpr int kKills = 16;
    std::vector<int> killed;
    for (int i = 0; i < kKills; ++i) {
        const int pid = hostile::start(addArgs("Same Title"), dir / "killed.out");
        // Must stop the test on failure: a failed fork gives -1, and kill(-1, SIGKILL) would hit
        // every process this user may signal.
        ASSERT_GT(pid, 0);
        // Spread over the whole add, from its start to past its end.
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds * (i + 0.5) / kKills));
        // An add that has already ended keeps its process id until waitpid collects it, so the
        // signal cannot reach a stranger. Waiting also keeps two adds from overlapping.
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        killed.push_back(pid);
    }
    const hostile::Run next = hostile::run(addArgs("Same Title"));
    ASSERT_EQ(next.exitCode, 0) << next.err;

    const fs::path songs = data / "songs";
    const std::set<std::string> expected = expectedFiles(songs);
    // Checked in both directions: no file without an entry here, and no entry without its file in
    // the next loop.
    for (const auto& entry : fs::directory_iterator(songs))
        EXPECT_TRUE(expected.count(entry.path().filename().string()))
            << "left behind: " << entry.path();
    for (const std::string& name : expected)
        EXPECT_TRUE(fs::exists(songs / name)) << "missing: " << name;
    // The tool's temporary names carry its process id. The dash after the number keeps 12 from
    // matching 123.
    for (const int pid : killed)
        for (const auto& entry : fs::directory_iterator(fs::temp_directory_path()))
            EXPECT_NE(entry.path().filename().string().rfind(
                          "pitchrun-song-" + std::to_string(pid) + "-", 0),
                      0u)
                << "left behind: " << entry.path();
    std::cout << "kills during add: " << kKills << ", songs in the catalogue "
              << KD::PlayerCatalogue::Read(songs / "songs.json").size() << "\n";
}

// A small file system of its own (tmpfs with a size limit), filled to the last byte.
class FullDisk : public ::testing::Test {
protected:
    // A skip in SetUp keeps the test body from running, but TearDown still runs, so mounted_
    // records whether there is anything to unmount.
    void SetUp() override {
        fs::create_directory(mount_);
        if (::mount("tmpfs", mount_.c_str(), "tmpfs", 0, "size=4m") != 0)
            GTEST_SKIP() << "no small file system can be mounted here (" << std::strerror(errno)
                         << "): the full-disk test needs a tmpfs mount";
        mounted_ = true;
    }
    void TearDown() override {
        // Detaches the mount even if a file on it is still open, and does so before dir_ is
        // destroyed with the folder under it.
        if (mounted_) ::umount2(mount_.c_str(), MNT_DETACH);
    }
    // Flushes after each block so that a failed write shows in the stream's state and ends the
    // loop. 4 MiB hold at most 1024 blocks of 4096 bytes, less what is already used.
    void fill() {
        std::ofstream filler(mount_ / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())))
            filler.flush();
    }
    testutil::TempDir dir_;
    // Built from dir_, so it must stay declared after it.
    fs::path mount_ = dir_ / "small";
    bool mounted_ = false;
};

TEST_F(FullDisk, BothProgramsSaySoAndKeepTheSongs) {
    // The input lies outside the small file system, so it takes none of its space and stays
    // readable once that is full.
    ASSERT_TRUE(songs_test::writeWav(dir_ / "clicks.wav", clicks(10), kRate));
    const fs::path data = mount_ / "data";
    const hostile::Run added = hostile::run({contentTool(), "add", (dir_ / "clicks.wav").string(),
                                             "--title", "First", "--data-dir", data.string()});
    ASSERT_EQ(added.exitCode, 0) << added.err;
    // A first start, so that the game's stores exist before the disk is full.
    const std::string game = hostile::program("pitchrun").string();
    hostile::Run played = hostile::run(
        {game, "--headless", "--data-dir", data.string(), "--seed", "1", "--song", "0"});
    ASSERT_EQ(played.exitCode, 0) << played.err;
    fill();
    // Taken after the disk is full and only of the songs folder, which leaves out the stores the
    // game keeps beside it.
    const hostile::Snapshot songs = hostile::snapshot(data / "songs");

    const hostile::Run second = hostile::run({contentTool(), "add", (dir_ / "clicks.wav").string(),
                                              "--title", "Second", "--data-dir", data.string()});
    EXPECT_EQ(second.signal, 0);
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_NE(second.err.find("cannot be written"), std::string::npos) << second.err;
    EXPECT_TRUE(hostile::changed(songs, hostile::snapshot(data / "songs")).empty());

    played = hostile::run(
        {game, "--headless", "--data-dir", data.string(), "--seed", "1", "--song", "0"});
    EXPECT_EQ(played.signal, 0) << played.err;
    EXPECT_FALSE(played.hung);
    EXPECT_EQ(played.exitCode, 1) << played.err;
    EXPECT_NE(played.err.find("the disk holding " + data.string() + " is full"), std::string::npos)
        << played.err;
    EXPECT_TRUE(hostile::changed(songs, hostile::snapshot(data / "songs")).empty());
    std::cout << "full disk, the game said:\n" << played.err;
}

// The log on a disk that fills up mid-run: the write fails, the game goes on, the log goes to
// standard error from then on.
TEST_F(FullDisk, ALogThatCannotBeWrittenMidRunStopsWithoutThrowing) {
    // The log settings belong to the whole process, so they are set back at the end for the tests
    // that follow.
    ASSERT_TRUE(engine::setLogFile(mount_ / "pitchrun.log"));
    engine::logInfo("before the disk is full");
    fill();
    ::testing::internal::CaptureStderr();
    // 200 lines of 1000 characters are about 200 kB, far more than the part of a block that may
    // still be free after fill().
    const std::string line(1000, 'y');
    EXPECT_NO_THROW({
        for (int i = 0; i < 200; ++i)
            engine::logInfo(line);
    });
    const std::string said = ::testing::internal::GetCapturedStderr();
    engine::setLogFile({});
    engine::setLogToStderr(true);
    // The lines sent to standard error are long and many, so a failure prints only the first 500
    // characters.
    EXPECT_NE(said.find("pitchrun.log cannot be written"), std::string::npos)
        << said.substr(0, 500);
    EXPECT_NE(said.find("the log goes to standard error from now on"), std::string::npos);
}

} // namespace
