#include "platform/platform.h"
#include "qz730sys/autopilot/ap_host.h"
#include "qz730sys/autopilot/autopilot.h"
#include "qz730sys/gpws/gpws.h"
#include "qz730sys/host/panel_host.h"
#include "qz730sys/hsi/hsi.h"
#include "qz730sys/ins/ins.h"
#include "qz730sys/module/module_state.h"
#include "qz730sys/sound/sounds.h"

namespace qz730 {

Lifecycle Module;
FsuipcLink Fsuipc;
std::array<std::uint8_t, kFsuipcBlockSize> FsuipcBlock{};

namespace {

constexpr const char* kSetAltitudeSetting = "(A:Autopilot altitude lock var, feet) (>L:ALTITUDE_SETTING, feet)";
constexpr const char* kSetHeadingBug = "(A:Autopilot heading lock dir, degrees) (>L:HEADING_BUG, number)";
constexpr const char* kSetDecisionHeight = "200 (>L:DH HEIGHT, feet)";
constexpr const char* kSendAltitudeSetting = "(L:ALTITUDE_SETTING, feet) (>K:AP_ALT_VAR_SET_ENGLISH)";

constexpr std::uint32_t kAutothrottleArmEvent = 0x10144;
constexpr int kTokenAirspeedHold = 115;
constexpr int kTokenAutothrottleArmed = 123;
constexpr int kTokenHeadingLockDir = 107;

// Refreshed by every hsi pre-update, in this order.
constexpr std::array<int, 28> kPreUpdateTokens{
    81, 838, 848, 755, 49, 58, 43, 52, 831, 837, 835, 45, 54, 35, 32, 36, 44, 53, 107,
    65, 614, 331, 329, 61, 73, 1, 60, 86,
};
constexpr auto kPreUpdateRecords = RecordsOf(kPreUpdateTokens);

platform::Window* TimerWindow = nullptr;

void Connect(std::uintptr_t extra_data) {
    ClosureHistory.fill(0.0);
    Gpws.ClosureSumKnown = false;
    Module.HostGlobalsModule = platform::find_module(kHostGlobalsModuleName);
    if (Module.FsuipcLinked == 0) {
        std::uint32_t result = 0;
        if (fsuipc_open(Fsuipc, 0, FsuipcBlock.data(), kFsuipcBlockSize, &result)) Module.FsuipcLinked = 1;
    }
    // Without the main window there is nothing to hang the timer on; the systems then stand still until
    // the next first connect.
    TimerWindow = platform::find_window(kMainWindowClass);
    if (platform::set_timer(TimerWindow, kSystemsTimerId, kSystemsTimerPeriodMs, &SystemsTimer) == 0) TimerWindow = nullptr;
    SoundsConnect(extra_data);
    InsConnect();
}

void Disconnect() {
    SoundsDisconnect();
    // Stop the timer on the window it was set on, so it never outlives the teardown.
    if (TimerWindow != nullptr) platform::kill_timer(TimerWindow, kSystemsTimerId);
    TimerWindow = nullptr;
    InsDisconnect();
    fsuipc_close(Fsuipc);
    Module.FsuipcLinked = 0;
}

void PreUpdate(panel::GaugeHeader* gauge) {
    Refresh(kPreUpdateRecords);
    // The bug follows the host autopilot heading unless the INS coupling holds it.
    const double bug = CalcNumber(kReadHeadingBug);
    if (bug != VarValue(kTokenHeadingLockDir) && InsCoupling == 0) Calc(kSetHeadingBug);
    HsiPreUpdate(gauge);
    // Every hsi instance runs this pre-update, but the GPWS steps once per frame: its history, blink
    // counter and terrain count count frames.
    if (FrameGateDue(GpwsGate, gauge)) GpwsUpdate();
}

void PostKill() {
    Refresh(kTokenAutothrottleArmed);
    Refresh(kTokenAirspeedHold);
    if (VarValue(kTokenAutothrottleArmed) != 0.0 && VarValue(kTokenAirspeedHold) == 0.0) KeyEvent(kAutothrottleArmEvent, 0);
    Calc(kSendAltitudeSetting);
}

}  // namespace

std::uint32_t PanelSidesAfter(std::uint32_t sides, bool open, bool first_officer) {
    if (open) {
        if (first_officer) return sides == 1 ? 3u : 2u;
        return sides == 2 ? 3u : 1u;
    }
    if (sides != 3) return 0;
    return first_officer ? 1u : 2u;
}

bool IsFirstOfficerSide(const char* parameters) {
    // The side is the integer value of the string, read as strtoll reads it in base 10 in the C locale the
    // module runs in: leading white space, an optional sign, then digits; empty or not a number counts as the
    // captain's. Only whether the value reaches 2 matters, so it is decided from the digits themselves and
    // never overflows: a negative value is the captain's, and a value of two or more significant digits,
    // however long, the first officer's. Run on every element callback of an hsi, so it is done by hand.
    if (parameters == nullptr) return false;
    // The panels' own "1" and "2" first.
    if (parameters[0] >= '1' && parameters[0] <= '9' && parameters[1] == '\0') return parameters[0] >= '2';
    const char* c = parameters;
    while (*c == ' ' || (*c >= '\t' && *c <= '\r')) ++c;
    if (*c == '-') return false;
    if (*c == '+') ++c;
    while (*c == '0') ++c;
    if (*c < '1' || *c > '9') return false;
    return *c >= '2' || (c[1] >= '0' && c[1] <= '9');
}

void HsiGaugeCallback(panel::GaugeHeader* gauge, std::uint32_t service_id, std::uintptr_t extra_data) {
    switch (service_id) {
        case panel::kServicePreInstall:
            Calc(kSetAltitudeSetting);
            Calc(kSetHeadingBug);
            Calc(kSetDecisionHeight);
            break;
        case panel::kServicePreUpdate:
            PreUpdate(gauge);
            break;
        case panel::kServicePostKill:
            PostKill();
            break;
        case panel::kServiceConnect:
            if (Module.ConnectCount == 0) Connect(extra_data);
            ++Module.ConnectCount;
            break;
        case panel::kServiceDisconnect:
            FrameGateRelease(GpwsGate, gauge);
            --Module.ConnectCount;
            if (Module.ConnectCount == 0) Disconnect();
            break;
        case panel::kServicePanelOpen:
        case panel::kServicePanelClose:
            Module.OpenPanelSides = PanelSidesAfter(Module.OpenPanelSides, service_id == panel::kServicePanelOpen,
                                                    IsFirstOfficerSide(gauge ? gauge->parameters : nullptr));
            break;
        default:
            break;
    }
}

}  // namespace qz730
