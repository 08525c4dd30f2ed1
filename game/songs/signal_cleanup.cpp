// The table of paths to remove on SIGINT and SIGTERM.
#include "game/songs/signal_cleanup.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <mutex>

#include <limits.h>
#include <unistd.h>

namespace Kestrune::Songs {

namespace {

// Keeps a fixed table of absolute paths that the signal handler walks without taking a lock or
// allocating. RemoveOnSignal claims a free slot under the mutex and publishes it through the
// slot's atomic flag; its destructor only clears the flag and leaves the file alone. SignalsHeld
// works apart from the table, delaying both signals on its thread.
constexpr int kSlots = 32;

struct Slot {
    std::atomic<bool> used{false};
    char path[PATH_MAX] = {};
};

Slot slots[kSlots];
std::mutex claiming;

extern "C" void removeAndStop(int signal) {
    for (Slot& s : slots)
        if (s.used.load(std::memory_order_acquire)) ::unlink(s.path);
    // The default action is restored first: the raised signal stays pending while this handler
    // runs, then ends the process once it returns.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

} // namespace

void InstallSignalCleanup() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_handler = removeAndStop;
        sigemptyset(&action.sa_mask);
        for (int signal : {SIGINT, SIGTERM})
            sigaction(signal, &action, nullptr);
    });
}

RemoveOnSignal::RemoveOnSignal(const std::filesystem::path& path) {
    const std::string text = std::filesystem::absolute(path).string();
    if (text.size() >= PATH_MAX) return;
    std::lock_guard lock(claiming);
    for (int i = 0; i < kSlots; ++i)
        if (!slots[i].used.load(std::memory_order_relaxed)) {
            // Path before flag: a handler that sees the flag set also sees the whole terminated
            // text.
            std::memcpy(slots[i].path, text.c_str(), text.size() + 1);
            slots[i].used.store(true, std::memory_order_release);
            slot_ = i;
            return;
        }
}

RemoveOnSignal::~RemoveOnSignal() {
    if (slot_ >= 0) slots[slot_].used.store(false, std::memory_order_release);
}

} // namespace Kestrune::Songs

namespace Kestrune::Songs {

SignalsHeld::SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

SignalsHeld::~SignalsHeld() {
    // Restores the saved mask instead of unblocking, so an outer hold stays in force.
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

} // namespace Kestrune::Songs
