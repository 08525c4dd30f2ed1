// Camera projection and the follow-camera rig's stages.
#include "engine/camera.h"

#include "engine/runtime.h"
#include "engine/screen.h"

#include <cmath>

namespace engine {

// A positive override wins. Otherwise the viewport's share of the screen counts: on 1920x1080 a
// rect 0.5 wide and 1 high gives 960 / 1080, about 0.89.
float Camera::aspect() const {
    if (aspectOverride > 0) return aspectOverride;
    return static_cast<float>(Screen::width()) * rect.width /
           (static_cast<float>(Screen::height()) * rect.height);
}

Mat4 Camera::viewMatrix() const {
    return Mat4::view(transform().position(), transform().rotation());
}

Mat4 Camera::projectionMatrix() const {
    return Mat4::perspective(fieldOfView, aspect(), nearClipPlane, farClipPlane);
}

// Turns the point into camera space, then divides by depth, so the view's centre is (0.5, 0.5) and
// its edges are 0 and 1. With a 90 degree field of view, a point 5 up and 10 ahead lands at y =
// 0.5 + 0.5 * 5 / 10 = 0.75.
Vec3 Camera::worldToViewportPoint(Vec3 world) const {
    const Transform& t = transform();
    Vec3 local = t.rotation().inverse() * (world - t.position());
    constexpr float d2r = 3.14159265358979f / 180.0f;
    float tanHalf = std::tan(fieldOfView * d2r / 2);
    float ahead = local.z;
    // Keeps the divisor off zero while preserving its sign. The returned z is the unchanged depth,
    // so a caller can tell a point behind the camera by its negative value.
    float d = std::abs(ahead) < 1e-6f ? (ahead < 0 ? -1e-6f : 1e-6f) : ahead;
    return {0.5f + 0.5f * local.x / (d * tanHalf * aspect()), 0.5f + 0.5f * local.y / (d * tanHalf),
            ahead};
}

Vec3 Camera::worldToScreenPoint(Vec3 world) const {
    Vec3 v = worldToViewportPoint(world);
    return {v.x * static_cast<float>(Screen::width()), v.y * static_cast<float>(Screen::height()),
            v.z};
}

Camera* Camera::main() {
    // The last answer is kept while it still qualifies, so asking every frame costs no search.
    static Ref<Camera> cached;
    auto qualifies = [](Camera* c) {
        return c && c->gameObject().activeInHierarchy() && c->gameObject().tag == "MainCamera";
    };
    if (qualifies(cached.get())) return cached.get();
    // Dropped before the search, so a camera that lost its tag or went inactive is not kept when
    // nothing replaces it.
    cached = nullptr;
    if (!Runtime::hasCurrent()) return nullptr;
    for (Camera* c : Runtime::current().findObjectsOfType<Camera>())
        if (qualifies(c)) {
            cached = c;
            return c;
        }
    return nullptr;
}

void FollowCamera::runExtensions(CameraStage stage, CameraState& state, double dt) {
    const auto& all = gameObject().components();
    // The list is rebuilt only when it may be stale: the creation count catches new components,
    // and the size catches removed ones. This spares a dynamic_cast per component at each of the
    // four stages.
    if (extensionsSeen_ != Component::createdCount() || extensionsOf_ != all.size()) {
        extensionsSeen_ = Component::createdCount();
        extensionsOf_ = all.size();
        extensions_.clear();
        for (auto& c : all)
            if (auto* ext = dynamic_cast<CameraRigExtension*>(c.get()))
                extensions_.emplace_back(ext);
    }
    for (size_t i = 0; i < extensions_.size(); ++i) // an extension may add components
        if (CameraRigExtension* ext = extensions_[i].get(); ext && ext->isActiveAndEnabled())
            ext->postPipelineStageCallback(*this, stage, state, dt);
}

// Builds the frame's camera state stage by stage, each seeing what earlier ones left in `s`, and
// publishes it in `state_` only after Finalize.
void FollowCamera::lateUpdate() {
    const Time& tm = gameObject().runtime().time();
    double dt = tm.deltaTime;
    CameraState s;
    // Body: follow the target, moving the rig with it, or stay at the rig's position.
    if (GameObject* target = follow.get())
        transform().setPosition(target->transform().position() + followOffset);
    // Read after the follow step, so the extensions start from this frame's target position.
    s.rawPosition = transform().position();
    s.rawOrientation = transform().rotation();
    runExtensions(CameraStage::Body, s, dt);
    runExtensions(CameraStage::Aim, s, dt);
    // Noise: a deterministic shake, two sines per axis scaled by the gains.
    if (amplitudeGain != 0 && frequencyGain != 0) {
        // The phase comes from game time alone, with no stored state. At a frequency gain of 1 and
        // 0.25 s it is about 1.57; the differing factors keep the axes from moving in step.
        double ph = tm.time * frequencyGain * 6.283185307;
        float a = amplitudeGain * kNoiseUnit;
        s.positionCorrection = {
            a * static_cast<float>(std::sin(ph * 0.9) + 0.5 * std::sin(ph * 2.3)),
            a * static_cast<float>(std::sin(ph * 1.3 + 1.0)), 0};
    }
    runExtensions(CameraStage::Noise, s, dt);
    runExtensions(CameraStage::Finalize, s, dt);
    state_ = s;
    // An assigned output camera comes first, then the main one; with neither, the state is still
    // computed but moves nothing. Writing to the camera leaves the rig's own transform alone when
    // they are separate objects.
    Camera* cam = output ? output.get() : Camera::main();
    if (cam) {
        cam->transform().setPosition(s.finalPosition());
        cam->transform().setRotation(s.rawOrientation);
    }
}

} // namespace engine
