// Finding the DejaVu fonts.
#include "backends/sdl/font_files.h"

#include "backends/sdl/sdl_window.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace backends {

namespace {

// Looks for DejaVu folder by folder and takes the first one that has the regular face. A folder
// named in the environment is tried first, so it wins over the system ones. The fallback font is
// looked up separately at fixed paths and may stay empty without an error.
std::vector<std::filesystem::path> fontFolders() {
    std::vector<std::filesystem::path> folders;
    if (const char* dir = std::getenv("PITCHRUN_FONT_DIR"); dir && *dir) folders.emplace_back(dir);
    for (const char* dir : {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/dejavu",
                            "/usr/share/fonts/TTF", "/usr/local/share/fonts"})
        folders.emplace_back(dir);
    return folders;
}

} // namespace

std::filesystem::path FindFallbackFont() {
    for (const char* file : {"/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",
                             "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
                             "/usr/share/fonts/truetype/noto/NotoSansCJK-Regular.ttc"}) {
        // With an error_code, a path that cannot be examined counts as missing instead of
        // throwing.
        std::error_code ec;
        if (std::filesystem::is_regular_file(file, ec)) return file;
    }
    return {};
}

FontFiles FindFontFiles() {
    std::string looked;
    for (const std::filesystem::path& dir : fontFolders()) {
        std::error_code ec;
        const auto regular = dir / "DejaVuSans.ttf";
        const auto bold = dir / "DejaVuSans-Bold.ttf";
        // The regular file alone decides the folder. Without a bold one beside it, bold texts use
        // the regular face, and later folders are not tried.
        if (std::filesystem::is_regular_file(regular, ec)) {
            const bool hasBold = std::filesystem::is_regular_file(bold, ec);
            return {regular, hasBold ? bold : regular, FindFallbackFont()};
        }
        looked += (looked.empty() ? "" : ", ") + dir.string();
    }
    throw SdlError("the font DejaVuSans.ttf is not installed (looked in " + looked +
                   "); install the Debian package fonts-dejavu-core");
}

} // namespace backends
