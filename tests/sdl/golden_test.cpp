// Golden screenshots: the program takes each scene's frame itself (offscreen, software
// renderer) and the picture must match tests/golden/NAME.png within the tolerance. The scenes
// and their frames are listed in tests/golden/scenarios.txt; scripts/golden makes the images.
#include "backends/sdl/image_compare.h"
#include "engine/temp_dir.h"
#include "support/golden_images.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace backends;

namespace {

// Starts the program as a child process to take each listed scene's screenshot and compares the
// picture with the stored one. LoadScenarios turns the list into Scenario values, which supply the
// parameterised Golden suite and the check that each scene has its image. The Golden test prepares
// a data folder, works out the expected picture size from the scenario's own arguments, calls run
// and hands both pictures to CompareImages. The tests after it check the comparison's counting
// with small made-up images and the size of a fullscreen shot.
struct Scenario {
    std::string name, data;
    std::vector<std::string> arguments;
};
void PrintTo(const Scenario& s, std::ostream* os) {
    *os << s.name;
}

using testutil::kGoldenDir;

// A line is a name, a data word and then arguments split at white space, so an argument can't hold
// a space. Blank lines and lines whose first word starts with # are skipped. A list that can't be
// opened gives an empty vector, which the count in EveryListedSceneHasItsImage catches.
std::vector<Scenario> LoadScenarios() {
    std::vector<Scenario> out;
    std::ifstream in(kGoldenDir / "scenarios.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        Scenario s;
        if (!(words >> s.name) || s.name.front() == '#') continue;
        words >> s.data;
        for (std::string word; words >> word;)
            s.arguments.push_back(word);
        out.push_back(s);
    }
    return out;
}

constexpr ImageTolerance kTolerance = testutil::kGoldenTolerance;

// Without the variable the path is "./pitchrun". A relative path is resolved after run has changed
// to the source folder, not from where the tests were started.
std::string pitchrun() {
    const char* dir = std::getenv("PITCHRUN_BIN_DIR");
    return std::string(dir ? dir : ".") + "/pitchrun";
}

// Runs the program in the source folder (the scenarios' relative paths are the tree's), its
// output discarded, with the drivers CI has; returns its exit status.
int run(const std::vector<std::string>& args) {
    const pid_t pid = fork();
    if (pid == 0) {
        // The child leaves with _exit, so it neither runs the test process's exit handlers nor
        // flushes its copied output buffers a second time. 126 means the folder change failed, 127
        // below that execv returned, which it does only on failure.
        if (chdir(PITCHRUN_SOURCE_DIR) != 0) _exit(126);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::vector<char*> argv;
        // execv wants mutable char pointers and a null at the end. The pointers borrow from args,
        // which stays alive until the new program replaces this one.
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    // A failed fork, a failed wait and a child ended by a signal give -1, so none of them can pass
    // for exit status 0.
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string joined(const std::vector<std::string>& args) {
    std::string out;
    for (const std::string& a : args)
        out += (out.empty() ? "" : " ") + a;
    return out;
}

class Golden : public ::testing::TestWithParam<Scenario> {};

} // namespace

TEST(GoldenScenarios, EveryListedSceneHasItsImage) {
    const auto scenarios = LoadScenarios();
    ASSERT_GE(scenarios.size(), 10u);
    for (const Scenario& s : scenarios) {
        EXPECT_TRUE(std::filesystem::is_regular_file(kGoldenDir / (s.name + ".png"))) << s.name;
        // The Golden test looks for "played" and treats anything else as a fresh folder, so a
        // misspelt word would go unnoticed without this check.
        EXPECT_TRUE(s.data == "fresh" || s.data == "played") << s.name;
    }
}

TEST_P(Golden, ScreenshotMatchesItsGoldenImage) {
    const Scenario& s = GetParam();
    testutil::TempDir dir;
    const std::string data = (dir / "data").string();
    const std::string shot = (dir / "shot.png").string();
    // This run shares its data folder with the screenshot run below, which therefore starts from
    // what it left there.
    if (s.data == "played") {
        ASSERT_EQ(run({pitchrun(), "--headless", "--data-dir", data, "--seed", "1"}), 0);
    }
    // A scenario may give its own window (a landscape one); 360 x 640 otherwise.
    std::string window = "360x640";
    std::vector<std::string> arguments = s.arguments;
    // Stopping one short of the end keeps i + 1 valid, so a trailing --window without a value is
    // left in place. The pair is taken out because the command below passes the window itself.
    for (size_t i = 0; i + 1 < arguments.size(); ++i)
        if (arguments[i] == "--window") {
            window = arguments[i + 1];
            arguments.erase(arguments.begin() + static_cast<std::ptrdiff_t>(i),
                            arguments.begin() + static_cast<std::ptrdiff_t>(i + 2));
            break;
        }
    int width = std::stoi(window.substr(0, window.find('x')));
    int height = std::stoi(window.substr(window.find('x') + 1));
    // A scripted resize leaves the window, and the shot, at its last size.
    for (const std::string& a : arguments)
        for (size_t at = a.find("resize@"); at != std::string::npos;
             at = a.find("resize@", at + 1)) {
            // For "resize@5:640x360" the colon is at 8 and the x at 12, so the width is the three
            // characters "640" and the height 360. stoi stops at the first non-digit, so more text
            // may follow, and a later resize overwrites an earlier one.
            const size_t colon = a.find(':', at), x = a.find('x', colon);
            width = std::stoi(a.substr(colon + 1, x - colon - 1));
            height = std::stoi(a.substr(x + 1));
        }
    std::vector<std::string> command = {pitchrun(), "--data-dir", data,           "--seed", "1",
                                        "--window", window,       "--screenshot", shot};
    command.insert(command.end(), arguments.begin(), arguments.end());
    ASSERT_EQ(run(command), 0) << joined(command);

    RgbaImage actual, golden;
    std::string error;
    ASSERT_TRUE(ReadPng(shot, actual, error)) << error;
    ASSERT_TRUE(ReadPng(kGoldenDir / (s.name + ".png"), golden, error)) << error;
    EXPECT_EQ(actual.width, width);
    EXPECT_EQ(actual.height, height);
    const ImageDifference d = CompareImages(actual, golden, kTolerance.channelTolerance);
    EXPECT_TRUE(d.matches(kTolerance)) << s.name << ": " << d.describe() << " (scripts/golden "
                                       << s.name << " makes it again after an intended change)";
}

INSTANTIATE_TEST_SUITE_P(Scenes, Golden, ::testing::ValuesIn(LoadScenarios()),
                         [](const ::testing::TestParamInfo<Scenario>& param) {
                             // GoogleTest takes letters, digits and underscores in these names and
                             // wants them unique, so the names in the list must keep to that.
                             return param.param.name;
                         });

TEST(ImageCompare, ToleranceCountsOnlyPixelsBeyondTheChannelDifference) {
    RgbaImage a{4, 4, std::vector<std::uint8_t>(64, 100)};
    RgbaImage b = a;
    b.pixels[0] = 120; // within the channel tolerance
    // Four bytes make a pixel, so byte 5 belongs to pixel 1 and byte 63 to pixel 15.
    b.pixels[5] = 200; // pixel 1 differs
    b.pixels[63] = 0;  // pixel 15 differs
    const ImageDifference d = CompareImages(a, b, 24);
    EXPECT_TRUE(d.sameSize);
    EXPECT_EQ(d.differingPixels, 2);
    EXPECT_DOUBLE_EQ(d.differingShare, 2.0 / 16);
    EXPECT_EQ(d.largestChannelDifference, 100);
    // Two of 16 pixels is a share of 0.125: over a limit of 0.1, but accepted when the limit is
    // exactly 0.125.
    EXPECT_FALSE(d.matches({24, 0.1}));
    EXPECT_TRUE(d.matches({24, 0.125}));
    RgbaImage c{4, 2, std::vector<std::uint8_t>(32, 100)};
    // Even the widest tolerance can't make images of different sizes match.
    EXPECT_FALSE(CompareImages(a, c, 24).matches({255, 1}));
    EXPECT_EQ(CompareImages(a, c, 24).describe(), "the images differ in size");
}

// --fullscreen opens the window at the display's size: the screenshot has the display's pixels.
TEST(WindowOptions, FullscreenShotsHaveTheDisplaySize) {
    testutil::TempDir dir;
    const std::string shot = (dir / "shot.png").string();
    ASSERT_EQ(run({pitchrun(), "--data-dir", (dir / "data").string(), "--seed", "1", "--fullscreen",
                   "--screenshot", shot, "--at-frame", "3"}),
              0);
    RgbaImage image;
    std::string error;
    ASSERT_TRUE(ReadPng(shot, image, error)) << error;
    // run sets the driver in the child alone, so this process needs it too before SDL starts.
    setenv("SDL_VIDEODRIVER", "offscreen", 1); // the display the program had
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Rect display{};
    ASSERT_EQ(SDL_GetDisplayBounds(0, &display), 0) << SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    EXPECT_EQ(image.width, display.w);
    EXPECT_EQ(image.height, display.h);
    // Compares the shapes in thousandths: the default window gives 562, a 1920 x 1080 display
    // 1777.
    EXPECT_NE(image.width * 1000 / image.height, 720 * 1000 / 1280); // not the default window
}
