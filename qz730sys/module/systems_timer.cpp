#include <cstring>

#include "platform/platform.h"
#include "qz730sys/autopilot/autopilot.h"
#include "qz730sys/host/panel_host.h"
#include "qz730sys/ins/ins.h"
#include "qz730sys/module/module_state.h"
#include "qz730sys/radar/radar.h"
#include "qz730sys/wipers/wipers.h"

namespace qz730 {

SimulationState Simulation;

namespace {

// Byte offsets of the state words in the host globals block.
constexpr std::uint32_t kGlobalsStateWordA = 0xB20;
constexpr std::uint32_t kGlobalsPauseWord = 0x268;
constexpr std::uint32_t kGlobalsSlewWord = 0x5D4;
constexpr std::uint32_t kGlobalsStateWordD = 0xD48;

// The same words through FSUIPC, in the order they are queued.
constexpr std::uint32_t kFsuipcStateWordA = 0x0B20;
constexpr std::uint32_t kFsuipcStateWordD = 0x8320;
constexpr std::uint32_t kFsuipcPauseWord = 0x0264;
constexpr std::uint32_t kFsuipcSlewWord = 0x05DC;

// Refreshed every tick, in this order; token 60 twice.
constexpr std::array<int, 41> kTimerTokens{
    73, 753, 61, 60, 78, 80, 65, 120, 74, 108, 109, 112, 111, 105, 106, 49, 40, 50, 45, 81, 44,
    53, 41, 882, 848, 341, 64, 71, 72, 832, 343, 344, 82, 115, 123, 103, 60, 551, 351, 124, 104,
};
constexpr auto kTimerRecords = RecordsOf(kTimerTokens);

// Reads one word of the globals block; the export is looked up afresh for each word. A module without
// the export counts as absent for that word: the word keeps its value, and the answer is false.
bool ReadGlobalsWord(platform::Module* module, std::uint32_t offset, std::uint32_t* word) {
    const void* base = platform::find_export(module, kHostGlobalsExport);
    if (base == nullptr) return false;
    std::memcpy(word, static_cast<const std::uint8_t*>(base) + offset, 4);
    return true;
}

}  // namespace

void SimulationStateStep(SimulationState& sim, const Lifecycle& module, FsuipcLink& link) {
    if (module.HostGlobalsModule != nullptr) {
        ReadGlobalsWord(module.HostGlobalsModule, kGlobalsStateWordA, &sim.StateWordA);
        ReadGlobalsWord(module.HostGlobalsModule, kGlobalsPauseWord, &sim.PauseWord);
        ReadGlobalsWord(module.HostGlobalsModule, kGlobalsSlewWord, &sim.SlewWord);
        std::uint32_t d = 0;
        if (ReadGlobalsWord(module.HostGlobalsModule, kGlobalsStateWordD, &d)) sim.StateWordD = d & 0xF;
    } else if (module.FsuipcLinked != 0) {
        std::uint32_t result = 0;
        fsuipc_read(link, kFsuipcStateWordA, 4, &sim.StateWordA, &result);
        fsuipc_read(link, kFsuipcStateWordD, 4, &sim.StateWordD, &result);
        fsuipc_read(link, kFsuipcPauseWord, 4, &sim.PauseWord, &result);
        fsuipc_read(link, kFsuipcSlewWord, 4, &sim.SlewWord, &result);
        fsuipc_process(link, &result);
        // Shifted after every exchange, whether or not it delivered.
        sim.StateWordD >>= 1;
    } else {
        sim.StateWordA = 1;
        sim.StateWordD = 1;
        sim.PauseWord = 0;
        sim.SlewWord = 0;
    }
    sim.SimLive = (sim.StateWordD != 2 && sim.StateWordA == 1 && sim.PauseWord == 0 && sim.SlewWord == 0) ? 1 : 0;
}

void SystemsTimer(platform::Window*, std::uint32_t, std::uintptr_t, std::uint32_t) {
    SimulationStateStep(Simulation, Module, Fsuipc);
    Refresh(kTimerRecords);
    BankLimitStep();
    if (Module.FsuipcLinked != 0 && Radar.RadarOn != 0) WeatherStep();
    InsTimerSection();
    ApModeStep();
    WiperStep();
    AmbienceStep();
}

}  // namespace qz730
