// The frame order, stage by stage: one frame in which every stage has something to do, recorded
// in one list.
#include "engine/scene_fixture.h"

#include "engine/audio.h"
#include "engine/tween.h"

using namespace engine;
using namespace enginetest;

namespace {

struct Stager : Behaviour {
    std::vector<std::string>* out = nullptr;
    Ref<GameObject> victim;
    bool armed = false;
    void rec(std::string s) { out->push_back(std::move(s)); }
    void start() override {
        rec("start frame " + std::to_string(time().frameCount));
        startRoutine(routine());
        invoke("call", 0.01, [this] { rec("delayed call"); });
        tween::moveLocal(transform(), {1, 0, 0}, 0.025).onComplete([this] { rec("tween"); });
    }
    Routine routine() {
        co_await nextFrame();
        rec("routine");
    }
    void update() override {
        rec("update touches " + std::to_string(gameObject().runtime().input().touchCount()));
    }
    void lateUpdate() override {
        if (armed) return;
        armed = true;
        rec("late update");
        gameObject().runtime().destroy(*victim);
        gameObject().runtime().loadScene(1);
    }
};

struct Victim : Behaviour {
    std::vector<std::string>* out = nullptr;
    void onDestroy() override { out->push_back("destroy"); }
};

} // namespace

using FrameOrder = SceneFixture;

TEST_F(FrameOrder, EveryStageRunsInItsPlace) {
    rt.registerScene(1, "Next", [this](Runtime&) { events.push_back("scene load"); });
    AudioPlayer player;
    auto clip = std::make_shared<AudioClip>(); // silent: it plays and its clock runs
    clip->name = "a.ogg";
    clip->length = 10;
    player.setClip(clip);

    GameObject& victim = rt.createObject("victim");
    victim.addComponent<Victim>().out = &events;
    rt.dontDestroyOnLoad(victim);
    GameObject& go = rt.createObject("stager");
    rt.dontDestroyOnLoad(go);
    Stager& stager = go.addComponent<Stager>();
    stager.out = &events;
    stager.victim = &victim;
    stager.armed = true; // frame 1 only sets the stages up

    rt.addPump(PumpStage::Early, [&] {
        events.push_back("early pump touches " + std::to_string(rt.input().touchCount()));
    });
    rt.addPump(PumpStage::Late, [&] {
        events.push_back("late pump audio " + std::to_string(player.time() > 0));
    });
    rt.input().pressFinger(0, {10, 10});
    player.play();

    // Frame 1 starts the stager: its routine, delayed call and tween all come due in frame 2.
    rt.step(kFrame);
    events.clear();
    rt.input().moveFinger(0, {20, 20});
    stager.armed = false;
    rt.step(kFrame);

    const std::vector<std::string> expected{
        "early pump touches 1", // 3: input is applied before the early pumps
        "update touches 1",     // 4
        "routine",              // 5: routines, then delayed calls
        "delayed call",         //
        "tween",                // 6
        "late update",          // 7
        "destroy",              // 8: deferred destroys, then the requested scene load
        "scene load",           //
        "late pump audio 1",    // 9: late pumps; the audio clock moved on in frame 1 already
    };
    EXPECT_EQ(events, expected);
    EXPECT_EQ(rt.activeSceneIndex(), 1);
    const double before = player.time();
    rt.step(kFrame);
    EXPECT_GT(player.time(), before) << "the audio clock advances at the end of every frame";
}

TEST_F(FrameOrder, StartsRunFirstInTheFrameAfterCreation) {
    GameObject& go = rt.createObject("stager");
    Stager& stager = go.addComponent<Stager>();
    stager.out = &events;
    stager.armed = true; // no destroy, no scene load
    rt.addPump(PumpStage::Early, [&] { events.push_back("early pump"); });
    rt.step(kFrame);
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0], "start frame 1") << "time advances before the start stage";
    EXPECT_EQ(events[1], "early pump");
    EXPECT_EQ(events[2], "update touches 0");
}
