// Starting a worker thread of the engine's own: named (the name shows in debuggers and in
// `top -H`, at most 15 characters), and reported as false when the system has no thread to give
// instead of throwing.
//
//   if (!startWorker(worker_, "clip loader", [this] { run(); })) return false;
#pragma once

#include <pthread.h>

#include <system_error>
#include <thread>
#include <utility>

namespace engine {

template <class Body> bool startWorker(std::thread& thread, const char* name, Body&& body) {
    try {
        thread = std::thread(std::forward<Body>(body));
    } catch (const std::system_error&) {
        return false;
    }
    pthread_setname_np(thread.native_handle(), name);
    return true;
}

} // namespace engine
