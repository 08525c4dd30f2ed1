// DownloadFileUtil: runs downloads by URL as delayed routines on the frame thread, watches their
// progress, declares an attempt failed when its progress stalls too long, and retries.
//
//   DownloadFileUtil::Instance()->OnDownloadFile(url, onResult, onProgress,
//                                                /*secondTimeout*/ 5, /*isCacheWWW*/ true,
//                                                /*maxRetry*/ 3, /*wait*/ 0);
//
// One attempt checks its request once per frame. A check that sees no progress since the last
// one counts; more than secondTimeout x 10 such checks in a row fail the attempt (with
// secondTimeout 5: the 51st), and every 21 stalled checks the routine pauses 0.05 s of game time.
// A request that completes with an error fails its attempt too. A failed attempt is followed at
// once by the next, up to maxRetry retries (maxRetry + 1 attempts); then the result callback gets
// none. A stalled attempt's request is aborted when it is given up, so it holds no connection.
// A successful request is handed to the result callback (and, with isCacheWWW, stored in
// ResourceLoaderManager). A URL already stored there is served at once, with progress 1.
//
// The downloader's scene object persists across scene loads (it carries a GlobalData). Its
// routines end with it: destroying it drops the downloads in flight without calling back.
// Frame thread only.
#pragma once

#include "engine/routine.h"
#include "game/utils/singleton_mono.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace engine {
class WebRequest;
}

namespace Kestrune::Utils {

class DownloadFileUtil : public SingletonMono<DownloadFileUtil> {
public:
    using Request = std::shared_ptr<engine::WebRequest>;
    // The finished request, or none when every attempt failed.
    using ResultCallback = std::function<void(Request)>;
    // Progress of the running attempt, 0 to 1.
    using ProgressCallback = std::function<void(float)>;

    // An empty URL calls `result` with none at once. A negative secondTimeout becomes 1.
    void OnDownloadFile(const std::string& url, ResultCallback result, ProgressCallback progress,
                        float secondTimeout, bool isCacheWWW, int maxRetry, float wait);
    // Starts attempt retryCount + 1 at once while retryCount < maxRetry; otherwise calls
    // `result` with none.
    void RetryAttempDownloadFile(const std::string& url, ResultCallback result,
                                 ProgressCallback progress, float secondTimeout, bool isCacheWWW,
                                 int maxRetry, int retryCount);

    // Counters for diagnostics and tests: OnDownloadFile calls with a URL, attempts started.
    std::uint64_t DownloadCalls() const { return downloadCalls_; }
    std::uint64_t AttemptsStarted() const { return attempts_; }

protected:
    void start() override;

private:
    struct Attempt {
        std::string url;
        ResultCallback result;
        ProgressCallback progress;
        float secondTimeout = 1;
        bool isCacheWWW = false;
        int maxRetry = 0;
        int retryCount = 0;
        float wait = 0;
    };
    void Start(Attempt attempt);
    engine::Routine Download(Attempt attempt);

    std::uint64_t downloadCalls_ = 0;
    std::uint64_t attempts_ = 0;
};

} // namespace Kestrune::Utils
