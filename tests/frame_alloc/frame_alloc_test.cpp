// Heap allocations per frame in a whole headless session with the bot, services and their pumps
// included, for a song of even beats and two of the shipped songs (their random layouts reach
// new busiest moments late: the most tweens, routines and starts at once, the largest draw
// lists). Steady play is the third run of the song, from the tap to play to the result panel:
// the two runs before have grown every list of the runtime to its size and painted every
// picture, and the scene is built anew for each run, so whatever a scene's objects need is
// made at its build or start, before the tap. It allocates nothing. (A death is not steady
// play: the death, the revive offer and its rewarded video report to the analytics, attribution
// and ad stand-ins and write log lines, which make strings.) The draw path (building the draw
// list and presenting it) allocates nothing once a scene has been shown.
// This program counts every operator new of the frame thread (tests/engine/count_allocations.h).
// Set PITCHRUN_ALLOC_TRACE=1 to print a stack for each allocation of steady play.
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
constexpr int kSteadyRun = 3; // the run scene's third build

struct Play {
    const char* name;
    bool shipped; // the shipped catalogue, else one song of kBeats even beats
    int song;
    int minSteadyFrames; // most of the song is steady play
};

void printStack(std::size_t bytes) {
    void* frames[32];
    const int n = backtrace(frames, 32);
    std::fprintf(stderr, "allocation of %zu bytes:\n", bytes);
    backtrace_symbols_fd(frames, n, STDERR_FILENO);
}

struct Counts {
    long long steadyFrames = 0, steadyAllocations = 0, worstFrame = 0;
    long long drawBuilds = 0, drawAllocations = 0;
    HeadlessGameOutcome outcome;
};

// One session: the loading scene, the song list, three runs of the song by the bot.
Counts playAndCount(const Play& play) {
    const testutil::TempDir folder;
    engine::settings().open(folder.path());
    engine::settings().setInt("landau", 1); // a later launch: the song list comes first
    engine::settings().close();
    HeadlessGameOptions options;
    options.logToStderr = false;
    options.catalogue = play.shipped ? DataSong::LoadFile(DataSong::ShippedFile())
                                     : testutil::EvenBeatCatalogue(kBeats, "Steady");
    options.dataDir = folder.path();
    options.seed = 3;
    options.frameLength = 1.0 / kFps;
    options.bot.song = play.song;
    options.bot.runs = kSteadyRun;

    const bool trace = std::getenv("PITCHRUN_ALLOC_TRACE") != nullptr;
    Counts c;
    long long before = 0;
    int runScenes = 0, lastRunScene = -1, sceneFrames = 0, lastScene = -1;
    bool tapped = false, ended = false, counting = false;
    options.onFrame = [&](engine::Runtime& rt) {
        const long long now = allocations::count();
        if (counting) {
            const long long frame = now - before;
            c.steadyAllocations += frame;
            c.worstFrame = std::max(c.worstFrame, frame);
            ++c.steadyFrames;
        }
        const bool inRun = rt.activeSceneIndex() == kSceneRun;
        if (inRun && rt.sceneCounter() != lastRunScene) {
            ++runScenes;
            lastRunScene = rt.sceneCounter();
            tapped = ended = false;
        }
        ControlMain* main = inRun ? ControlMain::ins.get() : nullptr;
        UIGamePlayController* ui = inRun ? UIGamePlayController::Instance() : nullptr;
        tapped = tapped || (main && main->startPos);
        ended = ended || (ui && ui->panelReplay && ui->panelReplay->activeInHierarchy());
        counting = inRun && runScenes == kSteadyRun && tapped && !ended;
        allocations::t_onAllocation = counting && trace ? printStack : nullptr;

        // The draw path alone, in every scene once it has been shown for a few frames: the list
        // of a frame built a second time (the first build, as a window's render stage makes it,
        // may grow the lists to a new largest frame) allocates nothing.
        sceneFrames = rt.activeSceneIndex() == lastScene ? sceneFrames + 1 : 0;
        lastScene = rt.activeSceneIndex();
        rt.presenter().present(rt.buildDrawList());
        if (sceneFrames > 3) {
            const long long b = allocations::count();
            rt.presenter().present(rt.buildDrawList());
            c.drawAllocations += allocations::count() - b;
            ++c.drawBuilds;
        }
        before = allocations::count();
    };
    {
        allocations::Counting on;
        c.outcome = RunHeadlessGame(std::move(options));
    }
    allocations::t_onAllocation = nullptr;
    return c;
}

TEST(FrameAllocations, SteadyPlayAndTheDrawPathAllocateNothing) {
    const Play plays[] = {
        // 80 beats at 120 a minute: 40 s, and the finish.
        {"80 even beats", false, 0, 40 * 60},
        {"shipped song 1", true, 1, 70 * 60},
        {"shipped song 4", true, 4, 100 * 60},
    };
    for (const Play& play : plays) {
        SCOPED_TRACE(play.name);
        const Counts c = playAndCount(play);
        ASSERT_TRUE(c.outcome.ok) << c.outcome.error;
        ASSERT_EQ(c.outcome.results.size(), static_cast<size_t>(kSteadyRun));
        EXPECT_TRUE(c.outcome.results.back().won);
        EXPECT_GT(c.steadyFrames, play.minSteadyFrames);
        EXPECT_EQ(c.steadyAllocations, 0)
            << "over " << c.steadyFrames << " frames, at most " << c.worstFrame << " in one";
        EXPECT_GT(c.drawBuilds, 100 * 60);
        EXPECT_EQ(c.drawAllocations, 0) << "over " << c.drawBuilds << " draw-list builds";
    }
}

} // namespace
