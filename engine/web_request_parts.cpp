// The transport-independent parts of a web request.
#include "engine/web_request_parts.h"

#include "engine/file_request.h"
#include "engine/platform.h"

#include <algorithm>
#include <cctype>

namespace engine {

namespace {

// An unlisted code gives an empty string, not null, so the caller can test the first character and
// append nothing.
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

} // namespace

std::string httpErrorText(const std::string& statusLine, long code) {
    std::string text = statusLine.empty() ? "HTTP " + std::to_string(code) : statusLine;
    const auto first = text.find(' ');
    // A reason phrase needs a second space: "HTTP/1.1 404 Not Found" has one, while "HTTP/2 404"
    // stops after the code and gets " Not Found" appended.
    const bool hasReason =
        first != std::string::npos && text.find(' ', first + 1) != std::string::npos;
    if (!hasReason && *standardReason(code)) text += std::string(" ") + standardReason(code);
    return text;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    // Only `text` is lowered, so a prefix holding a capital would never match.
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

std::filesystem::path fileUrlTarget(std::string_view url, std::string& why) {
    std::string_view path = url.substr(7);
    // Drops the 9 letters of the host but keeps the slash: "localhost/a.png" becomes "/a.png",
    // which passes the absolute path test below.
    if (startsWithNoCase(path, "localhost/")) path.remove_prefix(9);
    if (path.empty() || path.front() != '/') {
        why = "File URL with a host is not supported";
        return {};
    }
    std::string ignored;
    // The first root that accepts the path wins; a refusal by one root is not final, so its reason
    // is discarded.
    for (const auto& root : {persistentDataPath(), streamingAssetsPath()})
        if (auto file = resolveInside(root, path, ignored); !file.empty()) return file;
    why = "File URL outside the application's folders";
    return {};
}

std::string tooLargeText(std::size_t maxBytes) {
    return "Response larger than " + std::to_string(maxBytes) + " bytes";
}

bool startFileUrl(std::string_view url, std::future<FileRequest::Result>& read,
                  std::string& refusal) {
    if (!startsWithNoCase(url, "file://")) return false;
    const auto file = fileUrlTarget(url, refusal);
    // On refusal `read` stays without a state, so `refusal` must be checked before get() is called
    // on it.
    if (!file.empty()) read = readFileAsync(file, std::string(url.substr(7)));
    return true;
}

WebRequest::Outcome fileOutcome(FileRequest::Result read, std::size_t maxBytes) {
    if (read.error.empty() && read.bytes.size() > maxBytes) return {{}, tooLargeText(maxBytes)};
    // Both values are taken before the moves below empty `read`.
    const bool ok = read.error.empty();
    const auto length = static_cast<std::int64_t>(read.bytes.size());
    return {std::move(read.bytes), std::move(read.error), 0, ok ? length : -1};
}

// ---------------------------------------------------------------------------------------------
// WebRequest's transport-independent members.

bool WebRequest::updateOnce(bool ready, bool isFile, std::uint64_t received,
                            std::int64_t contentLength) {
    ++updatesSeen_;
    // Like a file request, a request completes at its second update at the earliest, never in
    // the frame it was made in.
    if (ready && updatesSeen_ >= 2) {
        finish();
        return true;
    }
    // A file's bytes arrive all at once in finish(), so there are no partial counts to publish.
    if (isFile) return false;
    received_ = received;
    contentLength_ = contentLength;
    const double got = static_cast<double>(received_);
    // Without a positive length the fraction climbs towards 1 but never needs a total: 65536 bytes
    // give 0.5, 196608 give 0.75.
    const double p =
        contentLength_ > 0 ? got / static_cast<double>(contentLength_) : got / (got + 65536.0);
    // Below 1 until done, however the numbers round.
    progress_ = std::min(static_cast<float>(p), 0.99999994f);
    return false;
}

void WebRequest::publish(Outcome outcome) {
    done_ = true;
    body_ = std::move(outcome.body);
    error_ = std::move(outcome.error);
    responseCode_ = outcome.responseCode;
    received_ = body_.size();
    contentLength_ = outcome.contentLength;
    // After an error the progress stays where the last update left it.
    if (error_.empty()) progress_ = 1.0f;
}

bool WebRequest::startWithoutTransfer(std::string_view url, const WebRequestOptions& options,
                                      TransferStart& t) {
    // Set before the file check because a network transfer reads its limit from here too, in
    // onBody.
    t.maxBytes = options.maxBytes;
    if (!startFileUrl(url, t.fileRead, t.refusal)) return false;
    t.isFile = true;
    t.ready = true; // completes at its second update, like a file request
    return true;
}

bool WebRequest::publishWithoutTransfer(TransferStart& t) {
    // Refusal comes first: a refused file URL also has isFile set, but its future holds nothing to
    // get.
    if (!t.refusal.empty())
        publish({{}, t.refusal});
    else if (t.isFile)
        publish(fileOutcome(t.fileRead.get(), options_.maxBytes));
    else
        return false;
    return true;
}

void WebRequest::refuseStart(TransferStart& t) {
    t.refusal = "Cannot start a web request";
    // Lets updateOnce finish the request, which then publishes the refusal.
    t.ready = true;
}

std::shared_ptr<Texture2D> WebRequest::texture() {
    if (!done_ || !error_.empty() || disposed_) return nullptr;
    if (!textureTried_) {
        // Marked before decoding, so a body that is not an image is tried once, not on every call.
        textureTried_ = true;
        texture_ = Texture2D::decode(body_);
    }
    return texture_;
}

void WebRequest::dispose() {
    // Does nothing to a request already done, so its error and response code survive; a running
    // one leaves the active list here.
    abort();
    disposed_ = true;
    body_.clear();
    body_.shrink_to_fit();
    texture_.reset();
}

} // namespace engine
