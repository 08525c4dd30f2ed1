// The game session as both programs start it: the loading scene with the services, the song list
// after three seconds with the catalogue kept across the load, hooks connected for the session's
// life only, and clear errors when the game cannot start.
#include "session/game_session.h"

#include "engine/audio.h"
#include "engine/services_test_util.h"
#include "engine/settings_store.h"
#include "game/console/gm_command_mobile_console.h"
#include "game/run/trace.h"
#include "game/screens/audio_settings.h"
#include "game/screens/list_song_controller.h"
#include "game/screens/scene_index.h"
#include "game/screens/service_hooks.h"
#include "game/screens/sound_manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

std::shared_ptr<DataSong> catalogueOf(int songs) {
    auto data = std::make_shared<DataSong>();
    for (int i = 0; i < songs; ++i) {
        Song s;
        s.id = i;
        s.s_Name = "Song " + std::to_string(i);
        s.s_TimeBeat = "1#2#3#4#5#6";
        data->songs.push_back(s);
    }
    return data;
}

SessionOptions optionsIn(const std::filesystem::path& dir, std::shared_ptr<DataSong> data) {
    SessionOptions o;
    o.catalogue = std::move(data);
    o.dataDir = dir;
    o.logToStderr = false;
    return o;
}

} // namespace

TEST(GameSession, StartsAtTheLoadingSceneAndReachesTheSongListWithTheCatalogue) {
    testutil::TempDir dir;
    testutil::ErrorLines errors;
    const auto data = catalogueOf(3);
    int traced = 0;
    {
        SessionOptions options = optionsIn(dir.path(), data);
        options.gameContext.traceSink = [&traced](const RunTrace::Event&) { ++traced; };
        options.gameContext.sessionOffsetMs = -120;
        GameSession session(std::move(options));
        EXPECT_EQ(GameContext::current(), &session.game());
        EXPECT_TRUE(ServiceHooks::sendEvent1Param() && ServiceHooks::showRewardVideo());
        EXPECT_EQ(AudioSettings::OffsetMs(), -120);
        EXPECT_DOUBLE_EQ(engine::audioOffset(), -0.12);
        RunTrace::Emit("beat");
        EXPECT_EQ(traced, 1);
        engine::settings().setInt("landau", 1); // not a first launch: the list comes next
        session.start();
        engine::Runtime& rt = session.runtime();
        rt.step(1.0 / 60);
        EXPECT_EQ(rt.activeSceneName(), kSceneLoadingName);
        ASSERT_NE(SoundManager::Instance(), nullptr);
        EXPECT_EQ(SoundManager::Instance()->dataSong, data);
        for (int i = 0; i < 200; ++i)
            rt.step(1.0 / 60);
        EXPECT_EQ(rt.activeSceneIndex(), kSceneListSong);
        ASSERT_NE(SoundManager::Instance(), nullptr);
        auto* listed = rt.findObjectOfType<ListSongController>();
        ASSERT_NE(listed, nullptr);
        EXPECT_EQ(listed->content->childCount(), 3 + 2); // header, songs, privacy policy
        EXPECT_TRUE(std::filesystem::exists(dir.path() / "events.db"));
    }
    // Nothing of the session outlives it: its hooks, trace, offset and settings store are gone.
    EXPECT_FALSE(ServiceHooks::sendEvent1Param());
    EXPECT_FALSE(ServiceHooks::showRewardVideo());
    EXPECT_FALSE(RunTrace::Active());
    EXPECT_EQ(GameContext::current(), nullptr);
    EXPECT_FALSE(engine::settings().isOpen());
}

TEST(GameSession, RefusesToStartWithoutACatalogueOrAUsableDataFolder) {
    testutil::TempDir dir;
    testutil::writeFile(dir / "file", "not a folder");
    struct Case {
        const char* what;
        SessionOptions options;
        std::string error;
    };
    const Case cases[] = {
        {"no catalogue", optionsIn(dir / "a", nullptr), "no song catalogue"},
        {"data folder under a file", optionsIn(dir / "file" / "d", catalogueOf(1)),
         "cannot create the data folder " + (dir / "file" / "d").string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            GameSession session(c.options);
            ADD_FAILURE() << "the session started";
        } catch (const SessionError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << e.what();
        }
        EXPECT_FALSE(ServiceHooks::sendEvent1Param());
    }
}

// With the console switched on, a real start fills each of its filter pages with the lines
// written at that page's level, and only those: the start-up warnings, the services' information,
// the analytics events as verbose detail and the errors of a failing command.
TEST(GameSession, ConsolePagesShowTheLinesOfTheirOwnLevel) {
    using Vexa::GMConsole::FilterOf;
    using Vexa::GMConsole::GMCommandMobileConsole;
    using Vexa::GMConsole::LogInfoFilter;
    testutil::TempDir dir;
    testutil::ErrorLines errors;
    SessionOptions o = optionsIn(dir.path(), catalogueOf(3));
    o.scenes.buildSettingFile = PITCHRUN_SOURCE_DIR "/tests/golden/build_setting_console.json";
    GameSession session(std::move(o));
    engine::settings().setInt("landau", 1);
    session.start();
    engine::Runtime& rt = session.runtime();
    for (int i = 0; i < 240; ++i)
        rt.step(1.0 / 60);
    ASSERT_EQ(rt.activeSceneIndex(), kSceneListSong);
    GMCommandMobileConsole* console = GMCommandMobileConsole::Current();
    ASSERT_NE(console, nullptr);
    ASSERT_TRUE(console->enabled());
    // A tap on a song's preview sends its event; an error written by the game lands on Error.
    ServiceHooks::SendEvent("button_click", "btnPlayMusicClick_idsong_1", "success");
    engine::logError("A broken thing");
    rt.step(1.0 / 60);
    EXPECT_EQ(errors.take(), std::vector<std::string>{"A broken thing"});
    // The remote config's line is written by the services' worker thread: on a busy machine it
    // may come after the frames above, so frames go on (in real time) until it has come.
    const auto infoShows = [&] {
        for (const auto& r : console->Logs(LogInfoFilter::INFO))
            if (r.text.find("RemoteConfig configured and ready!") != std::string::npos) return true;
        return false;
    };
    for (int i = 0; i < 2000 && !infoShows(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        rt.step(1.0 / 60);
    }
    const struct {
        LogInfoFilter page;
        const char* name;
        const char* line; // one line the page must show
    } pages[] = {
        {LogInfoFilter::VERBOSE, "Verbose", "Event button_click: btnPlayMusicClick_idsong_1"},
        {LogInfoFilter::INFO, "Info", "RemoteConfig configured and ready!"},
        {LogInfoFilter::WARNING, "Warning", "GameInitialManager->"},
        {LogInfoFilter::ERROR, "Error", "A broken thing"},
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(p.name);
        console->limitLog = 1000; // the whole list on one page
        console->ChooseFilter(p.page);
        const auto view = console->CurrentView();
        EXPECT_EQ(view.filterButton, p.name);
        EXPECT_NE(view.logText.find(p.line), std::string::npos) << view.logText;
        const auto records = console->Logs(p.page);
        ASSERT_FALSE(records.empty());
        for (const auto& r : records)
            EXPECT_EQ(FilterOf(r.type), p.page) << r.text;
    }
}
