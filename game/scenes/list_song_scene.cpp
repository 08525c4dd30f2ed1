// The song list scene (build index 1, "ListSong").
#include "engine/runtime.h"
#include "engine/ui.h"
#include "game/art/looks.h"
#include "game/art/sprites.h"
#include "game/content/sample_read_contents.h"
#include "game/run/auto_round.h"
#include "game/scenes/audio_options_build.h"
#include "game/scenes/game_scenes.h"
#include "game/scenes/ui_build.h"
#include "game/screens/audio_options_panel.h"
#include "game/screens/fps_show.h"
#include "game/screens/item_song.h"
#include "game/screens/list_song_controller.h"
#include "game/screens/scroll_drag.h"
#include "game/screens/song_import_card.h"

namespace {

using scenes::AddButton;
using scenes::AddImage;
using scenes::AddText;
using scenes::FlatSprite;
using scenes::Widget;

// Parts of an item are placed from its centre, so 1040 gives x from -520 to 520. The disc takes
// -500 to -320 and the play button 300 to 500, which leaves a margin of 20 at both ends.
constexpr float kItemWidth = 1040;

// Pictures of the list. Free songs are green, songs to unlock by a video orange.
struct ListArt {
    ListSongController::SpriteRef btnPlay =
        art::Named(art::ButtonSprite(art::palette::kGreen, art::Icon::Play, 100, 65), "btn_play");
    ListSongController::SpriteRef btnRewars = art::Named(
        art::ButtonSprite(art::palette::kOrange, art::Icon::Video, 100, 65), "btn_play_video");
    ListSongController::SpriteRef cd = art::Named(art::DiscSprite(art::palette::kGreen), "cd");
    ListSongController::SpriteRef cdRewars =
        art::Named(art::DiscSprite(art::palette::kOrange), "cd_video");
    ListSongController::SpriteRef heartLike = art::Named(art::HeartSprite(true), "heart_like");
    ListSongController::SpriteRef heartNolike = art::Named(art::HeartSprite(false), "heart_nolike");
    ListSongController::SpriteRef bgChose = art::Named(
        art::PanelSprite({0.08f, 0.2f, 0.16f, 0.95f}, {0.2f, 0.65f, 0.4f, 1}, 520, 122, 24),
        "bg_song");
    ListSongController::SpriteRef bgVideo = art::Named(
        art::PanelSprite({0.24f, 0.14f, 0.06f, 0.95f}, art::palette::kOrange, 520, 122, 24),
        "bg_song_video");
    ListSongController::SpriteRef star =
        art::Named(art::StarSprite(art::palette::kGold, 48), "star");
    ListSongController::SpriteRef starTop =
        art::Named(art::StarSprite(art::palette::kGold, 96), "star_top");
    ListSongController::SpriteRef nostarTop =
        art::Named(art::StarSprite({1, 1, 1, 0.35f}, 96, false), "nostar_top");
    ListSongController::SpriteRef highlight =
        art::Named(art::GlowSprite(art::palette::kGold, 110, 75), "play_highlight");
    ListSongController::SpriteRef starEmpty =
        art::Named(art::StarSprite({1, 1, 1, 0.35f}, 48, false), "star_empty");
    // The card of a song being made from a dropped file: navy with a gold edge, red when the
    // file cannot be made into a song.
    ListSongController::SpriteRef bgMaking =
        art::Named(art::PanelSprite({0.06f, 0.1f, 0.2f, 0.95f}, art::palette::kGold, 520, 122, 24),
                   "bg_song_making");
    ListSongController::SpriteRef bgFailed =
        art::Named(art::PanelSprite({0.2f, 0.06f, 0.08f, 0.95f}, art::palette::kRed, 520, 122, 24),
                   "bg_song_failed");
};

// A text laid from the left of its rectangle.
engine::Text& leftText(engine::Text& t) {
    // Hands back its argument so that it can wrap an AddText call inside a larger expression.
    t.alignment = engine::TextAnchor::MiddleLeft;
    return t;
}

// One song's item: background, disc, title (or lock text), score, rank stars, the watch-a-video
// label, like and play buttons. Later children lie above earlier ones for touches.
void BuildItemSong(engine::GameObject& root, const ListArt& art) {
    auto& rootRect = root.addComponent<engine::RectTransform>();
    rootRect.sizeDelta = {kItemWidth, ListSongController::kItemHeight};
    auto& item = root.addComponent<ItemSong>();
    item.btnBgSong = &AddButton(Widget(root, "BgSong", {0, 0}, {kItemWidth, 245}), art.bgChose);
    engine::GameObject& disc = Widget(root, "Disc", {-410, 0}, {180, 180});
    item.btnPlayMusic = &AddButton(disc, art.cd);
    disc.addComponent<AutoRound>();
    item.txtName = &leftText(
        AddText(Widget(root, "TxtName", {-60, 55}, {520, 70}), "", 44, scenes::kBoldFont));
    item.txtName->horizontalOverflow = engine::HorizontalWrapMode::Ellipsis;
    // Why a song cannot be played, on the row of its stars under the title and score; the label
    // starts right of its padlock, which sits where the title begins.
    engine::GameObject& lock = Widget(root, "TxtLock", {-50, -75}, {440, 50});
    item.txtLock = &leftText(AddText(lock, ListSongController::kTxtNoAudio, 32, scenes::kBoldFont));
    item.txtLock->color = art::palette::kGrey;
    AddImage(Widget(lock, "LockIcon", {-248, 0}, {40, 40}),
             art::IconSprite(art::Icon::Lock, art::palette::kGrey));
    lock.setActive(false);
    item.txtScore = &leftText(AddText(Widget(root, "TxtScore", {-60, -10}, {520, 50}), "0", 36));
    item.txtScore->color = {0.85f, 0.9f, 0.95f, 1};
    engine::GameObject& group = Widget(root, "GroupStar", {-160, -75}, {200, 50});
    item.groupStar = &group;
    for (int i = 0; i < 3; ++i)
        item.rank[static_cast<size_t>(i)] =
            &AddImage(Widget(group, "Star" + std::to_string(i),
                             {-60.0f + 60.0f * static_cast<float>(i), 0}, {48, 48}),
                      art.starEmpty);
    engine::GameObject& video = Widget(root, "TxtViewVideo", {-60, -75}, {520, 50});
    item.txtViewVideo = &video;
    leftText(AddText(video, "WATCH A VIDEO TO UNLOCK", 30)).color = art::palette::kOrange;
    video.setActive(false);
    item.btnLike = &AddButton(Widget(root, "BtnLike", {230, 0}, {110, 110}), art.heartNolike);
    engine::GameObject& play = Widget(root, "BtnPlayGame", {400, 0}, {200, 130});
    item.btnPlayGame = &AddButton(play, art.btnPlay);
    engine::GameObject& highlight = Widget(play, "Highlight", {0, 0}, {220, 150});
    AddImage(highlight, art.highlight);
    highlight.setActive(false);
}

// The card of a song being made: background, a spinning disc, the title to be, the step (or the
// message why the file cannot be made into a song), the progress bar and the dismiss button.
void BuildImportCard(engine::GameObject& root, const ListArt& art) {
    auto& rootRect = root.addComponent<engine::RectTransform>();
    rootRect.sizeDelta = {kItemWidth, ListSongController::kItemHeight};
    auto& card = root.addComponent<SongImportCard>();
    card.background = &AddImage(Widget(root, "Bg", {0, 0}, {kItemWidth, 245}), art.bgMaking, true);
    engine::GameObject& disc = Widget(root, "Disc", {-410, 0}, {180, 180});
    AddImage(disc, art::DiscSprite(art::palette::kGold));
    auto& spin = disc.addComponent<art::Spin>();
    spin.axis = {0, 0, -1};
    spin.degreesPerSecond = 180;
    card.disc = &disc;
    card.txtName = &leftText(
        AddText(Widget(root, "TxtName", {-60, 70}, {520, 70}), "", 44, scenes::kBoldFont));
    card.txtName->horizontalOverflow = engine::HorizontalWrapMode::Ellipsis;
    card.txtStatus = &leftText(AddText(Widget(root, "TxtStatus", {0, -5}, {640, 60}), "", 34));
    card.txtStatus->color = {0.85f, 0.9f, 0.95f, 1};
    card.txtStatus->horizontalOverflow = engine::HorizontalWrapMode::Wrap;
    engine::GameObject& bar = Widget(root, "Bar", {0, -75}, {640, 36});
    AddImage(bar, art::BarSprite({0.02f, 0.05f, 0.1f, 0.9f}, 320, 18));
    engine::Image& fill = AddImage(Widget(bar, "Fill", {0, 0}, {640, 36}),
                                   art::BarSprite(art::palette::kGold, 320, 18));
    fill.type = engine::ImageType::Filled;
    fill.setFillAmount(0);
    card.bar = &bar;
    card.barFill = &fill;
    engine::GameObject& dismiss = Widget(root, "BtnDismiss", {430, 60}, {110, 110});
    card.btnDismiss =
        &AddButton(dismiss, art::ButtonSprite(art::palette::kGrey, art::Icon::Close, 55, 55));
    dismiss.setActive(false);
}

// Builds the last kind of list item, a button with a label of the same size over it. It needs no
// shared pictures, and no click listener is added here.
void BuildPolicyItem(engine::GameObject& root) {
    auto& rect = root.addComponent<engine::RectTransform>();
    rect.sizeDelta = {kItemWidth, ListSongController::kPolicyHeight};
    engine::GameObject& button = Widget(root, "BtnPrivacyPolicy", {0, 0}, {600, 120});
    AddButton(button, art::ButtonSprite(art::palette::kPurple, art::Icon::None, 300, 60));
    AddText(Widget(button, "Label", {0, 0}, {600, 120}), "Privacy policy", 40);
}

} // namespace

void BuildListSongScene(engine::Runtime& rt, const GameSceneSetup& setup) {
    // The loader registers itself at its start, before the list's start step needs it.
    rt.createObject("SampleReadContents").addComponent<SampleReadContents>();

    auto art = std::make_shared<ListArt>();
    engine::GameObject& canvas = scenes::CreateCanvas(rt, "Canvas").gameObject();
    const engine::Vec2 screen = canvas.getComponent<engine::RectTransform>()->sizeDelta;
    AddImage(Widget(canvas, "Background", {0, 0}, screen),
             art::PitchBackground({0.03f, 0.16f, 0.08f, 1}, {0.07f, 0.3f, 0.15f, 1}));

    // Scroll view over the whole screen; the content hangs from its top edge.
    engine::GameObject& view = Widget(canvas, "ScrollView", {0, 0}, screen);
    engine::GameObject& content =
        Widget(view, "Content", {0, screen.y / 2},
               {ListSongController::kContentWidth, ListSongController::kFixedHeight});
    content.getComponent<engine::RectTransform>()->pivot = {0.5f, 1.0f};
    auto& scroll = view.addComponent<engine::ScrollRect>();
    scroll.content = content.getComponent<engine::RectTransform>();
    view.addComponent<ScrollDrag>();

    // Content child 0: the header.
    engine::GameObject& header =
        Widget(content, "Header", {0, -ListSongController::kHeaderHeight / 2},
               {ListSongController::kContentWidth, ListSongController::kHeaderHeight});
    // The title stays clear of the gear button in the corner above it.
    engine::Text& title =
        AddText(Widget(header, "TxtShowNameSong", {0, 170}, {720, 120}), "", 64, scenes::kBoldFont);
    title.horizontalOverflow = engine::HorizontalWrapMode::Ellipsis;
    std::array<engine::Ref<engine::Image>, 3> rankTop;
    for (int i = 0; i < 3; ++i)
        rankTop[static_cast<size_t>(i)] =
            &AddImage(Widget(header, "RankTop" + std::to_string(i),
                             {-120.0f + 120.0f * static_cast<float>(i), 40}, {96, 96}),
                      art->nostarTop);
    engine::GameObject& center = Widget(header, "BtnCenterPlay", {0, -140}, {420, 160});
    engine::Button& centerButton =
        AddButton(center, art::ButtonSprite(art::palette::kGreen, art::Icon::Play, 210, 80, true));
    scenes::AddCaption(center, "PLAY", {420, 160}, true);

    // The gear button in the top right corner opens the sound options. It floats above the list
    // and below the loading panel and the options themselves.
    engine::GameObject& gear = Widget(canvas, "BtnOptions", {440, 860}, {140, 140});
    engine::Button& gearButton =
        AddButton(gear, art::ButtonSprite(art::palette::kNavy, art::Icon::Gear, 70, 70));

    // The loading panel covers the screen (and its touches) before the run loads.
    engine::GameObject& loading = Widget(canvas, "PanelLoadding", {0, 0}, screen);
    AddImage(loading, FlatSprite("panel_loading", {0, 0, 0, 0.85f}), true);
    AddText(Widget(loading, "TxtLoading", {0, -140}, {900, 120}), "Loading...", 64);
    engine::GameObject& spinner = Widget(loading, "Spinner", {0, 40}, {160, 160});
    AddImage(spinner, art::SpinnerSprite(art::palette::kWhite));
    auto& spin = spinner.addComponent<art::Spin>();
    spin.axis = {0, 0, -1};
    spin.degreesPerSecond = 270;
    loading.setActive(false);

    // Frame-rate displays for testers, off unless switched on.
    engine::GameObject& fps = Widget(canvas, "FPS", {-400, 900}, {260, 60});
    AddText(fps, "", 28);
    fps.addComponent<showFPS>();
    fps.addComponent<FPSShow>();
    fps.setActive(false);

    AudioOptionsPanel& options = BuildAudioOptionsPanel(canvas);
    engine::Ref<AudioOptionsPanel> optionsRef(&options);
    gearButton.onClick.addListener([optionsRef] {
        if (optionsRef) optionsRef->Open();
    });

    engine::GameObject& go = rt.createObject("ListSongController");
    auto& list = go.addComponent<ListSongController>();
    list.content = &content;
    list.itemSong = {"ItemSong", [art](engine::GameObject& root) { BuildItemSong(root, *art); }};
    list.policy = {"PrivacyPolicy", [](engine::GameObject& root) { BuildPolicyItem(root); }};
    list.importCard = {"SongImportCard",
                       [art](engine::GameObject& root) { BuildImportCard(root, *art); }};
    rt.prebuildTemplate(list.itemSong); // the list's start makes its items from them
    rt.prebuildTemplate(list.policy);
    list.txtShowNameSong = &title;
    list.panelLoadding = &loading;
    list.rankUiTop = rankTop;
    list.spBtnPlay = art->btnPlay;
    list.spBtnRewars = art->btnRewars;
    list.spCD = art->cd;
    list.spCdRewars = art->cdRewars;
    list.spHeartLike = art->heartLike;
    list.spHeartNolike = art->heartNolike;
    list.spBgSongChose = art->bgChose;
    list.spBgSongVideo = art->bgVideo;
    list.spCardMaking = art->bgMaking;
    list.spCardFailed = art->bgFailed;
    list.star = art->star;
    list.starTop = art->starTop;
    list.NostarTop = art->nostarTop;
    list.fileBin = setup.fileBin;
    list.audioOptions = optionsRef;
    engine::Ref<ListSongController> self(&list);
    centerButton.onClick.addListener([self] {
        if (self) self->btnCenterClick();
    });
}
