// Mesh-animation playback position, by name or list position, with crossfades.
#include "engine/mesh_animation.h"

#include "engine/time.h"

#include <algorithm>
#include <cmath>

namespace engine {

// Keeps the playback position of one animation from a list. The play calls record the request,
// resolve a name to its first match here and restart the clock through playAt(); update() then
// advances time and runs the fade down, and the current frame is worked out from that time on
// demand.
int MeshAnimator::findAnimation(std::string_view name) const {
    for (size_t i = 0; i < animations.size(); ++i)
        if (animations[i].name == name) return static_cast<int>(i);
    return -1;
}

void MeshAnimator::play(std::string_view name) {
    lastRequest_.assign(name);
    playAt(findAnimation(name), 0);
}

void MeshAnimator::play(int index) {
    lastRequest_.clear();
    playAt(index, 0);
}

void MeshAnimator::crossFade(std::string_view name, float fadeTime) {
    lastRequest_.assign(name);
    playAt(findAnimation(name), std::max(fadeTime, 0.0f));
}

void MeshAnimator::playAt(int index, float fade) {
    // A failed name lookup arrives here as -1 and leaves the running animation and its fade alone.
    if (index < 0 || index >= static_cast<int>(animations.size())) return;
    current_ = index;
    time_ = 0;
    fadeLeft_ = fade;
}

const std::string& MeshAnimator::currentName() const {
    // Static, so the returned reference outlives the call.
    static const std::string none;
    return current_ < 0 ? none : animations[static_cast<size_t>(current_)].name;
}

float MeshAnimator::currentLength() const {
    return current_ < 0 ? 0 : animations[static_cast<size_t>(current_)].length();
}

int MeshAnimator::currentFrame() const {
    if (current_ < 0) return 0;
    const auto& clip = animations[static_cast<size_t>(current_)];
    if (clip.frameCount <= 0) return 0;
    int frame = static_cast<int>(std::floor(time_ * clip.fps));
    // At 30 fps and 30 frames, 1.25 s gives frame 37: 7 when looping, otherwise held at 29.
    return clip.loop ? frame % clip.frameCount : std::min(frame, clip.frameCount - 1);
}

void MeshAnimator::update() {
    if (current_ < 0) return;
    double dt = time().deltaTime * speed;
    time_ += dt;
    // The fade uses the scaled step too, so at speed 2 it ends in half the time.
    fadeLeft_ = std::max(0.0f, fadeLeft_ - static_cast<float>(dt));
}

} // namespace engine
