// The sound options panel from the song list: the gear button, the back key, volume, mute, the
// offset adjusters and a scripted offset calibration (a finger that taps the pad a fixed time
// after every click it hears).
#include "screens_fixture.h"

#include "engine/audio.h"
#include "engine/platform.h"
#include "engine/settings_store.h"
#include "game/screens/audio_options_panel.h"
#include "game/screens/audio_settings.h"
#include "game/screens/offset_calibration.h"

#include <algorithm>
#include <cmath>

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
        tapAlong(20, 0.120, {}, c.by);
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
        {"uneven", 20, [](int k) { return k % 2 ? 0.05 : -0.05; }, "Taps too uneven (spread"},
        {"too few", 12, {}, "Only 12 of 20 taps: tap on every click"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tapAlong(c.taps, 0.1, c.jitter);
        EXPECT_FALSE(panel().lastResult().ok);
        EXPECT_EQ(status().rfind(c.message, 0), 0u) << status();
        EXPECT_EQ(engine::settings().getInt(AudioSettings::kOffsetKey), -30); // kept
    }
}

// Taps matched to their nearest click: a missed tap and an extra one each cost one pair, the
// others keep theirs (paired in order, every tap after the gap would answer the wrong click).
TEST(OffsetCalibrationTaps, AMissedAndAnExtraTapCostOnePairEach) {
    struct Case {
        const char* name;
        double delay;
        int missing;       // the click left without a tap (-1: none)
        double extraAfter; // an extra tap this long after click 7 (0: none)
        int pairs;
    };
    for (const Case c :
         {Case{"every tap", 0.060, -1, 0, 20}, Case{"one missing, one extra", 0.060, 11, 0.26, 19},
          Case{"first missing, one extra", 0.060, 0, 0.31, 19},
          Case{"a late device", 0.560, 5, 0.2, 19}, Case{"an early tapper", -0.180, 17, 0.1, 19}}) {
        SCOPED_TRACE(c.name);
        OffsetCalibration cal;
        cal.Start();
        for (int k = 0; k < OffsetCalibration::kClicks; ++k) {
            if (k == c.missing) continue;
            const double jitter = 0.004 * ((k * 7) % 5 - 2); // -8 .. +8 ms
            cal.Tap(OffsetCalibration::ClickTime(k) + c.delay + jitter);
            if (k == 7 && c.extraAfter > 0) cal.Tap(OffsetCalibration::ClickTime(7) + c.extraAfter);
        }
        const OffsetCalibration::Result r = cal.Finish(0);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.pairs, c.pairs);
        EXPECT_NEAR(r.medianMs, c.delay * 1000, 2);
        EXPECT_NEAR(r.offsetMs, -c.delay * 1000, 2);
    }
}

// The pad counts the taps as they come; with the sound off the calibration does not start and
// says why, and nothing is stored.
TEST_F(AudioOptions, ThePadCountsTapsAndASilentCalibrationDoesNotStart) {
    press("BtnMute");
    press("BtnCalibrate");
    EXPECT_FALSE(panel().calibrating());
    EXPECT_FALSE(widget("TapPad").activeSelf());
    EXPECT_EQ(status().rfind("The sound is off", 0), 0u) << status();
    press("BtnMute");

    press("BtnCalibrate");
    ASSERT_TRUE(panel().calibrating());
    const auto count = [&] { return widget("TxtTapCount").getComponent<engine::Text>()->text; };
    EXPECT_EQ(count(), "0 of 20 taps");
    for (int i = 0; i < 12; ++i)
        tap(widget("TapPad"));
    EXPECT_EQ(count(), "12 of 20 taps");
}

// Relative luminance and contrast ratio as the web's accessibility guidelines define them.
double luminance(double r, double g, double b) {
    const auto lin = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

// Every label of the panel stands out from the picture it lies on by at least 4.5:1, and the
// messages wrap inside the box.
TEST_F(AudioOptions, LabelsContrastWithWhatTheyLieOnAndMessagesWrapInTheBox) {
    press("BtnCalibrate"); // the pad and its count are shown
    std::vector<engine::Text*> texts;
    std::function<void(engine::GameObject&)> gather = [&](engine::GameObject& go) {
        if (!go.activeSelf()) return;
        if (auto* t = go.getComponent<engine::Text>()) texts.push_back(t);
        for (auto* ch : go.children())
            gather(*ch);
    };
    gather(widget("Box"));
    ASSERT_GT(texts.size(), 10u);
    for (engine::Text* t : texts) {
        SCOPED_TRACE(t->gameObject().name() + " of " + t->gameObject().parent()->name());
        // The picture under the text: the first image from its own object upwards.
        engine::Image* under = nullptr;
        for (engine::GameObject* g = &t->gameObject(); g && !under; g = g->parent())
            under = g->getComponent<engine::Image>();
        ASSERT_TRUE(under && under->sprite);
        const std::vector<std::uint8_t> px = under->sprite->pixels();
        const engine::RectInt r = under->sprite->rect();
        // Its colour where the text's centre lies.
        const engine::Rect area = under->rectTransform()->worldRect();
        const engine::Rect textArea = t->rectTransform()->worldRect();
        const float fx = (textArea.x + textArea.width / 2 - area.x) / area.width;
        const float fy = 1 - (textArea.y + textArea.height / 2 - area.y) / area.height;
        const int x =
            std::clamp(static_cast<int>(fx * static_cast<float>(r.width)), 0, r.width - 1);
        const int y =
            std::clamp(static_cast<int>(fy * static_cast<float>(r.height)), 0, r.height - 1);
        const std::uint8_t* p =
            &px[(static_cast<size_t>(y) * static_cast<size_t>(r.width) + static_cast<size_t>(x)) *
                4];
        const double ground = luminance(p[0] / 255.0, p[1] / 255.0, p[2] / 255.0);
        const double ink = luminance(t->color.r, t->color.g, t->color.b);
        const double ratio = (std::max(ground, ink) + 0.05) / (std::min(ground, ink) + 0.05);
        EXPECT_GE(ratio, 4.5);
    }
    auto* status = widget("TxtStatus").getComponent<engine::Text>();
    EXPECT_EQ(status->horizontalOverflow, engine::HorizontalWrapMode::Wrap);
    EXPECT_LE(status->rectTransform()->sizeDelta.x,
              widget("Box").getComponent<engine::RectTransform>()->sizeDelta.x - 80);
}

} // namespace
} // namespace playtest
