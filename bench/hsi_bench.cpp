// The hsi gauge's share of a frame on a GPS approach with a sink-rate warning: one pre-update (the module
// variable refresh, the heading bug, the HSI lighting, source and flags, one GPWS step) and one whole frame of
// one instrument (the pre-update, then every value and string callback of its chain, then the gpws light).
//
// The Module benchmarks run the module code alone: the gauge callbacks of the module linked into this
// program, with a small fixed panel function table that answers from arrays (no simulator behind it), and
// count the heap allocations made inside the measured loop. HostFrame runs a frame of two instruments and the
// gpws light in the simulator host, for comparison. Instructions: run HsiPreUpdateModule or HsiFrameModule
// under callgrind (valgrind --tool=callgrind --toggle-collect='qz730::HsiGaugeCallback*').
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>

#include "bench/allocation_count.h"
#include "bench/work_folder.h"
#include "qz730sys/gpws/gpws.h"
#include "qz730sys/host/panel_host.h"
#include "qz730sys/module/gauge_table.h"
#include "qz730sys/module/module_state.h"
#include "sim/host.h"
#include "sim/testing/fixture.h"

namespace {

using namespace qz730;

std::array<double, kTokenCount> g_tokens{};

struct Answer {
    const char* code;
    double value;
};
// The panel: GPS on the captain's selector, lights on at night, decision height 200 ft, bug at 095.
const Answer kAnswers[] = {
    {"(L:HSI_ALTN_1, bool)", 0},       {"(L:HSI_ALTN_2, bool)", 0},  {"(L:NAV_MODE_CAPT, number)", 2},
    {"(L:NAV_MODE_FO, number)", 0},    {"(L:HEADING_BUG, number)", 95},
    {"(L:INS_LITE,bool) (E:TIME OF DAY, enum) 1 != &&", 1},          {"(L:DH HEIGHT, feet)", 200},
};

double AnswerFor(const char* code) {
    for (const Answer& a : kAnswers) {
        if (std::strcmp(a.code, code) == 0) return a.value;
    }
    return 0.0;
}

void LookupVar(panel::SimVar* var) {
    if (var == nullptr || var->token < 0 || var->token >= kTokenCount) return;
    var->previous = var->value;
    const double v = g_tokens[static_cast<std::size_t>(var->token)];
    if (var->token == 43 || var->token == 52 || var->token == 831) {
        var->value.integer = static_cast<std::int32_t>(v);
    } else {
        var->value.number = v;
    }
}

std::int32_t ExecuteCalculatorCode(const char* code, double* number, std::int32_t* integer, const char** text) {
    const double v = AnswerFor(code);
    if (number) *number = v;
    if (integer) *integer = static_cast<std::int32_t>(v);
    if (text) *text = "";
    return 1;
}

std::int32_t TriggerKeyEvent(std::uint32_t, std::int32_t) { return 1; }

panel::PanelFunctions g_table = [] {
    panel::PanelFunctions t{};
    t.lookup_var = &LookupVar;
    t.trigger_key_event = &TriggerKeyEvent;
    t.execute_calculator_code = &ExecuteCalculatorCode;
    return t;
}();

// 300 m on a GPS approach, sinking at 4000 / 256 m/s: the sink-rate warning runs with everything else.
void Approach() {
    g_tokens.fill(0.0);
    g_tokens[81] = 95.0;
    g_tokens[86] = 113.0;
    g_tokens[107] = 95.0;
    g_tokens[755] = 1.0;
    g_tokens[49] = 1.0;
    g_tokens[44] = 1.0;
    g_tokens[43] = 1.0;
    g_tokens[45] = 100.0;
    g_tokens[831] = 4.0;
    g_tokens[838] = 1.7;
    g_tokens[835] = 15000.0;
    g_tokens[837] = 120.0;
    g_tokens[832] = 75.0;
    g_tokens[614] = 300.0;
    g_tokens[73] = 400.0;
    g_tokens[65] = -4000.0;
    g_tokens[61] = 150.0;
    g_tokens[64] = 0.23 * 20480;
    g_tokens[329] = 8000.0;
    g_tokens[1] = 1000.0;
    Simulation.SimLive = 1;
}

// The module's own hsi header and element records, set up as one captain's instance.
panel::GaugeHeader& Instrument() {
    static panel::GaugeHeader header = [] {
        panel::GaugeHeader h = HsiGauge;
        h.parameters = "1";
        return h;
    }();
    for (panel::Element* e = header.elements[0]; e != nullptr; e = e->next ? e->next[0] : nullptr) e->gauge = &header;
    return header;
}

double DrawChain(panel::GaugeHeader& gauge) {
    double sum = 0.0;
    for (panel::Element* e = gauge.elements[0]; e != nullptr; e = e->next ? e->next[0] : nullptr) {
        if (e->image_flags & panel::kImageHidden) continue;
        switch (e->kind) {
            case panel::ElementKind::Icon: sum += panel::element_as<panel::IconElement>(e)->value(e); break;
            case panel::ElementKind::Needle: sum += panel::element_as<panel::NeedleElement>(e)->value(e); break;
            case panel::ElementKind::Slider: sum += panel::element_as<panel::SliderElement>(e)->y_value(e); break;
            case panel::ElementKind::Sprite: {
                auto* sprite = panel::element_as<panel::SpriteElement>(e);
                sum += sprite->x_value(e) + sprite->rotation(e);
                break;
            }
            case panel::ElementKind::String: sum += panel::element_as<panel::StringElement>(e)->callback(e); break;
            default: break;
        }
    }
    return sum;
}

template <bool WholeFrame>
void Module(benchmark::State& state) {
    ImportTable.panels.table = &g_table;
    Approach();
    panel::GaugeHeader& hsi = Instrument();
    panel::GaugeHeader gpws = GpwsGauge;
    std::uint64_t allocations = 0;
    std::size_t frames = 0;
    for (auto _ : state) {
        const std::uint64_t before = qz730::bench::allocations();
        hsi.callback(&hsi, panel::kServicePreUpdate, 0);
        if (WholeFrame) {
            benchmark::DoNotOptimize(DrawChain(hsi));
            gpws.callback(&gpws, panel::kServicePreDraw, 0);
        }
        allocations += qz730::bench::allocations() - before;
        g_tokens[1] += 1.0;
        ++frames;
    }
    if (GpwsMode != kGpwsSinkRate) state.SkipWithError("the sink-rate warning is not active");
    state.counters["allocations_per_frame"] = frames ? static_cast<double>(allocations) / static_cast<double>(frames) : 0.0;
    ImportTable.panels.table = nullptr;
}

void HsiPreUpdateModule(benchmark::State& state) { Module<false>(state); }
void HsiFrameModule(benchmark::State& state) { Module<true>(state); }
BENCHMARK(HsiPreUpdateModule);
BENCHMARK(HsiFrameModule);

// A frame of both instruments and the gpws light in the simulator host.
void HostFrame(benchmark::State& state) {
    const qz730::bench::OwnWorkingFolder folder("qz730-hsi-bench");
    sim::Host host;
    host.load_module(sim::testing::module_path("qz730sys"));
    host.install_gauge("qz730sys", "hsi", "1");
    host.install_gauge("qz730sys", "hsi", "2");
    host.install_gauge("qz730sys", "gpws", "");
    host.aircraft().set("SIM ON GROUND", 0);
    host.aircraft().set_token(614, 300);
    host.aircraft().set_token(65, -4000);
    host.aircraft().set_token(61, 150);
    std::size_t frames = 0;
    for (auto _ : state) {
        host.frame();
        // The host logs the calculator code of every frame; keep the log from growing.
        if (++frames % 256 == 0) host.log().clear();
    }
}
BENCHMARK(HostFrame);

}  // namespace

BENCHMARK_MAIN();
