// The installed game: `cmake --install` of this build into a fresh prefix, then the installed
// programs run from / with a clean environment. Where the system gives a private mount namespace
// (`unshare`), the source and build trees are also hidden under empty folders while they run, so
// the game can only find what the install put in the prefix. The installed game must play
// exactly as the build tree's (same list, same run for the same seed), show the song list as its
// golden image, and decrypt its content with the installed key.
#include "backends/sdl/image_compare.h"
#include "engine/services_test_util.h"
#include "support/golden_images.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kSource = PITCHRUN_SOURCE_DIR;

fs::path buildDir() {
    const char* dir = std::getenv("PITCHRUN_BIN_DIR");
    return dir ? fs::path(dir) : fs::current_path();
}

struct ProgramRun {
    int status = -1;
    std::string out, err;
};

// Runs `argv` (no shell) with exactly `env` as its environment, from `/`, its output collected
// in files under `work`.
ProgramRun run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const fs::path& work) {
    const fs::path outFile = work / "out.txt", errFile = work / "err.txt";
    std::vector<char*> args, vars;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& v : env)
        vars.push_back(const_cast<char*>(v.c_str()));
    vars.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || chdir("/") != 0) _exit(126);
        dup2(out, 1);
        dup2(err, 2);
        execve(args[0], args.data(), vars.data());
        _exit(127);
    }
    ProgramRun r;
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = testutil::readFile(outFile);
    r.err = testutil::readFile(errFile);
    return r;
}

// The wrapper that hides the source and build trees for one command: a private mount namespace
// with an empty folder mounted over each (the build folder first: it may lie inside the source).
std::vector<std::string> hidingWrapper() {
    return {"/usr/bin/unshare",
            "-rm",
            "--",
            "/bin/sh",
            "-c",
            "b=$1; s=$2; shift 2; mount -t tmpfs none \"$b\" && mount -t tmpfs none \"$s\" && "
            "test ! -e \"$s/CMakeLists.txt\" && cd / && exec \"$@\"",
            "sh",
            buildDir().string(),
            kSource.string()};
}

class Installed : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        root_ = new testutil::TempDir;
        prefix_ = *root_ / "usr";
        fs::create_directories(*root_ / "home");
        installRun_ = new ProgramRun(run({PITCHRUN_CMAKE_COMMAND, "--install", buildDir().string(),
                                          "--prefix", prefix_.string()},
                                         {"PATH=/usr/bin:/bin"}, root_->path()));
        // Hiding needs a private mount namespace; a system without one runs the same commands
        // from / with a clean environment only.
        std::vector<std::string> probe = hidingWrapper();
        probe.push_back("/bin/true");
        hide_ = run(probe, {"PATH=/usr/bin:/bin"}, root_->path()).status == 0;
    }
    static void TearDownTestSuite() {
        delete installRun_;
        delete root_;
    }
    void SetUp() override {
        ASSERT_EQ(installRun_->status, 0) << installRun_->out << installRun_->err;
        if (!hide_)
            std::cerr << "note: no private mount namespace here; the installed game runs from / "
                         "with a clean environment, the source tree left in place\n";
    }

    // An installed program (bin/NAME) with `args`, the trees hidden where they can be.
    ProgramRun installed(const std::string& name, const std::vector<std::string>& args,
                         std::vector<std::string> env = {}) {
        std::vector<std::string> argv = hide_ ? hidingWrapper() : std::vector<std::string>{};
        argv.push_back((prefix_ / "bin" / name).string());
        argv.insert(argv.end(), args.begin(), args.end());
        env.push_back("PATH=/usr/bin:/bin");
        env.push_back("HOME=" + (*root_ / "home").string());
        return run(argv, env, work_.path());
    }
    // The build tree's program, for the same answers to compare with.
    ProgramRun built(const std::vector<std::string>& args) {
        std::vector<std::string> argv{(buildDir() / "pitchrun").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return run(argv, {"PATH=/usr/bin:/bin", "HOME=" + (*root_ / "home").string()},
                   work_.path());
    }
    std::string data(const std::string& name) const { return (work_ / name).string(); }

    static fs::path share() { return prefix_ / "share" / "pitchrun"; }

    static inline testutil::TempDir* root_ = nullptr;
    static inline fs::path prefix_;
    static inline ProgramRun* installRun_ = nullptr;
    static inline bool hide_ = false;
    testutil::TempDir work_;
};

std::set<std::string> namesIn(const fs::path& folder, const std::string& extension) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path().extension() == extension) names.insert(e.path().filename().string());
    return names;
}

} // namespace

TEST_F(Installed, ThePrefixHoldsTheProgramsAndEveryFileTheyRead) {
    for (const char* file :
         {"bin/pitchrun", "bin/pitchrun-content", "share/pitchrun/songs.json",
          "share/pitchrun/content_key.json", "share/pitchrun/game_key.json",
          "share/pitchrun/BuildGame/BuildSetting.json", "share/applications/pitchrun.desktop"})
        EXPECT_TRUE(fs::is_regular_file(prefix_ / file)) << file;
    EXPECT_EQ(namesIn(share() / "StreamingAssets", ".bin"),
              namesIn(kSource / "assets" / "StreamingAssets", ".bin"));
    EXPECT_EQ(namesIn(share() / "audio", ".ogg"), namesIn(buildDir() / "assets" / "audio", ".ogg"));
    EXPECT_FALSE(namesIn(share() / "audio", ".ogg").empty());
    // The fonts come from their Debian package, never a copy of ours.
    for (const auto& e : fs::recursive_directory_iterator(prefix_))
        EXPECT_NE(e.path().extension(), ".ttf") << e.path();
}

TEST_F(Installed, PlaysAsTheBuildTreeDoesAndShowsTheGoldenSongList) {
    // The song list: the same songs, with audio where the build tree's have it.
    const ProgramRun list = installed("pitchrun", {"--list", "--data-dir", data("list")});
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out, built({"--list", "--data-dir", data("built-list")}).out);
    EXPECT_NE(list.out.find("Warm-Up\tshipped, Default"), std::string::npos) << list.out;

    // One headless run, the first launch's: the same run, frame for frame, as the build tree's.
    const ProgramRun play = installed("pitchrun", {"--data-dir", data("played"), "--seed", "1"});
    ASSERT_EQ(play.status, 0) << play.err;
    const ProgramRun reference =
        built({"--headless", "--data-dir", data("built-played"), "--seed", "1"});
    EXPECT_EQ(play.out, reference.out);
    EXPECT_NE(play.out.find("song 0 \"Warm-Up\": won"), std::string::npos) << play.out;
    // Only the game's own lines reach the terminal.
    std::istringstream lines(play.err);
    for (std::string line; std::getline(lines, line);)
        EXPECT_EQ(line.rfind("pitchrun: ", 0), 0u) << line;

    // The song list after that run, drawn in the window offscreen, is the golden picture.
    const fs::path shot = work_ / "song_list.png";
    const ProgramRun window =
        installed("pitchrun",
                  {"--data-dir", data("played"), "--seed", "1", "--window", "360x640",
                   "--screenshot", shot.string(), "--at-frame", "240"},
                  {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"});
    ASSERT_EQ(window.status, 0) << window.err;
    backends::RgbaImage actual, golden;
    std::string error;
    ASSERT_TRUE(backends::ReadPng(shot, actual, error)) << error;
    ASSERT_TRUE(backends::ReadPng(testutil::kGoldenDir / "song_list.png", golden, error)) << error;
    const auto d =
        backends::CompareImages(actual, golden, testutil::kGoldenTolerance.channelTolerance);
    EXPECT_TRUE(d.matches(testutil::kGoldenTolerance)) << d.describe();
}

TEST_F(Installed, TheContentToolDecryptsWithTheInstalledKey) {
    const ProgramRun info = installed(
        "pitchrun-content", {"info", (share() / "StreamingAssets" / "demo_warmup.bin").string()});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("track"), std::string::npos) << info.out;
}

// A program without its files says where it looked and how to name them; --assets or the
// environment variable names them.
TEST_F(Installed, AProgramAwayFromItsFilesSaysWhereItLookedAndTakesAFolder) {
    const fs::path alone = work_ / "elsewhere" / "bin";
    fs::create_directories(alone);
    fs::copy_file(prefix_ / "bin" / "pitchrun", alone / "pitchrun");
    struct Case {
        const char* name;
        std::vector<std::string> args, env;
        int status;
        std::string err; // part of standard error
    };
    const Case cases[] = {
        {"nothing named",
         {},
         {},
         1,
         "pitchrun: the game's files (songs.json) are not in " +
             (work_ / "elsewhere" / "share" / "pitchrun").string() + " or " +
             (alone / "assets").string() + " (--assets DIR or PITCHRUN_ASSETS_DIR names"},
        {"--assets", {"--assets", share().string()}, {}, 0, ""},
        {"the variable", {}, {"PITCHRUN_ASSETS_DIR=" + share().string()}, 0, ""},
        {"--assets without the files",
         {"--assets", alone.string()},
         {},
         2,
         "pitchrun: --assets " + alone.string() + ": the game's files (songs.json) are not in"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> argv{(alone / "pitchrun").string(), "--list", "--data-dir",
                                      data("alone")};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::vector<std::string> env = c.env;
        env.push_back("PATH=/usr/bin:/bin");
        const ProgramRun r = run(argv, env, work_.path());
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        if (c.status == 0) {
            EXPECT_NE(r.out.find("Warm-Up"), std::string::npos) << r.out;
        }
    }
}

// The desktop menu's entry starts the installed program and shows our icon.
TEST_F(Installed, TheDesktopEntryStartsTheGameWithItsIcon) {
    const std::string entry = testutil::readFile(prefix_ / "share/applications/pitchrun.desktop");
    for (const char* line :
         {"\nExec=pitchrun\n", "\nIcon=pitchrun\n", "\nType=Application\n", "\nCategories=Game;"})
        EXPECT_NE(entry.find(line), std::string::npos) << line;
    if (fs::exists("/usr/bin/desktop-file-validate")) {
        const ProgramRun valid = run({"/usr/bin/desktop-file-validate",
                                      (prefix_ / "share/applications/pitchrun.desktop").string()},
                                     {"PATH=/usr/bin:/bin"}, work_.path());
        EXPECT_EQ(valid.status, 0) << valid.out << valid.err;
        EXPECT_EQ(valid.out + valid.err, "");
    }
    for (int size : {48, 128, 256}) {
        const std::string folder = std::to_string(size) + "x" + std::to_string(size);
        backends::RgbaImage icon;
        std::string error;
        ASSERT_TRUE(backends::ReadPng(
            prefix_ / "share/icons/hicolor" / folder / "apps/pitchrun.png", icon, error))
            << error;
        EXPECT_EQ(icon.width, size);
        EXPECT_EQ(icon.height, size);
        // Opaque in the middle, transparent in the rounded-off corner.
        const auto alpha = [&](int x, int y) {
            return icon.pixels[(static_cast<size_t>(y) * static_cast<size_t>(size) +
                                static_cast<size_t>(x)) *
                                   4 +
                               3];
        };
        EXPECT_EQ(alpha(size / 2, size / 2), 255);
        EXPECT_EQ(alpha(0, 0), 0);
    }
}
