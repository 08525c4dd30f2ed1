// The run controller's outcomes: the pick-up and collision tests, the shield, god mode and its
// fever cue, the first-time hint pause, death, revival and the win sequence.
#include "game/run/control_main.h"

#include "engine/animator.h"
#include "engine/settings_store.h"
#include "engine/swept_zone.h"
#include "engine/tween.h"
#include "game/run/control_music.h"
#include "game/run/enemy.h"
#include "game/run/event_dispatcher.h"
#include "game/run/reset_enemy.h"
#include "game/run/spawn_object.h"
#include "game/run/trace.h"
#include "game/screens/player_prefs_controller.h"
#include "game/screens/ui_game_play_controller.h"

#include <algorithm>
#include <cmath>

using engine::GameObject;
using engine::Vec3;
using Observer::EventID;

namespace {
constexpr const char* kHintShownKey = "landau";
} // namespace

// ---------------------------------------------------------------- pick-ups

Enemy* ControlMain::CandidateEnemy(GameObject* candidate) const {
    if (!candidate) return nullptr;
    if (const ResetEnemy* group = checkGroup_.get())
        if (Enemy* e = group->enemyOf(candidate)) return e;
    return candidate->getComponent<Enemy>();
}

void ControlMain::PickupTest() {
    GameObject* pickup = obStar.get();
    // A pick-up hidden with its holder (a group switched to the god-mode row) is not there.
    if (!pickup || !Player || !pickup->activeInHierarchy()) return;
    // The pick-up stands still at its recorded place; the avatar's whole path this frame counts.
    const Vec3 avatar = Player->transform().position();
    const Vec3 from = posStar - avatarFrom_, to = posStar - avatar;
    // Inside one unit a star or the shield item is taken as perfect; a star is also taken,
    // as good, out to two units; the shield item only in the perfect zone. A star is graded
    // where the path first comes within two units, as a short frame would take it there.
    const bool star = isStar;
    const SweptZone perfectZone{.halfZ = 1, .halfX = 1, .inclusiveX = true};
    bool perfect = false;
    if (star) {
        const auto at = SweptZone{.halfZ = 1, .halfX = 2, .inclusiveX = true}.entry(from, to);
        if (!at) return;
        perfect = std::abs(at->x) <= perfectZone.halfX;
    } else {
        perfect = perfectZone.met(from, to);
        if (!perfect) return;
    }
    SpawnObject* spawn = SpawnObject::ins.get();
    UIGamePlayController* ui = UIGamePlayController::Instance();
    auto fly = [&](const char* text) {
        if (spawn) spawn->PointFly(text, posStar);
    };
    auto score = [&](int points) {
        if (ui) ui->ScorePlus(points);
    };
    auto trace = [&](const char* kind, const char* grade) {
        RunTrace::Emit("pickup", {RunTrace::Text("kind", kind), RunTrace::Text("grade", grade),
                                  RunTrace::Int("score", ui ? ui->score : 0)});
    };
    const char* grade = perfect ? "Perfect!" : "Good!";
    (perfect ? perfects : goods) += 1;
    StarEffect(*pickup);
    if (star && ui) ui->EatStar(1);
    fly(grade);
    score(perfect ? 2 : 1);
    if (star) {
        trace("star", grade);
        Save();
    } else {
        isShield = true;
        ShowSlot(kSlotShield, true);
        trace("shield", grade);
    }
    obStar = nullptr;
}

void ControlMain::StarEffect(GameObject& pickup) {
    SpawnObject* spawn = SpawnObject::ins.get();
    const Vec3 at = pickup.transform().position();
    if (spawn && spawn->fxStar) spawn->fxStar->transform().setPosition(at + Vec3{0, 1, 2});
    if (spawn) spawn->StarFly(at);
    pickup.setActive(false);
    if (spawn && spawn->fxStar)
        if (auto* fx = spawn->fxStar->getComponent<engine::ParticleEffect>()) fx->play();
}

// ---------------------------------------------------------------- collisions

bool ControlMain::Meets(GameObject& c, float halfZ, float halfX, bool tackle) {
    const Vec3 now = c.transform().position();
    Vec3 before = now; // one placed during this frame came from nowhere near
    for (const Seen& s : frameStart_)
        if (s.object == &c) before = s.position;
    const Vec3 avatar = Player ? Player->transform().position() : avatarFrom_;
    const SweptZone zone{.halfZ = halfZ, .halfX = halfX};
    if (!tackle) return zone.met(before - avatarFrom_, now - avatar);
    return zone.met(FramePath(before, now, avatarFrom_, avatar,
                              gameObject().runtime().time().deltaTime, kHandMove));
}

void ControlMain::SmashGodRowsAhead() {
    SpawnObject* spawn = SpawnObject::ins.get();
    if (!spawn) return;
    // A god-mode row runs towards the runner as it approaches, so its characters can meet the
    // avatar before their group becomes the current one; every character met is smashed then.
    for (const auto& g : spawn->ObjectActive) {
        ResetEnemy* row = g ? g->getComponent<ResetEnemy>() : nullptr;
        if (!row || !row->isGod) continue;
        for (std::size_t i = 0; i < row->enemy.size(); ++i) {
            const auto& c = row->enemy[i];
            Enemy* e = row->enemyAt(i);
            if (!e || !e->isGod || e->flown || !c->activeInHierarchy()) continue;
            if (Meets(*c, 1.5f, 2.5f)) {
                StartShake();
                e->EnemyDie();
            }
        }
    }
}

void ControlMain::CollisionTest() {
    if (!Player) return;
    SmashGodRowsAhead();
    // Characters already smashed (met while their row was still ahead) are out of the run.
    std::erase_if(CheckCollision, [this](const engine::Ref<GameObject>& c) {
        const Enemy* e = CandidateEnemy(c.get());
        return e && e->flown;
    });
    if (CheckCollision.empty()) return;
    SpawnObject* spawn = SpawnObject::ins.get();
    // After the last beat: only god-mode characters are met (and smashed).
    if (spawn && spawn->ObjectActive.empty()) {
        for (size_t i = 0; i < CheckCollision.size(); ++i) {
            GameObject* c = CheckCollision[i].get();
            Enemy* e = CandidateEnemy(c);
            if (c && e && e->isGod && Meets(*c, 1, 2)) {
                e->EnemyDie();
                CheckCollision.erase(CheckCollision.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
        return;
    }
    Enemy* first = CandidateEnemy(CheckCollision[0].get());
    if (first && first->isGod) { // a god-mode group: a wider zone, every character smashed
        for (size_t i = 0; i < CheckCollision.size(); ++i) {
            GameObject* c = CheckCollision[i].get();
            Enemy* e = CandidateEnemy(c);
            if (c && e && Meets(*c, 1.5f, 2.5f)) {
                StartShake();
                e->EnemyDie();
                CheckCollision.erase(CheckCollision.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
        return;
    }
    GameObject* c = CheckCollision[0].get();
    if (!c || !first || !Meets(*c, 1, 2, true)) return;
    if (isShield) {
        ShowSlot(kSlotShield, false);
        isShield = false;
        StartShake();
        first->EatItem();
        CheckCollision.clear();
        RunTrace::Emit("shield_used");
        return;
    }
    first->Fall();
    checkDie = true;
    MainDie();
}

void ControlMain::StartShake() {
    if (!shake) startRoutine(CameraShake());
}

engine::Routine ControlMain::CameraShake() {
    shake = true;
    if (vcam) vcam->amplitudeGain = vcam->frequencyGain = 7;
    co_await engine::waitSeconds(0.3);
    if (vcam) vcam->amplitudeGain = vcam->frequencyGain = 0;
    shake = false;
}

// ---------------------------------------------------------------- god mode

void ControlMain::GodMode() {
    // A star taken after the last beat (the last group stays current) starts no god mode: no beat
    // would come to end it.
    if (win) return;
    SpawnObject* spawn = SpawnObject::ins.get();
    ControlMusic* music = ControlMusic::ins.get();
    imGod = true;
    pointInGod = 1;
    if (effStarburst) effStarburst->simulationSpeed = 10;
    invoke("delayGod", 0.1, [this] { delayGod(); });
    if (anim) anim->play("FastRun");
    ShowSlot(kSlotGodAura, true);
    CheckHangGod = 0;
    if (Player) engine::tween::scale(Player->transform(), 70.0f, 1.5).setEase(engine::Ease::Linear);
    ShowSlot(kSlotGodLook, true);
    ShowSlot(kSlotNormalLook, false);
    if (spawn && spawn->fxRing) spawn->fxRing->transform().setPosition(Vec3::zero());

    if (spawn && music && idbit < totalBeat - 5) {
        const int k = idbit;
        const auto at = [](int i) { return static_cast<std::ptrdiff_t>(i); };
        if (k < totalBeat - 7) {
            // Delete beat k + 6, which has no group yet (groups exist up to beat k + 4).
            spawn->posEnemy.erase(spawn->posEnemy.begin() + at(k + 6));
            auto& gaps = music->BitDistance;
            gaps[static_cast<size_t>(k + 6)] += gaps[static_cast<size_t>(k + 7)];
            gaps.erase(gaps.begin() + at(k + 7));
            music->BitMusic.erase(music->BitMusic.begin() + at(k + 6));
            totalBeat -= 1;
            spawn->totalBeat -= 1;
        }
        spawn->SpawnEnemy(); // the group of beat k + 5
        // Skip the group the runner is approaching: it leaves the run (back to the pool).
        if (!spawn->ObjectActive.empty()) {
            if (GameObject* skipped = spawn->ObjectActive[0].get()) spawn->ReturnToPool(*skipped);
            spawn->ObjectActive.erase(spawn->ObjectActive.begin());
        }
        RemoveObjectInCheckCollision();
        if (k < totalBeat) AddObjectInCheckCollision();
        idbit = k + 1;
        MoveFirstGroup(Gap(k + 1) + Gap(k));
    }
    RunTrace::Emit("god_on",
                   {RunTrace::Int("idbit", idbit), RunTrace::Int("totalBeat", totalBeat)});

    const bool hintShown = engine::settings().hasKey(kHintShownKey);
    if (spawn) {
        const size_t n = std::min<size_t>(5, spawn->ObjectActive.size());
        for (size_t i = 0; i < n; ++i) {
            GameObject* g = spawn->ObjectActive[i].get();
            if (!g) continue;
            if (auto* group = g->getComponent<ResetEnemy>()) group->ChangeGodEnemy();
            if (i < 4 && !hintShown) PlaceHint({0, 0.8f, g->transform().position().z + 14});
        }
    }
    ShowSlot(kSlotFever, true);
    if (!hintShown) startRoutine(HintPause());
}

void ControlMain::PlaceHint(Vec3 at) {
    if (!hintTemplate.build) return;
    engine::Runtime& rt = gameObject().runtime();
    GameObject& hint = rt.instantiate(hintTemplate, at, engine::Quat::identity());
    hint.setActive(true);
    // The hint removes itself once it has been seen.
    rt.destroy(hint, hintLifetime);
}

void ControlMain::delayGod() {
    imGod = true;
    if (SpawnObject* spawn = SpawnObject::ins.get(); spawn && spawn->fxRing)
        spawn->fxRing->transform().setPosition(Vec3::zero());
}

void ControlMain::delayFever() {
    if (SpawnObject* spawn = SpawnObject::ins.get(); spawn && spawn->feverTxt)
        if (auto* animator = spawn->feverTxt->getComponent<engine::Animator>())
            animator->setTrigger("change");
}

void ControlMain::GodBeatCount() {
    ControlMusic* music = ControlMusic::ins.get();
    const int onGod = music ? music->beatOnGod : 5;
    CheckHangGod += 1;
    if (CheckHangGod == onGod - 2) invoke("delayFever", 0.1, [this] { delayFever(); });
    if (CheckHangGod == onGod) TurnOffGodMode();
}

void ControlMain::TurnOffGodMode() {
    if (effStarburst) effStarburst->simulationSpeed = 2;
    if (anim) anim->play(kAnimGodEnd);
    imGod = false;
    ShowSlot(kSlotGodAura, false);
    Save();
    if (Player) engine::tween::scale(Player->transform(), 49.0f, 1).setEase(engine::Ease::Linear);
    ShowSlot(kSlotGodLook, false);
    ShowSlot(kSlotNormalLook, true);
    if (SpawnObject* spawn = SpawnObject::ins.get(); spawn && spawn->feverTxt)
        spawn->feverTxt->setActive(false);
    if (UIGamePlayController* ui = UIGamePlayController::Instance()) ui->beat = 0;
    ShowSlot(kSlotFever, false);
    RunTrace::Emit("god_off");
}

engine::Routine ControlMain::HintPause() {
    co_await engine::waitSeconds(Gap(idbit));
    PlaceHint({0, 0.8f, RunnerZ() + 14});
    ControlMusic* music = ControlMusic::ins.get();
    if (music) music->PauseMusic();
    engine::Time& time = gameObject().runtime().time();
    time.timeScale = 0; // game time, tweens and game-time waits stop; steering goes on
    startPos = false;
    co_await engine::waitRealtime(1);
    startPos = true;
    if ((music = ControlMusic::ins.get())) music->PlayMusic();
    time.timeScale = 1;
    engine::settings().setInt(kHintShownKey, 1);
}

// ---------------------------------------------------------------- death and revival

void ControlMain::MainDie() {
    StartShake();
    checkDie = true;
    if (BallEnd) BallEnd->setActive(false);
    if (BallStart) BallStart->setActive(false);
    if (bongLanOver) bongLanOver->setActive(true);
    SpawnObject* spawn = SpawnObject::ins.get();
    if (spawn && spawn->fxGodMode) spawn->fxGodMode->setActive(false);
    ShowSlot(kSlotRunning, false);
    if (UIGamePlayController* ui = UIGamePlayController::Instance())
        ui->fillPersent =
            totalBeat > 0 ? static_cast<float>(idbit) / static_cast<float>(totalBeat) : 0;
    startPos = false;
    PlayerPrefsController::SetFirstRunEnded();
    // Traced before the music stops, so the event carries the music time of the death.
    RunTrace::Emit("death", {RunTrace::Int("idbit", idbit)});
    if (ControlMusic* music = ControlMusic::ins.get()) music->StopMusic();
    OnAnimationFinished("fall");
    PostEvent(static_cast<int>(EventID::OnChangeAnimIdle));
    startRoutine(AfterDeath());
}

engine::Routine ControlMain::AfterDeath() {
    co_await engine::waitSeconds(3);
    if (UIGamePlayController* ui = UIGamePlayController::Instance()) {
        if (demXemvideo <= 0)
            ui->PreGameOver();
        else
            ui->GameOver();
    }
    demXemvideo += 1;
}

void ControlMain::ReadyRevival() {
    if (bongLanOver) bongLanOver->setActive(false);
    if (BallEnd) BallEnd->setActive(true);
    ShowSlot(kSlotRunning, true);
    transform().setPosition(posSave);
    PostEvent(static_cast<int>(EventID::ResetDefault));
    PostEvent(static_cast<int>(EventID::Revival));
    PostEvent(static_cast<int>(EventID::OnChangeAnimRun));
    if (anim) anim->play("idle");
}

void ControlMain::Revival() {
    // A star taken after the committed checkpoint is not offered again.
    if (timeMusic != timeTemp && obStarTemp) obStarTemp->setActive(false);
    SpawnObject* spawn = SpawnObject::ins.get();
    if (spawn && spawn->fxGodMode) spawn->fxGodMode->setActive(true);
    checkDie = false;
    startPos = true;
    GameObject* group = nullptr;
    if (idbit > 1)
        group = obTemp.get();
    else if (spawn && !spawn->ObjectActive.empty())
        group = spawn->ObjectActive[0].get();
    if (group)
        if (auto* reset = group->getComponent<ResetEnemy>()) reset->MoveToPlayer(Gap(idbit));
    if (ControlMusic* music = ControlMusic::ins.get()) music->ContinueMusic(timeMusic);
    OnAnimationFinished("run");
    RunTrace::Emit("revival");
    startRoutine(RestartApproach());
}

engine::Routine ControlMain::RestartApproach() {
    co_await engine::waitSeconds(Gap(idbit));
    MoveFirstGroup(Gap(idbit));
}

// ---------------------------------------------------------------- win

void ControlMain::Win() {
    win = true;
    PlayerPrefsController::SetFirstRunEnded();
    if (UIGamePlayController* ui = UIGamePlayController::Instance()) ui->fillPersent = 1;
    RunTrace::Emit("win");
    startRoutine(WinSequence());
}

engine::Routine ControlMain::WinSequence() {
    if (imGod) TurnOffGodMode();
    if (cotgon) {
        if (obEndGame) cotgon->transform().setParent(&obEndGame->transform(), true);
        if (cotgon->childCount() > 0) cotgon->child(0).setActive(true);
    }
    co_await engine::waitSeconds(1.7);
    if (BallEnd) BallEnd->setActive(false);
    if (!checkDie) ShowSlot(kSlotWin, true);
    co_await engine::waitSeconds(1);
    speedZ = 0;
    if (!checkDie) OnAnimationFinished("endgame");
    co_await engine::waitSeconds(2);
    if (UIGamePlayController* ui = UIGamePlayController::Instance()) ui->GameOver();
}
