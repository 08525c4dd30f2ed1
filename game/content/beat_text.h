// Beat texts: note appearance times written as the catalogue's "#"-separated beat text.
#pragma once

#include "game/content/note_generation.h"

#include <string>

namespace Kestrune::Data {

// A float in general format with up to 7 significant digits and a point as decimal separator
// (0.5, 1, 1.25, 1E-05), whatever the process locale.
std::string FormatFloat(float value);

// The notes' timeAppear values in list order, joined by "#", no separator after the last.
std::string BeatText(const NoteList& notes);

} // namespace Kestrune::Data
