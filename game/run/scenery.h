// The run scene's dressing: the intro flight that brings the ball, the camera and the runner into
// place and then shows the tap-to-play panel (Ball); the stadium look drawn per run (Ground,
// ChangeMauAo); the camera-rig extension that holds the camera at a fixed height (LockCameraY);
// the ring countdown of the user interface (AnimCount).
#pragma once

#include "engine/behaviour.h"
#include "engine/camera.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/renderer.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

// The intro flight, once per run scene; hides itself when done.
class Ball : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> Cam;        // the camera rig's object
    engine::Ref<engine::GameObject> Player;     // the runner, carried to the start line
    engine::Ref<engine::GameObject> PanelClick; // tap to play
    std::vector<engine::Vec3> path;             // the ball's flight, world waypoints
    double pathDuration = 2;
    // Its scale when it lands (it grows to it during the flight).
    static constexpr float kLandedScale = 2.4f;

protected:
    void start() override;

private:
    void Arrived();
};

// The pitch and surround textures of the run's stadium option.
class Ground : public engine::Behaviour {
public:
    engine::Ref<engine::Renderer> San, Nen;
    std::array<std::string, 3> txtSan, txtNen;

protected:
    void start() override;
};

// An extra shirt in the run's shirt texture (the renderer on its own object).
class ChangeMauAo : public engine::Behaviour {
public:
    engine::Ref<engine::Renderer> renderer;

protected:
    void start() override;
};

// Holds the follow camera at a fixed height after the rig has placed its body.
class LockCameraY : public engine::CameraRigExtension {
public:
    float m_YPosition = 10;
    void postPipelineStageCallback(engine::FollowCamera& rig, engine::CameraStage stage,
                                   engine::CameraState& state, double deltaTime) override;
};

// Ring countdown: children 2, 3, ... turn from the white to the red ring 0.35 s apart.
class AnimCount : public engine::Behaviour {
public:
    std::shared_ptr<const engine::Sprite> spVongTrang, spVongDo;
    int index = 1;

protected:
    void onEnable() override;

private:
    void SetRing(int child, const std::shared_ptr<const engine::Sprite>& sprite);
    engine::Routine Count();
};
