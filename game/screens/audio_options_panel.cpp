// The sound options panel and its calibration.
#include "game/screens/audio_options_panel.h"

#include "game/screens/audio_settings.h"
#include "game/screens/sound_effects.h"
#include "game/screens/sound_manager.h"

#include "engine/input.h"
#include "engine/runtime.h"

#include <cmath>

// Shows the sound settings, changes them through AudioSettings, and measures the audio offset by
// having the player tap along to a click track. Each change goes to the settings first and the
// labels are then read back from there, so they show clamped values. A calibration runs from
// StartCalibration through Tap to FinishCalibration, which update calls once the click player has
// stopped. The calibrating_ flag ties these together, and Close can end the run early.
void AudioOptionsPanel::Open() {
    gameObject().setActive(true);
    if (tapPad) tapPad->setActive(false);
    if (txtStatus) txtStatus->text = "";
    Refresh();
}

void AudioOptionsPanel::Close() {
    if (calibrating_) {
        // Leaving early discards the taps and keeps the offset as it was. If the flag stayed set,
        // the first update after reopening would find the player stopped and compute a result from
        // a partial run.
        clicks_.stop();
        calibrating_ = false;
    }
    gameObject().setActive(false);
}

bool AudioOptionsPanel::IsOpen() const {
    return gameObject().activeSelf();
}

void AudioOptionsPanel::Refresh() {
    if (txtVolume)
        txtVolume->text =
            "Volume " +
            std::to_string(static_cast<int>(std::lround(AudioSettings::Volume() * 100))) + "%";
    if (txtMute) txtMute->text = AudioSettings::Muted() ? "Sound: off" : "Sound: on";
    if (txtOffset)
        txtOffset->text = "Audio offset " + std::to_string(AudioSettings::OffsetMs()) + " ms";
}

void AudioOptionsPanel::VolumeStep(int steps) {
    // Rounding to whole tenths stops float error from building up over many presses, and brings
    // odd values onto the grid: 0.72 plus one step is 0.82, stored as 0.8. Steps past either end
    // are clamped by SetVolume.
    const float v =
        std::round((AudioSettings::Volume() + kVolumeStep * static_cast<float>(steps)) * 10) / 10;
    AudioSettings::SetVolume(v);
    Refresh();
}

void AudioOptionsPanel::ToggleMute() {
    AudioSettings::SetMuted(!AudioSettings::Muted());
    Refresh();
}

void AudioOptionsPanel::AdjustOffset(int ms) {
    // Starts from the offset in force, which may be the session's. With a session offset of 50, a
    // step of 10 stores 60 and ends the session's override.
    AudioSettings::SetOffsetMs(AudioSettings::OffsetMs() + ms);
    Refresh();
}

void AudioOptionsPanel::StartCalibration() {
    if (calibrating_) return;
    if (AudioSettings::Muted() || AudioSettings::Volume() <= 0) {
        if (txtStatus)
            txtStatus->text = "The sound is off: turn it on and up to hear the clicks, then "
                              "calibrate";
        return;
    }
    if (SoundManager* sound = SoundManager::Instance()) sound->StopMusic();
    // Built on the first calibration and reused by later ones.
    static const std::shared_ptr<const engine::AudioClip> track =
        ClickTrackClip(OffsetCalibration::kClicks, OffsetCalibration::kInterval,
                       OffsetCalibration::kLead, OffsetCalibration::kTail);
    clicks_.setClip(track);
    clicks_.play();
    calibration_.Start();
    calibrating_ = true;
    if (tapPad) tapPad->setActive(true);
    ShowTapCount();
    if (txtStatus) txtStatus->text = "Tap the pad, or press Space, on every click";
}

void AudioOptionsPanel::ShowTapCount() {
    if (txtTapCount)
        txtTapCount->text = std::to_string(calibration_.taps()) + " of " +
                            std::to_string(OffsetCalibration::kClicks) + " taps";
}

void AudioOptionsPanel::Tap() {
    // Presses before or after the track are ignored, as the player's clock then gives no moment to
    // compare with a click.
    if (!calibrating_ || !clicks_.isPlaying()) return;
    calibration_.Tap(clicks_.time());
    ShowTapCount();
}

void AudioOptionsPanel::update() {
    if (!calibrating_) return;
    // A key press is a tap too (a keyboard is steadier than a pointer for many players); like
    // the pad, the press is the moment counted.
    const engine::Input& in = gameObject().runtime().input();
    if (in.getKeyDown(engine::Key::Space) || in.getKeyDown(engine::Key::Return)) Tap();
    if (!clicks_.isPlaying()) FinishCalibration();
}

void AudioOptionsPanel::FinishCalibration() {
    calibrating_ = false;
    if (tapPad) tapPad->setActive(false);
    result_ = calibration_.Finish(AudioSettings::OffsetMs());
    // A refused result leaves the offset untouched, and the message below tells the player why.
    if (result_.ok) AudioSettings::SetOffsetMs(result_.offsetMs);
    if (txtStatus) txtStatus->text = result_.message;
    Refresh();
}
