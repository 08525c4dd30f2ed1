// Rows of covered screen for the world pass.
#include "backends/sdl/screen_cover.h"

#include <algorithm>
#include <cmath>

namespace backends {

namespace {

// Spans that touch (up to rounding) are one: triangles sharing an edge cover it whole.
constexpr float kTouch = 0.01f;

// A triangle on whole-pixel corners, walked row by row: on the line through a row's pixel
// centres it spans [left, right].
class RowWalk {
public:
    explicit RowWalk(const SDL_FPoint (&corners)[3]) {
        SDL_FPoint p[3];
        for (int k = 0; k < 3; ++k)
            p[k] = {std::trunc(std::clamp(corners[k].x, -1e9f, 1e9f)),
                    std::trunc(std::clamp(corners[k].y, -1e9f, 1e9f))};
        std::sort(p, p + 3, [](SDL_FPoint a, SDL_FPoint b) { return a.y < b.y; });
        a_ = p[0];
        b_ = p[1];
        c_ = p[2];
        const float h = c_.y - a_.y;
        long_ = h > 0 ? (c_.x - a_.x) / h : 0;
        upper_ = b_.y > a_.y ? (b_.x - a_.x) / (b_.y - a_.y) : 0;
        lower_ = c_.y > b_.y ? (c_.x - b_.x) / (c_.y - b_.y) : 0;
    }
    float top() const { return a_.y; }
    float bottom() const { return c_.y; }
    bool flat() const { return c_.y <= a_.y; }
    // Rows whose centre line crosses the triangle (edges included).
    int firstRow() const { return static_cast<int>(std::ceil(a_.y - 0.5f)); }
    int lastRow() const { return static_cast<int>(std::floor(c_.y - 0.5f)); }
    void span(int row, float& left, float& right) const {
        const float y = static_cast<float>(row) + 0.5f;
        const float x0 = a_.x + (y - a_.y) * long_;
        const float x1 = y < b_.y ? a_.x + (y - a_.y) * upper_ : b_.x + (y - b_.y) * lower_;
        left = std::min(x0, x1);
        right = std::max(x0, x1);
    }

private:
    SDL_FPoint a_{}, b_{}, c_{}; // top to bottom
    float long_ = 0, upper_ = 0, lower_ = 0;
};

} // namespace

void ScreenCover::reset(SDL_FRect viewport) {
    // Whole pixels: the rows are the screen's rows.
    const float x0 = std::floor(viewport.x), y0 = std::floor(viewport.y);
    viewport_ = {x0, y0, std::ceil(viewport.x + viewport.w) - x0,
                 std::ceil(viewport.y + viewport.h) - y0};
    rows_.assign(static_cast<std::size_t>(std::max(0.0f, viewport_.h)), Span{});
}

// Compares the pixels whose centres lie in the spans: the triangle's (edges included) against
// the covered ones.
bool ScreenCover::rowHides(int row, float left, float right) const {
    const float first = std::max(std::ceil(left - 0.5f), viewport_.x);
    const float last = std::min(std::floor(right - 0.5f), viewport_.x + viewport_.w - 1);
    if (first > last) return true; // no pixel of it on the viewport
    const Span& c = rows_[static_cast<std::size_t>(row - static_cast<int>(viewport_.y))];
    return c.left < c.right && std::ceil(c.left - 0.5f) <= first &&
           last <= std::floor(c.right - 0.5f);
}

bool ScreenCover::visibleRows(const SDL_FPoint (&corners)[3], float& top, float& bottom) const {
    const RowWalk t(corners);
    const int vTop = static_cast<int>(viewport_.y);
    const int first = std::max(t.firstRow(), vTop);
    const int last = std::min(t.lastRow(), vTop + static_cast<int>(rows_.size()) - 1);
    float l = 0, r = 0;
    int a = first;
    for (; a <= last; ++a) {
        t.span(a, l, r);
        if (!rowHides(a, l, r)) break;
    }
    if (a > last) return false;
    int b = last;
    for (; b > a; --b) {
        t.span(b, l, r);
        if (!rowHides(b, l, r)) break;
    }
    // A row beyond those that show, so the cut's own rounding leaves no gap.
    top = static_cast<float>(a - 1);
    bottom = static_cast<float>(b + 2);
    return true;
}

void ScreenCover::add(const SDL_FPoint (&corners)[3]) {
    const RowWalk t(corners);
    if (t.flat()) return;
    const int vTop = static_cast<int>(viewport_.y);
    const float vl = viewport_.x, vr = viewport_.x + viewport_.w;
    // Rows whose centre line lies strictly inside (a bottom edge's centres are not filled).
    const int first = std::max(static_cast<int>(std::floor(t.top() + 0.5f)), vTop);
    const int last = std::min(static_cast<int>(std::ceil(t.bottom() - 0.5f)) - 1,
                              vTop + static_cast<int>(rows_.size()) - 1);
    for (int row = first; row <= last; ++row) {
        float left = 0, right = 0;
        t.span(row, left, right);
        // A hair off the edges (a centre on a right edge is not filled) unless beyond the
        // viewport.
        left = left <= vl ? vl : left + kTouch / 4;
        right = right >= vr ? vr : right - kTouch / 4;
        if (left >= right) continue;
        Span& c = rows_[static_cast<std::size_t>(row - vTop)];
        if (c.left >= c.right) {
            c = {left, right};
        } else if (left <= c.right + kTouch && right >= c.left - kTouch) {
            c = {std::min(c.left, left), std::max(c.right, right)};
        } else if (right - left > c.right - c.left) {
            c = {left, right};
        }
    }
}

bool ScreenCover::covered(int x, int y) const {
    const int row = y - static_cast<int>(viewport_.y);
    if (row < 0 || row >= static_cast<int>(rows_.size())) return false;
    const Span& c = rows_[static_cast<std::size_t>(row)];
    const float fx = static_cast<float>(x) + 0.5f;
    return c.left < c.right && c.left <= fx && fx <= c.right;
}

} // namespace backends
