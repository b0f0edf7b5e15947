// One whole systems-timer tick in cruise with the autopilot coupled to the INS, altitude capture armed and
// speed on pitch: every step of the mode logic that runs in flight, the INS pass and the rest of the timer.
//
// ModuleTick runs the module code alone: the timer callback of the module linked into this program, with a
// small fixed panel function table that answers from arrays (no simulator behind it), and counts the heap
// allocations made inside the ticks. HostTick runs the same tick in the simulator host, frame included, for
// comparison. Instructions per tick: run ModuleTick under callgrind, collecting only inside the timer
// callback, and divide by the calls of SystemsTimer:
//   valgrind --tool=callgrind --toggle-collect='qz730::SystemsTimer*'
//       bench/autopilot_bench --benchmark_filter=ModuleTick --benchmark_min_time=0.2
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <new>

#include "bench/allocation_count.h"
#include "bench/work_folder.h"
#include "qz730sys/autopilot/ap_host.h"
#include "qz730sys/autopilot/autopilot.h"
#include "qz730sys/host/panel_host.h"
#include "qz730sys/ins/ins.h"
#include "qz730sys/module/module_state.h"
#include "sim/host.h"
#include "sim/testing/fixture.h"

namespace {

using namespace qz730;

// ------------------------------------------------------------------------------ a fixed panel table

std::array<double, kTokenCount> g_tokens{};
std::uint64_t g_key_events = 0;

struct Answer {
    const char* code;
    double value;
};
// What the panel and the aircraft show in cruise: channel 1 engaged, INS selected and coupled, speed on
// pitch at 280 kt climbing to 35000 ft with capture armed.
const Answer kAnswers[] = {
    {kReadMaxBank, 25},          {kReadTrueAirspeed, 250},    {"(P:SIMULATION RATE, number)", 1},
    {kReadNavSelected, 1},       {kReadApSelect, 1},          {kReadAutolandMode, 0},
    {kReadVorSelect, 0},         {kReadFlightDirectors, 3},   {kReadNavModeCapt, 1},
    {kReadNavModeFo, 0},         {kReadHeadingBug, 10},       {kReadPitchMode, 2},
    {kReadAltitudeArm, 1},       {kReadAltitudeSetting, 35000}, {kReadPitchHoldAirspeed, 280},
    {kReadPitchHoldMach, 0.78},  {kReadVorMode, 0},           {kReadLocalizerMode, 0},
    {kReadGlideslopeMode, 0},    {kReadRadialError1, 2},      {kReadGlideslopeError1, 1},
};

// The module passes its named constants, so most strings are found by their address.
double AnswerFor(const char* code) {
    for (const Answer& a : kAnswers) {
        if (a.code == code) return a.value;
    }
    for (const Answer& a : kAnswers) {
        if (std::strcmp(a.code, code) == 0) return a.value;
    }
    return 0.0;
}

void LookupVar(panel::SimVar* var) {
    if (var == nullptr || var->token < 0 || var->token >= kTokenCount) return;
    var->previous = var->value;
    const double v = g_tokens[static_cast<std::size_t>(var->token)];
    if (var->token == kTokenNav1Frequency || var->token == kTokenNav2Frequency || var->token == kTokenGpsFlags) {
        var->value.integer = static_cast<std::int32_t>(v);
    } else {
        var->value.number = v;
    }
}

std::int32_t TriggerKeyEvent(std::uint32_t, std::int32_t) {
    ++g_key_events;
    return 1;
}

std::int32_t ExecuteCalculatorCode(const char* code, double* number, std::int32_t* integer, const char** text) {
    const double v = AnswerFor(code);
    if (number) *number = v;
    if (integer) *integer = static_cast<std::int32_t>(v);
    if (text) *text = "";
    return 1;
}

panel::PanelFunctions g_table = [] {
    panel::PanelFunctions t{};
    t.lookup_var = &LookupVar;
    t.trigger_key_event = &TriggerKeyEvent;
    t.execute_calculator_code = &ExecuteCalculatorCode;
    return t;
}();

void Cruise() {
    g_tokens.fill(0.0);
    g_tokens[kTokenApMaster] = 1;
    g_tokens[kTokenHeadingHold] = 1;
    g_tokens[kTokenAltitudeHold] = 1;
    g_tokens[kTokenAltitudeTarget] = 35000;
    g_tokens[kTokenVsTarget] = 1500;
    g_tokens[kTokenThrottleArmed] = 1;
    g_tokens[kTokenIndicatedAirspeed] = 284;
    g_tokens[kTokenMachX20480] = 0.74 * 20480;
    g_tokens[kTokenVerticalSpeed] = 1500 * kVerticalSpeedPerFpm;
    g_tokens[kTokenIndicatedAltitude] = 30000;
    g_tokens[73] = 30000 * 0.3048;
    g_tokens[753] = 1;                                  // INS power
    g_tokens[551] = 800;                                // forward speed, ft/s
    g_tokens[557] = 43200;                              // time of day
    g_tokens[71] = 47.6 * kLatitudeMetresPerDegree;
    g_tokens[72] = -122.29 * kLongitudeUnitsPerDegree;
    g_tokens[832] = 240;
    g_tokens[341] = -40;
    g_tokens[351] = 624;
    g_tokens[kTokenNav1Frequency] = 11030;
    g_tokens[kTokenNav1Signal] = 1;

    Ins = InsState{};
    Ins.Waypoint[0] = Position{47.5083 * kLatitudeMetresPerDegree, -122.305 * kLongitudeUnitsPerDegree};
    Ins.Waypoint[1] = Position{47.8417 * kLatitudeMetresPerDegree, -122.305 * kLongitudeUnitsPerDegree};
    Ins.Waypoint[2] = Position{48.0083 * kLatitudeMetresPerDegree, -122.055 * kLongitudeUnitsPerDegree};
    InsCoupling = 5;
    Module.OpenPanelSides = 3;
}

void ModuleTick(benchmark::State& state) {
    ::ImportTable.panels.table = &g_table;
    Cruise();
    // One tick first, so that everything the tick touches has been reached once.
    SystemsTimer(nullptr, 0, kSystemsTimerId, 0);
    std::uint64_t allocations = 0;
    std::uint64_t ticks = 0;
    for (auto _ : state) {
        const std::uint64_t before = qz730::bench::allocations();
        SystemsTimer(nullptr, 0, kSystemsTimerId, 0);
        allocations += qz730::bench::allocations() - before;
        // Time runs on: a new trend sample (and a speed adjustment) once a second.
        g_tokens[557] += 0.055;
        ++ticks;
    }
    state.counters["allocations_per_tick"] = static_cast<double>(allocations) / static_cast<double>(ticks);
    state.counters["key_events_per_tick"] = static_cast<double>(g_key_events) / static_cast<double>(ticks + 1);
    ::ImportTable.panels.table = nullptr;
}
BENCHMARK(ModuleTick);

// The same cruise in the simulator host: one host step of 55 ms, with the systems timer and one frame of
// the captain's hsi. Most of the time is the host's (calculator, event log).
void HostTick(benchmark::State& state) {
    const qz730::bench::OwnWorkingFolder folder("qz730-autopilot-bench");
    sim::Host host;
    host.load_module(sim::testing::module_path("qz730sys"));
    host.install_gauge("qz730sys", "hsi", "1");
    sim::Aircraft& a = host.aircraft();
    a.set("SIM ON GROUND", 0);
    a.set("AUTOPILOT MASTER", 1);
    a.set("AUTOPILOT HEADING LOCK", 1);
    a.set("AUTOPILOT ALTITUDE LOCK", 1);
    a.set("AUTOPILOT ALTITUDE LOCK VAR", 0, "feet", 35000);
    a.set("AUTOPILOT VERTICAL HOLD VAR", 0, "feet per minute", 1500);
    a.set("AIRSPEED INDICATED", 0, "knots", 284);
    a.set("VERTICAL SPEED", 0, "feet per minute", 1500);
    a.set("INDICATED ALTITUDE", 0, "feet", 30000);
    a.set("AIRSPEED TRUE", 0, "knots", 250);
    host.set_lvar("AUTOPILOT_SELECT", 1);
    host.set_lvar("FLIGHT DIRECTOR SWITCHES", 3);
    host.set_lvar("NAV_MODE_CAPT", 1);
    host.set_lvar("AP_PITCH_MODE", 2);
    host.set_lvar("ALTITUDE_HOLD_ARM", 1);
    host.set_lvar("ALTITUDE_SETTING", 35000);
    host.set_lvar("PITCH_HOLD_AIRSPEED", 280);
    std::size_t n = 0;
    for (auto _ : state) {
        host.run_ticks(1);
        if (++n % 1024 == 0) host.log().clear();
    }
}
BENCHMARK(HostTick);

}  // namespace

BENCHMARK_MAIN();
