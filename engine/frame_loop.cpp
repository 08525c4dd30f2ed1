// The frame loop and its two pacers.
#include "engine/frame_loop.h"

#include "engine/platform.h"
#include "engine/runtime.h"

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace engine {

using Clock = std::chrono::steady_clock;

namespace {
Clock::duration toDuration(double seconds) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}
} // namespace

// ---------------------------------------------------------------- pacers

FixedFramePacer::FixedFramePacer(Options options) : options_(options) {
    if (!(options_.frameLength > 0)) throw std::invalid_argument("frame length must be positive");
}

double FixedFramePacer::beginFrame() {
    if (options_.realtime) {
        const auto now = Clock::now();
        if (!started_) {
            due_ = now;
            started_ = true;
        }
        std::this_thread::sleep_until(due_);
        // The next frame is due one frame length after this one was due, not after the thread
        // woke: a wake-up a fraction of a millisecond late every frame would otherwise leave
        // game time behind the wall clock (1 % on a busy machine, which music playing on a
        // device then runs ahead of). A frame that starts more than kMaxLag late starts the
        // schedule afresh rather than rushing the frames after it.
        constexpr double kMaxLag = 0.1;
        const auto woke = Clock::now();
        due_ += toDuration(options_.frameLength);
        if (woke - due_ > toDuration(kMaxLag)) due_ = woke + toDuration(options_.frameLength);
    }
    return options_.frameLength;
}

ElapsedFramePacer::ElapsedFramePacer(Options options) : options_(options) {
    if (!(options_.maxFrame > 0)) throw std::invalid_argument("longest frame must be positive");
    if (options_.targetRate < 0) throw std::invalid_argument("frame rate must not be negative");
}

double ElapsedFramePacer::beginFrame() {
    auto now = Clock::now();
    if (!started_) {
        // The first frame has no previous one: it counts as one frame of the target rate (or a
        // 60 Hz frame), never as zero, since game code divides by the frame length.
        started_ = true;
        last_ = now;
        return options_.targetRate > 0 ? 1.0 / options_.targetRate : 1.0 / 60.0;
    }
    if (options_.targetRate > 0) {
        const auto due = last_ + toDuration(1.0 / options_.targetRate);
        if (now < due) {
            std::this_thread::sleep_until(due);
            now = Clock::now();
        }
    }
    double dt = std::chrono::duration<double>(now - last_).count();
    last_ = now;
    // Two frames within the clock's resolution still move time on a little.
    return std::clamp(dt, 1e-6, options_.maxFrame);
}

VaryingFramePacer::VaryingFramePacer(Options options) : options_(options), lengths_(options.seed) {
    if (!(options_.shortest > 0) || !(options_.longest >= options_.shortest))
        throw std::invalid_argument("frame lengths must be positive and in order");
    if (!(options_.maxFrame > 0)) throw std::invalid_argument("longest frame must be positive");
}

double VaryingFramePacer::draw() {
    const double share = static_cast<double>(lengths_()) / 4294967296.0; // [0, 1)
    return options_.shortest + share * (options_.longest - options_.shortest);
}

double VaryingFramePacer::beginFrame() {
    const double length = draw();
    if (!options_.realtime) return length;
    if (!started_) {
        started_ = true;
        last_ = Clock::now();
        return length;
    }
    std::this_thread::sleep_until(last_ + toDuration(length));
    const auto now = Clock::now();
    const double dt = std::chrono::duration<double>(now - last_).count();
    last_ = now;
    return std::clamp(dt, 1e-6, options_.maxFrame);
}

// ---------------------------------------------------------------- loop

FrameLoop::FrameLoop(Runtime& rt, FramePacer& pacer, Options options)
    : rt_(rt), pacer_(pacer), options_(options) {
    if (options_.maxFrames < 0) throw std::invalid_argument("frame limit must not be negative");
}

void FrameLoop::addInput(InputSource& source) {
    inputs_.push_back(&source);
}

void FrameLoop::addBot(Bot bot) {
    if (bot) bots_.push_back(std::move(bot));
}

bool FrameLoop::shouldStop(StopReason& reason) const {
    if (rt_.quitRequested() || quitRequested()) {
        reason = StopReason::QuitRequested;
        return true;
    }
    if (stopRequested_) {
        reason = StopReason::Stopped;
        return true;
    }
    if (options_.maxFrames > 0 && framesRun_ >= options_.maxFrames) {
        reason = StopReason::FrameLimit;
        return true;
    }
    return false;
}

bool FrameLoop::stepOnce() {
    const double dt = pacer_.beginFrame();
    rt_.time().comingDeltaTime = dt;
    const std::int64_t next = rt_.time().frameCount + 1;
    for (InputSource* source : inputs_)
        source->poll(rt_, next);
    for (auto& bot : bots_)
        bot(rt_, next);
    rt_.step(dt);
    ++framesRun_;
    if (afterStep_) afterStep_();
    StopReason unused;
    return !shouldStop(unused);
}

FrameLoop::Result FrameLoop::run() {
    Result result;
    stopRequested_ = false;
    const std::int64_t before = framesRun_;

    std::function<double()> savedClock = rt_.time().realClock;
    if (pacer_.followsWallClock()) {
        const auto start = Clock::now();
        const double base = rt_.time().realtimeSinceStartup();
        rt_.time().realClock = [start, base] {
            return base + std::chrono::duration<double>(Clock::now() - start).count();
        };
    }

    StopReason reason = StopReason::Stopped;
    while (!shouldStop(reason))
        stepOnce();

    if (pacer_.followsWallClock()) rt_.time().realClock = std::move(savedClock);
    if (options_.quitAtEnd) rt_.quit();
    result.frames = framesRun_ - before;
    result.reason = reason;
    return result;
}

} // namespace engine
