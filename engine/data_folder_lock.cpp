// The data-folder lock on flock(2): the lock file is opened without following links and keeps the
// owner's process id so a refused process can name it.
#include "engine/data_folder_lock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <unistd.h>

namespace engine {
namespace {

// The process id written in the lock file, or an empty text when there is none yet.
std::string ownerOf(int fd) {
    char text[32] = {};
    const ssize_t n = pread(fd, text, sizeof text - 1, 0);
    std::string owner(text, n > 0 ? static_cast<size_t>(n) : 0);
    while (!owner.empty() && (owner.back() == '\n' || owner.back() == ' '))
        owner.pop_back();
    return owner.find_first_not_of("0123456789") == std::string::npos ? owner : std::string();
}

} // namespace

DataFolderLock::~DataFolderLock() {
    release();
}

DataFolderLock::DataFolderLock(DataFolderLock&& other) noexcept : fd_(other.fd_) {
    other.fd_ = -1;
}

DataFolderLock& DataFolderLock::operator=(DataFolderLock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

bool DataFolderLock::acquire(const std::filesystem::path& folder, std::string& error) {
    release();
    heldElsewhere_ = false;
    const std::filesystem::path file = folder / kFileName;
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot open the lock file " + file.string() + ": " + std::strerror(errno);
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        if (code == EWOULDBLOCK) {
            heldElsewhere_ = true;
            const std::string owner = ownerOf(fd);
            error = "the data folder " + folder.string() + " is in use by " +
                    (owner.empty() ? std::string("another process") : "process " + owner);
        } else {
            error = "cannot lock " + file.string() + ": " + std::strerror(code);
        }
        ::close(fd);
        return false;
    }
    const std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) < 0) {
        error = "cannot write the lock file " + file.string() + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void DataFolderLock::release() {
    if (fd_ < 0) return;
    // Closing the descriptor releases the lock; the file stays, so no other process ever locks
    // a file that is about to be removed.
    ::close(fd_);
    fd_ = -1;
}

} // namespace engine
