// ListSongController: building the list, previews, likes, unlocking and starting a run.
#include "game/screens/list_song_controller.h"

#include "engine/input.h"
#include "engine/platform.h"
#include "engine/texture.h"
#include "engine/ui.h"
#include "game/art/looks.h"
#include "game/content/sample_read_contents.h"
#include "game/run/auto_round.h"
#include "game/screens/audio_options_panel.h"
#include "game/screens/catalogue.h"
#include "game/screens/item_song.h"
#include "game/screens/player_prefs_controller.h"
#include "game/screens/player_songs.h"
#include "game/screens/scene_index.h"
#include "game/screens/service_hooks.h"
#include "game/screens/song.h"
#include "game/screens/song_import_card.h"
#include "game/screens/sound_manager.h"
#include "game/utils/development.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// A null song counts as having no audio, so callers can pass the result of CatalogueSong straight
// in without testing it first.
bool hasAudio(const Song* song) {
    return song && song->audio != nullptr;
}

// A player's song's files are read before it is previewed or played (not at start-up); one
// that fails shows so on its card from then on.
void checkFiles(int song) {
    // Without a sound manager or its song data nothing is read, and the hasAudio test that follows
    // in the callers goes by the song as it already stands.
    if (SoundManager* sound = SoundManager::Instance(); sound && sound->dataSong)
        CheckPlayerSong(*sound->dataSong, song);
}

void sendButtonClick(const std::string& parameter) {
    ServiceHooks::SendEvent("button_click", parameter, "success");
}

// A missing button, or one without an Image, is skipped without a message, so an item template may
// leave a reference unset.
void setSprite(const engine::Ref<engine::Button>& button,
               const ListSongController::SpriteRef& sprite) {
    if (engine::Button* b = button.get())
        if (auto* image = b->getComponent<engine::Image>()) image->sprite = sprite;
}

void setActive(const engine::Ref<engine::GameObject>& go, bool active) {
    if (engine::GameObject* g = go.get()) g->setActive(active);
}

} // namespace

// ---------------------------------------------------------------- start and frame

void ListSongController::start() {
    // This comes before loadSong, because the items it builds read their type, score, like and
    // rank through PlayerPrefsController.
    if (SoundManager* sound = SoundManager::Instance(); sound && sound->dataSong)
        PlayerPrefsController::InitFirstLaunch(*sound->dataSong);
    loadSong();
    if (SoundManager* sound = SoundManager::Instance()) sound->idOldPlaying = -1;
    // The remembered song may be gone (removed, its catalogue damaged, a stored number edited):
    // the first song is chosen instead, so the list has a header and a start its song.
    if (const int remembered = PlayerPrefsController::MusicPlay();
        CatalogueSongs() && !CatalogueSong(remembered)) {
        Development::Log("ListSongController: the remembered song " + std::to_string(remembered) +
                             " is not in the catalogue of " + std::to_string(SongCount()) +
                             " songs; song 0 is chosen instead",
                         LogLevel::Warning);
        // The call with an argument stores the choice and the call without one reads it, so the
        // next read gives 0. With an empty catalogue 0 is stored too, and the title and the
        // preview are then skipped. With no catalogue at all the remembered number is left alone.
        PlayerPrefsController::MusicPlay(0);
    }
    const int chosen = PlayerPrefsController::MusicPlay();
    if (const Song* song = CatalogueSong(chosen))
        if (engine::Text* title = txtShowNameSong.get()) title->text = song->s_Name;
    startRoutine(PreviewChosenSong());
    if (SampleReadContents* loader = SampleReadContents::instance()) {
        loader->Load(fileBin);
        // This is a copy taken as soon as Load returns, so later changes to the loader's bitMusic
        // do not reach it.
        bitOut = loader->bitMusic;
    } else {
        Development::Log("ListSongController: no content loader in the scene", LogLevel::Error);
    }
    // Only earned stars are drawn here: rank 2 sets stars 0 and 1, and star 2 keeps the sprite it
    // came with. ShowHeaderStars, which the automatic preview calls later, sets all three.
    const int rank = PlayerPrefsController::getRankMusic(chosen);
    for (int i = 0; i < 3; ++i)
        if (i < rank)
            if (engine::Image* s = rankUiTop[static_cast<size_t>(i)].get()) s->sprite = starTop;
}

engine::Routine ListSongController::PreviewChosenSong() {
    co_await engine::waitSeconds(kAutoPreviewDelay);
    // The choice is read after the wait, so one stored in the meantime is the one previewed. With
    // an empty catalogue there is no such song and nothing plays.
    const int chosen = PlayerPrefsController::MusicPlay();
    if (CatalogueSong(chosen)) PreviewSong(chosen);
}

// The order matters: ShowImports may rebuild the views and reset firstShown_ to 0, and
// ShowSongsInView then moves them back to the scroll position within the same frame, before the
// damage marks refresh what is shown.
void ListSongController::update() {
    ShowImports();
    ShowSongsInView();
    // A song found damaged as its preview was decoded shows so at once.
    if (SoundManager* sound = SoundManager::Instance();
        sound && sound->dataSong && sound->dataSong->damageMarks != damageSeen_) {
        // The count is remembered first, so the views are refilled once per change and not on each
        // frame.
        damageSeen_ = sound->dataSong->damageMarks;
        for (const auto& view : views_)
            if (engine::GameObject* item = view.get()) setInfoItemSong(*item);
    }
    // From here on the code runs only in a frame where the back key went down; work needed on each
    // frame belongs above this line.
    if (!gameObject().runtime().input().backKeyDown()) return;
    if (AudioOptionsPanel* options = audioOptions.get(); options && options->IsOpen())
        options->Close();
    else
        engine::requestQuit();
}

// ---------------------------------------------------------------- building the list

int ListSongController::SongCount() const {
    // A catalogue that is not there counts as zero songs, which leaves the list with its header
    // and privacy item only.
    const std::vector<Song>* songs = CatalogueSongs();
    return songs ? static_cast<int>(songs->size()) : 0;
}

int ListSongController::LastShownSong() const {
    // With 10 views from song 20 in a catalogue of 100 this is min(30, 100) - 1 = 29. With no
    // songs it is -1, below firstShown_, which callers can read as an empty range.
    return std::min(firstShown_ + static_cast<int>(views_.size()), SongCount()) - 1;
}

engine::GameObject* ListSongController::ItemOfSong(int song) const {
    // The range test also keeps negative numbers away from the unsigned cast below, since
    // firstShown_ is never below 0.
    if (views_.empty() || song < firstShown_ || song > LastShownSong()) return nullptr;
    // Song s lives in view s mod the view count: with 10 views, song 23 is in view 3. The idsong
    // test after it returns none when that view still carries another song.
    engine::GameObject* item = views_[static_cast<size_t>(song) % views_.size()].get();
    auto* info = item ? item->getComponent<ItemSong>() : nullptr;
    return info && info->idsong == song ? item : nullptr;
}

// Rebuilds everything under the content except child 0, the header. Import cards are children as
// well, so they go too and ShowImports must create them again. Positions are left to
// changeSizeScroll at the end.
void ListSongController::loadSong() {
    engine::GameObject* list = content.get();
    if (!list) return;
    engine::Runtime& rt = gameObject().runtime();
    // Old items leave the child list at once (so the new ones take positions 1 ... n) and are
    // destroyed at the end of the frame.
    while (list->childCount() > 1) {
        engine::GameObject& old = list->child(list->childCount() - 1);
        // Detaching is what makes childCount drop; destruction alone waits for the end of the
        // frame, so the loop would not finish without it.
        old.transform().setParent(nullptr);
        rt.destroy(old);
    }
    views_.clear();
    cards_.clear();
    firstShown_ = 0;
    // Enough views to cover the scroll view with one spare item above and below.
    float viewHeight = 1920;
    if (engine::GameObject* view = list->parent())
        if (auto* rect = view->getComponent<engine::RectTransform>())
            viewHeight = rect->sizeDelta.y;
    // With the fallback height of 1920 this is ceil(1920 / 265) = 8, plus 2 spares, so 10 views. A
    // shorter catalogue gets one view per song.
    const int fit = static_cast<int>(std::ceil(viewHeight / kItemHeight)) + 2;
    const int count = std::min(SongCount(), fit);
    for (int i = 0; i < count; ++i) {
        engine::GameObject& item = rt.instantiate(itemSong, list);
        auto* info = item.getComponent<ItemSong>();
        if (!info) continue;
        info->idsong = i;
        // The empty look has to be taken before setInfoItemSong first puts earned stars on an
        // item. It is kept across rebuilds.
        if (!emptyStar_)
            if (engine::Image* star0 = info->rank[0].get()) emptyStar_ = star0->sprite;
        // Listeners are added once, when the view is made. They read idsong at the time of the
        // click, so a recycled view needs no new binding.
        BindItem(item);
        setInfoItemSong(item);
        views_.emplace_back(&item);
    }
    engine::GameObject& privacy = rt.instantiate(policy, list);
    policy_ = &privacy;
    if (auto* button = privacy.getComponentInChildren<engine::Button>(true)) {
        // The listener holds a reference it tests before use, so a click after the controller is
        // gone does nothing.
        engine::Ref<ListSongController> self(this);
        button->onClick.addListener([self] {
            if (self) self->PrivatePolicy();
        });
    }
    changeSizeScroll();
}

// Recycles the views for the current scroll position. It works out the topmost song, starts one
// song earlier as the spare, and refills only the views whose song changed.
void ListSongController::ShowSongsInView() {
    engine::GameObject* list = content.get();
    if (!list || views_.empty()) return;
    const int songs = SongCount();
    const int count = static_cast<int>(views_.size());
    // How far the content is scrolled: its top sits at the view's top edge when not scrolled.
    float scrolled = 0;
    if (auto* rect = list->getComponent<engine::RectTransform>()) {
        float viewHeight = 0;
        if (engine::GameObject* view = list->parent())
            if (auto* viewRect = view->getComponent<engine::RectTransform>())
                viewHeight = viewRect->sizeDelta.y;
        // In a view 1920 high the unscrolled content has y = 960, which gives 0; y = 2285 gives
        // 1325. Pulling the list below its top edge would give a negative value, which is cut to
        // 0.
        scrolled = std::max(0.0f, rect->anchoredPosition().y - viewHeight * 0.5f);
    }
    // For 1325 this is floor((1325 - 600) / 265) = 2. While the header fills the top the value is
    // negative, for example -3 at 0, and the clamp below turns it into 0.
    const int topSong = static_cast<int>(std::floor((scrolled - kHeaderHeight) / kItemHeight));
    // The upper bound keeps the last view on the last song: 100 songs and 10 views stop at 90. The
    // inner max keeps the bounds in order for std::clamp should there be fewer songs than views.
    const int first = std::clamp(topSong - 1, 0, std::max(0, songs - count));
    if (first == firstShown_) return;
    firstShown_ = first;
    for (int song = first; song < first + count && song < songs; ++song) {
        engine::GameObject* item = views_[static_cast<size_t>(song % count)].get();
        auto* info = item ? item->getComponent<ItemSong>() : nullptr;
        // Views already on their song are left alone. Moving from first song 5 to 6 with 10 views
        // changes only view 5, which goes from song 5 to song 15.
        if (!info || info->idsong == song) continue;
        // The number must be set before the two calls below, as both read idsong to decide what to
        // show.
        info->idsong = song;
        setInfoItemSong(*item);
        ShowHighlight(*item);
        // This is the centre of the song's row, the same place changeSizeScroll computes: song 3
        // sits at -(600 + 3.5 * 265) = -1527.5. The two formulas must stay in step.
        if (auto* rect = item->getComponent<engine::RectTransform>())
            rect->setAnchoredPosition(
                {0, -(kHeaderHeight + (static_cast<float>(song) + 0.5f) * kItemHeight)});
    }
}

// Call this once per view. A second call would add a second set of listeners, and one tap on like
// would then toggle twice.
void ListSongController::BindItem(engine::GameObject& item) {
    auto* info = item.getComponent<ItemSong>();
    if (!info) return;
    engine::Ref<ListSongController> self(this);
    engine::Ref<engine::GameObject> target(&item);
    auto bind = [&](const engine::Ref<engine::Button>& button,
                    void (ListSongController::*action)(engine::GameObject&)) {
        if (engine::Button* b = button.get())
            b->onClick.addListener([self, target, action] {
                if (self && target) ((*self).*action)(*target);
            });
    };
    bind(info->btnPlayMusic, &ListSongController::btnPlayMusicClick);
    bind(info->btnBgSong, &ListSongController::btnPlayMusicClick);
    bind(info->btnLike, &ListSongController::btnLikeClick);
    bind(info->btnPlayGame, &ListSongController::btnPlayClick);
}

// Sizes the content and places each child by its computed row, not by its order among the
// children. It must run after any change in the number of songs or cards.
void ListSongController::changeSizeScroll() {
    engine::GameObject* list = content.get();
    if (!list) return;
    const float songs = static_cast<float>(SongCount());
    const float rows = songs + static_cast<float>(cards_.size());
    if (auto* rect = list->getComponent<engine::RectTransform>()) {
        // Ten songs and two cards give 12 * 265 + 862 = 4042. The pivot at the top edge makes
        // added rows extend the content downwards, so what is on screen does not shift.
        rect->sizeDelta = {kContentWidth, rows * kItemHeight + kFixedHeight};
        rect->pivot = {0.5f, 1.0f};
    }
    // The list grows downwards from the top: the header, the songs (each view at its song's
    // place), the cards of songs being made, then the privacy item.
    const auto place = [](engine::GameObject& child, float top, float height) {
        if (auto* rect = child.getComponent<engine::RectTransform>())
            rect->setAnchoredPosition({0, -(top + height * 0.5f)});
    };
    if (list->childCount() > 0) place(list->child(0), 0, kHeaderHeight);
    // Rows come from idsong and not from the position in views_, because recycling breaks the
    // match between the two.
    for (const auto& view : views_)
        if (engine::GameObject* item = view.get())
            if (auto* info = item->getComponent<ItemSong>())
                place(*item, kHeaderHeight + static_cast<float>(info->idsong) * kItemHeight,
                      kItemHeight);
    for (size_t i = 0; i < cards_.size(); ++i)
        if (engine::GameObject* card = cards_[i].get())
            place(*card, kHeaderHeight + (songs + static_cast<float>(i)) * kItemHeight,
                  kItemHeight);
    // In the example of ten songs and two cards the privacy item starts at 600 + 12 * 265 = 3780
    // and is 262 high, so it ends exactly at the content height of 4042.
    if (engine::GameObject* privacy = policy_.get())
        place(*privacy, kHeaderHeight + rows * kItemHeight, kPolicyHeight);
}

// ---------------------------------------------------------------- songs being made

void ListSongController::ShowImports() {
    SongImporter* importer = SongImporter::Instance();
    engine::GameObject* list = content.get();
    if (!importer || !list) return;
    bool resized = false;
    if (importer->CatalogueVersion() != importsSeen_) {
        importsSeen_ = importer->CatalogueVersion();
        loadSong(); // the made songs are the catalogue's last ones now
        // loadSong fills in the new views but does not mark the previewed song, so the highlight
        // and the spinning disc are restored here.
        for (const auto& view : views_)
            if (engine::GameObject* item = view.get()) ShowHighlight(*item);
        resized = true;
    }
    const auto& jobs = importer->Jobs();
    engine::Runtime& rt = gameObject().runtime();
    // Cards are matched to jobs by position and refilled below, so it does not matter which job
    // has gone: dropping the last card is enough.
    while (cards_.size() > jobs.size()) {
        if (engine::GameObject* card = cards_.back().get()) {
            card->transform().setParent(nullptr);
            rt.destroy(*card);
        }
        cards_.pop_back();
        resized = true;
    }
    while (cards_.size() < jobs.size()) {
        engine::GameObject& card = rt.instantiate(importCard, list);
        if (auto* c = card.getComponent<SongImportCard>()) {
            // The listener reads the card's job when clicked, not when bound, because the same
            // card may stand for another job once an earlier one leaves the list.
            engine::Ref<SongImportCard> self(c);
            if (engine::Button* dismiss = c->btnDismiss.get())
                dismiss->onClick.addListener([self] {
                    if (!self) return;
                    if (SongImporter* i = SongImporter::Instance()) i->Dismiss(self->job);
                });
        }
        cards_.emplace_back(&card);
        resized = true;
    }
    // The two loops above have made both lists equally long, so indexing cards_ by job is valid.
    // This runs on each frame to follow the progress.
    for (size_t i = 0; i < jobs.size(); ++i)
        if (engine::GameObject* card = cards_[i].get()) FillImportCard(*card, jobs[i]);
    // Refilling a card never changes the layout, so placing is done only when rows were added or
    // removed.
    if (resized) changeSizeScroll();
}

void ListSongController::FillImportCard(engine::GameObject& card, const SongImporter::Job& job) {
    auto* c = card.getComponent<SongImportCard>();
    if (!c) return;
    c->job = job.id;
    const bool failed = job.state == SongImporter::State::Failed;
    if (engine::Text* name = c->txtName.get())
        name->text = kPlayerSongMark + job.file.filename().string();
    std::string status;
    switch (job.state) {
    case SongImporter::State::Waiting:
        status = "Waiting to be made";
        break;
    case SongImporter::State::Making:
    case SongImporter::State::Made:
        // Adding 0.5 before the cast rounds to the nearest percent: a share of 0.456 becomes 46.1
        // and shows as 46%.
        status = SongImporter::StepLabel(job.step) + "... " +
                 std::to_string(static_cast<int>(job.share * 100 + 0.5)) + "%";
        break;
    case SongImporter::State::Failed:
        // The card names its file already: the message says the rest with the file's name
        // alone in place of its whole path.
        status = job.message;
        for (size_t at;
             !job.file.empty() && (at = status.find(job.file.string())) != std::string::npos;)
            status.replace(at, job.file.string().size(), job.file.filename().string());
        break;
    }
    if (engine::Text* text = c->txtStatus.get()) {
        text->text = status;
        text->fontSize = failed ? 28 : 34;
        text->color = failed ? kFailedText : engine::Color{0.85f, 0.9f, 0.95f, 1};
        // A message takes the bar's room as well, in up to four lines.
        if (auto* rect = text->gameObject().getComponent<engine::RectTransform>()) {
            rect->sizeDelta = failed ? engine::Vec2{640, 150} : engine::Vec2{640, 60};
            rect->setAnchoredPosition(failed ? engine::Vec2{0, -40} : engine::Vec2{0, -5});
        }
    }
    if (engine::Image* fill = c->barFill.get()) fill->setFillAmount(static_cast<float>(job.share));
    setActive(c->bar, !failed);
    if (engine::GameObject* disc = c->disc.get())
        if (auto* spin = disc->getComponent<art::Spin>())
            spin->degreesPerSecond = job.state == SongImporter::State::Making ? 180.0f : 0.0f;
    // Only failed jobs offer the dismiss button. As this runs on each frame, the state is compared
    // first and setActive is called only on a change.
    if (engine::Button* dismiss = c->btnDismiss.get())
        if (dismiss->gameObject().activeSelf() != failed) dismiss->gameObject().setActive(failed);
    if (engine::Image* bg = c->background.get()) bg->sprite = failed ? spCardFailed : spCardMaking;
}

// Fills a view from its idsong, the catalogue and the stored preferences. Views are recycled, so a
// look set for one kind of song must also be set for the other, or the previous song's look would
// remain.
void ListSongController::setInfoItemSong(engine::GameObject& item) {
    auto* info = item.getComponent<ItemSong>();
    if (!info) return;
    const int id = info->idsong;
    const Song* song = CatalogueSong(id);
    if (!song) return;
    if (PlayerPrefsController::getTypeMusic(id) == TypeSong::Default) {
        setSprite(info->btnPlayMusic, spCD);
        setSprite(info->btnPlayGame, spBtnPlay);
        setSprite(info->btnBgSong, spBgSongChose);
        setActive(info->groupStar, true);
        setActive(info->txtViewVideo, false);
    } else {
        setSprite(info->btnPlayMusic, spCdRewars);
        setSprite(info->btnPlayGame, spBtnRewars);
        setActive(info->groupStar, false);
        setActive(info->txtViewVideo, true);
        setSprite(info->btnBgSong, spBgSongVideo);
    }
    if (engine::Text* name = info->txtName.get()) name->text = ListTitle(*song);
    if (engine::Text* score = info->txtScore.get())
        score->text = std::to_string(PlayerPrefsController::getHigScoreMusic(id));
    setSprite(info->btnLike, PlayerPrefsController::getLikeMusic(id) ? spHeartLike : spHeartNolike);
    // A recycled view may have shown an unplayable song, or more stars, before. A song that
    // cannot be played keeps its title, says why under it, and its play button is disabled.
    const bool playable = hasAudio(song) && song->unplayable.empty();
    if (engine::Text* lock = info->txtLock.get()) {
        lock->gameObject().setActive(!playable);
        lock->text = song->damaged ? kTxtDamaged : kTxtNoAudio;
    }
    if (engine::Button* play = info->btnPlayGame.get()) {
        // A locked song with audio stays tappable, since that tap is what offers the rewarded
        // video in btnPlayClick.
        play->interactable = playable;
        if (auto* face = play->getComponent<engine::Image>())
            face->color = playable ? engine::Color{1, 1, 1, 1} : kDisabledTint;
    }
    // This must follow the free or locked branch above, which has just switched one of the two on;
    // an unplayable song shows neither stars nor the video label.
    if (!playable) {
        setActive(info->txtViewVideo, false);
        setActive(info->groupStar, false);
    }
    const int rank = PlayerPrefsController::getRankMusic(id);
    for (int i = 0; i < static_cast<int>(info->rank.size()); ++i)
        if (engine::Image* s = info->rank[static_cast<size_t>(i)].get()) {
            // A star that is already empty is left untouched, which also keeps the size the
            // template gave it. With rank 2, stars 0 and 1 are filled, and star 2 is reset only if
            // it was filled before.
            if (i >= rank && s->sprite == emptyStar_) continue;
            s->sprite = i < rank ? star : emptyStar_;
            s->setNativeSize();
        }
}

// ---------------------------------------------------------------- controls

void ListSongController::ShowHeaderStars(int idsong) {
    // Unlike the loop in start, this sets unearned stars as well, so going from a song of rank 3
    // to one of rank 1 clears two.
    const int rank = PlayerPrefsController::getRankMusic(idsong);
    for (int i = 0; i < 3; ++i)
        if (engine::Image* s = rankUiTop[static_cast<size_t>(i)].get())
            s->sprite = i < rank ? starTop : NostarTop;
}

void ListSongController::btnPlayMusicClick(engine::GameObject& item) {
    if (auto* info = item.getComponent<ItemSong>()) PreviewSong(info->idsong);
}

void ListSongController::ShowHighlight(engine::GameObject& item) {
    auto* info = item.getComponent<ItemSong>();
    if (!info) return;
    // indexOldRound holds the song number plus 1, so 0 matches no item, not even song 0.
    const bool previewed = info->idsong + 1 == indexOldRound;
    if (engine::Button* disc = info->btnPlayMusic.get()) {
        if (auto* spinner = disc->getComponent<AutoRound>()) spinner->isRound = previewed;
        // A disc that stops is turned back upright; otherwise it would keep the angle at which it
        // stopped, even on a view recycled for another song.
        if (!previewed) disc->transform().setLocalRotation({});
    }
    if (engine::Button* play = info->btnPlayGame.get())
        if (play->gameObject().childCount() > 0) play->gameObject().child(0).setActive(previewed);
}

void ListSongController::PreviewSong(int songId) {
    sendButtonClick("btnPlayMusicClick_idsong_" + std::to_string(songId));
    idSongPlay = songId;
    // The files are checked before the song is looked up and tested, so the decision to play uses
    // the result of the check.
    checkFiles(idSongPlay);
    const Song* song = CatalogueSong(idSongPlay);
    if (hasAudio(song)) {
        // With nothing previewed yet this gives 0, and refreshing item 0 then does no harm because
        // ShowHighlight works from indexOldRound.
        const int previous = indexOldRound == 0 ? 0 : indexOldRound - 1;
        // This must change before either ShowHighlight call. Going from song 4 to song 7 sets it
        // to 8: item 4 compares 5 with 8 and goes dark, item 7 compares 8 with 8 and lights up.
        indexOldRound = idSongPlay + 1;
        // The item previewed before loses its highlight (when it is shown at all).
        if (previous != idSongPlay)
            if (engine::GameObject* old = ItemOfSong(previous)) ShowHighlight(*old);
        if (SoundManager* sound = SoundManager::Instance()) sound->PlayMusic(idSongPlay, true);
        if (engine::Text* title = txtShowNameSong.get()) title->text = song->s_Name;
        if (engine::GameObject* item = ItemOfSong(idSongPlay)) ShowHighlight(*item);
    }
    // The stars follow the tapped song even when it has no audio, while the title, the music and
    // the highlight stay with the earlier one.
    ShowHeaderStars(idSongPlay);
}

void ListSongController::btnPlayClick(engine::GameObject& item) {
    auto* info = item.getComponent<ItemSong>();
    if (!info) return;
    idSongPlay = info->idsong;
    checkFiles(idSongPlay);
    if (hasAudio(CatalogueSong(idSongPlay))) {
        if (PlayerPrefsController::getTypeMusic(idSongPlay) == TypeSong::Default) {
            // The choice is stored before playGame, which takes no song number of its own.
            PlayerPrefsController::MusicPlay(idSongPlay);
            playGame();
        } else {
            // A locked song does not start here. Completing the video only unlocks it through
            // activeSong, and the player taps play again to start the run.
            engine::Ref<ListSongController> self(this);
            ServiceHooks::RewardVideo(
                [self] {
                    if (self) self->OnCompleteVideoAds();
                },
                [self] {
                    if (self) self->onCompleteFailed();
                });
        }
    }
    ShowHeaderStars(idSongPlay);
    sendButtonClick("btnPlayClick");
}

void ListSongController::btnCenterClick() {
    sendButtonClick("btnCenterClick");
    // No choice is stored by this button, so MusicPlay stays as it was.
    playGame();
}

void ListSongController::playGame() {
    if (SoundManager* sound = SoundManager::Instance()) sound->StopMusic();
    startRoutine(LoadRunScene());
}

engine::Routine ListSongController::LoadRunScene() {
    // The panel is switched on before the wait so that it is visible during the delay; the scene
    // change comes only afterwards.
    setActive(panelLoadding, true);
    co_await engine::waitSeconds(kLoadDelay);
    gameObject().runtime().loadScene(kSceneRun);
}

void ListSongController::btnLikeClick(engine::GameObject& item) {
    auto* info = item.getComponent<ItemSong>();
    if (!info) return;
    idSongPlay = info->idsong;
    const Song* song = CatalogueSong(idSongPlay);
    if (!song) return;
    const bool liked = PlayerPrefsController::getLikeMusic(song->id);
    PlayerPrefsController::setLikeMusic(song->id, liked ? 0 : 1);
    // liked still holds the state from before the toggle, so the sprites look swapped: a song that
    // was liked has just been stored as 0 and gets the empty heart.
    setSprite(info->btnLike, liked ? spHeartNolike : spHeartLike);
}

void ListSongController::activeSong() {
    // The type is stored first because setInfoItemSong reads it back to choose the free look. If
    // the song is scrolled out of reach there is no view to refresh, and it gets the new look when
    // a view next takes it.
    PlayerPrefsController::setTypeMusic(idSongPlay, TypeSong::Default);
    if (engine::GameObject* item = ItemOfSong(idSongPlay)) setInfoItemSong(*item);
}

void ListSongController::OnCompleteVideoAds() {
    activeSong();
}

void ListSongController::onCompleteFailed() {
    // Nothing is stored, so the song stays locked and its play button offers the video again.
    Development::Log("onCompleteFailed");
}

std::string ListSongController::ShippedPrivacyPolicyUrl() {
    return engine::fileUrl(DataSong::ShippedFile().parent_path() / "privacy-policy.html");
}

void ListSongController::PrivatePolicy() {
    engine::openUrl(privacyPolicyUrl);
}
