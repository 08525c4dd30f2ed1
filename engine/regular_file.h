// Reading files that the player or the world controls (catalogues, content files, audio files
// in the data folder, files named on the command line). Every such read goes through here:
//   - only a regular file is read: a FIFO, a device (a link to /dev/zero), a socket or a folder
//     is refused at once, without blocking (the file is opened non-blocking, then checked);
//   - a whole-file read is bounded: a file larger than the caller's limit is refused, naming its
//     size and the limit, before anything is read into memory.
// A regular file's read is bounded in time by its size. Safe from any thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <streambuf>
#include <string>
#include <vector>

namespace engine {

// A descriptor open for reading on a regular file, closed with its scope.
class RegularFile {
public:
    RegularFile() = default;
    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile();

    // Opens `file`; false with `error` naming the file and why ("... is missing", "... is a
    // FIFO, not a regular file", ...). `what` names the file's role in the message ("audio
    // file", "catalogue").
    bool open(const std::filesystem::path& file, const std::string& what, std::string& error);
    int fd() const { return fd_; }
    std::size_t size() const { return size_; }
    // Gives up the descriptor (for a library that closes it itself).
    int release();

private:
    int fd_ = -1;
    std::size_t size_ = 0;
};

// Whether `file` is a regular file of at most `maxBytes`, told by its status alone (nothing is
// opened or read: cheap for checking many files at start-up); false with `error` set as open()
// and readRegularFile() would say it. A file that passes may still fail to open or read.
bool looksReadable(const std::filesystem::path& file, std::size_t maxBytes, const std::string& what,
                   std::string& error);

// The whole regular file, or none with `error` set: refused when larger than `maxBytes`.
std::optional<std::string> readRegularFile(const std::filesystem::path& file, std::size_t maxBytes,
                                           const std::string& what, std::string& error);

// A regular file read in pieces through a stream buffer, bounded as readRegularFile is: for a
// parser that reads as it goes, so that a large file's text is never held whole.
//   RegularFileBuffer in;
//   if (!in.open(file, limit, "catalogue", error)) ...;
//   parse(std::istreambuf_iterator<char>(&in), {});
//   if (!in.fault().empty()) ...;            // a read failed, or the file grew past the limit
class RegularFileBuffer : public std::streambuf {
public:
    // False with `error` set as readRegularFile says it (missing, not regular, too large).
    bool open(const std::filesystem::path& file, std::size_t maxBytes, const std::string& what,
              std::string& error);
    // Why the reading stopped before the file's end; empty when it read to the end.
    const std::string& fault() const { return fault_; }

protected:
    int_type underflow() override;

private:
    RegularFile file_;
    std::string name_;
    std::size_t maxBytes_ = 0;
    std::size_t read_ = 0;
    std::vector<char> piece_;
    std::string fault_;
};

// "3.5 MiB", "12 bytes": a size as a person reads it in a message.
std::string byteSizeText(std::size_t bytes);

} // namespace engine
