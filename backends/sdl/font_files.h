// The fonts the window draws its texts with: DejaVu Sans (regular and bold) from Debian's
// fonts-dejavu-core, found at run time in the usual font folders (or in PITCHRUN_FONT_DIR), and
// a fallback for the scripts DejaVu lacks (Chinese, Japanese, Korean): WenQuanYi Zen Hei from
// fonts-wqy-zenhei, or Noto Sans CJK from fonts-noto-cjk, when one is installed.
#pragma once

#include <filesystem>

namespace backends {

struct FontFiles {
    std::filesystem::path regular;
    std::filesystem::path bold;
    std::filesystem::path fallback; // empty: none installed
};

// The fallback font's file, or empty when neither package is installed.
std::filesystem::path FindFallbackFont();

// Throws SdlError naming the package when the fonts are not installed.
FontFiles FindFontFiles();

} // namespace backends
