// Two frame-rate displays for testing.
//   FPSShow  counts the frames of each second of game time and offers the count as an overlay
//            label ("FPS: 60.00").
//   showFPS  writes 1 / the smoothed frame time into the text element on its own object, every
//            frame.
#pragma once

#include "engine/behaviour.h"
#include "engine/object.h"

#include <cstdint>
#include <string>

namespace engine {
class Text;
}

class FPSShow : public engine::Behaviour {
public:
    std::string fps;                // the last measured rate, e.g. "60.00"
    std::int64_t previousFrame = 0; // the frame counter at the last measurement

    // Frames since the last measurement, written "00.00"; remembers the frame counter.
    void Measure();
    // The overlay label a renderer draws each frame.
    std::string OnGUI() const;
    // The number pattern "00.00": at least two integer digits and two decimals.
    static std::string FormatRate(double framesPerSecond);

protected:
    void start() override;
};

class showFPS : public engine::Behaviour {
public:
    engine::Ref<engine::Text> m_text;

protected:
    void start() override;
    void update() override;
};
