// The player's sound settings in the settings store, and applying them to the engine: the volume
// and mute of the whole mix and the audio offset added to every music clock.
//
// Keys (our own; none of the progress or user-property keys):
//   "audio_volume"    float, 0..1, absent reads as 1
//   "audio_mute"      int, 1 = muted, absent reads as 0
//   "audio_offset_ms" int, -600..600, absent reads as 0; negative holds the music clock back
//                     (for a player who hears the sound late, e.g. on wireless headphones)
#pragma once

#include <optional>

namespace AudioSettings {

inline constexpr const char* kVolumeKey = "audio_volume";
inline constexpr const char* kMuteKey = "audio_mute";
inline constexpr const char* kOffsetKey = "audio_offset_ms";
inline constexpr int kMaxOffsetMs = 600;

float Volume();
bool Muted();
int OffsetMs(); // the offset in force: the session's override, else the stored one

// Each stores its value (clamped) and applies the settings at once.
void SetVolume(float volume);
void SetMuted(bool muted);
void SetOffsetMs(int ms);

// An offset for this session only (pitchrun --offset), not stored; none: the stored one.
void SetSessionOffsetMs(std::optional<int> ms);
// Drops the session's offset without applying anything (the game context's end, when the engine
// may be gone already).
void ForgetSessionOffset();

// Hands the settings in force to the engine's mixer and music clocks.
void Apply();

} // namespace AudioSettings
