// Web requests against a local scripted HTTP server: bodies, progress, HTTP errors, refused and
// cut connections, time-outs, aborts (also while the worker is receiving), many requests at
// once, redirects, refused URLs, size limits, textures, and exit with a transfer running.
#include "engine/platform.h"
#include "engine/web_request.h"

#include "http_test_server.h"
#include "services_test_util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <thread>
#include <unistd.h>

using engine::WebRequest;
using testutil::HttpTestServer;
using Response = testutil::HttpTestServer::Response;

namespace {

// Builds a body in which lost, repeated or swapped blocks show. The low byte of i * 131 repeats
// every 256 bytes, and i >> 9 changes the result every 512: byte 0 is 0, byte 1 is 131 and byte
// 512 is 1. The whole sequence repeats after 131072 bytes.
std::string pattern(size_t size) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>((i * 131) ^ (i >> 9));
    return s;
}

// Runs frames (1 ms apart) until the request is done or the time is up; returns the number of
// frames, or -1 on time-out.
int pump(const WebRequest& r, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    // A request that is already done gives 0, so the callers' ASSERT_GT(pump(...), 0) rejects a
    // time-out and also demands that at least one update was needed.
    const auto until = std::chrono::steady_clock::now() + limit;
    int frames = 0;
    while (!r.isDone()) {
        if (std::chrono::steady_clock::now() > until) return -1;
        WebRequest::updateAll();
        ++frames;
        if (!r.isDone()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return frames;
}

class WebRequestTest : public ::testing::Test {
protected:
    // The count covers the whole process, so each test has to finish or abort what it started, or
    // the next one would see it too.
    void TearDown() override {
        // Nothing may be left running into the next test.
        EXPECT_EQ(WebRequest::activeCount(), 0u);
    }
};

} // namespace

TEST_F(WebRequestTest, GetReturnsTheBodyOnALaterFrame) {
    const std::string body = pattern(200'000);
    HttpTestServer server({{"/data.bin", Response{200, "OK", body}}});
    auto r = WebRequest::get(server.url("/data.bin"));
    EXPECT_FALSE(r->isDone());
    EXPECT_EQ(r->progress(), 0.0f);
    // Even if the worker already has the answer, the first update must not complete the request.
    WebRequest::updateAll();
    EXPECT_FALSE(r->isDone()) << "completed in the frame of the request";
    ASSERT_GT(pump(*r), 0);
    EXPECT_EQ(r->error(), "");
    EXPECT_EQ(r->responseCode(), 200);
    EXPECT_EQ(r->text(), body);
    EXPECT_EQ(r->bytesReceived(), body.size());
    // The length is signed because -1 stands for unknown.
    EXPECT_EQ(r->contentLength(), static_cast<std::int64_t>(body.size()));
    EXPECT_EQ(r->progress(), 1.0f);
}

TEST_F(WebRequestTest, ProgressRisesWithTheBytesWhetherOrNotTheLengthIsKnown) {
    for (const bool known : {true, false}) {
        SCOPED_TRACE(known ? "known length" : "unknown length");
        Response drip{200, "OK", pattern(64 * 1024)};
        drip.contentLength = known;
        // Eight pieces, 25 ms apart, make a transfer of roughly 200 ms, long enough for the 2 ms
        // polling below to see it move.
        drip.chunk = 8 * 1024;
        drip.dripMs = 25;
        HttpTestServer server({{"/drip", drip}});
        auto r = WebRequest::get(server.url("/drip"));
        std::vector<float> seen;
        // pump() would hide the values in between, so this loop samples the progress itself, with
        // its own deadline.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!r->isDone() && std::chrono::steady_clock::now() < until) {
            WebRequest::updateAll();
            if (!r->isDone()) {
                EXPECT_LT(r->progress(), 1.0f);
                // Only changes are kept, so the size of seen counts the steps and not the polls.
                if (seen.empty() || seen.back() != r->progress()) seen.push_back(r->progress());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(r->isDone());
        EXPECT_EQ(r->error(), "");
        EXPECT_EQ(r->progress(), 1.0f);
        EXPECT_EQ(r->contentLength(), known ? 64 * 1024 : -1);
        EXPECT_GE(seen.size(), 4u); // it moved during the transfer, not only at the end
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
        if (known) {
            // The last value before completion is expected at seven of eight pieces, 0.875. The
            // tolerance also admits 0.75, when the polling missed a step, and values close to 1.
            EXPECT_NEAR(seen.back(), 7.0f / 8.0f, 0.13f);
        }
    }
}

// The worker receives the body while the frame thread only publishes counts; the body handed
// over at the end holds every byte, in order, and the counts seen on the way only rise.
TEST_F(WebRequestTest, LargeBodyArrivesWholeWhileUpdatesPublishTheCount) {
    const std::string body = pattern(3'000'000);
    Response drip{200, "OK", body};
    // 3,000,000 bytes in pieces of 65,536 make 46 pieces, so the count has many chances to move
    // between updates.
    drip.chunk = 64 * 1024;
    drip.dripMs = 2;
    HttpTestServer server({{"/big", drip}});
    auto r = WebRequest::get(server.url("/big"));
    std::vector<std::uint64_t> seen;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!r->isDone() && std::chrono::steady_clock::now() < until) {
        WebRequest::updateAll();
        if (!r->isDone() && (seen.empty() || seen.back() != r->bytesReceived()))
            seen.push_back(r->bytesReceived());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(r->isDone());
    EXPECT_EQ(r->error(), "");
    // Equal neighbours were skipped while collecting, so sorted here means strictly rising.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_GE(seen.size(), 4u); // published during the transfer, not only at the end
    EXPECT_LT(seen.front(), body.size());
    EXPECT_EQ(r->bytesReceived(), body.size());
    // Compared inside EXPECT_TRUE so that a failure does not print megabytes of body, as EXPECT_EQ
    // would.
    EXPECT_TRUE(r->text() == body) << "body differs after the hand-over";
}

TEST_F(WebRequestTest, HttpErrorStatusIsAnErrorTextAndKeepsTheBody) {
    struct Case {
        int status;
        const char* reason;
        const char* error;
    };
    // The error is the status line. "Go Away" shows that the server's own wording is kept; the 503
    // case gives no reason, yet the standard phrase is expected.
    for (const Case c : {Case{404, "Not Found", "HTTP/1.1 404 Not Found"},
                         Case{500, "Internal Server Error", "HTTP/1.1 500 Internal Server Error"},
                         Case{403, "Go Away", "HTTP/1.1 403 Go Away"},
                         Case{503, "", "HTTP/1.1 503 Service Unavailable"}}) {
        HttpTestServer server({{"/x", Response{c.status, c.reason, "{\"error\":1}"}}});
        auto r = WebRequest::get(server.url("/x"));
        ASSERT_GT(pump(*r), 0);
        EXPECT_EQ(r->error(), c.error);
        EXPECT_EQ(r->responseCode(), c.status);
        EXPECT_EQ(r->text(), "{\"error\":1}");
        // The body arrived whole, but a progress of 1 is kept for success, so progress alone tells
        // the two apart.
        EXPECT_LT(r->progress(), 1.0f);
        EXPECT_FALSE(r->texture());
    }
}

TEST_F(WebRequestTest, TransportFailuresCarryLibcurlsText) {
    {
        // Nothing listens on this port, so the connection is refused and no body exists.
        auto r = WebRequest::get(
            "http://127.0.0.1:" + std::to_string(HttpTestServer::closedPort()) + "/x");
        ASSERT_GT(pump(*r), 0);
        EXPECT_NE(r->error().find("Couldn't connect to server"), std::string::npos) << r->error();
        EXPECT_TRUE(r->bytes().empty());
    }
    {
        Response cut{200, "OK", pattern(10'000)};
        // The length announces 10,000 bytes and the connection ends after 4,000, hence the 6000 in
        // libcurl's message.
        cut.cutAfter = 4'000;
        HttpTestServer server({{"/cut", cut}});
        auto r = WebRequest::get(server.url("/cut"));
        ASSERT_GT(pump(*r), 0);
        EXPECT_NE(r->error().find("6000 bytes remaining"), std::string::npos) << r->error();
        EXPECT_LT(r->progress(), 1.0f);
    }
}

TEST_F(WebRequestTest, TimeoutEndsAStalledTransfer) {
    Response stall{200, "OK", "late"};
    stall.stallMs = 5'000;
    HttpTestServer server({{"/stall", stall}});
    engine::WebRequestOptions options;
    options.timeout = 0.3;
    auto r = WebRequest::get(server.url("/stall"), options);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_GT(pump(*r), 0);
    // The bound lies between the 0.3 s time-out and the server's 5 s stall, so passing it shows
    // that the time-out ended the request and not the late answer.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_NE(r->error().find("Operation timed out"), std::string::npos) << r->error();
}

// With no overall time limit, a server that stops sending, or sends its headers a byte at a
// time, still cannot hold a request: the low-speed limit ends it.
TEST_F(WebRequestTest, TheLowSpeedLimitEndsAStallOrADripWithoutATimeout) {
    EXPECT_GT(engine::WebRequestOptions{}.lowSpeedTime, 0.0); // on by default
    Response stall{200, "OK", std::string(1'000, 'x')};
    stall.chunk = 50;
    stall.dripMs = 20'000; // the first fifty bytes, then nothing
    Response drip{200, "OK", "late"};
    // One header byte every 300 ms is about three bytes a second. The connection is never silent
    // for long, so only a limit on speed, not one on silence, can catch it.
    drip.headerDripMs = 300;
    for (const Response& misbehaving : {stall, drip}) {
        SCOPED_TRACE(misbehaving.headerDripMs ? "headers a byte at a time" : "a stalled body");
        HttpTestServer server({{"/slow", misbehaving}}); // one connection at a time: one each
        engine::WebRequestOptions options;
        // An overall time-out would also end these transfers, so the test first makes sure there
        // is none.
        ASSERT_EQ(options.timeout, 0.0);
        options.lowSpeedTime = 1.0;
        auto r = WebRequest::get(server.url("/slow"), options);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_GT(pump(*r), 0);
        // Five seconds are well above the 1 s limit and well below the 20 s pause of the stalled
        // body.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_NE(r->error().find("Operation too slow"), std::string::npos) << r->error();
    }
}

// A body of unknown length takes no more memory than the size limit, however it grows.
TEST_F(WebRequestTest, ABodyOfUnknownLengthNeverTakesMoreThanTheLimit) {
    constexpr std::size_t kLimit = 1'000'000;
    // One byte below the limit has to pass. The other body is three times the limit and has to be
    // stopped on the way, as no length announces it.
    Response near{200, "OK", pattern(kLimit - 1)};
    near.contentLength = false;
    Response over{200, "OK", pattern(3 * kLimit)};
    over.contentLength = false;
    HttpTestServer server({{"/near", near}, {"/over", over}});
    engine::WebRequestOptions options;
    options.maxBytes = kLimit;
    auto r = WebRequest::get(server.url("/near"), options);
    ASSERT_GT(pump(*r), 0);
    EXPECT_EQ(r->error(), "");
    EXPECT_EQ(r->bytes().size(), kLimit - 1);
    // Capacity is checked because size would not show the memory taken: a buffer that doubled from
    // 524,288 would hold 1,048,576 bytes, more than the limit.
    EXPECT_LE(r->bytes().capacity(), kLimit);
    r = WebRequest::get(server.url("/over"), options);
    ASSERT_GT(pump(*r), 0);
    EXPECT_EQ(r->error(), "Response larger than 1000000 bytes");
    // The limit on memory holds for the failed request as well.
    EXPECT_LE(r->bytes().capacity(), kLimit);
}

TEST_F(WebRequestTest, AbortAndDisposeStopTheTransfer) {
    Response slow{200, "OK", pattern(100'000)};
    slow.chunk = 1'000;
    // A hundred pieces, 20 ms apart, take about 2 s, while the loop below ends far sooner, so the
    // abort finds the transfer running.
    slow.dripMs = 20;
    HttpTestServer server({{"/slow", slow}});
    auto r = WebRequest::get(server.url("/slow"));
    for (int i = 0; i < 20; ++i) {
        WebRequest::updateAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    r->abort();
    // abort() takes effect inside the call: the request is done and no longer counted before
    // another update runs.
    EXPECT_TRUE(r->isDone());
    EXPECT_EQ(r->error(), "Request aborted");
    EXPECT_EQ(WebRequest::activeCount(), 0u);
    const auto received = r->bytesReceived();
    WebRequest::updateAll();
    EXPECT_EQ(r->bytesReceived(), received); // nothing more arrives

    // The same server is asked again, this time with dispose() after a single update, which also
    // gives up the bytes.
    auto d = WebRequest::get(server.url("/slow"));
    WebRequest::updateAll();
    d->dispose();
    EXPECT_TRUE(d->isDisposed());
    EXPECT_TRUE(d->bytes().empty());
    EXPECT_EQ(WebRequest::activeCount(), 0u);
}

// Aborts at every stage of a transfer the worker is running at full speed (queued, connecting,
// receiving a burst) and of a slow one. The server serves one connection at a time, so the
// request after them only gets through if every aborted transfer's connection was really closed.
TEST_F(WebRequestTest, AbortWhileTheWorkerIsTransferringIsSafe) {
    // 8 MiB in pieces of 2 MiB makes four bursts with pauses of 100 ms between them.
    Response bursts{200, "OK", pattern(8u << 20)};
    bursts.chunk = 2u << 20; // each burst at full speed, so the abort meets the worker writing
    bursts.dripMs = 100;     // and the transfer is still running when the first bytes show
    Response slow{200, "OK", pattern(200'000)};
    slow.chunk = 1'000;
    slow.dripMs = 50; // 10 s for the whole body
    HttpTestServer server({{"/fast", Response{200, "OK", pattern(8u << 20)}},
                           {"/bursts", bursts},
                           {"/slow", slow},
                           {"/ok", Response{200, "OK", "still serving"}}},
                          std::chrono::seconds(60));
    enum class Then { Abort, Dispose, AbortAndDrop };
    struct Case {
        const char* what;
        const char* path;
        int updates;     // updates before the abort ...
        bool untilBytes; // ... or: update until some body has arrived
        Then then;
    };
    const Case cases[] = {
        {"queued", "/fast", 0, false, Then::Abort},
        {"after one update", "/fast", 1, false, Then::Abort},
        {"receiving", "/bursts", 0, true, Then::Abort},
        {"disposed while receiving", "/bursts", 0, true, Then::Dispose},
        {"dropped after the abort", "/bursts", 0, true, Then::AbortAndDrop},
        {"slow, receiving", "/slow", 0, true, Then::Abort},
    };
    // Where the worker stands when an abort arrives varies from run to run, so the whole table is
    // repeated to meet more of those moments.
    for (int round = 0; round < 4; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            auto r = WebRequest::get(server.url(c.path));
            for (int i = 0; i < c.updates; ++i)
                WebRequest::updateAll();
            // There is no sleep in this loop, so the abort follows the first published bytes as
            // closely as possible. Cases without untilBytes skip it.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (c.untilBytes && r->bytesReceived() == 0 && !r->isDone() &&
                   std::chrono::steady_clock::now() < until)
                WebRequest::updateAll();
            if (c.untilBytes) {
                ASSERT_GT(r->bytesReceived(), 0u);
            }
            // A transfer that had already finished would make the abort prove nothing.
            ASSERT_FALSE(r->isDone());
            if (c.then == Then::Dispose)
                r->dispose();
            else
                r->abort();
            // Both ways of stopping end in the same state: done, the same error, no bytes and
            // nothing active, without another update.
            EXPECT_TRUE(r->isDone());
            EXPECT_EQ(r->error(), "Request aborted");
            EXPECT_TRUE(r->bytes().empty());
            EXPECT_EQ(WebRequest::activeCount(), 0u);
            // Read before the reset below, after which there is no handle left to ask.
            const auto received = r->bytesReceived();
            // Drops the test's handle right after the abort, so the updates that follow run
            // without it.
            if (c.then == Then::AbortAndDrop) r.reset();
            for (int i = 0; i < 3; ++i) {
                WebRequest::updateAll();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (r) {
                EXPECT_EQ(r->bytesReceived(), received); // nothing more is published
            }
        }
    }
    auto ok = WebRequest::get(server.url("/ok"));
    // A /slow transfer left open would hold the server for about 10 s, so this 5 s limit would run
    // out first.
    ASSERT_GT(pump(*ok, std::chrono::seconds(5)), 0) << "an aborted connection was left open";
    EXPECT_EQ(ok->error(), "");
    EXPECT_EQ(ok->text(), "still serving");
}

// Many transfers at once on the one worker, mixed with file URLs, refused URLs and aborts: each
// request gets its own body, status and error, none in the frame it was made in.
TEST_F(WebRequestTest, ManyConcurrentRequestsEachGetTheirOwnOutcome) {
    testutil::TempDir dir;
    // The folder is a process-wide setting that allows the file URLs below; it is cleared again at
    // the end of the test.
    engine::setPersistentDataPath(dir.path());
    testutil::writeFile(dir / "local.bin", "from the disk");
    constexpr int kServers = 6;
    // The empty pattern and the single byte sit next to a megabyte, so short transfers finish
    // while long ones are still running.
    const size_t sizes[] = {0, 1, 1'000, 100'000, 1'000'000};
    struct Expected {
        std::shared_ptr<WebRequest> request;
        std::string body;
        std::string error;
        bool aborted = false;
    };
    std::vector<std::unique_ptr<HttpTestServer>> servers;
    std::vector<Expected> expected;
    for (int s = 0; s < kServers; ++s) {
        std::map<std::string, Response> routes;
        for (size_t k = 0; k < std::size(sizes); ++k) {
            const std::string path = "/" + std::to_string(k);
            // The path and server number in front make each body unique, even for size 0: route /2
            // on server 3 starts with "/2@3". A body delivered to the wrong request is therefore
            // noticed.
            routes[path] = Response{200, "OK", path + "@" + std::to_string(s) + pattern(sizes[k])};
        }
        routes["/gone"] = Response{410, "Gone", "gone " + std::to_string(s)};
        servers.push_back(std::make_unique<HttpTestServer>(routes, std::chrono::seconds(60)));
        // Each server adds eight requests: these six routes in the map's order, then one file URL
        // and one refused ftp URL, 48 in all.
        for (const auto& [path, response] : routes) {
            Expected e{WebRequest::get(servers.back()->url(path)), response.body, ""};
            if (response.status != 200) e.error = "HTTP/1.1 410 Gone";
            expected.push_back(std::move(e));
        }
        expected.push_back(
            {WebRequest::get("file://" + (dir / "local.bin").string()), "from the disk", ""});
        expected.push_back({WebRequest::get("ftp://127.0.0.1/" + std::to_string(s)), "",
                            "Unsupported protocol: ftp"});
    }
    // Picks 3, 10, 17, 24, 31, 38 and 45. With eight requests per server, a step of seven shifts
    // by one kind each time, so the aborts hit /3, /2, /1, /0, an ftp URL, a file URL and /gone.
    for (size_t i = 3; i < expected.size(); i += 7) {
        expected[i].aborted = true;
        expected[i].body.clear();
        expected[i].error = "Request aborted";
    }
    // One update runs before the aborts, so the file and ftp requests, which need no network, also
    // show that they do not complete this early.
    WebRequest::updateAll();
    for (auto& e : expected) {
        EXPECT_FALSE(e.request->isDone()) << "completed in the frame of the request";
        if (e.aborted) e.request->abort();
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Waits for the shared count to reach zero, as the requests finish in no fixed order.
    while (WebRequest::activeCount() > 0 && std::chrono::steady_clock::now() < until) {
        WebRequest::updateAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (const auto& e : expected) {
        SCOPED_TRACE(e.request->url());
        ASSERT_TRUE(e.request->isDone());
        EXPECT_EQ(e.request->error(), e.error);
        EXPECT_TRUE(e.request->text() == e.body)
            << "got " << e.request->bytesReceived() << " bytes, expected " << e.body.size();
        if (e.error.empty()) {
            EXPECT_EQ(e.request->progress(), 1.0f);
            EXPECT_EQ(e.request->bytesReceived(), e.body.size());
        } else {
            // Aborted, refused and 410 requests all stay below 1, even when their body arrived.
            EXPECT_LT(e.request->progress(), 1.0f);
        }
    }
    engine::setPersistentDataPath({});
}

// Child of the exit test: leaves a transfer waiting on a silent server and exits.
[[noreturn]] void exitWithAStalledTransfer() {
    alarm(10); // a hang at exit ends the child with SIGALRM instead of the exit code
    Response stall{200, "OK", "late"};
    stall.stallMs = 60'000;
    HttpTestServer server({{"/stall", stall}}, std::chrono::seconds(60));
    auto r = WebRequest::get(server.url("/stall"));
    // Wait until the headers are in, so the worker is mid-transfer at exit.
    while (r->contentLength() < 0) {
        WebRequest::updateAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // std::exit does not destroy local objects, so the server and the request still exist while
    // the process shuts down. Code 2 marks a transfer that had ended too early, which the parent
    // counts as a failure.
    std::exit(r->isDone() ? 2 : 0);
}

// At process exit the worker is stopped and joined even while a transfer waits on a silent
// server.
TEST(WebRequestExitTest, ExitWithATransferRunningDoesNotHang) {
    // The threadsafe style starts the test program afresh for the child. A plain fork would copy
    // only the calling thread, and a worker started by an earlier test would be missing.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exitWithAStalledTransfer(), ::testing::ExitedWithCode(0), "");
}

TEST_F(WebRequestTest, DroppedHandleStillFinishesAndIsReleased) {
    HttpTestServer server({{"/a", Response{200, "OK", "a"}}});
    // A weak pointer watches the request without keeping it alive.
    std::weak_ptr<WebRequest> weak;
    {
        auto r = WebRequest::get(server.url("/a"));
        weak = r;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // No handle is left to pass to pump(), so the active count tells when the request has
    // finished.
    while (WebRequest::activeCount() > 0 && std::chrono::steady_clock::now() < until) {
        WebRequest::updateAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Finishing has to release the last reference, or each dropped request would stay in memory.
    EXPECT_TRUE(weak.expired());
}

TEST_F(WebRequestTest, RedirectsAreFollowedButNeverIntoFiles) {
    testutil::TempDir dir;
    testutil::writeFile(dir / "local.txt", "local");
    Response toOk{302, "Found", ""};
    // The first hop leads to a page of the same server, the second one from the web to a local
    // file.
    toOk.headers = {"Location: /ok"};
    Response toFile{302, "Found", ""};
    toFile.headers = {"Location: file://" + (dir / "local.txt").string()};
    HttpTestServer server(
        {{"/go", toOk}, {"/ok", Response{200, "OK", "landed"}}, {"/file", toFile}});
    auto r = WebRequest::get(server.url("/go"));
    ASSERT_GT(pump(*r), 0);
    EXPECT_EQ(r->error(), "");
    EXPECT_EQ(r->text(), "landed");

    auto f = WebRequest::get(server.url("/file"));
    ASSERT_GT(pump(*f), 0);
    // Any error will do here. What counts is that the file's content does not end up in the body.
    EXPECT_NE(f->error(), "");
    EXPECT_EQ(f->text().find("local"), std::string::npos);
}

TEST_F(WebRequestTest, OnlyWebUrlsAndFilesOfTheApplicationFoldersAreFetched) {
    testutil::TempDir dir;
    // The allowed folder is a subfolder, so outside.txt can lie right beside it.
    engine::setPersistentDataPath(dir / "data");
    testutil::writeFile(dir / "data" / "cache.png", "cached");
    testutil::writeFile(dir / "data" / "icon 2.png?v=3#x.png", "cached"); // a plain file name
    testutil::writeFile(dir / "outside.txt", "outside");
    const std::string data = (dir / "data").string();
    const std::string outside = "File URL outside the application's folders";
    struct Case {
        std::string url;
        std::string error; // "" = fetched
    };
    // The scheme may be in capitals and localhost counts as no host. ? and # belong to a file name
    // and start no query. data/../outside.txt begins with the allowed folder as text but names a
    // file beside it, so the path has to be resolved before it is compared.
    const std::vector<Case> cases = {
        {"file://" + data + "/cache.png", ""},
        {"FILE://" + data + "/cache.png", ""},
        {"file://localhost" + data + "/cache.png", ""},
        {"file://" + data + "/icon 2.png?v=3#x.png", ""},
        {"file://" + data + "/missing.png", "File not found: " + data + "/missing.png"},
        {"file://" + (dir / "outside.txt").string(), outside},
        {"file://" + data + "/../outside.txt", outside},
        {"file:///etc/passwd", outside},
        {"file://otherhost/etc/passwd", "File URL with a host is not supported"},
        {"file://", "File URL with a host is not supported"},
        {"ftp://127.0.0.1/x", "Unsupported protocol: ftp"},
        {"gopher://127.0.0.1/x", "Unsupported protocol: gopher"},
        {"", "Invalid URL"},
        {"not a url", "Invalid URL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto r = WebRequest::get(c.url);
        // Even a URL that is refused without any transfer reports its error on a later frame, so
        // callers see one kind of timing for every outcome.
        EXPECT_FALSE(r->isDone());
        WebRequest::updateAll();
        EXPECT_FALSE(r->isDone()) << "completed in the frame of the request";
        ASSERT_GT(pump(*r), 0);
        EXPECT_EQ(r->error(), c.error);
        // Both files that can be fetched hold the same word; a refused URL leaves the body empty.
        EXPECT_EQ(r->text(), c.error.empty() ? "cached" : "");
        EXPECT_EQ(r->progress(), c.error.empty() ? 1.0f : 0.0f);
    }
    // The setting outlives the test, while its folder is deleted with dir.
    engine::setPersistentDataPath({});
}

TEST_F(WebRequestTest, ResponsesBeyondTheSizeLimitFail) {
    {
        testutil::TempDir dir;
        engine::setPersistentDataPath(dir.path());
        testutil::writeFile(dir / "big.png", pattern(20'000));
        engine::WebRequestOptions options;
        // The limit applies to files as well: 20,000 bytes against 4,096, and nothing of the file
        // is kept.
        options.maxBytes = 4'096;
        auto r = WebRequest::get("file://" + (dir / "big.png").string(), options);
        ASSERT_GT(pump(*r), 0);
        EXPECT_EQ(r->error(), "Response larger than 4096 bytes");
        EXPECT_TRUE(r->bytes().empty());
        engine::setPersistentDataPath({});
    }
    // An announced length can be compared with the limit up front; without one, only counting the
    // incoming bytes shows the excess. Both have to end with the same text and no more than 4,096
    // bytes received.
    for (const bool known : {true, false}) {
        Response big{200, "OK", pattern(20'000)};
        big.contentLength = known;
        HttpTestServer server({{"/big", big}});
        engine::WebRequestOptions options;
        options.maxBytes = 4'096;
        auto r = WebRequest::get(server.url("/big"), options);
        ASSERT_GT(pump(*r), 0);
        EXPECT_EQ(r->error(), "Response larger than 4096 bytes");
        EXPECT_LE(r->bytesReceived(), 4'096u);
    }
}

TEST_F(WebRequestTest, BodyDecodesAsATexture) {
    engine::Texture2D image(30, 20);
    // One byte that differs from its neighbours is enough to recognise the image after its way
    // through PNG and HTTP.
    image.pixels()[0] = 200;
    const auto png = image.encodeToPng();
    // The string is built from iterators because a PNG contains zero bytes, which would end a C
    // string.
    HttpTestServer server({{"/img.png", Response{200, "OK", std::string(png.begin(), png.end())}},
                           {"/text", Response{200, "OK", "not an image"}}});
    auto r = WebRequest::get(server.url("/img.png"));
    EXPECT_FALSE(r->texture()); // not before it is done
    ASSERT_GT(pump(*r), 0);
    auto t = r->texture();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->width(), 30);
    EXPECT_EQ(t->height(), 20);
    EXPECT_EQ(t->pixels()[0], 200);
    // Compares the pointers: the second call hands out the same texture object.
    EXPECT_EQ(r->texture(), t); // decoded once

    auto text = WebRequest::get(server.url("/text"));
    ASSERT_GT(pump(*text), 0);
    // The transfer itself succeeded, so a body that is no image leaves error() empty and shows
    // only as a null texture.
    EXPECT_EQ(text->error(), "");
    EXPECT_FALSE(text->texture());
}
