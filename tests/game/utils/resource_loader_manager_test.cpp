// The resource loader: textures and sprites from a local HTTP server, the retry policy of
// DownLoadTexture, the image cache and its file names, and freeing.
#include "engine/http_test_server.h"
#include "game/utils/file_utilities.h"
#include "loader_fixture.h"
#include "utils_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace loadertest;
using Response = testutil::HttpTestServer::Response;
using TexturePtr = ResourceLoaderManager::TexturePtr;
using SpritePtr = ResourceLoaderManager::SpritePtr;
namespace fs = std::filesystem;

namespace {

Response png(int w, int h) {
    return Response(200, "OK", pngImage(w, h));
}

} // namespace

TEST_F(LoaderFixture, DownLoadTextureThatFailsEveryAttemptRetriesThenCallsErrorOnce) {
    testutil::HttpTestServer server({{"/gone.png", Response(404, "Not Found", "")}});
    utilstest::LogCapture log;
    int errors = 0, textures = 0;
    // Retrying is on with a count of 2, so one first try and two repeats make the three downloads
    // checked below.
    loader().DownLoadTexture(
        server.url("/gone.png"), [&](TexturePtr) { ++textures; }, [&] { ++errors; }, true, 2, 0);
    ASSERT_TRUE(pacedUntil([&] { return errors > 0; }));
    // Extra frames give a mistaken second error call time to show up.
    frames(10);
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(textures, 0);
    EXPECT_EQ(downloader().DownloadCalls(), 3u);
    // Each download makes its own four attempts.
    EXPECT_EQ(downloader().AttemptsStarted(), 12u);
    // Three downloads of four attempts each make twelve requests, and the server's own count must
    // agree with the downloader's.
    EXPECT_EQ(server.served(), 12);
    // The number logged is what remains after the retry was taken, so a count of 2 logs 1 and then
    // 0.
    EXPECT_EQ(log.errors(), (std::vector<std::string>{"retry: 1", "retry: 0"}));
}

TEST_F(LoaderFixture, FailureWithoutRetryCallsNeitherCallback) {
    // The request itself succeeds with status 200, and the failure comes later, when the body
    // cannot be decoded as an image.
    testutil::HttpTestServer server({{"/page", Response(200, "OK", "<html>not an image</html>")}});
    int errors = 0, textures = 0;
    // The retry flag is false, so the count of 5 beside it has no effect: a single download is
    // made.
    loader().DownLoadTexture(
        server.url("/page"), [&](TexturePtr) { ++textures; }, [&] { ++errors; }, false, 5, 0);
    // Neither callback will fire, so the counters are the one sign that the request has gone out
    // and been answered.
    ASSERT_TRUE(
        pacedUntil([&] { return downloader().DownloadCalls() == 1 && server.served() == 1; }));
    frames(30);
    EXPECT_EQ(textures + errors, 0);
    // A body that is not an image is not kept as a texture nor as a stored request.
    EXPECT_TRUE(loader().dicTextureLoader.empty());
    EXPECT_TRUE(loader().GetLoader().empty());
}

TEST_F(LoaderFixture, TextureIsDownloadedOnceAndThenServedFromMemory) {
    testutil::HttpTestServer server({{"/t.png", png(64, 32)}});
    std::vector<TexturePtr> got;
    loader().DownLoadTexture(
        server.url("/t.png"), [&](TexturePtr t) { got.push_back(t); }, nullptr, false, 0, 0);
    ASSERT_TRUE(pacedUntil([&] { return !got.empty(); }));
    ASSERT_TRUE(got[0]);
    EXPECT_EQ(got[0]->width(), 64);
    EXPECT_EQ(got[0]->height(), 32);
    loader().DownLoadTexture(
        server.url("/t.png"), [&](TexturePtr t) { got.push_back(t); }, nullptr, false, 0, 0);
    // No frame was stepped after the second call, so a texture held in memory is delivered before
    // the call returns.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1], got[0]);

    // Only the texture map forgotten: the stored request gives the texture again.
    loader().dicTextureLoader.clear();
    loader().DownLoadTexture(
        server.url("/t.png"), [&](TexturePtr t) { got.push_back(t); }, nullptr, false, 0, 0);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2], got[0]);
    // Three calls, one request: both the texture map and the stored request spare the network.
    EXPECT_EQ(server.served(), 1);
}

TEST_F(LoaderFixture, DownloadSpriteCutsTheLargestCentredSquare) {
    struct Case {
        int w, h;
        engine::RectInt rect;
    };
    // The side is the shorter edge and the offset is half the rest, rounded down. For 300 x 200
    // that is (300 - 200) / 2 = 50 across; for 200 x 301, 101 / 2 gives 50; for 7 x 4, 3 / 2 gives
    // 1.
    const Case cases[] = {
        {300, 200, {50, 0, 200, 200}},
        {200, 301, {0, 50, 200, 200}},
        {7, 4, {1, 0, 4, 4}},
        {16, 16, {0, 0, 16, 16}},
    };
    for (const auto& c : cases) {
        // Results are stored by URL, so each size gets its own path. An earlier image then cannot
        // answer for a later case, even if a new server gets the same port.
        const std::string path = "/img" + std::to_string(c.w) + "x" + std::to_string(c.h);
        SCOPED_TRACE(path);
        testutil::HttpTestServer server({{path, png(c.w, c.h)}});
        SpritePtr sprite;
        loader().DownloadSprite(server.url(path), [&](SpritePtr s) { sprite = s; });
        ASSERT_TRUE(pacedUntil([&] { return sprite != nullptr; }));
        EXPECT_EQ(sprite->rect(), c.rect);
        EXPECT_EQ(sprite->pivot().x, 0.5f);
        EXPECT_EQ(sprite->pivot().y, 0.5f);
        // The first pixel of the cut is the source pixel at its corner.
        const auto px = sprite->pixels();
        ASSERT_EQ(px.size(), static_cast<std::size_t>(c.rect.width * c.rect.height * 4));
        // The test image stores its own coordinates in the red and green channels, so the first
        // pixel tells where the cut began: 50 and 0 for the 300 x 200 image. The corners stay
        // below 256, so the values do not wrap.
        EXPECT_EQ(px[0], c.rect.x);
        EXPECT_EQ(px[1], c.rect.y);
        // A URL left in dicWait would make later requests wait for a download that has already
        // ended.
        EXPECT_TRUE(loader().dicWait.empty());
    }
}

TEST_F(LoaderFixture, SpriteRequestsWhileOneIsPendingAreServedWhenItEnds) {
    testutil::HttpTestServer server({{"/s.png", png(10, 10)}});
    std::vector<SpritePtr> got;
    const auto keep = [&](SpritePtr s) { got.push_back(s); };
    loader().DownloadSprite(server.url("/s.png"), keep);
    loader().DownloadSprite(server.url("/s.png"), keep);
    // Both requests share one entry under the URL. The second joins the first and starts no
    // download of its own.
    EXPECT_EQ(loader().dicWait.size(), 1u);
    ASSERT_TRUE(pacedUntil([&] { return got.size() == 2; }));
    // Both callers receive the same sprite object, not two cut from the same image.
    EXPECT_EQ(got[0], got[1]);
    EXPECT_EQ(server.served(), 1);
}

TEST_F(LoaderFixture, FailedSpriteDownloadReleasesItsUrl) {
    testutil::HttpTestServer server({{"/bad.png", Response(500, "Internal Server Error", "")}});
    loader().DownloadSprite(server.url("/bad.png"), [](SpritePtr) { ADD_FAILURE(); });
    // The callback must not run on failure, so the emptied waiting list is what marks the end of
    // the download.
    ASSERT_TRUE(pacedUntil([&] { return loader().dicWait.empty(); }));
    EXPECT_EQ(server.served(), 4);
    // If the URL were still marked as waiting, this call would just join the list and the count
    // would stay at 1. No frame follows, so the request is left pending and the fixture's
    // destructor clears the list.
    loader().DownloadSprite(server.url("/bad.png"), nullptr); // tries again
    EXPECT_EQ(downloader().DownloadCalls(), 2u);
}

TEST_F(LoaderFixture, SpriteDefaultWritesThePngCacheAndLaterLoadsFromTheFileUrl) {
    testutil::HttpTestServer server(
        {{"/images/avatar_7", png(30, 20)}, {"/images/photo.png", png(8, 8)}});
    SpritePtr sprite;
    loader().DownloadSpriteDefault(
        server.url("/images/avatar_7"), [&](SpritePtr s) { sprite = s; }, true);
    ASSERT_TRUE(pacedUntil([&] { return sprite != nullptr; }));
    // The whole 30 x 20 image is used, whereas DownloadSprite would have cut a 20 x 20 square out
    // of it.
    EXPECT_EQ(sprite->rect(), (engine::RectInt{0, 0, 30, 20}));
    // The file name is the last part of the URL with .png added, because avatar_7 has no such
    // ending.
    const fs::path cached = data / "avatar_7.png";
    ASSERT_TRUE(fs::is_regular_file(cached));
    const auto bytes = Kestrune::Utils::FileUtilities::LoadFile(cached.string(), true);
    ASSERT_TRUE(bytes);
    // Decoding the stored bytes proves that the cache holds a real image and not merely a file of
    // the right name.
    const auto decoded = engine::Texture2D::decode(*bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width(), 30);
    EXPECT_TRUE(loader().CheckExistCacheFile("avatar_7"));
    EXPECT_EQ(loader().GetPathFileCache("avatar_7"), "file://" + cached.string());

    // After freeing, a call with the cache is served from the file, not the server.
    loader().FreeMemory();
    // The test still holds a pointer to the sprite, yet freeing destroys it. Holders have to ask
    // alive() before they use a sprite again.
    EXPECT_FALSE(sprite->alive());
    SpritePtr fromFile;
    loader().DownloadSpriteDefault(
        server.url("/images/avatar_7"), [&](SpritePtr s) { fromFile = s; }, true);
    ASSERT_TRUE(pacedUntil([&] { return fromFile != nullptr; }));
    EXPECT_EQ(fromFile->rect(), (engine::RectInt{0, 0, 30, 20}));
    // Still one request in total, so the second sprite came from the file.
    EXPECT_EQ(server.served(), 1);
    // The sprite loaded from the cache is stored under the file URL, not under the server URL that
    // the caller passed.
    EXPECT_EQ(loader().dicSpriteLoader.count("file://" + cached.string()), 1u);

    // A name that contains ".png" keeps it; without the cache nothing is written.
    SpritePtr photo;
    loader().DownloadSpriteDefault(
        server.url("/images/photo.png"), [&](SpritePtr s) { photo = s; }, false);
    ASSERT_TRUE(pacedUntil([&] { return photo != nullptr; }));
    EXPECT_FALSE(fs::exists(data / "photo.png"));
    EXPECT_EQ(ResourceLoaderManager::CacheFileName("photo.png"), "photo.png");
}

TEST_F(LoaderFixture, NoUrlNamesACacheFileOutsideTheDataFolder) {
    // Covers "..", backslashes, commas, percent-encoded slashes, control characters, an overlong
    // name and an empty one. The string with a zero byte needs its length, 19, given explicitly,
    // since the constructor would otherwise stop at that byte.
    const std::string hostile[] = {
        "http://h/../../etc/passwd",
        "http://h/a/..",
        "http://h/..",
        "http://h/.",
        "http://h/",
        "..\\..\\windows\\system32\\x",
        "http://h/a,..,b",
        "http://h/evil%2F..%2F..%2Fx",
        "http://h/..%2f..%2fsettings.db",
        std::string("http://h/a\0/../../b", 19),
        "http://h/line\nbreak",
        "http://h/" + std::string(300, 'a'),
        "../../../../tmp/x.png",
        "",
        "settings.db",
    };
    for (const auto& url : hostile) {
        SCOPED_TRACE(url);
        const fs::path path =
            ResourceLoaderManager::CacheFilePath(ResourceLoaderManager::FileNameOfUrl(url));
        // Equality with the data folder is stricter than lying below it: a separator left in the
        // name would create a subfolder and fail here.
        EXPECT_EQ(path.parent_path(), data);
        const std::string name = path.filename().string();
        EXPECT_NE(name, "..");
        EXPECT_NE(name, ".");
        EXPECT_NE(name.find(".png"), std::string::npos);
        // The case with 300 letters must come back shortened. The bound of 204 leaves room for 200
        // characters and the four of ".png".
        EXPECT_LE(name.size(), 204u);
    }
    // Names given straight to the cache operations are held to the same rule.
    for (const char* file : {"../outside", "sub/dir/x", "/etc/cron.d/job"}) {
        EXPECT_EQ(fs::path(ResourceLoaderManager::CacheFilePath(file)).parent_path(), data) << file;
    }
    // Written end to end: the file lands directly in the data folder.
    auto tex = std::make_shared<engine::Texture2D>(2, 2);
    loader().SaveToLocalCacheFile(tex, "../outside");
    // The walk starts above the data folder, so a file that landed beside it would be found too.
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
        if (e.is_regular_file()) {
            EXPECT_EQ(e.path().parent_path(), data) << e.path();
        }
}

TEST_F(LoaderFixture, CacheFileBehindALinkOutOfTheFolderIsRefused) {
    fs::create_directories(data);
    testutil::writeFile(dir / "outside.png", "keep");
    // The name link.png is harmless by itself and lies directly in the data folder. What leads out
    // is the target, so the link has to be resolved before the path is accepted.
    fs::create_symlink(dir / "outside.png", data / "link.png");
    auto tex = std::make_shared<engine::Texture2D>(2, 2);
    // Asking about such a file answers false, while saving to it throws. Callers of
    // SaveToLocalCacheFile need to expect the exception.
    EXPECT_FALSE(loader().CheckExistCacheFile("link"));
    EXPECT_THROW(loader().SaveToLocalCacheFile(tex, "link"), std::invalid_argument);
    EXPECT_EQ(testutil::readFile(dir / "outside.png"), "keep");
}

TEST_F(LoaderFixture, FreeingDestroysTexturesAndForgetsTheirUrls) {
    testutil::HttpTestServer server(
        {{"/a.png", png(4, 4)}, {"/b.png", png(4, 4)}, {"/song.mp3", Response(200, "OK", "ID3")}});
    SpritePtr a, b;
    loader().DownloadSprite(server.url("/a.png"), [&](SpritePtr s) { a = s; });
    loader().DownloadSpriteDefault(
        server.url("/b.png"), [&](SpritePtr s) { b = s; }, false);
    bool song = false;
    downloader().OnDownloadFile(
        server.url("/song.mp3"), [&](auto r) { song = r != nullptr; }, nullptr, 60, true, 0, 0);
    ASSERT_TRUE(pacedUntil([&] { return a && b && song; }));
    // One stored request for each of the two images and one for the sound.
    EXPECT_EQ(loader().GetLoader().size(), 3u);

    // Sound requests go; textures and sprites stay.
    loader().FreeAudioAndAssetBundle();
    EXPECT_EQ(loader().GetLoader().size(), 2u);
    EXPECT_FALSE(loader().GetWWW(server.url("/song.mp3")));
    EXPECT_TRUE(a->alive());

    loader().RemoveTexture(server.url("/a.png"));
    // The sprite goes with its texture, although RemoveTexture was given just the URL.
    EXPECT_FALSE(a->alive());
    EXPECT_EQ(loader().dicTextureLoader.count(server.url("/a.png")), 0u);
    EXPECT_FALSE(loader().GetWWW(server.url("/a.png")));
    // The map still has an entry for this URL, but its sprite is dead. Finding a key in
    // dicSpriteLoader therefore does not prove that the sprite can be used.
    EXPECT_EQ(loader().dicSpriteLoader.count(server.url("/a.png")), 1u); // sprites stay

    const auto bRequest = loader().GetWWW(server.url("/b.png"));
    ASSERT_TRUE(bRequest);
    // Disposing goes further than RemoveTexture: it clears the sprite entry as well. The pointer
    // held here keeps the request object around so that isDisposed can be read afterwards.
    loader().DisposeWWW(server.url("/b.png"), bRequest);
    EXPECT_FALSE(b->alive());
    EXPECT_TRUE(bRequest->isDisposed());
    EXPECT_EQ(loader().dicSpriteLoader.count(server.url("/b.png")), 0u);
    EXPECT_TRUE(loader().GetLoader().empty());

    // Planted by hand to stand for a download in progress. FreeMemory must leave it, since
    // dropping the entry would lose the callbacks waiting there.
    loader().dicWait["pending"] = {};
    loader().FreeMemory();
    EXPECT_TRUE(loader().dicSpriteLoader.empty());
    EXPECT_TRUE(loader().dicTextureLoader.empty());
    EXPECT_EQ(loader().dicWait.size(), 1u); // not emptied by freeing
}
