// A request for one file of the streaming-assets folder, read on a worker thread and completed
// by the frame loop, never in the frame it was made in. Paths are confined to the folder: ".."
// and absolute paths outside it are refused with an error text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class FileRequest {
public:
    static constexpr std::uintmax_t kNoLimit = UINTMAX_MAX;

    // Starts reading `path`: relative to the streaming-assets folder, or an absolute path (or a
    // "file://" URL) inside it. Returns at once; the request completes later. A file larger
    // than `maxBytes` is refused by its size, before any of it is read, with an error text.
    static std::shared_ptr<FileRequest> get(std::string_view path,
                                            std::uintmax_t maxBytes = kNoLimit);

    // Completes pending requests. The frame loop calls it once per frame. A request completes
    // at the second update after it was made, so its completion is seen on a later frame
    // wherever the update sits in the frame. If its read has not finished by then, the update
    // waits for it, so the completing frame does not depend on the disk's speed.
    static void updateAll();
    static std::size_t pendingCount();
    // Drops every pending request without completing it, once its read has finished (the
    // engine context does it when a session ends).
    static void abandonAll();

    bool isDone() const { return done_; }
    // The file's bytes once done without error; empty otherwise.
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    // Empty on success; otherwise what went wrong, e.g. "File not found: songs/a.bin".
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }

    FileRequest(const FileRequest&) = delete;
    FileRequest& operator=(const FileRequest&) = delete;

    struct Result {
        std::vector<std::uint8_t> bytes;
        std::string error;
    };

private:
    explicit FileRequest(std::string path) : path_(std::move(path)) {}
    void complete(Result result);

    std::string path_;
    std::future<Result> pending_;
    int updatesSeen_ = 0;
    bool done_ = false;
    std::vector<std::uint8_t> bytes_;
    std::string error_;
};

// Reads a whole file on a worker thread (or, if no thread can be had, when the result is
// asked for). `shown` names the file in error texts; a file larger than `maxBytes` is refused
// before it is read (and one that grows past it while being read). Shared with the web
// request's file URLs.
std::future<FileRequest::Result> readFileAsync(const std::filesystem::path& file, std::string shown,
                                               std::uintmax_t maxBytes = FileRequest::kNoLimit);

// Resolves `path` (relative, absolute or "file://") to a file inside `root`, lexically and
// through symbolic links. Returns the empty path and sets `error` when it would leave the
// folder. Shared with the web request's file URLs.
std::filesystem::path resolveInside(const std::filesystem::path& root, std::string_view path,
                                    std::string& error);

} // namespace engine
