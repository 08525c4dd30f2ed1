/*
 * Runs small scenes through the runtime and checks when behaviour hooks fire, what survives a
 * scene load and how pooled objects are reused. Recorders append "id:hook" lines to the fixture's
 * shared event list, and a test compares that list with the exact order expected. Tests clear the
 * list after the setup steps so that only the step under test remains in it. Some calls are made
 * between frames and act at once, while others come from inside a hook, where destruction may wait
 * for the end of the frame.
 */
#include "scene_fixture.h"

#include "engine/pool.h"

#include <stdexcept>

using namespace engine;
using namespace enginetest;

namespace {

struct Thrower : Behaviour {
    int updates = 0;
    void update() override {
        // Counted before the throw, so the number shows how often the hook was entered, not how
        // often it finished.
        ++updates;
        throw std::runtime_error("boom");
    }
};

struct Counter : Behaviour {
    int updates = 0;
    void update() override { ++updates; }
};

} // namespace

using Lifecycle = SceneFixture;

TEST_F(Lifecycle, SceneObjectsWakeBeforeAnyStartAndStartBeforeFirstUpdate) {
    auto& log = events;
    rt.registerScene(0, "A", [&](Runtime& r) {
        // Setting out and id after addComponent is early enough here, because awake is held back
        // until the whole recipe has returned.
        for (const char* id : {"a", "b"}) {
            auto& rec = r.createObject(id).addComponent<Recorder>();
            rec.out = &log;
            rec.id = id;
            log.push_back(std::string(id) + ":added"); // lifecycle waits for the scene to be built
        }
    });
    rt.loadScene(0);
    // Each phase crosses the whole scene: both awakes come before either enable. No start appears,
    // since no frame has run yet.
    EXPECT_EQ(log, (std::vector<std::string>{"a:added", "b:added", "a:awake", "b:awake", "a:enable",
                                             "b:enable"}));
    log.clear();
    frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"a:start", "b:start", "a:update", "b:update"}));
}

TEST_F(Lifecycle, DisableEnableAndDeferredDestroy) {
    auto& log = events;
    auto& go = rt.createObject("x");
    auto& rec = go.addComponent<Recorder>();
    rec.out = &log;
    rec.id = "x";
    frames(1);
    log.clear();
    // Both switches take effect without a frame, and waking again is not part of it: the log shows
    // one disable and one enable, with no second awake or start.
    go.setActive(false);
    go.setActive(true);
    EXPECT_EQ(log, (std::vector<std::string>{"x:disable", "x:enable"}));
    log.clear();

    // Destroy inside a frame: the object lives to the end of the frame, then reads as none.
    struct Killer : Behaviour {
        Ref<GameObject> target;
        bool seenAlive = false;
        void update() override {
            // The reference turns false once its target is destroyed, so a later update would
            // return here instead of dereferencing nothing.
            if (!target) return;
            gameObject().runtime().destroy(*target);
            // Still true straight after the destroy call, because inside a frame the object is
            // only taken away at the end.
            seenAlive = target->alive();
        }
    };
    auto& killer = rt.createObject("k").addComponent<Killer>();
    killer.target = &go;
    Ref<GameObject> ref(&go);
    Ref<Recorder> recRef(&rec);
    frames(1); // killer starts and destroys
    EXPECT_TRUE(killer.seenAlive);
    EXPECT_FALSE(ref);
    EXPECT_FALSE(recRef);
    EXPECT_EQ(log.back(), "x:destroy");
    // Destruction disables first: the last two entries must be disable, then destroy.
    EXPECT_EQ(log[log.size() - 2], "x:disable");
}

TEST_F(Lifecycle, InactiveObjectsWakeOnFirstActivation) {
    auto& log = events;
    auto& go = rt.createObject("sleepy");
    // Deactivated before the component is added, so that awake does not run inside addComponent,
    // before out and id are set.
    go.setActive(false);
    auto& rec = go.addComponent<Recorder>();
    rec.out = &log;
    rec.id = "s";
    EXPECT_TRUE(log.empty());
    go.setActive(true);
    EXPECT_EQ(log, (std::vector<std::string>{"s:awake", "s:enable"}));
}

TEST_F(Lifecycle, AnExceptionInAHookIsLoggedAndTheFrameGoesOn) {
    ErrorLog errors;
    auto& t = rt.createObject("thrower").addComponent<Thrower>();
    auto& c = rt.createObject("counter").addComponent<Counter>();
    frames(3);
    // A throwing behaviour is neither removed nor switched off: it is called again in each of the
    // 3 frames, giving one error line per frame.
    EXPECT_EQ(t.updates, 3);
    EXPECT_EQ(c.updates, 3);
    ASSERT_EQ(errors.lines.size(), 3u);
    EXPECT_NE(errors.lines[0].find("boom"), std::string::npos);
    errors.lines.clear();
}

TEST_F(Lifecycle, SceneLoadKeepsPersistentObjectsOnly) {
    rt.registerScene(0, "First", [](Runtime& r) {
        r.createObject("keeper").addComponent<Counter>();
        r.createObject("temp").addComponent<Counter>();
    });
    rt.registerScene(1, "Second", [](Runtime& r) { r.createObject("fresh"); });
    rt.loadScene(0);
    auto* keeper = rt.find("keeper");
    ASSERT_NE(keeper, nullptr);
    rt.dontDestroyOnLoad(*keeper);
    // Held as a Ref because the object dies with the first scene; a plain pointer would dangle,
    // while this reads as false.
    Ref<GameObject> temp(rt.find("temp"));
    frames(1);
    rt.loadScene("Second");
    EXPECT_EQ(rt.activeSceneIndex(), 1);
    EXPECT_EQ(rt.activeSceneName(), "Second");
    EXPECT_FALSE(temp);
    EXPECT_EQ(rt.find("keeper"), keeper);
    EXPECT_NE(rt.find("fresh"), nullptr);
    // Two counters existed in the first scene, so finding the keeper's shows that it lives on as
    // the same component and not as a copy.
    EXPECT_EQ(rt.findObjectOfType<Counter>(), keeper->getComponent<Counter>());
}

TEST_F(Lifecycle, APrebuiltSceneRunsItsRecipeAndTemplatesButNoHookAndLeavesNothing) {
    auto& log = events;
    int recipes = 0, templates = 0;
    // The builder counts its runs, which tells a template built during prebuilding from one left
    // unbuilt in a normal load.
    const Template item{"Item", [&](GameObject& root) {
                            ++templates;
                            auto& rec = root.addComponent<Recorder>();
                            rec.out = &log;
                            rec.id = "item";
                        }};
    rt.registerScene(0, "Home", [&](Runtime& r) {
        auto& rec = r.createObject("home").addComponent<Recorder>();
        rec.out = &log;
        rec.id = "home";
    });
    rt.registerScene(1, "Play", [&](Runtime& r) {
        ++recipes;
        GameObject& root = r.createObject("root");
        auto& rec = root.createChild("child").addComponent<Recorder>();
        rec.out = &log;
        rec.id = "play";
        r.dontDestroyOnLoad(root); // thrown away all the same
        r.prebuildTemplate(item);  // made in play: built now only while prebuilding
    });
    rt.loadScene(0);
    frames(1);
    log.clear();
    // Taken as a baseline: prebuilding creates objects for a while, and the count must come back
    // to this number.
    const size_t objects = rt.objectCount();

    rt.prebuildScene(1);
    rt.prebuildScene(7); // not registered: nothing
    EXPECT_EQ(recipes, 1);
    EXPECT_EQ(templates, 1);
    EXPECT_TRUE(log.empty()) << log.front();
    EXPECT_EQ(rt.objectCount(), objects);
    EXPECT_EQ(rt.activeSceneIndex(), 0);
    EXPECT_EQ(rt.find("root"), nullptr);
    frames(2);
    // Two frames give two updates of the current scene and nothing from "play", so no prebuilt
    // behaviour was left behind to start.
    EXPECT_EQ(log, (std::vector<std::string>{"home:update", "home:update"}));

    // Loaded for real, the recipe runs again and its behaviours live; the template is not built.
    log.clear();
    rt.loadScene(1);
    EXPECT_EQ(recipes, 2);
    EXPECT_EQ(templates, 1);
    EXPECT_NE(rt.find("child"), nullptr);
    // The old scene is disabled and destroyed before the new one wakes, so hooks of the two scenes
    // do not interleave.
    EXPECT_EQ(log, (std::vector<std::string>{"home:disable", "home:destroy", "play:awake",
                                             "play:enable"}));
}

TEST_F(Lifecycle, DestroyingItselfInAwakeIsSafe) {
    struct Suicidal : Behaviour {
        void awake() override { gameObject().runtime().destroyImmediate(gameObject()); }
    };
    rt.registerScene(0, "S", [](Runtime& r) {
        // This object vanishes while the scene's wake pass is under way; "b" after it must still
        // wake and get both of its updates.
        r.createObject("a").addComponent<Suicidal>();
        r.createObject("b").addComponent<Counter>();
    });
    rt.loadScene(0);
    frames(2);
    EXPECT_EQ(rt.find("a"), nullptr);
    EXPECT_EQ(rt.find("b")->getComponent<Counter>()->updates, 2);
}

namespace {
struct Resettable : Behaviour {
    std::vector<std::string>* log = nullptr;
    void onEnable() override {
        // Records the position as it stands when the hook runs. The cast to int gives "0" where a
        // float would print as "0.000000".
        log->push_back("reset at z=" + std::to_string(static_cast<int>(transform().position().z)));
    }
};
} // namespace

TEST_F(Lifecycle, PoolActivatesBeforePlacingAndDespawnDeactivates) {
    auto& log = events;
    auto& poolObj = rt.createObject("pool");
    auto& pool = poolObj.addComponent<ObjectPool>();
    pool.addPool("array1",
                 {"group",
                  [&](GameObject& root) {
                      root.addComponent<Resettable>().log = &log;
                      root.createChild("star");
                  }},
                 2, false);
    EXPECT_EQ(pool.idleCount("array1"), 2);
    EXPECT_TRUE(log.empty()); // idle copies sleep
    // The copy is enabled at z=0 and only then moved to 7, so onEnable cannot rely on the spawn
    // position.
    GameObject* a = pool.spawn("array1", {0, 0, 7}, Quat::identity());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"reset at z=0"}));
    EXPECT_EQ(a->transform().position().z, 7.0f);
    EXPECT_EQ(a->child(0).name(), "star");
    GameObject* b = pool.spawn("array1", {0, 0, 9}, Quat::identity());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(pool.spawn("array1", {}, Quat::identity()), nullptr); // dry, may not grow
    pool.despawn(*a);
    EXPECT_FALSE(a->activeSelf());
    // Both copies had been handed out, so the one just returned is the only idle copy and must
    // come back as the same object.
    EXPECT_EQ(pool.spawn("array1", {0, 0, 3}, Quat::identity()), a);
}

TEST_F(Lifecycle, ComponentAddedOutsideAFrameMayDestroyItselfInAwake) {
    struct SelfRemoving : Behaviour {
        void awake() override { gameObject().runtime().destroy(*this); }
    };
    auto& go = rt.createObject("host");
    // Outside a frame and a scene recipe, awake runs inside addComponent and the destroy is
    // carried out at once, so the reference is already false without a frame.
    Ref<SelfRemoving> ref(&go.addComponent<SelfRemoving>());
    EXPECT_FALSE(ref);
    auto& other = rt.createObject("gone");
    other.addComponent<Counter>();
    struct SelfDestroying : Behaviour {
        void awake() override { gameObject().runtime().destroyImmediate(gameObject()); }
    };
    // Here awake removes the whole object, with the Counter already on it, whereas "host" above
    // loses one component and stays. The two frames that follow must run without the removed
    // behaviours.
    other.addComponent<SelfDestroying>();
    frames(2);
    EXPECT_EQ(rt.find("gone"), nullptr);
    EXPECT_NE(rt.find("host"), nullptr);
}
