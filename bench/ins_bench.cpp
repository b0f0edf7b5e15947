// The INS's share of the systems timer (one power step and one navigation step) and one frame of the ins
// gauge: its pre-update and the value callbacks of every element it shows.
#include <benchmark/benchmark.h>

#include "bench/work_folder.h"

#include "qz730sys/ins/ins_navigation.h"
#include "sim/host.h"
#include "sim/testing/fixture.h"

namespace {

using namespace qz730;

Position At(double lat, double lon) { return Position{lat * kLatitudeMetresPerDegree, lon * kLongitudeUnitsPerDegree}; }

// Cruising along a leg with a crosswind: every branch of the navigation step that runs in flight.
void InsPass(benchmark::State& state) {
    InsState ins;
    ins.Waypoint[0] = At(47.5083, -122.305);
    ins.Waypoint[1] = At(47.8417, -122.305);
    ins.Waypoint[2] = At(48.0083, -122.055);
    ins.AlignOffsets = {0.3, -0.2};
    ins.UpdateOffsets = {0.4, -0.1};
    PowerInputs power;
    power.power = 1.0;
    power.latitude = 47.6 * kLatitudeMetresPerDegree;
    power.longitude = -122.29 * kLongitudeUnitsPerDegree;
    power.forward_speed = 800.0;
    NavInputs nav;
    nav.ground_speed = 240.0;
    nav.temperature = -40.0;
    nav.mach = 0.78 * 20480;
    nav.wind_speed = 45.0;
    nav.wind_direction = 270.0;
    nav.magnetic_variation = 18.0;
    nav.heading = 5.0;
    nav.time_of_day = 43200.0;
    nav.tick = 100.0;
    for (auto _ : state) {
        InsPowerStep(ins, power);
        benchmark::DoNotOptimize(NavStep(ins, nav));
        nav.time_of_day += 0.055;
        nav.tick += 1.0;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(InsPass);

// One frame of an ins gauge installed in the host, the CDU lit on DIS/TIME: the gauge callback's pre-update
// and every shown element's value callback, as the host draws them.
void InsGaugeFrame(benchmark::State& state) {
    const qz730::bench::OwnWorkingFolder folder("qz730-ins-bench");
    sim::Host host;
    host.load_module(sim::testing::module_path("qz730sys"));
    sim::GaugeInstance& ins = host.install_gauge("qz730sys", "ins", "");
    host.set_lvar("PED_LITE", 1);
    host.aircraft().set("LIGHT PANEL", 1);
    if (!host.mouse_press(ins, {122, 232})) {
        state.SkipWithError("no DIS/TIME position on the data selector");
        return;
    }
    host.mouse_release(ins);
    std::size_t frames = 0;
    for (auto _ : state) {
        ins.header.callback(&ins.header, panel::kServicePreUpdate, 0);
        double sum = 0.0;
        for (sim::ElementState& e : ins.elements) {
            if (e.element->image_flags & panel::kImageHidden) continue;
            if (e.element->kind == panel::ElementKind::Icon) {
                auto* icon = panel::element_as<panel::IconElement>(e.element);
                if (icon->value) sum += icon->value(e.element);
            } else if (e.element->kind == panel::ElementKind::MovingImage) {
                auto* moving = panel::element_as<panel::MovingImageElement>(e.element);
                if (moving->x_value) sum += moving->x_value(e.element);
            }
        }
        benchmark::DoNotOptimize(sum);
        // The host logs the pedestal-light calculator code of every frame; keep the log from growing.
        if (++frames % 1024 == 0) host.log().clear();
    }
}
BENCHMARK(InsGaugeFrame);

}  // namespace

BENCHMARK_MAIN();
