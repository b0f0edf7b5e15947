// Drawing pictures of the panel: one frame of the ins gauge (its 35 elements with the digits, lamps and
// knob from the artwork already loaded), the whole sheet of open gauges, and the sheet's snapshot file.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench/work_folder.h"
#include "sim/host.h"
#include "sim/render/renderer.h"
#include "sim/testing/fixture.h"

namespace {

struct Cockpit {
    qz730::bench::OwnWorkingFolder scratch{"qz730-render-bench"};
    sim::Host host;
    sim::GaugeInstance* ins = nullptr;
    sim::render::Artwork artwork;

    Cockpit() {
        host.load_module(sim::testing::module_path("qz730sys"));
        host.install_gauge("qz730sys", "hsi", "1");
        host.install_gauge("qz730sys", "msu", "");
        ins = &host.install_gauge("qz730sys", "ins", "");
        host.aircraft().set("PLANE LATITUDE", 0, "degrees", 47.5083);
        host.aircraft().set("PLANE LONGITUDE", 0, "degrees", -122.305);
        host.run_ticks(20);
    }
};

void InsGaugeRender(benchmark::State& state) {
    Cockpit c;
    // The first picture loads the bitmaps; the frames measured draw from them.
    if (!sim::render::render_gauge(*c.ins, c.artwork).missing.empty()) {
        state.SkipWithError("the artwork is not built (qz730_artwork)");
        return;
    }
    for (auto _ : state) {
        sim::render::RenderResult r = sim::render::render_gauge(*c.ins, c.artwork);
        benchmark::DoNotOptimize(r.image.surface());
    }
}
BENCHMARK(InsGaugeRender)->Unit(benchmark::kMicrosecond);

void InsGaugeRenderAtNight(benchmark::State& state) {
    Cockpit c;
    sim::render::render_gauge(*c.ins, c.artwork);
    for (auto _ : state) {
        sim::render::RenderResult r = sim::render::render_gauge(*c.ins, c.artwork, sim::render::RenderOptions{0.3});
        benchmark::DoNotOptimize(r.image.surface());
    }
}
BENCHMARK(InsGaugeRenderAtNight)->Unit(benchmark::kMicrosecond);

void PanelSheetRender(benchmark::State& state) {
    Cockpit c;
    sim::render::render_panel(c.host, c.artwork);
    for (auto _ : state) {
        sim::render::RenderResult r = sim::render::render_panel(c.host, c.artwork);
        benchmark::DoNotOptimize(r.image.surface());
    }
}
BENCHMARK(PanelSheetRender)->Unit(benchmark::kMicrosecond);

// A snapshot file of the panel sheet, as the render command writes it (the sheet drawn once).
void PanelSheetPng(benchmark::State& state) {
    Cockpit c;
    const sim::render::RenderResult r = sim::render::render_panel(c.host, c.artwork);
    const std::string file = (std::filesystem::current_path() / "sheet.png").string();
    for (auto _ : state) {
        if (!r.image.write_png(file)) {
            state.SkipWithError("the picture could not be written");
            return;
        }
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file));
}
BENCHMARK(PanelSheetPng)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
