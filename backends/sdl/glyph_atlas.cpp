// The glyph atlas.
#include "backends/sdl/glyph_atlas.h"

#include "backends/sdl/sdl_window.h"
#include "engine/log.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <vector>

namespace backends {

namespace {

// Turns a style, size and code point into a cached glyph whose pixels lie in one shared texture.
// glyph() looks in its map first; on a miss it picks a font, rasterises in white, asks place() for
// room on the current shelf and uploads the pixels. When no room is left, clear() resets texture,
// map and shelves together, since they must agree. Open fonts are kept apart from the glyphs and
// stay open until the destructor.
constexpr int kPadding = 1; // transparent pixels between glyphs, so filtering never bleeds
constexpr int kMaxPixelSize = 1024;

// The size fits the 16 bits between code point and style because glyph() clamps it to 1024, so
// different glyphs cannot share a key.
std::uint64_t glyphKey(FontStyle style, int size, char32_t cp) {
    return (static_cast<std::uint64_t>(style) << 48) | (static_cast<std::uint64_t>(size) << 32) |
           cp;
}

} // namespace

GlyphAtlas::GlyphAtlas(SDL_Renderer* renderer, const FontFiles& files)
    : renderer_(renderer), files_(files) {
    if (TTF_Init() != 0) throw SdlError(std::string("cannot start SDL_ttf: ") + TTF_GetError());
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC,
                                 kAtlasSize, kAtlasSize);
    if (!texture_) {
        TTF_Quit();
        throw SdlError(std::string("cannot create the glyph atlas: ") + SDL_GetError());
    }
    SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_BLEND);
    // A new texture has undefined contents; zeroes make the gaps between glyphs transparent.
    clear();
    // The first font opened tells early whether the file is readable.
    font(FontStyle::Regular, 32);
}

GlyphAtlas::~GlyphAtlas() {
    for (auto& [key, f] : fonts_)
        TTF_CloseFont(f);
    SDL_DestroyTexture(texture_);
    TTF_Quit();
}

TTF_Font* GlyphAtlas::font(FontStyle style, int pixelSize) {
    pixelSize = std::clamp(pixelSize, 1, kMaxPixelSize);
    // Sizes end at 1024, so steps of 4096 keep the styles apart: bold at 32 is 4128, and the
    // fallback at 32 is 8224.
    const int key = static_cast<int>(style) * 4096 + pixelSize;
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
    const auto& path = style == FontStyle::Bold ? files_.bold : files_.regular;
    TTF_Font* f = TTF_OpenFont(path.c_str(), pixelSize);
    if (!f)
        throw SdlError("cannot open the font " + path.string() + ": " + TTF_GetError() +
                       " (it comes with the Debian package fonts-dejavu-core)");
    fonts_.emplace(key, f);
    return f;
}

TTF_Font* GlyphAtlas::fallback(int pixelSize) {
    if (files_.fallback.empty()) return nullptr;
    pixelSize = std::clamp(pixelSize, 1, kMaxPixelSize);
    const int key = 2 * 4096 + pixelSize;
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
    TTF_Font* f = TTF_OpenFont(files_.fallback.c_str(), pixelSize);
    if (!f) {
        engine::logWarning("cannot open the fallback font " + files_.fallback.string() + ": " +
                           TTF_GetError() + "; texts in scripts DejaVu lacks show as boxes");
        // An empty path makes later calls return null at once, so the warning is logged a single
        // time.
        files_.fallback.clear();
        return nullptr;
    }
    fonts_.emplace(key, f);
    return f;
}

void GlyphAtlas::clear() {
    std::vector<std::uint8_t> blank(static_cast<size_t>(kAtlasSize) * kAtlasSize * 4, 0);
    SDL_UpdateTexture(texture_, nullptr, blank.data(), kAtlasSize * 4);
    glyphs_.clear();
    shelfX_ = shelfY_ = shelfHeight_ = 0;
}

bool GlyphAtlas::place(int w, int h, SDL_Rect& out) {
    if (w + kPadding > kAtlasSize || h + kPadding > kAtlasSize) return false;
    // Glyphs fill a shelf from left to right. At shelfX_ 2030 a glyph 30 wide needs 2061 of 2048,
    // so a new shelf starts below the tallest glyph of the old one.
    if (shelfX_ + w + kPadding > kAtlasSize) {
        shelfY_ += shelfHeight_;
        shelfX_ = 0;
        shelfHeight_ = 0;
    }
    if (shelfY_ + h + kPadding > kAtlasSize) return false;
    out = {shelfX_, shelfY_, w, h};
    shelfX_ += w + kPadding;
    shelfHeight_ = std::max(shelfHeight_, h + kPadding);
    return true;
}

// The reference points into glyphs_: adding glyphs leaves it valid, but a later call that empties
// a full atlas does not.
const GlyphAtlas::Glyph& GlyphAtlas::glyph(FontStyle style, int pixelSize, char32_t cp) {
    pixelSize = std::clamp(pixelSize, 1, kMaxPixelSize);
    const std::uint64_t key = glyphKey(style, pixelSize, cp);
    if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;

    TTF_Font* f = font(style, pixelSize);
    // A code point the font lacks comes from the fallback font when that has it, set on the
    // same baseline.
    int baselineShift = 0;
    if (cp > 0x7F && !TTF_GlyphIsProvided32(f, cp))
        if (TTF_Font* other = fallback(pixelSize); other && TTF_GlyphIsProvided32(other, cp)) {
            // With ascents of 30 for the style's font and 28 for the fallback, the glyph moves
            // down by 2.
            baselineShift = TTF_FontAscent(f) - TTF_FontAscent(other);
            f = other;
        }
    Glyph g;
    int minX = 0, maxX = 0, minY = 0, maxY = 0, advance = 0;
    if (TTF_GlyphMetrics32(f, cp, &minX, &maxX, &minY, &maxY, &advance) == 0) g.advance = advance;
    SDL_Surface* rendered = TTF_RenderGlyph32_Blended(f, cp, SDL_Color{255, 255, 255, 255});
    if (rendered && rendered->w > 0 && rendered->h > 0) {
        // SDL_UpdateTexture copies bytes as they are, so the surface must have the texture's
        // format.
        SDL_Surface* pixels = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ABGR8888, 0);
        // The width stays 0 when the glyph finds no place even in the emptied atlas; it is then
        // cached with its advance and no pixels.
        SDL_Rect where{};
        if (pixels && !place(pixels->w, pixels->h, where)) {
            engine::logWarning("glyph atlas full: emptied and filled again");
            clear();
            place(pixels->w, pixels->h, where);
        }
        if (pixels && where.w > 0) {
            SDL_UpdateTexture(texture_, &where, pixels->pixels, pixels->pitch);
            g.atlas = where;
            // The rendered surface is one line high, its top at the font's ascent above the
            // baseline; minX places it after the pen.
            g.offsetX = std::min(minX, 0);
            g.offsetY = baselineShift;
        }
        SDL_FreeSurface(pixels);
        ++rasterised_;
    }
    SDL_FreeSurface(rendered);
    return glyphs_.emplace(key, g).first->second;
}

// Measured on the style's own font, so fallback glyphs in a line do not change its height.
int GlyphAtlas::lineSkip(FontStyle style, int pixelSize) {
    return TTF_FontLineSkip(font(style, pixelSize));
}

int GlyphAtlas::kerning(FontStyle style, int pixelSize, char32_t previous, char32_t next) {
    return TTF_GetFontKerningSizeGlyphs32(font(style, pixelSize), previous, next);
}

} // namespace backends
