// File requests: path confinement, the worker read and the per-frame completion.
#include "engine/file_request.h"

#include "engine/platform.h"

#include <fstream>

namespace engine {
namespace {

std::vector<std::shared_ptr<FileRequest>>& pendingRequests() {
    static std::vector<std::shared_ptr<FileRequest>> pending;
    return pending;
}

FileRequest::Result readWhole(const std::filesystem::path& file, const std::string& shown) {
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
    r.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        r.bytes.clear();
        r.error = "Cannot read file: " + shown;
    }
    return r;
}

} // namespace

std::future<FileRequest::Result> readFileAsync(const std::filesystem::path& file,
                                               std::string shown) {
    try {
        return std::async(std::launch::async, readWhole, file, std::move(shown));
    } catch (const std::system_error&) {
        // No thread to be had: read when the result is asked for instead.
        return std::async(std::launch::deferred, readWhole, file, std::move(shown));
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
    for (const auto& part : requested) {
        if (part == "..") {
            error = "Path leaves the folder: " + shown;
            return {};
        }
    }
    const fs::path base = root.lexically_normal();
    fs::path relative = requested.lexically_normal();
    if (requested.is_absolute()) {
        relative = relative.lexically_relative(base);
        if (relative.empty() || *relative.begin() == "..") {
            error = "Path leaves the folder: " + shown;
            return {};
        }
    }
    const fs::path full = (base / relative).lexically_normal();
    // A symbolic link inside the folder must not lead out of it either.
    std::error_code ec;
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

std::shared_ptr<FileRequest> FileRequest::get(std::string_view path) {
    std::shared_ptr<FileRequest> request(new FileRequest(std::string(path)));
    std::string error;
    const std::filesystem::path file = resolveInside(streamingAssetsPath(), path, error);
    if (file.empty()) {
        std::promise<Result> refused;
        refused.set_value(Result{{}, std::move(error)});
        request->pending_ = refused.get_future();
    } else {
        request->pending_ = readFileAsync(file, request->path_);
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
        if (++r->updatesSeen_ < 2) return false;
        r->complete(r->pending_.get());
        return true;
    });
}

void FileRequest::abandonAll() {
    auto& pending = pendingRequests();
    for (const auto& r : pending)
        if (r->pending_.valid()) r->pending_.wait();
    pending.clear();
}

std::size_t FileRequest::pendingCount() {
    return pendingRequests().size();
}

} // namespace engine
