// The main camera with its world-to-viewport conversion (a simple perspective model), and the
// follow-camera rig that places the camera each frame: body (follow a target at an offset, or
// stay where the rig object is), then noise (a shake set by two gains), with a hook for
// extensions after each stage. The rig runs in the late stage of the frame, after tweens.
#pragma once

#include "engine/behaviour.h"
#include "engine/graphic_types.h"
#include "engine/math.h"
#include "engine/matrix.h"
#include "engine/object.h"

#include <cstdint>
#include <vector>

namespace engine {

class Camera : public Component {
public:
    ComponentKind kind() const override { return ComponentKind::Camera; }
    float fieldOfView = 60; // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    float aspectOverride = 0; // width / height; 0: the screen's
    float depth = 0;          // cameras draw lower depth first
    Rect rect{0, 0, 1, 1};    // the part of the screen it draws to, in fractions
    CameraClear clearFlags = CameraClear::SolidColor;
    Color backgroundColor{0.19f, 0.30f, 0.47f, 1};

    float aspect() const;
    // World to camera, and camera to clip space (engine/matrix.h), matching worldToViewportPoint.
    Mat4 viewMatrix() const;
    Mat4 projectionMatrix() const;
    // (0, 0) is the bottom left of the view, (1, 1) the top right; z is the distance in front of
    // the camera along its view direction (negative behind it).
    Vec3 worldToViewportPoint(Vec3 world) const;
    // The same in screen pixels.
    Vec3 worldToScreenPoint(Vec3 world) const;

    // The first live camera on an active object tagged "MainCamera", or none.
    static Camera* main();
};

enum class CameraStage { Body, Aim, Noise, Finalize };

// What the rig computes in one frame.
struct CameraState {
    Vec3 rawPosition; // after the body stage; extensions may change it
    Quat rawOrientation;
    Vec3 positionCorrection; // the noise offset
    Vec3 finalPosition() const { return rawPosition + positionCorrection; }
};

class FollowCamera;

// An extension of the follow camera: a component on the rig's object called after each stage.
class CameraRigExtension : public Behaviour {
public:
    virtual void postPipelineStageCallback(FollowCamera& rig, CameraStage stage, CameraState& state,
                                           double deltaTime) = 0;
};

class FollowCamera : public Behaviour {
public:
    Ref<GameObject> follow;     // none: the camera stays at the rig object's position
    Vec3 followOffset{0, 0, 0}; // world offset from the target
    float amplitudeGain = 0;    // noise: 0 is still
    float frequencyGain = 0;
    Ref<Camera> output;                        // the camera placed; none: the main camera
    static constexpr float kNoiseUnit = 0.05f; // world units of shake per unit of amplitude gain

    const CameraState& state() const { return state_; }

protected:
    void lateUpdate() override;

private:
    void runExtensions(CameraStage stage, CameraState& state, double dt);
    CameraState state_;
    // The extensions on the rig's object, looked for again only when components were made or the
    // object's component list changed.
    std::vector<Ref<CameraRigExtension>> extensions_;
    std::uint64_t extensionsSeen_ = ~0ull;
    size_t extensionsOf_ = 0;
};

} // namespace engine
