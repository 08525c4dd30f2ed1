// DoOnMainThread: the queue through which worker threads hand work to the frame thread.
//
//   DoOnMainThread::Instance()->Initial();                         // frame thread, at start-up
//   DoOnMainThread::QueueOnMainThread([] { ... });                // any thread
//
// The queue is one static first-in-first-out list, created with the type and never replaced, so
// actions queued before the behaviour exists run once it does. One mutex guards it and is held
// only to add or remove one action, never while an action runs. The behaviour makes its scene
// object persistent when it is created and drains the queue every frame: actions queued during the
// drain (also by the actions themselves) run in the same frame; an action that throws ends the
// drain for this frame (the runtime logs the error) and the rest run next frame.
#pragma once

#include "game/utils/singleton_mono.h"

#include <cstddef>
#include <functional>

namespace Kestrune::Utils {

class DoOnMainThread : public SingletonMono<DoOnMainThread> {
public:
    // Does nothing; calling it through Instance() makes sure the dispatcher exists.
    void Initial() {}

    // Appends `task` to the queue under the lock. Safe from any thread. An empty task is skipped
    // when its turn comes.
    static void QueueOnMainThread(std::function<void()> task);

    // Runs queued actions, first in first out, until the queue is empty. Frame thread only.
    // Rethrows what an action throws; the actions after it stay queued.
    static void HandleTasks();

    // Number of queued actions (a snapshot; for diagnostics and tests).
    static std::size_t PendingCount();

protected:
    void awake() override;
    void update() override;
};

} // namespace Kestrune::Utils
