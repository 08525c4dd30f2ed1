// One process per data folder: the settings store, the event log and the log file are each
// written by one process at a time, so a second game started on the same folder is refused
// (with the process id of the one that holds it) instead of losing records to the first.
//
// The lock is an advisory `flock` on `pitchrun.lock` in the folder, holding the owner's process
// id as text. The system releases it when the owner ends in any way, so a killed game leaves no
// stale lock behind. Opening and releasing belong to one thread.
#pragma once

#include <filesystem>
#include <string>

namespace engine {

class DataFolderLock {
public:
    static constexpr const char* kFileName = "pitchrun.lock";

    DataFolderLock() = default; // holds nothing
    ~DataFolderLock();
    DataFolderLock(DataFolderLock&& other) noexcept;
    DataFolderLock& operator=(DataFolderLock&& other) noexcept;
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    // Takes the folder's lock without waiting. False, with the reason in `error`, when another
    // process holds it ("... is in use by process 1234") or the lock file cannot be made.
    bool acquire(const std::filesystem::path& folder, std::string& error);
    void release();
    bool held() const { return fd_ >= 0; }
    // Whether the last acquire was refused because another process holds the folder (rather
    // than because the lock file could not be made).
    bool heldElsewhere() const { return heldElsewhere_; }

private:
    int fd_ = -1;
    bool heldElsewhere_ = false;
};

} // namespace engine
