// What a player sees, read from the draw list the null presenter keeps: the revive offer and its
// decline button from 3 s on, the tap to continue after the video, the result panel's bar
// filling before its rank stars, the fever bar's fill, the tap-to-play hint, and the song list
// cut to its scroll view.
#include "run_fixture.h"
#include "screens_fixture.h"

#include "engine/mesh.h"
#include "engine/presenter.h"
#include "game/screens/load_persent.h"

using namespace playtest;

namespace {

const engine::DrawList& onScreen(engine::Runtime& rt) {
    return rt.nullPresenter().last();
}

// Whether anything of the object or its descendants is drawn.
bool drawsSubtree(const engine::DrawList& l, const engine::GameObject& go) {
    if (l.draws(go)) return true;
    for (const engine::GameObject* ch : go.children())
        if (drawsSubtree(l, *ch)) return true;
    return false;
}

class OnScreenRun : public RunFixture {
protected:
    std::function<void()> watched;

    OnScreenRun() {
        game.setShowRewardVideo(
            [this](std::function<void()> ok, std::function<void()>) { watched = std::move(ok); });
    }
    const engine::DrawList& shown() { return onScreen(rt); }
    bool drawn(const std::string& widgetName) { return shown().draws(widget(widgetName)); }

    void dieAndWaitForOffer() {
        addSong(evenBeats(20));
        loadRun();
        dodge();
        startRun();
        ASSERT_TRUE(until([&] { return main().idbit == 3; }));
        chase();
        ASSERT_TRUE(until([&] { return phase() == RunPhase::Dead; }));
        stopSteering();
        ASSERT_TRUE(until([&] { return drawn("PanelContinue"); }, 200));
    }
};

TEST_F(OnScreenRun, TapToPlayHintIsDrawnOnlyUntilTheTap) {
    addSong(evenBeats(10));
    loadRun();
    frames(1);
    EXPECT_FALSE(shown().findText("TAP TO PLAY"));
    EXPECT_FALSE(shown().cameras().empty()); // the run's world is seen through its camera
    ASSERT_TRUE(until([&] { return shown().findText("TAP TO PLAY") != nullptr; }, 600));
    tap(widget("PanelClick"));
    EXPECT_FALSE(shown().findText("TAP TO PLAY"));
}

TEST_F(OnScreenRun, ReviveOfferShowsItsDeclineButtonOnlyFromThreeSeconds) {
    dieAndWaitForOffer();
    ASSERT_TRUE(shown().findText("CONTINUE?"));
    EXPECT_TRUE(drawn("BtnContinue"));
    // Seconds after the offer appeared, and whether "no thanks" is on screen then.
    const struct {
        double after;
        bool decline;
    } steps[] = {{0.0, false}, {1.0, false}, {2.9, false}, {3.05, true}, {5.5, true}};
    double at = 0;
    for (const auto& s : steps) {
        seconds(s.after - at);
        at = s.after;
        SCOPED_TRACE(s.after);
        EXPECT_EQ(drawn("BtnNothank"), s.decline);
        EXPECT_TRUE(shown().findText("CONTINUE?"));
    }
    // Drawn above the offer's backdrop: later in the list.
    EXPECT_GT(shown().orderOf(widget("BtnNothank")), shown().orderOf(widget("PanelContinue")));
    // At 6 s the offer gives way to the result panel.
    seconds(0.7);
    EXPECT_FALSE(shown().findText("CONTINUE?"));
    EXPECT_TRUE(drawn("PanelReplay"));
}

TEST_F(OnScreenRun, AfterTheVideoOnlyTheTapToContinueIsShownUntilTapped) {
    dieAndWaitForOffer();
    seconds(1);
    tap(widget("BtnContinue"));
    ASSERT_TRUE(watched);
    watched();
    frames(1);
    EXPECT_FALSE(shown().findText("CONTINUE?"));
    const engine::TextDraw* hint = shown().findText("TAP TO CONTINUE");
    ASSERT_TRUE(hint);
    // Still there seconds later (it waits for the player), gone after the tap.
    seconds(4);
    EXPECT_TRUE(shown().findText("TAP TO CONTINUE"));
    EXPECT_FALSE(drawn("PanelReplay"));
    tap(widget("PanelContinue2"));
    EXPECT_FALSE(shown().findText("TAP TO CONTINUE"));
}

TEST_F(OnScreenRun, ResultBarFillsOnScreenAndItsStarsFollow) {
    dieAndWaitForOffer();
    tap(widget("BtnNothank")); // not drawn yet: the finger meets nothing
    EXPECT_FALSE(drawn("PanelReplay"));
    seconds(3.1);
    tap(widget("BtnNothank"));
    ASSERT_TRUE(drawn("PanelReplay"));
    const float target = ui().fillPersent;
    ASSERT_GT(target, 0);
    auto fill = [&] {
        const engine::SpriteDraw* s = shown().findSprite(widget("LoadBar").child(0));
        EXPECT_TRUE(s);
        EXPECT_EQ(s->type, engine::ImageType::Filled);
        return s ? s->fillAmount : -1;
    };
    // The bar starts empty and grows frame by frame, at one bar a second, to the run's
    // progress, its label with it.
    EXPECT_EQ(fill(), 0);
    float last = 0;
    int steps = 0;
    while (fill() < target && steps < 600) {
        frames(1);
        ++steps;
        EXPECT_GT(fill(), last);
        last = fill();
    }
    EXPECT_FLOAT_EQ(fill(), target);
    EXPECT_NEAR(steps, target * 60, 1.5);
    EXPECT_TRUE(shown().findText(LoadPersent::Label(target)));
    seconds(1);
    // The rank's stars have appeared (one by one, 0.3 s apart).
    const int rank = LoadPersent::RankFor(target);
    int stars = 0;
    for (int i = 0; i < widget("StarEff").childCount(); ++i)
        stars += drawsSubtree(shown(), widget("StarEff").child(i));
    EXPECT_EQ(stars, rank);
    EXPECT_TRUE(drawn("BtnReplay"));
    EXPECT_TRUE(drawn("BtnHome"));
}

TEST_F(OnScreenRun, FeverBarShowsTheFillOfTheStarsTaken) {
    addSong(evenBeats(40));
    loadRun();
    dodge();
    startRun();
    ASSERT_TRUE(until([&] { return ui().imgFill->fillAmount() > 0; }));
    frames(1);
    const engine::SpriteDraw* s = shown().findSprite(ui().imgFill->gameObject());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->type, engine::ImageType::Filled);
    EXPECT_FLOAT_EQ(s->fillAmount, ui().imgFill->fillAmount());
    EXPECT_GT(s->fillAmount, 0);
}

// The result panel shows the run's Perfect, Good, missed and best combo counts under its score,
// each on its card, as the run counted them.
TEST_F(OnScreenRun, ResultPanelShowsTheRunsCountsUnderTheScore) {
    dieAndWaitForOffer();
    seconds(3.1);
    tap(widget("BtnNothank"));
    ASSERT_TRUE(drawn("PanelReplay"));
    ASSERT_GT(main().perfects + main().goods, 0);
    const float scoreY =
        shown().findSprite(widget("Card")) ? ui().txtScore->rectTransform()->worldRect().y : 0;
    const struct {
        const char* cell;
        int count;
    } cells[] = {{"CountPerfect", main().perfects},
                 {"CountGood", main().goods},
                 {"CountMissed", main().misses},
                 {"CountBestCombo", main().bestCombo}};
    for (const auto& c : cells) {
        SCOPED_TRACE(c.cell);
        const engine::GameObject& cell = widget(c.cell);
        EXPECT_TRUE(drawn(c.cell)); // its card
        const engine::TextDraw* value = nullptr;
        for (const engine::TextDraw& t : shown().texts())
            if (t.source == &cell.child(0)) value = &t;
        ASSERT_TRUE(value);
        EXPECT_EQ(shown().str(value->text), std::to_string(c.count));
        EXPECT_LT(value->rect.y, scoreY); // under the score
    }
}

// The pick-up label as drawn: it pops in smaller, swells past its size, settles, then fades out
// and is gone when its clip ends, long before the next pick-up.
TEST_F(OnScreenRun, PickUpLabelPopsFadesAndIsGoneWhenItsClipEnds) {
    addSong(evenBeats(20, 1.5));
    loadRun();
    dodge();
    startRun();
    ASSERT_TRUE(until([&] { return main().perfects + main().goods > 0; }));
    const engine::GameObject& label = widget("PointText");
    const auto* animator = label.getComponent<engine::Animator>();
    const int plays = animator->playCount();
    const std::string grade = main().perfects > 0 ? "Perfect!" : "Good!";
    constexpr float kFontSize = 56;
    struct Seen {
        double at;
        float scale, alpha;
    };
    std::vector<Seen> seen;
    double at = 0;
    bool gone = false;
    for (int f = 0; f < 70 && animator->playCount() == plays; ++f) {
        const engine::TextDraw* t = shown().findText(grade);
        if (!t) {
            gone = true;
            break;
        }
        seen.push_back({at, t->fontSize / kFontSize, t->color.a});
        frames(1);
        at += kFrame;
    }
    ASSERT_EQ(animator->playCount(), plays) << "another pick-up came before the label ended";
    EXPECT_TRUE(gone) << "the label is still drawn " << at << " s after its pick-up";
    EXPECT_NEAR(at, 0.8, 2 * kFrame); // the clip's length
    ASSERT_GT(seen.size(), 10u);
    float biggest = 0;
    for (const Seen& s : seen) {
        SCOPED_TRACE(s.at);
        biggest = std::max(biggest, s.scale);
        if (s.at < 0.05) {
            EXPECT_LT(s.scale, 1.0f); // pops in smaller
        }
        if (s.at > 0.3 && s.at < 0.45) {
            EXPECT_FLOAT_EQ(s.scale, 1); // settled
        }
        if (s.at < 0.5) {
            EXPECT_FLOAT_EQ(s.alpha, 1);
        }
        if (s.at > 0.6) {
            EXPECT_LT(s.alpha, 0.7f); // fading out
        }
    }
    EXPECT_GT(biggest, 1.15f);
    for (size_t i = 1; i < seen.size(); ++i)
        if (seen[i].at > 0.5) {
            EXPECT_LT(seen[i].alpha, seen[i - 1].alpha) << seen[i].at;
        }
}

// The score swells when points come and settles back; the fever bar bounces on each star.
TEST_F(OnScreenRun, ScorePulsesAndTheFeverBarBouncesOnAPickUp) {
    addSong(evenBeats(20, 1.5));
    loadRun();
    dodge();
    startRun();
    const engine::GameObject& bar = widget("FeverBar");
    const float restHeight = bar.getComponent<engine::RectTransform>()->sizeDelta.y;
    ASSERT_TRUE(until([&] { return ui().score > 0; }));
    float scoreBiggest = 0, barTallest = 0;
    for (int f = 0; f < 12; ++f) { // 0.2 s
        frames(1);
        const engine::TextDraw* t = shown().findText(std::to_string(ui().score));
        ASSERT_TRUE(t);
        scoreBiggest = std::max(scoreBiggest, t->fontSize);
        const engine::SpriteDraw* s = shown().findSprite(bar);
        ASSERT_TRUE(s);
        barTallest = std::max(barTallest, s->rect.height);
    }
    EXPECT_GT(scoreBiggest, 72 * 1.2f);
    EXPECT_GT(barTallest, restHeight * 1.08f);
    seconds(0.3);
    EXPECT_FLOAT_EQ(shown().findText(std::to_string(ui().score))->fontSize, 72);
    EXPECT_FLOAT_EQ(shown().findSprite(bar)->rect.height, restHeight);
}

// The ball at the avatar's feet stays there as it steers away from the track's centre, and the
// camera behind the runner sees it beside the legs rather than hidden behind the body.
TEST_F(OnScreenRun, TheBallStaysVisibleAtTheAvatarsFeetAsItSteers) {
    addSong(evenBeats(20, 1.5));
    loadRun();
    startRun();
    const engine::GameObject& body = main().Player->child(ControlMain::kSlotNormalLook);
    const auto find = [&](const engine::GameObject& go) -> const engine::MeshDraw* {
        for (const engine::MeshDraw& m : shown().meshes())
            if (m.source == &go) return &m;
        ADD_FAILURE() << go.name() << " is not drawn";
        return nullptr;
    };
    // Where a world point lands on screen, in the camera's normalised units.
    const auto onScreen = [&](engine::Vec3 world) {
        const engine::CameraPass& cam = shown().cameras().at(0);
        const engine::Vec3 c = cam.view.transformPoint(world);
        return engine::Vec2{cam.projection.at(0, 0) * c.x / c.z,
                            cam.projection.at(1, 1) * c.y / c.z};
    };
    for (float x : {1.5f, -2.0f}) {
        dragAvatarTo(x);
        frames(1);
        SCOPED_TRACE(x);
        EXPECT_NEAR(main().Player->transform().position().x, x, 0.01f);
        EXPECT_NEAR(find(*main().BallEnd)->world.translation().x, x + runscene::kBallAtFeetX,
                    0.01f);
        frames(30); // running straight again
        const engine::MeshDraw* ball = find(*main().BallEnd);
        const engine::MeshDraw* look = find(body);
        ASSERT_TRUE(ball && look);
        const engine::Vec3 centre = ball->world.translation();
        EXPECT_NEAR(centre.x, x + runscene::kBallAtFeetX, 0.01f);
        // The legs' outline on screen (the body's vertices below the shorts).
        float left = 1e9f, right = -1e9f, low = 1e9f;
        for (const engine::Vec3& v : look->mesh->positions()) {
            if (v.y > 0.72f) continue;
            const engine::Vec2 p = onScreen(look->world.transformPoint(v));
            left = std::min(left, p.x);
            right = std::max(right, p.x);
            low = std::min(low, p.y);
        }
        const engine::Vec2 b = onScreen(centre);
        const float width = right - left;
        EXPECT_GT(b.x, right) << "hidden behind the legs";
        EXPECT_LT(b.x, right + width);         // beside the boot, not across the pitch
        EXPECT_LT(std::abs(b.y - low), width); // at the feet's height on screen
    }
}

class OnScreenList : public ScreensFixture {};

TEST_F(OnScreenList, SongListIsCutToItsViewAndScrollingBringsItemsIn) {
    for (int i = 0; i < 10; ++i)
        addSong();
    openList();
    frames(2);
    const engine::DrawList& l = onScreen(rt);
    ASSERT_FALSE(l.clips().empty());
    const engine::Rect view = l.clips()[0].rect;
    EXPECT_EQ(view, (engine::Rect{0, 0, 1080, 1920}));
    auto drawnItem = [&](int song) { return drawsSubtree(l, item(song).gameObject()); };
    EXPECT_TRUE(drawnItem(0));
    EXPECT_FALSE(drawnItem(9)); // far below the screen
    // Every sprite and text of the list lies at least partly in the view.
    for (const engine::SpriteDraw& s : l.sprites())
        if (s.clip >= 0) {
            const engine::Rect r = engine::Rect::intersect(s.rect, view);
            EXPECT_GT(r.width * r.height, 0);
        }
    // Drag the list to its end: the last items come in, the first ones go.
    rt.input().pressFinger(0, {4, 900});
    frames(1);
    rt.input().moveFinger(0, {4, 900 + 5000});
    frames(1);
    rt.input().releaseFinger(0);
    frames(1);
    const engine::DrawList& scrolled = onScreen(rt); // built anew for the frame just run
    EXPECT_TRUE(drawsSubtree(scrolled, item(9).gameObject()));
    EXPECT_FALSE(drawsSubtree(scrolled, item(0).gameObject()));
}

} // namespace
