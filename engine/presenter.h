// The presenter: the backend side of drawing. Once per frame, in the render stage (after the
// scene changes of the frame are applied), the runtime rebuilds its draw list and calls
// `present` with it. A window backend draws the list and shows the frame; the null presenter,
// the default, keeps a copy of the last list so headless runs and tests can look at it.
//
// The list passed to `present` is valid only during the call (the runtime rebuilds it next
// frame); a presenter that wants it later copies it. Frame thread only.
#pragma once

#include "engine/draw_list.h"

#include <cstdint>

namespace engine {

class Presenter {
public:
    virtual ~Presenter() = default;
    // Draws one frame.
    virtual void present(const DrawList& list) = 0;
};

// Draws nothing; keeps the last list and counts the frames presented.
class NullPresenter : public Presenter {
public:
    void present(const DrawList& list) override {
        last_.copyKeepingRoom(list); // grows only when the runtime's list grows
        ++frames_;
    }
    const DrawList& last() const { return last_; }
    std::uint64_t frames() const { return frames_; }

private:
    DrawList last_;
    std::uint64_t frames_ = 0;
};

} // namespace engine
