/*
 * Checks who hears a posted event, in what order, and how long a registration lasts. Callbacks
 * made by `record`, and Listener components placed in scenes, append to one shared `calls` list,
 * which the tests compare with the expected sequence. Posts go either straight to the dispatcher
 * or through EventDispatcherExtension, which reaches the current instance and accepts a null
 * sender. A dispatcher lives as long as its scene, so the later tests load scenes and step frames
 * to let start steps and removals take place.
 */
#include "game/run/event_dispatcher.h"

#include "engine/scene_fixture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace Observer;

namespace {

// A listener that registers in its start step, as the run scene's characters do.
struct Listener : engine::Behaviour {
    // Points at the test's list and must be set before an event is posted, since the callback
    // writes through it unchecked.
    std::vector<std::string>* out = nullptr;
    std::string id;
    void start() override {
        // The callback captures `this`, so it may run only while the component lives. A callback
        // without a parameter is accepted here too.
        EventDispatcherExtension::RegisterListener(this, EventID::OnChangeAnimRun,
                                                   [this] { out->push_back(id); });
    }
};

class EventDispatcherTest : public enginetest::SceneFixture {
protected:
    std::vector<std::string> calls;
    // Builds a callback that logs its tag: posting 42 to `record("a")` appends "a=42", and posting
    // nothing appends "a". The parameter must be an int, as `any_cast` throws for other types.
    // Each call makes a distinct callback even for an equal tag, while copies of one result count
    // as the same callback when removing.
    EventCallback record(std::string tag) {
        return [this, tag](const std::any& p) {
            calls.push_back(tag + (p.has_value() ? "=" + std::to_string(std::any_cast<int>(p))
                                                 : std::string()));
        };
    }
};

} // namespace

TEST_F(EventDispatcherTest, InstanceCreatesOneNamedDispatcher) {
    // Asked before Instance, because Instance creates a dispatcher when there is none.
    EXPECT_FALSE(EventDispatcher::HasInstance());
    EventDispatcher* d = EventDispatcher::Instance();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->gameObject().name(), "Singleton - EventDispatcher");
    EXPECT_TRUE(EventDispatcher::HasInstance());
    EXPECT_EQ(EventDispatcher::Instance(), d);
    EXPECT_FALSE(d->gameObject().persistent()); // belongs to the scene that made it
}

TEST_F(EventDispatcherTest, PostingBeforeAnyRegistrationDoesNothing) {
    auto* d = EventDispatcher::Instance();
    EventDispatcherExtension::PostEvent(nullptr, EventID::OnChangeAnimIdle);
    // Posting must not create an entry as a side effect.
    EXPECT_FALSE(d->HasEntry(EventID::OnChangeAnimIdle));
    EXPECT_TRUE(calls.empty());
}

TEST_F(EventDispatcherTest, CallbacksRunInRegistrationOrderWithTheSameParameter) {
    auto* d = EventDispatcher::Instance();
    d->RegisterListener(EventID::ResetDefault, record("a"));
    d->RegisterListener(EventID::ResetDefault, record("b"));
    auto twice = record("c");
    d->RegisterListener(EventID::ResetDefault, twice);
    d->RegisterListener(EventID::ResetDefault, twice); // registered twice: called twice
    // Registered for another event, so "other" must be missing from both results.
    d->RegisterListener(EventID::Revival, record("other"));
    EventDispatcherExtension::PostEvent(nullptr, EventID::ResetDefault, 42);
    EXPECT_EQ(calls, (std::vector<std::string>{"a=42", "b=42", "c=42", "c=42"}));
    calls.clear();
    EventDispatcherExtension::PostEvent(nullptr, EventID::ResetDefault);
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "c", "c"}));
}

TEST_F(EventDispatcherTest, RemovingTheOnlyCallbackLeavesAnEntryThatTheNextPostDrops) {
    auto* d = EventDispatcher::Instance();
    auto cb = record("x");
    d->RegisterListener(EventID::EnemyGod, cb);
    d->RemoveListener(EventID::EnemyGod, cb);
    // Removal empties the list but keeps the event's entry. The clean-up is left to the next post,
    // so HasEntry alone does not mean that someone is listening.
    EXPECT_TRUE(d->HasEntry(EventID::EnemyGod));
    EXPECT_EQ(d->ListenerCount(EventID::EnemyGod), 0u);
    d->PostEvent(EventID::EnemyGod);
    EXPECT_FALSE(d->HasEntry(EventID::EnemyGod));
    EXPECT_TRUE(calls.empty());
    // After the entry was dropped, the same callback can register again and is called once.
    d->RegisterListener(EventID::EnemyGod, cb);
    d->PostEvent(EventID::EnemyGod);
    EXPECT_EQ(calls, std::vector<std::string>{"x"});
}

TEST_F(EventDispatcherTest, RemoveTakesTheLastOccurrenceAndIgnoresUnknownCallbacks) {
    auto* d = EventDispatcher::Instance();
    auto a = record("a");
    d->RegisterListener(EventID::OnChangeAnimDance, a);
    d->RegisterListener(EventID::OnChangeAnimDance, record("b"));
    d->RegisterListener(EventID::OnChangeAnimDance, a);
    // The list is a, b, a. Taking the last match leaves a, b; taking the first would leave b, a,
    // and the order checked below would differ.
    d->RemoveListener(EventID::OnChangeAnimDance, a);
    d->RemoveListener(EventID::OnChangeAnimDance, record("a")); // a different callback
    d->RemoveListener(EventID::OnStartGame, a);                 // no entry
    EXPECT_FALSE(d->HasEntry(EventID::OnStartGame));
    d->PostEvent(EventID::OnChangeAnimDance);
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b"}));
    d->ClearAllListener();
    calls.clear();
    d->PostEvent(EventID::OnChangeAnimDance);
    EXPECT_TRUE(calls.empty());
    // ClearAllListener removes the entries themselves, and the post after it does not bring one
    // back.
    EXPECT_FALSE(d->HasEntry(EventID::OnChangeAnimDance));
}

TEST_F(EventDispatcherTest, AThrowingCallbackEndsThePostAndReachesThePoster) {
    auto* d = EventDispatcher::Instance();
    d->RegisterListener(EventID::OnChangeAnimRun, record("first"));
    d->RegisterListener(EventID::OnChangeAnimRun,
                        [](const std::any&) { throw std::runtime_error("listener failed"); });
    d->RegisterListener(EventID::OnChangeAnimRun, record("never"));
    // The inner catch checks the text and rethrows, so the outer macro still sees the exception
    // and checks its type.
    EXPECT_THROW(
        {
            try {
                EventDispatcherExtension::PostEvent(nullptr, EventID::OnChangeAnimRun);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "listener failed");
                throw;
            }
        },
        std::runtime_error);
    // The callback before the throwing one has run and the one after it has not: a failing
    // listener cuts off those registered later.
    EXPECT_EQ(calls, std::vector<std::string>{"first"});
}

TEST_F(EventDispatcherTest, CallbacksRegisteredDuringAPostWaitForTheNextPost) {
    auto* d = EventDispatcher::Instance();
    // Runs on each post and registers another "inner" every time. The first post calls one
    // callback and leaves two; the second calls those two and leaves a third that it does not
    // call.
    d->RegisterListener(EventID::Revival, [&](const std::any&) {
        calls.push_back("outer");
        d->RegisterListener(EventID::Revival, record("inner"));
    });
    d->PostEvent(EventID::Revival);
    EXPECT_EQ(calls, std::vector<std::string>{"outer"});
    calls.clear();
    d->PostEvent(EventID::Revival);
    EXPECT_EQ(calls, (std::vector<std::string>{"outer", "inner"}));
}

TEST_F(EventDispatcherTest, ACallbackMayPostWhileAPostRunsAndEachPostCallsItsOwnListeners) {
    auto* d = EventDispatcher::Instance();
    d->ExpectListeners(1); // fewer than register: the lists grow as they must
    d->RegisterListener(EventID::Revival, record("r1"));
    d->RegisterListener(EventID::Revival, [&](const std::any&) {
        calls.push_back("r2");
        // The nested post runs to its end before this callback returns, which is why d1 and d2
        // come ahead of r3 in the result. It carries its own parameter, 7, while r3 still receives
        // the outer 1.
        d->PostEvent(EventID::ResetDefault, 7);
    });
    d->RegisterListener(EventID::Revival, record("r3"));
    d->RegisterListener(EventID::ResetDefault, record("d1"));
    d->RegisterListener(EventID::ResetDefault, [&](const std::any&) {
        calls.push_back("d2");
        d->PostEvent(EventID::OnStartGame);                    // no entry: nothing
        d->RegisterListener(EventID::Revival, record("late")); // waits for the next post
    });
    d->PostEvent(EventID::Revival, 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"r1=1", "r2", "d1=7", "d2", "r3=1"}));
    calls.clear();
    d->PostEvent(EventID::ResetDefault);
    EXPECT_EQ(calls, (std::vector<std::string>{"d1", "d2"}));
    // Three callbacks registered at the start, plus one "late" from each of the two ResetDefault
    // posts, make 5.
    EXPECT_EQ(d->ListenerCount(EventID::Revival), 5u);
}

TEST_F(EventDispatcherTest, ASecondDispatcherIsDestroyedAtCreationAndTheFirstKeepsItsListeners) {
    // The scene brings its own dispatcher, so Instance must find that one instead of creating an
    // object under the default name.
    rt.registerScene(2, "Run", [](engine::Runtime& r) {
        r.createObject("Dispatcher").addComponent<EventDispatcher>();
    });
    rt.loadScene(2);
    auto* first = EventDispatcher::Instance();
    EXPECT_EQ(first->gameObject().name(), "Dispatcher");
    first->RegisterListener(EventID::OnChangeAnimIdle, record("kept"));
    // Moves past the frame in which the scene was loaded, so the duplicate below really appears in
    // a later one.
    frames(1);

    // Placed by a template in a later frame: its whole object goes at the end of that frame.
    engine::Ref<engine::GameObject> second;
    // Creates the duplicate from inside an update step. The guard holds while that object lives;
    // once it is destroyed the reference reads as empty, so the next update would create another.
    struct Spawner : engine::Behaviour {
        engine::Ref<engine::GameObject>* out = nullptr;
        void update() override {
            if (*out) return;
            *out = &gameObject().runtime().createObject("Second");
            (*out)->addComponent<EventDispatcher>();
        }
    };
    // The pointer is set before the first update, which dereferences it without a check.
    rt.createObject("spawner").addComponent<Spawner>().out = &second;
    frames(1);
    EXPECT_FALSE(second);
    EXPECT_EQ(EventDispatcher::Instance(), first);
    EventDispatcherExtension::PostEvent(nullptr, EventID::OnChangeAnimIdle);
    EXPECT_EQ(calls, std::vector<std::string>{"kept"});

    // Made outside a frame: it never becomes the instance and is gone after the next frame.
    auto& third = rt.createObject("Third");
    // A Ref turns empty when its object is destroyed, so it can be tested after the frame. The
    // plain reference `third` must not be used by then.
    engine::Ref<engine::GameObject> thirdRef = &third;
    third.addComponent<EventDispatcher>();
    EXPECT_EQ(EventDispatcher::Instance(), first);
    frames(1);
    EXPECT_FALSE(thirdRef);
    EXPECT_EQ(EventDispatcher::Instance(), first);
    // The surplus dispatchers neither took over the listener nor added to the list.
    EXPECT_EQ(first->ListenerCount(EventID::OnChangeAnimIdle), 1u);
}

TEST_F(EventDispatcherTest, AfterASceneChangeTheOldListenersAreGone) {
    rt.registerScene(2, "Run", [this](engine::Runtime& r) {
        for (const char* id : {"enemy1", "enemy2"}) {
            auto& l = r.createObject(id).addComponent<Listener>();
            l.out = &calls;
            l.id = id;
        }
    });
    rt.registerScene(1, "ListSong", [](engine::Runtime& r) { r.createObject("list"); });
    rt.loadScene(2);
    frames(1); // the listeners register in their start steps
    // Held as a Ref so that it can be tested after the scene change has destroyed the dispatcher.
    engine::Ref<EventDispatcher> old = EventDispatcher::Instance();
    EventDispatcherExtension::PostEvent(nullptr, EventID::OnChangeAnimRun);
    EXPECT_EQ(calls, (std::vector<std::string>{"enemy1", "enemy2"}));

    rt.loadScene(1);
    frames(1);
    EXPECT_FALSE(old);
    // Must come before the Instance call below, which would create a dispatcher and make this
    // false.
    EXPECT_FALSE(EventDispatcher::HasInstance());
    calls.clear();
    auto* fresh = EventDispatcher::Instance();
    EXPECT_FALSE(fresh->HasEntry(EventID::OnChangeAnimRun));
    EventDispatcherExtension::PostEvent(nullptr, EventID::OnChangeAnimRun);
    EXPECT_TRUE(calls.empty());

    // Back in the run scene: the new characters register with the new scene's dispatcher.
    rt.loadScene(2);
    frames(1);
    EventDispatcherExtension::PostEvent(nullptr, EventID::OnChangeAnimRun);
    // `calls` was empty before this post, so exactly two entries show that no listener from the
    // first visit is still registered.
    EXPECT_EQ(calls, (std::vector<std::string>{"enemy1", "enemy2"}));
}

TEST_F(EventDispatcherTest, InactiveOwnersStillHearPosts) {
    auto& pooled = rt.createObject("pooled group");
    auto& l = pooled.addComponent<Listener>();
    l.out = &calls;
    l.id = "group";
    // Registration happens in the start step, so the object must live through a frame before it is
    // switched off.
    frames(1);
    pooled.setActive(false); // resting in the pool
    EventDispatcherExtension::PostEvent(nullptr, EventID::OnChangeAnimRun);
    // Deactivating an object does not unregister it. Pooled characters rely on this to keep up
    // with animation changes while they rest.
    EXPECT_EQ(calls, std::vector<std::string>{"group"});
}
