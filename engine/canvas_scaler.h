// How canvases follow the screen: every canvas is laid out in the units of a reference
// resolution (the portrait phone the screens were designed for, 1080 x 1920) and scaled as a
// whole to the screen, by the factor that keeps the whole reference area visible (the smaller
// of width / reference width and height / reference height). On a screen of another shape the
// canvas gains units along the longer side, so widgets anchored at the centre stay centred and
// nothing is cut off; on a screen of the reference's shape it is the reference exactly.
//
// The headless game's screen is the reference, so its canvases keep their pixel size (1 unit
// = 1 pixel). A windowed backend calls FitCanvasesToScreen after the window's size changes.
#pragma once

#include "engine/math.h"

namespace engine {

class Runtime;

inline constexpr Vec2 kCanvasReferenceResolution{1080, 1920};

// Screen pixels per canvas unit for a screen of that size (> 0).
float CanvasScaleFactor(Vec2 screen, Vec2 reference = kCanvasReferenceResolution);
// The canvas size in units for a screen of that size.
Vec2 CanvasUnitsForScreen(Vec2 screen, Vec2 reference = kCanvasReferenceResolution);
// The same for the engine's current Screen.
Vec2 CanvasUnitsForScreen();
// Gives every canvas of the runtime (active or not) the units of the current Screen.
void FitCanvasesToScreen(Runtime& rt);

} // namespace engine
