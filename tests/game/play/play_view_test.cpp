// The view of what a player sees, as the bot reads it: the run's objects read back from their
// drawn pixels land where they stand, the steering scale is the one a drag really has, and the
// panels are the ones shown, with the buttons a player would tap.
#include "bot/finger.h"
#include "bot/perception.h"
#include "game/scenes/play_view_publisher.h"
#include "run_fixture.h"
#include "screens_fixture.h"

using namespace playtest;

namespace {

class PlayViewTest : public RunFixture {
protected:
    const PlayView& publish() {
        publisher.publish(rt, view);
        return view;
    }
    PlayViewPublisher publisher;
    PlayView view;
};

class PlayViewOfList : public ScreensFixture {};

} // namespace

TEST_F(PlayViewTest, TheRunAsDrawnReadsBackOntoTheTrackWhereItsObjectsStand) {
    begin(20);
    dodge();
    ASSERT_TRUE(until([&] { return main().idbit >= 3; }));
    dragAvatarTo(1.5f); // off the middle, so a wrong sign or scale across shows
    const PlayView& v = publish();
    ASSERT_EQ(v.screen, PlayView::Screen::Run);
    ASSERT_TRUE(v.run.on && v.run.hasCamera);
    EXPECT_EQ(v.run.trackSpeed, main().speedZ);
    EXPECT_EQ(v.run.sideRange, main().MaxDistance);
    EXPECT_FLOAT_EQ(v.run.pixelsPerUnit, kPixelsPerUnit); // what dragAvatarTo drags by

    Perception seen;
    seen.nextFrame(v.run, static_cast<float>(kFrame));
    // Within a pixel's worth on the track (the far end of the screen is the coarsest).
    auto expectNear = [&](const PlayView::Drawn& d, const engine::GameObject& go,
                          const char* what) {
        const auto s = seen.look(d);
        ASSERT_TRUE(s) << what;
        const engine::Vec3 at = go.transform().position();
        EXPECT_NEAR(s->x, at.x, 0.1f) << what;
        EXPECT_NEAR(s->z, at.z, 0.3f) << what;
    };
    expectNear(v.run.runner, *main().Player, "runner");
    int defendersSeen = 0, pickupsSeen = 0;
    ASSERT_GT(v.run.count, 0);
    for (const PlayView::Group& g : v.run.groupsInUse()) {
        const engine::GameObject* root = reinterpret_cast<const engine::GameObject*>(g.id);
        const ResetEnemy* group = root->getComponent<ResetEnemy>();
        ASSERT_TRUE(group);
        ASSERT_EQ(g.characters.size(), group->enemy.size());
        for (size_t i = 0; i < g.characters.size(); ++i) {
            const Enemy& e = *group->enemy[i]->getComponent<Enemy>();
            EXPECT_EQ(g.characters[i].standing, !e.check && !e.flown);
            EXPECT_EQ(g.characters[i].godRow, e.isGod);
        }
        if (!g.characters.empty() && g.characters[0].drawn.shown) {
            expectNear(g.characters[0].drawn, *group->enemy[0], "defender");
            ++defendersSeen;
        }
        if (g.hasPickup && g.pickup.shown) {
            const engine::GameObject& pickup = group->star->child(0);
            EXPECT_EQ(g.shield, pickup.name() != "star");
            expectNear(g.pickup, pickup, "pick-up");
            ++pickupsSeen;
        }
    }
    EXPECT_GT(defendersSeen, 0);
    EXPECT_GT(pickupsSeen, 0);
    // A second look in the same frame is the first one; nothing off screen is seen.
    EXPECT_EQ(seen.look(v.run.runner)->x, seen.look(v.run.runner)->x);
    EXPECT_FALSE(seen.look(PlayView::Drawn{}));
}

TEST_F(PlayViewTest, ThePanelsAreTheOnesShownWithTheButtonsAPlayerTaps) {
    addSong(evenBeats(20));
    loadRun();
    ASSERT_TRUE(until([&] { return main().BallStart && main().BallStart->activeSelf(); }, 600));
    {
        const PlayView& v = publish();
        ASSERT_TRUE(v.panels.ready);
        ASSERT_TRUE(v.panels.tapToPlay);
        EXPECT_EQ(v.panels.tapToPlay, &widget("PanelClick"));
        EXPECT_FALSE(v.panels.reviveOffer || v.panels.result || v.panels.ballLost);
    }
    tap(widget("PanelClick"));
    ASSERT_EQ(phase(), RunPhase::Running);
    EXPECT_FALSE(publish().panels.tapToPlay);

    chase();
    ASSERT_TRUE(until([&] { return main().phase() == RunPhase::Dead; }));
    stopSteering();
    ASSERT_TRUE(until([&] { return ui().panelContinue->activeSelf(); }, 200));
    const PlayView& v = publish();
    ASSERT_TRUE(v.panels.reviveOffer);
    EXPECT_EQ(v.panels.reviveOffer, ui().panelContinue.get());
    EXPECT_EQ(v.panels.noThanks != nullptr, ui().btnNothank->activeInHierarchy());
    EXPECT_FALSE(v.panels.result);
    // The bot's finger finds the offer's own button by name, and nothing that is not there.
    Finger finger;
    EXPECT_TRUE(finger.tapNamed(rt, *v.panels.reviveOffer, "continue", "nothank"));
    EXPECT_FALSE(finger.tapNamed(rt, *v.panels.reviveOffer, "no such button"));
    finger.release(rt);
}

TEST_F(PlayViewOfList, TheSongListShowsItsEntriesAndThePlayButtonsOnScreen) {
    addSong();
    addSong(TypeSong::Default, false); // no audio
    addSong(TypeSong::Ad);
    openList();
    frames(3);
    PlayViewPublisher publisher;
    PlayView v;
    publisher.publish(rt, v);
    ASSERT_EQ(v.screen, PlayView::Screen::SongList);
    ASSERT_TRUE(v.list.shown);
    ASSERT_EQ(v.list.songCount, 3);
    EXPECT_EQ(v.list.song(0)->title, data->songs[0].s_Name);
    EXPECT_TRUE(v.list.song(0)->playable);
    EXPECT_FALSE(v.list.song(1)->playable);
    EXPECT_FALSE(v.list.song(3));
    EXPECT_FALSE(v.list.song(-1));
    for (int song = 0; song < 3; ++song) {
        const PlayView::ShownItem* item = v.list.item(song);
        ASSERT_TRUE(item) << song;
        EXPECT_EQ(item->play, &this->item(song).btnPlayGame->gameObject()) << song;
        EXPECT_EQ(item->locked, song == 2) << song;
    }
    // Nothing of the run while the list is up.
    EXPECT_FALSE(v.run.on || v.panels.ready);
    EXPECT_EQ(v.run.count, 0);
}
