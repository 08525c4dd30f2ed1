// The intro flight, the camera height, the backdrop's day and night, and the small spinners and
// countdown of the user interface.
#include "run_fixture.h"

#include "game/run/auto_round.h"
#include "game/run/scenery.h"

using namespace playtest;

namespace {

class Scenery : public RunFixture {};

engine::Vec3 euler(engine::GameObject& go) {
    return go.transform().localEulerAngles();
}

} // namespace

TEST_F(Scenery, TapToPlayAppearsWhenTheRunnerReachesTheStartLine) {
    std::vector<std::string> sent;
    game.setSendEvent([&](std::string_view e, std::string_view p, std::string_view v) {
        sent.push_back(std::string(e) + "/" + std::string(p) + "/" + std::string(v));
    });
    addSong(evenBeats(10));
    loadRun();
    engine::GameObject& ball = widget("Ball");
    engine::GameObject& panel = widget("PanelClick");
    seconds(1.95);
    EXPECT_FALSE(panel.activeSelf());
    EXPECT_LT(main().RunnerZ(), 0);
    EXPECT_TRUE(ball.activeSelf());
    EXPECT_TRUE(sent.empty());
    seconds(0.1);
    EXPECT_TRUE(panel.activeSelf());
    EXPECT_FLOAT_EQ(main().RunnerZ(), 0);
    EXPECT_FALSE(ball.activeSelf());
    EXPECT_TRUE(main().BallStart->activeSelf());
    EXPECT_EQ(main().anim->currentName(), "idle");
    EXPECT_EQ(sent, (std::vector<std::string>{"tutorial_start/start music/success"}));
    // The camera flew to 12.5 behind the start line and follows the runner once it runs.
    EXPECT_FLOAT_EQ(widget("CM vcam").transform().position().z, -12.5f);
    tap(panel);
    seconds(1);
    engine::GameObject& cam = widget("Main Camera");
    EXPECT_NEAR(cam.transform().position().z, main().RunnerZ() - 12.5f, 0.3f);
}

TEST_F(Scenery, CameraHeightIsHeldWhateverTheTarget) {
    addSong(evenBeats(10));
    loadRun();
    dodge();
    startRun();
    main().target->transform().setLocalPosition({0, 25, 0});
    frames(5);
    EXPECT_FLOAT_EQ(widget("Main Camera").transform().position().y, 10);
    // A shake moves the camera around that place for 0.3 s.
    main().vcam->amplitudeGain = main().vcam->frequencyGain = 7;
    frames(3);
    EXPECT_NE(widget("Main Camera").transform().position(), main().vcam->state().rawPosition);
}

TEST_F(Scenery, BackdropTurnsToDayAndBackToNight) {
    addSong(evenBeats(120));
    loadRun();
    dodge();
    startRun();
    engine::SpriteRenderer& day = *spawn().panelKhanDai[0];
    day.color.a = 0;
    std::vector<std::pair<double, float>> changes; // (seconds, alpha reached)
    float last = day.color.a;
    double t = 0;
    for (int i = 0; i < 60 * 45 && phase() != RunPhase::Dead; ++i) {
        frames(1);
        t += kFrame;
        const bool settled = day.color.a == 0 || day.color.a == 1;
        if (settled && day.color.a != last) changes.emplace_back(t, day.color.a);
        if (settled) last = day.color.a;
    }
    ASSERT_GE(changes.size(), 2u);
    EXPECT_EQ(changes[0].second, 1);
    EXPECT_EQ(changes[1].second, 0);
    // 8 to 15 s, then the 1.5 s fade; 10 to 15 s more, then the fade back.
    EXPECT_GE(changes[0].first, 8 + 1.5 - 2.1);
    EXPECT_LE(changes[0].first, 15 + 1.5 + 0.1);
    const double between = changes[1].first - changes[0].first;
    EXPECT_GE(between, 10 + 1.5 - 0.1);
    EXPECT_LE(between, 15 + 1.5 + 0.1);
}

TEST_F(Scenery, RingCountdownTurnsRingsRedOneAfterAnother) {
    auto& go = rt.createObject("Countdown");
    go.setActive(false);
    auto& count = go.addComponent<AnimCount>();
    count.spVongTrang = scenes::FlatSprite("test_white", {1, 1, 1, 1});
    count.spVongDo = scenes::FlatSprite("test_red", {1, 0, 0, 1});
    std::vector<engine::Image*> rings;
    for (int i = 0; i < 6; ++i)
        rings.push_back(&go.createChild("Child" + std::to_string(i))
                             .createChild("Ring")
                             .addComponent<engine::Image>());
    auto reds = [&] {
        std::string s;
        for (auto* r : rings)
            s += r->sprite == count.spVongDo ? 'R' : r->sprite == count.spVongTrang ? 'W' : '-';
        return s;
    };
    go.setActive(true);
    EXPECT_EQ(reds(), "--WWWW"); // children 0 and 1 are not touched
    struct Step {
        double at;
        const char* rings;
    } steps[] = {{0.30, "--WWWW"}, {0.40, "--RWWW"}, {0.75, "--RRWW"},
                 {1.10, "--RRRW"}, {1.45, "--RRRR"}, {2.50, "--RRRR"}};
    double t = 0;
    for (const auto& s : steps) {
        seconds(s.at - t);
        t = s.at;
        EXPECT_EQ(reds(), s.rings) << s.at;
    }
    go.setActive(false);
    go.setActive(true);
    EXPECT_EQ(reds(), "--WWWW");
    seconds(0.4);
    EXPECT_EQ(reds(), "--RWWW");
}

TEST_F(Scenery, SpinnersTurnAtTheirRates) {
    auto& roundGo = rt.createObject("Round");
    roundGo.transform().setLocalEulerAngles({0, 0, 45});
    auto& spin = roundGo.addComponent<AutoRound>();
    frames(30);
    EXPECT_NEAR(euler(roundGo).z, 0, 1e-3); // enabling resets; not turning while not round
    spin.isRound = true;
    frames(60); // 30 degrees clockwise per second
    EXPECT_NEAR(euler(roundGo).z, 330, 0.05);
    roundGo.setActive(false);
    roundGo.setActive(true);
    EXPECT_NEAR(euler(roundGo).z, 0, 1e-3);

    auto& icon = rt.createObject("Icon");
    icon.addComponent<BallUi>();
    frames(10); // 2 degrees per frame, whatever the frame length
    EXPECT_NEAR(euler(icon).z, 20, 0.05);
    frames(10, 0.1);
    EXPECT_NEAR(euler(icon).z, 40, 0.05);

    auto& head = rt.createObject("Head");
    head.addComponent<BallonHead>();
    frames(30); // a quarter of a turn of -360 degrees every 2 s
    EXPECT_NEAR(euler(head).z, 270, 0.5);
    frames(90); // a whole turn: back to the start
    const float z = euler(head).z;
    EXPECT_LT(std::min(z, 360 - z), 0.5f);
}
