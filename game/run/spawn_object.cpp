// The spawner: beat positions, the groups ahead, ground recycling, the run's look, the backdrop
// cycle, effects and floating texts.
#include "game/run/spawn_object.h"

#include "engine/animator.h"
#include "engine/camera.h"
#include "engine/log.h"
#include "engine/particles.h"
#include "engine/random.h"
#include "engine/runtime.h"
#include "engine/tween.h"
#include "game/run/control_main.h"
#include "game/run/control_music.h"
#include "game/run/trace.h"

using engine::GameObject;
using engine::Vec3;

namespace {
engine::ParticleEffect* effectOf(const engine::Ref<GameObject>& go) {
    return go ? go->getComponent<engine::ParticleEffect>() : nullptr;
}
} // namespace

// Draws the run's look in awake so that Ground and ChangeMauAo find it settled in their start. One
// stadium option picks both the day and the night backdrop, so the two always belong together.
void SpawnObject::awake() {
    ins = this;
    _hard = 0.4f;
    idOption = engine::random().range(0, static_cast<int>(texturesEnemy.size()));
    idOptionmap = engine::random().range(0, 3);
    const auto option = static_cast<size_t>(idOptionmap);
    if (panelKhanDai[0]) panelKhanDai[0]->sprite = khanDaiNgay[option];
    if (panelKhanDai[1]) panelKhanDai[1]->sprite = khanDaiDem[option];
}

void SpawnObject::onDestroy() {
    // Clears ins only while it still points here: if another spawner has published itself since,
    // its registration must survive this one's end.
    if (ins.get() == this) ins = nullptr;
}

engine::ObjectPool* SpawnObject::Pool() {
    // Looked up on first use and kept; while none is found the result is null and the next call
    // looks again, so callers have to handle a null pool.
    if (!pool) pool = engine::ObjectPool::instance();
    return pool.get();
}

void SpawnObject::start() {
    ControlMusic* music = ControlMusic::ins.get();
    ControlMain* main = ControlMain::ins.get();
    if (!music || !music->playable() || !main) return; // the scene goes back to the song list
    startRoutine(DayAndNight());
    // The stars that fly to the fever bar are made now, as many as fly at once (one per pick-up
    // for half a second), so that no pick-up builds one in play.
    if (star.build && posDiem) {
        idleStars_.reserve(kStarsMade);
        while (idleStars_.size() < kStarsMade)
            idleStars_.emplace_back(
                &gameObject().runtime().instantiateInactive(star, posDiem.get()));
    }
    totalBeat = music->totalBeat;
    posZ = 0;
    posEnemy.clear();
    posEnemy.reserve(music->BitDistance.size());
    for (float gap : music->BitDistance) {
        // BitDistance holds gaps between beats, so positions are running sums scaled by the
        // runner's speed. Gaps of 1.0 and 0.5 at speed 10 give z 10 and 15.
        posZ += gap * main->speedZ;
        posEnemy.push_back(posZ);
    }
    for (int i = 0; i < 5; ++i) {
        // Set before the group is placed, because a group's ResetDefault compares idbit with its
        // beatSoda to choose between the two pick-ups.
        idbit = i;
        PlaceGroup(i);
    }
    dem = 5;
    main->AddObjectInCheckCollision();
}

void SpawnObject::PlaceGroup(int beat) {
    engine::ObjectPool* p = Pool();
    GameObject* group = p ? p->spawn(kGroupPool, {0, 0, posEnemy[static_cast<size_t>(beat)]},
                                     engine::Quat::identity())
                          : nullptr;
    // A failed spawn adds nothing to ObjectActive and emits no trace event. SpawnEnemy still
    // advances idbit afterwards, so later groups keep their own beats.
    if (!group) {
        engine::logError("No beat group for beat " + std::to_string(beat) + " (pool \"" +
                         kGroupPool + "\")");
        return;
    }
    // Groups are placed in beat order, so appending keeps the list nearest first.
    ObjectActive.emplace_back(group);
    RunTrace::Emit("spawn", {RunTrace::Int("beat", beat)});
}

// Places the beat after idbit, then advances. After start idbit is 4, so the first call places
// beat 5. Past the last beat nothing is placed, but idbit still counts on.
void SpawnObject::SpawnEnemy() {
    if (idbit < totalBeat && idbit + 1 < static_cast<int>(posEnemy.size())) PlaceGroup(idbit + 1);
    idbit += 1;
}

void SpawnObject::ReturnToPool(GameObject& group) {
    if (engine::ObjectPool* p = Pool())
        p->despawn(group);
    else
        group.setActive(false);
}

// Moves the rearmost piece to the front: its origin goes to the position of the last piece's child
// 1, which marks where the next piece joins. Pieces A, B, C become B, C, A, so the list stays in
// track order for the next call.
void SpawnObject::SpawnGround() {
    if (pooledObjectsGround.size() < 2) return;
    GameObject* first = pooledObjectsGround.front().get();
    GameObject* last = pooledObjectsGround.back().get();
    if (!first || !last || last->childCount() < 2) return;
    first->transform().setPosition(last->child(1).transform().position());
    std::rotate(pooledObjectsGround.begin(), pooledObjectsGround.begin() + 1,
                pooledObjectsGround.end());
}

// The groups share one ring effect, so a new ring takes over from one still playing. ResetEnemy
// passes its approach time, which makes the particles last as long as the defender's slide.
void SpawnObject::SpawnRing(Vec3 position, float time) {
    if (!fxRing) return;
    fxRing->transform().setPosition(position);
    if (auto* fx = effectOf(fxRing)) {
        fx->stop();
        fx->startLifetime = time;
        fx->play();
    }
}

void SpawnObject::SpawnFxVacham(Vec3 position) {
    if (!fxvacham) return;
    fxvacham->transform().setPosition(position);
    if (auto* fx = effectOf(fxvacham)) {
        fx->stop();
        fx->play();
    }
}

// Scales a viewport fraction by the canvas's pixel size: (0.5, 0.25) on a 1080 by 1920 canvas
// gives (540, 480). Without a camera the point falls in the middle of the screen.
Vec3 SpawnObject::CanvasPosition(Vec3 world) const {
    engine::Camera* cam = engine::Camera::main();
    engine::Vec2 size = canvasScaler ? canvasScaler->pixelSize() : engine::Vec2{1, 1};
    Vec3 v = cam ? cam->worldToViewportPoint(world) : Vec3{0.5f, 0.5f, 0};
    return {v.x * size.x, v.y * size.y, 0};
}

void SpawnObject::PointFly(std::string_view text, Vec3 position) {
    if (!txtDiem) return;
    txtDiem->transform().setPosition(CanvasPosition(position));
    if (txtDiem->childCount() > 0)
        if (auto* label = txtDiem->child(0).getComponent<engine::Text>()) label->text.assign(text);
    txtDiem->setActive(true);
    if (auto* animator = txtDiem->getComponent<engine::Animator>()) animator->play("thongbao", 0);
}

void SpawnObject::StarFly(Vec3 position) {
    if (!star.build || !posDiem || !starFever) return;
    GameObject* flying = nullptr;
    // A kept star may have been destroyed since it landed, leaving an empty reference; those are
    // dropped until a live one turns up or the list runs out.
    while (!flying && !idleStars_.empty()) {
        flying = idleStars_.back().get();
        idleStars_.pop_back();
    }
    if (!flying) flying = &gameObject().runtime().instantiate(star, posDiem.get());
    flying->transform().setPosition(CanvasPosition(position));
    flying->setActive(true);
    flying->transform().setLocalScale({1, 1, 1});
    // The tween is bound to the star: its completion runs only while the star lives.
    engine::tween::move(flying->transform(), starFever->transform().position(), 0.5)
        .setEase(engine::Ease::OutSine)
        .onComplete([flying] {
            // The spawner is looked up again on landing since it may be gone by then; with no list
            // to return to, the star is destroyed.
            if (SpawnObject* spawn = SpawnObject::ins.get())
                spawn->StarLanded(*flying);
            else
                flying->runtime().destroy(*flying);
        });
}

void SpawnObject::StarLanded(GameObject& flying) {
    if (GameObject* fever = starFever.get()) {
        if (auto* animator = fever->getComponent<engine::Animator>())
            animator->play("starFever", 0);
        if (fever->childCount() > 0)
            if (auto* fx = fever->child(0).getComponent<engine::ParticleEffect>()) fx->play();
    }
    flying.setActive(false);
    // A star made because the list was empty is kept here too, so the stock grows to the largest
    // number that were in flight together.
    idleStars_.emplace_back(&flying);
}

// Panel 0 lies in front of panel 1, so fading its alpha to 1 shows the day stand and fading it to
// 0 uncovers the night one. Each 1.5 s fade runs during the wait that follows it, and with waits
// of at least 8 s two fades never overlap.
engine::Routine SpawnObject::DayAndNight() {
    while (true) {
        co_await engine::waitSeconds(engine::effectRandom().range(8.0f, 15.0f));
        if (panelKhanDai[0])
            engine::tween::color(*panelKhanDai[0], {1, 1, 1, 1}, 1.5).setEase(engine::Ease::Linear);
        co_await engine::waitSeconds(engine::effectRandom().range(10.0f, 15.0f));
        if (panelKhanDai[0])
            engine::tween::color(*panelKhanDai[0], {1, 1, 1, 0}, 1.5).setEase(engine::Ease::Linear);
    }
}
