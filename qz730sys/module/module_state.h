// Module-wide lifecycle and simulation state.
#pragma once

#include <array>
#include <cstdint>

#include "panel/panel.h"
#include "qz730sys/host/fsuipc.h"

namespace platform {
struct Module;
}

namespace qz730 {

inline constexpr std::uint32_t kFsuipcBlockSize = 1280;
inline constexpr std::uintptr_t kSystemsTimerId = 60;
inline constexpr std::uint32_t kSystemsTimerPeriodMs = 55;
inline constexpr const char* kMainWindowClass = "FS2KMAIN";
inline constexpr const char* kHostGlobalsModuleName = "GLOBAL.DLL";
inline constexpr const char* kHostGlobalsExport = "Linkage";

struct Lifecycle {
    std::int32_t ConnectCount = 0;      // connect services minus disconnect services seen
    std::uint32_t OpenPanelSides = 0;   // 0 none, 1 captain, 2 first officer, 3 both
    int FsuipcLinked = 0;
    platform::Module* HostGlobalsModule = nullptr;
};

// Simulation state words and the live flag; they keep their values from tick to tick.
struct SimulationState {
    std::uint32_t StateWordA = 0;   // live needs 1
    std::uint32_t PauseWord = 0;    // live needs 0
    std::uint32_t SlewWord = 0;     // live needs 0
    std::uint32_t StateWordD = 0;   // live needs anything but 2
    int SimLive = 0;
};

extern Lifecycle Module;
extern SimulationState Simulation;
extern FsuipcLink Fsuipc;
extern std::array<std::uint8_t, kFsuipcBlockSize> FsuipcBlock;

// The panel sides after a panel open (service 16) or close (service 17) of one side.
std::uint32_t PanelSidesAfter(std::uint32_t sides, bool open, bool first_officer);
// The side a gauge's parameters string names: 2 and above is the first officer's, anything else the captain's.
bool IsFirstOfficerSide(const char* parameters);

// Step 1 of the systems timer: reads the state words from their first available source and sets SimLive.
void SimulationStateStep(SimulationState& sim, const Lifecycle& module, FsuipcLink& link);

// The systems timer callback.
void SystemsTimer(platform::Window* window, std::uint32_t message, std::uintptr_t timer_id, std::uint32_t time_ms);

// The hsi gauge callback: the module lifecycle.
void HsiGaugeCallback(panel::GaugeHeader* gauge, std::uint32_t service_id, std::uintptr_t extra_data);

}  // namespace qz730
