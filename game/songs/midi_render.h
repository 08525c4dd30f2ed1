// Renders a Standard MIDI File to sound with libfluidsynth, the way the shipped songs' audio is
// made: the TimGM6mb General MIDI soundfont, 44.1 kHz stereo, chorus off, reverb on, gain 0.6,
// and two seconds after the last event for the sound to die away.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <stdexcept>
#include <vector>

namespace Kestrune::Songs {

inline constexpr int kRenderRate = 44100;
inline constexpr const char* kDefaultSoundfont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

class RenderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct RenderedSound {
    std::vector<float> stereo; // interleaved left, right
    double length() const { return static_cast<double>(stereo.size()) / 2 / kRenderRate; }
};

// The soundfont: PITCHRUN_SOUNDFONT when set, else kDefaultSoundfont.
std::filesystem::path SoundfontPath();

// Throws RenderError when the soundfont or the MIDI bytes cannot be loaded.
RenderedSound RenderMidi(std::span<const std::uint8_t> midi,
                         const std::function<void(double)>& progress = {});

} // namespace Kestrune::Songs
