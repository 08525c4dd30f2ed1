// The window presenter on a made-up run-like frame at 720 x 1280, so its cost with a world in
// view is known before the scenes have their art: a track floor of `floor` triangles reaching
// from under the camera to far ahead, 40 boxes standing on it (defenders and items), 200
// particles, and an interface of 12 sprites (two of them filled bars) and 6 texts. Each frame
// is built and presented, then shown (where the software renderer does its work). Reported: the
// frame time p50 / p99 in milliseconds and the heap allocations per frame after the first.
#include "backends/sdl/font_files.h"
#include "backends/sdl/sdl_presenter.h"
#include "backends/sdl/sdl_window.h"
#include "bench_util.h"
#include "engine/mesh.h"
#include "tests/engine/count_allocations.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

namespace {

std::shared_ptr<const engine::Mesh> floorMesh(int triangles) {
    // A grid 10 units wide and 200 long, two triangles a cell, four cells across.
    const int across = 4, along = std::max(1, triangles / (2 * across));
    engine::MeshData d;
    for (int z = 0; z <= along; ++z)
        for (int x = 0; x <= across; ++x) {
            d.positions.push_back({-5.0f + 10.0f * static_cast<float>(x) / across, 0,
                                   200.0f * static_cast<float>(z) / static_cast<float>(along)});
            d.colors.push_back((x + z) % 2 ? engine::Color{0.2f, 0.6f, 0.25f, 1}
                                           : engine::Color{0.25f, 0.7f, 0.3f, 1});
        }
    for (int z = 0; z < along; ++z)
        for (int x = 0; x < across; ++x) {
            const auto i = static_cast<std::uint32_t>(z * (across + 1) + x);
            const auto up = i + static_cast<std::uint32_t>(across + 1);
            for (std::uint32_t k : {i, up, i + 1, i + 1, up, up + 1})
                d.indices.push_back(k);
        }
    return engine::Mesh::create(std::move(d), "Floor");
}

void buildFrame(engine::DrawList& list, const std::shared_ptr<const engine::Mesh>& floor,
                const std::shared_ptr<const engine::Mesh>& box, int frame) {
    list.clear();
    engine::CameraPass pass;
    const float z = static_cast<float>(frame % 600) * 0.1f;
    pass.view = engine::Mat4::view({0, 3, z - 6}, engine::Quat::euler(15, 0, 0));
    pass.projection = engine::Mat4::perspective(60, 720.0f / 1280.0f, 0.3f, 1000);
    pass.clearColor = {0.3f, 0.5f, 0.8f, 1};
    list.beginCamera(pass);
    engine::MeshDraw ground;
    ground.mesh = floor;
    ground.world = engine::Mat4::trs({0, 0, 0}, engine::Quat::identity(), engine::Vec3::one());
    list.addMesh(ground);
    for (int i = 0; i < 40; ++i) {
        engine::MeshDraw m;
        m.mesh = box;
        m.world = engine::Mat4::trs({static_cast<float>(i % 5) * 2 - 4, 0.9f, 5.0f * i},
                                    engine::Quat::euler(0, static_cast<float>(frame + i), 0),
                                    engine::Vec3::one());
        m.color = i % 3 ? engine::Color{0.9f, 0.2f, 0.2f, 1} : engine::Color{1, 0.85f, 0.1f, 1};
        list.addMesh(m);
    }
    engine::ParticleDraw particles;
    auto out = list.addParticles(particles, 200);
    for (std::uint32_t i = 0; i < 200; ++i)
        out[i] = {{static_cast<float>(i % 10) - 5, 1 + 0.01f * static_cast<float>(i), z + 4},
                  0.15f,
                  {1, 1, 0.5f, 0.8f}};
    list.beginCanvas({.size = {1080, 1920}});
    for (int i = 0; i < 12; ++i) {
        engine::SpriteDraw s;
        s.rect = {40.0f + 80.0f * static_cast<float>(i % 6), 1700.0f - 120.0f * (i / 6), 70, 70};
        s.color = {1, 1, 1, 0.9f};
        if (i < 2) {
            s.rect = {200, 1800.0f - 60.0f * i, 680, 30};
            s.type = engine::ImageType::Filled;
            s.fillAmount = static_cast<float>(frame % 100) / 100.0f;
            s.color = {1, 0.3f, 0.2f, 1};
        }
        list.addSprite(s);
    }
    static const char* texts[] = {"Perfect!", "Good!", "+25", "128", "FEVER!", "x3"};
    for (int i = 0; i < 6; ++i) {
        engine::TextDraw t;
        t.text = list.store(texts[i]);
        t.fontSize = 48.0f + 8.0f * i;
        t.alignment = engine::TextAnchor::MiddleCenter;
        t.rect = {0, 1000.0f + 100.0f * i, 1080, 100};
        list.addText(t);
    }
}

void BM_PresenterRunLikeFrame(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    backends::SdlWindow window({.width = 720, .height = 1280, .software = true});
    backends::SdlPresenter presenter(window.renderer(), backends::FindFontFiles());
    const auto floor = floorMesh(static_cast<int>(state.range(0)));
    const auto box = engine::Mesh::box({1.2f, 1.8f, 1.2f});
    engine::DrawList list;
    std::vector<double> ms;
    long long allocations = 0;
    int frame = 0;
    for (auto _ : state) {
        buildFrame(list, floor, box, frame);
        const long long before = allocations::count();
        const auto start = std::chrono::steady_clock::now();
        {
            allocations::Counting on;
            presenter.present(list);
            SDL_RenderPresent(window.renderer());
        }
        const double t =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        state.SetIterationTime(t / 1e3);
        if (frame++ > 0) {
            allocations += allocations::count() - before;
            ms.push_back(t);
        }
    }
    state.counters["p50_ms"] = bench::quantile(ms, 0.5);
    state.counters["p99_ms"] = bench::quantile(ms, 0.99);
    state.counters["allocs_per_frame"] =
        ms.empty() ? 0 : static_cast<double>(allocations) / static_cast<double>(ms.size());
}
BENCHMARK(BM_PresenterRunLikeFrame)
    ->Arg(2000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(600);

} // namespace

BENCHMARK_MAIN();
