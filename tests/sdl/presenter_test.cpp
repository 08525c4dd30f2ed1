// The window presenter drawing hand-made draw lists offscreen, read back pixel by pixel.
#include "backends/sdl/font_files.h"
#include "backends/sdl/sdl_presenter.h"
#include "backends/sdl/text_painter.h"
#include "engine/mesh.h"
#include "engine/texture.h"
#include "sdl_test_window.h"

#include <gtest/gtest.h>

using namespace engine;
using namespace backends;
using sdltest::Pixel;

namespace {

constexpr int kW = 360, kH = 640;

bool isColor(Pixel p, int r, int g, int b, int tolerance = 8) {
    return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance &&
           std::abs(p.b - b) <= tolerance;
}
bool isBackdrop(Pixel p) {
    return isColor(p, static_cast<int>(kBackdrop.r * 255 + 0.5f),
                   static_cast<int>(kBackdrop.g * 255 + 0.5f),
                   static_cast<int>(kBackdrop.b * 255 + 0.5f), 2);
}

class PresenterTest : public ::testing::Test {
protected:
    std::unique_ptr<SdlWindow> window = sdltest::OffscreenWindow(kW, kH);
    SdlPresenter presenter{window->renderer(), FindFontFiles()};
    DrawList list;
    std::vector<std::uint8_t> pixels;

    void present() {
        presenter.present(list);
        pixels = window->readPixels();
    }
    // x, y from the top left of the window.
    Pixel at(int x, int y) const { return sdltest::PixelAt(pixels, kW, x, y); }
    void canvas() { list.beginCanvas({.size = {1080, 1920}}); }
    SpriteDraw rect(Rect r, Color c) {
        SpriteDraw s;
        s.rect = r;
        s.color = c;
        return s;
    }
    void camera() {
        CameraPass pass;
        pass.view = Mat4::view({0, 0, 0}, Quat::identity());
        pass.projection = Mat4::perspective(60, static_cast<float>(kW) / kH, 0.3f, 1000);
        pass.clearColor = {0, 0, 0.5f, 1};
        list.beginCamera(pass);
    }
    void box(Vec3 at, Vec3 size, Color c) {
        MeshDraw m;
        m.mesh = Mesh::box(size);
        m.world = Mat4::trs(at, Quat::identity(), Vec3::one());
        m.color = c;
        list.addMesh(m);
    }
};

} // namespace

TEST_F(PresenterTest, CanvasUnitsScaleToTheWindowFromTheBottomLeft) {
    canvas();
    list.addSprite(rect({0, 0, 540, 960}, {1, 0, 0, 1})); // the bottom left quarter
    present();
    EXPECT_TRUE(isColor(at(90, 480), 255, 0, 0));
    EXPECT_TRUE(isColor(at(170, 630), 255, 0, 0));
    EXPECT_TRUE(isBackdrop(at(190, 630)));
    EXPECT_TRUE(isBackdrop(at(90, 300)));
}

TEST_F(PresenterTest, FillAmountsCutTheImageAsTheirMethodSays) {
    struct Case {
        FillMethod method;
        int origin;
        float amount;
        SDL_Point filled, empty; // in the 360 x 360 square at the top of the window
    } cases[] = {
        {FillMethod::Horizontal, 0, 0.5f, {90, 180}, {270, 180}},
        {FillMethod::Horizontal, 1, 0.5f, {270, 180}, {90, 180}},
        {FillMethod::Vertical, 0, 0.25f, {180, 340}, {180, 200}},
        // Clockwise from the top: a quarter is the top right quadrant.
        {FillMethod::Radial360, 2, 0.25f, {270, 90}, {90, 90}},
        {FillMethod::Radial360, 2, 0.25f, {270, 90}, {270, 270}},
    };
    for (const Case& c : cases) {
        list.clear();
        canvas();
        SpriteDraw s = rect({0, 1920 - 1080, 1080, 1080}, {0, 1, 0, 1});
        s.type = ImageType::Filled;
        s.fillMethod = c.method;
        s.fillOrigin = c.origin;
        s.fillAmount = c.amount;
        list.addSprite(s);
        present();
        const std::string what =
            std::to_string(static_cast<int>(c.method)) + "/" + std::to_string(c.origin);
        EXPECT_TRUE(isColor(at(c.filled.x, c.filled.y), 0, 255, 0)) << what;
        EXPECT_TRUE(isBackdrop(at(c.empty.x, c.empty.y))) << what;
    }
}

TEST_F(PresenterTest, TurnedSpritesAreDrawnTurnedAboutTheirPivot) {
    struct Case {
        float turn;
        SDL_Point filled, empty; // window pixels
    };
    // A bar 800 x 80 canvas units (267 x 27 pixels) centred on the window's centre (180, 320).
    const Case cases[] = {
        {0, {300, 320}, {180, 440}},
        {90, {180, 440}, {300, 320}},
        {-90, {180, 200}, {300, 320}},
        {45, {260, 240}, {260, 400}}, // counter-clockwise: the right end rises
    };
    for (const Case& k : cases) {
        list.clear();
        canvas();
        SpriteDraw bar = rect({140, 920, 800, 80}, {1, 0, 0, 1});
        bar.rotation = k.turn;
        bar.pivot = {540, 960};
        list.addSprite(bar);
        present();
        EXPECT_TRUE(isColor(at(k.filled.x, k.filled.y), 255, 0, 0)) << k.turn;
        EXPECT_TRUE(isBackdrop(at(k.empty.x, k.empty.y))) << k.turn;
    }
}

TEST_F(PresenterTest, ClipRectanglesCutWhatTheyHold) {
    canvas();
    list.pushClip({0, 0, 540, 1920}); // the left half
    SpriteDraw wide = rect({0, 0, 1080, 1920}, {1, 1, 0, 1});
    wide.clip = list.currentClip();
    list.addSprite(wide);
    list.popClip();
    // After the clip, drawing is whole again.
    list.addSprite(rect({1000, 0, 80, 80}, {0, 0, 1, 1}));
    present();
    EXPECT_TRUE(isColor(at(100, 300), 255, 255, 0));
    EXPECT_TRUE(isBackdrop(at(260, 300)));
    EXPECT_TRUE(isColor(at(355, 635), 0, 0, 255));
}

TEST_F(PresenterTest, TextsDrawFromTheAtlasWithoutRasterisingAgain) {
    canvas();
    TextDraw t;
    t.text = list.store("Perfect!");
    t.fontSize = 96;
    t.alignment = TextAnchor::MiddleCenter;
    t.color = {1, 1, 1, 1};
    t.rect = {0, 860, 1080, 200};
    list.addText(t);
    present();
    int bright = 0, outside = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const Pixel p = at(x, y);
            if (p.r > 200 && p.g > 200 && p.b > 200) (y >= 286 && y <= 354 ? bright : outside)++;
        }
    EXPECT_GT(bright, 100);
    EXPECT_EQ(outside, 0);
    const auto rasterised = presenter.atlas().rasterised();
    EXPECT_GE(rasterised, 7u); // "Perfect!" has seven distinct glyphs
    present();
    present();
    EXPECT_EQ(presenter.atlas().rasterised(), rasterised);
}

TEST_F(PresenterTest, MeshesAreSortedFarToNearWhateverTheListOrder) {
    camera();
    box({0, 0, 5}, {1, 1, 1}, {1, 0, 0, 1});    // near, red, small
    box({0, 0, 20}, {20, 20, 1}, {0, 0, 1, 1}); // far, blue, large
    present();
    const Pixel centre = at(kW / 2, kH / 2);
    EXPECT_GT(centre.r, 100);
    EXPECT_LT(centre.b, 20);
    const Pixel side = at(40, kH / 2); // beside the red box: the blue one
    EXPECT_GT(side.b, 100);
    EXPECT_LT(side.r, 20);
    // The clear colour shows where nothing is: above the far box's top edge there is none (it
    // fills the view), so check the camera's clear on an empty pass instead.
    list.clear();
    camera();
    present();
    EXPECT_TRUE(isColor(at(10, 10), 0, 0, 128));
}

TEST_F(PresenterTest, TrianglesCrossingTheNearPlaneAreClippedNotLost) {
    camera();
    // A floor from behind the camera to far ahead, below it.
    MeshDraw m;
    m.mesh = Mesh::quad({10, 100});
    m.world = Mat4::trs({0, -1, 40}, Quat::euler(90, 0, 0), Vec3::one());
    m.color = {0, 1, 0, 1};
    list.addMesh(m);
    present();
    // The floor fills the bottom of the view right down to the window's lower edge.
    EXPECT_GT(at(kW / 2, kH - 2).g, 100);
    EXPECT_GT(at(kW / 2, kH / 2 + 20).g, 100);
    // Above the horizon: the clear colour.
    EXPECT_TRUE(isColor(at(kW / 2, 20), 0, 0, 128));
}

TEST_F(PresenterTest, ATitleThatDoesNotFitEndsWithAnEllipsisAndCjkComesFromTheFallbackFont) {
    TextPainter painter(presenter.atlas());
    TextBox box;
    box.rect = {0, 0, 200, 40};
    box.pixelSize = 24;
    box.wrap = false;
    const std::string title = "A Very Long Title That Does Not Fit On Its Card";
    const float full = painter.measure(title, box).x;
    ASSERT_GT(full, 200);
    box.ellipsis = true;
    const float shortened = painter.measure(title, box).x;
    EXPECT_LE(shortened, 200);
    EXPECT_GT(shortened, 150) << "as much of the title as fits";
    const TextBox plain{.pixelSize = 24, .wrap = false};
    EXPECT_EQ(painter.measure("Short", box).x, painter.measure("Short", plain).x);

    ASSERT_FALSE(FindFallbackFont().empty()) << "install fonts-wqy-zenhei (scripts/setup)";
    for (char32_t cp : {U'日', U'本', U'한', U'中'}) {
        const GlyphAtlas::Glyph& g = presenter.atlas().glyph(FontStyle::Regular, 32, cp);
        EXPECT_GT(g.atlas.w, 8) << static_cast<unsigned>(cp);
        EXPECT_GT(g.advance, 20) << static_cast<unsigned>(cp);
    }
}

// A frame that changes only from some command on starts from the layer kept of the commands
// before it, and shows exactly the pixels of the same frame drawn whole: a world pass, a
// stretched picture with colour, texts and a turning disc over them, then things drawn on top
// (a translucent bar across the disc and a label below it).
TEST_F(PresenterTest, AFrameDrawnOverTheKeptLayerShowsThePixelsOfOneDrawnWhole) {
    auto texture = std::make_shared<Texture2D>(37, 23);
    for (std::size_t i = 0; i < texture->pixels().size(); ++i)
        texture->pixels()[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    const auto picture = Sprite::create(texture, {0, 0, 37, 23}, {0.5f, 0.5f});
    ASSERT_TRUE(picture);
    SdlPresenter whole{window->renderer(), FindFontFiles()};
    whole.setRests(false);
    whole.setLayers(false);

    MeshDraw cube;
    cube.mesh = Mesh::box({1, 1, 1});
    cube.world = Mat4::trs({0, 0, 5}, Quat::identity(), Vec3::one());
    cube.color = {0.8f, 0.3f, 0.2f, 1};
    auto build = [&](float turn, Color backColor, const char* label) {
        list.clear();
        camera();
        list.addMesh(cube);
        canvas();
        SpriteDraw back = rect({13.3f, 27.7f, 1011.4f, 1703.2f}, backColor);
        back.sprite = picture;
        list.addSprite(back);
        TextDraw t;
        t.text = list.store("Song list");
        t.fontSize = 64;
        t.rect = {0, 1600, 1080, 200};
        list.addText(t);
        list.pushClip({100, 100, 880, 1400});
        SpriteDraw disc = rect({300, 700, 480, 480}, {1, 1, 1, 0.9f});
        disc.sprite = picture;
        disc.rotation = turn;
        disc.pivot = {540, 940};
        list.addSprite(disc);
        list.addSprite(rect({0, 600, 1080, 200}, {0, 1, 0, 0.5f}));
        list.popClip();
        t.text = list.store(label);
        t.rect = {0, 200, 1080, 200};
        list.addText(t);
    };
    struct Step {
        float turn;
        Color back;
        const char* label;
    };
    const Color grey{0.9f, 0.8f, 0.7f, 1}, blue{0.5f, 0.6f, 1, 1};
    const Step steps[] = {
        {0, grey, "0:00"},  {7, grey, "0:00"},  {14, grey, "0:00"}, {21, grey, "0:01"},
        {28, blue, "0:01"}, {35, blue, "0:01"}, {42, blue, "0:02"}, {49, blue, "0:02"},
    };
    for (const Step& s : steps) {
        build(s.turn, s.back, s.label);
        presenter.present(list);
        const std::vector<std::uint8_t> layered = window->readPixels();
        whole.present(list);
        EXPECT_TRUE(layered == window->readPixels()) << "turned " << s.turn;
    }
    // The disc turns from the first frame on and the background changes at the fifth: all but
    // the first two frames after each start of the change were drawn over the layer.
    EXPECT_GE(presenter.layered(), 4u);
    EXPECT_GT(presenter.layerCommands(), 0u);
    // The software renderer keeps its frame: where only the disc turned, only its rectangle
    // was mended (a changed label draws everything after the layer).
    EXPECT_GT(presenter.mended(), 0u);
    EXPECT_LT(presenter.mended(), presenter.layered());
}

// A camera's far runs that stay the same (the sky's clear, a backdrop picture, a far box) are
// kept as a layer while nearer things move, and the frame shows exactly the pixels of the same
// frame drawn without it; a changed picture or clear colour draws the layer again.
TEST_F(PresenterTest, TheWorldsFarRunsKeptAsALayerShowThePixelsOfAFrameDrawnWhole) {
    auto texture = std::make_shared<Texture2D>(41, 19);
    for (std::size_t i = 0; i < texture->pixels().size(); ++i)
        texture->pixels()[i] = static_cast<std::uint8_t>((i * 2246822519u) >> 11);
    const auto picture = Sprite::create(texture, {0, 0, 41, 19}, {0.5f, 0.5f});
    ASSERT_TRUE(picture);
    SdlPresenter whole{window->renderer(), FindFontFiles()};
    whole.setLayers(false);

    struct Step {
        float nearX;    // the near box moves every frame
        Color sky;      // the camera's clear colour
        bool newPixels; // the backdrop's picture gets new pixels
    };
    const Color dusk{0.2f, 0.1f, 0.4f, 1}, night{0, 0, 0.1f, 1};
    const Step steps[] = {
        {-1.0f, dusk, false}, {-0.8f, dusk, false}, {-0.6f, dusk, false}, {-0.4f, dusk, false},
        {-0.2f, dusk, true},  {0.0f, dusk, false},  {0.2f, dusk, false},  {0.4f, night, false},
        {0.6f, night, false}, {0.8f, night, false}, {1.0f, night, false},
    };
    std::uint64_t layeredBefore = 0;
    for (const Step& s : steps) {
        if (s.newPixels) {
            std::vector<std::uint8_t> changed = texture->pixels();
            for (std::uint8_t& v : changed)
                v = static_cast<std::uint8_t>(255 - v);
            texture->pixels() = std::move(changed); // a new buffer: the picture is uploaded again
        }
        list.clear();
        CameraPass pass;
        pass.view = Mat4::view({0, 0, 0}, Quat::identity());
        pass.projection = Mat4::perspective(60, static_cast<float>(kW) / kH, 0.3f, 1000);
        pass.clearColor = s.sky;
        list.beginCamera(pass);
        SpriteDraw back;
        back.space = SpriteSpace::World;
        back.sprite = picture;
        back.color = {1, 1, 1, 0.8f};
        back.corners[0] = {-30, -10, 60};
        back.corners[1] = {-30, 30, 60};
        back.corners[2] = {30, 30, 60};
        back.corners[3] = {30, -10, 60};
        list.addSprite(back);
        box({3, -2, 40}, {4, 2, 3}, {0.3f, 0.7f, 0.2f, 1});
        box({s.nearX, -0.5f, 6}, {1, 1, 1}, {0.9f, 0.2f, 0.1f, 1});
        canvas();
        list.addSprite(rect({0, 0, 1080, 200}, {0, 0, 0, 0.6f}));
        presenter.present(list);
        const std::vector<std::uint8_t> layered = window->readPixels();
        whole.present(list);
        EXPECT_TRUE(layered == window->readPixels()) << "near box at " << s.nearX;
        if (s.newPixels) layeredBefore = presenter.world().layered();
    }
    // Started from the layer on the third and fourth frames, and again two frames after each
    // change of the picture and of the sky.
    EXPECT_GE(presenter.world().layered(), layeredBefore + 3);
    EXPECT_GE(layeredBefore, 2u);
    EXPECT_GT(presenter.world().layerRuns(), 0u);
    EXPECT_EQ(whole.world().layered(), 0u);
}
