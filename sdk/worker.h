// One worker thread that runs posted tasks in order: the thread on which a stand-in completes its
// asynchronous operations. The destructor runs what is still queued, then joins, so no task
// outlives the owner.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace sdk {

class Worker {
public:
    Worker();
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Queues a task. Tasks posted while the worker stops still run if it is draining; after it
    // has stopped they are dropped.
    void post(std::function<void()> task);
    // Runs what is queued (and what those tasks post), then joins the thread. Idempotent.
    void stop();
    // Blocks until every task posted before the call (and those they post) has run.
    void drain();

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> tasks_;
    bool busy_ = false;
    bool stopping_ = false;
    bool stopped_ = false;
    std::thread thread_;
};

} // namespace sdk
