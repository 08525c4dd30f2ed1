// Web requests on one libcurl multi handle, run by one worker thread. The frame thread creates
// and configures each easy handle, then hands it over through a locked command queue (start,
// abort); from then on only the worker touches it, and the worker frees it. The worker receives
// the body into the transfer and marks it finished under the lock; updateAll() on the frame
// thread reads that mark, moves the finished outcome into the request and publishes the byte
// counts, which the worker keeps in atomics.
//
// Sections (each opens with a "// ----" line):
//   transfers      one request's transfer state; libcurl's callbacks; status and error texts;
//                  which URLs and files may be fetched
//   the registry   the running requests, the worker thread, its multi handle and commands
//   WebRequest     starting, finishing, polling and aborting requests on the frame thread
#include "engine/web_request.h"

#include "engine/file_request.h"
#include "engine/platform.h"
#include "engine/web_request_parts.h"
#include "engine/worker_thread.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <mutex>
#include <thread>

namespace engine {

// ---------------------------------------------------------------------------------------------
// Transfers: one request's state, libcurl's callbacks and what a finished transfer means.

// One request's transfer state, shared by the request (frame thread) and the worker, so that an
// abort or a dropped request never frees what the worker is still writing into.
struct WebRequest::Transfer : WebRequest::TransferStart {
    ~Transfer() {
        if (easy) curl_easy_cleanup(easy); // only a handle that never reached the worker
    }

    // Frame thread only.
    bool handedOver = false; // the worker has (or will get) the easy handle

    // The worker's from the hand-over until it sets `finished`; the frame thread's after.
    CURL* easy = nullptr; // freed by the worker when the transfer ends
    std::vector<std::uint8_t> body;
    std::string statusLine;
    bool tooLarge = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    std::string error;
    long responseCode = 0;

    // Written by the worker as the transfer goes, read by the frame thread at any time.
    std::atomic<std::uint64_t> received{0};
    std::atomic<std::int64_t> contentLength{-1};

    // Guarded by the registry's mutex: set by the worker once the fields above are final.
    bool finished = false;
};

namespace {

// Receive buffer of each transfer: the piece libcurl reads from the socket at once. On the
// worker a larger piece means fewer passes through libcurl per megabyte.
constexpr long kBufferSize = 256 * 1024;
// Longest sleep of an idle worker; a command or the stop wakes it at once anyway.
constexpr int kIdleWaitMs = 1000;

// Body data, on the worker thread.
size_t onBody(char* data, size_t size, size_t count, void* context) {
    auto* t = static_cast<WebRequest::Transfer*>(context);
    const size_t n = size * count;
    if (t->body.size() + n > t->maxBytes) {
        t->tooLarge = true;
        return 0; // makes libcurl fail the transfer
    }
    if (t->body.empty()) {
        // One allocation for a body of known length instead of repeated growth.
        const std::int64_t length = t->contentLength.load(std::memory_order_relaxed);
        if (length > 0) t->body.reserve(std::min(static_cast<size_t>(length), t->maxBytes));
    }
    if (t->body.size() + n > t->body.capacity()) {
        // Growth by doubling, but never past the cap: a body of unknown length near the cap
        // takes the cap, not twice it.
        t->body.reserve(
            std::min(std::max(t->body.capacity() * 2, t->body.size() + n), t->maxBytes));
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
    t->body.insert(t->body.end(), bytes, bytes + n);
    // Release: a reader that sees this count also sees the length stored before it.
    t->received.store(t->body.size(), std::memory_order_release);
    return n;
}

// Header lines, on the worker thread.
size_t onHeader(char* data, size_t size, size_t count, void* context) {
    auto* t = static_cast<WebRequest::Transfer*>(context);
    const size_t n = size * count;
    std::string_view line(data, n);
    // Each response of a redirect chain starts with its status line; the last one counts.
    if (line.rfind("HTTP/", 0) == 0) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' '))
            line.remove_suffix(1);
        t->statusLine = std::string(line);
    } else if (line == "\r\n" || line == "\n") {
        // End of this response's headers: its length (or -1) is known now, before any body.
        curl_off_t length = -1;
        curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        t->contentLength.store(length, std::memory_order_relaxed);
    }
    return n;
}

// Why a web `url` may not be fetched, or "" when it may: only http and https.
std::string refusalFor(std::string_view url) {
    CURLU* u = curl_url();
    std::string why;
    const std::string text(url);
    char* scheme = nullptr;
    if (curl_url_set(u, CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK ||
        curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK)
        why = "Invalid URL";
    else if (std::string_view s(scheme); s != "http" && s != "https")
        why = "Unsupported protocol: " + std::string(s);
    curl_free(scheme);
    curl_url_cleanup(u);
    return why;
}

// What the worker makes of a finished transfer: the error text, if any, and the status.
void settleOutcome(WebRequest::Transfer& t, CURLcode result) {
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &t.responseCode);
    if (t.tooLarge || result == CURLE_FILESIZE_EXCEEDED)
        t.error = tooLargeText(t.maxBytes);
    else if (result != CURLE_OK)
        t.error = t.errorBuffer[0] ? t.errorBuffer : curl_easy_strerror(result);
    else if (t.responseCode >= 400)
        t.error = httpErrorText(t.statusLine, t.responseCode);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The registry: the requests still running (frame thread), and the worker with its multi handle
// and command queue.

struct WebRequestRegistry {
    using TransferPtr = std::shared_ptr<WebRequest::Transfer>;
    struct Command {
        enum class Kind { Start, Abort } kind;
        TransferPtr transfer;
    };

    // Frame thread only.
    std::vector<std::shared_ptr<WebRequest>> active;
    std::thread worker; // started with the first web transfer, joined by the destructor

    CURLM* multi = nullptr; // the worker's; the frame thread only calls curl_multi_wakeup on it

    std::mutex mutex; // guards the three below and every Transfer::finished
    std::vector<Command> commands;
    bool stopping = false;

    WebRequestRegistry() {
        static std::once_flag once;
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        multi = curl_multi_init();
    }
    // At process exit: the worker drops whatever is running and stops; it never waits on the
    // network, because curl_multi_wakeup ends its poll.
    ~WebRequestRegistry() {
        if (worker.joinable()) {
            {
                std::lock_guard lock(mutex);
                stopping = true;
            }
            curl_multi_wakeup(multi);
            worker.join();
        }
        curl_multi_cleanup(multi);
    }

    static WebRequestRegistry& instance() {
        static WebRequestRegistry registry;
        return registry;
    }

    // Frame thread: queues a command for the worker, starting the worker on first use. False
    // when no worker thread can be had (the transfer is then the caller's to fail).
    bool submit(Command::Kind kind, TransferPtr transfer) {
        if (!worker.joinable()) {
            if (!multi || !startWorker(worker, "web requests", [this] { run(); })) return false;
        }
        {
            std::lock_guard lock(mutex);
            commands.push_back({kind, std::move(transfer)});
        }
        curl_multi_wakeup(multi);
        return true;
    }

    // ----- worker thread -----

    void run() {
        std::vector<TransferPtr> running; // attached to the multi handle
        std::vector<Command> batch;
        for (;;) {
            {
                std::lock_guard lock(mutex);
                if (stopping) break;
                batch.swap(commands);
            }
            for (Command& c : batch)
                apply(c, running);
            batch.clear();
            if (!running.empty()) {
                int stillRunning = 0;
                curl_multi_perform(multi, &stillRunning);
                collectFinished(running);
            }
            // Sleeps until a socket is ready, one of libcurl's timers is due, or the frame
            // thread calls curl_multi_wakeup (a command or the stop).
            curl_multi_poll(multi, nullptr, 0, kIdleWaitMs, nullptr);
        }
        for (const TransferPtr& t : running)
            release(*t);
        {
            std::lock_guard lock(mutex);
            batch.swap(commands);
        }
        for (const Command& c : batch)
            if (c.kind == Command::Kind::Start) release(*c.transfer);
    }

    void apply(Command& c, std::vector<TransferPtr>& running) {
        WebRequest::Transfer& t = *c.transfer;
        if (c.kind == Command::Kind::Start) {
            if (curl_multi_add_handle(multi, t.easy) == CURLM_OK) {
                running.push_back(std::move(c.transfer));
                return;
            }
            t.error = "Cannot start a web request";
            release(t);
            markFinished(t);
            return;
        }
        // Abort: the request has already given up on the transfer; nothing is published.
        auto it = std::find(running.begin(), running.end(), c.transfer);
        if (it == running.end()) return; // it finished before the abort arrived
        release(t);
        running.erase(it);
    }

    void collectFinished(std::vector<TransferPtr>& running) {
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            CURL* easy = msg->easy_handle; // msg is invalid once the handle is removed
            const CURLcode result = msg->data.result;
            auto it = std::find_if(running.begin(), running.end(),
                                   [easy](const TransferPtr& t) { return t->easy == easy; });
            if (it == running.end()) continue;
            WebRequest::Transfer& t = **it;
            settleOutcome(t, result);
            release(t);
            markFinished(t);
            running.erase(it);
        }
    }

    // Takes the transfer's handle off the multi handle (when on it) and frees it.
    void release(WebRequest::Transfer& t) {
        curl_multi_remove_handle(multi, t.easy); // a no-op for a handle that was never added
        curl_easy_cleanup(t.easy);
        t.easy = nullptr;
    }

    void markFinished(WebRequest::Transfer& t) {
        std::lock_guard lock(mutex);
        t.finished = true;
    }
};

// ---------------------------------------------------------------------------------------------
// WebRequest, frame thread.

WebRequest::WebRequest(std::string url, WebRequestOptions options)
    : url_(std::move(url)), options_(options), transfer_(std::make_shared<Transfer>()) {}

WebRequest::~WebRequest() = default;

std::shared_ptr<WebRequest> WebRequest::get(std::string_view url, WebRequestOptions options) {
    auto& registry = WebRequestRegistry::instance();
    std::shared_ptr<WebRequest> r(new WebRequest(std::string(url), options));
    registry.active.push_back(r);
    Transfer& t = *r->transfer_;
    if (startWithoutTransfer(url, options, t)) return r;
    t.refusal = refusalFor(url);
    if (t.refusal.empty()) t.easy = curl_easy_init();
    if (t.refusal.empty() && !t.easy) t.refusal = "Cannot start a web request";
    if (!t.refusal.empty()) {
        t.ready = true;
        return r;
    }
    CURL* e = t.easy;
    curl_easy_setopt(e, CURLOPT_URL, r->url_.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(options.maxRedirects));
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_USERAGENT, "PitchRun");
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kBufferSize);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::max(0.0, options.connectTimeout) * 1000.0));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS,
                     static_cast<long>(std::max(0.0, options.timeout) * 1000.0));
    if (options.lowSpeedTime > 0) {
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME,
                         std::max(1L, std::lround(options.lowSpeedTime)));
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, std::max(1L, options.lowSpeedBytes));
    }
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(std::min<std::size_t>(options.maxBytes, INT64_MAX)));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer);
    // Hand-over: from here the worker owns the handle (the queue's lock orders the setup above
    // before the worker's first use).
    t.handedOver = registry.submit(WebRequestRegistry::Command::Kind::Start, r->transfer_);
    if (!t.handedOver) refuseStart(t);
    return r;
}

void WebRequest::finish() {
    Transfer& t = *transfer_;
    if (publishWithoutTransfer(t)) return;
    // The worker is done with the transfer: its fields are ours to take.
    publish({std::move(t.body), std::move(t.error), t.responseCode,
             t.contentLength.load(std::memory_order_relaxed)});
}

void WebRequest::updateAll() {
    auto& registry = WebRequestRegistry::instance();
    if (registry.active.empty()) return;
    {
        std::lock_guard lock(registry.mutex);
        for (const auto& r : registry.active) {
            Transfer& t = *r->transfer_;
            t.ready = t.ready || t.finished;
        }
    }
    // Publish. Nothing here calls out of the engine, so the list cannot change under us.
    std::erase_if(registry.active, [](const std::shared_ptr<WebRequest>& r) {
        Transfer& t = *r->transfer_;
        return r->updateOnce(t.ready, t.isFile, t.received.load(std::memory_order_acquire),
                             t.contentLength.load(std::memory_order_relaxed));
    });
}

std::size_t WebRequest::activeCount() {
    return WebRequestRegistry::instance().active.size();
}

void WebRequest::abort() {
    if (done_) return;
    auto& registry = WebRequestRegistry::instance();
    done_ = true;
    error_ = "Request aborted";
    // The worker frees the handle when it takes the command; until then it may still be
    // writing into the transfer, which it keeps alive.
    if (transfer_->handedOver) registry.submit(WebRequestRegistry::Command::Kind::Abort, transfer_);
    std::erase_if(registry.active,
                  [this](const std::shared_ptr<WebRequest>& r) { return r.get() == this; });
}

void WebRequest::abortAll() {
    auto& registry = WebRequestRegistry::instance();
    const std::vector<std::shared_ptr<WebRequest>> running = registry.active;
    for (const auto& r : running)
        r->abort();
}

} // namespace engine
