// The radar's share of the systems timer (one weather sampling pass: two FSUIPC exchanges, 71 returns and 71
// smoothed cells) and one frame of the radar gauge (its pre-update and the 142 x 2 cell sprite callbacks with
// the rest of its elements). Heap allocations are counted over the timed loop.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "bench/allocation_count.h"
#include "bench/work_folder.h"
#include "platform/platform.h"
#include "qz730sys/module/module_state.h"
#include "qz730sys/radar/radar.h"
#include "sim/fsuipc_server.h"
#include "sim/host.h"
#include "sim/testing/fixture.h"
#include "sim/weather/weather_model.h"

namespace {

using namespace qz730;

constexpr double kLatitudeMetresPerDegree = 111130.555555;
constexpr double kLongitudeUnitsPerDegree = 781875100000.0;

// One sampling pass against a server with weather: a line of storms ahead over hills, every answer taken.
void WeatherSampleStepPass(benchmark::State& state) {
    // A server of its own, without a host's event log: only the exchange and the module's work are timed.
    sim::FsuipcServer server;
    server.set_present(true);
    sim::WeatherModel weather;
    weather.set_hills(200, 800, 25);
    weather.add_line({47.9, -122.3, 90, 60, 14, {11000, 6, 8, 7}}, 0.0);
    weather.add_cell({47.8, -122.2, 5, {12000, 8, 9, 9}}, 0.0);
    weather.attach(server, [] { return 0.0; });
    server.on_write = [&](std::uint32_t offset, std::uint32_t size) { weather.request_written(offset, size); };
    server.on_exchange = [&] { weather.exchange_started(); };

    static std::array<std::uint8_t, kFsuipcBlockSize> block{};
    FsuipcLink link;
    std::uint32_t result = 0;
    if (fsuipc_open(link, 0, block.data(), static_cast<std::uint32_t>(block.size()), &result) != 1) {
        state.SkipWithError("no FSUIPC link");
        return;
    }
    RadarState radar;
    radar.RangeSelector = kRange50;
    radar.RadarOn = 1;
    radar.RadarRange = 50;
    radar.AntennaTilt = -2;
    static SamplingState sampling;
    BeamInputs aircraft;
    aircraft.latitude = 47.5 * kLatitudeMetresPerDegree;
    aircraft.longitude = -122.3 * kLongitudeUnitsPerDegree;
    aircraft.altitude = 5000;
    aircraft.pitch = -2;
    aircraft.bank = 5;
    aircraft.heading = 10;
    for (int i = 0; i < 2 * kSampleCount; ++i) WeatherSampleStep(sampling, radar, link, aircraft);
    const std::uint64_t before = qz730::bench::allocations();
    std::uint64_t passes = 0;
    for (auto _ : state) {
        WeatherSampleStep(sampling, radar, link, aircraft);
        benchmark::DoNotOptimize(sampling.CellCode.data());
        ++passes;
    }
    state.counters["allocations_per_pass"] = static_cast<double>(qz730::bench::allocations() - before) / static_cast<double>(passes);
    state.counters["answers_per_pass"] = static_cast<double>(weather.answers()) / static_cast<double>(passes + 2 * kSampleCount);
    fsuipc_close(link);
}
BENCHMARK(WeatherSampleStepPass);

// One frame of a radar gauge installed in the host, range 50 with storms ahead: the gauge callback's
// pre-update and every element's callbacks, as the host draws them.
void RadarFrame(benchmark::State& state) {
    const qz730::bench::OwnWorkingFolder folder("qz730-radar-bench");
    sim::Host host;
    host.load_module(sim::testing::module_path("qz730sys"));
    host.install_gauge("qz730sys", "hsi", "1");
    sim::GaugeInstance& controls = host.install_gauge("qz730sys", "radar_controls", "");
    sim::GaugeInstance& radar = host.install_gauge("qz730sys", "radar", "");
    host.aircraft().set("PLANE ALTITUDE", 0, "meters", 5000);
    sim::WeatherModel& weather = sim::weather_model(host);
    weather.add_line({0.5, 0.0, 90, 60, 14, {11000, 6, 8, 7}}, 0.0);
    if (!host.mouse_press(controls, {57, 39})) {
        state.SkipWithError("no range 50 on the selector");
        return;
    }
    host.mouse_release(controls);
    host.run_ticks(2 * kSampleCount);
    host.log().clear();
    std::uint64_t sprites = 0;
    std::uint64_t allocations = 0;
    std::uint64_t sprite_allocations = 0;
    std::uint64_t frames = 0;
    for (auto _ : state) {
        const std::uint64_t before = qz730::bench::allocations();
        radar.header.callback(&radar.header, panel::kServicePreUpdate, 0);
        double sum = 0.0;
        for (sim::ElementState& e : radar.elements) {
            switch (e.element->kind) {
                case panel::ElementKind::Icon: {
                    auto* icon = panel::element_as<panel::IconElement>(e.element);
                    if (icon->value) sum += icon->value(e.element);
                    break;
                }
                case panel::ElementKind::Needle: {
                    auto* needle = panel::element_as<panel::NeedleElement>(e.element);
                    if (needle->value) sum += needle->value(e.element);
                    break;
                }
                case panel::ElementKind::Sprite: {
                    auto* sprite = panel::element_as<panel::SpriteElement>(e.element);
                    const std::uint64_t at = qz730::bench::allocations();
                    sum += sprite->x_value(e.element) + sprite->y_value(e.element);
                    sprite_allocations += qz730::bench::allocations() - at;
                    ++sprites;
                    break;
                }
                default: break;
            }
        }
        benchmark::DoNotOptimize(sum);
        allocations += qz730::bench::allocations() - before;
        // The host logs the pedestal-light calculator code of every frame; keep the log from growing.
        if (++frames % 1024 == 0) host.log().clear();
    }
    state.counters["sprites_per_frame"] = static_cast<double>(sprites) / static_cast<double>(frames);
    // The host's own share: it runs and logs the pedestal-light calculator code of the lighting callback.
    state.counters["allocations_per_frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
    state.counters["allocations_in_sprites"] = static_cast<double>(sprite_allocations) / static_cast<double>(frames);
}
BENCHMARK(RadarFrame);

}  // namespace

BENCHMARK_MAIN();
