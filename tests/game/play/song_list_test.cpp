// The song list screen: first-launch seeding, the list's build and size, previews, likes,
// locked songs and their unlock by rewarded video, songs without audio, starting a run, quitting.
#include "screens_fixture.h"

#include "engine/settings_store.h"
#include "game/content/sample_read_contents.h"
#include "game/run/auto_round.h"
#include "game/screens/player_prefs_controller.h"

namespace playtest {
namespace {

class SongList : public ScreensFixture {
protected:
    // A free song 0 and a locked song 1 with audio; play tapped on song 1 asks for a video.
    void requestUnlock() {
        addSong();
        addSong(TypeSong::Ad);
        openList();
        seconds(0.5);
        tap(item(1).btnPlayGame);
        ASSERT_EQ(videos.size(), 1u);
        EXPECT_EQ(eventCount("btnPlayClick"), 1);
    }
    // Scrolls the list by `dy` canvas units (positive: towards the later songs) with one drag at
    // the list's edge, then lets a frame pass so the items follow.
    void dragList(float dy) {
        rt.input().pressFinger(0, {4, 900});
        frames(1);
        rt.input().moveFinger(0, {4, 900 + dy});
        frames(1);
        rt.input().releaseFinger(0);
        frames(2);
    }
};

TEST_F(SongList, FirstVisitSeedsStoredTypesBeforeTheListIsBuilt) {
    addSong(TypeSong::Default);
    addSong(TypeSong::Ad);
    addSong(TypeSong::Currency_Soft);
    openList();
    frames(1);

    EXPECT_FALSE(PlayerPrefsController::firtApp());
    EXPECT_EQ(engine::settings().getString("typeSong0"), "Default");
    EXPECT_EQ(engine::settings().getString("typeSong1"), "Ad");
    EXPECT_EQ(engine::settings().getString("typeSong2"), "Currency_Soft");
    // The locked song shows locked on this first visit already; Currency_Soft reads as free.
    EXPECT_EQ(spriteOf(item(1).btnPlayMusic), "cd_video");
    EXPECT_EQ(spriteOf(item(1).btnPlayGame), "btn_play_video");
    EXPECT_EQ(spriteOf(item(1).btnBgSong), "bg_song_video");
    EXPECT_FALSE(item(1).groupStar->activeSelf());
    EXPECT_TRUE(item(1).txtViewVideo->activeSelf());
    for (int free : {0, 2}) {
        EXPECT_EQ(spriteOf(item(free).btnPlayGame), "btn_play") << free;
        EXPECT_TRUE(item(free).groupStar->activeSelf()) << free;
        EXPECT_FALSE(item(free).txtViewVideo->activeSelf()) << free;
    }
}

TEST_F(SongList, SeedingRunsOnceAndSongsAddedLaterReadAsFree) {
    addSong(TypeSong::Ad);
    openList();
    frames(1);
    data->songs[0].typeSong = TypeSong::Default; // a later catalogue: nothing is seeded again
    addSong(TypeSong::Ad);                       // a new song has no stored type
    rt.loadScene(kSceneListSong);
    frames(1);
    EXPECT_EQ(PlayerPrefsController::getTypeMusic(0), TypeSong::Ad);
    EXPECT_EQ(PlayerPrefsController::getTypeMusic(1), TypeSong::Default);
    EXPECT_EQ(spriteOf(item(1).btnPlayGame), "btn_play");
}

TEST_F(SongList, ContentHoldsHeaderSongsAndPolicyAndGrowsDownwards) {
    for (int i = 0; i < 10; ++i)
        addSong();
    openList();
    frames(1);
    ASSERT_EQ(content().childCount(), 12);
    EXPECT_EQ(content().child(0).name(), "Header");
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(item(i).idsong, i);
    EXPECT_EQ(content().child(11).name(), "PrivacyPolicy");
    auto* rect = content().getComponent<engine::RectTransform>();
    EXPECT_EQ(rect->sizeDelta, (engine::Vec2{1136, 3512}));
    EXPECT_EQ(rect->pivot, (engine::Vec2{0.5f, 1}));
    // Each item lies below the one before it.
    for (int i = 1; i < 10; ++i)
        EXPECT_LT(scenes::ScreenCentre(item(i).gameObject()).y,
                  scenes::ScreenCentre(item(i - 1).gameObject()).y);
}

TEST_F(SongList, ChosenSongIsPreviewedAfterPointThreeSecondsEvenIfPreviewedLastVisit) {
    for (int i = 0; i < 4; ++i)
        addSong();
    PlayerPrefsController::MusicPlay(2);
    sound().PlayMusic(2, true); // the previous visit previewed it
    sound().StopMusic();
    openList();
    seconds(0.25);
    EXPECT_EQ(playingClip(), nullptr);
    EXPECT_EQ(list().txtShowNameSong->text, "Song 2");
    seconds(0.1);
    ASSERT_NE(playingClip(), nullptr);
    EXPECT_EQ(playingClip()->name, "song2.ogg");
    EXPECT_TRUE(sound().music->loop);
    EXPECT_TRUE(item(2).btnPlayMusic->getComponent<AutoRound>()->isRound);
    EXPECT_TRUE(highlighted(item(2)));
    EXPECT_EQ(list().indexOldRound, 3);
    EXPECT_EQ(eventCount("btnPlayMusicClick_idsong_2"), 1);
    EXPECT_EQ(events.at(0).name, "button_click");
    EXPECT_EQ(events.at(0).value, "success");
}

TEST_F(SongList, PreviewTapsMoveTheHighlightAndKeepAPlayingSongGoing) {
    for (int i = 0; i < 4; ++i)
        addSong();
    openList();
    seconds(0.5); // song 0 previewed automatically
    tap(item(3).btnPlayMusic);
    EXPECT_EQ(playingClip()->name, "song3.ogg");
    EXPECT_TRUE(highlighted(item(3)));
    EXPECT_FALSE(highlighted(item(0)));
    EXPECT_FALSE(item(0).btnPlayMusic->getComponent<AutoRound>()->isRound);
    EXPECT_EQ(item(0).btnPlayMusic->transform().localRotation(), engine::Quat{});

    seconds(1);
    const double playedFor = sound().music->time();
    tap(item(3).btnBgSong); // the background previews too; the same song goes on
    EXPECT_GT(sound().music->time(), playedFor);
    EXPECT_TRUE(highlighted(item(3)));
    EXPECT_EQ(eventCount("btnPlayMusicClick_idsong_3"), 2);
}

TEST_F(SongList, LikeTogglesTheStoredMarkAndItsPicture) {
    addSong();
    addSong(TypeSong::Default, /*audio=*/false); // likes work without audio too
    openList();
    frames(1);
    for (int song : {0, 1}) {
        EXPECT_EQ(spriteOf(item(song).btnLike), "heart_nolike");
        tap(item(song).btnLike);
        EXPECT_EQ(engine::settings().getInt("Like" + std::to_string(song)), 1);
        EXPECT_EQ(spriteOf(item(song).btnLike), "heart_like");
        tap(item(song).btnLike);
        EXPECT_EQ(engine::settings().getInt("Like" + std::to_string(song)), 0);
        EXPECT_EQ(spriteOf(item(song).btnLike), "heart_nolike");
    }
}

TEST_F(SongList, StoredProgressFillsTheItems) {
    addSong();
    addSong();
    PlayerPrefsController::setHigScoreMusic(1, 321);
    PlayerPrefsController::setRankMusic(1, 2);
    PlayerPrefsController::setLikeMusic(1, 1);
    PlayerPrefsController::MusicPlay(1);
    openList();
    frames(1);
    EXPECT_EQ(item(1).txtScore->text, "321");
    EXPECT_EQ(item(1).txtName->text, "Song 1");
    EXPECT_EQ(spriteOf(item(1).btnLike), "heart_like");
    EXPECT_EQ(item(1).rank[0]->sprite->name, "star");
    EXPECT_EQ(item(1).rank[1]->sprite->name, "star");
    EXPECT_NE(item(1).rank[2]->sprite->name, "star");
    // Header: the chosen song's two stars.
    EXPECT_EQ(list().rankUiTop[0]->sprite->name, "star_top");
    EXPECT_EQ(list().rankUiTop[1]->sprite->name, "star_top");
    EXPECT_EQ(list().rankUiTop[2]->sprite->name, "nostar_top");
}

TEST_F(SongList, PlayOnAFreeSongStoresItAndLoadsTheRunOneSecondAfterTheLoadingPanel) {
    addSong();
    addSong();
    openList();
    seconds(0.5);
    ASSERT_NE(playingClip(), nullptr);
    tap(item(1).btnPlayGame);
    EXPECT_EQ(PlayerPrefsController::MusicPlay(), 1);
    EXPECT_EQ(playingClip(), nullptr); // the preview stops
    EXPECT_TRUE(list().panelLoadding->activeSelf());
    EXPECT_EQ(eventCount("btnPlayClick"), 1);
    seconds(0.9);
    EXPECT_EQ(runLoads, 0);
    seconds(0.2);
    EXPECT_EQ(runLoads, 1);
    EXPECT_EQ(rt.activeSceneIndex(), kSceneRun);
}

TEST_F(SongList, LockedSongUnlocksWhenItsVideoCompletesAndPlaysOnTheNextTap) {
    requestUnlock();
    seconds(2);
    EXPECT_EQ(runLoads, 0);
    EXPECT_EQ(PlayerPrefsController::MusicPlay(), 0);

    videos[0].watched();
    EXPECT_EQ(PlayerPrefsController::getTypeMusic(1), TypeSong::Default);
    EXPECT_EQ(spriteOf(item(1).btnPlayMusic), "cd");
    EXPECT_EQ(spriteOf(item(1).btnPlayGame), "btn_play");
    EXPECT_EQ(spriteOf(item(1).btnBgSong), "bg_song");
    EXPECT_TRUE(item(1).groupStar->activeSelf());
    EXPECT_FALSE(item(1).txtViewVideo->activeSelf());

    tap(item(1).btnPlayGame);
    EXPECT_EQ(videos.size(), 1u);
    EXPECT_EQ(PlayerPrefsController::MusicPlay(), 1);
    seconds(1.1);
    EXPECT_EQ(runLoads, 1);
}

TEST_F(SongList, FailedVideoOnlyLogsAndTheSongStaysLocked) {
    requestUnlock();
    videos[0].failed();
    EXPECT_EQ(PlayerPrefsController::getTypeMusic(1), TypeSong::Ad);
    EXPECT_EQ(spriteOf(item(1).btnPlayGame), "btn_play_video");
    EXPECT_NE(std::find(infos.begin(), infos.end(), "onCompleteFailed"), infos.end());
    EXPECT_TRUE(errors.empty());
}

TEST_F(SongList, VideoCompletingAfterTheListIsGoneChangesNothing) {
    requestUnlock();
    rt.loadScene(kSceneRun);
    frames(1);
    videos[0].watched();
    EXPECT_EQ(PlayerPrefsController::getTypeMusic(1), TypeSong::Ad);
}

// A song that cannot be played keeps its title, says why under it and shows a disabled play
// button; none of its taps starts anything.
TEST_F(SongList, SongWithoutAudioShowsWhyUnderItsTitleAndStartsNothing) {
    addSong();
    addSong(TypeSong::Ad, /*audio=*/false);
    addSong(TypeSong::Default, /*audio=*/false);
    addSong(TypeSong::Default, /*audio=*/false).audioError = "audio file x.ogg is missing";
    Song& damaged = addSong(TypeSong::Default, /*audio=*/false);
    damaged.audioError = "x.ogg: not an audio file";
    damaged.damaged = true;
    openList();
    seconds(0.5);
    for (int song : {1, 2, 3, 4}) {
        SCOPED_TRACE(song);
        EXPECT_TRUE(item(song).txtName->gameObject().activeSelf());
        EXPECT_EQ(item(song).txtName->text, "Song " + std::to_string(song));
        EXPECT_TRUE(item(song).txtLock->gameObject().activeSelf());
        EXPECT_EQ(item(song).txtLock->text, song == 4 ? "DAMAGED" : "NO AUDIO");
        EXPECT_FALSE(item(song).txtViewVideo->activeSelf());
        EXPECT_FALSE(item(song).groupStar->activeSelf());
        EXPECT_FALSE(item(song).btnPlayGame->interactable);
        tap(item(song).btnPlayGame);
        tap(item(song).btnPlayMusic);
    }
    EXPECT_TRUE(videos.empty());
    EXPECT_EQ(PlayerPrefsController::MusicPlay(), 0);
    EXPECT_EQ(playingClip()->name, "song0.ogg"); // the automatic preview goes on
    EXPECT_TRUE(highlighted(item(0)));
    seconds(2);
    EXPECT_EQ(runLoads, 0);
    EXPECT_EQ(eventCount("btnPlayMusicClick_idsong_1"), 1); // the taps still report
}

TEST_F(SongList, CentralPlayStartsTheStoredSongNotThePreviewedOne) {
    for (int i = 0; i < 3; ++i)
        addSong();
    PlayerPrefsController::MusicPlay(2);
    openList();
    seconds(0.5);
    tap(item(0).btnPlayMusic);
    tap(*rt.find("BtnCenterPlay"));
    EXPECT_EQ(eventCount("btnCenterClick"), 1);
    EXPECT_EQ(PlayerPrefsController::MusicPlay(), 2);
    seconds(1.1);
    EXPECT_EQ(runLoads, 1);
}

TEST_F(SongList, PrivacyItemOpensThePolicyPageAndTheBackKeyQuits) {
    addSong();
    openList();
    frames(1);
    tap(*rt.find("BtnPrivacyPolicy"));
    // The page the game ships, as a local address the platform's opener can show.
    const std::string url = engine::lastOpenedUrl();
    EXPECT_EQ(url, engine::fileUrl(DataSong::ShippedFile().parent_path() / "privacy-policy.html"));
    EXPECT_EQ(url.rfind("file:///", 0), 0u) << url;
    EXPECT_TRUE(std::filesystem::is_regular_file(DataSong::ShippedFile().parent_path() /
                                                 "privacy-policy.html"));
    EXPECT_FALSE(engine::quitRequested());
    rt.input().pressBack();
    frames(1);
    EXPECT_TRUE(engine::quitRequested());
}

TEST_F(SongList, ContentLoadStartsWithTheScreenAndBitOutKeepsTheValueBeforeIt) {
    addSong();
    openList();
    frames(1);
    EXPECT_EQ(list().bitOut, "");
    seconds(1); // the file request completes and the notes are generated
    ASSERT_NE(SampleReadContents::instance(), nullptr);
    EXPECT_FALSE(SampleReadContents::instance()->bitMusic.empty());
    EXPECT_EQ(list().bitOut, "");
}

TEST_F(SongList, DraggingTheListScrollsItWithinItsLength) {
    for (int i = 0; i < 10; ++i)
        addSong();
    openList();
    frames(1);
    auto* rect = content().getComponent<engine::RectTransform>();
    const float top = rect->anchoredPosition().y;
    dragList(500);
    EXPECT_FLOAT_EQ(rect->anchoredPosition().y, top + 500);
    dragList(5000); // no further than the list's end
    EXPECT_FLOAT_EQ(rect->anchoredPosition().y, top + (3512 - 1920));
    dragList(-9000);
    EXPECT_FLOAT_EQ(rect->anchoredPosition().y, top);
    EXPECT_EQ(runLoads, 0); // dragging at the edge pressed nothing
}

// Only the items that can be on screen exist, whatever the catalogue's size: the scene holds
// the same objects for 100 songs as for 3,000.
TEST_F(SongList, TheListHoldsTheSameItemViewsForAnyNumberOfSongs) {
    size_t objects = 0;
    for (const int songs : {100, 3000}) {
        SCOPED_TRACE(songs);
        while (static_cast<int>(sound().dataSong->songs.size()) < songs)
            addSong();
        openList();
        frames(2);
        EXPECT_EQ(content().childCount(), 12); // header, ten item views, privacy item
        EXPECT_EQ(content().getComponent<engine::RectTransform>()->sizeDelta.y,
                  static_cast<float>(songs) * 265 + 862);
        if (objects == 0)
            objects = rt.objectCount();
        else
            EXPECT_EQ(rt.objectCount(), objects);
    }
}

// A song scrolled into view shows its own name, score, stars, lock and highlight, whatever the
// recycled view showed before; the privacy item stays at the bottom.
TEST_F(SongList, ScrollingShowsEachSongInARecycledViewAtItsPlace) {
    for (int i = 0; i < 60; ++i)
        addSong(TypeSong::Default, i != 31); // song 31 has no audio
    PlayerPrefsController::setRankMusic(20, 3);
    PlayerPrefsController::setHigScoreMusic(20, 99);
    openList();
    seconds(0.5); // song 0 is previewed
    ASSERT_TRUE(highlighted(item(0)));
    // Song 20 to the middle of the view: view 0 now shows it.
    const auto centreOn = [&](int song) {
        const float wanted = 600 + (static_cast<float>(song) + 0.5f) * 265 - 960;
        auto* rect = content().getComponent<engine::RectTransform>();
        dragList(wanted - (rect->anchoredPosition().y - 960));
    };
    centreOn(20);
    EXPECT_EQ(list().ItemOfSong(0), nullptr);
    EXPECT_EQ(item(20).txtName->text, "Song 20");
    EXPECT_EQ(item(20).txtScore->text, "99");
    for (const auto& star : item(20).rank)
        EXPECT_EQ(star->sprite->name, "star");
    EXPECT_FALSE(highlighted(item(20)));
    EXPECT_NEAR(scenes::ScreenCentre(item(20).gameObject()).y, 960, 1);
    for (int song = list().FirstShownSong(); song < list().LastShownSong(); ++song)
        EXPECT_LT(scenes::ScreenCentre(item(song + 1).gameObject()).y,
                  scenes::ScreenCentre(item(song).gameObject()).y);
    // Song 30 and song 31 take views that showed 20 and 21: no stars, and the lock text.
    centreOn(30);
    EXPECT_EQ(item(30).txtScore->text, "0");
    for (const auto& star : item(30).rank)
        EXPECT_NE(star->sprite->name, "star");
    EXPECT_EQ(item(31).txtName->text, "Song 31");
    EXPECT_TRUE(item(31).txtLock->gameObject().activeSelf());
    EXPECT_FALSE(item(31).btnPlayGame->interactable);
    EXPECT_FALSE(item(31).groupStar->activeSelf());
    EXPECT_FALSE(item(32).txtLock->gameObject().activeSelf());
    EXPECT_TRUE(item(32).btnPlayGame->interactable);
    EXPECT_TRUE(item(32).groupStar->activeSelf());
    // A tap on a shown item previews its song; back at the top song 0 is no longer highlighted.
    tap(item(30).btnPlayMusic);
    EXPECT_EQ(playingClip()->name, "song30.ogg");
    EXPECT_TRUE(highlighted(item(30)));
    centreOn(2);
    EXPECT_FALSE(highlighted(item(0)));
    EXPECT_FALSE(item(0).btnPlayMusic->getComponent<AutoRound>()->isRound);
    centreOn(30);
    EXPECT_TRUE(highlighted(item(30)));
    EXPECT_TRUE(item(30).btnPlayMusic->getComponent<AutoRound>()->isRound);
    // The privacy item stays below the last song.
    centreOn(59);
    EXPECT_LT(scenes::ScreenCentre(content().child(content().childCount() - 1)).y,
              scenes::ScreenCentre(item(59).gameObject()).y);
}

} // namespace
} // namespace playtest
