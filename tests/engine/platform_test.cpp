// Platform facts, folders, web addresses, quit and quality levels; the seeded random ranges.
#include "engine/assets_folder.h"
#include "engine/platform.h"
#include "engine/random.h"

#include "services_test_util.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cmath>
#include <map>
#include <optional>

using testutil::ErrorLines;
using testutil::TempDir;

namespace {

// Sets an environment variable for the scope and restores it after.
class ScopedEnv {
public:
    // Copies the old value before changing anything, since setenv and unsetenv may invalidate the
    // pointer getenv returned. A null `value` unsets the variable for the scope.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // A variable that did not exist before is removed again, not left behind with an empty value.
    // Nested scopes undo themselves in reverse order, so the outermost original value comes back
    // last.
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive this object; a string literal does.
    const char* name_;
    // No value means the variable was not set, which differs from being set to an empty string.
    std::optional<std::string> old_;
};

} // namespace

// The region matters only for Chinese here, where it picks the script; encoding and "@" suffixes
// are ignored, and so is case ("VI"). "english" gives "Unknown", so a longer word is not cut down
// to its first two letters.
TEST(Platform, LanguageNamesFromLocales) {
    const std::map<std::string, std::string> cases = {
        {"en_US.UTF-8", "English"},
        {"C", "English"},
        {"C.UTF-8", "English"},
        {"POSIX", "English"},
        {"fr_FR", "French"},
        {"de_DE@euro", "German"},
        {"pt_BR.UTF-8", "Portuguese"},
        {"nb_NO", "Norwegian"},
        {"zh_CN.UTF-8", "ChineseSimplified"},
        {"zh_TW", "ChineseTraditional"},
        {"zh-Hant", "ChineseTraditional"},
        {"VI", "Vietnamese"},
        {"", "Unknown"},
        {"xx_YY", "Unknown"},
        {"english", "Unknown"},
    };
    for (const auto& [locale, name] : cases)
        EXPECT_EQ(engine::languageFromLocale(locale), name) << locale;
}

TEST(Platform, DeviceFactsDescribeThisMachine) {
    const auto device = engine::deviceInfo();
    char host[256] = {};
    // One byte less than the buffer: gethostname need not terminate a truncated name, and the
    // zeroed last byte then ends the string.
    gethostname(host, sizeof host - 1);
    EXPECT_EQ(device.name, host);
    EXPECT_FALSE(device.model.empty());
    // rfind with position 0 can only match at the start, so this is a prefix check.
    EXPECT_EQ(device.operatingSystem.rfind("Linux ", 0), 0u) << device.operatingSystem;
    EXPECT_STREQ(engine::deviceTypeName(device.type), "Desktop");

    // The facts are process-wide. The test changes a copy and puts the untouched `device` back, so
    // later tests see the real machine.
    auto changed = device;
    changed.type = engine::DeviceType::Handheld;
    changed.model = "Pixel 7";
    engine::setDeviceInfo(changed);
    EXPECT_EQ(engine::deviceInfo().model, "Pixel 7");
    EXPECT_STREQ(engine::deviceTypeName(engine::deviceInfo().type), "Handheld");
    engine::setDeviceInfo(device);

    auto app = engine::applicationInfo();
    EXPECT_FALSE(app.identifier.empty());
    EXPECT_STREQ(engine::runtimePlatformName(app.platform), "LinuxPlayer");
    app.platform = engine::RuntimePlatform::IPhonePlayer;
    engine::setApplicationInfo(app);
    EXPECT_EQ(engine::applicationInfo().platform, engine::RuntimePlatform::IPhonePlayer);
    app.platform = engine::RuntimePlatform::LinuxPlayer;
    engine::setApplicationInfo(app);
}

TEST(Platform, PersistentDataFolderFollowsXdgThenHomeThenOverride) {
    TempDir dir;
    // Clears any override first; otherwise the environment variables below would not be consulted.
    engine::setPersistentDataPath({});
    {
        // The temporary path dies at the end of this statement, which is fine because setenv
        // copies the value.
        ScopedEnv xdg("XDG_DATA_HOME", (dir / "xdg").c_str());
        EXPECT_EQ(engine::persistentDataPath(), dir / "xdg" / "pitchrun");
        // Asking for the path also creates the folder: nothing in this test made it.
        EXPECT_TRUE(std::filesystem::is_directory(dir / "xdg" / "pitchrun"));
    }
    {
        // The XDG rules accept absolute paths only, so a relative value counts as unset and the
        // folder under HOME is used.
        ScopedEnv xdg("XDG_DATA_HOME", "relative/ignored");
        ScopedEnv home("HOME", dir.path().c_str());
        EXPECT_EQ(engine::persistentDataPath(), dir / ".local" / "share" / "pitchrun");
    }
    engine::setPersistentDataPath(dir / "override");
    EXPECT_EQ(engine::persistentDataPath(), dir / "override");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "override"));
    engine::setPersistentDataPath({});
}

// A build tree lays the game's files out in assets/ beside its programs (this test's own
// folder); an installed program's share/pitchrun is looked in first.
TEST(AssetsFolder, ABuildTreeFindsTheFilesBesideItsPrograms) {
    // Unsets the variable, so a value in the environment the tests are started from cannot replace
    // the default candidates.
    ScopedEnv none(engine::kAssetsVariable, nullptr);
    const auto program = engine::programFolder();
    ASSERT_FALSE(program.empty());
    // The order is part of the check. For a program in /b/bin the candidates are
    // /b/share/pitchrun, then /b/bin/assets.
    const std::vector<std::filesystem::path> expected{program.parent_path() / "share" / "pitchrun",
                                                      program / "assets"};
    EXPECT_EQ(engine::assetsCandidates(), expected);
    std::string error;
    EXPECT_EQ(engine::findAssetsFolder(error), program / "assets") << error;
    EXPECT_EQ(engine::assetsPath(), program / "assets");
    EXPECT_TRUE(std::filesystem::is_regular_file(engine::assetsPath() / "songs.json"));
}

// A folder named by --assets (setAssetsPath) or the environment is the only one looked in: a
// player who names a folder without the game's files is told so rather than given others.
TEST(AssetsFolder, AChosenFolderIsTheOnlyOneLookedIn) {
    TempDir dir;
    // songs.json is what marks a folder as holding the game's files; an empty JSON object is
    // enough, as the search does not need its content.
    testutil::writeFile(dir / "option" / "songs.json", "{}");
    testutil::writeFile(dir / "variable" / "songs.json", "{}");
    std::filesystem::create_directories(dir / "empty");
    struct Case {
        const char* name;
        const char* option;   // under dir, or none
        const char* variable; // under dir, or none
        const char* found;    // under dir, or none: not found
    };
    const Case cases[] = {
        {"the option", "option", nullptr, "option"},
        {"the variable", nullptr, "variable", "variable"},
        {"the option before the variable", "option", "variable", "option"},
        {"an option naming a folder without the files", "empty", "variable", nullptr},
        {"a variable naming a folder without the files", nullptr, "empty", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A named string keeps the characters alive for the c_str() call on the next line.
        const std::string variable = c.variable ? (dir / c.variable).string() : "";
        ScopedEnv env(engine::kAssetsVariable, c.variable ? variable.c_str() : nullptr);
        // An empty path clears the option left by the previous case; without that the variable
        // would not be looked at.
        engine::setAssetsPath(c.option ? dir / c.option : std::filesystem::path{});
        // Mirrors the precedence under test: with option "empty" and variable "variable" the
        // choice is dir/empty. Each case must name at least one of the two, or a null pointer
        // would be joined to `dir` here.
        const auto chosen = dir / (c.option ? c.option : c.variable);
        // A single candidate means there is no fall-back to the default folders.
        EXPECT_EQ(engine::assetsCandidates(), std::vector<std::filesystem::path>{chosen});
        std::string error;
        const auto found = engine::findAssetsFolder(error);
        if (c.found) {
            EXPECT_EQ(found, dir / c.found);
        } else {
            EXPECT_FALSE(found);
            EXPECT_EQ(error, "the game's files (songs.json) are not in " + chosen.string());
        }
        // Nothing found: files are read from the chosen folder, and fail naming it.
        EXPECT_EQ(engine::assetsPath(), chosen);
        EXPECT_EQ(engine::streamingAssetsPath(), chosen / "StreamingAssets");
    }
    engine::setAssetsPath({});
}

TEST(Platform, StreamingAssetsFolderDefaultsToTheAssetsFolder) {
    EXPECT_EQ(engine::streamingAssetsPath(), engine::assetsPath() / "StreamingAssets");
    engine::setStreamingAssetsPath("/opt/elsewhere");
    // An override is the whole path: no "StreamingAssets" is appended to it.
    EXPECT_EQ(engine::streamingAssetsPath(), "/opt/elsewhere");
    engine::setStreamingAssetsPath({});
}

TEST(Platform, OpenUrlRecordsTheAddressAndNeverRunsIt) {
    TempDir dir;
    const std::string marker = (dir / "ran").string();
    // Tries three ways a shell would run a command inside an address: after a semicolon, in $( )
    // and in backticks. Any of them would create the marker file.
    const std::string url = "https://example.com/privacy?a=1&b=2;touch " + marker + "$(touch " +
                            marker + ")`touch " + marker + "`";
    engine::openUrl(url);
    EXPECT_EQ(engine::lastOpenedUrl(), url);
    EXPECT_FALSE(std::filesystem::exists(marker));

    std::vector<std::string> opened;
    engine::setUrlOpener([&](const std::string& u) { opened.push_back(u); });
    engine::openUrl("https://example.com/other");
    // The opener holds a reference to the local `opened`, so it must be removed before this test
    // returns.
    engine::setUrlOpener({});
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.com/other"});
    // The address is recorded even when an opener handles it.
    EXPECT_EQ(engine::lastOpenedUrl(), "https://example.com/other");
}

// A local file's address: absolute, with the bytes a URL may not carry percent-encoded, so an
// odd folder name neither breaks the address nor reads as a query or fragment.
TEST(Platform, FileUrlsAreAbsoluteAndEncoded) {
    EXPECT_EQ(engine::fileUrl("/opt/pitch run/assets/privacy-policy.html"),
              "file:///opt/pitch%20run/assets/privacy-policy.html");
    // The percent sign itself is encoded, and a non-ASCII letter is encoded byte by byte: the two
    // UTF-8 bytes C3 A9 become %C3%A9. Slashes stay as separators.
    EXPECT_EQ(engine::fileUrl("/a/#b?c&d%e/\xc3\xa9.html"),
              "file:///a/%23b%3Fc%26d%25e/%C3%A9.html");
    const std::string relative = engine::fileUrl("assets/x.html");
    EXPECT_EQ(relative.rfind("file:///", 0), 0u);
    // A relative path is resolved against the current folder, so both forms must give the same
    // address.
    EXPECT_EQ(relative, engine::fileUrl(std::filesystem::absolute("assets/x.html")));
}

// The clipboard keeps what was put on it; a platform's writer sees it and may refuse.
TEST(Platform, ClipboardTextGoesToTheWriter) {
    // Without a writer, setting the text succeeds and it is simply kept.
    EXPECT_TRUE(engine::setClipboardText("first"));
    EXPECT_EQ(engine::lastClipboardText(), "first");
    std::vector<std::string> written;
    engine::setClipboardWriter([&](const std::string& t) {
        written.push_back(t);
        // The writer's answer becomes the result of setClipboardText.
        return t != "refused";
    });
    EXPECT_TRUE(engine::setClipboardText("second"));
    EXPECT_FALSE(engine::setClipboardText("refused"));
    // Removed while `written` still exists, because the writer refers to it.
    engine::setClipboardWriter({});
    EXPECT_EQ(written, (std::vector<std::string>{"second", "refused"}));
}

TEST(Platform, QuitRequestIsAFlag) {
    // The flag is process-wide and stays up until cleared, so the test starts and ends with it
    // down.
    engine::clearQuitRequest();
    EXPECT_FALSE(engine::quitRequested());
    engine::requestQuit();
    EXPECT_TRUE(engine::quitRequested());
    engine::clearQuitRequest();
    EXPECT_FALSE(engine::quitRequested());
}

TEST(Platform, QualityLevelsAreNamedAndClamped) {
    const auto names = engine::qualityLevelNames();
    ASSERT_EQ(names.size(), 6u);
    EXPECT_EQ(names, (std::vector<std::string>{"Fastest", "Fast", "Simple", "Good", "Beautiful",
                                                "Fantastic"}));
    const int before = engine::qualityLevel();

    EXPECT_EQ(engine::setQualityLevel(2), 2);
    EXPECT_EQ(engine::qualityLevel(), 2);
    EXPECT_EQ(engine::qualityLevelName(2), "Simple");
    // The return value is the level really set: with six names, 99 becomes 5 and -3 becomes 0.
    EXPECT_EQ(engine::setQualityLevel(99), 5);
    EXPECT_EQ(engine::setQualityLevel(-3), 0);
    // Name lookup does not clamp as setting does: 6 is one past the last index and does not yield
    // "Fantastic".
    EXPECT_EQ(engine::qualityLevelName(6), "");
    EXPECT_EQ(engine::qualityLevelName(-1), "");

    engine::setQualityLevel(5);
    engine::setQualityLevelNames({"Fast", "Good"});
    EXPECT_EQ(engine::qualityLevel(), 1); // clamped into the shorter list
    {
        ErrorLines errors;
        // An empty list is refused with one error line and the two names set above stay, since a
        // level needs at least one name to point at.
        engine::setQualityLevelNames({});
        EXPECT_EQ(errors.take().size(), 1u);
    }
    EXPECT_EQ(engine::qualityLevelNames().size(), 2u);
    // Names go back before the level: against the two-name list, a `before` above 1 would be
    // clamped to 1.
    engine::setQualityLevelNames(names);
    engine::setQualityLevel(before);
}

TEST(Random, SameSeedSameSequenceOnEveryMachine) {
    engine::Random a(42), b(42), c(43);
    std::vector<int> seqA, seqB, seqC;
    for (int i = 0; i < 64; ++i) {
        seqA.push_back(a.range(0, 1000));
        seqB.push_back(b.range(0, 1000));
        seqC.push_back(c.range(0, 1000));
    }
    EXPECT_EQ(seqA, seqB);
    EXPECT_NE(seqA, seqC);
    // Fixed values: the sequence must not depend on the standard library's distributions.
    engine::Random fixed(7);
    std::vector<int> firstInts;
    for (int i = 0; i < 5; ++i)
        firstInts.push_back(fixed.range(0, 100));
    EXPECT_EQ(firstInts, (std::vector<int>{15, 50, 78, 46, 21}));
    // This draw continues from the state the five integers left behind, so adding or removing a
    // draw above changes the expected value.
    EXPECT_FLOAT_EQ(fixed.range(-3.0f, 3.0f), -0.560529709f);

    // Reseeding restarts the sequence.
    a.seed(42);
    // After 64 draws, seeding again must give the first value, so no state survives a reseed.
    EXPECT_EQ(a.range(0, 1000), seqA[0]);
}

TEST(Random, IntegerRangeExcludesMax) {
    engine::Random r(1);
    std::map<int, int> counts;
    for (int i = 0; i < 30000; ++i)
        ++counts[r.range(-1, 2)];
    // Only -1, 0 and 1 may turn up; a fourth key would mean the upper bound 2 was returned.
    ASSERT_EQ(counts.size(), 3u);
    EXPECT_EQ(counts.begin()->first, -1);
    EXPECT_EQ(counts.rbegin()->first, 1);
    // Each value is expected 10000 times with a standard deviation of about 82, so 600 allows for
    // chance but catches a real bias.
    for (const auto& [v, n] : counts)
        EXPECT_NEAR(n, 10000, 600) << v;

    struct Case {
        int min, max, expected;
    };
    // Equal or reversed bounds return `min` (7 to 3 gives 7), and a range one wide has a single
    // possible result.
    for (const Case c : {Case{5, 5, 5}, Case{7, 3, 7}, Case{0, 1, 0}, Case{-4, -3, -4}})
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(r.range(c.min, c.max), c.expected);

    // The widest range does not overflow.
    bool negative = false, positive = false;
    for (int i = 0; i < 200; ++i) {
        // The width here is 2^32 - 1, which does not fit in an int, so computing max - min in int
        // would overflow.
        const int v = r.range(INT_MIN, INT_MAX);
        EXPECT_LT(v, INT_MAX);
        negative |= v < 0;
        positive |= v > 0;
    }
    EXPECT_TRUE(negative && positive);
}

TEST(Random, FloatRangeIncludesBothEnds) {
    engine::Random r(3);
    float lo = 10.0f, hi = -10.0f;
    double sum = 0.0;
    constexpr int kDraws = 50000;
    for (int i = 0; i < kDraws; ++i) {
        const float v = r.range(8.0f, 15.0f);
        ASSERT_GE(v, 8.0f);
        ASSERT_LE(v, 15.0f);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        sum += v;
    }
    // About 71 of the 50000 draws should fall in each outer strip 0.01 wide, so both ends are
    // approached closely.
    EXPECT_LT(lo, 8.01f);
    EXPECT_GT(hi, 14.99f);
    // The mean's standard error is about 0.009, well inside the 0.05 allowed.
    EXPECT_NEAR(sum / kDraws, 11.5, 0.05);
    EXPECT_EQ(r.range(2.5f, 2.5f), 2.5f);
    for (int i = 0; i < 100; ++i) {
        const float v = r.range(3.0f, -3.0f); // reversed: still between the two
        EXPECT_GE(v, -3.0f);
        EXPECT_LE(v, 3.0f);
    }
    // value() can reach both ends exactly: 1 in 2^24 + 1 each, so look at the raw steps.
    for (int i = 0; i < 1000; ++i) {
        const float v = r.value();
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
        // 16777216 is 2^24. Multiplying a float by a power of two only shifts its exponent, so the
        // product is exact and any value between steps would show a fraction.
        EXPECT_EQ(v * 16777216.0f, std::floor(v * 16777216.0f)); // a whole step of 2^-24
    }
}

TEST(Random, ProcessWideGeneratorIsReseeded) {
    engine::seedRandom(99);
    const int first = engine::random().range(0, 1 << 30);
    const float second = engine::random().range(0.0f, 1.0f);
    engine::seedRandom(99);
    // The replay must repeat the same calls in the same order, integer then float, because both
    // draw from one generator.
    EXPECT_EQ(engine::random().range(0, 1 << 30), first);
    EXPECT_EQ(engine::random().range(0.0f, 1.0f), second);
}
