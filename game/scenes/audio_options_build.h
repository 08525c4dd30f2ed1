// The sound options panel's widgets (a child of a canvas, hidden until opened).
#pragma once

#include "engine/object.h"

class AudioOptionsPanel;

AudioOptionsPanel& BuildAudioOptionsPanel(engine::GameObject& canvas);
