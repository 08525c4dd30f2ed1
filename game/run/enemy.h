// Enemy: one obstacle character of a beat group. It wears the run's shirt, follows the run's
// animation events, and falls, is smashed or is knocked away when the run controller says so.
// Child 0 is an attachment hidden while the character is down.
#pragma once

#include "engine/behaviour.h"
#include "engine/math.h"
#include "engine/mesh_animation.h"
#include "engine/object.h"
#include "engine/renderer.h"

class Enemy : public engine::Behaviour {
public:
    engine::Ref<engine::MeshAnimator> anim;
    engine::Ref<engine::Renderer> renderer; // set with the scene
    bool check = false;                     // fallen: ignores the idle event
    bool isGod = false;                     // belongs to a group in the god-mode row
    bool flown = false; // smashed or knocked away: out of the run until its group is reset
    engine::Vec3 moveDirection;

    void EnemyDie();
    void EatItem();
    void Fall();
    void ChangeDance();
    void ChangeRun();
    void ChangeIdle();

protected:
    void start() override;

private:
    void FlyOff(); // impact, "Fall2", fly away
};
