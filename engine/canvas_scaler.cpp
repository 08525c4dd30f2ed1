// Canvas units from the screen size and the reference resolution.
#include "engine/canvas_scaler.h"

#include "engine/runtime.h"
#include "engine/screen.h"
#include "engine/ui.h"

#include <algorithm>

namespace engine {

// Scales by the tighter axis, divides the screen by that factor to get canvas units, and resizes
// the canvases whose size differs.
float CanvasScaleFactor(Vec2 screen, Vec2 reference) {
    const float w = std::max(screen.x, 1.0f), h = std::max(screen.y, 1.0f);
    return std::min(w / reference.x, h / reference.y);
}

Vec2 CanvasUnitsForScreen(Vec2 screen, Vec2 reference) {
    const float scale = CanvasScaleFactor(screen, reference);
    // A 1080 x 2400 screen gives min(1, 1.25) = 1, hence 1080 x 2400 units. The clamp to 1 keeps a
    // zero-sized window from dividing by zero.
    return {std::max(screen.x, 1.0f) / scale, std::max(screen.y, 1.0f) / scale};
}

Vec2 CanvasUnitsForScreen() {
    return CanvasUnitsForScreen(
        {static_cast<float>(Screen::width()), static_cast<float>(Screen::height())});
}

void FitCanvasesToScreen(Runtime& rt) {
    const Vec2 units = CanvasUnitsForScreen();
    for (Canvas* canvas : rt.findObjectsOfType<Canvas>(true))
        if (canvas->pixelSize() != units) canvas->setPixelSize(units);
}

} // namespace engine
