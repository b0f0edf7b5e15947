// The host at work: one whole systems tick plus one frame with the INS navigating and both HSIs, the msu and
// the ins drawn; and the calculator's cached path (compiled once, variables resolved once) against the path
// of a first call (compiled afresh, every variable reached by name).
#include <benchmark/benchmark.h>

#include "bench/allocation_count.h"
#include "bench/work_folder.h"

#include "sim/host.h"
#include "sim/scenario.h"
#include "sim/testing/fixture.h"
#include "sim/testing/flight_setup.h"

namespace {

void HostTickAndFrame(benchmark::State& state) {
    const qz730::bench::OwnWorkingFolder folder("qz730-host-bench");
    sim::Host host;
    sim::ScenarioOptions options;
    options.module_dirs = {std::filesystem::path(sim::testing::module_path("qz730sys")).parent_path().string()};
    sim::ScenarioRunner runner(host, options);
    try {
        runner.run_text(sim::testing::ins_navigating_setup(), "setup");
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    host.run_ticks(100);
    const auto allocations = qz730::bench::allocations();
    for (auto _ : state) host.run_ticks(1);  // one 55 ms tick: the systems timer and one frame
    state.counters["gauges"] = static_cast<double>(host.gauges().size());
    state.counters["allocs_per_tick"] =
        static_cast<double>(qz730::bench::allocations() - allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(HostTickAndFrame);

// A program as the gauges run them: L:var and A:var reads and writes, arithmetic, a condition.
constexpr const char* kProgram =
    "(L:AUTOPILOT_SELECT, number) s0 2 > if{ l0 2 - (>L:AUTOPILOT_SELECT, number) } "
    "(A:PLANE ALTITUDE, feet) 100 / near (>L:ALT_HUNDREDS, number) (A:AUTOPILOT HEADING LOCK DIR, degrees) dnor";

void CalculatorCached(benchmark::State& state) {
    sim::Host host;
    host.set_lvar("AUTOPILOT_SELECT", 3);
    for (auto _ : state) benchmark::DoNotOptimize(host.calculator().run(kProgram, host.calculator_context()));
}
BENCHMARK(CalculatorCached);

void CalculatorUncached(benchmark::State& state) {
    sim::Host host;
    host.set_lvar("AUTOPILOT_SELECT", 3);
    for (auto _ : state) benchmark::DoNotOptimize(host.calculator().run_uncached(kProgram, host.calculator_context()));
}
BENCHMARK(CalculatorUncached);

// A program that only reads, as value callbacks run them: no event log line in either path.
constexpr const char* kReadingProgram =
    "(L:AUTOPILOT_SELECT, number) 2 > if{ (A:PLANE ALTITUDE, feet) 100 / near } els{ (A:AUTOPILOT HEADING LOCK DIR, degrees) dnor } "
    "(A:NAV OBS:1, degrees) + (P:SIMULATION RATE, number) *";

void CalculatorReadingCached(benchmark::State& state) {
    sim::Host host;
    host.set_lvar("AUTOPILOT_SELECT", 3);
    for (auto _ : state) benchmark::DoNotOptimize(host.calculator().run(kReadingProgram, host.calculator_context()));
}
BENCHMARK(CalculatorReadingCached);

void CalculatorReadingUncached(benchmark::State& state) {
    sim::Host host;
    host.set_lvar("AUTOPILOT_SELECT", 3);
    for (auto _ : state) benchmark::DoNotOptimize(host.calculator().run_uncached(kReadingProgram, host.calculator_context()));
}
BENCHMARK(CalculatorReadingUncached);

// What a gauge's call costs through the function table: the program, its event log line and the results.
void CalculatorThroughTheTable(benchmark::State& state) {
    sim::Host host;
    host.set_lvar("AUTOPILOT_SELECT", 3);
    double n = 0;
    std::int32_t i = 0;
    const char* text = nullptr;
    for (auto _ : state) benchmark::DoNotOptimize(host.functions().execute_calculator_code(kProgram, &n, &i, &text));
}
BENCHMARK(CalculatorThroughTheTable);

}  // namespace

BENCHMARK_MAIN();
