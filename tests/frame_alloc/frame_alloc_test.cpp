// Heap allocations per frame in a whole headless session with the bot, services and their pumps
// included: in steady play (the third run of the song, once the tap to play is two seconds
// behind, to the result panel; the runs before have grown every pool and list to its size), and
// in the draw path (building the draw list and presenting it) once a scene has been shown. The
// draw path makes none; steady play almost none (the bound below says what is left).
// This program counts every operator new of the frame thread (tests/engine/count_allocations.h).
// Set PITCHRUN_ALLOC_TRACE=1 to print a stack for each unexpected allocation.
#include "engine/count_allocations.h"

#include "engine/log.h"
#include "engine/presenter.h"
#include "engine/settings_store.h"
#include "engine/temp_dir.h"
#include "game/run/control_main.h"
#include "game/screens/scene_index.h"
#include "game/screens/ui_game_play_controller.h"
#include "session/headless_game.h"
#include "tests/game/even_beat_song.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <execinfo.h>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

constexpr int kBeats = 80;
constexpr double kFps = 60;
constexpr int kWarmUpFrames = 120; // the run's first two seconds: pools and lists reach size

std::shared_ptr<DataSong> catalogue() {
    return testutil::EvenBeatCatalogue(kBeats, "Steady");
}

void printStack(std::size_t bytes) {
    void* frames[32];
    const int n = backtrace(frames, 32);
    std::fprintf(stderr, "allocation of %zu bytes:\n", bytes);
    backtrace_symbols_fd(frames, n, STDERR_FILENO);
}

struct Counts {
    long long steadyFrames = 0, steadyAllocations = 0, worstFrame = 0;
    long long drawBuilds = 0, drawAllocations = 0;
    bool won = false;
    HeadlessGameOutcome outcome;
};

// One session: the loading scene, the song list, two runs of the song by the bot.
Counts playAndCount() {
    const testutil::TempDir folder;
    engine::settings().open(folder.path());
    engine::settings().setInt("landau", 1); // a later launch: the song list comes first
    engine::settings().close();
    HeadlessGameOptions options;
    options.logToStderr = false;
    options.catalogue = catalogue();
    options.dataDir = folder.path();
    options.seed = 3;
    options.frameLength = 1.0 / kFps;
    options.bot.song = 0;
    options.bot.runs = 3;

    const bool trace = std::getenv("PITCHRUN_ALLOC_TRACE") != nullptr;
    Counts c;
    long long before = 0;
    int runFrames = 0, runs = 0, sceneFrames = 0, lastScene = -1;
    bool counting = false;
    options.onFrame = [&](engine::Runtime& rt) {
        const long long now = allocations::count();
        if (counting) {
            const long long frame = now - before;
            c.steadyAllocations += frame;
            c.worstFrame = std::max(c.worstFrame, frame);
            ++c.steadyFrames;
        }
        ControlMain* main = ControlMain::ins.get();
        UIGamePlayController* ui = UIGamePlayController::Instance();
        const bool result = ui && ui->panelReplay && ui->panelReplay->activeInHierarchy();
        const bool running = rt.activeSceneIndex() == kSceneRun && main && main->startPos &&
                             !main->win && !main->checkDie && !result;
        runFrames = running ? runFrames + 1 : 0;
        runs += runFrames == 1;
        counting = runs == 3 && runFrames > kWarmUpFrames;
        allocations::t_onAllocation = counting && trace ? printStack : nullptr;

        // The draw path alone, in every scene once it has been shown for a few frames.
        sceneFrames = rt.activeSceneIndex() == lastScene ? sceneFrames + 1 : 0;
        lastScene = rt.activeSceneIndex();
        if (sceneFrames > 3) {
            const long long b = allocations::count();
            rt.presenter().present(rt.buildDrawList());
            c.drawAllocations += allocations::count() - b;
            ++c.drawBuilds;
        }
        if (main && main->win) c.won = true;
        before = allocations::count();
    };
    {
        allocations::Counting on;
        c.outcome = RunHeadlessGame(std::move(options));
    }
    allocations::t_onAllocation = nullptr;
    return c;
}

// What is left in steady play comes from the runtime's start queue, which gives up its storage
// every frame that starts a behaviour (an activation on a pick-up or in god mode), and from
// start hooks that connect callbacks with large captures: a few per god mode, far below one a
// frame. The bound catches any per-frame source coming back (2.7 a frame before the native
// message pump, tween records, routine frames and flying stars stopped allocating).
constexpr double kMostPerSteadyFrame = 0.05;

TEST(FrameAllocations, DrawPathNoneAndSteadyPlayAlmostNone) {
    const Counts c = playAndCount();
    ASSERT_TRUE(c.outcome.ok) << c.outcome.error;
    ASSERT_TRUE(c.won);
    ASSERT_EQ(c.outcome.results.size(), 3u);
    // Most of the song is steady play (80 beats at 120 a minute: 40 s).
    EXPECT_GT(c.steadyFrames, 30 * 60);
    EXPECT_LE(static_cast<double>(c.steadyAllocations),
              kMostPerSteadyFrame * static_cast<double>(c.steadyFrames))
        << c.steadyAllocations << " over " << c.steadyFrames << " frames, at most " << c.worstFrame
        << " in one";
    EXPECT_GT(c.drawBuilds, 100 * 60);
    EXPECT_EQ(c.drawAllocations, 0) << "over " << c.drawBuilds << " draw-list builds";
}

} // namespace
