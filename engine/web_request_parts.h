// The parts of a web request that do not depend on how the bytes travel (libcurl on the
// desktop, the browser's fetch in the web build): the error texts and the file URLs.
#pragma once

#include "engine/file_request.h"
#include "engine/web_request.h"

#include <cstddef>
#include <filesystem>
#include <future>
#include <string>
#include <string_view>

namespace engine {

// "HTTP/1.1 404 Not Found": the server's own status line, with the standard reason added when
// the server gave none (HTTP/2 has no reason phrase). An empty line gives "HTTP 404 Not Found".
std::string httpErrorText(const std::string& statusLine, long code);

// Whether `text` starts with the lower-case `prefix`, ignoring case.
bool startsWithNoCase(std::string_view text, std::string_view prefix);

// A file URL is "file://" + an absolute path, taken as it stands (the image cache builds them
// from plain paths, which may hold spaces, "?" or "#"), or "file://localhost" + the path. It may
// only name a file inside the persistent data folder or the streaming-assets folder. Returns
// the file, or the empty path with `why` set.
std::filesystem::path fileUrlTarget(std::string_view url, std::string& why);

// The error of a response past the request's size limit, from the network or from a file.
std::string tooLargeText(std::size_t maxBytes);

// A "file://" URL is read from disk by every transport: starts reading its file into `read`,
// or sets `refusal` when the URL may not be read. False (and nothing started) for other URLs.
bool startFileUrl(std::string_view url, std::future<FileRequest::Result>& read,
                  std::string& refusal);

// What a file read comes to as a request's outcome: a body past `maxBytes` fails.
WebRequest::Outcome fileOutcome(FileRequest::Result read, std::size_t maxBytes);

} // namespace engine
