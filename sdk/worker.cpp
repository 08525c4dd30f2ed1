// The serial worker thread of the stand-ins.
#include "sdk/worker.h"

#include "engine/log.h"

#include <exception>
#include <string>

namespace sdk {

// Tasks enter one mutex-guarded queue and run one at a time with the mutex released, so a task may
// itself post. In Thread mode run() takes them from the front on its own thread; in Deferred mode
// they run inside the caller's runQueued, drain or stop. Shutdown has two steps: stopping_ lets
// the queue empty while post still accepts, then stopped_ makes post drop what comes.
Worker::Worker(Mode mode) : mode_(mode) {
    if (mode_ == Mode::Thread) thread_ = std::thread([this] { run(); });
}

void Worker::runTask(const std::function<void()>& task) {
    try {
        task();
    } catch (const std::exception& e) {
        // A completion that throws must not take the thread down with it.
        engine::logError(std::string("Exception on a service worker thread: ") + e.what());
    }
}

void Worker::runQueued() {
    if (mode_ != Mode::Deferred) return;
    // The two queues trade places, so a frame's run keeps both their storage.
    running_.clear();
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return;
        running_.swap(tasks_);
    }
    for (const auto& task : running_)
        runTask(task);
    running_.clear();
}

Worker::~Worker() {
    stop();
}

void Worker::stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        stopping_ = true;
    }
    if (mode_ == Mode::Deferred) {
        for (;;) { // what is queued, and what those tasks post
            std::deque<std::function<void()>> batch;
            {
                std::lock_guard lock(mutex_);
                if (tasks_.empty()) break;
                batch.swap(tasks_);
            }
            for (const auto& task : batch)
                runTask(task);
        }
    } else {
        wake_.notify_one();
        thread_.join();
    }
    std::lock_guard lock(mutex_);
    stopped_ = true;
    idle_.notify_all();
}

void Worker::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return;
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void Worker::drain() {
    if (mode_ == Mode::Deferred) {
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                if (tasks_.empty() || stopped_) return;
            }
            // One pass runs one batch, so if A posts B, the first pass runs A, the second runs B,
            // and the next check returns.
            runQueued();
        }
    }
    std::unique_lock lock(mutex_);
    // An empty queue is not enough: a task already popped may still be running, which busy_ shows.
    idle_.wait(lock, [&] { return (tasks_.empty() && !busy_) || stopped_; });
}

void Worker::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
        // The queue is tested, not stopping_, so a stop with two tasks left still runs both.
        if (tasks_.empty()) break; // stopping with nothing left
        std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        busy_ = true;
        // The mutex is not recursive, so a task that posts would deadlock if it were still held.
        lock.unlock();
        runTask(task);
        lock.lock();
        busy_ = false;
        if (tasks_.empty()) idle_.notify_all();
    }
}

} // namespace sdk
