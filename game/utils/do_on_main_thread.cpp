// DoOnMainThread: the locked action queue and its per-frame drain.
#include "game/utils/do_on_main_thread.h"

#include <deque>
#include <mutex>
#include <optional>

namespace Kestrune::Utils {

namespace {

struct TaskQueue {
    std::mutex lock;
    std::deque<std::function<void()>> tasks;
};

// Created on first use and never replaced; it lives until the program ends so worker threads
// can queue at any time, even during static destruction of other objects.
TaskQueue& queue() {
    static TaskQueue* q = new TaskQueue();
    return *q;
}

// Removes the first action under the lock, or returns none when the queue is empty.
std::optional<std::function<void()>> takeFirst() {
    TaskQueue& q = queue();
    std::lock_guard<std::mutex> guard(q.lock);
    if (q.tasks.empty()) return std::nullopt;
    std::optional<std::function<void()>> task(std::move(q.tasks.front()));
    q.tasks.pop_front();
    return task;
}

} // namespace

void DoOnMainThread::QueueOnMainThread(std::function<void()> task) {
    TaskQueue& q = queue();
    std::lock_guard<std::mutex> guard(q.lock);
    q.tasks.push_back(std::move(task));
}

void DoOnMainThread::HandleTasks() {
    while (auto task = takeFirst())
        if (*task) (*task)(); // outside the lock: an action may queue another
}

std::size_t DoOnMainThread::PendingCount() {
    TaskQueue& q = queue();
    std::lock_guard<std::mutex> guard(q.lock);
    return q.tasks.size();
}

void DoOnMainThread::awake() {
    // Persistent from creation, not only from its first frame: a scene load in the frame that
    // created it must not take the dispatcher (and the workers' only way back) with it.
    gameObject().runtime().dontDestroyOnLoad(gameObject());
}

void DoOnMainThread::update() {
    HandleTasks();
}

} // namespace Kestrune::Utils
