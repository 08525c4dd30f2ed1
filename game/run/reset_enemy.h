// ResetEnemy: the behaviour of one beat group, the pooled object that marks a beat. It lays the
// group out at random when placed, slides its first character towards the pick-up while the
// runner approaches, switches to the god-mode row and back, and follows the reset and revival
// events. Child 1 of the group is the pick-up holder; `enemy` entry 0 is the only character shown
// in the ordinary layout.
#pragma once

#include "engine/behaviour.h"
#include "engine/math.h"
#include "engine/object.h"

#include <cstddef>
#include <optional>
#include <vector>

class Enemy;

class ResetEnemy : public engine::Behaviour {
public:
    static constexpr float kEnemyY = 0.6959285f; // characters' local height
    static constexpr float kTargetY = 0.142f;    // approach targets' local height and depth
    static constexpr float kTargetZ = 0.019f;
    static constexpr float kMinGap = 0.25f;
    // Track units per unit across of the approach targets' frame in the group (the scene's).
    static constexpr float kApproachScale = 4.5f;

    bool isGod = false;
    // ---- set with the scene
    engine::Ref<engine::GameObject> star, soda, sao, vong;
    std::vector<engine::Ref<engine::GameObject>> enemy;
    engine::Ref<engine::GameObject> targetMoveLeft, targetMoveRight;
    // ---- state
    std::vector<engine::Vec3> pos; // characters' local positions at the first start
    int dem = 0;
    int beatSoda = 0;
    float posXStar = 0;
    engine::Vec3 laidOut; // the first character's local position from the last random layout
    float xEnemy = 0;
    bool check = false;

    // Starts the group's approach, to arrive in `time` seconds, timed from the game-time moment
    // `askedAt` (none: now). A beat reached inside a long frame asks from the moment the runner
    // reached it, so the course keeps its timing at any frame length.
    void MoveToPlayer(float time, std::optional<double> askedAt = {});
    void ChangeGodEnemy();
    void ResetDefault();
    void Revival();
    void RandomPosition();
    static void RotateEnemy(engine::GameObject& target, engine::GameObject& main);
    void SortEnemy();

    // Makes room, once the characters are set, for what the group's first start keeps of them
    // (their places and behaviours), so a first start in play allocates nothing.
    void ReserveForPlay();
    // The Enemy behaviour of character `i` (null: no character there, or it has none). A pooled
    // group keeps its characters and their behaviours, so each is looked up once and kept; the
    // run's tests and the published view ask for them every frame.
    Enemy* enemyAt(std::size_t i) const;
    // The Enemy behaviour of `character` if it is one of this group's characters, else null.
    Enemy* enemyOf(const engine::GameObject* character) const;

protected:
    void onEnable() override;
    void start() override;

private:
    struct KnownEnemy {
        const engine::GameObject* character = nullptr;
        engine::Ref<Enemy> enemy; // reads null once the behaviour is gone
    };
    mutable std::vector<KnownEnemy> known_; // by index in `enemy`

    void GodApproach(float time, double from);
    engine::Routine Approach(float time, double askedAt);
};
