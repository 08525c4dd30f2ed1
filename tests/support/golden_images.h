// The golden screenshots (tests/golden/NAME.png) and the tolerance a screenshot of the game is
// compared with: screenshots differ between renderers only in anti-aliased edges and rounding.
#pragma once

#include "backends/sdl/image_compare.h"

#include <filesystem>

namespace testutil {

inline const std::filesystem::path kGoldenDir =
    std::filesystem::path(PITCHRUN_SOURCE_DIR) / "tests/golden";
inline constexpr backends::ImageTolerance kGoldenTolerance{.channelTolerance = 24,
                                                           .maxDifferingShare = 0.005};

} // namespace testutil
