// A whole run played by the dodging bot, as the program's bot plays it: every beat that is not
// skipped by god mode is reached once, in order, and the run is won without a death or an error.
#include "run_fixture.h"

using namespace playtest;

class RunSmoke : public RunFixture {};

TEST_F(RunSmoke, DodgingBotWinsAndReachesEveryBeatInOrder) {
    addSong(evenBeats(40));
    loadRun();
    dodge();
    startRun();
    ui().beatGod = 8; // a fever after 8 stars, which the dodging bot takes well before the end
    ASSERT_TRUE(until([&] { return !events("result").empty(); }, 60 * 40));
    EXPECT_TRUE(events("death").empty());
    ASSERT_EQ(events("win").size(), 1u);
    // God mode skips the beat the runner approached when it started (and may delete one ahead),
    // unless it started within the last five beats.
    std::vector<int> skipped;
    for (auto* g : events("god_on"))
        if (g->num("idbit") - 1 < g->num("totalBeat") - 5)
            skipped.push_back(static_cast<int>(g->num("idbit")) - 1);
    std::vector<int> expected;
    for (int i = 0; i < main().totalBeat; ++i)
        if (std::find(skipped.begin(), skipped.end(), i) == skipped.end()) expected.push_back(i);
    EXPECT_FALSE(events("god_on").empty());
    EXPECT_EQ(beatsReached(), expected);
    EXPECT_EQ(events("result")[0]->num("fillPersent"), 1.0);
    EXPECT_EQ(events("result")[0]->num("rank"), 3.0);
    EXPECT_TRUE(errors.empty()) << errors.front();
}
