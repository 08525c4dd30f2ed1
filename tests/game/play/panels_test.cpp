// In-run panels: score, the fever bar, the revive offer and its video, the result panel with the
// high score and the rank bar, the offered song, replay and home, and the button events.
#include "run_fixture.h"

#include "engine/platform.h"
#include "game/run/auto_round.h"
#include "game/screens/load_persent.h"

#include <map>

using namespace playtest;

namespace {

// Puts the run behind a game whose analytics events and rewarded videos end in the test: events
// pile up in `sent`, and a video request only parks its two callbacks, so each test decides when,
// and whether, a video succeeds or fails.
class Panels : public RunFixture {
protected:
    // Entries keep the order of sending and are never cleared by the fixture, so an event from an
    // earlier pass of a loop is still found.
    std::vector<std::string> sent; // "event/parameter/value"
    // The last request's callbacks; a new request overwrites both. Calling one stands for the
    // video ending that way.
    std::function<void()> watched, failed;
    int videos = 0;

    Panels() {
        game.setSendEvent([this](std::string_view e, std::string_view p, std::string_view v) {
            sent.push_back(std::string(e) + "/" + std::string(p) + "/" + std::string(v));
        });
        game.setShowRewardVideo([this](std::function<void()> ok, std::function<void()> no) {
            ++videos;
            watched = std::move(ok);
            failed = std::move(no);
        });
    }
    // Adds a song only when the list is empty: a test that adds its own songs first keeps them and
    // `beats` is ignored. Calling it again in a loop loads a fresh run of the same song. Steering
    // is set to dodge before the run starts, so the runner does not die until a test calls
    // `chase`.
    void begin(int beats = 20) {
        if (data->songs.empty()) addSong(evenBeats(beats));
        loadRun();
        dodge();
        startRun();
    }
    // Dies at the next defender and waits for the revive offer.
    void dieAndWaitForOffer() {
        // A failed ASSERT in here returns from this helper only; the calling test carries on and
        // fails on its own checks.
        chase();
        ASSERT_TRUE(until([&] { return phase() == RunPhase::Dead; }));
        stopSteering();
        ASSERT_TRUE(until([&] { return ui().panelContinue->activeSelf(); }, 200));
    }
    // Matches the whole "event/parameter/value" string, not a part of it.
    bool sentEvent(const std::string& e) const {
        return std::find(sent.begin(), sent.end(), e) != sent.end();
    }
    // Looked up through `ui()` on every call, because reloading the run scene replaces the panel
    // objects.
    engine::Image& newSongButton() {
        return *ui().btnPlayGameNewSong->getComponent<engine::Image>();
    }
};

} // namespace

TEST_F(Panels, ScoreIsShownWithItsAnimation) {
    begin();
    auto* animator = ui().txtScore1->getComponent<engine::Animator>();
    // Counted from here, since the check is on how many plays the two calls add: one per
    // ScorePlus, even when the second comes at once.
    const int plays = animator->playCount();
    ui().ScorePlus(2);
    ui().ScorePlus(1);
    EXPECT_EQ(ui().score, 3);
    EXPECT_EQ(ui().txtScore1->text, "3");
    EXPECT_EQ(animator->playCount(), plays + 2);
    EXPECT_EQ(animator->currentState(), "score_anim");
}

TEST_F(Panels, StarsFillTheFeverBarUntilGodModeThenItDrains) {
    // Added before `begin`, which would otherwise add its own 20-beat song with a different star
    // target.
    addSong(evenBeats(11)); // beatGod 3
    begin();
    ASSERT_EQ(ui().beatGod, 3);
    engine::Image& bar = *ui().imgFill;
    ui().EatStar(1);
    // The bar moves to its new level over time, so each step waits a quarter second before
    // expecting 1/3, then 2/3.
    seconds(0.25);
    EXPECT_NEAR(bar.fillAmount(), 1.0f / 3, 1e-4);
    ui().EatStar(1);
    seconds(0.25);
    EXPECT_NEAR(bar.fillAmount(), 2.0f / 3, 1e-4);
    EXPECT_TRUE(events("god_on").empty());
    ui().EatStar(1);
    EXPECT_EQ(events("god_on").size(), 1u);
    EXPECT_EQ(phase(), RunPhase::God);
    EXPECT_TRUE(ui().starFever->activeSelf());
    EXPECT_EQ(bar.color, (engine::Color{243 / 255.0f, 22 / 255.0f, 22 / 255.0f, 1}));
    // Read after the third star, which starts the fever and sets its length; the waits below are
    // fractions of it.
    const float fever = ui().timeGod;
    EXPECT_GT(fever, 0);
    auto* barAnimator = bar.getComponent<engine::Animator>();
    // The waits bracket the two changes. With fever length F, checks fall at 2F/3 - 0.05 and 2F/3
    // + 0.05 around the start of the bar's animation, then at F + 0.05 and F + 0.15 around its
    // end. The bar therefore empties slightly after F, not exactly on it.
    seconds(fever * 2 / 3 - 0.05);
    EXPECT_FALSE(barAnimator->enabled());
    seconds(0.1);
    EXPECT_TRUE(barAnimator->enabled()); // the last third of the fever
    seconds(fever / 3 + 0.1 - 0.1);
    EXPECT_GT(bar.fillAmount(), 0);
    EXPECT_TRUE(ui().starFever->activeSelf());
    seconds(0.1);
    EXPECT_EQ(bar.fillAmount(), 0);
    EXPECT_FALSE(ui().starFever->activeSelf());
    EXPECT_FALSE(barAnimator->enabled());
    EXPECT_EQ(bar.color, (engine::Color{1, 1, 1, 1}));
    EXPECT_EQ(ui().beat, 0);
    EXPECT_EQ(events("god_on").size(), 1u);
}

TEST_F(Panels, FeverTimeAddsTheGapsFromTheCurrentBeatToTheEnd) {
    std::string beats;
    float t = 0;
    for (int i = 0; i < 13; ++i) {
        // Equal gaps would let a sum over the wrong beats pass; with gaps of 0.3, 0.35, 0.4 and so
        // on, a shifted range gives a different total.
        t += 0.3f + 0.05f * static_cast<float>(i); // every gap different
        beats += (i ? "#" : "") + std::to_string(t);
    }
    addSong(beats, 0.1f);
    begin();
    // Only gaps 10, 11 and 12 are left from here, so the sum must stop at the end of the list
    // instead of taking six.
    main().idbit = 10;
    // One star short of the target, so the next EatStar starts the fever without playing up to it.
    ui().beat = ui().beatGod - 1;
    ui().EatStar(1);
    // A reference, so the later sum reads the list as it stands after the second EatStar.
    const auto& gaps = music().BitDistance;
    ASSERT_EQ(gaps.size(), 13u);
    EXPECT_FLOAT_EQ(ui().timeGod, gaps[10] + gaps[11] + gaps[12]);
    main().idbit = 2;
    ui().beat = ui().beatGod - 1;
    // From beat 2 the six gaps are those at indexes 2 to 7.
    ui().EatStar(1); // six gaps when they exist
    float six = 0;
    for (int i = 2; i <= 7; ++i)
        six += gaps[static_cast<size_t>(i)];
    EXPECT_FLOAT_EQ(ui().timeGod, six);
}

TEST_F(Panels, ResultPanelStoresOnlyAHigherScore) {
    // Covers a tie, one point more, a lower score, and a zero score with nothing better stored.
    struct Case {
        int stored, score, after;
    } cases[] = {{40, 40, 40}, {40, 41, 41}, {40, 10, 40}, {0, 0, 0}};
    begin();
    for (const auto& c : cases) {
        // Set before every GameOver, so a score stored by the previous case cannot carry over.
        PlayerPrefsController::setHigScoreMusic(0, c.stored);
        ui().score = c.score;
        ui().GameOver();
        EXPECT_EQ(PlayerPrefsController::getHigScoreMusic(0), c.after) << c.score;
        EXPECT_EQ(ui().txtScore->text, std::to_string(c.score));
        EXPECT_EQ(ui().txtNameSong->text, "Song 0");
        EXPECT_TRUE(ui().panelReplay->activeSelf());
    }
}

TEST_F(Panels, ReviveOfferEndsByVideoByDeclineOrByItsCountdown) {
    enum class Do { Nothing, Watch, Fail, Decline };
    struct Case {
        Do what;
        // The decline waits until 4 because its button is shown only about three seconds into the
        // offer.
        double at; // seconds after the offer
        bool resultAt6, revived;
    } cases[] = {{Do::Nothing, 0, true, false},
                 {Do::Watch, 1, false, true},
                 {Do::Fail, 1, true, false},
                 {Do::Decline, 4, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.what));
        trace.clear();
        // Cleared so that the ASSERT after the tap proves this case asked for a video, not an
        // earlier one.
        watched = failed = nullptr;
        begin();
        ASSERT_TRUE(until([&] { return main().idbit == 3; }));
        dieAndWaitForOffer();
        seconds(c.at);
        if (c.what == Do::Watch || c.what == Do::Fail) {
            tap(widget("BtnContinue"));
            ASSERT_TRUE(watched && failed);
            (c.what == Do::Watch ? watched : failed)();
        }
        if (c.what == Do::Decline) {
            ASSERT_TRUE(ui().btnNothank->activeSelf());
            tap(*ui().btnNothank);
            EXPECT_TRUE(ui().panelReplay->activeSelf());
            EXPECT_TRUE(sentEvent("button_click/btnNothanks/success"));
        }
        // Brings every case to about 6.2 s after the offer, just past its six-second countdown. A
        // failed video leaves the countdown running, so it ends in the result panel like no action
        // at all; a watched one stops it and shows the second continue panel.
        seconds(6.2 - c.at);
        EXPECT_EQ(ui().panelReplay->activeSelf(), c.resultAt6);
        EXPECT_EQ(ui().panelContinue2->activeSelf(), c.revived);
        // The result panel is shown once (a decline stops the countdown).
        EXPECT_EQ(events("result").size(), c.resultAt6 ? 1u : 0u);
        EXPECT_FALSE(ui().viewVideoContineu);
    }
}

TEST_F(Panels, OfferedSongIsTheFirstLockedOneAndUnlocksOnTheFirstTap) {
    addSong(evenBeats(20));
    addSong(evenBeats(20), 0.2f, true, TypeSong::Ad);
    addSong(evenBeats(20), 0.2f, true, TypeSong::Ad);
    // The lock is also kept in the stored preferences, which the unlock check below reads back.
    PlayerPrefsController::setTypeMusic(1, TypeSong::Ad);
    PlayerPrefsController::setTypeMusic(2, TypeSong::Ad);
    begin();
    ui().GameOver();
    stopSteering();
    EXPECT_EQ(ui().idSongNew, 1);
    EXPECT_EQ(ui().txtNameNewSong->text, "Song 1");
    EXPECT_EQ(newSongButton().sprite, ui().spBtnRewars);
    tap(*ui().btnPlayGameNewSong);
    EXPECT_EQ(videos, 1);
    // Unlocked at once, whatever the video does.
    EXPECT_EQ(PlayerPrefsController::getTypeMusic(1), TypeSong::Default);
    EXPECT_EQ(newSongButton().sprite, ui().spBtnPlay);
    EXPECT_TRUE(sentEvent("button_click/btnPlayMusicClick_idsong_1/success"));
    // Failing the video must not lock the song again.
    failed();
    EXPECT_EQ(PlayerPrefsController::getTypeMusic(1), TypeSong::Default);
    EXPECT_EQ(rt.activeSceneIndex(), 2);
    // The handle turns false once its object is destroyed, which is how the test sees a reload:
    // the scene index is 2 before and after.
    engine::Ref<ControlMain> before = ControlMain::ins;
    tap(*ui().btnPlayGameNewSong); // now free: plays it
    EXPECT_EQ(videos, 1);
    EXPECT_EQ(PlayerPrefsController::MusicPlay(), 1);
    EXPECT_FALSE(before); // the run scene was loaded again
    EXPECT_TRUE(ControlMain::ins);
    EXPECT_EQ(rt.activeSceneIndex(), 2);
}

TEST_F(Panels, WithNoLockedSongTheOfferIsDrawnAmongTheOtherPlayableSongs) {
    addSong(evenBeats(20));                           // 0: the song played
    addSong(evenBeats(20));                           // 1
    addSong(evenBeats(20), 0.2f, false);              // 2: no audio
    addSong(evenBeats(20));                           // 3
    addSong(evenBeats(3));                            // 4: too few beats to play
    addSong(evenBeats(20), 0.2f, true, TypeSong::Ad); // 5: locked, but without audio ...
    // Cleared before the run loads, leaving a song that is locked but has nothing to play.
    data->songs[5].audio = nullptr;                   // ... so it is not offered either
    PlayerPrefsController::setTypeMusic(5, TypeSong::Ad);
    begin();
    std::map<int, int> drawn;
    // Each GameOver draws again. If both songs are equally likely, 40 draws miss one of them about
    // twice in 10^12 runs.
    for (int i = 0; i < 40; ++i) {
        ui().GameOver();
        ++drawn[ui().idSongNew];
        EXPECT_EQ(newSongButton().sprite, ui().spBtnPlay);
    }
    // Must come before the lookups below, because `drawn[1]` would insert a missing key and change
    // the size.
    EXPECT_EQ(drawn.size(), 2u);
    EXPECT_GT(drawn[1], 0);
    EXPECT_GT(drawn[3], 0);
}

TEST_F(Panels, WithNoOtherPlayableSongNothingIsOffered) {
    addSong(evenBeats(20));
    addSong(evenBeats(20), 0.2f, false);
    begin();
    ui().GameOver();
    stopSteering();
    EXPECT_FALSE(widget("NewSong").activeSelf());
    // The buttons of a song without audio do nothing, should one be asked for.
    ui().idSongNew = 1;
    // Still valid at the end, which shows that neither button loaded the run scene again.
    engine::Ref<ControlMain> before = ControlMain::ins;
    // Called directly, since the panel holding these buttons is hidden and cannot be tapped.
    ui().btnPlayNewSongClick();
    ui().btnViewNewSongClick();
    frames(2);
    EXPECT_EQ(videos, 0);
    EXPECT_FALSE(SoundManager::Instance()->music->isPlaying());
    EXPECT_TRUE(before);
}

TEST_F(Panels, PreviewThenReplayStopsThePreviewAndReloads) {
    addSong(evenBeats(20));
    addSong(evenBeats(20));
    begin();
    ui().GameOver();
    stopSteering();
    ui().idSongNew = 1;
    tap(widget("BtnViewNewSong"));
    // The same player is checked after the replay, so a preview left running would be heard over
    // the new run.
    SoundManager& sound = *SoundManager::Instance();
    EXPECT_TRUE(sound.music->isPlaying());
    EXPECT_EQ(sound.music->clip(), data->songs[1].audio);
    EXPECT_TRUE(ui().autoRoundBtnView->isRound);
    engine::Ref<ControlMain> before = ControlMain::ins;
    tap(widget("BtnReplay"));
    EXPECT_FALSE(sound.music->isPlaying());
    EXPECT_FALSE(before);
    EXPECT_TRUE(ControlMain::ins);
    EXPECT_EQ(PlayerPrefsController::MusicPlay(), 0); // replay keeps the song
    EXPECT_TRUE(sentEvent("button_click/btnReplay/success"));
}

TEST_F(Panels, ShareCopiesTheResultAndSaysSoAndHomeLoadsTheSongList) {
    begin();
    ui().score = 57;
    // 0.6 should read as 60% and earn two stars, as the rank reaches 2 at half the song.
    ui().fillPersent = 0.6f;
    ui().GameOver();
    stopSteering();
    const auto note = [&] { return widget("TxtShareNote").getComponent<engine::Text>()->text; };
    EXPECT_EQ(note(), "");
    tap(widget("BtnShare"));
    EXPECT_TRUE(sentEvent("button_click/button share/success"));
    // The hit counts depend on how the run went, so the expected text takes them from the run
    // itself. It is built before Home unloads this scene.
    const ControlMain& m = main();
    EXPECT_EQ(engine::lastClipboardText(),
              "I scored 57 on Song 0 in PitchRun: 60% completed, 2 stars, " +
                  std::to_string(m.perfects) + " Perfect, " + std::to_string(m.goods) + " Good, " +
                  std::to_string(m.misses) + " missed, best combo " + std::to_string(m.bestCombo) +
                  ".");
    EXPECT_EQ(note(), "Result copied to the clipboard");
    // A writer that reports failure stands in for a clipboard that refuses the text. It is a
    // global setting, so the empty writer below removes it before later tests run.
    engine::setClipboardWriter([](const std::string&) { return false; });
    tap(widget("BtnShare"));
    engine::setClipboardWriter({});
    EXPECT_EQ(note(), "Could not copy the result");
    EXPECT_EQ(rt.activeSceneIndex(), 2);
    tap(widget("BtnHome"));
    EXPECT_EQ(rt.activeSceneIndex(), 1);
    EXPECT_TRUE(sentEvent("button_click/back scenes home/success"));
}

TEST_F(Panels, IntroAndTapToPlayReportTheTutorialSteps) {
    begin();
    // Comparing the whole list fixes the order too, and shows that starting a run sends nothing
    // else.
    EXPECT_EQ(sent, (std::vector<std::string>{"tutorial_start/start music/success",
                                              "tutorial_finish/start music/success"}));
    EXPECT_FALSE(widget("PanelClick").activeSelf()); // hidden once tapped
}

TEST_F(Panels, ResultBarStoresTheRankForTheRunsProgress) {
    struct Case {
        float progress;
        // The awarded rank goes into the result event, while the stored one never drops: 0.4 earns
        // 1, but a stored 2 stays 2.
        int storedBefore, awarded, rankAfter; // awarded 0: no rank for no progress
        const char* label;
        bool stars;
    } cases[] = {
        {0.4f, 0, 1, 1, "40% COMPLETED", true}, {0.4f, 2, 1, 2, "40% COMPLETED", true},
        {0.5f, 0, 2, 2, "50% COMPLETED", true}, {1.0f, 0, 3, 3, "100% COMPLETED", true},
        {0.0f, 0, 0, 0, "0% COMPLETED", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.progress);
        trace.clear();
        engine::settings().deleteKey("rank0");
        if (c.storedBefore) PlayerPrefsController::setRankMusic(0, c.storedBefore);
        begin();
        ui().fillPersent = c.progress;
        ui().GameOver();
        EXPECT_EQ(events("result").back()->num("rank"), c.awarded);
        engine::Image& fill = *widget("LoadBar").child(0).getComponent<engine::Image>();
        // The bar fills at one whole bar per second, so 0.4 takes 0.4 s. Two frames early it must
        // still be at least a frame short, and two frames late it must be full to the mark. The
        // floor of 0 in the bound serves the no-progress case.
        seconds(c.progress - 2 * kFrame);
        EXPECT_LE(fill.fillAmount(), std::max(0.0, c.progress - kFrame));
        seconds(4 * kFrame);
        EXPECT_FLOAT_EQ(fill.fillAmount(), c.progress);
        EXPECT_EQ(widget("TxtPersent").getComponent<engine::Text>()->text, c.label);
        EXPECT_EQ(PlayerPrefsController::getRankMusic(0), c.rankAfter);
        EXPECT_EQ(widget("StarEff").activeSelf(), c.stars);
    }
}

TEST_F(Panels, DeathProgressIsTheShareOfBeatsReached) {
    begin();
    ui().beatGod = 1000; // no fever: it would take a beat out of the count
    ASSERT_TRUE(until([&] { return main().idbit == 6; }));
    chase();
    ASSERT_TRUE(until([&] { return phase() == RunPhase::Dead; }));
    stopSteering();
    // 20 is the beat count `begin` uses by default; dying at beat 7, for instance, gives 0.35.
    const float progress = static_cast<float>(main().idbit) / 20;
    EXPECT_FLOAT_EQ(ui().fillPersent, progress);
    ASSERT_TRUE(until([&] { return ui().panelContinue->activeSelf(); }, 200));
    // Long enough for the decline button to appear, yet before the six-second countdown would open
    // the result panel by itself.
    seconds(3.1);
    tap(*ui().btnNothank);
    // Covers the longest fill of the bar, one second, before the rank is read.
    seconds(1.1);
    EXPECT_EQ(PlayerPrefsController::getRankMusic(0), LoadPersent::RankFor(progress));
    auto result = events("result");
    ASSERT_EQ(result.size(), 1u);
    EXPECT_FLOAT_EQ(static_cast<float>(result[0]->num("fillPersent")), progress);
    EXPECT_EQ(result[0]->num("highScore"), ui().score);
}
