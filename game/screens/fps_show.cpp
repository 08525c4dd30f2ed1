// FPSShow and showFPS.
#include "game/screens/fps_show.h"

#include "engine/time.h"
#include "engine/ui.h"

#include <charconv>
#include <cstdio>

// Turns frame counts and frame times into text. FPSShow takes the growth of the frame counter
// between calls of a one-second timer, while showFPS inverts the smoothed frame time on every
// update.
std::string FPSShow::FormatRate(double framesPerSecond) {
    char buf[32];
    // The width of 5 includes the point and decimals: 7 gives 07.00, 144 gives 144.00.
    std::snprintf(buf, sizeof buf, "%05.2f", framesPerSecond);
    return buf;
}

void FPSShow::start() {
    invokeRepeating("Measure", 0.0001, 1.0, [this] { Measure(); });
}

void FPSShow::Measure() {
    const std::int64_t now = engine::time().frameCount;
    fps = FormatRate(static_cast<double>(now - previousFrame));
    previousFrame = now;
}

std::string FPSShow::OnGUI() const {
    return "<color=black><size=19><b>FPS: " + fps + "</b></size></color>";
}

void showFPS::start() {
    m_text = getComponent<engine::Text>();
}

void showFPS::update() {
    engine::Text* text = m_text.get();
    const double smooth = engine::time().smoothDeltaTime;
    // Before the first frame has a length there is no rate to show.
    if (!text || !(smooth > 0)) return;
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<float>(1.0 / smooth));
    // to_chars writes no terminator, so end marks where the number stops.
    text->text = "FPS: " + std::string(buf, ec == std::errc() ? end : buf);
}
