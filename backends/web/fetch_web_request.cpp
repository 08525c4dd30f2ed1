// Web requests in the browser: the page's fetch (Emscripten's fetch API, which calls back on the
// frame thread between frames, as the browser's event loop runs). The web build compiles this
// file in place of the engine's libcurl transport; the requests behave the same towards the
// game: a request completes at the second update after its outcome is known, never in the frame
// it was made in; file URLs read the application's own folders; a body past the size limit
// fails. A server of another origin that does not allow the page (CORS) fails as a transport
// error, which the services treat as being offline.
#include "engine/file_request.h"
#include "engine/web_request.h"
#include "engine/web_request_parts.h"

#include <emscripten/fetch.h>

#include <algorithm>
#include <cstring>

namespace engine {

struct WebRequest::Transfer {
    bool isFile = false;
    std::future<FileRequest::Result> fileRead;
    std::string refusal;
    emscripten_fetch_t* fetch = nullptr; // open until the outcome is taken or the request aborts
    bool ready = false;
    std::vector<std::uint8_t> body;
    std::string error;
    long responseCode = 0;
    std::uint64_t received = 0;
    std::int64_t contentLength = -1;
    std::size_t maxBytes = 0;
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

void closeFetch(WebRequest::Transfer& t) {
    if (!t.fetch) return;
    t.fetch->userData = nullptr; // a late callback of a closed fetch finds no transfer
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

void onProgress(emscripten_fetch_t* f) {
    WebRequest::Transfer* t = transferOf(f);
    if (!t || t->ready) return;
    if (f->totalBytes > 0) t->contentLength = static_cast<std::int64_t>(f->totalBytes);
    t->received = f->dataOffset + f->numBytes;
    if (t->received > t->maxBytes ||
        (t->contentLength > 0 && static_cast<std::uint64_t>(t->contentLength) > t->maxBytes)) {
        t->error = tooLargeText(t->maxBytes);
        t->ready = true;
        closeFetch(*t);
    }
}

} // namespace

WebRequest::WebRequest(std::string url, WebRequestOptions options)
    : url_(std::move(url)), options_(options), transfer_(std::make_shared<Transfer>()) {}

WebRequest::~WebRequest() {
    if (transfer_) closeFetch(*transfer_);
}

std::shared_ptr<WebRequest> WebRequest::get(std::string_view url, WebRequestOptions options) {
    auto& registry = WebRequestRegistry::instance();
    std::shared_ptr<WebRequest> r(new WebRequest(std::string(url), options));
    Transfer& t = *r->transfer_;
    t.maxBytes = options.maxBytes;
    registry.active.push_back(r);
    if (startsWithNoCase(url, "file://")) {
        t.isFile = true;
        t.ready = true;
        const auto file = fileUrlTarget(url, t.refusal);
        if (!file.empty()) t.fileRead = readFileAsync(file, std::string(url.substr(7)));
        return r;
    }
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
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.onsuccess = onDone;
    attr.onerror = onDone;
    attr.onprogress = onProgress;
    attr.userData = &t;
    // The browser has no separate connect timeout: the whole request gets the longer of the two.
    const double limit = std::max(options.timeout, options.connectTimeout);
    attr.timeoutMSecs = limit > 0 ? static_cast<unsigned long>(limit * 1000.0) : 0;
    t.fetch = emscripten_fetch(&attr, r->url_.c_str());
    if (!t.fetch) {
        t.refusal = "Cannot start a web request";
        t.ready = true;
    }
    return r;
}

void WebRequest::finish() {
    Transfer& t = *transfer_;
    done_ = true;
    if (!t.refusal.empty()) {
        error_ = t.refusal;
        return;
    }
    if (t.isFile) {
        FileRequest::Result read = t.fileRead.get();
        if (read.error.empty() && read.bytes.size() > options_.maxBytes)
            read = {{}, tooLargeText(options_.maxBytes)};
        body_ = std::move(read.bytes);
        error_ = std::move(read.error);
        received_ = body_.size();
        if (error_.empty()) {
            contentLength_ = static_cast<std::int64_t>(body_.size());
            progress_ = 1.0f;
        }
        return;
    }
    body_ = std::move(t.body);
    error_ = std::move(t.error);
    responseCode_ = t.responseCode;
    contentLength_ = t.contentLength;
    received_ = body_.size();
    if (error_.empty()) progress_ = 1.0f;
}

void WebRequest::updateAll() {
    auto& registry = WebRequestRegistry::instance();
    std::erase_if(registry.active, [](const std::shared_ptr<WebRequest>& r) {
        Transfer& t = *r->transfer_;
        ++r->updatesSeen_;
        if (t.ready && r->updatesSeen_ >= 2) {
            r->finish();
            return true;
        }
        if (t.isFile) return false;
        r->received_ = t.received;
        r->contentLength_ = t.contentLength;
        const double got = static_cast<double>(r->received_);
        const double p = r->contentLength_ > 0 ? got / static_cast<double>(r->contentLength_)
                                               : got / (got + 65536.0);
        r->progress_ = std::min(static_cast<float>(p), 0.99999994f);
        return false;
    });
}

std::size_t WebRequest::activeCount() {
    return WebRequestRegistry::instance().active.size();
}

std::shared_ptr<Texture2D> WebRequest::texture() {
    if (!done_ || !error_.empty() || disposed_) return nullptr;
    if (!textureTried_) {
        textureTried_ = true;
        texture_ = Texture2D::decode(body_);
    }
    return texture_;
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

void WebRequest::dispose() {
    abort();
    disposed_ = true;
    body_.clear();
    body_.shrink_to_fit();
    texture_.reset();
}

} // namespace engine
