// The run scene's recipe: every object the run's behaviours address, in the child order they
// rely on, with the scene-set values (see run_scene.h).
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
#include "game/run/auto_round.h"
#include "game/run/control_main.h"
#include "game/run/control_music.h"
#include "game/run/enemy.h"
#include "game/run/event_dispatcher.h"
#include "game/run/reset_enemy.h"
#include "game/run/scenery.h"
#include "game/run/spawn_object.h"
#include "game/scenes/ui_build.h"
#include "game/screens/load_persent.h"
#include "game/screens/star_fx_controller.h"
#include "game/screens/ui_game_play_controller.h"

#include <string>
#include <vector>

using engine::Color;
using engine::GameObject;
using engine::Vec2;
using engine::Vec3;

namespace {

using namespace runscene;

// The character's animation list: the swerves sit at positions 7 (+x) and 10 (-x), the end of
// god mode plays position 1.
std::vector<engine::MeshAnimationClip> avatarAnimations() {
    return {{"idle", 60, 30, true},   {"MainRun", 20, 30, true},     {"FastRun", 16, 30, true},
            {"Fall", 30, 30, false},  {"Dance", 48, 30, true},       {"victory", 60, 30, false},
            {"Fall2", 24, 30, false}, {"Roll_right", 15, 30, false}, {"Jump", 20, 30, false},
            {"Wave", 30, 30, true},   {"Roll_left", 15, 30, false}};
}

std::vector<engine::MeshAnimationClip> enemyAnimations() {
    return {{"idle", 60, 30, true},
            {"MainRun", 20, 30, true},
            {"Dance", 48, 30, true},
            {"Fall", 30, 30, false},
            {"Fall2", 24, 30, false}};
}

engine::ParticleEffect& addEffect(GameObject& go, float duration, bool loop = false) {
    auto& fx = go.addComponent<engine::ParticleEffect>();
    fx.duration = duration;
    fx.loop = loop;
    return fx;
}

engine::Animator& addAnimator(GameObject& go, std::vector<std::string> states) {
    auto& a = go.addComponent<engine::Animator>();
    a.states = std::move(states);
    return a;
}

GameObject& child(GameObject& parent, const std::string& name, Vec3 local = {},
                  bool active = true) {
    GameObject& c = parent.createChild(name);
    c.transform().setLocalPosition(local);
    c.setActive(active);
    return c;
}

// ---------------------------------------------------------------- the beat group

// Child 0: the characters; child 1: the pick-up holder (star first, then the shield item and
// the approach targets); child 2: the ring marker (child 4 marks the shield beat).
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
        auto& enemy = e.addComponent<Enemy>();
        enemy.renderer = &renderer;
        group.enemy.emplace_back(&e);
    }
    GameObject& holder = child(root, "PickupHolder");
    GameObject& sao = child(holder, "star");
    addAnimator(sao, {"idle"});
    GameObject& soda = child(holder, "soda", {}, false);
    addAnimator(soda, {"idle"});
    GameObject& left =
        child(holder, "targetMoveLeft", {-0.4f, ResetEnemy::kTargetY, ResetEnemy::kTargetZ});
    GameObject& right =
        child(holder, "targetMoveRight", {0.4f, ResetEnemy::kTargetY, ResetEnemy::kTargetZ});
    GameObject& vong = child(root, "vong", {0, 0.05f, 0});
    for (int i = 0; i < 5; ++i)
        child(vong, i == 4 ? "ShieldMark" : "Ring" + std::to_string(i), {}, i != 4);
    group.star = &holder;
    group.sao = &sao;
    group.soda = &soda;
    group.vong = &vong;
    group.targetMoveLeft = &left;
    group.targetMoveRight = &right;
}

// ---------------------------------------------------------------- the runner

void buildHint(GameObject& root) {
    root.addComponent<engine::Renderer>().material.mainTexture = "hint_swipe";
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
    main.BallStart = &child(runner, "BallStart", {0, 0.3f, 1.5f}, false);
    main.BallEnd = &child(runner, "BallEnd", {0, 0.3f, 1.5f}, false);
    main.bongLanOver = &child(runner, "BallLost", {0, 0.3f, 3}, false);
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
        spawn.khanDaiNgay[static_cast<size_t>(i)] =
            scenes::FlatSprite("stands_day_" + std::to_string(i), {0.55f, 0.75f, 0.95f, 1});
        spawn.khanDaiDem[static_cast<size_t>(i)] =
            scenes::FlatSprite("stands_night_" + std::to_string(i), {0.08f, 0.1f, 0.25f, 1});
    }
    GameObject& coach = rt.createObject("Coach");
    coach.transform().setPosition({-6, 0, 4});
    coach.addComponent<engine::Renderer>();
    coach.addComponent<ChangeMauAo>();
    GameObject& head = rt.createObject("HeadBall");
    head.transform().setPosition({5, 3, 10});
    head.addComponent<BallonHead>();

    GameObject& starburst = rt.createObject("Starburst");
    auto& burst = addEffect(starburst, 1, true);
    burst.playOnAwake = true;
    burst.simulationSpeed = 2;
    main.effStarburst = &burst;
    main.obEndGame = &rt.createObject("EndGame");
}

// ---------------------------------------------------------------- user interface

// Turns the fever text on whenever god mode starts (god mode's end hides it).
class FeverTextOnGodMode : public engine::Behaviour {
public:
    engine::Ref<GameObject> feverTxt;

protected:
    void update() override {
        ControlMain* main = ControlMain::ins.get();
        const bool god = main && main->imGod;
        if (god && !wasGod_ && feverTxt) feverTxt->setActive(true);
        wasGod_ = god;
    }

private:
    bool wasGod_ = false;
};

GameObject& fullScreen(GameObject& canvas, const std::string& name, Color color, bool active) {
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

engine::Button& button(GameObject& parent, const std::string& name, Vec2 at, Vec2 size,
                       Color color) {
    GameObject& go = scenes::Widget(parent, name, at, size);
    return scenes::AddButton(go, scenes::FlatSprite("button_" + name, color));
}

void buildCanvas(engine::Runtime& rt, SpawnObject& spawn, engine::Ref<GameObject>& panelClick) {
    engine::Canvas& canvas = scenes::CreateCanvas(rt, "Canvas");
    GameObject& root = canvas.gameObject();
    auto& ui = root.addComponent<UIGamePlayController>();
    engine::Ref<UIGamePlayController> panels(&ui);
    spawn.canvasScaler = &canvas;

    // ---- during the run
    engine::Text& score = label(root, "Score", {0, 850}, "0", 72);
    addAnimator(score.gameObject(), {"idle", "score_anim"});
    ui.txtScore1 = &score;
    GameObject& icon = scenes::Widget(root, "BallIcon", {-420, 850}, {90, 90});
    scenes::AddImage(icon, scenes::FlatSprite("ball_icon", {1, 1, 1, 1}));
    icon.addComponent<BallUi>();
    GameObject& bar = scenes::Widget(root, "FeverBar", {0, 760}, {600, 40});
    scenes::AddImage(bar, scenes::FlatSprite("fever_back", {0.2f, 0.2f, 0.2f, 1}));
    addAnimator(bar, {"idle", "feverFollowBeat"});
    GameObject& fill = scenes::Widget(bar, "Fill", {0, 0}, {600, 40});
    engine::Image& fillImage =
        scenes::AddImage(fill, scenes::FlatSprite("fever_fill", {1, 1, 1, 1}));
    fillImage.type = engine::ImageType::Filled;
    fillImage.setFillAmount(0);
    addAnimator(fill, {"pulse"}).setEnabled(false); // on in the last third of a fever
    ui.imgFill = &fillImage;
    GameObject& feverStar = scenes::Widget(root, "FeverStar", {330, 760}, {80, 80});
    scenes::AddImage(feverStar, scenes::FlatSprite("star_ui", {1, 0.85f, 0.2f, 1}));
    addAnimator(feverStar, {"idle", "starFever"});
    addEffect(child(feverStar, "Sparkle"), 0.5f);
    spawn.starFever = &feverStar;
    GameObject& godStar = scenes::Widget(root, "GodStar", {330, 760}, {120, 120});
    scenes::AddImage(godStar, scenes::FlatSprite("star_god", {1, 0.4f, 0.1f, 1}));
    godStar.setActive(false);
    ui.starFever = &godStar;
    GameObject& feverText = scenes::Widget(root, "FeverText", {0, 600}, {500, 100});
    scenes::AddText(feverText, "FEVER!", 80);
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
                      scenes::AddImage(s, scenes::FlatSprite("star_ui", {1, 0.85f, 0.2f, 1}));
                  }};
    GameObject& points = scenes::Widget(root, "PointText", {0, 0}, {400, 100});
    addAnimator(points, {"idle", "thongbao"});
    scenes::AddText(scenes::Widget(points, "Text", {0, 0}, {400, 100}), "", 56);
    points.setActive(false);
    spawn.txtDiem = &points;

    // ---- tap to play (hidden until the intro flight ends)
    GameObject& click = fullScreen(root, "PanelClick", {0, 0, 0, 0.01f}, false);
    label(click, "Hint", {0, -300}, "TAP TO PLAY");
    engine::Ref<GameObject> clickRef(&click);
    click.addComponent<engine::Button>().onClick.addListener([panels, clickRef] {
        if (clickRef) clickRef->setActive(false);
        if (panels) panels->CLickToPlay();
    });
    panelClick = clickRef;

    // ---- the revive offer and the tap to continue after its video
    GameObject& cont = fullScreen(root, "PanelContinue", {0, 0, 0, 0.6f}, false);
    label(cont, "Title", {0, 500}, "CONTINUE?", 72);
    button(cont, "BtnContinue", {0, 0}, {500, 160}, {0.2f, 0.8f, 0.3f, 1})
        .onClick.addListener([panels] {
            if (panels) panels->btnContinueClick();
        });
    engine::Button& nothanks =
        button(cont, "BtnNothank", {0, -300}, {400, 120}, {0.6f, 0.6f, 0.6f, 1});
    nothanks.onClick.addListener([panels] {
        if (panels) panels->btnNothankClick();
    });
    ui.btnNothank = &nothanks.gameObject();
    GameObject& count = scenes::Widget(cont, "Countdown", {0, 250}, {300, 300});
    auto& rings = count.addComponent<AnimCount>();
    rings.spVongTrang = scenes::FlatSprite("ring_white", {1, 1, 1, 1});
    rings.spVongDo = scenes::FlatSprite("ring_red", {0.9f, 0.1f, 0.1f, 1});
    child(count, "Back");
    child(count, "Number");
    for (int i = 0; i < 6; ++i)
        scenes::AddImage(
            scenes::Widget(child(count, "Ring" + std::to_string(i)), "Image", {0, 0}, {300, 300}),
            rings.spVongTrang);
    ui.panelContinue = &cont;
    GameObject& cont2 = fullScreen(root, "PanelContinue2", {0, 0, 0, 0.3f}, false);
    label(cont2, "Hint", {0, 0}, "TAP TO CONTINUE");
    engine::Ref<GameObject> cont2Ref(&cont2);
    cont2.addComponent<engine::Button>().onClick.addListener([panels, cont2Ref] {
        if (cont2Ref) cont2Ref->setActive(false);
        if (panels) panels->ClickContinue();
    });
    ui.panelContinue2 = &cont2;

    // ---- the result panel
    GameObject& replay = fullScreen(root, "PanelReplay", {0.05f, 0.1f, 0.2f, 0.95f}, false);
    ui.txtNameSong = &label(replay, "TxtNameSong", {0, 650}, "", 64);
    ui.txtScore = &label(replay, "TxtScore", {0, 500}, "0", 96);
    GameObject& loadBar = scenes::Widget(replay, "LoadBar", {0, 300}, {800, 50});
    scenes::AddImage(loadBar, scenes::FlatSprite("load_back", {0.2f, 0.2f, 0.2f, 1}));
    auto& progress = loadBar.addComponent<LoadPersent>();
    GameObject& loadFill = scenes::Widget(loadBar, "Fill", {0, 0}, {800, 50});
    engine::Image& loadImage =
        scenes::AddImage(loadFill, scenes::FlatSprite("load_fill", {0.3f, 0.9f, 0.4f, 1}));
    loadImage.type = engine::ImageType::Filled;
    loadImage.setFillAmount(0);
    progress.imgLoad = &loadImage;
    progress.txtPersent = &label(loadBar, "TxtPersent", {0, -80}, "0% COMPLETED", 40);
    progress.checkPanelReplay = true;
    GameObject& starEff = scenes::Widget(loadBar, "StarEff", {0, 150}, {400, 120});
    for (int i = 0; i < starFxController::kStars; ++i)
        scenes::AddImage(scenes::Widget(starEff, "Star" + std::to_string(i),
                                        {static_cast<float>(i - 1) * 130, 0}, {110, 110}),
                         scenes::FlatSprite("rank_star", {1, 0.85f, 0.2f, 1}));
    starEff.addComponent<starFxController>();
    starEff.setActive(false);
    progress.starEff = &starEff;
    button(replay, "BtnReplay", {-250, -550}, {380, 150}, {0.2f, 0.6f, 1, 1})
        .onClick.addListener([panels] {
            if (panels) panels->btnRePlayClick();
        });
    button(replay, "BtnHome", {250, -550}, {380, 150}, {0.8f, 0.8f, 0.8f, 1})
        .onClick.addListener([panels] {
            if (panels) panels->btnHomeClick();
        });
    button(replay, "BtnShare", {0, -750}, {300, 110}, {0.5f, 0.5f, 0.9f, 1})
        .onClick.addListener([panels] {
            if (panels) panels->btnShareClick();
        });
    GameObject& offered = scenes::Widget(replay, "NewSong", {0, -150}, {1000, 200});
    ui.spBtnPlay = scenes::FlatSprite("btn_play", {0.2f, 0.8f, 0.3f, 1});
    ui.spBtnRewars = scenes::FlatSprite("btn_play_video", {0.9f, 0.6f, 0.1f, 1});
    engine::Button& playNew =
        button(offered, "BtnPlayGameNewSong", {320, 0}, {260, 140}, {1, 1, 1, 1});
    playNew.getComponent<engine::Image>()->sprite = ui.spBtnPlay;
    playNew.onClick.addListener([panels] {
        if (panels) panels->btnPlayNewSongClick();
    });
    ui.btnPlayGameNewSong = &playNew.gameObject();
    ui.txtNameNewSong = &label(offered, "TxtNameNewSong", {-60, 0}, "", 44);
    engine::Button& view = button(offered, "BtnViewNewSong", {-400, 0}, {140, 140}, {1, 1, 1, 1});
    view.onClick.addListener([panels] {
        if (panels) panels->btnViewNewSongClick();
    });
    ui.autoRoundBtnView = &view.gameObject().addComponent<AutoRound>();
    ui.panelReplay = &replay;
}

} // namespace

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

    rt.createObject("EventDispatcher").addComponent<Observer::EventDispatcher>();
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
    auto& ball = ballGo.addComponent<Ball>();
    ball.Cam = &rigGo;
    ball.Player = &main.gameObject();
    ball.PanelClick = panelClick;
    ball.path = {{0, 4, kRunnerStartZ - 4}, {0, 1.5f, kRunnerStartZ + 4}, {0, 0.3f, 1.5f}};
    ball.pathDuration = 2;
}
