// A runtime for the downloader and the resource loader (its frame loop moves web requests on), a
// temporary persistent data folder, frames paced in real time (the downloader counts checks per
// frame, so frames must not outrun the local network), and PNG images made on the spot.
#pragma once

#include "engine/platform.h"
#include "engine/scene_fixture.h"
#include "engine/services_test_util.h"
#include "engine/texture.h"
#include "engine/web_request.h"
#include "game/utils/download_file_util.h"
#include "game/utils/resource_loader_manager.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace loadertest {

using Kestrune::Utils::DownloadFileUtil;
using Kestrune::Utils::ResourceLoaderManager;

// A width x height PNG whose pixel (x, y) is (x mod 256, y mod 256, 7, 255).
inline std::string pngImage(int width, int height) {
    engine::Texture2D tex(width, height);
    auto& px = tex.pixels();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto at = static_cast<std::size_t>((y * width + x) * 4);
            px[at] = static_cast<std::uint8_t>(x);
            px[at + 1] = static_cast<std::uint8_t>(y);
            px[at + 2] = 7;
            px[at + 3] = 255;
        }
    const auto png = tex.encodeToPng();
    return std::string(png.begin(), png.end());
}

struct LoaderFixture : enginetest::SceneFixture {
    testutil::TempDir dir;
    std::filesystem::path data = dir / "data";

    LoaderFixture() { engine::setPersistentDataPath(data); }
    ~LoaderFixture() override {
        ResourceLoaderManager* m = ResourceLoaderManager::Instance();
        m->FreeMemory();
        m->dicWait.clear();
    }

    ResourceLoaderManager& loader() { return *ResourceLoaderManager::Instance(); }
    DownloadFileUtil& downloader() { return *DownloadFileUtil::Instance(); }

    // Steps frames, each at least `ms` of real time long, until `done` holds; false if it still
    // does not after `limit` frames.
    template <class F> bool pacedUntil(F done, int limit = 3000, int ms = 5) {
        for (int i = 0; i < limit && !done(); ++i) {
            rt.step(kFrame);
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        }
        return done();
    }
};

} // namespace loadertest
