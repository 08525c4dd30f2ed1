// The headless backend: fixed-length frames, optional wall-clock pacing, scripted input.
#include "backends/headless/headless_backend.h"

#include <algorithm>

namespace backends {

using engine::Input;

// ---------------------------------------------------------------- scripted input

InputScript& InputScript::add(Event e) {
    // Keep the events sorted by frame; events of one frame stay in scheduling order.
    auto pos = std::upper_bound(events_.begin(), events_.end(), e.frame,
                                [](std::int64_t f, const Event& x) { return f < x.frame; });
    // With events at frames 5, 5 and 9, another one for frame 5 goes in at index 2, after its
    // equals and before 9.
    events_.insert(pos, e);
    return *this;
}

InputScript& InputScript::press(std::int64_t frame, int finger, Vec2 pos) {
    return add({frame, Kind::Press, finger, pos});
}
InputScript& InputScript::move(std::int64_t frame, int finger, Vec2 pos) {
    return add({frame, Kind::Move, finger, pos});
}
// The event's position stays empty, since replay passes only the finger on.
InputScript& InputScript::release(std::int64_t frame, int finger) {
    return add({frame, Kind::Release, finger, {}});
}
InputScript& InputScript::back(std::int64_t frame) {
    return add({frame, Kind::Back, 0, {}});
}
InputScript& InputScript::drop(std::int64_t frame, std::string path) {
    return add({frame, Kind::Drop, 0, {}, std::move(path)});
}

InputScript& InputScript::tap(std::int64_t frame, Vec2 pos, int finger, std::int64_t holdFrames) {
    press(frame, finger, pos);
    // A hold of 0 or less counts as 1, so the release falls at least one frame after the press: a
    // default tap on frame 10 releases on 11.
    return release(frame + std::max<std::int64_t>(holdFrames, 1), finger);
}

InputScript& InputScript::drag(std::int64_t frame, Vec2 from, Vec2 to, std::int64_t frames,
                               int finger) {
    // At least one move is needed, which also keeps the division below from being by zero.
    frames = std::max<std::int64_t>(frames, 1);
    press(frame, finger, from);
    for (std::int64_t i = 1; i <= frames; ++i) {
        // A drag on frame 10 with 4 moves presses on 10, moves on 11 to 14 with t at 0.25, 0.5,
        // 0.75 and 1, and releases on 15.
        double t = double(i) / double(frames);
        move(frame + i, finger, from + (to - from) * static_cast<float>(t));
    }
    return release(frame + frames + 1, finger);
}

void InputScript::operator()(Runtime& rt, std::int64_t frame) const {
    // The binary search relies on the order add() keeps. No position is remembered between calls,
    // so events of a frame that is never passed in are skipped, not delivered late.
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
        case Kind::Drop:
            in.dropFile(it->path);
            break;
        }
    }
}

Bot InputScript::bot() const {
    // The lambda owns its copy, so the bot outlives the script and does not see events added
    // afterwards.
    return [script = *this](Runtime& rt, std::int64_t frame) { script(rt, frame); };
}

// ---------------------------------------------------------------- backend

namespace {
std::unique_ptr<engine::FramePacer> makePacer(const HeadlessOptions& options) {
    // A non-zero seed wins over frameLength, which is then ignored; realtime applies to both
    // pacers.
    if (options.varyFrames != 0)
        return std::make_unique<engine::VaryingFramePacer>(engine::VaryingFramePacer::Options{
            .seed = options.varyFrames, .realtime = options.realtime});
    return std::make_unique<engine::FixedFramePacer>(engine::FixedFramePacer::Options{
        .frameLength = options.frameLength, .realtime = options.realtime});
}
} // namespace

// loop_ is given *pacer_, so pacer_ must stay declared before loop_ in the class: members are
// built in declaration order and destroyed in reverse.
HeadlessBackend::HeadlessBackend(Runtime& rt, HeadlessOptions options)
    : options_(options), pacer_(makePacer(options)),
      loop_(rt, *pacer_, {.maxFrames = options.maxFrames, .quitAtEnd = options.quitAtEnd}) {}

} // namespace backends
