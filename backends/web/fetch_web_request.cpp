// Web requests in the browser: the page's fetch (Emscripten's fetch API, which calls back on the
// frame thread between frames, as the browser's event loop runs). The web build compiles this
// file in place of the engine's libcurl transport; the requests behave the same towards the
// game: a request completes at the second update after its outcome is known, never in the frame
// it was made in; file URLs read the application's own folders; a body past the size limit
// fails; the connect, whole-transfer and low-speed limits hold as libcurl holds them (checked at
// each update, since the browser's own timeout knows only the whole transfer). A server of
// another origin that does not allow the page (CORS) fails as a transport error, which the
// services treat as being offline.
#include "engine/file_request.h"
#include "engine/web_request.h"
#include "engine/web_request_parts.h"

#include <emscripten.h>
#include <emscripten/fetch.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

struct WebRequest::Transfer : WebRequest::TransferStart {
    emscripten_fetch_t* fetch = nullptr; // open until the outcome is taken or the request aborts
    std::vector<std::uint8_t> body;
    std::string error;
    long responseCode = 0;
    std::uint64_t received = 0;
    std::int64_t contentLength = -1;
    // The limits' clocks, in emscripten_get_now() milliseconds.
    double startedMs = 0;
    bool responded = false; // the response's headers have come
    double windowMs = 0;    // the low-speed window's start, and the bytes counted by then
    std::uint64_t windowBytes = 0;
};

struct WebRequestRegistry {
    static WebRequestRegistry& instance() {
        static WebRequestRegistry registry;
        return registry;
    }
    std::vector<std::shared_ptr<WebRequest>> active;
};

namespace {

WebRequest::Transfer* transferOf(emscripten_fetch_t* f) {
    return static_cast<WebRequest::Transfer*>(f->userData);
}

// clang-format off
// Stops a fetch's request in the browser. Emscripten 3.1.6's emscripten_fetch_close frees the
// fetch but leaves its XMLHttpRequest running, whose later events would write into the freed
// memory and call back with it: the request's handlers go first, then it is aborted.
EM_JS(void, stopBrowserRequest, (unsigned id), {
    const xhr = Fetch.xhrs[id - 1];
    if (!xhr) return;
    xhr.onload = xhr.onerror = xhr.ontimeout = xhr.onprogress = xhr.onreadystatechange = null;
    xhr.abort();
});
// clang-format on

void closeFetch(WebRequest::Transfer& t) {
    if (!t.fetch) return;
    t.fetch->userData = nullptr; // a callback during the close finds no transfer
    if (t.fetch->readyState != 4) stopBrowserRequest(t.fetch->id); // not DONE: still running
    emscripten_fetch_close(t.fetch);
    t.fetch = nullptr;
}

void onDone(emscripten_fetch_t* f) {
    WebRequest::Transfer* t = transferOf(f);
    if (!t || t->ready) return;
    t->responseCode = f->status;
    const auto* data = reinterpret_cast<const std::uint8_t*>(f->data);
    if (data && f->numBytes > 0) t->body.assign(data, data + f->numBytes);
    t->received = t->body.size();
    if (t->body.size() > t->maxBytes) {
        t->body.clear();
        t->error = tooLargeText(t->maxBytes);
    } else if (f->status == 0) {
        t->error = "Cannot reach the server";
    } else if (f->status >= 400) {
        t->error =
            httpErrorText("HTTP/1.1 " + std::to_string(f->status) + " " + f->statusText, f->status);
    }
    t->ready = true;
    closeFetch(*t);
}

void onReadyState(emscripten_fetch_t* f) {
    WebRequest::Transfer* t = transferOf(f);
    if (t && f->readyState >= 2) t->responded = true; // HEADERS_RECEIVED
}

void fail(WebRequest::Transfer& t, std::string error) {
    t.error = std::move(error);
    t.ready = true;
    closeFetch(t);
}

std::string millis(double ms) {
    return std::to_string(std::lround(ms)) + " milliseconds";
}

// libcurl's limits, at an update: no response within the connect timeout, the whole transfer
// past its timeout, or fewer than lowSpeedBytes a second for lowSpeedTime seconds (counted in
// windows of that length).
void enforceLimits(WebRequest::Transfer& t, const WebRequestOptions& o) {
    if (t.ready || !t.fetch) return;
    const double now = emscripten_get_now();
    const double took = now - t.startedMs;
    if (!t.responded && o.connectTimeout > 0 && took >= o.connectTimeout * 1000.0)
        return fail(t, "Connection timed out after " + millis(took));
    if (o.timeout > 0 && took >= o.timeout * 1000.0)
        return fail(t, "Operation timed out after " + millis(took) + " with " +
                           std::to_string(t.received) + " bytes received");
    if (o.lowSpeedTime <= 0) return;
    const double window = o.lowSpeedTime * 1000.0;
    const auto enough = static_cast<std::uint64_t>(std::max(1L, o.lowSpeedBytes) * o.lowSpeedTime);
    if (t.received - t.windowBytes >= enough) {
        t.windowMs = now;
        t.windowBytes = t.received;
    } else if (now - t.windowMs >= window) {
        fail(t, "Operation too slow. Less than " + std::to_string(std::max(1L, o.lowSpeedBytes)) +
                    " bytes/sec transferred the last " +
                    std::to_string(std::lround(o.lowSpeedTime)) + " seconds");
    }
}

void onProgress(emscripten_fetch_t* f) {
    WebRequest::Transfer* t = transferOf(f);
    if (!t || t->ready) return;
    if (f->totalBytes > 0) t->contentLength = static_cast<std::int64_t>(f->totalBytes);
    t->received = f->dataOffset + f->numBytes;
    if (t->received > t->maxBytes ||
        (t->contentLength > 0 && static_cast<std::uint64_t>(t->contentLength) > t->maxBytes))
        fail(*t, tooLargeText(t->maxBytes));
}

} // namespace

WebRequest::WebRequest(std::string url, WebRequestOptions options)
    : url_(std::move(url)), options_(options), transfer_(std::make_shared<Transfer>()) {}

WebRequest::~WebRequest() {
    if (transfer_) closeFetch(*transfer_);
}

std::shared_ptr<WebRequest> WebRequest::get(std::string_view url, WebRequestOptions options) {
    std::shared_ptr<WebRequest> r(new WebRequest(std::string(url), options));
    WebRequestRegistry::instance().active.push_back(r);
    Transfer& t = *r->transfer_;
    if (startWithoutTransfer(url, options, t)) return r;
    if (!startsWithNoCase(url, "http://") && !startsWithNoCase(url, "https://")) {
        const auto colon = url.find(':');
        t.refusal = colon == std::string_view::npos || colon == 0
                        ? "Invalid URL"
                        : "Unsupported protocol: " + std::string(url.substr(0, colon));
        t.ready = true;
        return r;
    }
    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strcpy(attr.requestMethod, "GET");
    // REPLACE: straight to the network, never through Emscripten's IndexedDB download cache.
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY | EMSCRIPTEN_FETCH_REPLACE;
    attr.onsuccess = onDone;
    attr.onerror = onDone;
    attr.onprogress = onProgress;
    attr.onreadystatechange = onReadyState;
    attr.userData = &t;
    attr.timeoutMSecs = 0; // the limits are checked at each update (enforceLimits)
    t.startedMs = t.windowMs = emscripten_get_now();
    t.fetch = emscripten_fetch(&attr, r->url_.c_str());
    if (!t.fetch) refuseStart(t);
    return r;
}

void WebRequest::finish() {
    Transfer& t = *transfer_;
    if (publishWithoutTransfer(t)) return;
    publish({std::move(t.body), std::move(t.error), t.responseCode, t.contentLength});
}

void WebRequest::updateAll() {
    std::erase_if(WebRequestRegistry::instance().active, [](const std::shared_ptr<WebRequest>& r) {
        Transfer& t = *r->transfer_;
        if (!t.isFile) enforceLimits(t, r->options_);
        return r->updateOnce(t.ready, t.isFile, t.received, t.contentLength);
    });
}

std::size_t WebRequest::activeCount() {
    return WebRequestRegistry::instance().active.size();
}

void WebRequest::abort() {
    if (done_) return;
    done_ = true;
    error_ = "Request aborted";
    closeFetch(*transfer_);
    std::erase_if(WebRequestRegistry::instance().active,
                  [this](const std::shared_ptr<WebRequest>& r) { return r.get() == this; });
}

void WebRequest::abortAll() {
    const std::vector<std::shared_ptr<WebRequest>> running = WebRequestRegistry::instance().active;
    for (const auto& r : running)
        r->abort();
}

} // namespace engine
