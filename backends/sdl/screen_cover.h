// What opaque triangles already certainly cover on the screen, so the world pass can leave out
// what nothing would show. The software renderer visits every pixel of a triangle's bounding
// box, and a far triangle is drawn before the near ones that hide it: the grass under the pitch
// or a backdrop under another, opaque one cost as much as what is seen. Walking the triangles
// near to far, each is first asked which of its rows may still show (`visibleRows`: covered
// rows are trimmed off its top and bottom, or all of it is covered), and then, when it is
// opaque, what it covers is added (`add`).
//
// Each pixel row keeps one covered interval of x: the union of opaque triangles' spans on it
// where they meet, otherwise the wider one. That is conservative: a pixel counted as covered is
// filled by an opaque triangle. The renderer cuts corners to whole pixels (toward zero) and
// fills the pixels whose centres lie inside, and so does the cover: triangles sharing an edge
// cover it without a seam.
#pragma once

#include <SDL_rect.h>

#include <vector>

namespace backends {

class ScreenCover {
public:
    // Starts an empty cover over the viewport (pixels, origin top left).
    void reset(SDL_FRect viewport);
    // The part [top, bottom] of the triangle's height that may still show (whole rows, a row's
    // margin either side); false when all of it is covered or off the viewport.
    bool visibleRows(const SDL_FPoint (&corners)[3], float& top, float& bottom) const;
    // Adds what an opaque triangle covers.
    void add(const SDL_FPoint (&corners)[3]);
    // Whether the pixel (x, y) is counted as covered.
    bool covered(int x, int y) const;

private:
    struct Span {
        float left = 0, right = 0; // covered when left < right
    };
    bool rowHides(int row, float left, float right) const;

    std::vector<Span> rows_;
    SDL_FRect viewport_{};
};

} // namespace backends
