// Texts as textured quads from the glyph atlas: UTF-8 decoded, laid out in a rectangle with
// horizontal and vertical alignment, wrapped at word boundaries or left to overflow, in one
// colour. Each glyph is a copy out of the atlas; the layout's buffers are kept between frames.
#pragma once

#include "backends/sdl/glyph_atlas.h"
#include "engine/math.h"

#include <SDL_render.h>

#include <string_view>
#include <vector>

namespace backends {

enum class TextAlignH { Left, Center, Right };
enum class TextAlignV { Top, Middle, Bottom };

struct TextBox {
    SDL_FRect rect{}; // pixels, origin top left
    float pixelSize = 32;
    TextAlignH alignH = TextAlignH::Center;
    TextAlignV alignV = TextAlignV::Middle;
    bool wrap = true;      // break lines at spaces to fit the width
    bool ellipsis = false; // without wrap: a line wider than the rectangle ends with "…"
    bool truncate = false; // leave out the lines below the rectangle (the first stays)
    float lineSpacing = 1; // times the font's line height
    FontStyle style = FontStyle::Regular;
    engine::Color color{1, 1, 1, 1};
};

class TextPainter {
public:
    explicit TextPainter(GlyphAtlas& atlas) : atlas_(atlas) {}
    void draw(SDL_Renderer* renderer, std::string_view utf8, const TextBox& box);
    // The width and height the text takes (after wrapping) in pixels.
    SDL_FPoint measure(std::string_view utf8, const TextBox& box);

private:
    struct Line {
        std::size_t begin, end; // code point indices into codePoints_
        float width;
    };
    void layout(std::string_view utf8, const TextBox& box, int size);
    void shorten(const TextBox& box, int size);
    float advanceOf(std::size_t i, int size, FontStyle style);

    GlyphAtlas& atlas_;
    std::vector<char32_t> codePoints_;
    std::vector<Line> lines_;
};

// Decodes UTF-8 into code points (a malformed byte becomes U+FFFD). Appends to `out`.
void DecodeUtf8(std::string_view text, std::vector<char32_t>& out);

} // namespace backends
