// Opening and reading regular files only, without blocking on special files.
#include "engine/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace engine {
namespace {

// Only asked about files that are not regular. Symbolic links need no case, because stat and fstat
// here report on the link's target.
const char* kindOf(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISDIR(mode)) return "a folder";
    return "a special file";
}

std::string tooLarge(const std::filesystem::path& file, const std::string& what, std::size_t size,
                     std::size_t maxBytes) {
    return what + " " + file.string() + " is " + byteSizeText(size) + ", more than the " +
           byteSizeText(maxBytes) + " such a file may hold";
}

// Why a file of this status cannot be read as a regular file (empty when it can).
std::string statusFault(const std::string& name, const struct stat& st) {
    if (S_ISREG(st.st_mode)) return {};
    return name + " is " + kindOf(st.st_mode) + ", not a regular file";
}

} // namespace

// A descriptor of -1 means that nothing is owned. Taking the descriptor and leaving -1 behind
// ensures that only one of the two objects closes it.
RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
    // Without this check, assigning an object to itself would close its own descriptor.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        size_ = other.size_;
    }
    return *this;
}

RegularFile::~RegularFile() {
    if (fd_ >= 0) ::close(fd_);
}

// Hands the descriptor over: the caller must close it, and the destructor no longer does.
int RegularFile::release() {
    return std::exchange(fd_, -1);
}

bool RegularFile::open(const std::filesystem::path& file, const std::string& what,
                       std::string& error) {
    // The old file is closed first and fd_ is set again only after all checks pass, so a failed
    // open leaves the object holding nothing.
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    const std::string name = what + " " + file.string();
    // Non-blocking: opening a FIFO with no writer would otherwise wait forever.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = errno == ENOENT ? name + " is missing"
                                : name + " cannot be read: " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    // The status is taken from the open descriptor, not the path, so it describes the very file
    // that will be read even if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0) {
        // The message is built before the close, which may change errno.
        error = name + " cannot be read: " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    if (std::string fault = statusFault(name, st); !fault.empty()) {
        error = std::move(fault);
        ::close(fd);
        return false;
    }
    // Non-blocking mode was wanted only for the open call. It is cleared so that later reads, and
    // whoever takes the descriptor through release, get ordinary blocking behaviour.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    fd_ = fd;
    size_ = static_cast<std::size_t>(st.st_size);
    return true;
}

// A check by path that opens nothing: it does not test read permission, and the file may change
// afterwards. The reading functions therefore make their own checks.
bool looksReadable(const std::filesystem::path& file, std::size_t maxBytes, const std::string& what,
                   std::string& error) {
    const std::string name = what + " " + file.string();
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        error = errno == ENOENT ? name + " is missing"
                                : name + " cannot be read: " + std::strerror(errno);
        return false;
    }
    if (std::string fault = statusFault(name, st); !fault.empty()) {
        error = std::move(fault);
        return false;
    }
    if (static_cast<std::size_t>(st.st_size) > maxBytes) {
        error = tooLarge(file, what, static_cast<std::size_t>(st.st_size), maxBytes);
        return false;
    }
    return true;
}

std::optional<std::string> readRegularFile(const std::filesystem::path& file, std::size_t maxBytes,
                                           const std::string& what, std::string& error) {
    RegularFile f;
    if (!f.open(file, what, error)) return std::nullopt;
    if (f.size() > maxBytes) {
        error = tooLarge(file, what, f.size(), maxBytes);
        return std::nullopt;
    }
    // The buffer is sized from the status taken at open; `at` counts the bytes really read, which
    // may end up fewer or more.
    std::string out(f.size(), '\0');
    std::size_t at = 0;
    auto readSome = [&](char* into, std::size_t room) -> ssize_t {
        for (;;) {
            const ssize_t n = ::read(f.fd(), into, room);
            // A signal can interrupt a read before any data arrives; that is no failure, so the
            // read is repeated.
            if (n >= 0 || errno != EINTR) return n;
        }
    };
    while (at < out.size()) {
        const ssize_t n = readSome(out.data() + at, out.size() - at);
        if (n < 0) {
            error = what + " " + file.string() + " cannot be read: " + std::strerror(errno);
            return std::nullopt;
        }
        if (n == 0) break; // shorter than it was: what is there
        at += static_cast<std::size_t>(n);
    }
    // The file may have grown while it was read: on, in small steps, never past the limit.
    char more[65536];
    for (;;) {
        const ssize_t n = readSome(more, sizeof more);
        if (n < 0) {
            error = what + " " + file.string() + " cannot be read: " + std::strerror(errno);
            return std::nullopt;
        }
        if (n == 0) break;
        // Checked before appending, so the result never holds more than maxBytes.
        if (at + static_cast<std::size_t>(n) > maxBytes) {
            error = what + " " + file.string() + " grew past the " + byteSizeText(maxBytes) +
                    " such a file may hold";
            return std::nullopt;
        }
        // If the first loop ended early, the buffer still has unused zero bytes after `at`; they
        // must go before new data is appended.
        out.resize(at);
        out.append(more, static_cast<std::size_t>(n));
        at += static_cast<std::size_t>(n);
    }
    // Drops the unused tail when the file turned out shorter than its reported size.
    out.resize(at);
    return out;
}

bool RegularFileBuffer::open(const std::filesystem::path& file, std::size_t maxBytes,
                             const std::string& what, std::string& error) {
    if (!file_.open(file, what, error)) return false;
    if (file_.size() > maxBytes) {
        error = tooLarge(file, what, file_.size(), maxBytes);
        // Closes the file, so a later read through this buffer finds no descriptor and reports the
        // end.
        file_ = RegularFile{};
        return false;
    }
    name_ = what + " " + file.string();
    maxBytes_ = maxBytes;
    // The count and the fault belong to one file and are reset so that the buffer can be opened
    // again.
    read_ = 0;
    fault_.clear();
    piece_.resize(64 * 1024);
    // All three pointers are equal, which makes the get area empty: the first character asked for
    // goes to underflow, which does the first read.
    setg(piece_.data(), piece_.data(), piece_.data());
    return true;
}

// Called by the stream when the current piece is used up. It refills the same storage, so bytes of
// the previous piece cannot be put back.
RegularFileBuffer::int_type RegularFileBuffer::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    // A fault is lasting: every later refill reports the end too. The stream itself sees a plain
    // end of file, and only fault_ tells the two apart.
    if (file_.fd() < 0 || !fault_.empty()) return traits_type::eof();
    // One byte more than the limit allows tells a file that grew past it.
    const std::size_t room = std::min(piece_.size(), maxBytes_ - read_ + 1);
    ssize_t n;
    do
        n = ::read(file_.fd(), piece_.data(), room);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        fault_ = name_ + " cannot be read: " + std::strerror(errno);
        return traits_type::eof();
    }
    if (n == 0) return traits_type::eof();
    read_ += static_cast<std::size_t>(n);
    // With a limit of 10 and 10 bytes already read, one more byte is requested: none means a
    // normal end, while one makes the count 11 and sets the fault. The piece that crosses the
    // limit is not handed out, but earlier pieces already were.
    if (read_ > maxBytes_) {
        fault_ = name_ + " grew past the " + byteSizeText(maxBytes_) + " such a file may hold";
        return traits_type::eof();
    }
    setg(piece_.data(), piece_.data(), piece_.data() + n);
    return traits_type::to_int_type(*gptr());
}

// Units are steps of 1024 with one decimal: 1023 gives "1023 bytes", 1536 gives "1.5 KiB" and
// 5242880 gives "5.0 MiB". Anything larger than the MiB range stays in GiB.
std::string byteSizeText(std::size_t bytes) {
    char text[32];
    if (bytes < 1024) return std::to_string(bytes) + " bytes";
    const double kib = static_cast<double>(bytes) / 1024.0;
    if (kib < 1024)
        std::snprintf(text, sizeof text, "%.1f KiB", kib);
    else if (kib < 1024.0 * 1024.0)
        std::snprintf(text, sizeof text, "%.1f MiB", kib / 1024.0);
    else
        std::snprintf(text, sizeof text, "%.1f GiB", kib / (1024.0 * 1024.0));
    return text;
}

} // namespace engine
