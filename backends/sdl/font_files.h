// The fonts the window draws its texts with: DejaVu Sans (regular and bold) from Debian's
// fonts-dejavu-core, found at run time in the usual font folders (or in PITCHRUN_FONT_DIR).
#pragma once

#include <filesystem>

namespace backends {

struct FontFiles {
    std::filesystem::path regular;
    std::filesystem::path bold;
};

// Throws SdlError naming the package when the fonts are not installed.
FontFiles FindFontFiles();

} // namespace backends
