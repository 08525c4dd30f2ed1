// Glyphs rasterised once with SDL2_ttf into one atlas texture, so a text costs textured quads
// and nothing is rasterised again while the same texts stay on screen. Glyphs are kept per
// font style, pixel size and code point; a full atlas is emptied and filled again (logged), so
// a game that shows very many sizes keeps working.
#pragma once

#include "backends/sdl/font_files.h"

#include <SDL_render.h>

#include <cstdint>
#include <map>
#include <unordered_map>

typedef struct _TTF_Font TTF_Font;

namespace backends {

enum class FontStyle { Regular, Bold };

class GlyphAtlas {
public:
    struct Glyph {
        SDL_Rect atlas{}; // where its pixels lie in the atlas; empty for a blank glyph
        int offsetX = 0;  // from the pen position to the left edge of its pixels
        int offsetY = 0;  // from the line's top to the top edge of its pixels
        int advance = 0;  // pen movement
    };
    static constexpr int kAtlasSize = 2048;

    GlyphAtlas(SDL_Renderer* renderer, const FontFiles& files); // throws SdlError
    ~GlyphAtlas();
    GlyphAtlas(const GlyphAtlas&) = delete;
    GlyphAtlas& operator=(const GlyphAtlas&) = delete;

    const Glyph& glyph(FontStyle style, int pixelSize, char32_t codePoint);
    int lineSkip(FontStyle style, int pixelSize);
    int kerning(FontStyle style, int pixelSize, char32_t previous, char32_t next);
    SDL_Texture* texture() const { return texture_; }
    // Glyphs rasterised since the start (a test checks that drawing the same frame again
    // rasterises nothing).
    std::uint64_t rasterised() const { return rasterised_; }

private:
    TTF_Font* font(FontStyle style, int pixelSize);
    TTF_Font* fallback(int pixelSize); // null without a fallback font
    bool place(int w, int h, SDL_Rect& out);
    void clear();

    SDL_Renderer* renderer_;
    FontFiles files_;
    SDL_Texture* texture_ = nullptr;
    std::map<int, TTF_Font*> fonts_; // key: style * 4096 + pixel size; the fallback's style 2
    std::unordered_map<std::uint64_t, Glyph> glyphs_;
    int shelfX_ = 0, shelfY_ = 0, shelfHeight_ = 0;
    std::uint64_t rasterised_ = 0;
};

} // namespace backends
