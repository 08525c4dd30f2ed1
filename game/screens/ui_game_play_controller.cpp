// The in-run panels: score, fever bar, tap to play, the revive offer, the result panel and the
// offered song.
#include "game/screens/ui_game_play_controller.h"

#include "engine/platform.h"
#include "engine/random.h"
#include "engine/runtime.h"
#include "engine/tween.h"
#include "game/run/auto_round.h"
#include "game/run/control_main.h"
#include "game/run/control_music.h"
#include "game/run/trace.h"
#include "game/screens/catalogue.h"
#include "game/screens/load_persent.h"
#include "game/screens/player_prefs_controller.h"
#include "game/screens/scene_index.h"
#include "game/screens/service_hooks.h"
#include "game/screens/sound_manager.h"
#include "game/utils/development.h"

#include <cmath>
#include <string>

namespace {

void setSprite(const engine::Ref<engine::GameObject>& go,
               const std::shared_ptr<const engine::Sprite>& sprite) {
    if (go)
        if (auto* img = go->getComponent<engine::Image>()) img->sprite = sprite;
}

void buttonEvent(std::string_view parameter) {
    ServiceHooks::SendEvent("button_click", parameter, "success");
}

} // namespace

void UIGamePlayController::awake() {
    instance = this;
}

void UIGamePlayController::onDestroy() {
    // Cleared only while it still points here: if another controller has published itself in the
    // meantime, that one must stay reachable.
    if (instance.get() == this) instance = nullptr;
}

void UIGamePlayController::start() {
    timeGod = 0;
    // Which songs a run could start (read now: the result panel's frame then reads no beat text).
    // A player's song's beat text was checked when the catalogue was merged (one that keeps too
    // few beats is unplayable): only the shipped songs' are read here, so a long catalogue of
    // the player's own costs no parse per song at every run.
    if (const std::vector<Song>* songs = CatalogueSongs()) {
        // One entry per catalogue song at the same index, which is how loadSongReward looks them
        // up. Cleared first, so the indices still match if this runs again.
        playable_.clear();
        for (const Song& s : *songs)
            playable_.push_back(
                s.audio && s.unplayable.empty() &&
                (s.playerSong || ControlMusic::RetainedBeatCount(s) >= ControlMusic::kMinBeats));
    }
    // Copied once, so the fever thresholds used by EatStar are those ControlMusic holds at this
    // moment. Without a ControlMusic they keep their earlier values.
    if (ControlMusic* music = ControlMusic::ins.get()) {
        beatOnGod = music->beatOnGod;
        beatGod = music->beatGod;
    }
}

// ---------------------------------------------------------------- score and fever

void UIGamePlayController::ScorePlus(int i) {
    // The score counts even when there is no text to show it.
    score += i;
    if (engine::Text* t = txtScore1.get()) {
        t->text = std::to_string(score);
        if (auto* animator = t->getComponent<engine::Animator>()) animator->play("score_anim", 0);
    }
}

void UIGamePlayController::EatStar(int number) {
    beat += number;
    engine::Image* bar = imgFill.get();
    // Still short of a fever: the bar only grows to the share collected. With beatGod 20, the
    // fifth star moves it to 0.25. Both sides are cast to float because an integer division would
    // give 0 until the bar is full.
    if (beat < beatGod) {
        if (bar) {
            engine::tween::fillAmount(*bar, static_cast<float>(beat) / static_cast<float>(beatGod),
                                      0.2);
            if (engine::GameObject* parent = bar->gameObject().parent())
                if (auto* animator = parent->getComponent<engine::Animator>())
                    animator->play("feverFollowBeat", 0);
        }
        return;
    }
    // The fever starts: the bar turns red and drains over the god-mode time.
    timeGod = 0;
    if (bar) bar->color = {243 / 255.0f, 22 / 255.0f, 22 / 255.0f, 1};
    ControlMain* main = ControlMain::ins.get();
    ControlMusic* music = ControlMusic::ins.get();
    if (main && music) {
        // The fever lasts as long as the coming beats take: the distances from the current index
        // through beatOnGod further on are summed, both ends included. From index 10 with
        // beatOnGod 8 that is entries 10 to 18, nine in all. Near the song's end the sum stops at
        // the last entry, and negative indices are skipped.
        const int from = main->idbit;
        const int n = static_cast<int>(music->BitDistance.size());
        for (int i = from; i <= from + beatOnGod && i < n; ++i)
            if (i >= 0) timeGod += music->BitDistance[static_cast<size_t>(i)];
    }
    // The bar's own animator comes on for the last third: in a 6 s fever, after 4 s. It is
    // switched off again when the bar has drained.
    startRoutine(FeverAnimatorLater(timeGod * 2.0 / 3.0));
    if (starFever) starFever->setActive(true);
    if (main) main->GodMode();
    if (bar) {
        // The drain ends 0.1 s after the fever time. Only its completion resets the star count and
        // puts the bar's colour back, so without a bar neither happens.
        engine::tween::fillAmount(*bar, 0, timeGod + 0.1)
            .setEase(engine::Ease::Linear)
            .onComplete(*this, [ui = this] {
                if (ui->starFever) ui->starFever->setActive(false);
                ui->beat = 0;
                if (engine::Image* img = ui->imgFill.get()) {
                    if (auto* animator = img->getComponent<engine::Animator>())
                        animator->setEnabled(false);
                    img->color = {1, 1, 1, 1};
                }
            });
    }
}

engine::Routine UIGamePlayController::FeverAnimatorLater(double seconds) {
    co_await engine::waitSeconds(seconds);
    // The bar is looked up after the wait, not before it, since it may be gone by the time the
    // routine resumes.
    if (engine::Image* bar = imgFill.get())
        if (auto* animator = bar->getComponent<engine::Animator>()) animator->setEnabled(true);
}

// ---------------------------------------------------------------- start and revive

void UIGamePlayController::CLickToPlay() {
    if (ControlMain* main = ControlMain::ins.get()) main->StartGame();
    ServiceHooks::SendEvent("tutorial_finish", "start music", "success");
}

void UIGamePlayController::PreGameOver() {
    RunTrace::Emit("revive_offer");
    // The handle is kept so that StopCountdown can end the routine when the player decides before
    // it runs out.
    countdown = startRoutine(Countdown());
}

engine::Routine UIGamePlayController::Countdown() {
    if (panelContinue) panelContinue->setActive(true);
    // The refusal is held back for the first 3 s, so at first the offer shows without it; 3 s
    // after it appears the run ends by itself.
    if (btnNothank) btnNothank->setActive(false);
    co_await engine::waitSeconds(3);
    if (btnNothank) btnNothank->setActive(true);
    co_await engine::waitSeconds(3);
    // While a revive video is awaited the countdown runs out without ending the run, and the
    // outcome is left to the video's callbacks. If the video fails before this point,
    // onCompleteFailed has cleared the flag and the result panel comes as usual.
    if (!viewVideoContineu) GameOver();
}

void UIGamePlayController::StopCountdown() {
    if (countdown) stopRoutine(countdown);
    // Emptied so that a second call finds nothing to stop.
    countdown = {};
}

void UIGamePlayController::RequestRewardVideo() {
    // The callbacks come later; the panels may be gone by then (a scene load).
    engine::Ref<UIGamePlayController> self(this);
    ServiceHooks::RewardVideo(
        [self] {
            if (self) self->OnCompleteVideoAds();
        },
        [self] {
            if (self) self->onCompleteFailed();
        });
}

void UIGamePlayController::btnContinueClick() {
    if (ControlMain* main = ControlMain::ins.get()) main->OnAnimationFinished("idle");
    RequestRewardVideo();
    buttonEvent("btnContinue");
    // Tells OnCompleteVideoAds that the reward is a revival, and keeps Countdown from calling
    // GameOver in the meantime.
    viewVideoContineu = true;
}

void UIGamePlayController::btnNothankClick() {
    // Stopped before GameOver; a countdown left running would reach its end and call GameOver a
    // second time, with a second result in the trace.
    StopCountdown();
    GameOver();
    buttonEvent("btnNothanks");
}

void UIGamePlayController::OnCompleteVideoAds() {
    // Both kinds of video report to this one callback, and the flags tell which was asked for.
    // Each flag is cleared as it is used, so one video gives one reward; with neither set, nothing
    // happens.
    if (viewVideoUnlockSong) {
        viewVideoUnlockSong = false;
        activeNewSong(idSongNew);
        return;
    }
    if (viewVideoContineu) {
        // The countdown must end before the flag is cleared: if it were still running, it would
        // find the flag false and end the run just revived.
        StopCountdown();
        viewVideoContineu = false;
        GameContinue();
    }
}

void UIGamePlayController::onCompleteFailed() {
    Development::Log("onCompleteFailed");
    // A failure does not say which video it was, so both requests are dropped.
    viewVideoUnlockSong = false;
    viewVideoContineu = false;
}

void UIGamePlayController::GameContinue() {
    Development::Log("GameOver");
    if (panelContinue) panelContinue->setActive(false);
    if (panelContinue2) panelContinue2->setActive(true);
    // The revival has two steps: the run is made ready here, and goes on only when the player taps
    // the second panel, which calls ClickContinue.
    if (ControlMain* main = ControlMain::ins.get()) main->ReadyRevival();
}

void UIGamePlayController::ClickContinue() {
    if (ControlMain* main = ControlMain::ins.get()) main->Revival();
}

// ---------------------------------------------------------------- result panel

void UIGamePlayController::GameOver() {
    Development::Log("GameOver");
    const int song = PlayerPrefsController::MusicPlay();
    // Stored before the trace line below reads the high score back, so that line already includes
    // this run: with a best of 100 and a score of 121 it reports 121. An equal score writes
    // nothing.
    if (PlayerPrefsController::getHigScoreMusic(song) < score)
        PlayerPrefsController::setHigScoreMusic(song, score);
    if (panelContinue) panelContinue->setActive(false);
    if (txtNameSong)
        if (const Song* s = CatalogueSong(song)) txtNameSong->text = s->s_Name;
    if (txtScore) txtScore->text = std::to_string(score);
    const ControlMain* main = ControlMain::ins.get();
    const auto show = [](const engine::Ref<engine::Text>& t, int n) {
        if (t) t->text = std::to_string(n);
    };
    show(txtPerfect, main ? main->perfects : 0);
    show(txtGood, main ? main->goods : 0);
    show(txtMissed, main ? main->misses : 0);
    show(txtBestCombo, main ? main->bestCombo : 0);
    // The offer is chosen before the panel is shown, so the panel opens with its song and button
    // in place.
    loadSongReward();
    if (panelReplay) panelReplay->setActive(true);
    // The rank is the one the result panel's bar awards for this progress (none at 0).
    // The run's pick-ups by grade, the stars it passed and its best combo come last.
    RunTrace::Emit("result",
                   {RunTrace::Int("score", score), RunTrace::Number("fillPersent", fillPersent),
                    RunTrace::Int("rank", fillPersent > 0 ? LoadPersent::RankFor(fillPersent) : 0),
                    RunTrace::Int("highScore", PlayerPrefsController::getHigScoreMusic(song)),
                    RunTrace::Int("perfect", main ? main->perfects : 0),
                    RunTrace::Int("good", main ? main->goods : 0),
                    RunTrace::Int("missed", main ? main->misses : 0),
                    RunTrace::Int("bestCombo", main ? main->bestCombo : 0)});
}

void UIGamePlayController::loadSongReward() {
    const std::vector<Song>* catalogue = CatalogueSongs();
    // With no catalogue the offer stays as the scene set it.
    if (!catalogue || catalogue->empty()) return;
    const std::vector<Song>& songs = *catalogue;
    // Another song, one that can be played: never the song just played (replay is beside it),
    // nor one without audio or with a damaged entry, which its buttons could not start.
    const int played = PlayerPrefsController::MusicPlay();
    auto offerable = [&](size_t i) {
        // The size check covers a song added to the catalogue after start() filled the list, and a
        // list that was never filled: such songs are not offered.
        return static_cast<int>(i) != played && i < playable_.size() && playable_[i];
    };
    // A song still locked behind a video comes first: the earliest in catalogue order is offered,
    // with the reward button. Only when there is none does the random choice below take place.
    for (size_t i = 0; i < songs.size(); ++i)
        if (offerable(i) && PlayerPrefsController::getTypeMusic(songs[i].id) == TypeSong::Ad) {
            idSongNew = static_cast<int>(i);
            setSprite(btnPlayGameNewSong, spBtnRewars);
            if (txtNameNewSong) txtNameNewSong->text = songs[i].s_Name;
            return;
        }
    int candidates = 0;
    for (size_t i = 0; i < songs.size(); ++i)
        candidates += offerable(i) ? 1 : 0;
    if (candidates == 0) { // nothing else to offer: the offer is not shown
        // The button's parent is hidden, which takes the whole offer with it and not just the
        // button.
        if (btnPlayGameNewSong)
            if (engine::GameObject* offer = btnPlayGameNewSong->parent()) offer->setActive(false);
        return;
    }
    // A uniform draw among the offerable songs.
    int pick = engine::random().range(0, candidates);
    // Walks to the drawn song. The draw is counted down on offerable songs alone, because the
    // right side of && is not evaluated for others. If songs 1, 3 and 4 are offerable and pick is
    // 1, song 1 lowers it to 0 and song 3 is taken.
    for (size_t i = 0; i < songs.size(); ++i)
        if (offerable(i) && pick-- == 0) {
            idSongNew = static_cast<int>(i);
            break;
        }
    setSprite(btnPlayGameNewSong, spBtnPlay);
    if (txtNameNewSong) txtNameNewSong->text = songs[static_cast<size_t>(idSongNew)].s_Name;
}

void UIGamePlayController::btnPlayNewSongClick() {
    const TypeSong type = PlayerPrefsController::getTypeMusic(idSongNew);
    Development::Log(std::string("btnPlayNewSongClick =>") + TypeSongName(type));
    buttonEvent("btnPlayMusicClick_idsong_" + std::to_string(idSongNew));
    const Song* song = CatalogueSong(idSongNew);
    // Nothing is unlocked or loaded for a song that has gone from the catalogue or has no audio.
    if (!song || !song->audio) return;
    if (type != TypeSong::Default) {
        // Unlocked at once, whether or not the video is then watched.
        viewVideoUnlockSong = true;
        RequestRewardVideo();
        // The song's type is now Default and the button shows play, so the next click skips this
        // branch and starts the run. When the video completes, the same unlock is written again,
        // which changes nothing.
        activeNewSong(idSongNew);
        return;
    }
    if (SoundManager* sound = SoundManager::Instance()) sound->StopMusic();
    // Stored before the load, so that whatever reads MusicPlay in the reloaded scene, as GameOver
    // does, gets the new song.
    PlayerPrefsController::MusicPlay(idSongNew);
    gameObject().runtime().loadScene(gameObject().runtime().activeSceneIndex());
}

void UIGamePlayController::activeNewSong(int id) {
    PlayerPrefsController::setTypeMusic(id, TypeSong::Default);
    setSprite(btnPlayGameNewSong, spBtnPlay);
}

void UIGamePlayController::btnViewNewSongClick() {
    Development::Log("btnViewNewSongClick");
    const Song* song = CatalogueSong(idSongNew);
    if (!song || !song->audio) return;
    if (autoRoundBtnView) autoRoundBtnView->isRound = true;
    // The preview loops. Another click on the same song does not restart it, since PlayMusic
    // returns at once for the index it was last given.
    if (SoundManager* sound = SoundManager::Instance()) sound->PlayMusic(idSongNew, true);
}

void UIGamePlayController::btnRePlayClick() {
    // SoundManager outlives the scene, so a preview started from the result panel would otherwise
    // play on into the new run.
    if (SoundManager* sound = SoundManager::Instance()) sound->StopMusic();
    gameObject().runtime().loadScene(gameObject().runtime().activeSceneIndex());
    buttonEvent("btnReplay");
}

void UIGamePlayController::btnHomeClick() {
    gameObject().runtime().loadScene(kSceneListSongName);
    buttonEvent("back scenes home");
}

std::string UIGamePlayController::ResultText() const {
    const ControlMain* main = ControlMain::ins.get();
    const Song* song = CatalogueSong(PlayerPrefsController::MusicPlay());
    const int rank = fillPersent > 0 ? LoadPersent::RankFor(fillPersent) : 0;
    // Rounded to the nearest whole percent: 0.966 gives 97, and 0.996 already reads 100 although
    // the run was not completed.
    const int percent = static_cast<int>(std::lround(fillPersent * 100));
    std::string text = "I scored " + std::to_string(score) + " on " +
                       (song ? song->s_Name : std::string("a song")) +
                       " in PitchRun: " + std::to_string(percent) + "% completed, " +
                       std::to_string(rank) + (rank == 1 ? " star" : " stars");
    // The grades are held by ControlMain; without one the sentence ends after the stars.
    if (main)
        text += ", " + std::to_string(main->perfects) + " Perfect, " + std::to_string(main->goods) +
                " Good, " + std::to_string(main->misses) + " missed, best combo " +
                std::to_string(main->bestCombo);
    return text + ".";
}

void UIGamePlayController::btnShareClick() {
    const bool copied = engine::setClipboardText(ResultText());
    if (txtShareNote)
        txtShareNote->text =
            copied ? "Result copied to the clipboard" : "Could not copy the result";
    buttonEvent("button share");
}
