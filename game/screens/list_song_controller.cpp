// ListSongController: building the list, previews, likes, unlocking and starting a run.
#include "game/screens/list_song_controller.h"

#include "engine/input.h"
#include "engine/platform.h"
#include "engine/texture.h"
#include "engine/ui.h"
#include "game/content/sample_read_contents.h"
#include "game/run/auto_round.h"
#include "game/screens/catalogue.h"
#include "game/screens/item_song.h"
#include "game/screens/player_prefs_controller.h"
#include "game/screens/player_songs.h"
#include "game/screens/scene_index.h"
#include "game/screens/service_hooks.h"
#include "game/screens/sound_manager.h"
#include "game/utils/development.h"

#include <string>
#include <vector>

namespace {

bool hasAudio(const Song* song) {
    return song && song->audio != nullptr;
}

void sendButtonClick(const std::string& parameter) {
    ServiceHooks::SendEvent("button_click", parameter, "success");
}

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
    if (SoundManager* sound = SoundManager::Instance(); sound && sound->dataSong)
        PlayerPrefsController::InitFirstLaunch(*sound->dataSong);
    loadSong();
    if (SoundManager* sound = SoundManager::Instance()) sound->idOldPlaying = -1;
    const int chosen = PlayerPrefsController::MusicPlay();
    if (const Song* song = CatalogueSong(chosen))
        if (engine::Text* title = txtShowNameSong.get()) title->text = song->s_Name;
    startRoutine(PreviewChosenSong());
    if (SampleReadContents* loader = SampleReadContents::instance()) {
        loader->Load(fileBin);
        bitOut = loader->bitMusic;
    } else {
        Development::Log("ListSongController: no content loader in the scene", LogLevel::Error);
    }
    const int rank = PlayerPrefsController::getRankMusic(chosen);
    for (int i = 0; i < 3; ++i)
        if (i < rank)
            if (engine::Image* s = rankUiTop[static_cast<size_t>(i)].get()) s->sprite = starTop;
}

engine::Routine ListSongController::PreviewChosenSong() {
    co_await engine::waitSeconds(kAutoPreviewDelay);
    if (engine::GameObject* item = ItemAt(PlayerPrefsController::MusicPlay() + 1))
        btnPlayMusicClick(*item);
}

void ListSongController::update() {
    if (gameObject().runtime().input().backKeyDown()) engine::requestQuit();
}

// ---------------------------------------------------------------- building the list

engine::GameObject* ListSongController::ItemAt(int childIndex) const {
    engine::GameObject* list = content.get();
    if (!list || childIndex < 1 || childIndex >= list->childCount()) return nullptr;
    engine::GameObject& item = list->child(childIndex);
    return item.getComponent<ItemSong>() ? &item : nullptr;
}

void ListSongController::loadSong() {
    engine::GameObject* list = content.get();
    if (!list) return;
    engine::Runtime& rt = gameObject().runtime();
    // Old items leave the child list at once (so the new ones take positions 1 ... n) and are
    // destroyed at the end of the frame.
    while (list->childCount() > 1) {
        engine::GameObject& old = list->child(list->childCount() - 1);
        old.transform().setParent(nullptr);
        rt.destroy(old);
    }
    if (std::vector<Song>* songs = CatalogueSongs()) {
        for (size_t i = 0; i < songs->size(); ++i) {
            engine::GameObject& item = rt.instantiate(itemSong, list);
            if (auto* info = item.getComponent<ItemSong>()) info->idsong = static_cast<int>(i);
            BindItem(item);
            setInfoItemSong(item);
        }
    }
    engine::GameObject& privacy = rt.instantiate(policy, list);
    if (auto* button = privacy.getComponentInChildren<engine::Button>(true)) {
        engine::Ref<ListSongController> self(this);
        button->onClick.addListener([self] {
            if (self) self->PrivatePolicy();
        });
    }
    changeSizeScroll();
}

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

void ListSongController::changeSizeScroll() {
    engine::GameObject* list = content.get();
    if (!list) return;
    const int songs = list->childCount() - 2; // header and privacy item besides the songs
    if (auto* rect = list->getComponent<engine::RectTransform>()) {
        rect->sizeDelta = {kContentWidth,
                           static_cast<float>(songs > 0 ? songs : 0) * kItemHeight + kFixedHeight};
        rect->pivot = {0.5f, 1.0f};
    }
    // The list grows downwards from the top: the header, the songs, then the privacy item.
    float top = 0;
    for (int i = 0; i < list->childCount(); ++i) {
        engine::GameObject& child = list->child(i);
        const bool last = i == list->childCount() - 1 && i > 0;
        const float height = i == 0 ? kHeaderHeight : last ? kPolicyHeight : kItemHeight;
        if (auto* rect = child.getComponent<engine::RectTransform>())
            rect->setAnchoredPosition({0, -(top + height * 0.5f)});
        top += height;
    }
}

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
    if (!hasAudio(song)) {
        setActive(info->txtViewVideo, false);
        if (engine::Text* name = info->txtName.get()) name->gameObject().setActive(false);
        if (engine::Text* lock = info->txtLock.get()) {
            lock->gameObject().setActive(true);
            lock->text = song->unplayable.empty() ? "LOCKED" : "UNPLAYABLE";
        }
    }
    const int rank = PlayerPrefsController::getRankMusic(id);
    for (int i = 0; i < rank && i < static_cast<int>(info->rank.size()); ++i)
        if (engine::Image* s = info->rank[static_cast<size_t>(i)].get()) {
            s->sprite = star;
            s->setNativeSize();
        }
}

// ---------------------------------------------------------------- controls

void ListSongController::ShowHeaderStars(int idsong) {
    const int rank = PlayerPrefsController::getRankMusic(idsong);
    for (int i = 0; i < 3; ++i)
        if (engine::Image* s = rankUiTop[static_cast<size_t>(i)].get())
            s->sprite = i < rank ? starTop : NostarTop;
}

void ListSongController::btnPlayMusicClick(engine::GameObject& item) {
    auto* info = item.getComponent<ItemSong>();
    if (!info) return;
    sendButtonClick("btnPlayMusicClick_idsong_" + std::to_string(info->idsong));
    idSongPlay = info->idsong;
    const Song* song = CatalogueSong(idSongPlay);
    if (hasAudio(song)) {
        if (idSongPlay + 1 != indexOldRound) {
            if (engine::GameObject* old = ItemAt(indexOldRound == 0 ? 1 : indexOldRound)) {
                auto* previous = old->getComponent<ItemSong>();
                if (engine::Button* disc = previous->btnPlayMusic.get()) {
                    if (auto* spinner = disc->getComponent<AutoRound>()) spinner->isRound = false;
                    disc->transform().setLocalRotation({});
                }
                if (engine::Button* play = previous->btnPlayGame.get())
                    if (play->gameObject().childCount() > 0)
                        play->gameObject().child(0).setActive(false);
            }
        }
        if (SoundManager* sound = SoundManager::Instance()) sound->PlayMusic(idSongPlay, true);
        if (engine::Text* title = txtShowNameSong.get()) title->text = song->s_Name;
        if (engine::Button* play = info->btnPlayGame.get())
            if (play->gameObject().childCount() > 0) play->gameObject().child(0).setActive(true);
        if (engine::Button* disc = info->btnPlayMusic.get())
            if (auto* spinner = disc->getComponent<AutoRound>()) spinner->isRound = true;
        indexOldRound = idSongPlay + 1;
    }
    ShowHeaderStars(idSongPlay);
}

void ListSongController::btnPlayClick(engine::GameObject& item) {
    auto* info = item.getComponent<ItemSong>();
    if (!info) return;
    idSongPlay = info->idsong;
    if (hasAudio(CatalogueSong(idSongPlay))) {
        if (PlayerPrefsController::getTypeMusic(idSongPlay) == TypeSong::Default) {
            PlayerPrefsController::MusicPlay(idSongPlay);
            playGame();
        } else {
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
    playGame();
}

void ListSongController::playGame() {
    if (SoundManager* sound = SoundManager::Instance()) sound->StopMusic();
    startRoutine(LoadRunScene());
}

engine::Routine ListSongController::LoadRunScene() {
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
    setSprite(info->btnLike, liked ? spHeartNolike : spHeartLike);
}

void ListSongController::activeSong() {
    PlayerPrefsController::setTypeMusic(idSongPlay, TypeSong::Default);
    engine::GameObject* list = content.get();
    if (!list) return;
    for (int i = 1; i < list->childCount(); ++i)
        if (engine::GameObject* item = ItemAt(i))
            if (item->getComponent<ItemSong>()->idsong == idSongPlay) setInfoItemSong(*item);
}

void ListSongController::OnCompleteVideoAds() {
    activeSong();
}

void ListSongController::onCompleteFailed() {
    Development::Log("onCompleteFailed");
}

void ListSongController::PrivatePolicy() {
    engine::openUrl(privacyPolicyUrl);
}
