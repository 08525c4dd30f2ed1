// The run scene's recipe: every object the run's behaviours address, in the child order they
// rely on, with the scene-set values (see run_scene.h).
//
// Sections (each opens with a "// ----" line):
//   clips             the characters' animation lists, effects and the UI's animation clips
//   the beat group    the pooled template of one beat: characters, pick-ups, rings
//   the runner        the avatar, its attachment slots, the hint, the runner's props
//   world             the track, the stadium, the spawner and the camera rig
//   user interface    the canvas: score, fever, the panels and the pause panel
//   the scene         BuildRunScene: camera, rig, runner, world and canvas in their order
#include "game/scenes/run_scene.h"

#include "engine/animator.h"
#include "engine/audio.h"
#include "engine/camera.h"
#include "engine/mesh_animation.h"
#include "engine/particles.h"
#include "engine/pool.h"
#include "engine/renderer.h"
#include "engine/runtime.h"
#include "engine/ui.h"
#include "game/art/looks.h"
#include "game/art/meshes.h"
#include "game/art/sprites.h"
#include "game/run/auto_round.h"
#include "game/run/control_main.h"
#include "game/run/control_music.h"
#include "game/run/enemy.h"
#include "game/run/event_dispatcher.h"
#include "game/run/reset_enemy.h"
#include "game/run/scenery.h"
#include "game/run/spawn_object.h"
#include "game/scenes/run_looks.h"
#include "game/scenes/ui_build.h"
#include "game/screens/load_persent.h"
#include "game/screens/run_pause.h"
#include "game/screens/star_fx_controller.h"
#include "game/screens/steer_hint.h"
#include "game/screens/ui_game_play_controller.h"

#include <functional>
#include <string>
#include <vector>

using engine::Color;
using engine::GameObject;
using engine::Vec2;
using engine::Vec3;

namespace {

using namespace runscene;

// ---------------------------------------------------------------- clips

// The character's animation list: the swerves sit at positions 7 (+x) and 10 (-x), the end of
// god mode plays position 1.
std::vector<engine::MeshAnimationClip> avatarAnimations() {
    // Positions count from zero, so Roll_right is 7 and Roll_left is 10. Code elsewhere picks
    // clips by number, so add new clips at the end: one inserted earlier shifts the swerves onto
    // the wrong entries.
    return {{"idle", 60, 30, true},   {"MainRun", 20, 30, true},     {"FastRun", 16, 30, true},
            {"Fall", 30, 30, false},  {"Dance", 48, 30, true},       {"victory", 60, 30, false},
            {"Fall2", 24, 30, false}, {"Roll_right", 15, 30, false}, {"Jump", 20, 30, false},
            {"Wave", 30, 30, true},   {"Roll_left", 15, 30, false}};
}

// This list has its own numbering: Dance is 2 here but 4 on the avatar, while Fall is 3 in both. A
// clip number taken from one list must not be used on the other.
std::vector<engine::MeshAnimationClip> enemyAnimations() {
    return {{"idle", 60, 30, true},
            {"MainRun", 20, 30, true},
            {"Dance", 48, 30, true},
            {"Fall", 30, 30, false},
            {"Fall2", 24, 30, false}};
}

// Returns the component so that a caller can set the rest, such as playOnAwake or simulationSpeed,
// which are left at their defaults here.
engine::ParticleEffect& addEffect(GameObject& go, float duration, bool loop = false) {
    auto& fx = go.addComponent<engine::ParticleEffect>();
    fx.duration = duration;
    fx.loop = loop;
    return fx;
}

engine::Animator& addAnimator(GameObject& go, std::vector<std::string> states,
                              std::vector<engine::AnimationClip> clips = {}) {
    auto& a = go.addComponent<engine::Animator>();
    a.states = std::move(states);
    a.clips = std::move(clips);
    return a;
}

// The clips of the run's interface.
// A quick swell and settle: the score when points are added, the fever bar on each star.
engine::AnimationClip pulseClip(const char* state, double length, float peak) {
    engine::AnimationClip c;
    c.state = state;
    c.length = length;
    c.scale.keys = {{0, 1}, {length * 0.35, peak}, {length, 1}};
    return c;
}
// The pick-up label: pops in larger, settles, holds, then fades out and hides.
engine::AnimationClip popUpClip() {
    engine::AnimationClip c;
    c.state = "thongbao";
    c.length = 0.8;
    c.scale.keys = {{0, 0.6f}, {0.12, 1.25f}, {0.25, 1}};
    c.alpha.keys = {{0, 1}, {0.5, 1}, {0.8, 0}};
    c.hideAtEnd = true;
    return c;
}
// The draining fever bar's blink in the fever's last third.
engine::AnimationClip blinkClip() {
    engine::AnimationClip c;
    c.state = "pulse";
    c.length = 0.4;
    c.loop = true;
    c.alpha.keys = {{0, 1}, {0.2, 0.35f}, {0.4, 1}};
    return c;
}

// Children are addressed by index in several places, so the order of calls to this helper is part
// of the scene's contract. Callers also keep the returned reference while adding more siblings,
// which relies on existing children staying where they are in memory.
GameObject& child(GameObject& parent, const std::string& name, Vec3 local = {},
                  bool active = true) {
    GameObject& c = parent.createChild(name);
    c.transform().setLocalPosition(local);
    c.setActive(active);
    return c;
}

// ---------------------------------------------------------------- the beat group

// Child 0: the characters; child 1: the pick-up holder (star first, then the shield item and
// the approach targets' frame); child 2: the ring marker (child 4 marks the shield beat).
void buildBeatGroup(GameObject& root) {
    auto& group = root.addComponent<ResetEnemy>();
    GameObject& enemies = child(root, "Enemies");
    for (int i = 0; i < kEnemiesPerGroup; ++i) {
        GameObject& e =
            child(enemies, "Enemy" + std::to_string(i), {0, ResetEnemy::kEnemyY, 0}, i == 0);
        child(e, "Shadow");
        auto& anim = e.addComponent<engine::MeshAnimator>();
        anim.animations = enemyAnimations();
        auto& renderer = e.addComponent<engine::Renderer>();
        renderer.material.name = "Player";
        runlooks::DressDefender(e, renderer);
        auto& enemy = e.addComponent<Enemy>();
        enemy.renderer = &renderer;
        group.enemy.emplace_back(&e);
    }
    group.ReserveForPlay(); // what its first start fills comes in play
    GameObject& holder = child(root, "PickupHolder");
    GameObject& sao = child(holder, "star");
    addAnimator(sao, {"idle"});
    GameObject& soda = child(holder, "soda", {}, false);
    addAnimator(soda, {"idle"});
    // The approach targets' frame rides with the pick-up: one of its units across is
    // kApproachScale units of track, so a defender stops 1.8 units beside its pick-up, closing
    // to 1.125 as the targets narrow. That still reaches a runner standing on the pick-up (the
    // collision zone is 2 units either side) and never one on the far edge of its Perfect zone.
    // The frame's height and depth put the targets at the defenders' own height and at the
    // group's depth, so a defender slides on its feet along the group's line.
    GameObject& lane =
        child(holder, "ApproachLane",
              {0, ResetEnemy::kEnemyY - ResetEnemy::kTargetY, -ResetEnemy::kTargetZ});
    lane.transform().setLocalScale({ResetEnemy::kApproachScale, 1, 1});
    GameObject& left =
        child(lane, "targetMoveLeft", {-0.4f, ResetEnemy::kTargetY, ResetEnemy::kTargetZ});
    GameObject& right =
        child(lane, "targetMoveRight", {0.4f, ResetEnemy::kTargetY, ResetEnemy::kTargetZ});
    GameObject& vong = child(root, "vong", {0, 0.05f, 0});
    for (int i = 0; i < 5; ++i)
        child(vong, i == 4 ? "ShieldMark" : "Ring" + std::to_string(i), {}, i != 4);
    runlooks::DressPickups(sao, soda, vong);
    group.star = &holder;
    group.sao = &sao;
    group.soda = &soda;
    group.vong = &vong;
    group.targetMoveLeft = &left;
    group.targetMoveRight = &right;
}

// ---------------------------------------------------------------- the runner

void buildHint(GameObject& root) {
    // DressHint passes the same texture name to its tint, so the two names have to change
    // together.
    root.addComponent<engine::Renderer>().material.mainTexture = "hint_swipe";
    runlooks::DressHint(root);
}

ControlMain& buildRunner(engine::Runtime& rt, engine::FollowCamera& rig) {
    GameObject& runner = rt.createObject("Runner");
    runner.transform().setPosition({0, 0, kRunnerStartZ});
    auto& main = runner.addComponent<ControlMain>();
    main.MaxDistance = kMaxDistance;
    main.crossFade = true;

    GameObject& avatar = child(runner, "Avatar"); // child 0: the animation player
    avatar.transform().setLocalScale({49, 49, 49});
    avatar.addComponent<engine::MeshAnimator>().animations = avatarAnimations();
    const char* slots[] = {"GodAura",    "Running", "Shadow", "GodLook",
                           "NormalLook", "Win",     "Trail",  "SwerveRight",
                           "SwerveLeft", "Hair",    "Fever",  "Shield"};
    const bool shown[] = {false, true,  true,  false, true,  false,
                          true,  false, false, true,  false, false};
    for (int i = 0; i < 12; ++i)
        child(avatar, slots[i], {}, shown[i]);
    runlooks::DressAvatar(avatar);
    main.Player = &avatar;

    GameObject& camTarget = child(runner, "CameraTarget"); // child 1
    main.hintTemplate = {"HintGod", buildHint};
    GameObject& hint = rt.instantiateInactive(main.hintTemplate, &runner); // child 2
    (void)hint;
    // The finish gate rides with the runner until the win; placed 45 ahead when three beats
    // remain, far out of view before that.
    GameObject& gate = child(runner, "FinishGate", {-1.73f, -0.5f, 1000});
    child(gate, "GateOpen", {}, false);
    main.cotgon = &gate;
    const Vec3 atFeet{kBallAtFeetX, kBallAtFeetY, kBallAtFeetZ};
    main.BallStart = &child(runner, "BallStart", atFeet, false);
    main.BallEnd = &child(runner, "BallEnd", atFeet, false);
    main.bongLanOver = &child(runner, "BallLost", {kBallAtFeetX, kBallAtFeetY, 3}, false);
    runlooks::DressRunnerProps(gate, *main.BallStart, *main.BallEnd, *main.bongLanOver, avatar);
    main.target = &camTarget;
    main.vcam = &rig;
    return main;
}

// ---------------------------------------------------------------- world

void buildWorld(engine::Runtime& rt, ControlMain& main, SpawnObject& spawn) {
    GameObject& grounds = rt.createObject("Grounds");
    for (int i = 0; i < kGroundPieces; ++i) {
        GameObject& piece = child(grounds, "Ground" + std::to_string(i),
                                  {0, 0, kRunnerStartZ + kGroundLength * static_cast<float>(i)});
        child(piece, "Pitch").addComponent<engine::Renderer>();
        child(piece, "End", {0, 0, kGroundLength});
        child(piece, "Recycle", {0, 0, 0});
        spawn.pooledObjectsGround.emplace_back(&piece);
    }
    GameObject& stadium = rt.createObject("Stadium");
    auto& ground = stadium.addComponent<Ground>();
    ground.San = &child(stadium, "San").addComponent<engine::Renderer>();
    ground.Nen = &child(stadium, "Nen").addComponent<engine::Renderer>();
    ground.txtSan = {"pitch_0", "pitch_1", "pitch_2"};
    ground.txtNen = {"surround_0", "surround_1", "surround_2"};

    GameObject& backdrop = rt.createObject("Backdrop");
    backdrop.transform().setPosition({0, 20, 400});
    for (int i = 0; i < 2; ++i) {
        auto& sr = child(backdrop, i == 0 ? "Day" : "Night").addComponent<engine::SpriteRenderer>();
        sr.sortingOrder = i == 0 ? 1 : 0;
        spawn.panelKhanDai[static_cast<size_t>(i)] = &sr;
    }
    for (int i = 0; i < 3; ++i) {
        spawn.khanDaiNgay[static_cast<size_t>(i)] = art::StandsSprite(i, false);
        spawn.khanDaiDem[static_cast<size_t>(i)] = art::StandsSprite(i, true);
    }
    GameObject& coach = rt.createObject("Coach");
    coach.transform().setPosition({-6, 0, 4});
    coach.addComponent<engine::Renderer>();
    coach.addComponent<ChangeMauAo>();
    // The coach balances a spinning ball on his head.
    GameObject& head = child(coach, "HeadBall", {0, 1.78f + art::kHeadBallRadius, 0});
    head.addComponent<BallonHead>();
    runlooks::DressWorld(main.gameObject(), grounds, stadium, *ground.San, *ground.Nen, backdrop,
                         coach, head);

    GameObject& starburst = rt.createObject("Starburst");
    auto& burst = addEffect(starburst, 1, true);
    burst.playOnAwake = true;
    burst.simulationSpeed = 2;
    main.effStarburst = &burst;
    GameObject& endGame = rt.createObject("EndGame");
    endGame.reserveChildren(1); // the finish gate moves under it at the win
    main.obEndGame = &endGame;
}

// ---------------------------------------------------------------- user interface

// Turns the fever text on whenever god mode starts (god mode's end hides it).
class FeverTextOnGodMode : public engine::Behaviour {
public:
    engine::Ref<GameObject> feverTxt;

protected:
    // Acts only on the change from off to on. For imGod reading off, on, on, off, on, the text is
    // shown at the second and fifth update. In between it is left alone, so whoever hides it
    // during god mode is not overruled. A missing ControlMain counts as god mode off.
    void update() override {
        ControlMain* main = ControlMain::ins.get();
        const bool god = main && main->imGod;
        if (god && !wasGod_ && feverTxt) feverTxt->setActive(true);
        wasGod_ = god;
    }

private:
    bool wasGod_ = false;
};

// Starts the run on the press itself (a button would wait for the release).
class PressToPlay : public engine::Behaviour, public engine::PointerDownHandler {
public:
    std::function<void()> onPress;
    void onPointerDown(Vec2) override {
        if (onPress) onPress();
    }
};

GameObject& fullScreen(GameObject& canvas, const std::string& name, Color color, bool active) {
    // Panels cover the canvas's full 1080 x 1920 layout. The sprite is named after the panel, so
    // panel names should stay distinct.
    GameObject& panel = scenes::Widget(canvas, name, {0, 0}, {1080, 1920});
    scenes::AddImage(panel, scenes::FlatSprite("panel_" + name, color), true);
    panel.setActive(active);
    return panel;
}

engine::Text& label(GameObject& parent, const std::string& name, Vec2 at, const std::string& text,
                    int size = 48) {
    GameObject& go = scenes::Widget(parent, name, at, {700, 90});
    return scenes::AddText(go, text, size);
}

// A button with its icon and, when given, a label beside it.
engine::Button& button(GameObject& parent, const std::string& name, Vec2 at, Vec2 size, Color color,
                       art::Icon icon = art::Icon::None, const std::string& caption = {}) {
    GameObject& go = scenes::Widget(parent, name, at, size);
    // The sprite is drawn from half sizes, so a 380 x 150 button asks for 190 x 75; an odd size
    // loses its half unit in the conversion to int. The last argument tells the sprite whether a
    // caption will share the space with the icon.
    engine::Button& b =
        scenes::AddButton(go, art::ButtonSprite(color, icon, static_cast<int>(size.x / 2),
                                                static_cast<int>(size.y / 2), !caption.empty()));
    if (!caption.empty()) scenes::AddCaption(go, caption, size, icon != art::Icon::None);
    return b;
}

void buildCanvas(engine::Runtime& rt, SpawnObject& spawn, engine::Ref<GameObject>& panelClick) {
    engine::Canvas& canvas = scenes::CreateCanvas(rt, "Canvas");
    GameObject& root = canvas.gameObject();
    auto& ui = root.addComponent<UIGamePlayController>();
    engine::Ref<UIGamePlayController> panels(&ui);
    spawn.canvasScaler = &canvas;

    // ---- during the run
    scenes::AddImage(scenes::Widget(root, "HudBack", {0, 840}, {1080, 240}),
                     scenes::FlatSprite("hud_back", {0.02f, 0.03f, 0.08f, 0.45f}));
    engine::Text& score = label(root, "Score", {0, 850}, "0", 72);
    score.font = scenes::kBoldFont;
    addAnimator(score.gameObject(), {"idle", "score_anim"}, {pulseClip("score_anim", 0.3, 1.3f)});
    ui.txtScore1 = &score;
    GameObject& icon = scenes::Widget(root, "BallIcon", {-420, 850}, {90, 90});
    scenes::AddImage(icon, art::BallSprite());
    icon.addComponent<BallUi>();
    GameObject& bar = scenes::Widget(root, "FeverBar", {0, 760}, {600, 40});
    scenes::AddImage(bar, art::BarSprite({1, 1, 1, 0.25f}, 300, 20));
    addAnimator(bar, {"idle", "feverFollowBeat"}, {pulseClip("feverFollowBeat", 0.25, 1.12f)});
    GameObject& fill = scenes::Widget(bar, "Fill", {0, 0}, {600, 40});
    engine::Image& fillImage =
        scenes::AddImage(fill, art::BarSprite(art::palette::kWhite, 300, 20));
    fillImage.type = engine::ImageType::Filled;
    fillImage.setFillAmount(0);
    addAnimator(fill, {"pulse"}, {blinkClip()})
        .setEnabled(false); // on in the last third of a fever
    ui.imgFill = &fillImage;
    GameObject& feverStar = scenes::Widget(root, "FeverStar", {330, 760}, {80, 80});
    scenes::AddImage(feverStar, art::StarSprite(art::palette::kGold, 80));
    addAnimator(feverStar, {"idle", "starFever"}, {pulseClip("starFever", 0.3, 1.35f)});
    addEffect(child(feverStar, "Sparkle"), 0.5f);
    spawn.starFever = &feverStar;
    GameObject& godStar = scenes::Widget(root, "GodStar", {330, 760}, {120, 120});
    scenes::AddImage(godStar, art::StarSprite({1, 0.35f, 0.1f, 1}, 120));
    godStar.setActive(false);
    ui.starFever = &godStar;
    GameObject& feverText = scenes::Widget(root, "FeverText", {0, 600}, {500, 100});
    scenes::AddText(feverText, "FEVER!", 80, scenes::kBoldFont).color = {1, 0.55f, 0.1f, 1};
    auto& feverAnim = addAnimator(feverText, {"idle", "fever"});
    feverAnim.transitions = {{"idle", "change", "fever"}};
    feverText.setActive(false);
    spawn.feverTxt = &feverText;
    root.addComponent<FeverTextOnGodMode>().feverTxt = &feverText;
    GameObject& stars = scenes::Widget(root, "FlyingStars", {0, 0}, {1080, 1920});
    spawn.posDiem = &stars;
    spawn.star = {"StarFly", [](GameObject& s) {
                      auto& rect = s.addComponent<engine::RectTransform>();
                      rect.sizeDelta = {60, 60};
                      scenes::AddImage(s, art::StarSprite(art::palette::kGold, 64));
                  }};
    rt.prebuildTemplate(spawn.star); // the spawner's start makes the flying stars
    GameObject& points = scenes::Widget(root, "PointText", {0, 0}, {400, 100});
    addAnimator(points, {"idle", "thongbao"}, {popUpClip()});
    scenes::AddText(scenes::Widget(points, "Text", {0, 0}, {400, 100}), "", 56, scenes::kBoldFont)
        .color = art::palette::kGold;
    points.setActive(false);
    spawn.txtDiem = &points;

    // ---- the first run's steering lesson (under the tap-to-play panel, which takes the press)
    GameObject& lesson = scenes::Widget(root, "SteerHint", {0, -790}, {700, 240});
    scenes::AddImage(
        lesson, art::PanelSprite({0.02f, 0.03f, 0.08f, 0.55f}, {1, 1, 1, 0.25f}, 350, 120, 24));
    scenes::AddImage(scenes::Widget(lesson, "Track", {0, -45}, {560, 24}),
                     art::BarSprite({1, 1, 1, 0.35f}, 280, 12));
    GameObject& finger = scenes::Widget(lesson, "Finger", {0, -45}, {110, 110});
    scenes::AddImage(finger, art::IconSprite(art::Icon::Tap));
    label(lesson, "Text", {0, 60}, "DRAG TO STEER", 52).font = scenes::kBoldFont;
    lesson.addComponent<SteerHint>().finger = &finger;

    // ---- tap to play (hidden until the intro flight ends): the run starts on the press, so a
    // drag that begins there steers at once
    GameObject& click = fullScreen(root, "PanelClick", {0, 0, 0, 0.01f}, false);
    label(click, "Hint", {0, -300}, "TAP TO PLAY", 64).font = scenes::kBoldFont;
    scenes::AddImage(scenes::Widget(click, "TapIcon", {0, -160}, {140, 140}),
                     art::IconSprite(art::Icon::Tap));
    engine::Ref<GameObject> clickRef(&click);
    click.addComponent<PressToPlay>().onPress = [panels, clickRef] {
        if (clickRef) clickRef->setActive(false);
        if (panels) panels->CLickToPlay();
    };
    panelClick = clickRef;

    // ---- the revive offer and the tap to continue after its video
    GameObject& cont = fullScreen(root, "PanelContinue", {0, 0, 0, 0.6f}, false);
    label(cont, "Title", {0, 500}, "CONTINUE?", 72).font = scenes::kBoldFont;
    button(cont, "BtnContinue", {0, 0}, {500, 160}, art::palette::kGreen, art::Icon::Video,
           "CONTINUE")
        .onClick.addListener([panels] {
            if (panels) panels->btnContinueClick();
        });
    engine::Button& nothanks = button(cont, "BtnNothank", {0, -300}, {400, 120},
                                      art::palette::kGrey, art::Icon::None, "NO, THANKS");
    nothanks.onClick.addListener([panels] {
        if (panels) panels->btnNothankClick();
    });
    ui.btnNothank = &nothanks.gameObject();
    GameObject& count = scenes::Widget(cont, "Countdown", {0, 250}, {300, 300});
    auto& rings = count.addComponent<AnimCount>();
    rings.spVongTrang = art::RingSprite(art::palette::kWhite, 150, 0.1f);
    rings.spVongDo = art::RingSprite(art::palette::kRed, 150, 0.1f);
    scenes::AddImage(scenes::Widget(count, "Back", {0, 0}, {300, 300}),
                     art::DotSprite({0.05f, 0.07f, 0.14f, 0.9f}, 150));
    GameObject& number = scenes::Widget(count, "Number", {0, 0}, {160, 120});
    scenes::AddText(number, "6", 96, scenes::kBoldFont);
    number.addComponent<art::CountdownText>().seconds = 6;
    // Six rings inside one another; the countdown turns them red from the outside in.
    for (int i = 0; i < 6; ++i) {
        const float size = 300.0f - 28.0f * static_cast<float>(i);
        scenes::AddImage(
            scenes::Widget(child(count, "Ring" + std::to_string(i)), "Image", {0, 0}, {size, size}),
            rings.spVongTrang);
    }
    ui.panelContinue = &cont;
    GameObject& cont2 = fullScreen(root, "PanelContinue2", {0, 0, 0, 0.3f}, false);
    label(cont2, "Hint", {0, 0}, "TAP TO CONTINUE", 64).font = scenes::kBoldFont;
    scenes::AddImage(scenes::Widget(cont2, "TapIcon", {0, 150}, {140, 140}),
                     art::IconSprite(art::Icon::Tap));
    engine::Ref<GameObject> cont2Ref(&cont2);
    cont2.addComponent<engine::Button>().onClick.addListener([panels, cont2Ref] {
        if (cont2Ref) cont2Ref->setActive(false);
        if (panels) panels->ClickContinue();
    });
    ui.panelContinue2 = &cont2;

    // ---- the result panel
    GameObject& replay = fullScreen(root, "PanelReplay", {0.02f, 0.04f, 0.1f, 0.8f}, false);
    scenes::AddImage(scenes::Widget(replay, "Card", {0, 0}, {960, 1640}),
                     art::PanelSprite(art::palette::kNavy, {0.3f, 0.5f, 0.95f, 1}, 480, 820, 24));
    ui.txtNameSong = &label(replay, "TxtNameSong", {0, 720}, "", 64);
    ui.txtNameSong->font = scenes::kBoldFont;
    ui.txtNameSong->horizontalOverflow = engine::HorizontalWrapMode::Ellipsis;
    ui.txtScore = &label(replay, "TxtScore", {0, 580}, "0", 96);
    ui.txtScore->font = scenes::kBoldFont;
    ui.txtScore->color = art::palette::kGold;
    GameObject& loadBar = scenes::Widget(replay, "LoadBar", {0, 300}, {800, 50});
    scenes::AddImage(loadBar, art::BarSprite({0.02f, 0.03f, 0.08f, 1}, 400, 25));
    auto& progress = loadBar.addComponent<LoadPersent>();
    GameObject& loadFill = scenes::Widget(loadBar, "Fill", {0, 0}, {800, 50});
    engine::Image& loadImage =
        scenes::AddImage(loadFill, art::BarSprite(art::palette::kGreen, 400, 25));
    loadImage.type = engine::ImageType::Filled;
    loadImage.setFillAmount(0);
    progress.imgLoad = &loadImage;
    progress.txtPersent = &label(loadBar, "TxtPersent", {0, -80}, "0% COMPLETED", 40);
    progress.checkPanelReplay = true;
    GameObject& starEff = scenes::Widget(loadBar, "StarEff", {0, 150}, {400, 120});
    for (int i = 0; i < starFxController::kStars; ++i)
        scenes::AddImage(scenes::Widget(starEff, "Star" + std::to_string(i),
                                        {static_cast<float>(i - 1) * 130, 0}, {110, 110}),
                         art::StarSprite(art::palette::kGold, 110));
    starEff.addComponent<starFxController>();
    starEff.setActive(false);
    progress.starEff = &starEff;
    // The run in numbers: four small cards in a row, the count over its name.
    struct Count {
        const char* name;
        const char* caption;
        engine::Color color;
        engine::Ref<engine::Text>* field;
    };
    const Count counts[] = {{"Perfect", "PERFECT", art::palette::kGold, &ui.txtPerfect},
                            {"Good", "GOOD", {0.45f, 0.9f, 0.55f, 1}, &ui.txtGood},
                            {"Missed", "MISSED", {1, 0.5f, 0.5f, 1}, &ui.txtMissed},
                            {"BestCombo", "BEST COMBO", {0.55f, 0.75f, 1, 1}, &ui.txtBestCombo}};
    GameObject& countRow = scenes::Widget(replay, "RunCounts", {0, 70}, {880, 140});
    for (int i = 0; i < 4; ++i) {
        const Count& c = counts[i];
        GameObject& cell =
            scenes::Widget(countRow, std::string("Count") + c.name,
                           {-330.0f + 220.0f * static_cast<float>(i), 0}, {200, 140});
        scenes::AddImage(cell, art::PanelSprite({0.04f, 0.07f, 0.16f, 1}, c.color, 100, 70, 14));
        engine::Text& value = label(cell, "Value", {0, 18}, "0", 56);
        value.font = scenes::kBoldFont;
        value.color = c.color;
        *c.field = &value;
        label(cell, "Caption", {0, -40}, c.caption, 24).color = {0.85f, 0.9f, 0.95f, 1};
    }
    button(replay, "BtnReplay", {-250, -550}, {380, 150}, art::palette::kBlue, art::Icon::Replay,
           "REPLAY")
        .onClick.addListener([panels] {
            if (panels) panels->btnRePlayClick();
        });
    button(replay, "BtnHome", {250, -550}, {380, 150}, art::palette::kGrey, art::Icon::Home, "HOME")
        .onClick.addListener([panels] {
            if (panels) panels->btnHomeClick();
        });
    button(replay, "BtnShare", {0, -750}, {300, 110}, art::palette::kPurple, art::Icon::Share,
           "SHARE")
        .onClick.addListener([panels] {
            if (panels) panels->btnShareClick();
        });
    ui.txtShareNote = &label(replay, "TxtShareNote", {0, -660}, "", 30);
    ui.txtShareNote->color = {0.85f, 0.9f, 0.95f, 1};
    GameObject& offered = scenes::Widget(replay, "NewSong", {0, -150}, {1000, 200});
    scenes::AddImage(
        offered, art::PanelSprite({0.1f, 0.16f, 0.3f, 1}, {0.3f, 0.5f, 0.95f, 1}, 500, 100, 20));
    scenes::AddText(scenes::Widget(offered, "Caption", {-60, 60}, {500, 50}), "NEW SONG", 30)
        .color = art::palette::kGold;
    ui.spBtnPlay =
        art::Named(art::ButtonSprite(art::palette::kGreen, art::Icon::Play, 130, 70), "btn_play");
    ui.spBtnRewars = art::Named(art::ButtonSprite(art::palette::kOrange, art::Icon::Video, 130, 70),
                                "btn_play_video");
    engine::Button& playNew =
        button(offered, "BtnPlayGameNewSong", {320, 0}, {260, 140}, art::palette::kGreen);
    playNew.getComponent<engine::Image>()->sprite = ui.spBtnPlay;
    playNew.onClick.addListener([panels] {
        if (panels) panels->btnPlayNewSongClick();
    });
    ui.btnPlayGameNewSong = &playNew.gameObject();
    ui.txtNameNewSong = &label(offered, "TxtNameNewSong", {-60, 0}, "", 44);
    // Between the disc and the play button.
    ui.txtNameNewSong->horizontalOverflow = engine::HorizontalWrapMode::Ellipsis;
    ui.txtNameNewSong->gameObject().getComponent<engine::RectTransform>()->sizeDelta = {440, 90};
    engine::Button& view = button(offered, "BtnViewNewSong", {-400, 0}, {140, 140}, {1, 1, 1, 1});
    view.getComponent<engine::Image>()->sprite = art::DiscSprite(art::palette::kOrange);
    view.onClick.addListener([panels] {
        if (panels) panels->btnViewNewSongClick();
    });
    ui.autoRoundBtnView = &view.gameObject().addComponent<AutoRound>();
    ui.panelReplay = &replay;

    // ---- the player's pause (the back key, or the window losing focus), over everything
    auto& pause = root.addComponent<RunPause>();
    engine::Ref<RunPause> pauseRef(&pause);
    GameObject& paused = fullScreen(root, "PanelPause", {0.02f, 0.04f, 0.1f, 0.75f}, false);
    scenes::AddImage(scenes::Widget(paused, "Card", {0, 0}, {800, 1000}),
                     art::PanelSprite(art::palette::kNavy, {0.3f, 0.5f, 0.95f, 1}, 400, 500, 24));
    label(paused, "Title", {0, 330}, "PAUSED", 80).font = scenes::kBoldFont;
    button(paused, "BtnResume", {0, 100}, {520, 160}, art::palette::kGreen, art::Icon::Play,
           "RESUME")
        .onClick.addListener([pauseRef] {
            if (pauseRef) pauseRef->btnResumeClick();
        });
    button(paused, "BtnRestart", {0, -100}, {520, 150}, art::palette::kBlue, art::Icon::Replay,
           "RESTART")
        .onClick.addListener([pauseRef] {
            if (pauseRef) pauseRef->btnRestartClick();
        });
    button(paused, "BtnPauseHome", {0, -290}, {520, 150}, art::palette::kGrey, art::Icon::Home,
           "HOME")
        .onClick.addListener([pauseRef] {
            if (pauseRef) pauseRef->btnHomeClick();
        });
    pause.panelPause = &paused;
}

} // namespace

// ---------------------------------------------------------------- the scene

void BuildRunScene(engine::Runtime& rt) {
    GameObject& camGo = rt.createObject("Main Camera");
    camGo.tag = "MainCamera";
    auto& cam = camGo.addComponent<engine::Camera>();
    GameObject& rigGo = rt.createObject("CM vcam");
    rigGo.transform().setPosition({0, 10, kRunnerStartZ - 12.5f - 15});
    rigGo.transform().setEulerAngles({20, 0, 0});
    auto& rig = rigGo.addComponent<engine::FollowCamera>();
    rig.followOffset = {0, 10, -12.5f};
    rig.output = &cam;
    rigGo.addComponent<LockCameraY>().m_YPosition = 10;

    // Every character of the pool listens to the animation events; most register when god mode
    // first shows them.
    rt.createObject("EventDispatcher")
        .addComponent<Observer::EventDispatcher>()
        .ExpectListeners(kGroupPoolSize * kEnemiesPerGroup);
    auto& pool = rt.createObject("Pool").addComponent<engine::ObjectPool>();
    pool.addPool(SpawnObject::kGroupPool, {"BeatGroup", buildBeatGroup}, kGroupPoolSize, true);

    // The timeline must exist before any other behaviour of the scene starts.
    auto& music = rt.createObject("ControlMusic").addComponent<ControlMusic>();
    music.source = std::make_unique<engine::AudioPlayer>();

    ControlMain& main = buildRunner(rt, rig);

    GameObject& spawnGo = rt.createObject("SpawnObject");
    auto& spawn = spawnGo.addComponent<SpawnObject>();
    spawn.pool = &pool;
    spawn.texturesEnemy = {"shirt_red", "shirt_blue", "shirt_green", "shirt_yellow"};
    spawn.fxStar = &child(spawnGo, "FxStar");
    addEffect(*spawn.fxStar, 0.5f);
    spawn.fxRing = &child(spawnGo, "FxRing");
    addEffect(*spawn.fxRing, 0.1f);
    spawn.fxvacham = &child(spawnGo, "FxVaCham");
    addEffect(*spawn.fxvacham, 0.4f);
    spawn.fxGodMode = &child(spawnGo, "FxGodMode", {}, false);
    addEffect(*spawn.fxGodMode, 1, true).playOnAwake = true;

    buildWorld(rt, main, spawn);
    engine::Ref<GameObject> panelClick;
    buildCanvas(rt, spawn, panelClick);

    GameObject& ballGo = rt.createObject("Ball");
    ballGo.transform().setPosition({0, 6, kRunnerStartZ - 10});
    runlooks::DressIntroBall(ballGo, Ball::kLandedScale);
    auto& ball = ballGo.addComponent<Ball>();
    ball.Cam = &rigGo;
    ball.Player = &main.gameObject();
    ball.PanelClick = panelClick;
    // It lands where the ball at the avatar's feet is shown once the runner has reached z = 0.
    ball.path = {{0, 4, kRunnerStartZ - 4},
                 {kBallAtFeetX, 1.5f, kRunnerStartZ + 4},
                 {kBallAtFeetX, kBallAtFeetY, kBallAtFeetZ}};
    ball.pathDuration = 2;
}
