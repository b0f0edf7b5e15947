// One host step of the aircraft model on an ILS approach with both receivers tuned and a GPS leg: the model
// alone (state, inputs, guidance), and the host's step of it, which reads the holds, controls and tuning
// from the host's variables and publishes the aircraft, the receivers and the GPS. Heap allocations per step.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "bench/allocation_count.h"
#include "sim/aircraft/host_aircraft.h"
#include "sim/host.h"
#include "sim/scenario.h"

namespace {

constexpr double kDt = 0.055;
constexpr const char* kApproach =
    "station ils ISEA 110.30 47.45 -122.3 100 360\n"
    "station vor SEA 116.80 47.6 -122.3 100\n"
    "tune 1 110.30 360\n"
    "tune 2 116.80 180\n"
    "gps leg 47.3 -122.3 47.45 -122.3\n"
    "terrain flat 50\n"
    "terrain ridge 47.4 -122.2 0 300 2000\n"
    "aircraft at 47.38 -122.3 2000 360 140\n"
    "aircraft gear down\n"
    "aircraft flaps 16384\n"
    "aircraft turbulence 0.3 1\n"
    "aircraft on\n"
    "calc \"1 (>K:AP_MASTER)\"\n"
    "calc \"1 (>K:AP_APR_HOLD_ON)\"\n"
    "avar \"AUTOPILOT AIRSPEED HOLD\" 1\n";

void prepare(sim::Host& host) {
    sim::ScenarioRunner runner(host);
    runner.run_text(kApproach, "bench");
    host.run_ms(550);
}

void BM_ModelStep(benchmark::State& state) {
    sim::Host host;
    prepare(host);
    auto& room = sim::aircraft::host_aircraft(host);
    sim::aircraft::State s = room.state();
    sim::aircraft::Inputs in;
    in.master = in.approach_hold = in.glideslope_hold = in.airspeed_hold = true;
    in.airspeed_target_kt = 140;
    in.max_bank_deg = 25;
    sim::aircraft::Tuning tuning;
    tuning.frequency[0] = 11030;
    const sim::aircraft::World world{&room.terrain(), &room.radios().stations};
    const sim::aircraft::State start = s;
    const long before = qz730::bench::allocations();
    long steps = 0;
    for (auto _ : state) {
        if (++steps % 1000 == 0) s = start;  // stay on the approach
        const auto g = sim::aircraft::select_guidance(in, room.radios());
        benchmark::DoNotOptimize(sim::aircraft::step(s, in, g, room.turbulence(), world, kDt));
        room.radios().update(tuning.frequency, tuning.obs_mag, s.latitude, s.longitude, s.altitude_m, kDt);
    }
    state.counters["allocs/step"] =
        benchmark::Counter(static_cast<double>(qz730::bench::allocations() - before) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_ModelStep);

void BM_HostStep(benchmark::State& state) {
    sim::Host host;
    prepare(host);
    auto& room = sim::aircraft::host_aircraft(host);
    const sim::aircraft::State start = room.state();
    const long before = qz730::bench::allocations();
    long steps = 0;
    for (auto _ : state) {
        if (++steps % 1000 == 0) room.state() = start;
        room.step(kDt);
    }
    state.counters["allocs/step"] =
        benchmark::Counter(static_cast<double>(qz730::bench::allocations() - before) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_HostStep);

}  // namespace

BENCHMARK_MAIN();
