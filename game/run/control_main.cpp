// The run controller: creation, the run start, the per-frame step, forward motion with timing
// correction, steering, beat progression, ground recycling, animation requests and the
// revival checkpoint.
#include "game/run/control_main.h"

#include "engine/input.h"
#include "engine/screen.h"
#include "game/run/control_music.h"
#include "game/run/enemy.h"
#include "game/run/event_dispatcher.h"
#include "game/run/reset_enemy.h"
#include "game/run/spawn_object.h"
#include "game/run/trace.h"
#include "game/screens/player_prefs_controller.h"

#include <algorithm>
#include <cmath>

using engine::GameObject;
using engine::Vec3;
using Observer::EventID;

const char* RunPhaseName(RunPhase phase) {
    switch (phase) {
    case RunPhase::Intro:
        return "Intro";
    case RunPhase::Running:
        return "Running";
    case RunPhase::God:
        return "God";
    case RunPhase::Paused:
        return "Paused";
    case RunPhase::HintPause:
        return "HintPause";
    case RunPhase::Dead:
        return "Dead";
    case RunPhase::Won:
        return "Won";
    }
    return "?";
}

RunPhase ControlMain::phase() const {
    if (win) return RunPhase::Won;
    if (checkDie) return started_ ? RunPhase::Dead : RunPhase::Intro;
    if (paused_) return RunPhase::Paused;
    if (!startPos) return RunPhase::HintPause;
    return imGod ? RunPhase::God : RunPhase::Running;
}

float ControlMain::Gap(int i) {
    ControlMusic* music = ControlMusic::ins.get();
    if (!music || i < 0 || i >= static_cast<int>(music->BitDistance.size())) return 0;
    return music->BitDistance[static_cast<size_t>(i)];
}

void ControlMain::PostEvent(int eventId) {
    Observer::EventDispatcherExtension::PostEvent(this, static_cast<EventID>(eventId));
}

void ControlMain::ShowSlot(int slot, bool show) {
    if (GameObject* p = Player.get(); p && slot < p->childCount()) p->child(slot).setActive(show);
}

// ---------------------------------------------------------------- creation and start

void ControlMain::awake() {
    ins = this;
    if (gameObject().childCount() > 0)
        anim = gameObject().child(0).getComponent<engine::MeshAnimator>();
    DistanceScale = MaxDistance / sensitivity;
    // The screen width is read once, here; a third of it in whole pixels.
    ScreenSwipeScale = static_cast<float>(engine::Screen::width() / 3) / DistanceScale;
}

void ControlMain::onDestroy() {
    if (ins.get() == this) ins = nullptr;
    // Left from the pause panel (restart, home): the next scene runs in game time again.
    if (paused_) gameObject().runtime().time().timeScale = 1;
}

void ControlMain::start() {
    ControlMusic* music = ControlMusic::ins.get();
    if (!music || !music->playable()) return; // the scene goes back to the song list
    totalBeat = music->totalBeat;
    // Only characters are tested for a meeting, and at most every one the scene holds in one
    // frame: the lists of where they stood are sized for all of them now, so no frame grows them.
    const size_t characters = gameObject().runtime().findObjectsOfType<Enemy>(true).size();
    frameStart_.reserve(characters);
    delayObject.reserve(2); // the group reached and the one before it
    startRoutine(IdleAfterStart());
}

engine::Routine ControlMain::IdleAfterStart() {
    // The characters register in their start steps; by now they all have.
    co_await engine::waitSeconds(0.1);
    PostEvent(static_cast<int>(EventID::OnChangeAnimIdle));
}

void ControlMain::StartGame() {
    ControlMusic* music = ControlMusic::ins.get();
    SpawnObject* spawn = SpawnObject::ins.get();
    if (!music || !music->playable() || !spawn || !checkDie || startPos) return;
    RunTrace::Emit("start",
                   {RunTrace::Int("song", PlayerPrefsController::MusicPlay()),
                    RunTrace::Int("totalBeat", totalBeat), RunTrace::Int("beatGod", music->beatGod),
                    RunTrace::Int("beatSoda", music->beatSoda)});
    // The first group laid itself out (its start step) after the spawner made it current, so
    // its pick-up is taken again here, where it now stands.
    RemoveObjectInCheckCollision();
    AddObjectInCheckCollision();

    // The press that started the run steers as it drags on: it is the steering's first touch.
    if (const engine::Input& in = gameObject().runtime().input(); in.touchCount() > 0) {
        const engine::Touch& t = in.getTouch(0);
        if (t.phase != engine::TouchPhase::Ended && t.phase != engine::TouchPhase::Canceled) {
            prePos = t.position.x;
            isTranslate = true;
        }
    }
    if (bongLanOver) bongLanOver->setActive(false);
    OnAnimationFinished("run");
    PostEvent(static_cast<int>(EventID::OnChangeAnimRun));
    checkDie = false;
    if (spawn->fxGodMode) spawn->fxGodMode->setActive(true);
    startPos = true;
    if (vcam) vcam->follow = target;
    music->PlayMusic();
    // The first group comes to meet the runner once it sets off (ForwardMotion): when the
    // music's start is heard, and a negative audio offset has held the clock back its while.
    firstApproach_ = true;
    started_ = true;
    Save();
    if (BallStart) BallStart->setActive(false);
    if (BallEnd) BallEnd->setActive(true);
    TakeRecycleMarker();
}

// ---------------------------------------------------------------- the player's pause

bool ControlMain::Pause() {
    if (!CanPause()) return false;
    paused_ = true;
    startPos = false;
    isTranslate = false; // the press that comes back is a new one
    if (ControlMusic* music = ControlMusic::ins.get()) music->PauseMusic();
    gameObject().runtime().time().timeScale = 0; // the slides, the routines and the clock stop
    RunTrace::Emit("pause", {RunTrace::Int("idbit", idbit)});
    return true;
}

void ControlMain::Resume() {
    if (!paused_) return;
    paused_ = false;
    startPos = true;
    gameObject().runtime().time().timeScale = 1;
    // The runner holds until the resumed music is heard (ControlMusic::HeardStep).
    if (ControlMusic* music = ControlMusic::ins.get()) music->PlayMusic();
    RunTrace::Emit("resume", {RunTrace::Int("idbit", idbit)});
}

// ---------------------------------------------------------------- each frame

// The frame's step runs in two halves around the tween step. The first steers and moves the
// runner; the defenders then move (their slides are tweens); the second tests the pick-up and
// the characters over the whole of this frame, the avatar's path and theirs, and goes on to the
// beats reached. So what meets the avatar is where it is during the frame the player sees, not
// where it stood a frame before.
void ControlMain::update() {
    if (checkDie || paused_) return;
    if (Player) avatarFrom_ = Player->transform().position();
    runnerFrom_ = RunnerZ();
    RecordFrameStart();
    SteerFromTouch();
    if (!startPos) return;
    ForwardMotion();
    movedFrame_ = gameObject().runtime().time().frameCount;
    if (firstApproach_ && RunnerZ() > runnerFrom_) {
        firstApproach_ = false;
        // Over what is left of the first gap: it ends as the runner reaches the first beat.
        MoveFirstGroup(Gap(0) - (speedZ > 0 ? RunnerZ() / speedZ : 0.0f));
    }
}

void ControlMain::lateUpdate() {
    if (checkDie || paused_ || movedFrame_ != gameObject().runtime().time().frameCount) return;
    if (obStar && !imGod) PickupTest();
    if (idbit <= totalBeat) {
        CollisionTest();
        // A group made current at a beat is tested over this frame's path as well: a long frame
        // may already have carried the runner into (or through) its zones. A frame long enough
        // to cross several beats reaches each of them.
        while (!checkDie && BeatProgression()) {
            if (obStar && !imGod) PickupTest();
            CollisionTest();
        }
    }
    GroundRecycling();
}

void ControlMain::RecordFrameStart() {
    frameStart_.clear();
    auto record = [this](const engine::Ref<GameObject>& c) {
        if (!c) return;
        for (const Seen& s : frameStart_)
            if (s.object == c.get()) return;
        frameStart_.push_back({c.get(), c->transform().position()});
    };
    for (const auto& c : CheckCollision)
        record(c);
    if (SpawnObject* spawn = SpawnObject::ins.get())
        for (const auto& g : spawn->ObjectActive)
            if (ResetEnemy* group = g ? g->getComponent<ResetEnemy>() : nullptr)
                for (const auto& c : group->enemy)
                    record(c);
}

void ControlMain::ForwardMotion() {
    // The runner moves as far as the music clock moved (at speedZ units per second of music),
    // so it cannot drift from what is heard. The correction stays as the guard for what the
    // clock cannot tell it: late at the last beat (music ahead), one unit per second faster;
    // early, slower.
    float correction = 0;
    if (TimeError > 0.05f)
        correction = 1;
    else if (TimeError < -0.05f)
        correction = -1;
    const float dt = static_cast<float>(gameObject().runtime().time().deltaTime);
    ControlMusic* music = ControlMusic::ins.get();
    const float heard = music ? music->HeardStep(dt) : dt;
    Vec3 p = transform().position();
    p.z += (speedZ + correction) * heard;
    transform().setPosition(p);
}

void ControlMain::SteerFromTouch() {
    const engine::Input& in = gameObject().runtime().input();
    if (in.touchCount() == 0) return;
    const engine::Touch& t = in.getTouch(0);
    switch (t.phase) {
    case engine::TouchPhase::Began:
        prePos = t.position.x;
        isTranslate = true;
        break;
    case engine::TouchPhase::Moved:
        if (isTranslate && t.position.x != prePos) {
            Move(t.position.x - prePos);
            prePos = t.position.x;
        }
        break;
    case engine::TouchPhase::Ended:
        isTranslate = false;
        break;
    default:
        break;
    }
}

void ControlMain::Move(float d) {
    MainPosX += sensitivity * (d / ScreenSwipeScale);
    MainPosX = std::clamp(MainPosX, -MaxDistance, MaxDistance);
    if (Player) Player->transform().setLocalPosition({MainPosX, 0, 0});
    if (!check && !imGod && !win) {
        if (temp < MainPosX - 0.2f) startRoutine(ChangeAnim(kAnimSwervePlus));
        if (temp > MainPosX + 0.2f) startRoutine(ChangeAnim(kAnimSwerveMinus));
    }
    temp = MainPosX;
}

engine::Routine ControlMain::ChangeAnim(int index) {
    check = true;
    const int slot = index == kAnimSwervePlus ? kSlotSwervePlus : kSlotSwerveMinus;
    float length = 0;
    if (anim) {
        anim->play(index);
        length = anim->currentLength();
    }
    ShowSlot(slot, true);
    co_await engine::waitSeconds(length - 0.1);
    ShowSlot(slot, false);
    if (!checkDie && !imGod && anim) anim->play("MainRun");
    check = false;
}

// A beat counts as reached once the runner is less than one unit before its position, or
// anywhere past it: a single long frame that carries the runner across the whole window still
// reaches the beat (and the per-frame step asks again for every later one it crossed).
bool ControlMain::BeatProgression() {
    if (idbit >= totalBeat) return false;
    ControlMusic* music = ControlMusic::ins.get();
    SpawnObject* spawn = SpawnObject::ins.get();
    if (!music || !spawn || idbit >= static_cast<int>(spawn->posEnemy.size())) return false;
    const float z = RunnerZ();
    const float place = spawn->posEnemy[static_cast<size_t>(idbit)];
    const float window = place - kBeatWindow;
    if (z <= window) return false;
    // The moment in this frame at which the runner came to the window (it moves evenly over the
    // frame): what the beat sets going is timed from then.
    const engine::Time& clock = gameObject().runtime().time();
    double reachedAt = clock.time;
    if (z > runnerFrom_ && runnerFrom_ < window)
        reachedAt -= clock.deltaTime * static_cast<double>((z - window) / (z - runnerFrom_));

    // How far the music is ahead of the runner: the music clock against the time at which the
    // runner should stand where it does. The beat counts as reached up to a unit before its
    // place, so taking the beat's own time would read a runner exactly in step as up to a unit
    // early, and the correction would then hold it about 50 ms behind the music.
    const float due =
        music->BitMusic[static_cast<size_t>(idbit)] - (speedZ > 0 ? (place - z) / speedZ : 0.0f);
    TimeError = static_cast<float>(music->MusicTime()) - due;
    RunTrace::Emit("beat", {RunTrace::Int("idbit", idbit), RunTrace::Number("TimeError", TimeError),
                            RunTrace::Number("z", z)});
    if (idbit < totalBeat - 5) spawn->SpawnEnemy();
    // A star still waiting on the group left behind was passed by (one hidden by a god-mode
    // layout was never offered).
    if (GameObject* left = obStar.get(); left && left->activeInHierarchy() && isStar &&
                                         !spawn->ObjectActive.empty() && left->parent() &&
                                         left->parent()->parent() != spawn->ObjectActive[0].get())
        misses += 1;
    if (!spawn->ObjectActive.empty()) {
        delayObject.push_back(spawn->ObjectActive[0]);
        if (delayObject.size() >= 2) {
            if (delayObject[0]) spawn->ReturnToPool(*delayObject[0]);
            obTemp = delayObject[1];
            delayObject.erase(delayObject.begin());
        }
    }
    RemoveObjectInCheckCollision();
    if (idbit < totalBeat) AddObjectInCheckCollision();
    idbit += 1;
    if (totalBeat == idbit + 3 && cotgon) cotgon->transform().setLocalPosition({-1.73f, -0.5f, 45});
    if (idbit == totalBeat) Win();
    if (imGod) GodBeatCount();
    EnemyRun(reachedAt);
    return true;
}

void ControlMain::AddObjectInCheckCollision() {
    SpawnObject* spawn = SpawnObject::ins.get();
    checkGroup_ = nullptr;
    if (!spawn || spawn->ObjectActive.empty() || !spawn->ObjectActive[0]) return;
    GameObject& group = *spawn->ObjectActive[0];
    auto* reset = group.getComponent<ResetEnemy>();
    checkGroup_ = reset;
    if (reset)
        for (auto& e : reset->enemy)
            CheckCollision.push_back(e);
    // The pick-up is the first child of the group's child 1. One already taken (hidden) is not
    // offered again: the group just reached becomes current a second time at its beat.
    if (group.childCount() > 1 && group.child(1).childCount() > 0 &&
        group.child(1).child(0).activeSelf()) {
        GameObject& pickup = group.child(1).child(0);
        obStar = &pickup;
        posStar = pickup.transform().position();
        isStar = pickup.name() == "star";
    } else {
        obStar = nullptr;
    }
}

void ControlMain::EnemyRun(std::optional<double> reachedAt) {
    SpawnObject* spawn = SpawnObject::ins.get();
    if (!spawn || spawn->ObjectActive.empty()) return;
    spawn->ObjectActive.erase(spawn->ObjectActive.begin());
    if (idbit < totalBeat) MoveFirstGroup(Gap(idbit), reachedAt);
}

void ControlMain::MoveFirstGroup(float time, std::optional<double> askedAt) {
    SpawnObject* spawn = SpawnObject::ins.get();
    if (spawn && !spawn->ObjectActive.empty() && spawn->ObjectActive[0])
        if (auto* group = spawn->ObjectActive[0]->getComponent<ResetEnemy>())
            group->MoveToPlayer(time, askedAt);
}

void ControlMain::TakeRecycleMarker() {
    SpawnObject* spawn = SpawnObject::ins.get();
    if (!spawn) return;
    auto& pieces = spawn->pooledObjectsGround;
    if (pieces.size() > 2 && pieces[2] && pieces[2]->childCount() > 2)
        posGround = pieces[2]->child(2).transform().position();
}

void ControlMain::GroundRecycling() {
    if (posGround == Vec3::zero() || std::abs(posGround.z - RunnerZ()) >= 5) return;
    SpawnObject* spawn = SpawnObject::ins.get();
    if (!spawn) return;
    spawn->SpawnGround();
    TakeRecycleMarker();
}

// ---------------------------------------------------------------- animation requests

void ControlMain::OnAnimationFinished(std::string_view animator) {
    std::string_view name = "";
    if (animator == "left")
        name = "Roll_left";
    else if (animator == "right")
        name = "Roll_right";
    else if (animator == "run")
        name = "MainRun";
    else if (animator == "idle")
        name = "idle";
    else if (animator == "dance")
        name = "Dance";
    else if (animator == "fall")
        name = "Fall";
    else if (animator == "endgame")
        name = "victory";
    if (!anim) return;
    if (crossFade)
        anim->crossFade(name, 0.1f);
    else
        anim->play(name);
}

// ---------------------------------------------------------------- checkpoint

void ControlMain::Save() {
    obStarTemp = obStar;
    if (ControlMusic* music = ControlMusic::ins.get())
        timeTemp = static_cast<float>(music->MusicTime());
    posTemp = transform().position();
    startRoutine(CommitCheckpoint());
}

engine::Routine ControlMain::CommitCheckpoint() {
    co_await engine::waitSeconds(0.2);
    // A death within 0.2 s of the save leaves the previous checkpoint in force.
    if (!checkDie) {
        timeMusic = timeTemp;
        posSave = posTemp;
    }
}
