// Which receiver the host autopilot follows, and which lateral source (receiver 1 or 2, GPS, INS) the
// autopilot works from this tick.
#include "qz730sys/autopilot/ap_host.h"
#include "qz730sys/autopilot/ap_steps.h"
#include "qz730sys/host/panel_host.h"
#include "qz730sys/ins/ins_tokens.h"
#include "qz730sys/module/module_state.h"

namespace qz730 {

namespace {

void SelectReceiver(ApTick& tick, int receiver) {
    tick.UseNav2 = receiver == 2 ? 1 : 0;
    KeyEvent(kKeyNavSelectSet, receiver);
}

}  // namespace

void ReceiverSelection(ApTick& tick) {
    tick.NavSelected = CalcInteger(kReadNavSelected);
    tick.UseNav2 = tick.NavSelected == 2 ? 1 : 0;
    tick.ApSelect = CalcInteger(kReadApSelect);
    tick.Autoland = CalcInteger(kReadAutolandMode);

    int vor_switch = 0;
    if (VarValue(kTokenApproachHold) > 0 || tick.Autoland != 0) {
        // The approach and the autoland follow the receiver the channel selects.
        Calc(kVorSelectAuto);
    } else {
        vor_switch = CalcInteger(kReadVorSelect);
    }
    tick.Fd = CalcInteger(kReadFlightDirectors);

    switch (vor_switch) {
        case 2:
            tick.UseNav2 = 1;
            if (tick.NavSelected != 2) KeyEvent(kKeyNavSelectSet, 2);
            break;
        case 1:
            tick.UseNav2 = 0;
            if (tick.NavSelected != 1) KeyEvent(kKeyNavSelectSet, 1);
            break;
        case 0: {
            // Automatic: the channel's receiver with the autopilot engaged; with it disengaged, the
            // receiver of the flight director of the only open cockpit side.
            const bool master = VarValue(kTokenApMaster) != 0;
            const std::uint32_t sides = Module.OpenPanelSides;
            const bool want_1 = master ? (tick.ApSelect == 1 || tick.ApSelect == 3)
                                       : ((tick.Fd & 1) != 0 && sides == 1);
            const bool want_2 = master ? (tick.ApSelect == 2 || tick.ApSelect == 4)
                                       : ((tick.Fd & 2) != 0 && sides == 2);
            if (tick.NavSelected != 1 && want_1) {
                SelectReceiver(tick, 1);
            } else if (tick.UseNav2 == 0 && want_2) {
                SelectReceiver(tick, 2);
            }
            break;
        }
        default:
            break;
    }
}

bool InsUsable(const InsState& ins, double power_input) {
    if (ins.NavState == 0) return false;
    if (power_input == 0.0 && ins.BatteryTicks == 0) return false;
    if (ins.AlertState >= 2) return false;
    return !IsEmpty(WaypointAt(ins, ins.FromWpt)) && !IsEmpty(WaypointAt(ins, ins.ToWpt));
}

void NavigationSource(const ApTick& tick, const InsState& ins) {
    int nav_mode = 0;
    if (VarValue(kTokenApproachHold) > 0) {
        // An approach is flown on the radios, whatever either side had selected.
        Calc(kNavModeCaptToVor);
        Calc(kNavModeFoToVor);
    } else {
        nav_mode = CalcInteger(tick.UseNav2 != 0 ? kReadNavModeFo : kReadNavModeCapt);
    }

    if (nav_mode == 1 && !InsUsable(ins, VarValue(kTokenInsPower))) {
        ApNavSource = 4;
    } else if (nav_mode == 2 && (VarInt(kTokenGpsFlags) & kGpsNavigationValid) == 0) {
        ApNavSource = 4;
    } else if (nav_mode == 0) {
        ApNavSource = tick.UseNav2;
    } else {
        // 1 INS gives 3, 2 GPS gives 2, 3 (receiver 2) gives 1. Selector values the panel does not define
        // go through the same rule (worked in 64 bits, so that no value overflows).
        ApNavSource = static_cast<int>(4 - static_cast<long long>(nav_mode));
    }
}

}  // namespace qz730
