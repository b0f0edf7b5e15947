// One whole systems-timer tick with the autoland in its final descent and with control-wheel steering
// holding both axes; against the real host, and against a fixed-answer panel table that allocates nothing
// and costs next to nothing, so that what remains is the module's own work. Every run counts the heap
// allocations made per tick.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "bench/allocation_count.h"
#include "bench/work_folder.h"
#include "qz730sys/autopilot/autoland.h"
#include "qz730sys/autopilot/autopilot.h"
#include "qz730sys/host/panel_host.h"
#include "qz730sys/module/module_state.h"
#include "sim/host.h"

namespace {

using namespace qz730;

// ------------------------------------------------------------------ a panel table with fixed answers

struct Answer {
    const char* prefix;  // calculator code starting with this
    double value;
};

double g_tokens[kTokenCount];
const Answer* g_answers = nullptr;
std::size_t g_answer_count = 0;

void StubLookup(panel::SimVar* var) {
    if (var == nullptr || var->token < 0 || var->token >= kTokenCount) return;
    var->previous = var->value;
    if (var->token == 831 || var->token == 24 || var->token == 27) {
        var->value.integer = static_cast<std::int32_t>(g_tokens[var->token]);
    } else {
        var->value.number = g_tokens[var->token];
    }
}
std::int32_t StubKey(std::uint32_t, std::int32_t) { return 1; }
std::int32_t StubCalc(const char* code, double* number, std::int32_t* integer, const char**) {
    double v = 0.0;
    for (std::size_t i = 0; i < g_answer_count; ++i) {
        if (std::strncmp(code, g_answers[i].prefix, std::strlen(g_answers[i].prefix)) == 0) {
            v = g_answers[i].value;
            break;
        }
    }
    if (number) *number = v;
    if (integer) *integer = static_cast<std::int32_t>(v);
    return 1;
}

panel::PanelFunctions g_stub = [] {
    panel::PanelFunctions f{};
    f.lookup_var = &StubLookup;
    f.trigger_key_event = &StubKey;
    f.execute_calculator_code = &StubCalc;
    return f;
}();

// Final descent at 100 m on channel 3 with both flight directors, the host holding the localizer.
constexpr Answer kFinalAnswers[] = {
    {"(A:AUTOPILOT NAV SELECTED", 1}, {"(L:AUTOPILOT_SELECT", 3}, {"(L:AUTOLAND_MODE", 2},
    {"(L:FLIGHT DIRECTOR SWITCHES", 3}, {"(A:AUTOPILOT MAX BANK", 25}, {"(A:AIRSPEED TRUE", 140},
    {"(A:NAV radial error:1", 0.05}, {"(A:NAV localizer:1", 265}, {"(L:HEADING_BUG", 265},
};
// Channel 1, master off, yoke let go a little off centre: both axes held, a roll burst after every check.
constexpr Answer kCwsAnswers[] = {
    {"(A:AUTOPILOT NAV SELECTED", 1}, {"(L:AUTOPILOT_SELECT", 1}, {"(L:FLIGHT DIRECTOR SWITCHES", 1},
    {"(A:AUTOPILOT MAX BANK", 25}, {"(A:AIRSPEED TRUE", 250}, {"(A:YOKE X INIDICATOR", 0.1},
};

void StubFlight(bool final_descent) {
    std::memset(g_tokens, 0, sizeof g_tokens);
    g_tokens[753] = 1;
    g_tokens[123] = 1;
    g_tokens[61] = final_descent ? 140 : 250;
    g_tokens[551] = final_descent ? 236 : 422;
    g_tokens[65] = final_descent ? -900 : 0;
    g_tokens[73] = final_descent ? 130 : 3000;
    g_tokens[614] = final_descent ? 100 : 2900;
    g_tokens[74] = final_descent ? 430 : 9800;
    g_tokens[80] = 12;
    g_tokens[78] = -2;
    g_tokens[351] = 624;
    g_tokens[49] = g_tokens[44] = 1;
    g_tokens[41] = -12;
    if (final_descent) {
        g_tokens[103] = 1;
        g_tokens[108] = 1;
        g_tokens[112] = 1;
    }
    g_answers = final_descent ? kFinalAnswers : kCwsAnswers;
    g_answer_count = final_descent ? std::size(kFinalAnswers) : std::size(kCwsAnswers);
    ImportTable.panels.table = &g_stub;
    for (int t : {614, 329, 331, 831}) Refresh(t);  // the hsi pre-update's share
}

void TimerTick() { SystemsTimer(nullptr, 0, kSystemsTimerId, 0); }

void RunTicks(benchmark::State& state) {
    const long before = qz730::bench::allocations();
    for (auto _ : state) {
        TimerTick();
        benchmark::ClobberMemory();
    }
    state.counters["allocs/tick"] =
        benchmark::Counter(static_cast<double>(qz730::bench::allocations() - before) / static_cast<double>(state.iterations()));
}

void TimerTickAutolandFinalModuleOnly(benchmark::State& state) {
    Autoland = {};
    Cws = {};
    StubFlight(true);
    TimerTick();  // settle: the localizer hold taken over by heading once
    RunTicks(state);
    ImportTable.panels.table = nullptr;
}
BENCHMARK(TimerTickAutolandFinalModuleOnly);

void TimerTickCwsModuleOnly(benchmark::State& state) {
    Autoland = {};
    Cws = {};
    StubFlight(false);
    TimerTick();
    RunTicks(state);
    ImportTable.panels.table = nullptr;
}
BENCHMARK(TimerTickCwsModuleOnly);

// ------------------------------------------------------------------ the real host

void HostFlight(sim::Host& host, bool final_descent) {
    sim::Aircraft& a = host.aircraft();
    a.set("SIM ON GROUND", 0);
    a.set("AIRSPEED INDICATED", 0, "knots", final_descent ? 140 : 250);
    a.set("VELOCITY BODY Z", 0, "feet per second", final_descent ? 236 : 422);
    a.set("VERTICAL SPEED", 0, "feet per minute", final_descent ? -700 : 0);
    a.set("PLANE ALT ABOVE GROUND", 0, "meters", final_descent ? 100 : 2900);
    a.set("PLANE ALTITUDE", 0, "meters", final_descent ? 130 : 3000);
    a.set("PLANE BANK DEGREES", 0, "degrees", 12);
    a.set("PLANE PITCH DEGREES", 0, "degrees", -2);
    a.set("G FORCE", 1);
    a.set("NAV HAS NAV", 1, "bool", 1);
    a.set("NAV LOCALIZER", 1, "degrees", 265);
    a.set("NAV RADIAL ERROR", 1, "degrees", 0.05);
    if (final_descent) {
        a.set("AUTOPILOT MASTER", 1);
        a.set("AUTOPILOT ALTITUDE LOCK", 1);
        a.set("AUTOPILOT APPROACH HOLD", 1);
        host.set_lvar("AUTOLAND_MODE", 2);
        host.set_lvar("AUTOPILOT_SELECT", 3);
        host.set_lvar("FLIGHT DIRECTOR SWITCHES", 3);
    } else {
        host.set_lvar("AUTOPILOT_SELECT", 1);
        host.set_lvar("FLIGHT DIRECTOR SWITCHES", 1);
        a.set("YOKE X INIDICATOR", 0.1);
    }
    host.set_lvar("HEADING_BUG", 265);
    ImportTable.panels.table = &host.functions();
    for (int t : {614, 329, 331, 831}) Refresh(t);
}

void HostTicks(benchmark::State& state, bool final_descent) {
    Autoland = {};
    Cws = {};
    const qz730::bench::OwnWorkingFolder folder("qz730-autoland-bench");
    sim::Host host;
    HostFlight(host, final_descent);
    TimerTick();
    std::size_t ticks = 0;
    const long before = qz730::bench::allocations();
    for (auto _ : state) {
        TimerTick();
        // The host logs every calculator run and key event; keep its log from growing.
        if (++ticks % 1024 == 0) host.log().clear();
    }
    state.counters["allocs/tick"] =
        benchmark::Counter(static_cast<double>(qz730::bench::allocations() - before) / static_cast<double>(state.iterations()));
    ImportTable.panels.table = nullptr;
}

void TimerTickAutolandFinalWithHost(benchmark::State& state) { HostTicks(state, true); }
BENCHMARK(TimerTickAutolandFinalWithHost);
void TimerTickCwsWithHost(benchmark::State& state) { HostTicks(state, false); }
BENCHMARK(TimerTickCwsWithHost);

}  // namespace

BENCHMARK_MAIN();
