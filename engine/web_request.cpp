// Web requests on one libcurl multi handle, performed and read from the frame thread.
#include "engine/web_request.h"

#include "engine/file_request.h"
#include "engine/platform.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>

namespace engine {

struct WebRequest::Transfer {
    CURL* easy = nullptr;
    bool attached = false; // added to the multi handle and not yet removed
    bool finished = false; // libcurl reported the transfer over, or a file read was started
    bool isFile = false;   // a file URL: read from disk, not through libcurl
    std::future<FileRequest::Result> fileRead;
    CURLcode result = CURLE_OK;
    bool tooLarge = false;
    bool paused = false;        // the frame's budget is spent; resumed by the next update
    bool tookThisFrame = false; // took a piece in this update (so it always makes progress)
    std::string refusal;        // set when the URL was refused before any transfer started
    std::string statusLine;
    std::vector<std::uint8_t>* body = nullptr;
    std::size_t maxBytes = 0;
    char errorBuffer[CURL_ERROR_SIZE] = {};
};

namespace {

// Receive buffer of each transfer: the piece libcurl reads at once, so the amount by which an
// update can overrun its time budget.
constexpr long kBufferSize = 8 * 1024;

using Clock = std::chrono::steady_clock;
struct FrameBudget {
    std::chrono::microseconds budget{25};
    Clock::time_point updateStart;
};
FrameBudget& frameBudgetState() {
    static FrameBudget b;
    return b;
}

size_t onBody(char* data, size_t size, size_t count, void* context) {
    auto* t = static_cast<WebRequest::Transfer*>(context);
    const size_t n = size * count;
    if (t->body->size() + n > t->maxBytes) {
        t->tooLarge = true;
        return 0; // makes libcurl fail the transfer
    }
    const FrameBudget& frame = frameBudgetState();
    if (t->tookThisFrame && Clock::now() - frame.updateStart >= frame.budget) {
        t->paused = true;
        return CURL_WRITEFUNC_PAUSE; // libcurl keeps this piece and offers it again on resume
    }
    t->tookThisFrame = true;
    if (t->body->empty()) {
        // One allocation for a body of known length instead of repeated growth.
        curl_off_t length = -1;
        curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (length > 0) t->body->reserve(std::min(static_cast<size_t>(length), t->maxBytes));
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
    t->body->insert(t->body->end(), bytes, bytes + n);
    return n;
}

size_t onHeader(char* data, size_t size, size_t count, void* context) {
    auto* t = static_cast<WebRequest::Transfer*>(context);
    const size_t n = size * count;
    std::string_view line(data, n);
    // Each response of a redirect chain starts with its status line; the last one counts.
    if (line.rfind("HTTP/", 0) == 0) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' '))
            line.remove_suffix(1);
        t->statusLine = std::string(line);
    }
    return n;
}

const char* standardReason(long code) {
    switch (code) {
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 410:
        return "Gone";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "";
    }
}

// "HTTP/1.1 404 Not Found": the server's own status line, with the standard reason added when
// the server gave none (HTTP/2 has no reason phrase).
std::string httpErrorText(const std::string& statusLine, long code) {
    std::string text = statusLine.empty() ? "HTTP " + std::to_string(code) : statusLine;
    const auto first = text.find(' ');
    const bool hasReason =
        first != std::string::npos && text.find(' ', first + 1) != std::string::npos;
    if (!hasReason && *standardReason(code)) text += std::string(" ") + standardReason(code);
    return text;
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

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

// A file URL is "file://" + an absolute path, taken as it stands (the image cache builds them
// from plain paths, which may hold spaces, "?" or "#"), or "file://localhost" + the path. It may
// only name a file inside the persistent data folder or the streaming-assets folder. Returns
// the file, or the empty path with `why` set.
std::filesystem::path fileUrlTarget(std::string_view url, std::string& why) {
    std::string_view path = url.substr(7);
    if (startsWithNoCase(path, "localhost/")) path.remove_prefix(9);
    if (path.empty() || path.front() != '/') {
        why = "File URL with a host is not supported";
        return {};
    }
    std::string ignored;
    for (const auto& root : {persistentDataPath(), streamingAssetsPath()})
        if (auto file = resolveInside(root, path, ignored); !file.empty()) return file;
    why = "File URL outside the application's folders";
    return {};
}

} // namespace

// The multi handle and the requests it is running. Frame thread only.
struct WebRequestRegistry {
    CURLM* multi = nullptr;
    std::vector<std::shared_ptr<WebRequest>> active;

    WebRequestRegistry() {
        static std::once_flag once;
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        multi = curl_multi_init();
    }
    ~WebRequestRegistry() {
        for (auto& r : active)
            detach(*r);
        curl_multi_cleanup(multi);
    }

    void detach(WebRequest& r) {
        if (r.transfer_->attached) curl_multi_remove_handle(multi, r.transfer_->easy);
        r.transfer_->attached = false;
    }

    static WebRequestRegistry& instance() {
        static WebRequestRegistry registry;
        return registry;
    }
};

WebRequest::WebRequest(std::string url, WebRequestOptions options)
    : url_(std::move(url)), options_(options), transfer_(std::make_unique<Transfer>()) {}

WebRequest::~WebRequest() {
    // A request that is still attached is owned by the registry, so it never gets here; only
    // its easy handle is left to free.
    if (transfer_->easy) curl_easy_cleanup(transfer_->easy);
}

std::shared_ptr<WebRequest> WebRequest::get(std::string_view url, WebRequestOptions options) {
    auto& registry = WebRequestRegistry::instance();
    std::shared_ptr<WebRequest> r(new WebRequest(std::string(url), options));
    Transfer& t = *r->transfer_;
    t.body = &r->body_;
    t.maxBytes = options.maxBytes;
    if (startsWithNoCase(url, "file://")) {
        t.isFile = true;
        t.finished = true; // completes at its second update, like a file request
        const auto file = fileUrlTarget(url, t.refusal);
        if (!file.empty()) t.fileRead = readFileAsync(file, std::string(url.substr(7)));
        registry.active.push_back(r);
        return r;
    }
    t.refusal = refusalFor(url);
    if (t.refusal.empty()) t.easy = curl_easy_init();
    if (t.refusal.empty() && !t.easy) t.refusal = "Cannot start a web request";
    if (t.refusal.empty()) {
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
        curl_easy_setopt(
            e, CURLOPT_MAXFILESIZE_LARGE,
            static_cast<curl_off_t>(std::min<std::size_t>(options.maxBytes, INT64_MAX)));
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer);
        curl_easy_setopt(e, CURLOPT_PRIVATE, r.get());
        if (curl_multi_add_handle(registry.multi, e) == CURLM_OK)
            t.attached = true;
        else
            t.refusal = "Cannot start a web request";
    }
    if (!t.refusal.empty()) t.finished = true;
    registry.active.push_back(r);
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
            read = {{}, "Response larger than " + std::to_string(options_.maxBytes) + " bytes"};
        body_ = std::move(read.bytes);
        error_ = std::move(read.error);
        if (error_.empty()) {
            contentLength_ = static_cast<std::int64_t>(body_.size());
            progress_ = 1.0f;
        }
        return;
    }
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &responseCode_);
    if (t.tooLarge || t.result == CURLE_FILESIZE_EXCEEDED)
        error_ = "Response larger than " + std::to_string(options_.maxBytes) + " bytes";
    else if (t.result != CURLE_OK)
        error_ = t.errorBuffer[0] ? t.errorBuffer : curl_easy_strerror(t.result);
    else if (responseCode_ >= 400)
        error_ = httpErrorText(t.statusLine, responseCode_);
    if (error_.empty()) progress_ = 1.0f;
}

void WebRequest::updateAll() {
    auto& registry = WebRequestRegistry::instance();
    if (registry.active.empty()) return;
    // A new frame: a fresh time budget, and paused transfers go on (resuming may deliver the
    // piece libcurl held back, within the new budget).
    frameBudgetState().updateStart = Clock::now();
    for (const auto& r : registry.active) {
        Transfer& t = *r->transfer_;
        t.tookThisFrame = false;
        if (t.paused && t.attached) {
            t.paused = false;
            curl_easy_pause(t.easy, CURLPAUSE_CONT);
        }
    }
    int running = 0;
    curl_multi_perform(registry.multi, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(registry.multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        WebRequest* r = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &r);
        r->transfer_->finished = true;
        r->transfer_->result = msg->data.result;
        registry.detach(*r);
    }
    // Publish. Nothing here calls out of the engine, so the list cannot change under us.
    std::erase_if(registry.active, [](const std::shared_ptr<WebRequest>& r) {
        Transfer& t = *r->transfer_;
        ++r->updatesSeen_;
        if (t.easy) {
            curl_off_t length = -1;
            curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            r->contentLength_ = length;
        }
        if (t.finished && r->updatesSeen_ >= 2) {
            r->finish();
            return true;
        }
        const double got = static_cast<double>(r->body_.size());
        const double p = r->contentLength_ > 0 ? got / static_cast<double>(r->contentLength_)
                                               : got / (got + 65536.0);
        // Below 1 until done, however the numbers round.
        r->progress_ = std::min(static_cast<float>(p), 0.99999994f);
        return false;
    });
}

void WebRequest::setFrameBudget(std::chrono::microseconds budget) {
    frameBudgetState().budget = budget;
}
std::chrono::microseconds WebRequest::frameBudget() {
    return frameBudgetState().budget;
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
    auto& registry = WebRequestRegistry::instance();
    registry.detach(*this);
    done_ = true;
    error_ = "Request aborted";
    std::erase_if(registry.active,
                  [this](const std::shared_ptr<WebRequest>& r) { return r.get() == this; });
}

void WebRequest::dispose() {
    abort();
    disposed_ = true;
    body_.clear();
    body_.shrink_to_fit();
    texture_.reset();
}

} // namespace engine
