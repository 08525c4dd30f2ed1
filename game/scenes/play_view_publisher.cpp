// The view of what a player sees, filled from the scenes' objects.
#include "game/scenes/play_view_publisher.h"

#include "engine/camera.h"
#include "engine/runtime.h"
#include "engine/screen.h"
#include "engine/ui.h"
#include "game/run/control_main.h"
#include "game/run/enemy.h"
#include "game/run/reset_enemy.h"
#include "game/run/scenery.h"
#include "game/screens/catalogue.h"
#include "game/screens/item_song.h"
#include "game/screens/list_song_controller.h"
#include "game/screens/player_prefs_controller.h"
#include "game/screens/scene_index.h"
#include "game/screens/song_import.h"
#include "game/screens/ui_game_play_controller.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using engine::GameObject;

namespace {

// Turns the scenes' live objects into a snapshot of what the player sees. publish picks the screen
// from the active scene, clears what the previous call left and fills only that screen's part. The
// view is reused between calls, so its flags and counts say what holds now: run.groups keeps old
// entries beyond run.count. Object pointers and ids in it refer to live scene objects and mean
// nothing once those are destroyed.
constexpr std::size_t kGroupsKept = 64; // room for every group a track holds at once

const GameObject* shown(const engine::Ref<GameObject>& go) {
    return go && go->activeInHierarchy() ? go.get() : nullptr;
}

// The address is the id: the same object keeps it from one publish to the next, but a later object
// may get it after this one is destroyed.
std::uintptr_t idOf(const GameObject& go) {
    return reinterpret_cast<std::uintptr_t>(&go);
}

// The object as `cam` draws it: the whole pixel it shows at and the level it stands on.
PlayView::Drawn drawn(const GameObject* object, const engine::Camera* cam) {
    PlayView::Drawn d;
    if (!object) return d;
    d.id = idOf(*object);
    // The id is already set, so a hidden or off-screen object can still be recognised; only its
    // pixel and level are left at their defaults.
    if (!cam || !object->activeInHierarchy()) return d;
    const engine::Vec3 world = object->transform().position();
    const engine::Vec3 v = cam->worldToViewportPoint(world);
    // Viewport x and y run from 0 to 1 across the screen, edges included. The depth test drops
    // points behind the camera, whose x and y could still fall in that range. Only the object's
    // position counts, not its size.
    if (v.z <= cam->nearClipPlane || v.x < 0 || v.x > 1 || v.y < 0 || v.y > 1) return d;
    const float w = static_cast<float>(engine::Screen::width());
    const float h = static_cast<float>(engine::Screen::height());
    d.shown = true;
    // On a screen 1080 wide, x = 0.3337 gives 360.396, so pixel 360.
    d.pixel = {std::round(v.x * w), std::round(v.y * h)};
    d.level = world.y;
    return d;
}

} // namespace

void PlayViewPublisher::publishList(const engine::Runtime& rt, PlayView::SongList& list) {
    auto* controller = rt.findObjectOfType<ListSongController>();
    list.shown = controller && controller->content;
    // Cleared before the early return, so a list that is not shown keeps no pointers to old
    // buttons.
    list.items.clear();
    if (!list.shown) return;
    list.chosenSong = PlayerPrefsController::MusicPlay();
    const SongImporter* importer = SongImporter::Instance();
    // Failed jobs do not count, so a file that could not be made into a song does not keep this
    // true.
    list.songsBeingMade = importer && std::any_of(importer->Jobs().begin(), importer->Jobs().end(),
                                                  [](const SongImporter::Job& j) {
                                                      return j.state != SongImporter::State::Failed;
                                                  });
    const std::vector<Song>* songs = CatalogueSongs();
    list.songCount = songs ? static_cast<int>(songs->size()) : 0;
    // Captures nothing and looks the catalogue up at each call, so it holds no reference to songs
    // that may have moved since. An index outside the catalogue gives no entry.
    list.readSong = [](int index) -> std::optional<PlayView::SongEntry> {
        const std::vector<Song>* now = CatalogueSongs();
        if (!now || index < 0 || static_cast<std::size_t>(index) >= now->size())
            return std::nullopt;
        const Song& song = (*now)[static_cast<std::size_t>(index)];
        return PlayView::SongEntry{song.s_Name, song.audio != nullptr, song.audioError,
                                   song.unplayable};
    };
    list.firstShown = controller->FirstShownSong();
    list.lastShown = controller->LastShownSong();
    // Both ends are included; a last song below the first gives no items.
    for (int song = list.firstShown; song <= list.lastShown; ++song) {
        GameObject* item = controller->ItemOfSong(song);
        auto* info = item ? item->getComponent<ItemSong>() : nullptr;
        // Songs without an item are skipped, so a position in list.items is not a song index; each
        // entry carries its own.
        if (!info) continue;
        const engine::Button* play = info->btnPlayGame.get();
        list.items.push_back({song, play ? &play->gameObject() : nullptr,
                              PlayerPrefsController::getTypeMusic(song) == TypeSong::Ad});
    }
}

void PlayViewPublisher::publishPanels(const engine::Runtime& rt, PlayView::Panels& panels) {
    panels = {};
    const UIGamePlayController* ui = UIGamePlayController::Instance();
    const ControlMain* main = ControlMain::ins.get();
    // ready stays false until both objects exist, with every panel at its default.
    if (!ui || !main) return;
    panels.ready = true;
    // The tap-to-play panel of the ball waiting at the start (the last one shown, if several).
    rt.findObjectsOfType(balls_, true);
    for (const Ball* ball : balls_)
        if (const GameObject* panel = shown(ball->PanelClick)) panels.tapToPlay = panel;
    panels.reviveOffer = shown(ui->panelContinue);
    panels.noThanks = shown(ui->btnNothank);
    panels.goOn = shown(ui->panelContinue2);
    panels.result = shown(ui->panelReplay);
    panels.ballLost = shown(main->bongLanOver) != nullptr;
}

void PlayViewPublisher::publishRun(const engine::Runtime& rt, PlayView::Run& run) {
    // Reset before the early returns, so a run without a player publishes no groups.
    run.count = 0;
    const ControlMain* main = ControlMain::ins.get();
    run.on = main && main->Player;
    if (!main) return;
    run.trackSpeed = main->speedZ;
    run.sideRange = main->MaxDistance;
    // Either value at zero gives 1, which avoids dividing by zero and never yields a scale of 0. A
    // swipe scale of 500 with a sensitivity of 2 gives 250.
    run.pixelsPerUnit = main->sensitivity == 0 || main->ScreenSwipeScale == 0
                            ? 1
                            : main->ScreenSwipeScale / main->sensitivity;
    if (!run.on) return;
    const engine::Camera* cam = engine::Camera::main();
    run.hasCamera = cam != nullptr;
    if (cam) {
        run.camera = {cam->transform().position(), cam->transform().rotation(), cam->fieldOfView,
                      cam->aspect()};
    }
    run.runner = drawn(main->Player.get(), cam);

    // Only ever grows, so the entries and their character lists keep their memory between calls.
    if (run.groups.size() < kGroupsKept) run.groups.resize(kGroupsKept);
    rt.findObjectsOfType(groups_);
    for (const ResetEnemy* group : groups_) {
        // Past the reserved entries the vector grows by one. This comes before the reference below
        // is taken, since growing may move the entries.
        if (run.count == static_cast<int>(run.groups.size())) run.groups.emplace_back();
        PlayView::Group& g = run.groups[static_cast<std::size_t>(run.count++)];
        const GameObject& root = group->gameObject();
        g.id = idOf(root);
        g.active = root.activeInHierarchy();
        g.characters.resize(group->enemy.size());
        for (std::size_t i = 0; i < group->enemy.size(); ++i) {
            const GameObject* c = group->enemy[i].get();
            const Enemy* e = group->enemyAt(i);
            // The first flag needs an Enemy that is neither checked nor flown; a slot without one
            // gives false for both flags but keeps its index.
            g.characters[i] = {drawn(c, cam), e && !e->check && !e->flown, e && e->isGod};
        }
        const GameObject* pickup =
            group->star && group->star->childCount() > 0 ? &group->star->child(0) : nullptr;
        g.hasPickup = pickup != nullptr;
        // The child's name decides: a pickup with any name but "star" counts as a shield.
        g.shield = pickup && pickup->name() != "star";
        g.pickup = drawn(pickup, cam);
    }
}

void PlayViewPublisher::publish(const engine::Runtime& rt, PlayView& view) {
    const int scene = rt.activeSceneIndex();
    view.screen = scene == kSceneListSong ? PlayView::Screen::SongList
                  : scene == kSceneRun    ? PlayView::Screen::Run
                                          : PlayView::Screen::Loading;
    // Needed on every call: after a change of scene the part for the old screen is not filled
    // again and would otherwise still read as shown.
    view.list.shown = false;
    view.list.items.clear();
    view.panels = {};
    view.run.on = false;
    view.run.hasCamera = false;
    view.run.count = 0;
    // Stays 1 when publishRun returns early for want of a ControlMain.
    view.run.pixelsPerUnit = 1;
    if (view.screen == PlayView::Screen::SongList) publishList(rt, view.list);
    if (view.screen == PlayView::Screen::Run) {
        publishPanels(rt, view.panels);
        publishRun(rt, view.run);
    }
}
