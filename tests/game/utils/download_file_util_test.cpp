// The downloader against a misbehaving local HTTP server: stalls, drips, HTTP errors, a body cut
// short and a refused connection; the stall limit, the retries, stored requests and persistence.
#include "engine/http_test_server.h"
#include "loader_fixture.h"
#include "utils_fixture.h"

#include <gtest/gtest.h>

using namespace loadertest;
using Response = testutil::HttpTestServer::Response;
using Request = DownloadFileUtil::Request;

namespace {

// What one OnDownloadFile call reported.
struct Outcome {
    std::vector<Request> results;
    std::vector<float> progress;
    DownloadFileUtil::ResultCallback onResult() {
        return [this](Request r) { results.push_back(std::move(r)); };
    }
    DownloadFileUtil::ProgressCallback onProgress() {
        return [this](float p) { progress.push_back(p); };
    }
};

Response stalled() {
    Response r(200, "OK", std::string(5000, 's'));
    r.stallMs = 15000; // headers, then nothing; the server stops it when the test ends
    return r;
}

} // namespace

TEST_F(LoaderFixture, StallFailsOnThe51stCheckAndTheNextAttemptStartsAtOnce) {
    testutil::HttpTestServer server({{"/stall", stalled()}});
    struct Check {
        std::int64_t frame;
        std::uint64_t attempts;
    };
    std::vector<Check> checks;
    std::vector<Request> results;
    downloader().OnDownloadFile(
        server.url("/stall"), [&](Request r) { results.push_back(r); },
        [&](float p) {
            EXPECT_EQ(p, 0.0f);
            checks.push_back({rt.time().frameCount, downloader().AttemptsStarted()});
        },
        5, false, 1, 0);
    ASSERT_TRUE(pacedUntil([&] { return !results.empty(); }, 1000, 0));

    // Checks 1 to 50 of the first attempt report progress; the 51st fails it, and the second
    // attempt starts and makes its first check in that same frame.
    ASSERT_EQ(checks.size(), 100u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(checks[i].attempts, 1u) << i;
    EXPECT_EQ(checks[50].attempts, 2u);
    EXPECT_EQ(checks[50].frame, checks[49].frame + 1);
    // Two pauses of 0.05 s (three frames each) after every 21 stalled checks.
    EXPECT_EQ(checks[21].frame - checks[20].frame, 3);
    EXPECT_EQ(checks[42].frame - checks[41].frame, 3);
    EXPECT_EQ(checks[20].frame - checks[19].frame, 1);

    EXPECT_EQ(results, std::vector<Request>{nullptr});
    EXPECT_EQ(downloader().AttemptsStarted(), 2u);
}

TEST_F(LoaderFixture, DripsKeepAnAttemptAliveAndTooSlowADripFailsIt) {
    Response drip(200, "OK", std::string(20000, 'd'));
    drip.chunk = 2000;
    drip.dripMs = 30;
    Response slow = drip;
    slow.dripMs = 3000;
    testutil::HttpTestServer server({{"/drip", drip}});
    testutil::HttpTestServer slowServer({{"/slow", slow}});

    Outcome ok, failed;
    // A stall limit of 10 checks: 30 ms between pieces is a few frames, 3 s is far more.
    downloader().OnDownloadFile(server.url("/drip"), ok.onResult(), ok.onProgress(), 1, false, 0,
                                0);
    downloader().OnDownloadFile(slowServer.url("/slow"), failed.onResult(), failed.onProgress(), 1,
                                false, 0, 0);
    ASSERT_TRUE(pacedUntil([&] { return !ok.results.empty() && !failed.results.empty(); }));

    ASSERT_EQ(ok.results.size(), 1u);
    ASSERT_TRUE(ok.results[0]);
    EXPECT_EQ(ok.results[0]->text(), std::string(20000, 'd'));
    EXPECT_TRUE(std::is_sorted(ok.progress.begin(), ok.progress.end()));
    EXPECT_GT(ok.progress.back(), 0.5f);
    EXPECT_EQ(failed.results, std::vector<Request>{nullptr});
    EXPECT_EQ(downloader().AttemptsStarted(), 2u);
}

TEST_F(LoaderFixture, ErrorsAndFailedTransfersAreRetriedThenReportedAsNone) {
    Response cut(200, "OK", std::string(6000, 'c'));
    cut.cutAfter = 1000;
    struct Case {
        const char* name;
        std::string path;
        Response response;
    };
    const Case cases[] = {
        {"404", "/missing", Response(404, "Not Found", "no")},
        {"500", "/broken", Response(500, "Internal Server Error", "oops")},
        {"truncated body", "/cut", cut},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testutil::HttpTestServer server({{c.path, c.response}});
        const std::uint64_t before = downloader().AttemptsStarted();
        Outcome out;
        // A generous stall limit: only the server's answers fail these attempts.
        downloader().OnDownloadFile(server.url(c.path), out.onResult(), out.onProgress(), 60, true,
                                    2, 0);
        ASSERT_TRUE(pacedUntil([&] { return !out.results.empty(); }));
        EXPECT_EQ(out.results, std::vector<Request>{nullptr});
        EXPECT_EQ(downloader().AttemptsStarted() - before, 3u);
        EXPECT_EQ(server.served(), 3);
        EXPECT_TRUE(loader().GetLoader().empty()); // failed requests are never stored
    }
    Outcome refused;
    const std::string url =
        "http://127.0.0.1:" + std::to_string(testutil::HttpTestServer::closedPort()) + "/x";
    downloader().OnDownloadFile(url, refused.onResult(), refused.onProgress(), 60, true, 1, 0);
    ASSERT_TRUE(pacedUntil([&] { return !refused.results.empty(); }));
    EXPECT_EQ(refused.results, std::vector<Request>{nullptr});
}

TEST_F(LoaderFixture, StoredRequestIsServedAtOnceWithProgressOne) {
    testutil::HttpTestServer server({{"/a.txt", Response(200, "OK", "hello")}});
    Outcome first;
    downloader().OnDownloadFile(server.url("/a.txt"), first.onResult(), first.onProgress(), 60,
                                true, 0, 0);
    ASSERT_TRUE(pacedUntil([&] { return !first.results.empty(); }));
    ASSERT_TRUE(first.results[0]);
    EXPECT_EQ(loader().GetWWW(server.url("/a.txt")), first.results[0]);

    Outcome second;
    downloader().OnDownloadFile(server.url("/a.txt"), second.onResult(), second.onProgress(), 60,
                                true, 0, 0);
    // Within the call: the routine runs at once up to its first wait.
    EXPECT_EQ(second.results, first.results);
    EXPECT_EQ(second.progress, std::vector<float>{1.0f});
    EXPECT_EQ(server.served(), 1);

    // With an initial wait the answer comes only after that much game time.
    Outcome waited;
    downloader().OnDownloadFile(server.url("/a.txt"), waited.onResult(), waited.onProgress(), 60,
                                true, 0, 0.5f);
    frames(29);
    EXPECT_TRUE(waited.results.empty());
    frames(2);
    EXPECT_EQ(waited.results, first.results);
}

TEST_F(LoaderFixture, EmptyUrlAndNegativeTimeout) {
    Outcome empty;
    downloader().OnDownloadFile("", empty.onResult(), empty.onProgress(), 5, true, 3, 0);
    EXPECT_EQ(empty.results, std::vector<Request>{nullptr});
    EXPECT_EQ(downloader().DownloadCalls(), 0u);

    // A negative time-out is one second: 10 stalled checks, then the 11th fails.
    testutil::HttpTestServer server({{"/stall", stalled()}});
    Outcome out;
    downloader().OnDownloadFile(server.url("/stall"), out.onResult(), out.onProgress(), -3, false,
                                0, 0);
    ASSERT_TRUE(pacedUntil([&] { return !out.results.empty(); }, 100, 0));
    EXPECT_EQ(out.progress.size(), 10u);
}

TEST_F(LoaderFixture, RetryDecisionAfterTheLastAttemptGivesNone) {
    Outcome out;
    downloader().RetryAttempDownloadFile("http://127.0.0.1:1/x", out.onResult(), out.onProgress(),
                                         5, false, 2, 2);
    EXPECT_EQ(out.results, std::vector<Request>{nullptr});
    EXPECT_EQ(downloader().AttemptsStarted(), 0u);
}

TEST_F(LoaderFixture, DownloaderObjectPersistsAcrossSceneLoads) {
    rt.registerScene(0, "Next", [](engine::Runtime&) {});
    DownloadFileUtil* d = &downloader();
    EXPECT_EQ(d->gameObject().name(), "[@DownloadFileUtil]");
    frames(1); // started: it carries a GlobalData now
    rt.loadScene(0);
    frames(1);
    EXPECT_EQ(DownloadFileUtil::Instance(), d);
    EXPECT_EQ(utilstest::countRoots(rt, "[@DownloadFileUtil]"), 1);
}
