// The sound options panel from the song list: the gear button, the back key, volume, mute, the
// offset adjusters and a scripted offset calibration (a finger that taps the pad a fixed time
// after every click it hears).
#include "screens_fixture.h"

#include "engine/audio.h"
#include "engine/platform.h"
#include "engine/settings_store.h"
#include "game/screens/audio_options_panel.h"
#include "game/screens/audio_settings.h"

namespace playtest {
namespace {

class AudioOptions : public ScreensFixture {
protected:
    void SetUp() override {
        addSong();
        openList();
        seconds(0.5);
        tap(widget("BtnOptions"));
        ASSERT_TRUE(panel().IsOpen());
    }
    void TearDown() override {
        engine::audioMixer().setMasterVolume(1);
        engine::setAudioOffset(0);
        ScreensFixture::TearDown();
    }
    AudioOptionsPanel& panel() { return *rt.findObjectOfType<AudioOptionsPanel>(true); }
    engine::GameObject& widget(const std::string& name) {
        engine::GameObject* go = find(rt.roots(), name);
        if (!go) throw std::runtime_error("no widget " + name);
        return *go;
    }
    void press(const std::string& name, int times = 1) {
        for (int i = 0; i < times; ++i)
            tap(widget(name));
    }

    // How a tap is made: a finger on the pad, or a key.
    enum class TapBy { Pad, Space, Return };

    // Taps `delay` seconds after the player hears each of the first `count` clicks (plus
    // `jitter(k)`), on frames of 1/240 s, and plays the click track to its end. The ideal headless
    // device is heard exactly where its clock stands without the offset.
    void tapAlong(int count, double delay, const std::function<double(int)>& jitter = {},
                  TapBy by = TapBy::Pad) {
        constexpr double kFine = 1.0 / 240;
        press("BtnCalibrate");
        ASSERT_TRUE(panel().calibrating());
        const engine::Vec2 pad = scenes::ScreenCentre(widget("TapPad"));
        const engine::Key key = by == TapBy::Space ? engine::Key::Space : engine::Key::Return;
        for (int k = 0; k < count; ++k) {
            const double at = OffsetCalibration::ClickTime(k) + delay + (jitter ? jitter(k) : 0);
            while (panel().clickPlayer().time() - engine::audioOffset() < at)
                frames(1, kFine);
            if (by == TapBy::Pad)
                rt.input().pressFinger(0, pad);
            else
                rt.input().pressKey(key);
            frames(1, kFine);
            if (by == TapBy::Pad)
                rt.input().releaseFinger(0);
            else
                rt.input().releaseKey(key);
            frames(1, kFine);
        }
        for (int i = 0; i < 60 * 30 && panel().calibrating(); ++i)
            frames(1);
        ASSERT_FALSE(panel().calibrating());
    }
    std::string status() { return widget("TxtStatus").getComponent<engine::Text>()->text; }
};

TEST_F(AudioOptions, GearOpensTheBackKeyClosesThenQuits) {
    rt.input().pressBack();
    frames(1);
    EXPECT_FALSE(panel().IsOpen());
    EXPECT_FALSE(engine::quitRequested());
    press("BtnOptions");
    press("BtnClose");
    EXPECT_FALSE(panel().IsOpen());
    rt.input().pressBack();
    frames(1);
    EXPECT_TRUE(engine::quitRequested()); // with the panel closed the back key quits as before
}

TEST_F(AudioOptions, VolumeMuteAndOffsetAreStoredAndApplied) {
    press("BtnVolumeDown", 3);
    EXPECT_FLOAT_EQ(engine::settings().getFloat(AudioSettings::kVolumeKey), 0.7f);
    EXPECT_FLOAT_EQ(engine::audioMixer().masterVolume(), 0.7f);
    EXPECT_EQ(widget("TxtVolume").getComponent<engine::Text>()->text, "Volume 70%");
    press("BtnVolumeUp", 5); // stops at 100 %
    EXPECT_FLOAT_EQ(engine::audioMixer().masterVolume(), 1.0f);
    press("BtnMute");
    EXPECT_EQ(engine::settings().getInt(AudioSettings::kMuteKey), 1);
    EXPECT_EQ(engine::audioMixer().masterVolume(), 0.0f);
    press("BtnMute");
    EXPECT_EQ(engine::audioMixer().masterVolume(), 1.0f);

    struct Step {
        const char* button;
        int times, expectedMs;
    };
    for (const Step s : {Step{"BtnOffsetMinus10", 3, -30}, Step{"BtnOffsetPlus1", 2, -28},
                         Step{"BtnOffsetMinus1", 1, -29}, Step{"BtnOffsetPlus10", 10, 71},
                         Step{"BtnOffsetPlus10", 60, 600} /* the end of the range */,
                         Step{"BtnOffsetMinus10", 130, -600}}) {
        press(s.button, s.times);
        EXPECT_EQ(engine::settings().getInt(AudioSettings::kOffsetKey), s.expectedMs) << s.button;
        EXPECT_DOUBLE_EQ(engine::audioOffset(), s.expectedMs / 1000.0) << s.button;
    }
    EXPECT_EQ(widget("TxtOffset").getComponent<engine::Text>()->text, "Audio offset -600 ms");
}

TEST_F(AudioOptions, CalibrationSetsTheOffsetFromTheTaps) {
    // A player who taps 120 ms after each click gets -120 ms, whatever offset was in force and
    // whether the taps are made on the pad or with a key.
    struct Case {
        int before;
        TapBy by;
    };
    for (const Case c : {Case{0, TapBy::Pad}, Case{-50, TapBy::Pad}, Case{200, TapBy::Pad},
                         Case{-50, TapBy::Space}, Case{200, TapBy::Return}}) {
        SCOPED_TRACE(std::to_string(c.before) + " ms, tap by " +
                     std::to_string(static_cast<int>(c.by)));
        AudioSettings::SetOffsetMs(c.before);
        tapAlong(24, 0.120, {}, c.by);
        const auto& r = panel().lastResult();
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_NEAR(r.offsetMs, -120, 5);
        EXPECT_EQ(engine::settings().getInt(AudioSettings::kOffsetKey), r.offsetMs);
        EXPECT_DOUBLE_EQ(engine::audioOffset(), r.offsetMs / 1000.0);
        EXPECT_EQ(status(), "Audio offset set to " + std::to_string(r.offsetMs) + " ms");
    }
}

TEST_F(AudioOptions, CalibrationRefusesUnevenOrTooFewTaps) {
    AudioSettings::SetOffsetMs(-30);
    struct Case {
        const char* name;
        int taps;
        std::function<double(int)> jitter;
        const char* message;
    };
    const Case cases[] = {
        {"uneven", 24, [](int k) { return k % 2 ? 0.05 : -0.05; }, "Taps too uneven (spread"},
        {"too few", 12, {}, "Only 12 taps: tap along with at least 20 clicks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tapAlong(c.taps, 0.1, c.jitter);
        EXPECT_FALSE(panel().lastResult().ok);
        EXPECT_EQ(status().rfind(c.message, 0), 0u) << status();
        EXPECT_EQ(engine::settings().getInt(AudioSettings::kOffsetKey), -30); // kept
    }
}

} // namespace
} // namespace playtest
