// File requests: deferred completion, bytes and errors, confinement to the streaming-assets folder.
#include "engine/file_request.h"
#include "engine/platform.h"

#include "services_test_util.h"

#include <gtest/gtest.h>

using engine::FileRequest;
using testutil::TempDir;

namespace {

// Each test gets its own temporary folder with the served root inside it. The secret and the
// neighbour lie beside that root, so a path that escapes would reach a real file instead of
// failing for want of one.
class FileRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = dir / "StreamingAssets";
        // The length is passed because the text begins with a zero byte, where a plain C string
        // would end: two escaped bytes, "midi" and one more make 7.
        testutil::writeFile(root / "song.bin", std::string("\x00\x01midi\xff", 7));
        testutil::writeFile(root / "nested" / "deep.txt", "deep");
        testutil::writeFile(dir / "secret.txt", "secret");
        testutil::writeFile(dir / "StreamingAssets2" / "neighbour.txt", "neighbour");
        engine::setStreamingAssetsPath(root);
    }
    void TearDown() override {
        // The pending requests are shared through static functions, so they are run to completion
        // before the root changes; otherwise they would still be waiting in the next test.
        while (FileRequest::pendingCount() > 0)
            FileRequest::updateAll();
        engine::setStreamingAssetsPath({});
    }
    // Runs frame updates until the request is done; returns how many it took.
    static int finish(const FileRequest& r) {
        int updates = 0;
        // The cap of 10 ends the loop for a request that never completes; callers then see 10
        // where they expect 2.
        while (!r.isDone() && updates < 10) {
            FileRequest::updateAll();
            ++updates;
        }
        return updates;
    }

    TempDir dir;
    std::filesystem::path root;
};

} // namespace

TEST_F(FileRequestTest, CompletesOnTheSecondUpdateWithTheBytes) {
    const std::vector<std::string> paths = {"song.bin", "./song.bin", (root / "song.bin").string(),
                                            "file://" + (root / "song.bin").string()};
    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        auto r = FileRequest::get(path);
        EXPECT_FALSE(r->isDone());
        FileRequest::updateAll();
        EXPECT_FALSE(r->isDone()) << "completed in the frame of the request";
        FileRequest::updateAll();
        ASSERT_TRUE(r->isDone());
        EXPECT_EQ(r->error(), "");
        EXPECT_EQ(std::string(r->bytes().begin(), r->bytes().end()),
                  std::string("\x00\x01midi\xff", 7));
    }
    auto deep = FileRequest::get("nested/deep.txt");
    EXPECT_EQ(finish(*deep), 2);
    EXPECT_EQ(std::string(deep->bytes().begin(), deep->bytes().end()), "deep");
}

TEST_F(FileRequestTest, MissingFileOrFolderCompletesWithAnError) {
    struct Case {
        const char* path;
        const char* error;
    };
    // Failures keep the timing of successes: finish returns 2, so an error is not delivered inside
    // get or on the first update.
    for (const Case c : {Case{"missing.bin", "File not found: missing.bin"},
                         Case{"nested", "Not a file: nested"}, Case{"", "Empty file path"}}) {
        auto r = FileRequest::get(c.path);
        EXPECT_EQ(finish(*r), 2) << c.path;
        EXPECT_EQ(r->error(), c.error);
        EXPECT_TRUE(r->bytes().empty());
    }
}

TEST_F(FileRequestTest, AFileLargerThanTheLimitIsRefusedByItsSize) {
    // A sparse file of 8 GiB: refused at once, where reading it would not end in a test.
    const auto huge = root / "huge.bin";
    testutil::writeFile(huge, "");
    // Growing the empty file changes only its size, to 8 x 2^30 = 8589934592 bytes, the number the
    // message must give.
    std::filesystem::resize_file(huge, std::uintmax_t{8} << 30);
    struct Case {
        const char* path;
        std::uintmax_t limit;
        const char* error; // empty: read whole
    };
    // The limit is inclusive: the 7 bytes pass at 7 and fail at 6. A limit of 0 refuses the file
    // too and does not mean unlimited.
    for (const Case c : {
             Case{"song.bin", 7, ""},
             Case{"song.bin", 6, "File too large: song.bin (7 bytes, the largest accepted is 6)"},
             Case{"song.bin", 0, "File too large: song.bin (7 bytes, the largest accepted is 0)"},
             Case{"huge.bin", 16 << 20,
                  "File too large: huge.bin (8589934592 bytes, the largest accepted is "
                  "16777216)"},
         }) {
        SCOPED_TRACE(std::string(c.path) + " at most " + std::to_string(c.limit));
        auto r = FileRequest::get(c.path, c.limit);
        EXPECT_EQ(finish(*r), 2);
        EXPECT_EQ(r->error(), c.error);
        EXPECT_EQ(r->bytes().size(), *c.error ? 0u : 7u);
    }
}

TEST_F(FileRequestTest, PathsOutsideTheFolderAreRefused) {
    // The link's own path lies under the root but its target does not, so comparing path text
    // alone would let "link-out/secret.txt" through.
    std::filesystem::create_directory_symlink(dir.path(), root / "link-out");
    const std::vector<std::string> paths = {
        "../secret.txt",
        "nested/../../secret.txt",
        "nested/../song.bin", // ".." is refused even when it would stay inside
        (dir / "secret.txt").string(),
        "file://" + (dir / "secret.txt").string(),
        (dir / "StreamingAssets2" / "neighbour.txt").string(), // same prefix, other folder
        "link-out/secret.txt",
        "/etc/passwd",
        std::string("song.bin\0../../secret.txt", 25),
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        auto r = FileRequest::get(path);
        EXPECT_FALSE(r->isDone());
        EXPECT_EQ(finish(*r), 2);
        EXPECT_TRUE(r->bytes().empty());
        EXPECT_NE(r->error(), "");
        // The refusal must not read like a failed lookup, which keeps a confined path distinct
        // from a missing file.
        EXPECT_EQ(r->error().find("File not found"), std::string::npos) << r->error();
    }
}

TEST_F(FileRequestTest, ManyRequestsAndDroppedHandlesAllComplete) {
    std::string big(3 << 20, '\0');
    // The shifted term changes the pattern every 2048 bytes, so a misplaced block shows: byte 0 is
    // 0, while byte 2048 is 14336 + 1, which is 1 modulo 256.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7 + (i >> 11));
    testutil::writeFile(root / "big.bin", big);
    std::vector<std::shared_ptr<FileRequest>> kept;
    for (int i = 0; i < 8; ++i)
        kept.push_back(FileRequest::get(i % 2 ? "big.bin" : "song.bin"));
    FileRequest::get("big.bin"); // handle dropped at once: still completed and released
    EXPECT_EQ(FileRequest::pendingCount(), 9u);
    FileRequest::updateAll();
    // Each request counts its own updates. The nine earlier ones finish on the next update, while
    // this one has then seen a single update and stays pending until the third.
    auto late = FileRequest::get("song.bin"); // made between the two updates
    FileRequest::updateAll();
    EXPECT_EQ(FileRequest::pendingCount(), 1u);
    for (const auto& r : kept) {
        ASSERT_TRUE(r->isDone());
        EXPECT_EQ(r->bytes().size(), r->path() == "big.bin" ? big.size() : 7u);
    }
    // The cast is needed because char may be signed: 0xff would then compare as -1 against 255.
    EXPECT_TRUE(
        std::equal(big.begin(), big.end(), kept[1]->bytes().begin(),
                   [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
    EXPECT_FALSE(late->isDone());
    FileRequest::updateAll();
    EXPECT_TRUE(late->isDone());
    EXPECT_EQ(FileRequest::pendingCount(), 0u);
}
