// The bot's finger: taps, scrolls and steering drags as input events.
#include "bot/finger.h"

#include "engine/input.h"
#include "engine/runtime.h"
#include "engine/screen.h"
#include "engine/ui.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

using engine::GameObject;
using engine::Vec2;

namespace {

// Turns the bot's intentions into input events for one finger, which is up, working through
// scheduled steps or held down steering. Taps go through schedule(), which queues steps that
// stepScheduled() then plays one per call, while drag() presses and moves at once. Both start by
// releasing, so a new gesture drops the one before it.
constexpr int kFinger = 0;

std::string lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// First active object under `root` (itself included) with a button, whose lower-case name
// contains `contains` and not `excludes`.
const GameObject* findButton(const GameObject& root, const std::string& contains,
                             const std::string& excludes) {
    // An inactive object hides its whole subtree, so the search stops here.
    if (!root.activeInHierarchy()) return nullptr;
    if (root.getComponent<engine::Button>()) {
        const std::string name = lower(root.name());
        // The empty check matters: find("") matches at 0, so without it an empty `excludes` would
        // reject every name.
        if (name.find(contains) != std::string::npos &&
            (excludes.empty() || name.find(excludes) == std::string::npos))
            return &root;
    }
    for (const GameObject* child : root.children())
        if (const GameObject* hit = findButton(*child, contains, excludes)) return hit;
    return nullptr;
}

} // namespace

bool Finger::stepScheduled(engine::Runtime& rt) {
    if (state_ != State::Scheduled) return false;
    if (steps_.empty()) {
        state_ = State::Up;
        return false;
    }
    // Copied, not referenced, because pop_back() destroys the element before it is used.
    const auto [step, at] = steps_.back();
    steps_.pop_back();
    if (step == Step::Press) rt.input().pressFinger(kFinger, at);
    if (step == Step::Move) rt.input().moveFinger(kFinger, at);
    if (step == Step::Release) {
        rt.input().releaseFinger(kFinger);
        state_ = State::Up;
        steps_.clear();
    }
    return true;
}

void Finger::release(engine::Runtime& rt) {
    if (state_ != State::Up) rt.input().releaseFinger(kFinger);
    state_ = State::Up;
    steps_.clear();
}

void Finger::schedule(engine::Runtime& rt, std::vector<std::pair<Step, Vec2>> steps) {
    release(rt);
    steps_ = std::move(steps);
    // Reversed so that pop_back() yields them in order: a tap is stored as Release, Press and
    // plays Press first.
    std::reverse(steps_.begin(), steps_.end());
    state_ = State::Scheduled;
}

void Finger::tap(engine::Runtime& rt, Vec2 at) {
    schedule(rt, {{Step::Press, at}, {Step::Release, at}});
}

bool Finger::tapNamed(engine::Runtime& rt, const GameObject& root, const char* nameContains,
                      const char* nameExcludes) {
    const GameObject* button = findButton(root, nameContains, nameExcludes ? nameExcludes : "");
    if (!button) return false;
    tap(rt, engine::ScreenCentre(*button));
    return true;
}

void Finger::drag(engine::Runtime& rt, float dx, float minimum) {
    const float width = static_cast<float>(engine::Screen::width());
    const float height = static_cast<float>(engine::Screen::height());
    if (state_ != State::Steering) {
        Vec2 press{width / 2, height * 0.18f};
        // Takes the first height where the raycast hits nothing; if all four hit, the press stays
        // at 0.18.
        for (float y : {0.18f, 0.1f, 0.3f, 0.45f}) // a place on the track, not on a control
            if (!engine::EventSystem::raycast(rt, {width / 2, height * y})) {
                press = {width / 2, height * y};
                break;
            }
        release(rt);
        rt.input().pressFinger(kFinger, press);
        state_ = State::Steering;
        at_ = press;
        // This call only presses; its `dx` is dropped, and movement starts with the next call.
        return;
    }
    // `at_` is unchanged here, so small moves do not add up across calls.
    if (std::abs(dx) < minimum) return;
    const float to = at_.x + dx;
    // At width 1080, from 1000 a `dx` of 80 gives 1080, beyond 1072, so the finger lifts and the
    // next call presses at 540.
    if (to < 8 || to > width - 8) { // lift the finger and put it down again in the middle
        release(rt);
        return;
    }
    at_.x = to;
    rt.input().moveFinger(kFinger, at_);
}
