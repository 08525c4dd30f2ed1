// One worker thread that runs posted tasks in order: the thread on which a stand-in completes its
// asynchronous operations. The destructor runs what is still queued, then joins, so no task
// outlives the owner.
//
// Deferred, it has no thread: tasks wait until the owner calls runQueued (the headless game does
// so once a frame), so completions arrive at the same frame on every run instead of whenever a
// thread happens to be scheduled.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace sdk {

class Worker {
public:
    enum class Mode { Thread, Deferred };
    explicit Worker(Mode mode = Mode::Thread);
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Queues a task. Tasks posted while the worker stops still run if it is draining; after it
    // has stopped they are dropped.
    void post(std::function<void()> task);
    // Runs what is queued (and what those tasks post), then joins the thread. Idempotent.
    void stop();
    // Blocks until every task posted before the call (and those they post) has run. Deferred:
    // runs them on the calling thread.
    void drain();
    // Deferred: runs the tasks queued before the call, in order, on the calling thread (those
    // they post wait for the next call). A threaded worker does nothing here.
    void runQueued();
    bool deferred() const { return mode_ == Mode::Deferred; }

private:
    void run();
    // Runs one task, catching what it throws.
    static void runTask(const std::function<void()>& task);

    Mode mode_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> tasks_;
    std::deque<std::function<void()>> running_; // deferred mode: the frame's batch being run
    bool busy_ = false;
    bool stopping_ = false;
    bool stopped_ = false;
    std::thread thread_;
};

} // namespace sdk
