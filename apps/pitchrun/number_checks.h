// Checks for pitchrun's numeric options, run on the option's text before it is converted, so a
// bad value gets one plain message ("--fps: nan is not a number from 1 to 1000") instead of a
// conversion error, an unreadable range or an abort.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>

// A whole number in [min, max], written in decimal. `openEnded` words the range as "0 or more"
// for a bound that is only the type's limit (the song number is checked against the catalogue
// later).
CLI::Validator WholeNumberIn(std::int64_t min, std::int64_t max, bool openEnded = false);
// A finite number in [min, max] (no nan, no inf).
CLI::Validator NumberIn(double min, double max);
