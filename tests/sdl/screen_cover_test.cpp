// The cover the world pass uses to leave out hidden triangles, and the pass itself: what is
// left out is only ever what the renderer would have painted over.
#include "backends/sdl/screen_cover.h"
#include "backends/sdl/world_batch.h"
#include "engine/mesh.h"
#include "sdl_test_window.h"

#include <gtest/gtest.h>

using namespace backends;

namespace {

using Tri = SDL_FPoint[3];

ScreenCover cover(SDL_FRect viewport = {0, 0, 200, 100}) {
    ScreenCover c;
    c.reset(viewport);
    return c;
}

} // namespace

TEST(ScreenCover, TwoHalvesOfAQuadCoverItWithoutASeam) {
    ScreenCover c = cover();
    // A quad split on its diagonal, with corners off whole pixels.
    const Tri a = {{20.3f, 10.7f}, {20.3f, 80.2f}, {150.6f, 80.2f}};
    const Tri b = {{20.3f, 10.7f}, {150.6f, 80.2f}, {150.6f, 10.7f}};
    c.add(a);
    c.add(b);
    for (int y = 11; y < 80; ++y)
        for (int x = 20; x < 150; ++x)
            ASSERT_TRUE(c.covered(x, y)) << x << ", " << y;
    EXPECT_FALSE(c.covered(19, 40));
    EXPECT_FALSE(c.covered(151, 40));
    EXPECT_FALSE(c.covered(60, 9));
    EXPECT_FALSE(c.covered(60, 81));
    // The same quad behind it is hidden, half by half.
    float top = 0, bottom = 0;
    EXPECT_FALSE(c.visibleRows(a, top, bottom));
    EXPECT_FALSE(c.visibleRows(b, top, bottom));
}

TEST(ScreenCover, OnlyRowsThatAreCoveredAreTrimmed) {
    struct Case {
        const char* name;
        Tri behind;
        bool visible;
        float top, bottom; // the rows that may show, when visible
    };
    // In front: a band over rows 40 to 59, wall to wall.
    const Tri frontA = {{-10, 40}, {-10, 60}, {300, 60}};
    const Tri frontB = {{-10, 40}, {300, 60}, {300, 40}};
    const Case cases[] = {
        {"inside the band", {{50, 42}, {60, 58}, {90, 45}}, false, 0, 0},
        {"off the viewport", {{250, 10}, {260, 30}, {290, 20}}, false, 0, 0},
        // (its bottom row holds no pixel centre)
        {"below the band", {{50, 45}, {60, 90}, {90, 50}}, true, 59, 90},
        {"above the band", {{50, 5}, {60, 50}, {90, 10}}, true, 4, 41},
        {"across the band", {{50, 5}, {60, 95}, {90, 10}}, true, 4, 95},
    };
    for (const Case& k : cases) {
        ScreenCover c = cover();
        c.add(frontA);
        c.add(frontB);
        float top = -1, bottom = -1;
        EXPECT_EQ(c.visibleRows(k.behind, top, bottom), k.visible) << k.name;
        if (!k.visible) continue;
        EXPECT_FLOAT_EQ(top, k.top) << k.name;
        EXPECT_FLOAT_EQ(bottom, k.bottom) << k.name;
    }
}

TEST(ScreenCover, AGapBetweenTrianglesIsNotCovered) {
    ScreenCover c = cover();
    const Tri left = {{0, 0}, {0, 100}, {99.6f, 50}};
    const Tri right = {{200, 0}, {101.4f, 50}, {200, 100}};
    c.add(left);
    c.add(right);
    EXPECT_FALSE(c.covered(100, 50)); // between their tips
    const Tri behind = {{90, 45}, {90, 55}, {110, 50}};
    float top = 0, bottom = 0;
    EXPECT_TRUE(c.visibleRows(behind, top, bottom));
}

namespace {

// Pixels of a world batch drawn offscreen.
struct BatchFixture {
    static constexpr int kW = 120, kH = 160;
    std::unique_ptr<SdlWindow> window = sdltest::OffscreenWindow(kW, kH);
    WorldBatch batch;

    void begin() {
        SDL_SetRenderDrawColor(window->renderer(), 0, 0, 0, 255);
        SDL_RenderClear(window->renderer());
        batch.begin(engine::Mat4::view({0, 0, 0}, engine::Quat::identity()),
                    engine::Mat4::perspective(60, static_cast<float>(kW) / kH, 0.3f, 1000), 0.3f,
                    {0, 0, kW, kH});
    }
    void quad(float z, float half, engine::Color c) {
        const engine::Vec3 corners[4] = {
            {-half, -half, z}, {-half, half, z}, {half, half, z}, {half, -half, z}};
        batch.addQuad(corners, nullptr, {0, 0, 1, 1}, c);
    }
    std::vector<std::uint8_t> draw() {
        batch.flush(window->renderer());
        return window->readPixels();
    }
};

} // namespace

TEST(WorldBatchCover, HiddenTrianglesAreLeftOutAndThePictureStaysTheSame) {
    BatchFixture f;
    // A far red square wholly behind a near green one that fills the view: left out.
    f.begin();
    f.quad(50, 20, {1, 0, 0, 1});
    f.quad(5, 25, {0, 1, 0, 1});
    std::vector<std::uint8_t> pixels = f.draw();
    EXPECT_EQ(f.batch.hiddenCount(), 2u);
    EXPECT_EQ(f.batch.drawnCount(), 2u);
    for (int y = 0; y < BatchFixture::kH; y += 7)
        for (int x = 0; x < BatchFixture::kW; x += 7) {
            const sdltest::Pixel p = sdltest::PixelAt(pixels, BatchFixture::kW, x, y);
            ASSERT_TRUE(p.g == 255 && p.r == 0) << x << ", " << y;
        }
    // A see-through near square hides nothing: the red shows through it.
    f.begin();
    f.quad(50, 20, {1, 0, 0, 1});
    f.quad(5, 25, {0, 1, 0, 0.5f});
    pixels = f.draw();
    EXPECT_EQ(f.batch.hiddenCount(), 0u);
    const sdltest::Pixel centre =
        sdltest::PixelAt(pixels, BatchFixture::kW, BatchFixture::kW / 2, BatchFixture::kH / 2);
    EXPECT_GT(centre.r, 100);
    EXPECT_GT(centre.g, 100);
}

TEST(WorldBatchCover, APartlyHiddenTriangleIsCutAndItsVisiblePartKept) {
    BatchFixture f;
    // A large far blue square cut by a near green wall over the lower half of the view: its
    // upper part is kept whole, up to the wall, without a seam anywhere.
    f.begin();
    f.quad(40, 60, {0, 0, 1, 1});
    const engine::Vec3 wall[4] = {{-10, -5, 2}, {-10, 0, 2}, {10, 0, 2}, {10, -5, 2}};
    f.batch.addQuad(wall, nullptr, {0, 0, 1, 1}, {0, 1, 0, 1});
    const std::vector<std::uint8_t> pixels = f.draw();
    for (int y = 0; y < BatchFixture::kH; ++y)
        for (int x = 0; x < BatchFixture::kW; ++x) {
            const sdltest::Pixel p = sdltest::PixelAt(pixels, BatchFixture::kW, x, y);
            const bool blue = p.b == 255 && p.g == 0, green = p.g == 255 && p.b == 0;
            ASSERT_TRUE(y < BatchFixture::kH / 2 - 1 ? blue
                        : y > BatchFixture::kH / 2   ? green
                                                     : blue || green)
                << x << ", " << y << ": " << int(p.r) << " " << int(p.g) << " " << int(p.b);
        }
}

TEST(WorldBatchClip, AGroundReachingBehindTheCameraIsDrawnUpToTheBottomOfTheView) {
    // Clipped at the near plane, the corners of a wide ground that runs under the camera
    // project far out, where the software filler's arithmetic overflows and the triangle is
    // dropped; the guard band cuts them first, so the ground fills the lower half of the view.
    struct Case {
        float halfWidth, below, behind; // the ground's extent and the camera's height above it
    };
    const Case cases[] = {{400, 5, -30}, {4000, 2, -100}, {100, 40, -100}};
    for (const Case& k : cases) {
        BatchFixture f;
        f.begin();
        const engine::Vec3 ground[4] = {{-k.halfWidth, -k.below, k.behind},
                                        {-k.halfWidth, -k.below, 170},
                                        {k.halfWidth, -k.below, 170},
                                        {k.halfWidth, -k.below, k.behind}};
        f.batch.addQuad(ground, nullptr, {0, 0, 1, 1}, {0, 1, 0, 1});
        const std::vector<std::uint8_t> pixels = f.draw();
        for (int y = BatchFixture::kH * 3 / 4; y < BatchFixture::kH; y += 3)
            for (int x = 0; x < BatchFixture::kW; x += 5) {
                const sdltest::Pixel p = sdltest::PixelAt(pixels, BatchFixture::kW, x, y);
                ASSERT_TRUE(p.g == 255 && p.r == 0 && p.b == 0)
                    << k.halfWidth << " " << k.below << " " << k.behind << " at " << x << ", " << y;
            }
        // Above the horizon, nothing.
        EXPECT_EQ(sdltest::PixelAt(pixels, BatchFixture::kW, BatchFixture::kW / 2, 5).g, 0);
    }
}
