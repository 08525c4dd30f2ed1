// Songs made from files dropped onto the window: the game keeps its frames coming while the song
// is made, the song list shows the song's card with its progress, then the song itself at the
// end of the list, playable (the win bot wins it); a file that cannot be made into a song shows
// the maker's message on its card until the player dismisses it, and a file dropped away from
// the list waits for it with a notice.
#include "engine/frame_loop.h"
#include "engine/runtime.h"
#include "engine/ui.h"
#include "game/content/player_catalogue.h"
#include "game/screens/item_song.h"
#include "game/screens/list_song_controller.h"
#include "game/screens/player_prefs_controller.h"
#include "game/screens/player_songs.h"
#include "game/screens/scene_index.h"
#include "game/screens/song_import.h"
#include "game/screens/song_import_card.h"
#include "game/songs/dropped_song.h"
#include "session/headless_game.h"
#include "tests/engine/temp_dir.h"
#include "tests/game/songs/song_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>

namespace fs = std::filesystem;
namespace KD = Kestrune::Data;

namespace {

// What a frame of the game showed of one dropped file's card.
struct CardSeen {
    std::string name, status;
    float fill = 0;
    bool barShown = false, dismissShown = false;
};

std::optional<CardSeen> firstCard(engine::Runtime& rt) {
    auto* list = rt.findObjectOfType<ListSongController>();
    if (!list || list->ImportCards().empty()) return std::nullopt;
    engine::GameObject* card = list->ImportCards().front().get();
    auto* c = card ? card->getComponent<SongImportCard>() : nullptr;
    if (!c) return std::nullopt;
    CardSeen seen;
    seen.name = c->txtName->text;
    seen.status = c->txtStatus->text;
    seen.fill = c->barFill->fillAmount();
    seen.barShown = c->bar->activeInHierarchy();
    seen.dismissShown = c->btnDismiss->gameObject().activeInHierarchy();
    return seen;
}

const SongImporter::Job* firstJob() {
    const SongImporter* importer = SongImporter::Instance();
    return importer && !importer->Jobs().empty() ? &importer->Jobs().front() : nullptr;
}

class DroppedSongs : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(songs_test::writeWav(
            clicks(), songs_test::clickTrack(songs_test::clickTimes(0.5, 120, 40), 21, 44100),
            44100));
    }
    fs::path clicks() const { return dir_ / "clicks.wav"; }
    fs::path dataDir() const { return dir_ / "data"; }
    // The game on this data folder as a player who has played before (it opens on the list),
    // with the content tool's add making dropped files into songs.
    HeadlessGameOptions options() const {
        HeadlessGameOptions o;
        o.catalogue = DataSong::LoadFile(DataSong::ShippedFile());
        o.dataDir = dataDir();
        o.seed = 5;
        o.logToStderr = false;
        o.scenes.makeSong = Kestrune::Songs::AddDroppedSong;
        o.onStart = [](engine::Runtime&) { PlayerPrefsController::SetFirstRunEnded(); };
        return o;
    }
    testutil::TempDir dir_;
};

} // namespace

TEST_F(DroppedSongs, AreMadeWhileFramesKeepComingShownAsACardThenPlayedToAWin) {
    HeadlessGameOptions o = options();
    const int shipped = static_cast<int>(o.catalogue->songs.size());
    o.bot.song = shipped; // the dropped song, once it is made
    o.bot.runs = 1;
    bool dropped = false, noticeShown = false, waitedForTheList = true;
    std::int64_t framesWhileMaking = 0;
    double lastShare = 0;
    bool shareWentBack = false;
    std::vector<CardSeen> cards;
    std::string listedTitle;
    o.onFrame = [&](engine::Runtime& rt) {
        // Dropped in the loading scene, before the list shows.
        if (!dropped) {
            rt.input().dropFile(clicks().string());
            dropped = true;
            return;
        }
        const SongImporter* importer = SongImporter::Instance();
        ASSERT_NE(importer, nullptr);
        if (engine::GameObject* notice = importer->notice.get(); notice && notice->activeSelf())
            noticeShown = importer->noticeText->text.find("clicks.wav") != std::string::npos;
        const SongImporter::Job* job = firstJob();
        if (rt.activeSceneIndex() != kSceneListSong) {
            if (job && job->state != SongImporter::State::Waiting) waitedForTheList = false;
            return;
        }
        if (job && job->state == SongImporter::State::Making) {
            ++framesWhileMaking;
            if (job->share < lastShare) shareWentBack = true;
            lastShare = job->share;
            if (auto card = firstCard(rt)) cards.push_back(*card);
        }
        auto* list = rt.findObjectOfType<ListSongController>();
        if (list && listedTitle.empty())
            if (engine::GameObject* item = list->ItemOfSong(shipped))
                listedTitle = item->getComponent<ItemSong>()->txtName->text;
    };
    const HeadlessGameOutcome outcome = RunHeadlessGame(o);
    ASSERT_TRUE(outcome.ok) << outcome.error;

    EXPECT_TRUE(noticeShown) << "a file dropped away from the list says it waits for the list";
    EXPECT_TRUE(waitedForTheList);
    // The song is made on its own thread: the frames went on meanwhile, each showing its card.
    EXPECT_GT(framesWhileMaking, 10);
    EXPECT_FALSE(shareWentBack);
    ASSERT_FALSE(cards.empty());
    EXPECT_EQ(cards.front().name, std::string(kPlayerSongMark) + "clicks.wav");
    EXPECT_TRUE(cards.front().barShown);
    EXPECT_FALSE(cards.front().dismissShown);
    EXPECT_NE(cards.back().status.find('%'), std::string::npos) << cards.back().status;
    EXPECT_GT(cards.back().fill, cards.front().fill);
    const bool stepShown = std::any_of(cards.begin(), cards.end(), [](const CardSeen& c) {
        return c.status.starts_with("Decoding") || c.status.starts_with("Tracking beats") ||
               c.status.starts_with("Encoding");
    });
    EXPECT_TRUE(stepShown) << cards.back().status;

    // Then the song is the list's last, with its mark, and the bot won it.
    EXPECT_EQ(listedTitle, std::string(kPlayerSongMark) + "clicks");
    ASSERT_EQ(outcome.results.size(), 1u);
    EXPECT_EQ(outcome.results[0].song, shipped);
    EXPECT_EQ(outcome.results[0].title, "clicks");
    EXPECT_TRUE(outcome.results[0].won);
    EXPECT_TRUE(outcome.results[0].botRun);
}

TEST_F(DroppedSongs, AFileThatIsNoSongShowsTheMakersMessageUntilDismissed) {
    const fs::path bad = dir_ / "not a song.wav";
    std::ofstream(bad, std::ios::binary) << "RIFF\x10\x00\x00\x00WAVEfmt and then nothing";
    HeadlessGameOptions o = options();
    const size_t shipped = o.catalogue->songs.size();
    GameSession session(o);
    engine::Runtime& rt = session.runtime();
    session.start();
    engine::FixedFramePacer pacer({.frameLength = 1.0 / 60});
    engine::FrameLoop loop(rt, pacer, {.maxFrames = 60 * 60});
    bool dropped = false, dismissed = false;
    std::optional<CardSeen> failedCard;
    std::string message;
    std::int64_t goneAt = 0;
    loop.addBot([&](engine::Runtime& r, std::int64_t frame) {
        if (r.activeSceneIndex() != kSceneListSong) return;
        if (!dropped) {
            r.input().dropFile(bad.string());
            dropped = true;
            return;
        }
        const SongImporter::Job* job = firstJob();
        if (!dismissed && job && job->state == SongImporter::State::Failed) {
            failedCard = firstCard(r);
            message = job->message;
            auto* list = r.findObjectOfType<ListSongController>();
            list->ImportCards().front()->getComponent<SongImportCard>()->btnDismiss->click();
            dismissed = true;
        } else if (dismissed && !firstJob() && !firstCard(r)) {
            goneAt = frame;
            loop.stop();
        }
    });
    loop.run();

    ASSERT_TRUE(failedCard) << "no failed card was shown";
    // The maker's own message, naming the file by its name alone on its card.
    EXPECT_NE(message.find(bad.string()), std::string::npos) << message;
    EXPECT_NE(message.find("not an audio file"), std::string::npos) << message;
    std::string shown = message;
    shown.replace(shown.find(bad.string()), bad.string().size(), "not a song.wav");
    EXPECT_EQ(failedCard->status, shown);
    EXPECT_EQ(failedCard->name, std::string(kPlayerSongMark) + "not a song.wav");
    EXPECT_FALSE(failedCard->barShown);
    EXPECT_TRUE(failedCard->dismissShown);
    EXPECT_GT(goneAt, 0) << "the dismissed card stayed";
    // Nothing was added: the catalogue and the songs folder are as they were.
    EXPECT_EQ(session.options().catalogue->songs.size(), shipped);
    EXPECT_FALSE(fs::exists(KD::PlayerCatalogue::File(dataDir())));
}

TEST(DroppedSongTitle, IsTheFileNameWithoutItsExtension) {
    using Kestrune::Songs::DroppedSongTitle;
    EXPECT_EQ(DroppedSongTitle("/music/My Band.mid"), "My Band");
    EXPECT_EQ(DroppedSongTitle("/music/  padded  .wav"), "padded");
    EXPECT_EQ(DroppedSongTitle("/music/ .ogg"), "My song");
    EXPECT_EQ(DroppedSongTitle("/music/.hidden"), ".hidden");
}
