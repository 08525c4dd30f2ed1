// Files that an interrupted add must not leave behind. While a RemoveOnSignal lives, its path
// is removed when SIGINT or SIGTERM stops the process (after InstallSignalCleanup): the handler
// unlinks every registered path, then lets the signal end the process as it would have. A
// fixed table of paths, so the handler does nothing but unlink().
#pragma once

#include <filesystem>

#include <signal.h>

namespace Kestrune::Songs {

// Installs the handler for SIGINT and SIGTERM (once; later calls do nothing).
void InstallSignalCleanup();

class RemoveOnSignal {
public:
    explicit RemoveOnSignal(const std::filesystem::path& path);
    ~RemoveOnSignal();
    RemoveOnSignal(const RemoveOnSignal&) = delete;
    RemoveOnSignal& operator=(const RemoveOnSignal&) = delete;

private:
    int slot_ = -1; // -1: the table was full (the path is then only removed by its owner)
};

} // namespace Kestrune::Songs

namespace Kestrune::Songs {

// Holds SIGINT and SIGTERM back on this thread while it lives (the commit of an add: the
// catalogue written and its files let go of); a signal that came meanwhile acts afterwards.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t previous_;
};

} // namespace Kestrune::Songs
