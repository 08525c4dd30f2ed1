// File requests: path confinement, the worker read and the per-frame completion.
#include "engine/file_request.h"

#include "engine/platform.h"

#include <fstream>
#include <string>

namespace engine {
namespace {

// Built on first use, the list shares ownership of each request, so one whose caller drops its
// pointer still lives until it is completed or abandoned. No lock guards it, so the methods that
// use it must run on one thread.
std::vector<std::shared_ptr<FileRequest>>& pendingRequests() {
    static std::vector<std::shared_ptr<FileRequest>> pending;
    return pending;
}

std::string tooLarge(const std::string& shown, std::uintmax_t size, std::uintmax_t maxBytes) {
    return "File too large: " + shown + " (" + std::to_string(size) +
           " bytes, the largest accepted is " + std::to_string(maxBytes) + ")";
}

// Runs apart from any FileRequest: it sees only its arguments and hands everything back in the
// Result, so the request's fields need no locking. A failure leaves `bytes` empty and `error` set.
FileRequest::Result readWhole(const std::filesystem::path& file, const std::string& shown,
                              std::uintmax_t maxBytes) {
    FileRequest::Result r;
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    if (!std::filesystem::exists(status)) {
        r.error = "File not found: " + shown;
        return r;
    }
    if (!std::filesystem::is_regular_file(status)) {
        r.error = "Not a file: " + shown;
        return r;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        r.error = "Cannot open file: " + shown;
        return r;
    }
    // The size of the file opened (not of whatever the name leads to by now) decides, before a
    // byte is read.
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    in.seekg(0, std::ios::beg);
    // tellg gives -1 on failure; this has to be caught before the cast below, which would turn it
    // into a huge unsigned size.
    if (end < 0 || !in) {
        r.error = "Cannot read file: " + shown;
        return r;
    }
    const auto size = static_cast<std::uintmax_t>(end);
    if (size > maxBytes) {
        r.error = tooLarge(shown, size, maxBytes);
        return r;
    }
    r.bytes.resize(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(r.bytes.data()), static_cast<std::streamsize>(size));
    // A file that shrank meanwhile gives fewer bytes than asked for; the unread tail is cut off
    // here. The short read also leaves the stream failed, so peek below reports the end at once.
    r.bytes.resize(static_cast<size_t>(in.gcount()));
    // A file that grew since its size was taken is read on, but never past the limit.
    char chunk[65536];
    while (!in.bad() && in.peek() != std::ifstream::traits_type::eof()) {
        in.read(chunk, sizeof chunk);
        r.bytes.insert(r.bytes.end(), chunk, chunk + in.gcount());
        // Tested after the append, so the size in the error is what has been read so far: with a
        // limit of 100, a file of 100 bytes that grew by 50 is reported as 150.
        if (r.bytes.size() > maxBytes) {
            r.error = tooLarge(shown, r.bytes.size(), maxBytes);
            r.bytes = {};
            return r;
        }
    }
    if (in.bad()) {
        r.bytes = {};
        r.error = "Cannot read file: " + shown;
    }
    return r;
}

} // namespace

// The task gets its own copy of the path and text, so the caller's need not outlive the call.
std::future<FileRequest::Result> readFileAsync(const std::filesystem::path& file, std::string shown,
                                               std::uintmax_t maxBytes) {
    try {
        return std::async(std::launch::async, readWhole, file, std::move(shown), maxBytes);
    } catch (const std::system_error&) {
        // No thread to be had: read when the result is asked for instead.
        return std::async(std::launch::deferred, readWhole, file, std::move(shown), maxBytes);
    }
}

std::filesystem::path resolveInside(const std::filesystem::path& root, std::string_view path,
                                    std::string& error) {
    namespace fs = std::filesystem;
    std::string_view text = path;
    if (text.rfind("file://", 0) == 0) text.remove_prefix(7);
    const std::string shown(path);
    if (text.empty()) {
        error = "Empty file path";
        return {};
    }
    if (text.find('\0') != std::string_view::npos) {
        error = "Invalid file path: " + shown;
        return {};
    }
    const fs::path requested(text);
    // Whole components are compared, before normalising could fold them away: "a/../b" is refused
    // although it ends inside, while "a..b" passes.
    for (const auto& part : requested) {
        if (part == "..") {
            error = "Path leaves the folder: " + shown;
            return {};
        }
    }
    const fs::path base = root.lexically_normal();
    fs::path relative = requested.lexically_normal();
    if (requested.is_absolute()) {
        // With the root "/data", "/data/s/a.bin" becomes "s/a.bin", but "/other/a.bin" becomes
        // "../other/a.bin" and is refused.
        relative = relative.lexically_relative(base);
        if (relative.empty() || *relative.begin() == "..") {
            error = "Path leaves the folder: " + shown;
            return {};
        }
    }
    const fs::path full = (base / relative).lexically_normal();
    // A symbolic link inside the folder must not lead out of it either.
    std::error_code ec;
    // The root is resolved too, since it may itself be reached through a link. The file need not
    // exist: a missing one passes here and is reported by readWhole.
    const fs::path realBase = fs::weakly_canonical(base, ec);
    const fs::path realFull = fs::weakly_canonical(full, ec);
    if (!ec) {
        const fs::path back = realFull.lexically_relative(realBase);
        if (back.empty() || *back.begin() == "..") {
            error = "Path leaves the folder: " + shown;
            return {};
        }
    }
    return full;
}

std::shared_ptr<FileRequest> FileRequest::get(std::string_view path, std::uintmax_t maxBytes) {
    std::shared_ptr<FileRequest> request(new FileRequest(std::string(path)));
    std::string error;
    const std::filesystem::path file = resolveInside(streamingAssetsPath(), path, error);
    if (file.empty()) {
        // A refusal is wrapped in a future that is already fulfilled, so it completes at the same
        // update as a real read and callers see one behaviour.
        std::promise<Result> refused;
        refused.set_value(Result{{}, std::move(error)});
        request->pending_ = refused.get_future();
    } else {
        request->pending_ = readFileAsync(file, request->path_, maxBytes);
    }
    pendingRequests().push_back(request);
    return request;
}

void FileRequest::complete(Result result) {
    bytes_ = std::move(result.bytes);
    error_ = std::move(result.error);
    done_ = true;
}

void FileRequest::updateAll() {
    auto& pending = pendingRequests();
    // Completion only sets fields; no callback runs here, so the list cannot change under us.
    std::erase_if(pending, [](const std::shared_ptr<FileRequest>& r) {
        // A request made before frame 5's update counts 1 there and completes in frame 6.
        if (++r->updatesSeen_ < 2) return false;
        // get() blocks until the read ends, or runs a deferred one here, and empties the future,
        // so it may be called just once; returning true removes the request in the same pass.
        r->complete(r->pending_.get());
        return true;
    });
}

void FileRequest::abandonAll() {
    auto& pending = pendingRequests();
    // Waiting also runs a deferred read. A request the caller still holds stays not done for good,
    // as updateAll no longer reaches it.
    for (const auto& r : pending)
        if (r->pending_.valid()) r->pending_.wait();
    pending.clear();
}

std::size_t FileRequest::pendingCount() {
    return pendingRequests().size();
}

} // namespace engine
