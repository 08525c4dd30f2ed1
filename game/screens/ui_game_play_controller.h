// UIGamePlayController: the run scene's user interface. The score and the fever bar during the
// run, the tap-to-play control, the revive offer after the first death (a rewarded video), the
// tap-to-continue panel after it, and the result panel with replay, home and one offered song.
// The run reports stars and points to it. Published as UIGamePlayController::Instance().
#pragma once

#include "engine/animator.h"
#include "engine/behaviour.h"
#include "engine/object.h"
#include "engine/ui.h"

#include <memory>
#include <vector>

class AutoRound;

class UIGamePlayController : public engine::Behaviour {
public:
    static UIGamePlayController* Instance() { return instance.get(); }

    int score = 0;
    float fillPersent = 0; // run progress 0..1: idbit / totalBeat at death, 1 at the win
    int beat = 0;          // stars counted towards god mode
    int beatGod = 0;
    int beatOnGod = 0;
    float timeGod = 6; // seconds of the current fever

    // ---- set with the scene
    engine::Ref<engine::GameObject> panelContinue;  // the revive offer
    engine::Ref<engine::GameObject> panelContinue2; // tap to continue after the video
    engine::Ref<engine::GameObject> btnNothank;
    engine::Ref<engine::GameObject> panelReplay; // the result panel
    engine::Ref<engine::Text> txtNameSong, txtScore;
    // The run's pick-ups by grade, the stars it let pass and its best combo, under the score.
    engine::Ref<engine::Text> txtPerfect, txtGood, txtMissed, txtBestCombo;
    // Says what SHARE did ("Copied to the clipboard"); empty until then.
    engine::Ref<engine::Text> txtShareNote;
    engine::Ref<engine::Text> txtScore1; // the run's score; animator "score_anim"
    engine::Ref<engine::Image> imgFill;  // the fever bar; animator on it and on its parent
    engine::Ref<engine::GameObject> starFever;
    engine::Ref<engine::GameObject> btnPlayGameNewSong; // with an image
    engine::Ref<engine::Text> txtNameNewSong;
    engine::Ref<AutoRound> autoRoundBtnView;
    std::shared_ptr<const engine::Sprite> spBtnPlay, spBtnRewars;

    int idSongNew = 0;
    bool viewVideoUnlockSong = false;
    bool viewVideoContineu = false;

    // ---- called by the run
    void EatStar(int number);
    void ScorePlus(int i);
    void PreGameOver(); // the revive offer with its 6 s countdown
    void GameOver();    // the result panel

    // ---- bound to the scene's controls
    void CLickToPlay();
    void btnContinueClick();
    void btnNothankClick();
    void ClickContinue();
    void btnRePlayClick();
    void btnHomeClick();
    // Copies the run's result line (ResultText) to the clipboard and says so on the panel.
    void btnShareClick();
    // "I scored 121 on Warm-Up in PitchRun: 97% completed, 3 stars, 21 Perfect, 36 Good,
    // 14 missed, best combo 22."
    std::string ResultText() const;
    void btnPlayNewSongClick();
    void btnViewNewSongClick();

    // ---- rewarded-video callbacks
    void OnCompleteVideoAds();
    void onCompleteFailed();

    bool countdownRunning() const { return isRunning(countdown); }

protected:
    void awake() override;
    void start() override;
    void onDestroy() override;

private:
    void GameContinue();
    void RequestRewardVideo(); // with OnCompleteVideoAds and onCompleteFailed
    void loadSongReward();
    void activeNewSong(int id);
    void StopCountdown();
    engine::Routine Countdown();
    engine::Routine FeverAnimatorLater(double seconds);

    static inline engine::Ref<UIGamePlayController> instance;
    std::vector<bool> playable_; // per song: a run of it could start (audio, a usable timeline)
    engine::RoutineHandle countdown;
};
