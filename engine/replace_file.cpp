// replaceFile on POSIX: mkostemp (O_CREAT|O_EXCL, so an existing name or link is never opened),
// write, close, rename.
#include "engine/replace_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace engine {
namespace {

[[noreturn]] void throwFileError(const char* what, const std::filesystem::path& path, int err) {
    throw std::filesystem::filesystem_error(what, path,
                                            std::error_code(err, std::system_category()));
}

} // namespace

void replaceFile(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path());
    std::string temp = target.string() + ".tmp-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) throwFileError("cannot create file", target, errno);
    const auto fail = [&](const char* what, int err) {
        ::close(fd);
        ::unlink(temp.c_str());
        throwFileError(what, target, err);
    };
    const std::uint8_t* at = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, at, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("cannot write file", errno);
        }
        at += n;
        left -= static_cast<std::size_t>(n);
    }
    // mkostemp makes the file private; the files replaced are ordinary data files, with the
    // mode a new file gets under the process umask.
    if (::fchmod(fd, static_cast<mode_t>(newFileMode())) != 0) fail("cannot set file mode", errno);
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        throwFileError("cannot write file", target, err);
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        throwFileError("cannot replace file", target, err);
    }
}

unsigned newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666u & ~static_cast<unsigned>(mask);
}

std::string fullDiskNote(const std::filesystem::path& path) {
    std::filesystem::path at = path;
    std::error_code ec;
    while (!at.empty() && !std::filesystem::exists(at, ec) && at.has_parent_path() &&
           at.parent_path() != at)
        at = at.parent_path();
    struct statvfs fs {};
    if (at.empty() || ::statvfs(at.c_str(), &fs) != 0) return {};
    // Less than a block or two left is full for any write that has to make a file.
    if (fs.f_bavail > 2 && fs.f_favail != 0) return {};
    if (!std::filesystem::is_directory(at, ec)) at = at.parent_path();
    return " (the disk holding " + at.string() + " is full)";
}

void replaceFile(const std::filesystem::path& target, std::string_view text) {
    // The span of const uint8_t selects the byte overload, so this does not recurse.
    replaceFile(target, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

} // namespace engine
