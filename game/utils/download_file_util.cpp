// DownloadFileUtil: one routine per attempt, checked once per frame.
#include "game/utils/download_file_util.h"

#include "engine/web_request.h"
#include "game/utils/global_data.h"
#include "game/utils/resource_loader_manager.h"

namespace Kestrune::Utils {

namespace {

// Consecutive stalled checks after which the routine pauses briefly.
constexpr int kFreezeChecks = 20;
constexpr double kFreezePause = 0.05; // seconds of game time

} // namespace

void DownloadFileUtil::start() {
    gameObject().addComponent<GlobalData>();
}

void DownloadFileUtil::OnDownloadFile(const std::string& url, ResultCallback result,
                                      ProgressCallback progress, float secondTimeout,
                                      bool isCacheWWW, int maxRetry, float wait) {
    if (url.empty()) {
        if (result) result(nullptr);
        return;
    }
    ++downloadCalls_;
    if (secondTimeout < 0) secondTimeout = 1;
    Start({url, std::move(result), std::move(progress), secondTimeout, isCacheWWW, maxRetry, 0,
           wait});
}

void DownloadFileUtil::RetryAttempDownloadFile(const std::string& url, ResultCallback result,
                                               ProgressCallback progress, float secondTimeout,
                                               bool isCacheWWW, int maxRetry, int retryCount) {
    if (retryCount < maxRetry) {
        Start({url, std::move(result), std::move(progress), secondTimeout, isCacheWWW, maxRetry,
               retryCount + 1, 0});
    } else if (result) {
        result(nullptr);
    }
}

void DownloadFileUtil::Start(Attempt attempt) {
    ++attempts_;
    startRoutine(Download(std::move(attempt)));
}

engine::Routine DownloadFileUtil::Download(Attempt a) {
    if (a.wait > 0) co_await engine::waitSeconds(a.wait);

    if (Request stored = ResourceLoaderManager::Instance()->GetWWW(a.url)) {
        if (a.result) a.result(stored);
        if (a.progress) a.progress(1.0f);
        co_return;
    }

    const Request request = engine::WebRequest::get(a.url);
    float cachePercent = 0;
    int unDownLoadStep = 0;
    int freezeTime = 0;
    const auto retry = [&] {
        RetryAttempDownloadFile(a.url, a.result, a.progress, a.secondTimeout, a.isCacheWWW,
                                a.maxRetry, a.retryCount);
    };
    for (;;) {
        if (request->isDone()) {
            // A request that ends with an error failed its attempt as a stall does.
            if (!request->error().empty()) {
                retry();
            } else {
                if (a.isCacheWWW) ResourceLoaderManager::Instance()->AddWWW(a.url, request);
                if (a.result) a.result(request);
            }
            co_return;
        }
        const float now = request->progress();
        if (now == cachePercent) {
            if (static_cast<float>(++unDownLoadStep) > a.secondTimeout * 10) {
                // Given up: nobody reads this request any more, so it holds no connection.
                request->abort();
                retry();
                co_return;
            }
            if (a.progress) a.progress(cachePercent);
            if (++freezeTime > kFreezeChecks) {
                // A short pause instead of the next frame wait; the next check follows it.
                freezeTime = 0;
                co_await engine::waitSeconds(kFreezePause);
                continue;
            }
        } else {
            cachePercent = now;
            unDownLoadStep = 0;
            if (a.progress) a.progress(cachePercent);
        }
        co_await engine::nextFrame();
    }
}

} // namespace Kestrune::Utils
