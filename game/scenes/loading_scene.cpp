// The loading scene (build index 0): services, menu music and catalogue, the title, the timer.
#include "engine/runtime.h"
#include "engine/ui.h"
#include "game/console/gm_command_mobile_console.h"
#include "game/scenes/game_scenes.h"
#include "game/scenes/ui_build.h"
#include "game/screens/loadding.h"
#include "game/screens/sound_effects.h"
#include "game/screens/sound_manager.h"
#include "game/services/loading_scene_services.h"

void BuildLoadingScene(engine::Runtime& rt, const GameSceneSetup& setup) {
    LoadingSceneServicesOptions services;
    if (!setup.buildSettingFile.empty()) services.buildSettingFile = setup.buildSettingFile;
    // The developer console sits in the loading scene; start-up shows it only when the build
    // settings switch it on.
    if (setup.placeConsole) {
        services.gmCommand = setup.placeConsole(rt);
    } else if (!rt.find("GMCommand")) {
        engine::GameObject& console = rt.createObject("GMCommand");
        console.addComponent<Vexa::GMConsole::GMCommandMobileConsole>();
        rt.dontDestroyOnLoad(console);
        services.gmCommand = &console;
    }
    PlaceLoadingSceneServices(rt, services);

    // The menu music owner lives for the whole application; a later visit places no second one.
    if (!SoundManager::Instance()) {
        engine::GameObject& go = rt.createObject("SoundManager");
        auto& sound = go.addComponent<SoundManager>();
        sound.dataSong = setup.catalogue;
        sound.music = std::make_unique<engine::AudioPlayer>();
        sound.buttonClick = std::make_unique<engine::AudioPlayer>();
        sound.buttonClick->setClip(ButtonClickClip());
    }

    engine::GameObject& canvas = scenes::CreateCanvas(rt, "Canvas").gameObject();
    const engine::Vec2 screen = canvas.getComponent<engine::RectTransform>()->sizeDelta;
    scenes::AddImage(scenes::Widget(canvas, "Background", {0, 0}, screen),
                     scenes::FlatSprite("bg_loading", {0.05f, 0.35f, 0.12f, 1}));
    scenes::AddText(scenes::Widget(canvas, "Title", {0, 200}, {900, 200}), "PitchRun", 120);
    scenes::AddText(scenes::Widget(canvas, "TxtLoading", {0, -300}, {900, 100}), "Loading...", 48);

    rt.createObject("Loadding").addComponent<Loadding>();
}
