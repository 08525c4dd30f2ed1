// The user interface's pictures, painted once and shared.
#include "game/art/sprites.h"

#include "engine/texture.h"
#include "game/art/made_once.h"
#include "game/art/painter.h"

#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <string>

namespace art {

using engine::Color;
using engine::Vec2;

namespace {

std::string key(Color c) {
    return ColourKey(c);
}

// The name is all that tells one picture from another here, so the painting functions below spell
// into it every argument that changes the picture. A new argument must be added to the name too,
// or two different pictures would share one entry.
SpriteRef cached(const std::string& name, const std::function<SpriteRef()>& make) {
    return MadeOnce<engine::Sprite>(name, make);
}

// A picture painted when its pixels are first read: a run with nothing drawn paints none.
SpriteRef cachedPainting(const std::string& name, int width, int height,
                         std::function<void(Painter&)> paint) {
    // This lambda borrows the arguments by reference and so must run before cached returns. The
    // paint it hands on runs later, which is why the painters below capture by value.
    return cached(name,
                  [&] { return Painter::paintedSprite(name, width, height, std::move(paint)); });
}

Color darker(Color c, float f) {
    return {c.r * f, c.g * f, c.b * f, c.a};
}
Color lighter(Color c, float f) {
    return {c.r + (1 - c.r) * f, c.g + (1 - c.g) * f, c.b + (1 - c.b) * f, c.a};
}

// The icon's shape in a 128-pixel box, moved to `centre` and scaled to `size`.
Shape iconShape(Icon icon) {
    using namespace shape;
    switch (icon) {
    case Icon::None:
        // A distance this large is outside at every pixel, so nothing is painted and a button with
        // this icon shows a plain face.
        return [](Vec2) { return 1e9f; };
    case Icon::Play:
        return polygon({{44, 28}, {44, 100}, {102, 64}});
    case Icon::Lock:
        // The shackle is the upper half of a ring centred at y = 74, exactly the top of the body
        // (46 + 28). The keyhole, a circle with a slot under it, is cut from the two together.
        return subtract(unite(roundedBox({64, 46}, {36, 28}, 8), arc({64, 74}, 22, 12, 0, 180)),
                        unite(circle({64, 52}, 7), roundedBox({64, 40}, {3, 10}, 2)));
    case Icon::Video:
        return unite(roundedBox({52, 64}, {34, 26}, 8), polygon({{82, 64}, {114, 88}, {114, 40}}));
    case Icon::Heart:
        return heart({64, 62}, 104);
    case Icon::Star:
        return star({64, 60}, 58, 25);
    case Icon::Gear: {
        Shape s = circle({64, 64}, 36);
        for (int i = 0; i < 8; ++i) {
            // The teeth are eight thick spokes from the centre, 45 degrees apart. Each reaches 50
            // plus its round end of 9, so 59 of the 64 units available.
            const float a = static_cast<float>(i) * std::numbers::pi_v<float> / 4;
            s = unite(std::move(s),
                      segment({64, 64}, {64 + 50 * std::cos(a), 64 + 50 * std::sin(a)}, 18));
        }
        // The hole is cut last, since the spokes start at the centre and would fill it again.
        return subtract(std::move(s), circle({64, 64}, 15));
    }
    case Icon::Home:
        // The door spans y = 12 to 44 and the walls start at 14, so the cut runs through the
        // bottom edge and leaves the door open below.
        return subtract(
            unite(polygon({{16, 62}, {64, 108}, {112, 62}}), roundedBox({64, 42}, {32, 28}, 3)),
            roundedBox({64, 28}, {10, 16}, 3));
    case Icon::Replay: {
        constexpr float d2r = std::numbers::pi_v<float> / 180;
        const Vec2 p{64 + 36 * std::cos(40 * d2r), 64 + 36 * std::sin(40 * d2r)};
        const Vec2 t{std::sin(40 * d2r), -std::cos(40 * d2r)}; // clockwise along the arc
        const Vec2 n{std::cos(40 * d2r), std::sin(40 * d2r)};
        // The end is given as 400 and not 40 because arc lifts each angle to at least fromDeg; the
        // stroke therefore spans 340 degrees.
        return unite(arc({64, 64}, 36, 13, 60, 400),
                     polygon({p + t * 20, p - t * 6 + n * 18, p - t * 6 - n * 18}));
    }
    case Icon::Share:
        return unite(unite(unite(circle({90, 98}, 15), circle({38, 64}, 15)), circle({90, 30}, 15)),
                     unite(segment({38, 64}, {90, 98}, 9), segment({38, 64}, {90, 30}, 9)));
    case Icon::Close:
        return unite(segment({36, 36}, {92, 92}, 16), segment({36, 92}, {92, 36}, 16));
    case Icon::Tap:
        return unite(unite(circle({64, 64}, 16), ring({64, 64}, 32, 7)), ring({64, 64}, 50, 5));
    }
    // Reached only by a value outside the enum, which paints nothing, like None.
    return [](Vec2) { return 1e9f; };
}

Shape placed(Shape s, Vec2 centre, float size) {
    // Points are scaled up into the 128-pixel box and the distance is scaled back by the same k,
    // so the edge stays one pixel wide at any size. At size 64, k is 2: a point 10 pixels right of
    // the centre is looked up at x = 84, and a distance of 4 there comes back as 2.
    const float k = 128 / size;
    return [s = std::move(s), centre, k](Vec2 p) {
        return s({(p.x - centre.x) * k + 64, (p.y - centre.y) * k + 64}) / k;
    };
}

// These words become part of the pictures' names, so each icon needs its own; two icons with the
// same word would be taken for one picture.
const char* iconName(Icon icon) {
    switch (icon) {
    case Icon::None:
        return "none";
    case Icon::Play:
        return "play";
    case Icon::Lock:
        return "lock";
    case Icon::Video:
        return "video";
    case Icon::Heart:
        return "heart";
    case Icon::Star:
        return "star";
    case Icon::Gear:
        return "gear";
    case Icon::Home:
        return "home";
    case Icon::Replay:
        return "replay";
    case Icon::Share:
        return "share";
    case Icon::Close:
        return "close";
    case Icon::Tap:
        return "tap";
    }
    return "icon";
}

} // namespace

// A small fixed hash for the crowd's colours: the pictures are the same on every run and take
// nothing from the game's random generator.
float CrowdHash(int a, int b) {
    // The arithmetic is unsigned so that negative input and overflow wrap in a defined way, giving
    // the same value everywhere.
    std::uint32_t h =
        static_cast<std::uint32_t>(a) * 73856093u ^ static_cast<std::uint32_t>(b) * 19349663u;
    // The shifts fold the high bits into the low ones, which matters because only the low 16 are
    // used for the result.
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    // The result runs from 0 to 1 with both ends possible, so code that turns it into an index
    // must allow for exactly 1.
    return static_cast<float>(h & 0xffffu) / 65535.0f;
}

// Gives a picture a second name without painting it again: the new sprite shares the texture,
// rectangle and pivot, and the original keeps its own name. The sprite must not be null. A stands
// picture renamed this way no longer carries the name StandsWithCrowd looks for.
SpriteRef Named(const SpriteRef& sprite, const std::string& name) {
    return cached("role:" + name, [&]() -> SpriteRef {
        std::shared_ptr<engine::Sprite> copy =
            engine::Sprite::create(sprite->texture(), sprite->rect(), sprite->pivot());
        copy->name = name;
        return copy;
    });
}

SpriteRef IconSprite(Icon icon, Color color, int size) {
    const std::string name =
        std::string("icon_") + iconName(icon) + "_" + key(color) + "_" + std::to_string(size);
    return cachedPainting(name, size, size, [=](Painter& p) {
        const float s = static_cast<float>(size);
        p.fill(placed(iconShape(icon), {s / 2, s / 2}, s), color);
    });
}

SpriteRef ButtonSprite(Color face, Icon icon, int width, int height, bool iconAtLeft) {
    const std::string name = "button_" + key(face) + "_" + iconName(icon) + "_" +
                             std::to_string(width) + "x" + std::to_string(height) +
                             (iconAtLeft ? "_left" : "");
    return cachedPainting(name, width, height, [=](Painter& p) {
        const float w = static_cast<float>(width), h = static_cast<float>(height);
        // Corners grow with the height up to 36 pixels, reached at a height of 120.
        const float r = std::min(h * 0.3f, 36.0f);
        // The lip is 6 pixels at a height of 100 and never less than 4, so it stays visible on
        // small buttons.
        const float lip = std::max(4.0f, h * 0.06f);
        p.fill(shape::roundedBox({w / 2, h / 2}, {w / 2 - 1, h / 2 - 1}, r), darker(face, 0.62f));
        // The face is raised by half the lip and shortened by as much at each end, so its top
        // meets the dark base and only the bottom shows the lip. At height 100 the base spans y =
        // 1 to 99 and the face 7 to 99, leaving 6 pixels dark.
        p.gradient(shape::roundedBox({w / 2, h / 2 + lip / 2}, {w / 2 - 1, h / 2 - 1 - lip / 2}, r),
                   face, lighter(face, 0.22f));
        const float iconSize = h * 0.56f;
        // The icon is centred on the raised face, not on the whole button. At the left its box
        // starts 0.27 of the height from the edge (0.55 - 0.28), whatever the button's width.
        const Vec2 at =
            iconAtLeft ? Vec2{h * 0.55f, h / 2 + lip / 2} : Vec2{w / 2, h / 2 + lip / 2};
        p.fill(placed(iconShape(icon), at, iconSize), palette::kWhite);
    });
}

SpriteRef PanelSprite(Color fill, Color edge, int width, int height, int cornerRadius) {
    const std::string name = "panel_" + key(fill) + "_" + key(edge) + "_" + std::to_string(width) +
                             "x" + std::to_string(height) + "_" + std::to_string(cornerRadius);
    return cachedPainting(name, width, height, [=](Painter& p) {
        const float w = static_cast<float>(width), h = static_cast<float>(height);
        const auto r = static_cast<float>(cornerRadius);
        p.fill(shape::roundedBox({w / 2, h / 2}, {w / 2 - 1, h / 2 - 1}, r), edge);
        // The inner box is 4 pixels smaller on each side, which leaves a border of 4 in the edge
        // colour. Taking the same 4 off the radius keeps both corners on one centre, so the border
        // is equally wide around them.
        p.gradient(shape::roundedBox({w / 2, h / 2}, {w / 2 - 5, h / 2 - 5}, r - 4), fill,
                   lighter(fill, 0.08f));
    });
}

SpriteRef BarSprite(Color color, int width, int height) {
    const std::string name =
        "bar_" + key(color) + "_" + std::to_string(width) + "x" + std::to_string(height);
    return cachedPainting(name, width, height, [=](Painter& p) {
        const float w = static_cast<float>(width), h = static_cast<float>(height);
        // The corner radius equals half the box's height, so the ends are half circles on a bar at
        // least as wide as it is tall.
        p.fill(shape::roundedBox({w / 2, h / 2}, {w / 2 - 1, h / 2 - 1}, h / 2 - 1), color);
    });
}

SpriteRef RingSprite(Color color, int size, float widthFraction) {
    // The fraction enters the name in thousandths, so 0.1 becomes 100. Fractions that round to the
    // same thousandth share one picture.
    const std::string name = "ring_" + key(color) + "_" + std::to_string(size) + "_" +
                             std::to_string(std::lround(widthFraction * 1000));
    return cachedPainting(name, size, size, [=](Painter& p) {
        const float s = static_cast<float>(size), line = s * widthFraction;
        // The radius is that of the line's middle, chosen so its outer edge stays a pixel inside
        // the picture. Size 100 with a fraction of 0.1 gives a line of 10 around radius 44,
        // covering 39 to 49.
        p.fill(shape::ring({s / 2, s / 2}, s / 2 - line / 2 - 1, line), color);
    });
}

SpriteRef DotSprite(Color color, int size) {
    const std::string name = "dot_" + key(color) + "_" + std::to_string(size);
    return cachedPainting(name, size, size, [=](Painter& p) {
        const float s = static_cast<float>(size);
        // The spare pixel at the rim leaves room for the smooth edge, which the picture's border
        // would otherwise cut flat.
        p.fill(shape::circle({s / 2, s / 2}, s / 2 - 1), color);
    });
}

SpriteRef DiscSprite(Color label, int size) {
    const std::string name = "disc_" + key(label) + "_" + std::to_string(size);
    return cachedPainting(name, size, size, [=](Painter& p) {
        const float s = static_cast<float>(size);
        const Vec2 c{s / 2, s / 2};
        p.fill(shape::circle(c, s / 2 - 1), {0.07f, 0.07f, 0.08f, 1});
        // Five grooves, at 0.26, 0.305, 0.35, 0.395 and 0.44 of the size. The first lies outside
        // the label, whose radius is 0.2, so the label hides none of them.
        for (float r = s * 0.26f; r < s * 0.47f; r += s * 0.045f)
            p.fill(shape::ring(c, r, 1.2f), {0.22f, 0.22f, 0.25f, 1});
        // A light streak so the spin can be seen.
        p.fill(shape::arc(c, s * 0.38f, s * 0.06f, 35, 70), {1, 1, 1, 0.25f});
        p.fill(shape::circle(c, s * 0.2f), label);
        p.fill(shape::circle({c.x + s * 0.08f, c.y + s * 0.05f}, s * 0.03f), palette::kWhite);
        // Painted last and in the disc's own colour, so it looks like a hole through the label.
        p.fill(shape::circle(c, s * 0.04f), {0.07f, 0.07f, 0.08f, 1});
    });
}

SpriteRef StarSprite(Color color, int size, bool filled) {
    const std::string name =
        "star_" + key(color) + "_" + std::to_string(size) + (filled ? "_full" : "_empty");
    return cachedPainting(name, size, size, [=](Painter& p) {
        const float s = static_cast<float>(size);
        // A five-pointed star reaches further up than down from its centre, so the centre sits
        // below the middle. At size 100 the top tip is at y = 95 and the lower tips near 8.
        const Shape outer = shape::star({s / 2, s * 0.47f}, s * 0.48f, s * 0.2f);
        if (filled) {
            // The darker star shows only as a rim, because a smaller one in the full colour is
            // laid over it.
            p.fill(outer, darker(color, 0.75f));
            p.fill(shape::star({s / 2, s * 0.49f}, s * 0.41f, s * 0.17f), color);
        } else {
            // The smaller star is subtracted rather than painted over, so the middle of an empty
            // star stays transparent and shows what is behind it.
            p.fill(shape::subtract(outer, shape::star({s / 2, s * 0.48f}, s * 0.36f, s * 0.15f)),
                   color);
        }
    });
}

SpriteRef HeartSprite(bool liked, int size) {
    const std::string name =
        std::string("heart_") + (liked ? "like_" : "nolike_") + std::to_string(size);
    return cachedPainting(name, size, size, [=](Painter& p) {
        const float s = static_cast<float>(size);
        const Shape heart = placed(iconShape(Icon::Heart), {s / 2, s / 2}, s);
        if (liked) {
            p.fill(heart, palette::kRed);
            // A highlight on the upper left lobe, painted after the heart because later fills lie
            // on top.
            p.fill(shape::circle({s * 0.34f, s * 0.64f}, s * 0.06f), {1, 1, 1, 0.7f});
        } else {
            // Cutting out a heart of 0.7 the size leaves an outline with a transparent middle.
            p.fill(shape::subtract(heart,
                                   placed(iconShape(Icon::Heart), {s / 2, s * 0.51f}, s * 0.7f)),
                   {0.8f, 0.82f, 0.86f, 1});
        }
    });
}

SpriteRef SpinnerSprite(Color color, int size) {
    const std::string name = "spinner_" + key(color) + "_" + std::to_string(size);
    return cachedPainting(name, size, size, [=](Painter& p) {
        const float s = static_cast<float>(size);
        const Vec2 c{s / 2, s / 2};
        // A faint full ring serves as the track; the arc over it has the same radius and width and
        // so covers it exactly for three quarters of the turn.
        p.fill(shape::ring(c, s * 0.38f, s * 0.1f), {color.r, color.g, color.b, 0.2f});
        p.fill(shape::arc(c, s * 0.38f, s * 0.1f, 0, 270), color);
        // The dot marks the arc's start at 0 degrees. At size 100 it reaches 38 + 8 = 46 from the
        // centre, still within the picture's 50.
        p.fill(shape::circle({c.x + s * 0.38f, c.y}, s * 0.08f), palette::kWhite);
    });
}

SpriteRef GlowSprite(Color color, int width, int height) {
    const std::string name =
        "glow_" + key(color) + "_" + std::to_string(width) + "x" + std::to_string(height);
    return cachedPainting(name, width, height, [=](Painter& p) {
        const float w = static_cast<float>(width), h = static_cast<float>(height);
        for (int i = 0; i < 6; ++i) {
            const float grow = static_cast<float>(i) * 2.5f;
            // Each frame has the same hole in the middle but a tighter outer edge, so the frames
            // overlap towards the hole and their alphas build up. For an opaque colour one layer
            // gives 0.3, two 0.51 and three about 0.66, which fades the glow outwards.
            p.fill(shape::subtract(
                       shape::roundedBox({w / 2, h / 2}, {w / 2 - 1 - grow, h / 2 - 1 - grow},
                                         h * 0.3f),
                       shape::roundedBox({w / 2, h / 2}, {w / 2 - 7, h / 2 - 7}, h * 0.25f)),
                   {color.r, color.g, color.b, color.a * 0.3f});
        }
    });
}

SpriteRef BallSprite(int size) {
    const std::string name = "ball_" + std::to_string(size);
    return cachedPainting(name, size, size, [=](Painter& p) {
        const float s = static_cast<float>(size);
        const Vec2 c{s / 2, s / 2};
        // The dark disc shows as a rim of 3 pixels around the white one, at every size.
        p.fill(shape::circle(c, s / 2 - 1), {0.15f, 0.15f, 0.18f, 1});
        p.fill(shape::circle(c, s / 2 - 4), palette::kWhite);
        const Color ink{0.12f, 0.12f, 0.15f, 1};
        std::vector<Vec2> pent;
        for (int i = 0; i < 5; ++i) {
            // The first corner points straight up and the others follow 72 degrees apart.
            const float a = std::numbers::pi_v<float> / 2 +
                            static_cast<float>(i) * 2 * std::numbers::pi_v<float> / 5;
            pent.push_back({c.x + s * 0.15f * std::cos(a), c.y + s * 0.15f * std::sin(a)});
        }
        p.fill(shape::polygon(pent), ink);
        const Shape inside = shape::circle(c, s / 2 - 4);
        for (int i = 0; i < 5; ++i) {
            // Dividing by the pentagon's radius makes this a unit vector from the centre through
            // the corner. If the 0.15 used for the corners changes, it must change here as well.
            const Vec2 dir{(pent[static_cast<size_t>(i)].x - c.x) / (s * 0.15f),
                           (pent[static_cast<size_t>(i)].y - c.y) / (s * 0.15f)};
            // The seam runs outwards from the pentagon's corner to 0.33 of the size from the
            // centre.
            p.fill(shape::segment(pent[static_cast<size_t>(i)], c + dir * (s * 0.33f), s * 0.025f),
                   ink);
            // A patch cut by the ball's edge, between each pair of seams.
            std::vector<Vec2> patch;
            // The patch is centred on the same direction as the seam, and its first corner points
            // outwards. At size 100 that corner lies 46 + 13 = 59 from the centre, past the white
            // disc's radius of 46, so the patch is cut with that disc to keep it off the rim.
            const Vec2 at = c + dir * (s * 0.46f);
            for (int k = 0; k < 5; ++k) {
                const float a = std::atan2(dir.y, dir.x) +
                                static_cast<float>(k) * 2 * std::numbers::pi_v<float> / 5;
                patch.push_back({at.x + s * 0.13f * std::cos(a), at.y + s * 0.13f * std::sin(a)});
            }
            p.fill(shape::intersect(shape::polygon(patch), inside), ink);
        }
    });
}

SpriteRef PitchBackground(Color bottom, Color top) {
    const std::string name = "background_" + key(bottom) + "_" + key(top);
    // The size is fixed, so the two colours are enough for the name.
    constexpr int w = 270, h = 480;
    return cachedPainting(name, w, h, [=](Painter& p) {
        // The half size is the whole picture's size, so every pixel lies well inside and the
        // gradient covers the picture without a soft border.
        const Shape all = shape::roundedBox({w / 2.0f, h / 2.0f}, {w, h}, 0);
        p.gradient(all, bottom, top);
        // Lighter stripes 45 pixels wide on every other band, from x = 0, 90 and 180; the bands
        // between keep the plain gradient.
        for (int i = 0; i < 6; i += 2)
            p.fill(shape::roundedBox({static_cast<float>(i) * 45 + 22.5f, h / 2.0f}, {22.5f, h}, 0),
                   {1, 1, 1, 0.05f});
        p.fill(shape::ring({w / 2.0f, h * 0.42f}, 70, 3), {1, 1, 1, 0.12f});
        p.fill(shape::segment({0, h * 0.42f}, {w, h * 0.42f}, 3), {1, 1, 1, 0.12f});
    });
}

namespace {

// The only place these names are spelled. StandsSprite names its pictures with it and
// StandsWithCrowd recognises them by it, so a change here reaches both: option 1 at night without
// fans is stands_night_1_plain.
std::string StandsName(int option, bool night, bool crowd) {
    return std::string("stands_") + (night ? "night_" : "day_") + std::to_string(option) +
           (crowd ? "" : "_plain");
}

} // namespace

SpriteRef StandsSprite(int option, bool night, bool crowd) {
    const std::string name = StandsName(option, night, crowd);
    constexpr int w = 512, h = 256;
    return cachedPainting(name, w, h, [=](Painter& p) {
        const Shape all = shape::roundedBox({w / 2.0f, h / 2.0f}, {w, h}, 0);
        if (night)
            p.gradient(all, {0.1f, 0.08f, 0.25f, 1}, {0.02f, 0.03f, 0.1f, 1});
        else
            p.gradient(all, {0.85f, 0.93f, 1, 1}, {0.35f, 0.6f, 0.95f, 1});
        const Color seats[] = {
            {0.15f, 0.3f, 0.7f, 1}, {0.7f, 0.16f, 0.18f, 1}, {0.2f, 0.5f, 0.3f, 1}};
        // The seat colours repeat after three options. StandsWithCrowd tries only options 0 to 2,
        // so adding one means extending this table, the remainder and the loop there.
        const Color seat = night ? darker(seats[option % 3], 0.55f) : seats[option % 3];
        // Three tiers of stands, the lower ones nearer and taller.
        for (int tier = 0; tier < 3; ++tier) {
            // The tiers cover y = 106 to 150, 64 to 108 and 24 to 66. Each overlaps its neighbour
            // by 2 pixels, so no sky shows between them, and the lowest ends where the advertising
            // boards begin.
            const float top = 150.0f - static_cast<float>(tier) * 42;
            const float bottom = tier == 2 ? 24.0f : top - 44;
            p.fill(shape::polygon({{0, bottom}, {0, top}, {w, top}, {w, bottom}}),
                   darker(seat, 1.0f - 0.12f * static_cast<float>(tier)), {0, bottom}, {w, top});
            if (!crowd) continue; // bare tiers: the simple look of the lower quality levels
            for (int x = 6; x < w; x += 11)
                for (float y = bottom + 8; y < top - 4; y += 12) {
                    // The offset of 1000 for each tier is larger than the picture's width of 512,
                    // so no two tiers pass the same column number to the hash.
                    const float hsh = CrowdHash(x + tier * 1000, static_cast<int>(y));
                    Color fan = hsh < 0.33f   ? palette::kWhite
                                : hsh < 0.66f ? palette::kGold
                                              : Color{0.9f, 0.45f, 0.35f, 1};
                    if (night) fan = darker(fan, 0.6f);
                    // The same hash that picks the colour also pushes the head up to 3 pixels to
                    // the right, which breaks up the straight columns without a second hash.
                    const Vec2 head{static_cast<float>(x) + hsh * 3, y};
                    // The box leaves a pixel around the radius of 3, so each head tests only the
                    // few pixels near it instead of all 131072 of the picture.
                    p.fill(shape::circle(head, 3), fan, head - Vec2{4, 4}, head + Vec2{4, 4});
                }
        }
        // The roof and the floodlights.
        // Each shape is painted over its own box (a pixel beyond it lies wholly outside).
        p.fill(shape::polygon({{0, 150}, {0, 166}, {w, 166}, {w, 150}}), {0.85f, 0.86f, 0.9f, 1},
               {0, 150}, {w, 166});
        for (float x : {60.0f, 452.0f}) {
            // The round ends reach 2.5 pixels past both end points, so the box does too, from
            // 147.5 to 234.5.
            p.fill(shape::segment({x, 150}, {x, 232}, 5), {0.7f, 0.72f, 0.78f, 1},
                   {x - 2.5f, 147.5f}, {x + 2.5f, 234.5f});
            p.fill(shape::roundedBox({x, 236}, {22, 10}, 3),
                   night ? Color{1, 1, 0.85f, 1} : Color{0.9f, 0.9f, 0.95f, 1}, {x - 22, 226},
                   {x + 22, 246});
            // At night a faint halo is laid over each lamp. Its box reaches y = 282, above the
            // picture's 256 rows, and fill cuts it to the picture.
            if (night)
                p.fill(shape::circle({x, 236}, 46), {1, 1, 0.8f, 0.18f}, {x - 46, 190},
                       {x + 46, 282});
        }
        // Advertising boards along the pitch.
        p.fill(shape::polygon({{0, 0}, {0, 24}, {w, 24}, {w, 0}}),
               night ? Color{0.08f, 0.1f, 0.14f, 1} : Color{0.2f, 0.24f, 0.3f, 1}, {0, 0}, {w, 24});
        for (int i = 0; i < 16; ++i) {
            // Sixteen boards, one every 32 pixels, fill the width of 512 exactly. Each is 28 wide,
            // which leaves gaps of 4.
            const Vec2 board{16.0f + static_cast<float>(i) * 32, 12};
            p.fill(shape::roundedBox(board, {14, 6}, 2),
                   i % 2 == 0 ? palette::kGreen : palette::kOrange, board - Vec2{14, 6},
                   board + Vec2{14, 6});
        }
    });
}

SpriteRef StandsWithCrowd(const SpriteRef& picture, bool crowd) {
    // With no picture there is no name to compare, so null is handed back as it came.
    if (!picture) return picture;
    // Told apart by name (a picture's name is its key): asking for each twin to compare with
    // would paint the ones not made yet, 50 ms of painting inside a frame of the run.
    for (int option = 0; option < 3; ++option)
        for (bool night : {false, true}) {
            const std::string name = StandsName(option, night, true);
            // Both twins are tested, so the switch works in either direction and a picture already
            // in the wanted state leads to its own name again. Only the one match is asked for
            // from StandsSprite.
            if (picture->name == name || picture->name == StandsName(option, night, false))
                return StandsSprite(option, night, crowd);
        }
    // A picture that is none of the stands, a plain background for instance, is returned
    // unchanged, so callers need not check what they hold.
    return picture;
}

} // namespace art
