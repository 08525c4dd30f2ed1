// The sound options panel: a dimmed screen with a box of rows — volume, sound on/off, audio offset
// with its adjusters, calibration with its tap pad and result line — and a close button. It is
// drawn as the song list is: a dark card with a coloured edge, rounded buttons, white labels on
// dark faces (every label at least 4.5:1 against what it lies on).
#include "game/scenes/audio_options_build.h"

#include "engine/ui.h"
#include "game/art/sprites.h"
#include "game/scenes/ui_build.h"
#include "game/screens/audio_options_panel.h"

#include <functional>

namespace {

using scenes::AddButton;
using scenes::AddImage;
using scenes::AddText;
using scenes::FlatSprite;
using scenes::Widget;

// The panel's colours: faces dark enough for white labels.
constexpr engine::Color kCardFill{0.06f, 0.12f, 0.2f, 0.97f};
constexpr engine::Color kCardEdge{0.2f, 0.65f, 0.4f, 1};
constexpr engine::Color kButtonFace{0.12f, 0.33f, 0.7f, 1};  // adjusters
constexpr engine::Color kActionFace{0.09f, 0.43f, 0.22f, 1}; // calibrate, close
constexpr engine::Color kPadFill{0.05f, 0.3f, 0.16f, 1};
constexpr engine::Color kSoftText{0.85f, 0.9f, 0.95f, 1};

// A labelled button that calls `action` on the panel.
void Button(engine::GameObject& parent, const std::string& name, engine::Vec2 at, engine::Vec2 size,
            const std::string& label, engine::Ref<AudioOptionsPanel> panel,
            std::function<void(AudioOptionsPanel&)> action, engine::Color face = kButtonFace) {
    engine::GameObject& go = Widget(parent, name, at, size);
    engine::Button& b =
        AddButton(go, art::ButtonSprite(face, art::Icon::None, static_cast<int>(size.x / 2),
                                        static_cast<int>(size.y / 2)));
    AddText(Widget(go, "Label", {0, size.y * 0.03f}, size), label, 40, scenes::kBoldFont);
    b.onClick.addListener([panel, action] {
        if (panel) action(*panel);
    });
}

} // namespace

AudioOptionsPanel& BuildAudioOptionsPanel(engine::GameObject& canvas) {
    const engine::Vec2 screen = canvas.getComponent<engine::RectTransform>()->sizeDelta;
    engine::GameObject& root = Widget(canvas, "PanelAudioOptions", {0, 0}, screen);
    AddImage(root, FlatSprite("panel_dim", {0, 0, 0, 0.7f}), true); // takes the list's touches
    auto& panel = root.addComponent<AudioOptionsPanel>();
    engine::Ref<AudioOptionsPanel> self(&panel);

    engine::GameObject& box = Widget(root, "Box", {0, 0}, {960, 1400});
    AddImage(box, art::PanelSprite(kCardFill, kCardEdge, 480, 700, 28), true);
    AddText(Widget(box, "Title", {0, 600}, {900, 100}), "SOUND", 64, scenes::kBoldFont);

    panel.txtVolume = &AddText(Widget(box, "TxtVolume", {0, 470}, {500, 80}), "", 44);
    Button(box, "BtnVolumeDown", {-360, 470}, {140, 100}, "-", self,
           [](AudioOptionsPanel& p) { p.VolumeStep(-1); });
    Button(box, "BtnVolumeUp", {360, 470}, {140, 100}, "+", self,
           [](AudioOptionsPanel& p) { p.VolumeStep(1); });

    panel.txtMute = &AddText(Widget(box, "TxtMute", {-150, 330}, {400, 80}), "", 44);
    Button(box, "BtnMute", {250, 330}, {300, 100}, "On / off", self,
           [](AudioOptionsPanel& p) { p.ToggleMute(); });

    panel.txtOffset = &AddText(Widget(box, "TxtOffset", {0, 190}, {700, 80}), "", 44);
    const int steps[] = {-10, -1, 1, 10};
    for (int i = 0; i < 4; ++i) {
        const int ms = steps[i];
        Button(box,
               "BtnOffset" + std::string(ms < 0 ? "Minus" : "Plus") + std::to_string(std::abs(ms)),
               {-330.0f + 220.0f * static_cast<float>(i), 70}, {190, 100},
               (ms > 0 ? "+" : "") + std::to_string(ms), self,
               [ms](AudioOptionsPanel& p) { p.AdjustOffset(ms); });
    }

    Button(
        box, "BtnCalibrate", {0, -70}, {600, 110}, "Calibrate (tap along)", self,
        [](AudioOptionsPanel& p) { p.StartCalibration(); }, kActionFace);
    // The result and the hints wrap inside the box, up to three lines.
    engine::Text& status = AddText(Widget(box, "TxtStatus", {0, -200}, {860, 130}), "", 34);
    status.horizontalOverflow = engine::HorizontalWrapMode::Wrap;
    status.verticalOverflow = engine::VerticalWrapMode::Overflow;
    status.color = kSoftText;
    panel.txtStatus = &status;
    engine::GameObject& pad = Widget(box, "TapPad", {0, -410}, {700, 260});
    AddImage(pad, art::PanelSprite(kPadFill, art::palette::kGold, 350, 130, 28), true);
    AddText(Widget(pad, "Label", {0, 30}, {700, 120}), "TAP", 80, scenes::kBoldFont);
    panel.txtTapCount = &AddText(Widget(pad, "TxtTapCount", {0, -70}, {700, 60}), "", 36);
    panel.txtTapCount->color = kSoftText;
    pad.addComponent<CalibrationTapPad>().panel = self;
    panel.tapPad = &pad;
    pad.setActive(false);

    Button(
        box, "BtnClose", {0, -615}, {400, 110}, "Close", self,
        [](AudioOptionsPanel& p) { p.Close(); }, kActionFace);
    root.setActive(false);
    return panel;
}
