// The game's pictures are painted when their pixels are first read: the same pixels as a picture
// painted at once, and a headless game, which draws nothing, paints none of them.
#include "engine/texture.h"
#include "game/art/painter.h"
#include "game/art/sprites.h"
#include "game/screens/song.h"
#include "session/headless_game.h"
#include "tests/engine/temp_dir.h"

#include <gtest/gtest.h>

namespace {

TEST(PaintedPictures, APicturePaintedOnFirstReadIsThePictureOfAnEagerPainter) {
    const auto paint = [](art::Painter& p) {
        p.gradient(art::shape::roundedBox({20, 12}, {18, 10}, 6), {0.2f, 0.4f, 0.9f, 1},
                   {0.9f, 0.7f, 0.1f, 0.8f});
        p.fill(art::shape::star({20, 12}, 9, 4), {1, 1, 1, 0.6f});
    };
    art::Painter eager(40, 24);
    paint(eager);
    const auto now = eager.sprite("badge");
    const auto later = art::Painter::paintedSprite("badge", 40, 24, paint);
    EXPECT_FALSE(later->texture()->hasPixels());
    EXPECT_EQ(later->name, "badge");
    EXPECT_EQ(later->texture()->name, "badge");
    EXPECT_EQ(later->rect(), now->rect());
    EXPECT_EQ(later->pivot(), now->pivot());
    EXPECT_EQ(later->pixels(), now->pixels());
}

TEST(PaintedPictures, AHeadlessGamePaintsNoPictureAndAWindowCanPaintThemAllAtOnce) {
    const testutil::TempDir dir;
    HeadlessGameOptions options;
    options.catalogue = DataSong::LoadFile(DataSong::ShippedFile());
    options.dataDir = dir.path();
    options.seed = 5;
    options.logToStderr = false;
    const HeadlessGameOutcome outcome = RunHeadlessGame(options);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    ASSERT_FALSE(outcome.results.empty());
    EXPECT_TRUE(outcome.results.back().won);
    // The run's stands (day, first seats) were made and are still unpainted.
    const auto stands = art::StandsSprite(0, false);
    EXPECT_FALSE(stands->texture()->hasPixels());
    EXPECT_GT(engine::Texture2D::paintPending(), 10u);
    EXPECT_TRUE(stands->texture()->hasPixels());
    EXPECT_EQ(engine::Texture2D::paintPending(), 0u);
}

} // namespace
