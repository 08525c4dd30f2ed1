// Beat texts: note appearance times written as the catalogue's "#"-separated beat text.
#pragma once

#include "game/content/note_generation.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrune::Data {

// A float in general format with up to 7 significant digits and a point as decimal separator
// (0.5, 1, 1.25, 1E-05), whatever the process locale.
std::string FormatFloat(float value);

// The notes' timeAppear values in list order, joined by "#", no separator after the last.
std::string BeatText(const NoteList& notes);

// A beat time as the catalogue's beat text holds it: the same 7 significant digits as
// FormatFloat, always in plain decimal notation (5E-05 is written 0.00005, 1.234568E+07 is
// 12345680), since the catalogue's reader takes decimal numbers only.
std::string FormatBeatTime(float value);
// BeatText in that notation: what the catalogue reads back as the same beat times.
std::string CatalogueBeatText(const NoteList& notes);

// Splits a beat text at every "#" and parses each field as a decimal number with a point, as the
// run reads it. Returns the numbers, or none with `error` set for a field that is not a finite
// number (an empty field included).
std::optional<std::vector<float>> ParseBeatText(std::string_view text, std::string* error);

} // namespace Kestrune::Data
