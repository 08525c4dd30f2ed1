// The transport-independent parts of a web request.
#include "engine/web_request_parts.h"

#include "engine/file_request.h"
#include "engine/platform.h"

#include <cctype>

namespace engine {

namespace {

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
    const bool hasReason =
        first != std::string::npos && text.find(' ', first + 1) != std::string::npos;
    if (!hasReason && *standardReason(code)) text += std::string(" ") + standardReason(code);
    return text;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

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

std::string tooLargeText(std::size_t maxBytes) {
    return "Response larger than " + std::to_string(maxBytes) + " bytes";
}

} // namespace engine
