// Song previews on an output that plays samples: the song's file is decoded off the frame
// thread, the preview starts on the first frame after that, and a newer preview or a stop
// supersedes one still being decoded.
#include "play_fixture.h"

#include "engine/audio_file.h"
#include "game/run/control_music.h"
#include "game/scenes/run_scene.h"
#include "game/screens/player_prefs_controller.h"

#include <sndfile.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace playtest {
namespace {

// The headless device, but one that asks for samples as an SDL device does.
class SamplingOutput : public engine::HeadlessAudioOutput {
public:
    bool needsSamples() const override { return true; }
};

class PreviewDecode : public PlayFixture {
protected:
    PreviewDecode() : PlayFixture(1) {}
    void SetUp() override {
        const char* bin = std::getenv("PITCHRUN_BIN_DIR");
        for (const char* name : {"marathon", "demo_solo"}) {
            const auto file = std::filesystem::path(bin ? bin : ".") / "assets" / "audio" /
                              (std::string(name) + ".ogg");
            if (!std::filesystem::exists(file)) GTEST_SKIP() << file << " is not rendered";
            Song& s = addSong("1#2#3#4#5#6", 0.2f, TypeSong::Default, true, 0);
            auto clip = std::make_shared<engine::AudioClip>();
            clip->name = name;
            clip->file = file;
            std::string error;
            clip->length = engine::probeAudioFile(file, error)->length;
            s.audio = clip;
        }
        engine::setAudioOutput(std::make_unique<SamplingOutput>());
    }
    engine::AudioPlayer& player() { return *sound().music; }
    // Steps frames until the menu player plays, sleeping a little between them (the decode
    // runs on its own thread); false after five seconds.
    bool untilPlaying() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < until) {
            frames(1);
            if (player().isPlaying()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
};

TEST_F(PreviewDecode, ThePreviewStartsOnceDecoded) {
    sound().PlayMusic(1, true);
    // Handed to the loader: nothing plays yet, and the frame did not wait for the decode.
    EXPECT_TRUE(sound().MusicDecoding());
    EXPECT_FALSE(player().isPlaying());
    ASSERT_TRUE(untilPlaying());
    EXPECT_FALSE(sound().MusicDecoding());
    EXPECT_EQ(player().clip(), data->songs[1].audio);
    EXPECT_TRUE(player().loop);
    EXPECT_LE(player().time(), kFrame + 1e-9); // from the beginning, on the frame it came
}

TEST_F(PreviewDecode, ANewerPreviewOrAStopSupersedesOneBeingDecoded) {
    // The marathon (the longest song) is asked for first; the short one, asked for right after,
    // is the one that plays, and the marathon never starts.
    sound().PlayMusic(0, true);
    frames(1);
    sound().PlayMusic(1, false);
    ASSERT_TRUE(untilPlaying());
    EXPECT_EQ(player().clip(), data->songs[1].audio);
    EXPECT_FALSE(player().loop);
    for (int i = 0; i < 30; ++i) {
        frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(player().clip(), data->songs[1].audio) << "frame " << i;
    }

    // What plays goes on while the next preview is decoded (no silence between them).
    sound().PlayMusic(0, true);
    EXPECT_TRUE(player().isPlaying());
    EXPECT_EQ(player().clip(), data->songs[1].audio);
    // A stop while a preview is being decoded: it does not start afterwards.
    sound().StopMusic();
    EXPECT_FALSE(sound().MusicDecoding());
    for (int i = 0; i < 50; ++i) {
        frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_FALSE(player().isPlaying()) << "frame " << i;
    }
}

// A FLAC file whose second half is lost still says in its header that it is whole: decoding it
// finds the loss, the preview does not play, and the song is marked damaged with the reason.
TEST_F(PreviewDecode, AFileFoundCutShortOnDecodingMarksTheSongDamaged) {
    const auto pcm = data->songs[1].audio->pcm();
    ASSERT_TRUE(pcm);
    const auto whole = dir / "whole.flac", cut = dir / "cut.flac";
    SF_INFO info{};
    info.samplerate = pcm->rate;
    info.channels = pcm->channels;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* sf = sf_open(whole.c_str(), SFM_WRITE, &info);
    ASSERT_NE(sf, nullptr);
    sf_writef_float(sf, pcm->samples.data(), static_cast<sf_count_t>(pcm->frames()));
    sf_close(sf);
    std::vector<char> bytes(std::filesystem::file_size(whole) / 2);
    std::ifstream(whole, std::ios::binary).read(bytes.data(), static_cast<long>(bytes.size()));
    std::ofstream(cut, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
    Song& s = addSong("1#2#3#4#5#6", 0.2f, TypeSong::Default, true, 0);
    auto clip = std::make_shared<engine::AudioClip>();
    clip->name = "cut.flac";
    clip->file = cut;
    clip->length = clip->wholeLength = data->songs[1].audio->length;
    s.audio = clip;
    sound().PlayMusic(2, true);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (sound().MusicDecoding() && std::chrono::steady_clock::now() < until) {
        frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(sound().MusicDecoding());
    EXPECT_FALSE(player().isPlaying());
    EXPECT_FALSE(data->songs[2].audio);
    EXPECT_NE(data->songs[2].audioError.find("cut.flac"), std::string::npos)
        << data->songs[2].audioError;
    EXPECT_TRUE(data->songs[1].audio); // the others play
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("cut.flac"), std::string::npos) << errors[0];
    errors.clear();
}

TEST_F(PreviewDecode, AnOutputWithoutSamplesStartsThePreviewAtOnce) {
    engine::setAudioOutput(std::make_unique<engine::HeadlessAudioOutput>());
    sound().PlayMusic(0, true);
    EXPECT_FALSE(sound().MusicDecoding());
    EXPECT_TRUE(player().isPlaying());
    EXPECT_EQ(player().clip(), data->songs[0].audio);
}

// The run's own song, the longest one, is decoded the same way while the run scene's intro
// plays; a start asked for meanwhile holds the runner until the song plays from where it was
// asked to.
TEST_F(PreviewDecode, TheRunsSongIsDecodedOffTheFrameThread) {
    rt.registerScene(1, "ListSong", [](engine::Runtime& r) { r.createObject("SongList"); });
    rt.registerScene(2, "Run", BuildRunScene);
    sound(); // the catalogue
    PlayerPrefsController::MusicPlay(0);
    rt.loadScene(2);
    frames(1);
    ASSERT_TRUE(ControlMusic::ins);
    ControlMusic& music = *ControlMusic::ins;
    ASSERT_TRUE(music.playable());
    EXPECT_TRUE(music.loading());
    music.ContinueMusic(2.5f);
    EXPECT_FLOAT_EQ(music.HeardStep(0.1f), 0); // nothing heard yet: the runner holds
    EXPECT_DOUBLE_EQ(music.MusicTime(), 2.5);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (music.loading() && std::chrono::steady_clock::now() < until) {
        frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(music.loading());
    EXPECT_TRUE(music.source->isPlaying());
    EXPECT_EQ(music.source->clip(), data->songs[0].audio);
    EXPECT_NEAR(music.MusicTime(), 2.5, 0.05);
}

} // namespace
} // namespace playtest
