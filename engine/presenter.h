// The presenter: the backend side of drawing. Once per frame, in the render stage (after the
// scene changes of the frame are applied), the runtime rebuilds its draw list and calls
// `present` with it. A window backend draws the list and shows the frame; the null presenter,
// the default, keeps a copy of the last list so headless runs and tests can look at it.
// The runtime's own null presenter copies nothing: a headless frame needs no list, so the
// runtime builds it only when someone asks for it (`Runtime::drawList`).
//
// The list passed to `present` is valid only during the call (the runtime rebuilds it next
// frame); a presenter that wants it later copies it. Frame thread only.
#pragma once

#include "engine/draw_list.h"

#include <cstdint>
#include <functional>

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
        unbuilt_ = false;
        ++frames_;
    }
    // A frame presented without its list: `last` then asks `source` for it (set by `follow`).
    void presentUnbuilt() {
        unbuilt_ = true;
        ++frames_;
    }
    void follow(std::function<const DrawList&()> source) { source_ = std::move(source); }
    const DrawList& last() const { return unbuilt_ && source_ ? source_() : last_; }
    std::uint64_t frames() const { return frames_; }

private:
    DrawList last_;
    std::function<const DrawList&()> source_;
    bool unbuilt_ = false;
    std::uint64_t frames_ = 0;
};

} // namespace engine
