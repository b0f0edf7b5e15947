// The lateral step: the host's lateral holds kept consistent with the lateral source of the tick, and INS
// heading coupling, in which the host heading hold flies the INS heading command.
#include "qz730sys/autopilot/ap_host.h"
#include "qz730sys/autopilot/ap_steps.h"
#include "qz730sys/host/panel_host.h"

namespace qz730 {

namespace {

constexpr int kCoupled = 5;
constexpr int kReleaseCountdown = 4;
constexpr int kSourceGps = 2;
constexpr int kSourceIns = 3;
constexpr int kSourceNone = 4;

// Back to the crew's heading: the host heading bug takes the panel's.
void HostBugToPanelBug() { KeyEventValue(kKeyHeadingBugSet, CalcNumber(kReadHeadingBug)); }

void Uncouple() {
    InsCoupling = kReleaseCountdown;
    Calc(kUsingInsHeadingOff);
}

}  // namespace

void LateralStep(const InsState& ins) {
    const bool nav = VarValue(kTokenNavHold) > 0;
    const bool heading = VarValue(kTokenHeadingHold) > 0;
    const bool glideslope = VarValue(kTokenGlideslopeHold) > 0;
    const bool approach = VarValue(kTokenApproachHold) > 0;

    // Leaving the autoland's rudder steering.
    if (RolloutSteering != 0) {
        RolloutSteering = 0;
        if (AutoCoordWasOn != 0) KeyEvent(kKeyAutoCoordOn, 1);
    }

    // A glideslope hold belongs to an approach.
    if (glideslope && nav && !approach) {
        KeyEvent(kKeyAprHoldOff, 0);
        KeyEvent(kKeyNavHoldOn, 1);
    }

    // The host's GPS-drives-NAV1 switch follows a GPS selection.
    const bool gps_wanted = ApNavSource == kSourceGps;
    const bool gps_driving = VarValue(kTokenGpsDrivesNav1) != 0;
    if (gps_wanted != gps_driving) KeyEvent(kKeyToggleGpsDrivesNav1, 0);

    if (InsCoupling == kCoupled && ApNavSource != kSourceIns) {
        // The INS is no longer the source: the heading hold goes, and outside an approach the NAV hold
        // takes the new source, or goes too when there is none.
        HostBugToPanelBug();
        Uncouple();
        KeyEvent(kKeyHdgHoldOff, 0);
        if (!approach) {
            if (ApNavSource == kSourceNone) {
                KeyEvent(kKeyNavHoldOff, 0);
            } else {
                KeyEvent(kKeyNavHoldOn, 1);
            }
        }
    } else if (nav && ApNavSource >= kSourceIns) {
        // The host NAV hold cannot follow the INS or nothing; with the INS selected the NAV button
        // couples and uncouples the heading hold instead.
        KeyEvent(kKeyNavHoldOff, 0);
        if (ApNavSource == kSourceIns) {
            if (InsCoupling == kCoupled) {
                Uncouple();
                KeyEvent(kKeyHdgHoldOff, 0);
            } else {
                InsCoupling = kCoupled;
                Calc(kUsingInsHeadingOn);
                KeyEvent(kKeyHdgHoldOn, 1);
            }
        }
    } else if (InsCoupling == kCoupled && !heading) {
        // The heading button while coupled: heading select on the crew's heading.
        HostBugToPanelBug();
        Uncouple();
        KeyEvent(kKeyHdgHoldOn, 1);
    }

    if (InsCoupling == kCoupled) {
        KeyEventValue(kKeyHeadingBugSet, ins.HeadingCommandMag);
    } else if (InsCoupling > 0) {
        InsCoupling -= 1;
    }
}

}  // namespace qz730
