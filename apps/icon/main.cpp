// pitchrun-icon: writes the game's application icon as a PNG file, for the desktop menu. The
// build runs it; the picture is painted by the game's own art code.
//
//   pitchrun-icon OUT.png SIZE
#include "engine/texture.h"
#include "game/art/app_icon.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    const int size = argc == 3 ? std::atoi(argv[2]) : 0;
    if (size < 16 || size > 1024) {
        std::fprintf(stderr, "usage: pitchrun-icon OUT.png SIZE (16 to 1024)\n");
        return 2;
    }
    const auto png = art::AppIconSprite(size)->texture()->encodeToPng();
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    out.close();
    if (png.empty() || !out) {
        std::fprintf(stderr, "pitchrun-icon: %s cannot be written\n", argv[1]);
        return 1;
    }
    return 0;
}
