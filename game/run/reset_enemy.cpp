// Beat groups: random layout, approach, god-mode row, reset and revival.
#include "game/run/reset_enemy.h"

#include "engine/animator.h"
#include "engine/random.h"
#include "engine/tween.h"
#include "game/run/control_main.h"
#include "game/run/control_music.h"
#include "game/run/enemy.h"
#include "game/run/event_dispatcher.h"
#include "game/run/spawn_object.h"

using engine::GameObject;
using engine::Vec3;
using Observer::EventDispatcherExtension;
using Observer::EventID;

namespace {

// Makes `first` the first child of its parent, keeping the others' order. Each of the others,
// in order, goes to the end: the earliest not yet moved is the first child other than `first`,
// so no list of them is needed (this runs whenever a group is placed).
void makeFirstChild(GameObject& first) {
    GameObject* parent = first.parent();
    if (!parent || parent->childCount() == 0 || &parent->child(0) == &first) return;
    const int others = parent->childCount() - 1;
    for (int moved = 0; moved < others; ++moved) {
        GameObject& next = &parent->child(0) == &first ? parent->child(1) : parent->child(0);
        next.transform().setParent(&parent->transform());
    }
}

} // namespace

// ---------------------------------------------------------------- lifecycle

void ResetEnemy::start() {
    if (!isGod && star && star->childCount() > 0)
        if (auto* idle = star->child(0).getComponent<engine::Animator>())
            idle->speed = engine::effectRandom().range(1.0f, 2.0f);
    EventDispatcherExtension::RegisterListener(this, EventID::ResetDefault,
                                               [this] { ResetDefault(); });
    EventDispatcherExtension::RegisterListener(this, EventID::EnemyGod,
                                               [this] { ChangeGodEnemy(); });
    EventDispatcherExtension::RegisterListener(this, EventID::Revival, [this] { Revival(); });
    pos.clear();
    for (auto& e : enemy)
        pos.push_back(e ? e->transform().localPosition() : Vec3{});
    known_.assign(enemy.size(), {}); // sized here, so no frame of the run allocates it
    dem = 1;
    RandomPosition();
    if (ControlMusic* music = ControlMusic::ins.get()) beatSoda = music->beatSoda;
}

void ResetEnemy::onEnable() {
    // The pool's first activation comes before the start step and leaves the group as built.
    if (dem == 0) return;
    ResetDefault();
    RandomPosition();
}

// ---------------------------------------------------------------- layout

void ResetEnemy::RandomPosition() {
    if (!star) return;
    engine::Random& rnd = engine::random();
    posXStar = rnd.range(-3.0f, 3.0f);
    star->transform().setLocalPosition({posXStar, 0, 0});
    // The first character starts at least 3 units to the side with more room.
    float lo, hi;
    bool plusSide;
    if (posXStar <= -1.5f)
        plusSide = true;
    else if (posXStar >= 1.5f)
        plusSide = false;
    else
        plusSide = rnd.range(0, 2) == 1;
    if (plusSide) {
        lo = posXStar + 3;
        hi = 3.5f;
    } else {
        lo = -3.5f;
        hi = posXStar - 3;
    }
    if (enemy.empty() || !enemy[0]) return;
    laidOut = {rnd.range(lo, hi), kEnemyY, 0};
    enemy[0]->transform().setLocalPosition(laidOut);
    RotateEnemy(*star, *enemy[0]);
}

void ResetEnemy::RotateEnemy(GameObject& target, GameObject& main) {
    Vec3 d = target.transform().position() - main.transform().position();
    main.transform().setRotation(engine::Quat::lookRotation(d));
}

void ResetEnemy::ResetDefault() {
    for (size_t i = 0; i < enemy.size(); ++i) {
        GameObject* e = enemy[i].get();
        if (!e) continue;
        if (Enemy* en = enemyAt(i)) {
            en->check = false;
            en->isGod = false;
            en->flown = false;
        }
        if (i < pos.size()) e->transform().setLocalPosition(pos[i]);
        if (e->childCount() > 0) e->child(0).setActive(true);
        if (i >= 1) e->setActive(false);
    }
    isGod = false;
    SpawnObject* spawn = SpawnObject::ins.get();
    const bool shield = spawn && spawn->idbit == beatSoda;
    if (sao && soda) {
        sao->setActive(!shield);
        soda->setActive(shield);
        makeFirstChild(shield ? *soda : *sao);
    }
    if (vong && vong->childCount() > 4) vong->child(4).setActive(shield);
    if (star) star->setActive(true);
    // Every reset of any group narrows the approach targets, down to kMinGap.
    float gap = kMinGap;
    if (spawn && spawn->_hard >= kMinGap) {
        gap = spawn->_hard;
        spawn->_hard -= 0.01f;
    }
    if (targetMoveLeft) targetMoveLeft->transform().setLocalPosition({-gap, kTargetY, kTargetZ});
    if (targetMoveRight) targetMoveRight->transform().setLocalPosition({gap, kTargetY, kTargetZ});
}

// ---------------------------------------------------------------- characters

void ResetEnemy::ReserveForPlay() {
    pos.reserve(enemy.size());
    known_.reserve(enemy.size());
}

Enemy* ResetEnemy::enemyAt(std::size_t i) const {
    const GameObject* c = i < enemy.size() ? enemy[i].get() : nullptr;
    if (!c) return nullptr;
    // The room is made when the group starts; a pooled group never yet in use is asked directly,
    // so no frame allocates for it (and a list changed since is asked directly too).
    if (known_.size() != enemy.size()) return c->getComponent<Enemy>();
    KnownEnemy& k = known_[i];
    // Another object in the slot, or a behaviour gone (its object destroyed, even if a new one
    // took its address): look again.
    if (k.character != c || !k.enemy) k = {c, c->getComponent<Enemy>()};
    return k.enemy.get();
}

Enemy* ResetEnemy::enemyOf(const GameObject* character) const {
    if (!character) return nullptr;
    for (std::size_t i = 0; i < enemy.size(); ++i)
        if (enemy[i].get() == character) return enemyAt(i);
    return nullptr;
}

// ---------------------------------------------------------------- approach

void ResetEnemy::MoveToPlayer(float time, std::optional<double> askedAt) {
    const double at = askedAt.value_or(gameObject().runtime().time().time);
    if (isGod) {
        GodApproach(time, at);
        return;
    }
    startRoutine(Approach(time, at));
    if (SpawnObject* spawn = SpawnObject::ins.get(); spawn && vong)
        spawn->SpawnRing(vong->transform().position(), time);
}

void ResetEnemy::GodApproach(float time, double from) {
    for (auto& e : enemy)
        if (e)
            engine::tween::moveLocalZ(e->transform(), -10, time)
                .setEase(engine::Ease::Linear)
                .startsAt(from);
}

engine::Routine ResetEnemy::Approach(float time, double askedAt) {
    // The defender sets off 0.2 s after the moment asked for.
    const double setOff = askedAt + 0.2;
    co_await engine::waitSeconds(setOff - gameObject().runtime().time().time);
    if (isGod) {
        GodApproach(time, setOff);
        co_return;
    }
    if (enemy.empty() || !enemy[0] || !star) co_return;
    GameObject& first = *enemy[0];
    const bool right = first.transform().position().x > star->transform().position().x;
    const engine::Ref<GameObject>& target = right ? targetMoveRight : targetMoveLeft;
    if (!target) co_return;
    engine::tween::move(first.transform(), target->transform().position(), time)
        .setEase(engine::Ease::Linear)
        .startsAt(setOff);
}

// ---------------------------------------------------------------- god mode and revival

void ResetEnemy::ChangeGodEnemy() {
    isGod = true;
    if (star) star->setActive(false);
    ControlMain* main = ControlMain::ins.get();
    for (size_t i = 0; i < enemy.size(); ++i) {
        GameObject* e = enemy[i].get();
        if (!e) continue;
        if (i >= 1) e->setActive(true);
        if (main && main->Player) RotateEnemy(*main->Player, *e);
        if (Enemy* en = enemyAt(i)) en->isGod = true;
    }
    SortEnemy();
}

void ResetEnemy::SortEnemy() {
    if (enemy.empty() || !enemy[0]) return;
    const float firstX = enemy[0]->transform().localPosition().x;
    check = false;
    xEnemy = firstX + 2;
    for (size_t i = 1; i < enemy.size(); ++i) {
        if (xEnemy >= 4) {
            check = true;
            xEnemy = firstX - 2;
        }
        if (enemy[i]) enemy[i]->transform().setLocalPosition({xEnemy, kEnemyY, 0});
        xEnemy += check ? -2.0f : 2.0f;
    }
}

// The reset before a revival put every character back where the group was built (the middle of
// the track); a group laid out before gets its layout back, so the defenders ahead stand where
// they stood when the group was placed and the run goes on as a run.
void ResetEnemy::Revival() {
    if (enemy.empty() || !enemy[0] || !star) return;
    if (dem != 0) enemy[0]->transform().setLocalPosition(laidOut);
    RotateEnemy(*star, *enemy[0]);
}
