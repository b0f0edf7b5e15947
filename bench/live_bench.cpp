// The live cockpit's costs: one frame's pictures as the cockpit sends them (the changed rectangles of the
// changed gauges) in cruise and on the approach with the wipers running, every gauge open; the worst
// frame, every gauge drawn and sent whole; drawing and encoding every gauge from scratch with the PNG
// writers (ours and cairo's), for comparison; and one tick of the host thread with everything it sends
// out (the host, the changed pictures, the sound mix, the status). At 1x a tick comes every 55 ms: its
// time over 55 ms is the share of one core.
#include <benchmark/benchmark.h>

#include <map>

#include "bench/allocation_count.h"
#include "bench/work_folder.h"
#include "sim/host.h"
#include "sim/live/cockpit.h"
#include "sim/live/outbox.h"
#include "sim/live/picture.h"
#include "sim/render/renderer.h"
#include "sim/testing/fixture.h"

namespace {

// Counts what would go out.
class CountingOutbox final : public sim::live::Outbox {
public:
    void broadcast(sim::live::Outgoing m) override {
        bytes += m.data->size();
        pictures += m.kind == sim::live::Outgoing::Kind::Picture;
    }
    void send_to(std::uint64_t, sim::live::Outgoing m) override { bytes += m.data->size(); }
    void set_state(const std::string&, sim::live::Outgoing m) override { bytes += m.data->size(); }
    void clear_state() override {}
    std::size_t bytes = 0;
    std::size_t pictures = 0;
};


struct Live {
    qz730::bench::OwnWorkingFolder scratch{"qz730-live-bench"};
    CountingOutbox out;
    sim::live::Cockpit cockpit;
    explicit Live(const char* start, bool wipers = false)
        : cockpit([&] {
              sim::live::CockpitOptions o;
              o.module_dirs = {QZ730_MODULE_DIR};
              o.start = start;
              o.paced = false;
              return o;
          }(), out) {
        cockpit.begin();
        if (wipers) {
            // Power on, the wiper switch two steps up: the blades sweep. The wiper gauge shows a blade only
            // while one side's panel alone is open: the first officer's HSI is closed, the captain's blade runs.
            cockpit.receive(1, "set power 1");
            if (sim::GaugeInstance* fo = cockpit.host()->find_gauge("hsi#2")) cockpit.host()->close_panel(*fo);
            for (int i = 0; i < 2; ++i) {
                cockpit.receive(1, "press wiperswitch#1 94 57");
                cockpit.receive(1, "release wiperswitch#1");
            }
        }
        for (int i = 0; i < 40; ++i) cockpit.step();
    }
};

// One frame of pictures as the cockpit sends them: after a tick of the host (not timed), what changed is
// drawn and encoded.
void Frame(benchmark::State& state, const char* start, bool wipers) {
    Live live(start, wipers);
    sim::Host& host = *live.cockpit.host();
    std::size_t bytes = 0, pictures = 0;
    for (auto _ : state) {
        state.PauseTiming();
        host.run_ticks(1);
        const std::size_t b0 = live.out.bytes, p0 = live.out.pictures;
        state.ResumeTiming();
        live.cockpit.draw_pictures();
        bytes += live.out.bytes - b0;
        pictures += live.out.pictures - p0;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["bytes"] = static_cast<double>(bytes) / n;
    state.counters["pictures"] = static_cast<double>(pictures) / n;
}
// The same frames every run (the flight goes on from frame to frame): 400 ticks, 22 s of flight.
constexpr int kFrames = 400;
BENCHMARK_CAPTURE(Frame, cruise, "cruise", false)->Unit(benchmark::kMicrosecond)->Iterations(kFrames);
BENCHMARK_CAPTURE(Frame, cruise_wipers, "cruise", true)->Unit(benchmark::kMicrosecond)->Iterations(kFrames);
BENCHMARK_CAPTURE(Frame, approach_wipers, "ils_12nm", true)->Unit(benchmark::kMicrosecond)->Iterations(kFrames);

// The worst frame: every gauge drawn from scratch and sent whole (a page that connects, the panel's light
// changing).
void FrameEverythingChanged(benchmark::State& state) {
    Live live("ils_12nm", true);
    std::size_t bytes = 0;
    for (auto _ : state) {
        live.cockpit.invalidate_pictures();
        const std::size_t b0 = live.out.bytes;
        live.cockpit.draw_pictures();
        bytes += live.out.bytes - b0;
    }
    state.counters["bytes"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}
BENCHMARK(FrameEverythingChanged)->Unit(benchmark::kMicrosecond);

template <bool kCairo>
void AllGaugesRenderAndEncode(benchmark::State& state) {
    Live live("cruise");
    sim::Host& host = *live.cockpit.host();
    sim::render::Artwork artwork;
    sim::live::PngEncoder encoder;
    std::string data;
    std::size_t bytes = 0;
    int pictures = 0;
    for (auto _ : state) {
        bytes = 0;
        pictures = 0;
        const sim::render::RenderOptions ro = sim::render::options_for(host);
        for (const auto& g : host.gauges()) {
            if (!g->panel_open) continue;
            sim::render::RenderResult r = sim::render::render_gauge(*g, artwork, ro);
            data.clear();
            if (kCairo) sim::live::encode_png_cairo(r.image.surface(), data);
            else encoder.encode(r.image.surface(), data);
            bytes += data.size();
            ++pictures;
        }
    }
    state.counters["pictures"] = pictures;
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK_TEMPLATE(AllGaugesRenderAndEncode, false)->Name("AllGaugesRenderAndEncode/fast_png")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(AllGaugesRenderAndEncode, true)->Name("AllGaugesRenderAndEncode/cairo_png")->Unit(benchmark::kMicrosecond);

// Render only, to separate drawing from encoding.
void AllGaugesRenderOnly(benchmark::State& state) {
    Live live("cruise");
    sim::Host& host = *live.cockpit.host();
    sim::render::Artwork artwork;
    for (auto _ : state) {
        const sim::render::RenderOptions ro = sim::render::options_for(host);
        for (const auto& g : host.gauges()) {
            if (!g->panel_open) continue;
            sim::render::RenderResult r = sim::render::render_gauge(*g, artwork, ro);
            benchmark::DoNotOptimize(r.image.surface());
        }
    }
}
BENCHMARK(AllGaugesRenderOnly)->Unit(benchmark::kMicrosecond);

// One tick of the host thread as it runs at 1x (pictures of the gauges that changed, sound, status).
void CockpitTick(benchmark::State& state) {
    Live live("cruise");
    // Buffers reach the size they keep within the first ticks after connect; from then on a tick allocates nothing.
    for (int i = 0; i < 200; ++i) live.cockpit.step();
    const std::size_t before = live.out.bytes;
    const std::uint64_t allocations = qz730::bench::allocations();
    for (auto _ : state) live.cockpit.step();
    state.counters["allocations_per_tick"] = static_cast<double>(qz730::bench::allocations() - allocations) / static_cast<double>(state.iterations());
    state.counters["bytes_per_tick"] = benchmark::Counter(static_cast<double>(live.out.bytes - before) / static_cast<double>(state.iterations()));
    state.counters["share_of_core_at_1x"] = benchmark::Counter(static_cast<double>(state.iterations()) * 0.055, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(CockpitTick)->Unit(benchmark::kMicrosecond);

void HostTickAlone(benchmark::State& state) {
    Live live("cruise");
    const std::uint64_t allocations = qz730::bench::allocations();
    for (auto _ : state) live.cockpit.host()->run_ticks(1);
    state.counters["allocations_per_tick"] = static_cast<double>(qz730::bench::allocations() - allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(HostTickAlone)->Unit(benchmark::kMicrosecond);
void PicturesAlone(benchmark::State& state) {
    Live live("ils_12nm", true);
    std::uint64_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        live.cockpit.host()->run_ticks(1);
        const std::uint64_t a = qz730::bench::allocations();
        state.ResumeTiming();
        live.cockpit.draw_pictures();
        n += qz730::bench::allocations() - a;
    }
    state.counters["allocations_per_frame"] = static_cast<double>(n) / static_cast<double>(state.iterations());
}
BENCHMARK(PicturesAlone)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
