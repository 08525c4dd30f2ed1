// ClipLoader: decodes audio clips' files on a worker thread, so that a long sound file (a
// five-minute song takes about 0.3 s) never holds up a frame.
//
//   loader.request(clip);                      // frame thread; supersedes an earlier request
//   if (auto ready = loader.take()) {          // each frame: once, when it is decoded
//       player.setClip(ready->clip);           // its samples are held: no second decode
//       player.play();
//   }
//
// Only the newest request counts: one still waiting when a newer one comes is dropped, and one
// being decoded is finished (a decoder cannot be interrupted) but never handed out. A file that
// does not decode is handed out all the same, without samples, and its error is logged on the
// frame thread by take(). The thread starts with the first request; the destructor waits for
// the decode in progress, if any, and joins it.
// Threads: every member is called on the frame thread; the worker shares only the guarded state.
#pragma once

#include "engine/audio.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace engine {

class ClipLoader {
public:
    struct Ready {
        std::shared_ptr<const AudioClip> clip;
        std::shared_ptr<const AudioPcm> pcm; // none when the file did not decode
    };

    // Whether playing `clip` on the output in use needs its file decoded first (the output plays
    // samples and the clip has none of its own): what to hand to a loader.
    static bool needsDecode(const AudioClip* clip);

    ClipLoader() = default;
    ~ClipLoader();
    ClipLoader(const ClipLoader&) = delete;
    ClipLoader& operator=(const ClipLoader&) = delete;

    // Asks for `clip`'s samples. False when no worker thread can be had (the caller then
    // decodes where it stands).
    bool request(std::shared_ptr<const AudioClip> clip);
    // Forgets the request in force, if any: nothing is handed out for it.
    void cancel();
    // Whether a request is in force and not handed out yet.
    bool pending() const;
    // The clip last requested, once it has been decoded; none before, and after it was taken.
    std::optional<Ready> take();

private:
    void run();

    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::shared_ptr<const AudioClip> waiting_; // the request not yet started, guarded
    std::uint64_t requested_ = 0;              // the newest request's number, guarded
    std::uint64_t waitingNumber_ = 0;          // waiting_'s number, guarded
    std::optional<Ready> done_;                // the newest finished decode, guarded
    std::uint64_t doneNumber_ = 0;             // done_'s number, guarded
    std::string error_;                        // done_'s decode error, guarded
    bool inForce_ = false;                     // a request not cancelled nor taken, guarded
    bool stopping_ = false;                    // guarded
    std::thread worker_;
};

} // namespace engine
