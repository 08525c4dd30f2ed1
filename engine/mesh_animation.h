// The mesh-animation player of the characters: a list of baked animations played by name or by
// list position, with crossfades, the current frame and the current animation's length. Headless
// it keeps the playback position and advances it with game time.
#pragma once

#include "engine/behaviour.h"

#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct MeshAnimationClip {
    std::string name;
    int frameCount = 30;
    float fps = 30;
    bool loop = true;
    float length() const { return fps > 0 ? static_cast<float>(frameCount) / fps : 0; } // seconds
};

class MeshAnimator : public Behaviour {
public:
    std::vector<MeshAnimationClip> animations; // the animation list (set with the scene)
    float speed = 1;

    // Plays from the first frame. An unknown name or position changes nothing (the request is
    // still recorded as lastRequest()).
    void play(std::string_view name);
    void play(int index);
    // Plays `name`, blending from the current animation over `fadeTime` seconds.
    void crossFade(std::string_view name, float fadeTime);

    int currentIndex() const { return current_; } // -1: nothing played yet
    // The current animation's name ("" when none).
    const std::string& currentName() const;
    int currentFrame() const;
    float currentLength() const; // seconds; 0 when none
    double playTime() const { return time_; }
    bool isFading() const { return fadeLeft_ > 0; }
    // The last name asked for by play/crossFade ("" for a position).
    const std::string& lastRequest() const { return lastRequest_; }
    int findAnimation(std::string_view name) const; // -1 when not in the list

protected:
    void update() override;

private:
    void playAt(int index, float fade);
    int current_ = -1;
    double time_ = 0;
    float fadeLeft_ = 0;
    std::string lastRequest_;
};

} // namespace engine
