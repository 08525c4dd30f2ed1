// AudioOptionsPanel: the sound options, opened from the song list's gear button and closed by its
// close button or the back key. Volume (steps of 10 %), mute, and the audio offset with +-1 and
// +-10 ms adjusters and a calibration: a click track plays on the panel's own player, the player
// taps the pad (or presses Space or Return) on each click while the pad counts the taps, and
// when the track ends the offset is computed (OffsetCalibration) and stored, or refused with its
// message. With the sound off or at no volume nothing could be heard: the calibration does not
// start and says why. Every change is stored at
// once (AudioSettings) and applies to the music clock of every later run.
//
// Lifecycle: the panel object starts hidden; Open shows it, Close hides it and stops a
// calibration that is under way. While a calibration runs the menu music is stopped.
#pragma once

#include "engine/audio.h"
#include "engine/behaviour.h"
#include "engine/ui.h"
#include "game/screens/offset_calibration.h"

#include <memory>

class AudioOptionsPanel : public engine::Behaviour {
public:
    static constexpr float kVolumeStep = 0.1f;

    engine::Ref<engine::Text> txtVolume, txtMute, txtOffset, txtStatus;
    engine::Ref<engine::Text> txtTapCount;  // "12 of 20 taps" on the pad
    engine::Ref<engine::GameObject> tapPad; // shown while a calibration runs

    void Open();
    void Close();
    bool IsOpen() const;

    void VolumeStep(int steps); // +-kVolumeStep each
    void ToggleMute();
    void AdjustOffset(int ms);
    void StartCalibration();
    void Tap(); // a tap on the pad or a tap key: the calibration player's clock now
    bool calibrating() const { return calibrating_; }
    const OffsetCalibration::Result& lastResult() const { return result_; }
    const engine::AudioPlayer& clickPlayer() const { return clicks_; }

protected:
    void update() override;

private:
    void Refresh();
    void FinishCalibration();
    void ShowTapCount();

    engine::AudioPlayer clicks_;
    OffsetCalibration calibration_;
    OffsetCalibration::Result result_;
    bool calibrating_ = false;
};

// The calibration pad: a pointer down on it is a tap (the press, not the release, is the moment
// the player hears the click).
class CalibrationTapPad : public engine::Behaviour, public engine::PointerDownHandler {
public:
    engine::Ref<AudioOptionsPanel> panel;
    void onPointerDown(engine::Vec2) override {
        if (panel) panel->Tap();
    }
};
