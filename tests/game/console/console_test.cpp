// The developer console: the command set's examples, the runner's parsing and help texts, log
// capture by filter with paging, frame-rate sampling and the command line.
#include "game/console/console_commands.h"
#include "game/console/gm_command.h"
#include "game/console/gm_command_mobile_console.h"
#include "game/utils/game_state.h"

#include "engine/platform.h"
#include "engine/scene_fixture.h"
#include "engine/services_test_util.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Vexa::GMConsole;

namespace {

// The string constructor takes an unsigned count, so a negative n would turn into a huge length
// and throw. The tests pass 22, 23 and 89.
std::string dashes(int n) {
    return std::string(static_cast<std::size_t>(n), '-');
}

// Members are initialised before the constructor body runs, so the command table in game exists by
// the time the console component is added. The console pointer does not own anything: the
// component belongs to an object created in the fixture's runtime.
struct ConsoleFixture : enginetest::SceneFixture {
    LiveGameState game; // the command table of this test
    GMCommandMobileConsole* console = nullptr;
    // Read while the fixture is being built, before a test can run a quality command, so the
    // destructor has the untouched level to put back.
    int savedQuality = engine::qualityLevel();
    ConsoleFixture() {
        console = &rt.createObject("GMCommand").addComponent<GMCommandMobileConsole>();
    }
    // The quality level lives outside the fixture, so without this a test that ends on another
    // level would pass it on to the tests after it.
    ~ConsoleFixture() override { engine::setQualityLevel(savedQuality); }
};

} // namespace

TEST_F(ConsoleFixture, QualityTwoSetsTheLevelAndNamesIt) {
    EXPECT_EQ(RunCommandLine("quality 2"),
              "Quality now set to: " + engine::qualityLevelName(2) + " (2)");
    EXPECT_EQ(engine::qualityLevel(), 2);
    EXPECT_EQ(RunCommandLine("Quality 0"), "Quality now set to: Fastest (0)");
    EXPECT_EQ(RunCommandLine("checkquality"), "Fastest (0)");
    // Out of range: the platform clamps, and the answer says what is in effect.
    const int top = static_cast<int>(engine::qualityLevelNames().size()) - 1;
    // With n level names the highest valid index is n - 1, so six names would make 99 answer with
    // level 5. Taking top from the name list keeps the check right if levels are added.
    EXPECT_EQ(RunCommandLine("quality 99"), "Quality now set to: " + engine::qualityLevelName(top) +
                                                " (" + std::to_string(top) + ")");
}

TEST_F(ConsoleFixture, HelpQualityListsDeclarationDescriptionAndDetail) {
    // The layout is exact: each line starts with a newline and "> ", and one more newline comes
    // before the closing rule, which itself has no newline after it.
    const std::string expected = dashes(89) +
                                 "\n> Quality (int value)"
                                 "\n> Change current quality settings."
                                 "\n> Params> 0: Fastest, 1: Fast, 2: Simple, 3: Good, 4: "
                                 "Beautiful, 5: Fantastic.\n" +
                                 dashes(89);
    EXPECT_EQ(RunCommandLine("help quality"), expected);
    EXPECT_EQ(RunCommandLine("help QUALITY"), expected);
    // Help repeats an unfound name as it was typed, capital T included, while the runner's own
    // messages give the name in lower case, as "QUALITY high" shows in a later test.
    EXPECT_EQ(RunCommandLine("help Teleport"), "Command \"Teleport\" not found.");
    // Overloads of one name are listed together; no detail line without a detail.
    EXPECT_EQ(RunCommandLine("help help"), dashes(89) +
                                               "\n> Help()\n> Display all available command"
                                               "\n> Help (string command)\n> Display a specific "
                                               "command\n" +
                                               dashes(89));
}

TEST_F(ConsoleFixture, HelpListsEveryCommandInNameOrder) {
    // Each entry both starts and ends with a newline, which leaves a blank line between
    // neighbours. The opening rule is 23 dashes and the closing one 22, so the two can't share one
    // string. Help's overloads stay next to each other, the one without parameters first.
    const std::string expected = dashes(23) +
                                 "\n> AdsBanner()\n> AdsBanner\n"
                                 "\n> AdsFull()\n> AdsFull\n"
                                 "\n> AdsReward()\n> AdsReward\n"
                                 "\n> CheckQuality()\n> Get current quality settings.\n"
                                 "\n> Help()\n> Display all available command\n"
                                 "\n> Help (string command)\n> Display a specific command\n"
                                 "\n> InitAds()\n> AdsInitialized\n"
                                 "\n> Quality (int value)\n> Change current quality settings.\n" +
                                 dashes(22);
    EXPECT_EQ(RunCommandLine("help"), expected);
    EXPECT_EQ(ConsoleCommands::GetAllCommandHelps(), expected);
}

TEST_F(ConsoleFixture, UnknownCommandsAndParametersThatMatchNoOverload) {
    EXPECT_EQ(RunCommandLine("teleport home"), "Unknown command \"teleport\"");
    // The name matches despite its case, but "high" is not an int, so the answer is about
    // parameters and not about an unknown command.
    EXPECT_EQ(RunCommandLine("QUALITY high"),
              "Could not find matching parameter list for command \"quality\" with parameters "
              "[high].");
    // Parameters are listed as typed, so the quotes around "two words" survive in the message
    // although they are removed for the call. The mismatch here is the count: two values for a
    // method that takes one.
    EXPECT_EQ(RunCommandLine("quality 1 \"two words\""),
              "Could not find matching parameter list for command \"quality\" with parameters "
              "[1, \"two words\"].");
    EXPECT_EQ(RunCommandLine("checkquality 3"),
              "Could not find matching parameter list for command \"checkquality\" with "
              "parameters [3].");
}

TEST_F(ConsoleFixture, EmptyLineIsReportedAndStillGoesToTheRunner) {
    testutil::LogCapture log;
    EXPECT_EQ(RunCommandLine(""), "Unknown command \"\"");
    // The whole list is compared, so the order counts and an extra line would fail. "Execute:" has
    // nothing after it because the command line is empty.
    const std::vector<std::pair<engine::LogType, std::string>> expected = {
        {engine::LogType::Log, "Input command are empty"},
        {engine::LogType::Log, "Execute:"},
        {engine::LogType::Warning, "Unknown command \"\""},
    };
    EXPECT_EQ(log.lines, expected);
}

TEST_F(ConsoleFixture, CloseInAnyCaseSwitchesTheConsoleOff) {
    for (const char* line : {"CLOSE", "Close"}) {
        // The previous round switched the console off, so it has to be enabled again before the
        // second spelling is tried.
        console->setEnabled(true);
        ASSERT_TRUE(console->CurrentView().render);
        // ExecuteCommandLine takes no argument; it reads the command from this field.
        console->gmCommandText = line;
        EXPECT_EQ(console->ExecuteCommandLine(), "");
        EXPECT_FALSE(console->enabled());
        EXPECT_FALSE(console->CurrentView().render);
    }
    // The program's one-shot command line reaches the live console the same way.
    console->setEnabled(true);
    EXPECT_EQ(RunCommandLine("close"), "");
    EXPECT_FALSE(console->enabled());
    // Close GM only closes the command window.
    console->setEnabled(true);
    console->IsshowGM(true);
    console->IsshowGM(false);
    EXPECT_TRUE(console->enabled());
}

TEST_F(ConsoleFixture, CommandResultsAreListedAsWarnings) {
    console->gmCommandText = "checkquality";
    // The returned answer is also logged as a warning, while the "Execute:" line is logged as
    // information. That is why one command shows up under two filters.
    const std::string result = console->ExecuteCommandLine();
    const auto warnings = console->Logs(LogInfoFilter::WARNING);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].text, result);
    const auto info = console->Logs(LogInfoFilter::INFO);
    ASSERT_FALSE(info.empty());
    EXPECT_EQ(info.back().text, "Execute:checkquality");
}

TEST_F(ConsoleFixture, FortyFiveWarningsMakeThreePagesOfTwentyNewestFirst) {
    // The warnings are numbered 0 to 44 in the order written. Shown newest first, page k begins
    // with number 44 - 20k: 44, 24 and 4, and the third page holds the 5 that are left.
    for (int i = 0; i < 45; ++i)
        engine::logWarning("warning " + std::to_string(i));
    // The console starts on the INFO filter, so the warnings are not what it pages through until
    // this call.
    console->ChooseFilter(LogInfoFilter::WARNING);
    EXPECT_EQ(console->PageCount(), 3);

    const auto page0 = console->PageRecords();
    ASSERT_EQ(page0.size(), 20u);
    EXPECT_EQ(page0.front().text, "warning 44");
    EXPECT_EQ(page0.back().text, "warning 25");
    auto view = console->CurrentView();
    EXPECT_FALSE(view.previousPage);
    EXPECT_TRUE(view.nextPage);

    // A non-zero position is set first so that the check after NextPage proves the page change put
    // it back to 0.
    console->scrollPosition = 300;
    console->NextPage();
    EXPECT_EQ(console->scrollPosition, 0);
    EXPECT_EQ(console->PageRecords().front().text, "warning 24");
    console->NextPage();
    const auto page2 = console->PageRecords();
    ASSERT_EQ(page2.size(), 5u);
    EXPECT_EQ(page2.front().text, "warning 4");
    EXPECT_EQ(page2.back().text, "warning 0");
    view = console->CurrentView();
    EXPECT_TRUE(view.previousPage);
    EXPECT_FALSE(view.nextPage);
    // Paging past the oldest page stays there.
    console->NextPage();
    EXPECT_EQ(console->indexPage, 2);
    // Two steps lead from page 2 to page 0; the third shows that paging stops there and does not
    // go negative.
    console->PreviousPage();
    console->PreviousPage();
    console->PreviousPage();
    EXPECT_EQ(console->indexPage, 0);

    // Another filter starts at its page 0; clearing empties every list.
    console->NextPage();
    // The index is now 1 and the option list has been opened, so the two checks after ChooseFilter
    // can only pass if that call resets both.
    console->OpenLogOption();
    console->ChooseFilter(LogInfoFilter::ERROR);
    EXPECT_EQ(console->indexPage, 0);
    EXPECT_FALSE(console->isShowLogOption);
    console->ClearLogs();
    EXPECT_TRUE(console->Logs(LogInfoFilter::WARNING).empty());
    // An empty list still counts as one page, so the page count does not drop to 0.
    EXPECT_EQ(console->PageCount(), 1);
}

TEST_F(ConsoleFixture, LinesAreKeptByLevelFromAnyThread) {
    testutil::ErrorLines written; // the lines this test writes on purpose
    engine::log(engine::LogType::Error, "e");
    engine::log(engine::LogType::Assert, "a");
    engine::log(engine::LogType::Log, "i");
    engine::log(engine::LogType::Warning, "w");
    engine::log(engine::LogType::Exception, "x");
    engine::logVerbose("v");
    // The thread is joined before anything is read, so the test covers writing from another thread
    // but not reading while lines are still arriving.
    std::thread([] {
        for (int i = 0; i < 100; ++i)
            engine::logError("worker");
    }).join();
    const auto texts = [&](LogInfoFilter f) {
        std::vector<std::string> out;
        for (const auto& r : console->Logs(f))
            out.push_back(r.text);
        return out;
    };
    // Assert lines are filed under INFO together with plain log lines, in the order they were
    // written.
    EXPECT_EQ(texts(LogInfoFilter::INFO), (std::vector<std::string>{"a", "i"}));
    EXPECT_EQ(texts(LogInfoFilter::WARNING), std::vector<std::string>{"w"});
    EXPECT_EQ(texts(LogInfoFilter::EXCEPTION), std::vector<std::string>{"x"});
    // One "e" from this thread plus 100 lines from the worker.
    EXPECT_EQ(texts(LogInfoFilter::ERROR).size(), 101u);
    EXPECT_EQ(texts(LogInfoFilter::VERBOSE), std::vector<std::string>{"v"});
    // ErrorLines counts more levels than the ERROR filter does: the 101 error lines plus the
    // assert and the exception make 103.
    EXPECT_EQ(written.take().size(), 103u);
    // Each record keeps the level it was written with; the console opens on the game's lines.
    for (LogInfoFilter f : {LogInfoFilter::VERBOSE, LogInfoFilter::INFO, LogInfoFilter::WARNING,
                            LogInfoFilter::ERROR, LogInfoFilter::EXCEPTION})
        for (const auto& r : console->Logs(f))
            EXPECT_EQ(FilterOf(r.type), f) << r.text;
    EXPECT_EQ(console->logInfo, LogInfoFilter::INFO);
}

TEST_F(ConsoleFixture, LogViewShortensLongLinesAndColoursByLevel) {
    // The text is 5 + 1200 + 3 = 1208 characters long. The view keeps the last 999, which start at
    // index 209, so "start" is lost and "END" stays.
    const std::string longText = "start" + std::string(1200, 'x') + "END";
    const LogRecord record{longText, "at Frame()", engine::LogType::Exception};
    const std::string shown = GMCommandMobileConsole::FormatLine(record, false);
    EXPECT_EQ(shown, longText.substr(longText.size() - 999) +
                         "\n... (limit show)\n-------------------------");
    // The second argument decides whether the stack text is added, on a line of its own after "<=
    // ". The call above passes false and leaves it out.
    EXPECT_EQ(
        GMCommandMobileConsole::FormatLine({"short", "at Frame()", engine::LogType::Log}, true),
        "short\n<= at Frame()\n-------------------------");
    // Exactly 1000 characters is still shown whole, without the limit note.
    EXPECT_EQ(GMCommandMobileConsole::FormatLine({std::string(1000, 'y'), "", engine::LogType::Log},
                                                 false),
              std::string(1000, 'y') + "\n-------------------------");

    testutil::ErrorLines written; // the line this test writes on purpose
    engine::logError("bad");
    engine::logWarning("careful");
    EXPECT_EQ(written.take(), std::vector<std::string>{"bad"});
    // The view covers only the chosen filter, so the warning adds neither text nor a colour, and
    // one line gives one colour entry.
    console->ChooseFilter(LogInfoFilter::ERROR);
    const auto view = console->CurrentView();
    ASSERT_EQ(view.lineColors.size(), 1u);
    EXPECT_EQ(view.lineColors[0], (engine::Color{1, 0, 0, 1}));
    EXPECT_EQ(view.logText, "bad\n-------------------------");
    EXPECT_EQ(view.filterButton, "Error");
    EXPECT_EQ(GMCommandMobileConsole::LineColor(engine::LogType::Exception),
              (engine::Color{1, 0, 1, 1}));
}

TEST_F(ConsoleFixture, FrameRateIsSampledEveryHalfSecondWithItsColour) {
    struct Case {
        double dt;
        const char* fps;
        engine::Color color;
    };
    const Case cases[] = {
        {1.0 / 60, "60.0", {0, 1, 0, 1}},
        {1.0 / 30, "30.0", {0, 1, 0, 1}},
        {1.0 / 20, "20.0", {1, 0, 0, 1}},
        {1.0 / 8, "8.0", {1, 0.92f, 0.016f, 1}},
    };
    // White is the colour until the first half second has been measured.
    EXPECT_EQ(console->CurrentView().fpsColor, (engine::Color{1, 1, 1, 1})); // before a sample
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fps);
        // At 1/60 s this is 61 frames, just over a second. The first sample after a change of rate
        // may still contain frames of the previous case; the second holds only the new rate, and
        // that is the one checked.
        frames(static_cast<int>(1.0 / c.dt) + 1, c.dt); // over one second: two samples
        EXPECT_EQ(console->sFPS, c.fps);
        EXPECT_EQ(console->color, c.color);
        EXPECT_EQ(console->CurrentView().fpsText, std::string(" ") + c.fps + " FPS\n");
    }
    // A stopped clock adds nothing (no division by a zero frame time).
    rt.time().timeScale = 0;
    frames(30);
    rt.time().timeScale = 1;
    // Seventy frames at 60 per second last about 1.17 s, enough for two half-second samples.
    frames(70); // the second sample holds only frames of the running clock
    EXPECT_EQ(console->sFPS, "60.0");
}

TEST_F(ConsoleFixture, FrameRateKeepsSamplingAfterStartUpHidesAndShowsTheConsole) {
    // Sampling has to be under way before the object is hidden; otherwise the test would only show
    // a first start and not that sampling survives being switched off and on.
    frames(2); // started and sampling
    console->gameObject().setActive(false);
    frames(2);
    console->gameObject().setActive(true); // as start-up does when the build settings show it
    frames(61);
    EXPECT_EQ(console->sFPS, "60.0");
    EXPECT_EQ(console->CurrentView().fpsText, " 60.0 FPS\n");
}

TEST_F(ConsoleFixture, CommandWindowShowsAndHidesTheBackground) {
    auto& bg = rt.createObject("Background");
    console->objUIBackground = &bg;
    console->IsshowGM(true);
    EXPECT_TRUE(bg.activeSelf());
    EXPECT_TRUE(console->CurrentView().commandWindowOpen);
    console->IsshowGM(false);
    EXPECT_FALSE(bg.activeSelf());
    // The button names what the next press will do, so once the log fills the screen it offers the
    // normal size.
    console->ToggleLogFull();
    EXPECT_EQ(console->CurrentView().logsFullButton, "Show Logs Normal");
}

TEST_F(ConsoleFixture, CommandsAreRegisteredOncePerRunAndTheConsolePersists) {
    GMCommand* first = GMCommandMobileConsole::cmdInstance();
    ASSERT_NE(first, nullptr);
    // A second console must reuse the existing command object. Registering the commands again
    // would list them twice in the help text.
    rt.createObject("Second").addComponent<GMCommandMobileConsole>();
    EXPECT_EQ(GMCommandMobileConsole::cmdInstance(), first);
    const std::string help = RunCommandLine("help");
    // The help text has 8 entries, counting both forms of Help, and each has a declaration line
    // and a description line starting with '>', hence 16.
    EXPECT_EQ(std::count(help.begin(), help.end(), '>'), 16); // each command once

    // The new scene builds nothing, so the console found after loading it can only be the one
    // carried over.
    rt.registerScene(0, "Next", [](engine::Runtime&) {});
    rt.loadScene(0);
    frames(1);
    EXPECT_EQ(GMCommandMobileConsole::Current(), console);
}

// ---- the runner with a provider of its own

namespace {

// A command provider with a method for each parameter type the runner converts, one that throws
// and one whose parameter has no conversion. The static CommandMethods describes them to the
// runner.
struct Probe {
    std::string last;
    std::string Add(int a, double b) { return std::to_string(a + b); }
    std::string Scale(float f) { return std::to_string(f * 2); }
    std::string Say(const std::string& text) { return "said " + text; }
    std::string Say(const std::string& text, int times) {
        std::string out;
        for (int i = 0; i < times; ++i)
            out += text;
        return out;
    }
    std::string Flag(bool on) { return on ? "on" : "off"; }
    // The exception must not leave the runner: it becomes the answer "ERROR: it broke".
    std::string Fail() { throw std::runtime_error("it broke"); }
    std::string Odd(std::vector<int>) { return "never"; }

    // The entries are bound to p, so the Probe must outlive the table that holds them. The
    // explicit template arguments are needed because &Probe::Say alone could mean either overload.
    static std::vector<CommandMethod> CommandMethods(Probe* p) {
        using C = ConsoleCommands;
        return {
            C::Method<Probe, int, double>("Add", &Probe::Add, p, {"a", "b"}, "adds"),
            C::Method<Probe, float>("Scale", &Probe::Scale, p, {"f"}, "scales"),
            C::Method<Probe, const std::string&>("Say", &Probe::Say, p, {"text"}, "says"),
            C::Method<Probe, const std::string&, int>("Say", &Probe::Say, p, {"text", "times"},
                                                      "says again"),
            C::Method<Probe, bool>("Flag", &Probe::Flag, p, {"on"}, "flags"),
            C::Method<Probe>("Fail", &Probe::Fail, p, {}, "fails"),
            C::Method<Probe, std::vector<int>>("Odd", &Probe::Odd, p, {"list"}, "odd"),
        };
    }
};

// Members are destroyed in reverse order, so game and its command table go before the probe that
// the commands point to. Keep probe declared above game.
struct RunnerTest : ::testing::Test {
    testutil::QuietLog quiet;
    Probe probe;
    testutil::LogCapture log;
    LiveGameState game; // an empty command table, gone again at the end
    RunnerTest() { ConsoleCommands::AddCommandProvider(&probe); }
};

} // namespace

TEST_F(RunnerTest, ParametersConvertByTypeAndTheFirstMatchingOverloadRuns) {
    // Expected numbers go through std::to_string just as the methods' results do, so both have the
    // same decimals: "+3 -1e1" is 3 - 10 = -7. 99999999999 does not fit an int and counts as no
    // match instead of wrapping round. "say ab 3" has two parameters, so it reaches the overload
    // that repeats the text.
    const std::pair<const char*, std::string> cases[] = {
        {"add 2 0.5", std::to_string(2.5)},
        {"ADD +3 -1e1", std::to_string(-7.0)},
        {"scale 1.25", std::to_string(2.5f)},
        {"say hello", "said hello"},
        {"say \"two words\"", "said two words"},
        {"say ab 3", "ababab"},
        {"say \"a b\" 2", "a ba b"},
        {"flag yes", "on"},
        {"flag ON", "on"},
        {"flag 1", "on"},
        {"flag off", "off"},
        {"flag no", "off"},
        {"flag 0", "off"},
        {"fail", "ERROR: it broke"},
        {"add 2",
         "Could not find matching parameter list for command \"add\" with parameters [2]."},
        {"add 2.5 1",
         "Could not find matching parameter list for command \"add\" with parameters [2.5, 1]."},
        {"add 99999999999 1", "Could not find matching parameter list for command \"add\" with "
                              "parameters [99999999999, 1]."},
        {"flag maybe",
         "Could not find matching parameter list for command \"flag\" with parameters [maybe]."},
        {"odd 1",
         "Could not find matching parameter list for command \"odd\" with parameters [1]."},
    };
    for (const auto& [line, expected] : cases) {
        SCOPED_TRACE(line);
        EXPECT_EQ(ConsoleCommands::ExecuteCommand(line), expected);
    }
    // Every command line is written first.
    EXPECT_EQ(log.lines.front(),
              (std::pair<engine::LogType, std::string>{engine::LogType::Log, "Execute:add 2 0.5"}));
    // A method the runner cannot call is still listed.
    EXPECT_NE(ConsoleCommands::GetCommandHelp("odd").find("> Odd ("), std::string::npos);
}

TEST(ConsoleCommandLine, WordsSplitOnSpacesAndQuotesKeepThemTogether) {
    std::vector<std::string> typed;
    // The two results run in parallel: the returned words have their quotes removed and are used
    // as values, while typed keeps them for messages. Quotes inside a word join its parts, so c"d
    // e"f becomes "cd ef", and runs of spaces outside quotes produce no empty words.
    EXPECT_EQ(ConsoleCommands::SplitCommandLine("  say   \"a  b\"  c\"d e\"f ", &typed),
              (std::vector<std::string>{"say", "a  b", "cd ef"}));
    EXPECT_EQ(typed, (std::vector<std::string>{"say", "\"a  b\"", "c\"d e\"f"}));
    // A quote that is never closed runs to the end of the line and is not an error.
    EXPECT_EQ(ConsoleCommands::SplitCommandLine("say \"unclosed words"),
              (std::vector<std::string>{"say", "unclosed words"}));
    EXPECT_TRUE(ConsoleCommands::SplitCommandLine("   ").empty());
}
