// The headless backend: fixed-length frames, optional wall-clock pacing, scripted input.
#include "engine/headless_backend.h"

#include "engine/platform.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace engine {

// ---------------------------------------------------------------- scripted input

InputScript& InputScript::add(Event e) {
    // Keep the events sorted by frame; events of one frame stay in scheduling order.
    auto pos = std::upper_bound(events_.begin(), events_.end(), e.frame,
                                [](std::int64_t f, const Event& x) { return f < x.frame; });
    events_.insert(pos, e);
    return *this;
}

InputScript& InputScript::press(std::int64_t frame, int finger, Vec2 pos) {
    return add({frame, Kind::Press, finger, pos});
}
InputScript& InputScript::move(std::int64_t frame, int finger, Vec2 pos) {
    return add({frame, Kind::Move, finger, pos});
}
InputScript& InputScript::release(std::int64_t frame, int finger) {
    return add({frame, Kind::Release, finger, {}});
}
InputScript& InputScript::back(std::int64_t frame) {
    return add({frame, Kind::Back, 0, {}});
}

InputScript& InputScript::tap(std::int64_t frame, Vec2 pos, int finger, std::int64_t holdFrames) {
    press(frame, finger, pos);
    // At least one frame separates press and release: a tap on frame 10 with holdFrames 0 is
    // released on frame 11.
    return release(frame + std::max<std::int64_t>(holdFrames, 1), finger);
}

InputScript& InputScript::drag(std::int64_t frame, Vec2 from, Vec2 to, std::int64_t frames,
                               int finger) {
    frames = std::max<std::int64_t>(frames, 1);
    press(frame, finger, from);
    for (std::int64_t i = 1; i <= frames; ++i) {
        // t runs from 1/frames to exactly 1, so the last move lands on `to`. A drag at frame 10
        // over 4 frames presses on 10, moves on 11 to 14 at t = 0.25, 0.5, 0.75 and 1, and
        // releases on 15.
        double t = double(i) / double(frames);
        move(frame + i, finger, from + (to - from) * static_cast<float>(t));
    }
    // The release gets a frame of its own because Input::beginFrame() tests `ended` before
    // `moved`; sharing the last move's frame would report Ended in place of Moved.
    return release(frame + frames + 1, finger);
}

// Relies on the order add() keeps: the binary search finds the frame's first event and the loop
// stops at the first later one. No position is kept between calls, so an event whose frame number
// is never passed in is simply not fed.
void InputScript::operator()(Runtime& rt, std::int64_t frame) const {
    auto it = std::lower_bound(events_.begin(), events_.end(), frame,
                               [](const Event& x, std::int64_t f) { return x.frame < f; });
    for (; it != events_.end() && it->frame == frame; ++it) {
        Input& in = rt.input();
        switch (it->kind) {
        case Kind::Press:
            in.pressFinger(it->finger, it->pos);
            break;
        case Kind::Move:
            in.moveFinger(it->finger, it->pos);
            break;
        case Kind::Release:
            in.releaseFinger(it->finger);
            break;
        case Kind::Back:
            in.pressBack();
            break;
        }
    }
}

Bot InputScript::bot() const {
    // The bot owns a copy of the script; events added to the original afterwards do not reach it.
    return [script = *this](Runtime& rt, std::int64_t frame) { script(rt, frame); };
}

// ---------------------------------------------------------------- backend

HeadlessBackend::HeadlessBackend(Runtime& rt, HeadlessOptions options)
    : rt_(rt), options_(options) {
    // Written as a negated comparison so that NaN is rejected along with zero and negative
    // lengths.
    if (!(options_.frameLength > 0)) throw std::invalid_argument("frame length must be positive");
    if (options_.maxFrames < 0) throw std::invalid_argument("frame limit must not be negative");
}

void HeadlessBackend::addBot(Bot bot) {
    // An empty function is dropped here, since calling it in stepOnce() would throw.
    if (bot) bots_.push_back(std::move(bot));
}

// Checked in order of priority: a quit request wins over stop(), and stop() over the frame limit.
// `reason` is written only when the result is true.
bool HeadlessBackend::shouldStop(StopReason& reason) const {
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

bool HeadlessBackend::stepOnce() {
    // Bots get the number of the frame about to run and feed their input before step(), so that
    // this same frame can apply it.
    const std::int64_t next = rt_.time().frameCount + 1;
    for (auto& bot : bots_)
        bot(rt_, next);
    rt_.step(options_.frameLength);
    ++framesRun_;
    StopReason unused;
    return !shouldStop(unused);
}

HeadlessBackend::Result HeadlessBackend::run() {
    using Clock = std::chrono::steady_clock;
    Result result;
    // Clears a stop left from before, so only a stop() made during this run ends it.
    stopRequested_ = false;
    const std::int64_t before = framesRun_;

    // Paced runs read real time from the wall clock, continuing from the runtime's real time.
    std::function<double()> savedClock = rt_.time().realClock;
    const auto start = Clock::now();
    if (options_.realtime) {
        // Read before the clock is replaced; the new clock starts from this value, so real time
        // does not jump when a paced run begins.
        const double base = rt_.time().realtimeSinceStartup();
        rt_.time().realClock = [start, base] {
            return base + std::chrono::duration<double>(Clock::now() - start).count();
        };
    }

    StopReason reason = StopReason::Stopped;
    const auto frame = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(options_.frameLength));
    auto due = start;
    // Tested before the first frame too, so a run that starts with a quit already requested steps
    // no frames and still reports its reason.
    while (!shouldStop(reason)) {
        if (options_.realtime) {
            // Each frame begins one frame length after the previous one was due. A frame that
            // comes late moves the schedule: the next ones do not run faster to make up for it.
            std::this_thread::sleep_until(due);
            // With 20 ms frames, one due at 100 ms that wakes at 130 ms puts the next at 150 ms,
            // not 120 ms.
            due = std::max(due, Clock::now()) + frame; // one frame length after this one began
        }
        // The return value is not needed: the loop condition repeats the check and also keeps the
        // reason.
        stepOnce();
    }

    // The saved clock goes back before the quit hooks run, so they already see the runtime's own
    // clock.
    if (options_.realtime) rt_.time().realClock = std::move(savedClock);
    if (options_.quitAtEnd) rt_.quit();
    result.frames = framesRun_ - before;
    result.reason = reason;
    return result;
}

} // namespace engine
