// Sound settings over the settings store.
#include "game/screens/audio_settings.h"

#include "engine/audio.h"
#include "engine/settings_store.h"
#include "game/utils/game_state.h"

#include <algorithm>
#include <cmath>

namespace AudioSettings {
namespace {

// Keeps volume, mute and offset in the settings store and hands them to the mixer and the music
// clocks. The setters write first and then call Apply, which reads everything back through the
// getters, so range limits and the session's override hold there too. That override lives in the
// current game state, not in the store.
struct SessionOffsetSlot {
    std::optional<int> ms;
};
// The live game context's session offset.
std::optional<int>& sessionOffset() {
    return GameState::current().slot<SessionOffsetSlot>().ms;
}

int clampOffset(int ms) {
    return std::clamp(ms, -kMaxOffsetMs, kMaxOffsetMs);
}

} // namespace

float Volume() {
    const float v = engine::settings().getFloat(kVolumeKey, 1.0f);
    // Clamping would let a NaN through, so a value that is not finite reads as full volume.
    return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 1.0f;
}

bool Muted() {
    return engine::settings().getInt(kMuteKey, 0) == 1;
}

int OffsetMs() {
    if (sessionOffset()) return *sessionOffset();
    return clampOffset(engine::settings().getInt(kOffsetKey, 0));
}

void SetVolume(float volume) {
    engine::settings().setFloat(kVolumeKey,
                                std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 1.0f);
    Apply();
}

void SetMuted(bool muted) {
    engine::settings().setInt(kMuteKey, muted ? 1 : 0);
    Apply();
}

void SetOffsetMs(int ms) {
    engine::settings().setInt(kOffsetKey, clampOffset(ms));
    // Must come before Apply, because OffsetMs prefers the session's value and the old one would
    // be applied again.
    sessionOffset().reset(); // a stored choice replaces the session's
    Apply();
}

void SetSessionOffsetMs(std::optional<int> ms) {
    sessionOffset() = ms ? std::optional<int>(clampOffset(*ms)) : std::nullopt;
    Apply();
}

void ForgetSessionOffset() {
    sessionOffset().reset();
}

void Apply() {
    // Muting sends 0 to the mixer but leaves the stored volume alone, so unmuting restores it.
    engine::audioMixer().setMasterVolume(Muted() ? 0.0f : Volume());
    engine::setAudioOffset(OffsetMs() / 1000.0);
}

} // namespace AudioSettings
