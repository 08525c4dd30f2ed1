// Numeric option checks: each reads the whole text and refuses what does not convert exactly.
#include "apps/pitchrun/number_checks.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// "0 or more" when there is no useful upper bound, else "from 1 to 100000".
std::string rangeText(std::int64_t min, std::int64_t max, bool openEnded) {
    if (openEnded) return "of " + std::to_string(min) + " or more";
    return "from " + std::to_string(min) + " to " + std::to_string(max);
}

// A number as a person writes it: 1000 rather than 1000.000000.
std::string numberText(double value) {
    char text[32];
    // %g keeps six significant digits and drops trailing zeros, so 0.5 stays 0.5 while 1234567
    // becomes 1.23457e+06.
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

} // namespace

CLI::Validator WholeNumberIn(std::int64_t min, std::int64_t max, bool openEnded) {
    const std::string range = rangeText(min, max, openEnded);
    // CLI11 takes an empty string from the lambda as a pass and other text as the error message.
    // The bounds and wording are captured by value because the check runs during parsing, after
    // this function has returned.
    return CLI::Validator(
        [min, max, range](std::string& text) -> std::string {
            std::int64_t value = 0;
            const char* end = text.data() + text.size();
            const auto [ptr, ec] = std::from_chars(text.data(), end, value);
            // from_chars stops at the first character it cannot use, so ptr must reach the end:
            // "1e3" yields 1 with ptr at the "e" and is refused. A value beyond 64 bits sets ec,
            // and a leading space or plus sign fails too.
            if (text.empty() || ec != std::errc() || ptr != end || value < min || value > max)
                return text + " is not a whole number " + range;
            return {};
        },
        openEnded ? "in [" + std::to_string(min) + " - ...]"
                  : "in [" + std::to_string(min) + " - " + std::to_string(max) + "]");
}

CLI::Validator NumberIn(double min, double max) {
    const std::string range = "from " + numberText(min) + " to " + numberText(max);
    return CLI::Validator(
        [min, max, range](std::string& text) -> std::string {
            double value = 0;
            const char* end = text.data() + text.size();
            const auto [ptr, ec] = std::from_chars(text.data(), end, value);
            // from_chars reads "nan" and "inf" as doubles, and both comparisons with nan are
            // false, so without isfinite a nan would pass the range test.
            if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value) ||
                value < min || value > max)
                return text + " is not a number " + range;
            return {};
        },
        "in [" + numberText(min) + " - " + numberText(max) + "]");
}
