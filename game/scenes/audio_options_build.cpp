// The sound options panel: a dimmed screen with a box of rows — volume, sound on/off, audio offset
// with its adjusters, calibration with its tap pad and result line — and a close button.
#include "game/scenes/audio_options_build.h"

#include "engine/ui.h"
#include "game/scenes/ui_build.h"
#include "game/screens/audio_options_panel.h"

#include <functional>

namespace {

using scenes::AddButton;
using scenes::AddImage;
using scenes::AddText;
using scenes::FlatSprite;
using scenes::Widget;

// A labelled button that calls `action` on the panel.
void Button(engine::GameObject& parent, const std::string& name, engine::Vec2 at, engine::Vec2 size,
            const std::string& label, engine::Ref<AudioOptionsPanel> panel,
            std::function<void(AudioOptionsPanel&)> action) {
    engine::GameObject& go = Widget(parent, name, at, size);
    engine::Button& b = AddButton(go, FlatSprite("btn_option", {0.25f, 0.45f, 0.8f, 1}));
    AddText(Widget(go, "Label", {0, 0}, size), label, 40);
    // The lambda keeps its own copies of the panel reference and the action, since both parameters
    // end with this call. The reference is tested at each click, so a button that outlives its
    // panel does nothing.
    b.onClick.addListener([panel, action] {
        if (panel) action(*panel);
    });
}

} // namespace

AudioOptionsPanel& BuildAudioOptionsPanel(engine::GameObject& canvas) {
    // The canvas must carry a RectTransform. Its size is read once, here, to make the dimmed
    // background cover the screen.
    const engine::Vec2 screen = canvas.getComponent<engine::RectTransform>()->sizeDelta;
    engine::GameObject& root = Widget(canvas, "PanelAudioOptions", {0, 0}, screen);
    AddImage(root, FlatSprite("panel_dim", {0, 0, 0, 0.7f}), true); // takes the list's touches
    auto& panel = root.addComponent<AudioOptionsPanel>();
    // One reference shared by the buttons and the tap pad, each of which stores a copy.
    engine::Ref<AudioOptionsPanel> self(&panel);

    engine::GameObject& box = Widget(root, "Box", {0, 0}, {960, 1400});
    AddImage(box, FlatSprite("panel_options", {0.1f, 0.15f, 0.3f, 1}), true);
    AddText(Widget(box, "Title", {0, 600}, {900, 100}), "SOUND", 64);

    // Labels whose text changes are built empty and handed to the panel, which owns their wording;
    // only fixed captions are written here.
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
    // Centres fall at x -330, -110, 110 and 330; with buttons 190 wide that leaves gaps of 30. The
    // names come out as BtnOffsetMinus10, BtnOffsetMinus1, BtnOffsetPlus1 and BtnOffsetPlus10.
    // Negative steps bring their own sign to the label, so only positive ones get a "+" added.
    for (int i = 0; i < 4; ++i) {
        // A fresh constant per pass, captured by value, gives each button its own step after the
        // loop and the steps array are gone.
        const int ms = steps[i];
        Button(box,
               "BtnOffset" + std::string(ms < 0 ? "Minus" : "Plus") + std::to_string(std::abs(ms)),
               {-330.0f + 220.0f * static_cast<float>(i), 70}, {190, 100},
               (ms > 0 ? "+" : "") + std::to_string(ms), self,
               [ms](AudioOptionsPanel& p) { p.AdjustOffset(ms); });
    }

    Button(box, "BtnCalibrate", {0, -70}, {600, 110}, "Calibrate (tap along)", self,
           [](AudioOptionsPanel& p) { p.StartCalibration(); });
    panel.txtStatus = &AddText(Widget(box, "TxtStatus", {0, -190}, {900, 90}), "", 34);
    engine::GameObject& pad = Widget(box, "TapPad", {0, -400}, {700, 300});
    AddImage(pad, FlatSprite("tap_pad", {0.9f, 0.9f, 0.9f, 1}), true);
    AddText(Widget(pad, "Label", {0, 0}, {700, 300}), "TAP", 80);
    // The pad needs its own link to the panel because it reports through a component, not through
    // a button's click action.
    pad.addComponent<CalibrationTapPad>().panel = self;
    panel.tapPad = &pad;
    // The pad starts hidden; the panel holds it in tapPad and can show it from there.
    pad.setActive(false);

    Button(box, "BtnClose", {0, -620}, {400, 110}, "Close", self,
           [](AudioOptionsPanel& p) { p.Close(); });
    // Hidden only once the whole tree is built, so the caller receives a finished but closed
    // panel. The returned reference is to a component of the root object and is valid only as long
    // as that object.
    root.setActive(false);
    return panel;
}
