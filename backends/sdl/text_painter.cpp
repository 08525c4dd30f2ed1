// Text layout and drawing.
#include "backends/sdl/text_painter.h"

#include <algorithm>
#include <cmath>

namespace backends {

// The lead byte's high bits give the number of continuation bytes, and each of those adds six
// bits. E2 80 A6, for example, has two: the lead leaves 2, then 2 << 6 | 0 is 0x80, and 0x80 << 6
// | 0x26 is 0x2026.
void DecodeUtf8(std::string_view s, std::vector<char32_t>& out) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // A stray continuation byte, or a sequence cut off by the end of the text, is caught
        // before the loop below would read past the view.
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((cc & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Skips one byte, not the whole sequence, so a good character after a bad lead survives:
        // C3 41 gives U+FFFD and then 'A'.
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
}

// Reads the neighbour from codePoints_, so the text must be decoded first. A line break has no
// glyph to kern against.
float TextPainter::advanceOf(std::size_t i, int size, FontStyle style) {
    float a = static_cast<float>(atlas_.glyph(style, size, codePoints_[i]).advance);
    if (i > 0 && codePoints_[i - 1] != '\n')
        a += static_cast<float>(atlas_.kerning(style, size, codePoints_[i - 1], codePoints_[i]));
    return a;
}

// Rebuilds codePoints_ and lines_ for measure and draw. Lines are half-open ranges, and the
// newline or space that ends a line belongs to none.
void TextPainter::layout(std::string_view utf8, const TextBox& box, int size) {
    codePoints_.clear();
    lines_.clear();
    DecodeUtf8(utf8, codePoints_);
    const float maxWidth = box.rect.w;
    std::size_t lineStart = 0;
    float width = 0;
    std::size_t lastSpace = SIZE_MAX;
    float widthAtSpace = 0;
    for (std::size_t i = 0; i < codePoints_.size(); ++i) {
        const char32_t cp = codePoints_[i];
        if (cp == '\n') {
            lines_.push_back({lineStart, i, width});
            lineStart = i + 1;
            width = 0;
            lastSpace = SIZE_MAX;
            continue;
        }
        const float a = advanceOf(i, size, box.style);
        // The i > lineStart test gives every wrapped line at least one code point, so a glyph
        // wider than the box overflows instead of leaving an empty line.
        if (box.wrap && width + a > maxWidth && i > lineStart) {
            if (lastSpace != SIZE_MAX && lastSpace > lineStart) {
                // Break at the last space: the words after it start the next line.
                lines_.push_back({lineStart, lastSpace, widthAtSpace});
                lineStart = lastSpace + 1;
                width = 0;
                // The code points between the space and i were already measured on the old line
                // and move to the new one. With 10 px glyphs, no kerning and a 45 px box, "ab cd"
                // overflows at 'd': the first line is "ab", 20 wide, and the new one restarts at
                // 10 for 'c'.
                for (std::size_t k = lineStart; k < i; ++k)
                    width += advanceOf(k, size, box.style);
            } else {
                // No usable space on this line, so the word itself is split before i.
                lines_.push_back({lineStart, i, width});
                lineStart = i;
                width = 0;
            }
            lastSpace = SIZE_MAX;
        }
        // Noted after the overflow test and before the space's own advance is added, so a line
        // broken here is aligned without its trailing space.
        if (cp == ' ') {
            lastSpace = i;
            widthAtSpace = width;
        }
        width += a;
    }
    // The last line has no newline to close it. Empty text therefore still gives one line of zero
    // width, and measure returns one line's height.
    lines_.push_back({lineStart, codePoints_.size(), width});
    if (box.ellipsis && !box.wrap) shorten(box, size);
}

void TextPainter::shorten(const TextBox& box, int size) {
    constexpr char32_t kEllipsis = 0x2026;
    const float maxWidth = box.rect.w;
    if (std::none_of(lines_.begin(), lines_.end(),
                     [&](const Line& l) { return l.width > maxWidth; }))
        return;
    // Each line that does not fit keeps the code points that fit with the ellipsis after them
    // (spaces before the ellipsis dropped); the lines are laid out again over the new text.
    const std::vector<char32_t> original = codePoints_;
    // The old ranges index the old text, so both are copied before the members are rebuilt.
    const std::vector<Line> lines = lines_;
    codePoints_.clear();
    lines_.clear();
    const float ellipsisWidth =
        static_cast<float>(atlas_.glyph(box.style, size, kEllipsis).advance);
    for (const Line& line : lines) {
        const std::size_t begin = codePoints_.size();
        if (line.width <= maxWidth) {
            codePoints_.insert(codePoints_.end(), original.begin() + line.begin,
                               original.begin() + line.end);
            lines_.push_back({begin, codePoints_.size(), line.width});
        } else {
            float width = 0;
            for (std::size_t i = line.begin; i < line.end; ++i) {
                float a = static_cast<float>(atlas_.glyph(box.style, size, original[i]).advance);
                if (i > line.begin)
                    a += static_cast<float>(
                        atlas_.kerning(box.style, size, original[i - 1], original[i]));
                // Room for the ellipsis is reserved at every step. With 10 px glyphs, a 10 px
                // ellipsis and a 45 px box, "abcdef" keeps "abc" and ends 40 wide. If not even the
                // first glyph fits, the ellipsis stands alone.
                if (width + a + ellipsisWidth > maxWidth) break;
                codePoints_.push_back(original[i]);
                width += a;
            }
            // Stopping at begin keeps this from eating into the line before.
            while (codePoints_.size() > begin && codePoints_.back() == ' ') {
                codePoints_.pop_back();
                width -= static_cast<float>(atlas_.glyph(box.style, size, ' ').advance);
            }
            codePoints_.push_back(kEllipsis);
            lines_.push_back({begin, codePoints_.size(), width + ellipsisWidth});
        }
        codePoints_.push_back('\n'); // between lines, never drawn
    }
}

SDL_FPoint TextPainter::measure(std::string_view utf8, const TextBox& box) {
    const int size = std::max(1, static_cast<int>(std::lround(box.pixelSize)));
    layout(utf8, box, size);
    float w = 0;
    for (const Line& l : lines_)
        w = std::max(w, l.width);
    return {w, static_cast<float>(atlas_.lineSkip(box.style, size)) *
                   static_cast<float>(lines_.size())};
}

void TextPainter::draw(SDL_Renderer* renderer, std::string_view utf8, const TextBox& box) {
    if (utf8.empty() || box.color.a <= 0) return;
    const int size = std::max(1, static_cast<int>(std::lround(box.pixelSize)));
    layout(utf8, box, size);
    const float lineSkip =
        static_cast<float>(atlas_.lineSkip(box.style, size)) * std::max(box.lineSpacing, 0.0f);
    if (box.truncate) {
        // The cast drops a partly visible line: a height of 100 with a skip of 30 fits 3. The
        // inner max avoids dividing by zero when the line spacing is 0.
        const auto fit =
            static_cast<std::size_t>(std::max(1.0f, box.rect.h / std::max(lineSkip, 1.0f)));
        if (lines_.size() > fit) lines_.resize(fit);
    }
    // Taken after truncation, so only the lines that remain are aligned. Text taller than the box
    // gets a negative offset when centred and overflows equally above and below.
    const float height = lineSkip * static_cast<float>(lines_.size());
    float y = box.rect.y;
    if (box.alignV == TextAlignV::Middle) y += (box.rect.h - height) / 2;
    if (box.alignV == TextAlignV::Bottom) y += box.rect.h - height;

    auto channel = [](float v) {
        return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
    };
    const SDL_Color color{channel(box.color.r), channel(box.color.g), channel(box.color.b),
                          channel(box.color.a)};
    // Glyphs are copies out of the atlas (upright rectangles: the cheapest thing to draw).
    SDL_SetTextureColorMod(atlas_.texture(), color.r, color.g, color.b);
    SDL_SetTextureAlphaMod(atlas_.texture(), color.a);
    for (const Line& line : lines_) {
        float x = box.rect.x;
        if (box.alignH == TextAlignH::Center) x += (box.rect.w - line.width) / 2;
        if (box.alignH == TextAlignH::Right) x += box.rect.w - line.width;
        // Glyphs start on whole pixels, while y itself stays unrounded so that fractional line
        // skips do not add up to a drift.
        x = std::round(x);
        const float top = std::round(y);
        for (std::size_t i = line.begin; i < line.end; ++i) {
            if (i > line.begin)
                x += static_cast<float>(
                    atlas_.kerning(box.style, size, codePoints_[i - 1], codePoints_[i]));
            const GlyphAtlas::Glyph& g = atlas_.glyph(box.style, size, codePoints_[i]);
            // A glyph without a picture draws nothing but still moves x on.
            if (g.atlas.w > 0) {
                const float x0 = x + static_cast<float>(g.offsetX);
                const float y0 = top + static_cast<float>(g.offsetY);
                const float x1 = x0 + static_cast<float>(g.atlas.w);
                const float y1 = y0 + static_cast<float>(g.atlas.h);
                const SDL_FRect dst{x0, y0, x1 - x0, y1 - y0};
                SDL_RenderCopyF(renderer, atlas_.texture(), &g.atlas, &dst);
            }
            x += static_cast<float>(g.advance);
        }
        y += lineSkip;
    }
    // Colour and alpha modulation stay with the texture, so they go back to neutral for whatever
    // draws from the atlas next.
    SDL_SetTextureColorMod(atlas_.texture(), 255, 255, 255);
    SDL_SetTextureAlphaMod(atlas_.texture(), 255);
}

} // namespace backends
