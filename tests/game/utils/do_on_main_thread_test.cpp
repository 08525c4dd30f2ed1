/*
 * Checks that actions queued from any thread run later on the thread that steps the frames, in the
 * order they were queued. QueueOnMainThread adds to a program-wide queue, and the dispatcher
 * object empties it once per frame, so a test queues, calls frames() and then looks at what ran.
 * The actions record the frame count and thread they see at that moment. The queue outlives the
 * dispatcher and the test, so the fixture sets up the one and drains the other.
 */
#include "game/utils/do_on_main_thread.h"

#include "utils_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

using Kestrune::Utils::DoOnMainThread;
using utilstest::LogCapture;

namespace {

class MainThreadQueue : public utilstest::UtilsFixture {
protected:
    MainThreadQueue() {
        // The queue is program-wide: start every test from an empty one.
        EXPECT_EQ(DoOnMainThread::PendingCount(), 0u);
        DoOnMainThread::Instance()->Initial();
    }
    ~MainThreadQueue() override {
        // An action that throws ends its HandleTasks call early, so one call may not be enough.
        // The loop still ends, because a throwing action has already left the queue.
        while (DoOnMainThread::PendingCount() > 0) {
            try {
                DoOnMainThread::HandleTasks();
            } catch (...) {
            }
        }
    }
};

// What an action saw when it ran, not when it was queued; producer and seq are fixed at queueing.
struct Ran {
    int producer;
    int seq;
    std::thread::id thread;
    std::int64_t frame;
};

} // namespace

TEST_F(MainThreadQueue, InstanceIsOneNamedObjectThatSurvivesSceneLoads) {
    auto* q = DoOnMainThread::Instance();
    EXPECT_EQ(q->gameObject().name(), "[@DoOnMainThread]");
    rt.registerScene(0, "A", [](engine::Runtime& r) { r.createObject("scene thing"); });
    rt.registerScene(1, "B", [](engine::Runtime& r) { r.createObject("other thing"); });
    rt.loadScene(0); // before its first frame: persistent from creation
    frames(1);
    rt.loadScene(1);
    frames(1);
    ASSERT_TRUE(DoOnMainThread::IsInstanceValid());
    // The same pointer rules out a dispatcher that was destroyed and made anew. The action below
    // shows that it also still drains.
    EXPECT_EQ(DoOnMainThread::Instance(), q);
    int ran = 0;
    DoOnMainThread::QueueOnMainThread([&] { ++ran; });
    frames(1);
    EXPECT_EQ(ran, 1);
}

TEST_F(MainThreadQueue, WorkerActionsRunOnTheFrameThreadInOrderInTheNextFrame) {
    constexpr int kProducers = 4;
    constexpr int kEach = 500;
    frames(1);
    // Needs no lock: the workers only queue, and the actions that append run on the frame thread.
    std::vector<Ran> ran;
    std::vector<std::thread> workers;
    for (int p = 0; p < kProducers; ++p)
        workers.emplace_back([&, p] {
            for (int i = 0; i < kEach; ++i)
                DoOnMainThread::QueueOnMainThread([&, p, i] {
                    ran.push_back({p, i, std::this_thread::get_id(), rt.time().frameCount});
                });
        });
    for (auto& w : workers)
        w.join();
    EXPECT_TRUE(ran.empty()); // nothing runs before the next frame
    frames(1);
    // All 2000 actions, 4 times 500, must fit in this single frame; the drain has no limit per
    // frame below that.
    ASSERT_EQ(ran.size(), size_t(kProducers * kEach));
    // The next number expected from each producer. Order holds only within a producer, since the
    // workers interleave freely: 0 of one may come before or after 0 of another.
    std::vector<int> next(kProducers, 0);
    for (const auto& r : ran) {
        EXPECT_EQ(r.thread, std::this_thread::get_id());
        EXPECT_EQ(r.frame, rt.time().frameCount);
        EXPECT_EQ(r.seq, next[r.producer]++) << "producer " << r.producer;
    }
}

TEST_F(MainThreadQueue, ProducersQueueWhileFramesDrain) {
    // Workers queue while the frame thread keeps draining: nothing is lost, nothing runs twice,
    // each producer's actions keep their order. This is the case the thread sanitizer watches.
    constexpr int kProducers = 4;
    constexpr int kEach = 2000;
    // These plain variables are touched only by actions, thus on the frame thread. The workers
    // themselves share nothing but the queue and done.
    std::vector<int> next(kProducers, 0);
    int total = 0;
    bool inOrder = true;
    std::atomic<int> done{0};
    std::vector<std::thread> workers;
    for (int p = 0; p < kProducers; ++p)
        workers.emplace_back([&, p] {
            for (int i = 0; i < kEach; ++i)
                DoOnMainThread::QueueOnMainThread([&, p, i] {
                    // A gap or a repeat fails here: after 4 ran, next is 5, so a 6 sets inOrder to
                    // false, and it never turns true again.
                    inOrder = inOrder && next[p] == i;
                    next[p] = i + 1;
                    ++total;
                });
            // Comes after the producer's last queue call, so once done reaches 4 every action is
            // in the queue or has run.
            done.fetch_add(1);
        });
    while (done.load() < kProducers)
        frames(1);
    for (auto& w : workers)
        w.join();
    // The last producers may have finished after the final drain of the loop, so one more frame
    // picks up what they left.
    frames(1);
    EXPECT_EQ(total, kProducers * kEach);
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(DoOnMainThread::PendingCount(), 0u);
}

TEST_F(MainThreadQueue, AnActionQueuedByAnActionRunsInTheSameFrame) {
    std::vector<std::pair<char, std::int64_t>> ran;
    DoOnMainThread::QueueOnMainThread([&] {
        ran.emplace_back('a', rt.time().frameCount);
        DoOnMainThread::QueueOnMainThread([&] { ran.emplace_back('c', rt.time().frameCount); });
    });
    DoOnMainThread::QueueOnMainThread([&] { ran.emplace_back('b', rt.time().frameCount); });
    frames(1);
    const std::int64_t f = rt.time().frameCount;
    // c stands last because it was queued only while a ran, when b was already waiting. All three
    // carry the same frame number.
    EXPECT_EQ(ran, (std::vector<std::pair<char, std::int64_t>>{{'a', f}, {'b', f}, {'c', f}}));
}

TEST_F(MainThreadQueue, AThrowingActionEndsThisFramesDrainAndTheRestRunNextFrame) {
    LogCapture cap;
    std::vector<std::pair<char, std::int64_t>> ran;
    DoOnMainThread::QueueOnMainThread([&] { ran.emplace_back('a', rt.time().frameCount); });
    DoOnMainThread::QueueOnMainThread([&] {
        ran.emplace_back('x', rt.time().frameCount);
        throw std::runtime_error("worker result was bad");
    });
    DoOnMainThread::QueueOnMainThread(nullptr); // empty actions are skipped
    DoOnMainThread::QueueOnMainThread([&] { ran.emplace_back('b', rt.time().frameCount); });
    frames(1);
    const std::int64_t f = rt.time().frameCount;
    EXPECT_EQ(ran, (std::vector<std::pair<char, std::int64_t>>{{'a', f}, {'x', f}}));
    // The exception does not come out of frames(): it ends up as one error line that carries its
    // message.
    ASSERT_EQ(cap.errors().size(), 1u);
    EXPECT_NE(cap.errors()[0].find("worker result was bad"), std::string::npos);
    frames(1);
    EXPECT_EQ(ran.back(), std::make_pair('b', f + 1));
    // Three entries mean that x was not tried again: the action that threw is gone, and only those
    // behind it were kept.
    EXPECT_EQ(ran.size(), 3u);
}

TEST_F(MainThreadQueue, ActionsQueuedBeforeTheDispatcherExistsRunOnceItDoes) {
    rt.destroy(DoOnMainThread::Instance()->gameObject());
    ASSERT_FALSE(DoOnMainThread::IsInstanceValid());
    int ran = 0;
    // Up to the wait below, the test must not call Instance(), which would create a new dispatcher
    // and so drain the queue.
    DoOnMainThread::QueueOnMainThread([&] { ++ran; });
    frames(2);
    EXPECT_EQ(ran, 0); // nobody drains
    DoOnMainThread::Instance()->Initial();
    frames(1);
    EXPECT_EQ(ran, 1);
}
