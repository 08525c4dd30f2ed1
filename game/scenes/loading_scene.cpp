// The loading scene (build index 0): services, menu music and catalogue, the title, the timer.
#include "engine/runtime.h"
#include "engine/ui.h"
#include "game/art/looks.h"
#include "game/art/sprites.h"
#include "game/console/gm_command_mobile_console.h"
#include "game/scenes/game_scenes.h"
#include "game/scenes/ui_build.h"
#include "game/screens/loadding.h"
#include "game/screens/song_import.h"
#include "game/screens/sound_effects.h"
#include "game/screens/sound_manager.h"
#include "game/services/loading_scene_services.h"

namespace {

// The importer of dropped files lives for the whole application, on a canvas of its own above
// the scenes, where its notice shows when a file is dropped outside the song list.
void PlaceSongImporter(engine::Runtime& rt, const GameSceneSetup& setup) {
    engine::Canvas& canvas =
        scenes::CreateCanvas(rt, "SongImporter", SongImporter::kNoticeSortingOrder);
    engine::GameObject& root = canvas.gameObject();
    auto& importer = root.addComponent<SongImporter>();
    importer.maker = setup.makeSong;
    importer.dataDir = setup.dataDir;
    engine::GameObject& panel = scenes::Widget(root, "Notice", {0, 700}, {960, 200});
    scenes::AddImage(
        panel, art::PanelSprite({0.06f, 0.1f, 0.16f, 0.96f}, art::palette::kGold, 480, 100, 24));
    engine::Text& text = scenes::AddText(scenes::Widget(panel, "Text", {0, 0}, {880, 170}), "", 40);
    text.horizontalOverflow = engine::HorizontalWrapMode::Wrap;
    panel.setActive(false);
    importer.notice = &panel;
    importer.noticeText = &text;
}

} // namespace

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

    if (!SongImporter::Instance()) PlaceSongImporter(rt, setup);

    engine::GameObject& canvas = scenes::CreateCanvas(rt, "Canvas").gameObject();
    const engine::Vec2 screen = canvas.getComponent<engine::RectTransform>()->sizeDelta;
    scenes::AddImage(scenes::Widget(canvas, "Background", {0, 0}, screen),
                     art::PitchBackground({0.04f, 0.22f, 0.1f, 1}, {0.1f, 0.45f, 0.2f, 1}));
    scenes::AddImage(scenes::Widget(canvas, "Logo", {0, 420}, {260, 260}), art::BallSprite(256));
    scenes::AddText(scenes::Widget(canvas, "Title", {0, 200}, {900, 200}), "PitchRun", 120,
                    scenes::kBoldFont);
    scenes::AddText(scenes::Widget(canvas, "TxtLoading", {0, -300}, {900, 100}), "Loading...", 48);
    // The bar fills over the loading timer's wait (three seconds, see Loadding).
    engine::GameObject& bar = scenes::Widget(canvas, "ProgressBar", {0, -420}, {720, 44});
    scenes::AddImage(bar, art::BarSprite({0.02f, 0.08f, 0.04f, 0.9f}, 360, 22));
    engine::GameObject& fill = scenes::Widget(bar, "Fill", {0, 0}, {720, 44});
    engine::Image& fillImage = scenes::AddImage(fill, art::BarSprite(art::palette::kGold, 360, 22));
    fillImage.type = engine::ImageType::Filled;
    auto& progress = bar.addComponent<art::FillOverTime>();
    progress.image = &fillImage;
    progress.label =
        &scenes::AddText(scenes::Widget(bar, "Percent", {0, -70}, {300, 60}), "0%", 36);
    progress.seconds = Loadding::kDelaySeconds;

    rt.createObject("Loadding").addComponent<Loadding>();
}
