// The game context: what its options give is in force while it lives; a context inside it starts
// with its values (but no commands) and its end gives them back as they were; the outermost end
// puts every piece of the game's process-wide state back to its default.
#include "game/console/console_commands.h"
#include "game/crosspromotion/ip_manager.h"
#include "game/run/control_music.h"
#include "game/run/trace.h"
#include "game/scenes/game_context.h"
#include "game/screens/audio_settings.h"
#include "game/screens/service_hooks.h"

#include "engine/audio.h"
#include "engine/engine_context.h"
#include "engine/services_test_util.h"
#include "engine/settings_store.h"

#include <gtest/gtest.h>

#include <netinet/in.h>

#include <stdexcept>
#include <string>
#include <vector>

using Kestrune::CrossPromotion::IPManager;
using Vexa::GMConsole::ConsoleCommands;

namespace {

std::vector<IPManager::Address> tenOneTwoThree(const std::string&) {
    return {{AF_INET, "10.1.2.3"}};
}

bool noGameState() {
    return !ServiceHooks::sendEvent1Param() && !ServiceHooks::showRewardVideo() &&
           !ControlMusic::OnSongUnplayable() && !RunTrace::Active() &&
           !ConsoleCommands::HasCommand("probe");
}

} // namespace

TEST(GameContext, HoldsEveryPieceOfTheGameStateForItsLifeAndNestedOnesForTheirs) {
    testutil::TempDir dir;
    engine::EngineContext engineContext({.dataFolder = dir.path(), .logToStderr = false});
    engine::settings().setInt(AudioSettings::kOffsetKey, 40);
    {
        GameContext game({.traceSink = [](const RunTrace::Event&) {},
                          .sessionOffsetMs = -200,
                          .resolver = tenOneTwoThree,
                          .onSongUnplayable = [](const std::string&) {}});
        EXPECT_EQ(GameContext::current(), &game);
        game.setServiceHooks([](std::string_view, std::string_view, std::string_view) {},
                             [](std::function<void()>, std::function<void()>) {});
        Vexa::GMConsole::CommandMethod probe;
        probe.methodName = "Probe";
        probe.description = "probes";
        ConsoleCommands::AddCommand(std::move(probe));
        EXPECT_TRUE(game.servicesConnected());
        EXPECT_TRUE(ControlMusic::OnSongUnplayable());
        EXPECT_TRUE(RunTrace::Active());
        EXPECT_EQ(AudioSettings::OffsetMs(), -200);
        EXPECT_EQ(IPManager::GetLocalIPAddress(), "10.1.2.3");
        EXPECT_TRUE(ConsoleCommands::HasCommand("probe"));

        // An inner context (a session inside a test's own): what it changes is its own.
        {
            GameContextOptions innerOptions;
            innerOptions.sessionOffsetMs = 120;
            GameContext inner(std::move(innerOptions));
            EXPECT_EQ(GameContext::current(), &inner);
            EXPECT_TRUE(RunTrace::Active()); // it keeps what it was not given ...
            EXPECT_TRUE(inner.servicesConnected());
            EXPECT_EQ(IPManager::GetLocalIPAddress(), "10.1.2.3");
            EXPECT_FALSE(ConsoleCommands::HasCommand("probe")); // ... but its own commands
            EXPECT_EQ(AudioSettings::OffsetMs(), 120);
            inner.setTraceSink({});
            inner.setServiceHooks({}, {});
            inner.setResolver({});
            EXPECT_FALSE(RunTrace::Active());
        }
        EXPECT_EQ(GameContext::current(), &game);
        EXPECT_TRUE(RunTrace::Active());
        EXPECT_TRUE(game.servicesConnected());
        EXPECT_TRUE(ControlMusic::OnSongUnplayable());
        EXPECT_TRUE(ConsoleCommands::HasCommand("probe"));
        EXPECT_EQ(AudioSettings::OffsetMs(), -200);
        EXPECT_EQ(IPManager::GetLocalIPAddress(), "10.1.2.3");
        // What is set without a context goes at the outermost end as well.
        game.setTraceSink([](const RunTrace::Event&) {});
    }
    EXPECT_EQ(GameContext::current(), nullptr);
    EXPECT_TRUE(noGameState());
    EXPECT_EQ(AudioSettings::OffsetMs(), 40); // the stored offset again
    // The system resolver again: whatever it answers, it is not the one the context held.
    std::string address;
    try {
        address = IPManager::GetLocalIPAddress();
    } catch (const std::runtime_error&) {
    }
    EXPECT_NE(address, "10.1.2.3");
}
