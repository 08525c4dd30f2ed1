// Look behaviours: small components that only change what is drawn, never what the game does.
// The run chooses its looks by texture name (the defenders' shirt, the stadium's pitch and
// surround); `TintFromTexture` turns that name into the material colour the renderers draw.
// The others keep scenery with the runner, spin a pick-up, fill the loading bar and count a
// countdown down in whole seconds. None of them draws random numbers or touches game state.
#pragma once

#include "engine/behaviour.h"
#include "engine/math.h"
#include "engine/object.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Image;
class MeshAnimator;
class Mesh;
class Renderer;
class Sprite;
class SpriteRenderer;
class Text;
} // namespace engine

namespace art {

// The colour a look texture stands for ("shirt_red", "pitch_1", "surround_2", ...). Unknown names
// give white, so a renderer without a look keeps its mesh's own colours.
engine::Color TextureTint(std::string_view textureName);

// Each frame after the game's updates: when the source renderer's main texture has changed,
// every target renderer takes the colour that texture stands for (the source too when it is
// listed among the targets).
class TintFromTexture : public engine::Behaviour {
public:
    engine::Ref<engine::Renderer> source;
    std::vector<engine::Ref<engine::Renderer>> targets;

protected:
    void lateUpdate() override;

private:
    std::string shown_;
    bool applied_ = false;
};

// Keeps the object's z at the target's z plus `offset` (x and y stay): scenery that must stay in
// view however far the runner has run.
class FollowZ : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> target;
    float offset = 0;

protected:
    void lateUpdate() override;
};

// Keeps the object's world x at the target's plus `offset` (y and z stay): the ball at the
// avatar's feet as the avatar steers sideways.
class FollowX : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> target;
    float offset = 0;

protected:
    void lateUpdate() override;
};

// Widens the object (its x scale, from `width`) on screens wider than tall enough for a phone
// held upright, by `perAspect` times the screen's width over its height: a backdrop that closes
// a landscape view as it closes a portrait one. Follows the screen as it changes.
class WidenForScreen : public engine::Behaviour {
public:
    float width = 1;
    float perAspect = 1.6f;

protected:
    void lateUpdate() override;
};

// The crowd's detail by render quality: from "Good" up the stands show their fans (the side
// stands' detailed mesh, the backdrop's pictures with heads); below it they are bare tiers, a
// lighter picture to draw. Follows the quality level as it changes.
class CrowdDetail : public engine::Behaviour {
public:
    engine::Ref<engine::Renderer> sideStands;
    std::shared_ptr<const engine::Mesh> detailed, plain;
    std::vector<engine::Ref<engine::SpriteRenderer>> pictures; // the stands behind the pitch

    static bool ShowsCrowd(); // at the current quality level

protected:
    void lateUpdate() override;

private:
    bool crowd_ = true;
    std::vector<std::shared_ptr<const engine::Sprite>> shown_; // what each picture was given
};

// Turns the object about its vertical axis, `degreesPerSecond` of game time.
class Spin : public engine::Behaviour {
public:
    float degreesPerSecond = 90;
    engine::Vec3 axis{0, 1, 0};

protected:
    void update() override;
};

// Fills an image from 0 to 1 over `seconds` of game time from when it is enabled, and writes the
// percentage into `label` when one is given.
class FillOverTime : public engine::Behaviour {
public:
    engine::Ref<engine::Image> image;
    engine::Ref<engine::Text> label;
    double seconds = 3;

protected:
    void onEnable() override;
    void update() override;

private:
    double elapsed_ = 0;
};

// Poses a character's look (a child holding its meshes, origin at its feet) from the animation
// its animator plays: lying down for a fall, a bob while running, a sway while dancing, a lean
// in a roll, a hop for a jump; still when idle. With `upright` the look keeps only the turn of
// its parent about the vertical (a character turned to face something below it stays upright).
class CharacterPose : public engine::Behaviour {
public:
    engine::Ref<engine::MeshAnimator> animator;
    bool upright = false;

protected:
    void start() override;
    void lateUpdate() override;

private:
    engine::Vec3 rest_{};
    // The last rotation written and what it was made from: the same pose under an unturned
    // parent is not made and written again (most characters stand still most frames).
    struct Written {
        bool valid = false;
        float pitch = 0, yaw = 0, roll = 0;
        engine::Quat parent; // the parent's world rotation it was made under (upright)
        engine::Quat local;  // the local rotation it left
    };
    Written written_;
};

// Shows the whole seconds left of a countdown of `seconds` (game time) that starts each time the
// object is enabled: 6, 5, ... 1, then 0.
class CountdownText : public engine::Behaviour {
public:
    double seconds = 6;

protected:
    void onEnable() override;
    void update() override;

private:
    void show();
    double elapsed_ = 0;
};

} // namespace art
