// The clip loader's worker: one decode at a time, the newest request first.
#include "engine/clip_loader.h"

#include "engine/log.h"
#include "engine/worker_thread.h"

namespace engine {

// Hands decode jobs from the frame thread to one worker and brings back the newest result, all
// through state guarded by lock_. request() gives each job a number, run() decodes with the lock
// released and publishes only if that number is still the newest, and take() collects the result
// by polling. cancel() uses the same numbering, so a decode already running simply finds itself
// outdated.
ClipLoader::~ClipLoader() {
    if (!worker_.joinable()) return;
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
        waiting_.reset();
    }
    wake_.notify_one();
    worker_.join();
}

bool ClipLoader::needsDecode(const AudioClip* clip) {
    return clip && !clip->samples && !clip->file.empty() && audioOutput().needsSamples();
}

bool ClipLoader::request(std::shared_ptr<const AudioClip> clip) {
    // A failed start returns before any request state changes, so pending() stays false.
    if (!worker_.joinable() && !startWorker(worker_, "clip loader", [this] { run(); }))
        return false;
    {
        std::lock_guard guard(lock_);
        waiting_ = std::move(clip);
        waitingNumber_ = ++requested_;
        inForce_ = true;
        done_.reset(); // an older decode is not handed out
    }
    wake_.notify_one();
    return true;
}

void ClipLoader::cancel() {
    std::lock_guard guard(lock_);
    ++requested_; // no decode carries this number
    inForce_ = false;
    waiting_.reset();
    done_.reset();
}

bool ClipLoader::pending() const {
    std::lock_guard guard(lock_);
    return inForce_;
}

std::optional<ClipLoader::Ready> ClipLoader::take() {
    std::optional<Ready> ready;
    std::string error;
    {
        std::lock_guard guard(lock_);
        if (!done_ || doneNumber_ != requested_) return std::nullopt;
        ready = std::move(done_);
        done_.reset();
        inForce_ = false;
        // Moves the message out so that logging happens after the lock is released, and leaves
        // error_ empty.
        error.swap(error_);
    }
    if (!error.empty()) logError("Audio: " + error);
    return ready;
}

void ClipLoader::run() {
    std::unique_lock guard(lock_);
    for (;;) {
        // The predicate is tested before sleeping, so a request or stop signalled during a decode
        // is not missed.
        wake_.wait(guard, [this] { return stopping_ || waiting_; });
        if (stopping_) return;
        std::shared_ptr<const AudioClip> clip = std::move(waiting_);
        waiting_.reset();
        const std::uint64_t number = waitingNumber_;
        guard.unlock();
        std::string error;
        std::shared_ptr<const AudioPcm> pcm;
        // No exception leaves the worker: a failure reaches the frame thread through take().
        try {
            pcm = clip->decode(&error);
        } catch (const std::exception& e) {
            error = "audio file " + clip->file.string() + " cannot be decoded: " + e.what();
        }
        if (!pcm && error.empty())
            error = "audio file " + clip->file.string() + " cannot be decoded";
        guard.lock();
        // If request 2 arrives while 1 is decoding, requested_ is 2 here, so result 1 is dropped
        // and the loop goes on to the waiting clip.
        if (number != requested_) continue; // superseded or cancelled meanwhile
        done_ = Ready{std::move(clip), std::move(pcm)};
        doneNumber_ = number;
        error_ = std::move(error);
    }
}

} // namespace engine
