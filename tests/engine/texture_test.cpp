// Textures and sprites: PNG/JPEG decoding, PNG encoding, refusals, sprite cuts and lifetime.
#include "engine/texture.h"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <atomic>
#include <memory>
#include <vector>

using engine::RectInt;
using engine::Sprite;
using engine::Texture2D;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Written by an independent encoder (zlib + hand-made chunks): 3 x 2 RGBA, rows
// (255,0,0,255) (0,255,0,128) (0,0,255,0) / (10,20,30,40) (50,60,70,80) (90,100,110,120).
const Bytes kRgbaPng = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44,
    0x52, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x9d,
    0x74, 0x66, 0x1a, 0x00, 0x00, 0x00, 0x1e, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8,
    0xcf, 0xc0, 0xf0, 0x1f, 0x08, 0x1b, 0x40, 0x14, 0x03, 0x97, 0x88, 0x9c, 0x86, 0x91, 0x8d,
    0x5b, 0x40, 0x54, 0x4a, 0x5e, 0x05, 0x00, 0x69, 0x00, 0x07, 0x89, 0x6a, 0x3b, 0x0e, 0x03,
    0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
// The expected decode of kRgbaPng: four bytes a pixel, 3 * 2 * 4 = 24 in all. The third pixel has
// alpha 0 but keeps its blue of 255, so a decoder that multiplied colour by alpha would fail the
// comparison.
const Bytes kRgbaPixels = {255, 0,  0,  255, 0,  255, 0,  128, 0,  0,   255, 0,
                           10,  20, 30, 40,  50, 60,  70, 80,  90, 100, 110, 120};
// 2 x 2 grey: 0 255 / 128 64.
const Bytes kGreyPng = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d,
                        0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02,
                        0x08, 0x00, 0x00, 0x00, 0x00, 0x57, 0xdd, 0x52, 0xf8, 0x00, 0x00, 0x00,
                        0x0e, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x60, 0xf8, 0xcf, 0xd0,
                        0xe0, 0x00, 0x00, 0x05, 0x42, 0x01, 0xc0, 0x70, 0x36, 0x36, 0xd6, 0x00,
                        0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// A texture whose pixel (x, y) encodes its position, so a cut shows where it came from.
std::shared_ptr<Texture2D> positional(int w, int h) {
    // x takes two bytes and y one. In a 300-wide texture x = 299 is stored as 43 and 1 (256 + 43),
    // while rows past 255 would wrap and look like earlier ones.
    auto t = std::make_shared<Texture2D>(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows are packed without padding, so a pixel starts at (y * w + x) * 4. The cast
            // comes before the multiplication, which is then done in size_t and not in int.
            auto* p = &t->pixels()[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(x >> 8);
            p[2] = static_cast<std::uint8_t>(y);
            p[3] = 255;
        }
    return t;
}

} // namespace

// Compares whole buffers, so row order, channel order and alpha are checked together. The second
// picture has one channel: a grey of 128 has to come out as 128, 128, 128 with an alpha of 255. It
// is decoded without an error string, which is optional.
TEST(Texture2D, DecodesPngRowsFromTheTop) {
    std::string error;
    auto t = Texture2D::decode(kRgbaPng, &error);
    ASSERT_TRUE(t) << error;
    EXPECT_EQ(t->width(), 3);
    EXPECT_EQ(t->height(), 2);
    EXPECT_EQ(t->pixels(), kRgbaPixels);

    auto grey = Texture2D::decode(kGreyPng);
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->pixels(),
              (Bytes{0, 0, 0, 255, 255, 255, 255, 255, 128, 128, 128, 255, 64, 64, 64, 255}));
}

// The sides differ, so swapping width and height on the way out or back would show. PNG is
// lossless, which is why the pixels are compared exactly here and within a tolerance in the JPEG
// test.
TEST(Texture2D, PngEncodingRoundTrips) {
    auto t = positional(37, 21);
    const Bytes png = t->encodeToPng();
    // Fatal, because the next check builds a range from the first eight bytes and needs them to
    // exist.
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(Bytes(png.begin(), png.begin() + 8),
              (Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}));
    auto back = Texture2D::decode(png);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width(), 37);
    EXPECT_EQ(back->height(), 21);
    EXPECT_EQ(back->pixels(), t->pixels());

    // Destroying comes last, since the comparison above still reads these pixels. The object
    // itself stays usable through its pointer: it reports itself dead and encodes to an empty
    // buffer.
    t->destroy();
    EXPECT_FALSE(t->alive());
    EXPECT_TRUE(t->encodeToPng().empty());
}

TEST(Texture2D, DecodesJpeg) {
    // A flat two-colour JPEG: left half orange, right half blue (blocks of 8 keep it exact-ish).
    const int w = 32, h = 16;
    Bytes rgb(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            auto* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            const bool left = x < w / 2;
            p[0] = left ? 250 : 20;
            p[1] = left ? 140 : 40;
            p[2] = left ? 10 : 220;
        }
    Bytes jpeg;
    // stb hands over the encoded file in pieces, so each call appends to what is there. The lambda
    // captures nothing because stb takes a plain function pointer; the vector travels through the
    // context argument instead.
    auto append = [](void* ctx, void* data, int size) {
        auto* out = static_cast<Bytes*>(ctx);
        out->insert(out->end(), static_cast<std::uint8_t*>(data),
                    static_cast<std::uint8_t*>(data) + size);
    };
    ASSERT_TRUE(stbi_write_jpg_to_func(append, &jpeg, w, h, 3, rgb.data(), 95));
    // FF D8 is the marker that opens a JPEG stream, so the decoder is known to be given a JPEG and
    // not another format.
    ASSERT_EQ(jpeg[0], 0xFF);
    ASSERT_EQ(jpeg[1], 0xD8);
    auto t = Texture2D::decode(jpeg);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->width(), w);
    ASSERT_EQ(t->height(), h);
    // Steps by 4 where the source buffer stepped by 3, because decoding yields RGBA. It indexes
    // with the source's w, which holds only after the size assertions above.
    const auto at = [&](int x, int y, int c) {
        return static_cast<int>(t->pixels()[(static_cast<size_t>(y) * w + x) * 4 + c]);
    };
    // JPEG is lossy, so a channel may be off by up to 12. The samples at x = 3 and x = 28 lie well
    // away from the colour edge at x = 16, where ringing would be strongest.
    EXPECT_NEAR(at(3, 5, 0), 250, 12);
    EXPECT_NEAR(at(3, 5, 2), 10, 12);
    EXPECT_NEAR(at(28, 5, 0), 20, 12);
    EXPECT_NEAR(at(28, 5, 2), 220, 12);
    // JPEG carries no alpha, so the decoded pixel must be fully opaque.
    EXPECT_EQ(at(28, 5, 3), 255);
}

TEST(Texture2D, BadBytesAreRefusedAndLeaveTheTextureAsItWas) {
    // The signature (8 bytes), the header chunk (25) and the data chunk's length and type (8) take
    // 41 bytes, so the cut falls 9 bytes into the compressed data: the header reads well and the
    // pixels run out.
    Bytes truncated(kRgbaPng.begin(), kRgbaPng.begin() + 50);
    Bytes huge = kRgbaPng; // the header claims 10000 x 10000
    // Bytes 16 to 23 of a PNG hold width and height, each as a big-endian 32-bit number; 0x2710 is
    // 10000. Decoded to RGBA that would be 400 million bytes, claimed by a file of under a
    // hundred.
    huge[16] = 0, huge[17] = 0, huge[18] = 0x27, huge[19] = 0x10;
    huge[20] = 0, huge[21] = 0, huge[22] = 0x27, huge[23] = 0x10;
    const std::string html = "<html>404</html>";
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const std::vector<Case> cases = {{"empty", {}},
                                     {"text", Bytes(html.begin(), html.end())},
                                     {"truncated png", truncated},
                                     {"claimed size", huge}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(Texture2D::decode(c.bytes, &error));
        EXPECT_FALSE(error.empty());
        // A live texture with a marked first byte: after a refused load both its size and that
        // byte must be unchanged, so a load may not resize or clear before it knows the bytes are
        // good.
        Texture2D t(2, 1);
        t.pixels()[0] = 77;
        EXPECT_FALSE(t.loadImage(c.bytes));
        EXPECT_EQ(t.width(), 2);
        EXPECT_EQ(t.pixels()[0], 77);
    }
    std::string error;
    // The loop accepts any message. This pins the reason for the oversized header to the size
    // limit, rather than to some later failure in decoding.
    Texture2D::decode(huge, &error);
    EXPECT_NE(error.find("beyond the limit"), std::string::npos) << error;
}

TEST(Sprite, CutsARectWithItsPivot) {
    auto t = positional(300, 200);
    // The largest centred square of a 300 x 200 image.
    auto s = Sprite::create(t, RectInt{50, 0, 200, 200}, {0.5f, 0.5f});
    ASSERT_TRUE(s);
    EXPECT_EQ(s->rect(), (RectInt{50, 0, 200, 200}));
    EXPECT_EQ(s->pivot(), engine::Vec2(0.5f, 0.5f));
    const Bytes px = s->pixels();
    ASSERT_EQ(px.size(), 200u * 200u * 4u);
    EXPECT_EQ(px[0], 50); // first pixel is x = 50, y = 0
    EXPECT_EQ(px[2], 0);
    // The cut is packed at its own width of 200, not the texture's 300, so the last pixel starts
    // at 39999 * 4 = 159996. Both 249 and 199 fit in one byte, so the low byte of x is enough.
    const size_t last = (199u * 200u + 199u) * 4u; // last pixel is x = 249, y = 199
    EXPECT_EQ(px[last], 249);
    EXPECT_EQ(px[last + 2], 199);
}

TEST(Sprite, RectMustLieInsideALiveTexture) {
    auto t = positional(10, 8);
    // In order: left of the texture, one column too wide, 6 + 5 = 11 past the width of 10, 4 + 5 =
    // 9 past the height of 8, an empty width, and an x whose sum with the width overflows int. A
    // plain x + width <= 10 test could be fooled by that last one.
    for (const RectInt r :
         {RectInt{-1, 0, 5, 5}, RectInt{0, 0, 11, 8}, RectInt{6, 0, 5, 8}, RectInt{0, 4, 10, 5},
          RectInt{0, 0, 0, 8}, RectInt{2147483647, 0, 1, 1}}) {
        std::string error;
        EXPECT_FALSE(Sprite::create(t, r, {}, &error)) << r.x << "," << r.width;
        EXPECT_NE(error.find("outside"), std::string::npos);
    }
    // The full texture is a legal cut: a right or bottom edge equal to the texture's size still
    // counts as inside.
    EXPECT_TRUE(Sprite::create(t, RectInt{0, 0, 10, 8}, {}));
    EXPECT_FALSE(Sprite::create(nullptr, RectInt{0, 0, 1, 1}, {}));

    auto s = Sprite::create(t, RectInt{2, 2, 4, 4}, {});
    ASSERT_TRUE(s);
    t->destroy(); // the sprite sees its texture gone
    EXPECT_FALSE(s->alive());
    EXPECT_TRUE(s->pixels().empty());
    // The pointer is not null here, yet a destroyed texture is refused just as a null one is.
    EXPECT_FALSE(Sprite::create(t, RectInt{0, 0, 1, 1}, {}));
}

// The rect was valid when the sprite was made, but loadImage changes the size of the same texture
// object. Bounds therefore have to be checked again at each cut: columns 50 to 249 no longer exist
// in a picture 3 wide. The texture is not destroyed, so the sprite still counts as alive.
TEST(Sprite, TextureReloadedSmallerGivesNoPixelsInsteadOfReadingPastIt) {
    auto t = positional(300, 200);
    auto s = Sprite::create(t, RectInt{50, 0, 200, 200}, {});
    ASSERT_TRUE(t->loadImage(kRgbaPng)); // now 3 x 2
    EXPECT_TRUE(s->alive());
    EXPECT_TRUE(s->pixels().empty());
}

namespace {

// A texture that paints its 2 x 1 pixels when first read, counting its paints.
std::shared_ptr<Texture2D> countedPainting(int& paints) {
    // The callback keeps a reference to the caller's counter, so that int has to outlive any
    // paint. A failed ASSERT_EQ returns from the lambda and leaves the pixels unfilled, which is
    // possible because the lambda returns void.
    return Texture2D::painted(2, 1, [&paints](Bytes& px) {
        ++paints;
        ASSERT_EQ(px, Bytes(8, 0)); // handed over transparent black, at the texture's size
        px = {1, 2, 3, 4, 5, 6, 7, 8};
    });
}

} // namespace

TEST(Texture2D, APaintedTextureIsPaintedOnceWhenItsPixelsAreFirstRead) {
    int paints = 0;
    const auto t = countedPainting(paints);
    EXPECT_EQ(t->width(), 2);
    EXPECT_EQ(t->height(), 1);
    EXPECT_EQ(paints, 0);
    EXPECT_FALSE(t->hasPixels());
    // Every way of reading the pixels paints them first: a sprite's cut, PNG bytes, the pixels.
    const auto sprite = Sprite::create(t, {1, 0, 1, 1}, {0.5f, 0.5f});
    ASSERT_TRUE(sprite);
    EXPECT_EQ(paints, 0);
    // The cut starts at x = 1, so it skips the first pixel's four bytes and yields 5 to 8.
    EXPECT_EQ(sprite->pixels(), (Bytes{5, 6, 7, 8}));
    EXPECT_EQ(paints, 1);
    EXPECT_EQ(t->pixels(), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(Texture2D::decode(t->encodeToPng())->pixels(), t->pixels());
    EXPECT_EQ(paints, 1);

    // The first texture is already painted, so a fresh one is needed to show that encoding, as the
    // first reader, triggers the paint.
    int otherPaints = 0;
    const auto encoded = countedPainting(otherPaints);
    EXPECT_EQ(Texture2D::decode(encoded->encodeToPng())->pixels(), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(otherPaints, 1);
}

TEST(Texture2D, PaintPendingPaintsTheHeldUnreadTexturesOnly) {
    int a = 0, b = 0, c = 0, dropped = 0;
    const auto first = countedPainting(a);
    const auto read = countedPainting(b);
    (void)read->pixels();
    const auto destroyed = countedPainting(c);
    destroyed->destroy();
    // The returned pointer is a temporary that dies at the end of this statement, so the pending
    // work must not keep the texture alive.
    countedPainting(dropped); // let go at once
    // A lower bound, because the call is static and may also find textures held elsewhere in the
    // process. The second call must then return 0, as nothing is left waiting.
    EXPECT_GE(Texture2D::paintPending(), 1u);
    EXPECT_EQ(a, 1);
    EXPECT_TRUE(first->hasPixels());
    EXPECT_EQ(b, 1);
    EXPECT_EQ(c, 0); // a destroyed texture is never painted, and shows no pixels
    EXPECT_TRUE(destroyed->pixels().empty());
    EXPECT_EQ(dropped, 0);
    EXPECT_EQ(Texture2D::paintPending(), 0u);
    EXPECT_EQ(first->pixels(), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(a, 1);
}

// Textures painted on the paint-ahead thread while the frame thread reads, destroys and reloads
// some of them: each is painted at most once, and every reader sees whole pixels.
TEST(PaintAhead, PaintsWhatWasMadeSoFarOnItsOwnThreadWhileReadersTakeTheirOwn) {
    (void)Texture2D::paintPending(); // nothing left from another test
    constexpr int kCount = 64;
    // The counters are atomic because a paint may run on either thread. The vector gets its full
    // size at once, since atomics cannot be moved by a later growth.
    std::vector<std::atomic<int>> paints(kCount);
    std::vector<std::shared_ptr<Texture2D>> textures;
    for (int i = 0; i < kCount; ++i)
        textures.push_back(Texture2D::painted(64, 64, [&paints, i](Bytes& px) {
            ++paints[static_cast<size_t>(i)];
            for (size_t k = 0; k < px.size(); ++k)
                px[k] = static_cast<std::uint8_t>(i + static_cast<int>(k % 7));
        }));
    int laterPaints = 0;
    std::shared_ptr<Texture2D> later;
    std::size_t painted = 0;
    {
        // Begins after the 64 textures exist and before the later one is made; that order decides
        // which textures it may paint. The block ends its life before the final checks.
        engine::PaintAhead ahead;
        later = countedPainting(laterPaints); // made after it began: not its to paint
        // Visits 63, 60, 57 and so on to 0, which is 22 textures. Odd and even alternate, so 11
        // are read and 11 destroyed while the other thread may be painting.
        for (int i = kCount - 1; i >= 0; i -= 3) {
            const auto& t = textures[static_cast<size_t>(i)];
            if (i % 2 == 0) {
                t->destroy();
                EXPECT_TRUE(t->pixels().empty());
                continue;
            }
            const Bytes& px = t->pixels();
            ASSERT_EQ(px.size(), 64u * 64u * 4u);
            EXPECT_EQ(px[0], i);
            // The last byte has index 16383, and 16383 % 7 is 3, so texture 63 must end in 66.
            // Checking both ends catches a reader that is given a half-painted buffer.
            EXPECT_EQ(px[px.size() - 1], static_cast<std::uint8_t>(i + (px.size() - 1) % 7));
        }
        painted = ahead.wait();
    }
    // Only an upper bound can be known: the frame thread may have painted or destroyed some
    // textures first, depending on timing.
    EXPECT_LE(painted, static_cast<std::size_t>(kCount));
    for (int i = 0; i < kCount; ++i) {
        const auto& t = textures[static_cast<size_t>(i)];
        // A destroyed texture may show 0 or 1 paints, depending on whether the thread reached it
        // before destroy(). A live one must show exactly 1, by whichever thread.
        EXPECT_LE(paints[static_cast<size_t>(i)].load(), 1) << i;
        EXPECT_TRUE(t->hasPixels()) << i;
        if (t->alive()) {
            EXPECT_EQ(paints[static_cast<size_t>(i)].load(), 1) << i;
            EXPECT_EQ(t->pixels()[5], static_cast<std::uint8_t>(i + 5)) << i;
        }
    }
    EXPECT_FALSE(later->hasPixels());
    EXPECT_EQ(laterPaints, 0);
}
