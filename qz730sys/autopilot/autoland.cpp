// The automatic landing: armed by the panel during an approach, it keeps the host approach hold down to
// 121.5 m, flies the final descent itself (the host altitude hold as a vertical-speed hold, the localizer
// through the heading hold), flares below 22 m, steers with the rudder from 19 m, runs the rollout after
// touchdown and disengages the autopilot once the forward speed is below 135 ft/s.
#include "qz730sys/autopilot/autoland.h"

#include <cmath>

#include "qz730sys/autopilot/ap_host.h"
#include "qz730sys/autopilot/autoland_host.h"
#include "qz730sys/autopilot/autopilot.h"
#include "qz730sys/host/panel_host.h"
#include "qz730sys/ins/ins_tokens.h"

namespace qz730 {

AutolandState Autoland;

namespace {

// Calculator code.
constexpr const char* kAutolandOff = "0 (>L:AUTOLAND_MODE, enum)";
constexpr const char* kAutolandFinal = "2 (>L:AUTOLAND_MODE, enum)";
constexpr const char* kAutolandFlare = "3 (>L:AUTOLAND_MODE, enum)";
constexpr const char* kAutolandRollout = "4 (>L:AUTOLAND_MODE, enum)";
constexpr const char* kAtsWarningFlare = "3 (>L:ATS_WARNING_SET, enum)";
constexpr const char* kChannelOff = "0 (>L:AUTOPILOT_SELECT, number)";
constexpr const char* kRadialError1 = "(A:NAV radial error:1, degrees)";
constexpr const char* kRadialError2 = "(A:NAV radial error:2, degrees)";
constexpr const char* kAutoCoordination = "(A:AUTO COORDINATION, bool)";

// Rudder steering from 19 m to the stop: twice the error between the localizer course (plus the radial
// error, limited to 10 degrees) and the true heading, times a gain for the ground, a nose-down and a
// nose-up attitude.
constexpr const char* kRolloutSteering1 =
    "(A:NAV localizer:1, degrees) (A:NAV radial error:1, degrees) 10 min -10 max + (A:Plane heading degrees true, degrees) - 2 * 180 + dnor 180 - (A:SIM ON GROUND, bool) if{ (A:PLANE PITCH DEGREES, radians) 0 < if{ 1500 } els{ 700 } } els{ 3000 } *";
constexpr const char* kRolloutSteering2 =
    "(A:NAV localizer:2, degrees) (A:NAV radial error:2, degrees) 10 min -10 max + (A:Plane heading degrees true, degrees) - 2 * 180 + dnor 180 - (A:SIM ON GROUND, bool) if{ (A:PLANE PITCH DEGREES, radians) 0 < if{ 1500 } els{ 700 } } els{ 3000 } *";
// Heading steering in the final descent: the localizer course and variation, four times the radial error
// (limited to 10 degrees), and 0.92 of the drift between heading and ground track.
constexpr const char* kHeadingSteering1 =
    "(A:NAV localizer:1, degrees) (A:NAV MAGVAR:1, degrees) (A:NAV radial error:1, degrees) 10 min -10 max 4 * + + (A:Plane heading degrees magnetic, degrees) (A:GPS GROUND MAGNETIC TRACK, degrees) - 0.92 * + dnor";
constexpr const char* kHeadingSteering2 =
    "(A:NAV localizer:2, degrees) (A:NAV MAGVAR:2, degrees) (A:NAV radial error:2, degrees) 10 min -10 max 4 * + + (A:Plane heading degrees magnetic, degrees) (A:GPS GROUND MAGNETIC TRACK, degrees) - 0.92 * + dnor";

constexpr double kArmHeight = 152.4;         // m: the approach must be established by here
constexpr double kFinalHeight = 121.5;       // m: the final descent begins
constexpr double kFlareHeight = 22.0;        // m: the flare begins
constexpr double kRudderHeight = 19.0;       // m: the rudder takes over the steering
constexpr double kRolloutEndSpeed = 135.0;   // ft/s
constexpr double kRudderLimit = 16300.0;
constexpr double kFeetPerMetre = 0.3048;

bool On(int token) { return VarValue(token) > 0.0; }

// Entering the final descent: the glideslope hold gives way to the altitude hold flown as a vertical-speed
// hold at the present rate (at most 1000 ft/min down), the approach hold to the localizer hold.
void EnterFinalDescent(ApTick& tick, double vs) {
    tick.Autoland = 2;
    Calc(kGlideslopeModeOff);
    Calc(kPitchModeOff);
    Calc(kAutolandFinal);
    KeyEvent(kKeyAprHoldOff, 0);
    KeyEvent(kKeyLocHoldOn, 1);
    KeyEvent(kKeyAltitudeTargetSet, -5000);
    KeyEvent(kKeyAltHoldOn, 1);
    Autoland.DescentVsBase = vs < -1300.0 ? -1000 : TruncateToInt(vs / 1.3);
    KeyEvent(kKeyVsTargetSet, Autoland.DescentVsBase);
}

void FinalDescent(ApTick& tick, double h) {
    if (h < kFlareHeight) {
        // The flare: a climb of 400 ft/min toward a target 300 m above the ground.
        KeyEventValue(kKeyAltitudeTargetSet, (VarValue(kTokenAltitude) - h + 300.0) / kFeetPerMetre);
        KeyEvent(kKeyVsTargetSet, 400);
        tick.Autoland = 3;
        Calc(kAutolandFlare);
        if (On(kTokenAirspeedHold)) {
            Calc(kAtsWarningFlare);
            KeyEvent(kKeyThrottleDisconnect, 1);
        }
        return;
    }
    // The host reports the localizer hold as an approach hold without the glideslope: this runs from the
    // start of the final descent until the heading hold takes the localizer over.
    if (VarValue(kTokenApproachHold) == 0.0) return;
    Refresh(kTokenNav1Glideslope);
    Refresh(kTokenNav2Glideslope);
    // Radial error and glideslope deviation both come from the receiver the autopilot follows.
    const double e = CalcNumber(tick.UseNav2 ? kRadialError2 : kRadialError1);
    if (std::fabs(e) > 0.1) {
        KeyEvent(kKeyLocHoldOff, 1);
        KeyEvent(kKeyHdgHoldOn, 1);
    }
    const double d = VarValue(tick.UseNav2 ? kTokenNav2Glideslope : kTokenNav1Glideslope);
    if (d < -40.0) {
        if (Autoland.GlideslopeLowLatch == 0) {
            Autoland.GlideslopeLowLatch = 1;
            KeyEvent(kKeyVsTargetSet, -200);
        }
    } else if (Autoland.GlideslopeLowLatch != 0) {
        Autoland.GlideslopeLowLatch = 0;
        KeyEventValue(kKeyVsTargetSet, static_cast<double>(Autoland.DescentVsBase) + 100.0);
    }
}

void OnTheGround(ApTick& tick) {
    if (VarValue(kTokenForwardSpeed) < kRolloutEndSpeed) {
        // End of the landing.
        if (RolloutSteering != 0) {
            RolloutSteering = 0;
            if (AutoCoordWasOn != 0) {
                KeyEvent(kKeyAutoCoordOn, 1);
                KeyEvent(kKeyAileronsSet, 0);
            }
            KeyEvent(kKeyRudderSet, 0);
        }
        KeyEvent(kKeyAprHoldOff, 0);
        if (VarValue(kTokenApMaster) != 0.0) KeyEvent(kKeyApMaster, 0);
        tick.Autoland = 0;
        Calc(kAutolandOff);
        Calc(kChannelOff);
        return;
    }
    if (tick.Autoland == 4) return;
    // The rollout.
    tick.Autoland = 4;
    KeyEvent(kKeyThrottleCut, 0);
    KeyEvent(kKeyHdgHoldOff, 0);
    KeyEvent(kKeyLocHoldOff, 0);
    KeyEventValue(kKeyHeadingBugSet, CalcNumber(kReadHeadingBug));
    KeyEvent(kKeyAltitudeTargetSet, 0);
    KeyEvent(kKeyVsTargetSet, 0);
    KeyEvent(kKeyAltHoldOff, 0);
    KeyEvent(kKeyElevatorSet, 1000);
    Calc(kAutolandRollout);
}

void FlareInTheAir(double h, double vs) {
    if (RolloutSteering == 0 && h < kRudderHeight) {
        if (CalcInteger(kAutoCoordination) != 0) {
            AutoCoordWasOn = 1;
            KeyEvent(kKeyAutoCoordOff, 0);
        } else {
            AutoCoordWasOn = 0;
        }
        RolloutSteering = 1;
    }
    if (vs >= -100.0) {
        // The sink is arrested: a target 300 m below the ground at 400 ft/min down.
        KeyEventValue(kKeyAltitudeTargetSet, (VarValue(kTokenAltitude) - h - 300.0) / kFeetPerMetre);
        KeyEvent(kKeyVsTargetSet, -400);
        KeyEvent(kKeyThrottleCut, 0);
    }
}

}  // namespace

void AutolandStep(ApTick& tick) {
    const double h = VarValue(kTokenRadioHeight);
    const double vs = VarValue(kTokenVerticalSpeed);
    if (h > kArmHeight) {
        if (VarValue(kTokenGlideslopeHold) == 0.0) KeyEvent(kKeyAprHoldOn, 1);
        return;
    }
    if (VarValue(kTokenGlideslopeHold) == 0.0 && tick.Autoland == 1) {
        // The approach was not established by 152.4 m.
        tick.Autoland = 0;
        Calc(kAutolandOff);
        return;
    }
    if (h < kFinalHeight && tick.Autoland == 1) {
        EnterFinalDescent(tick, vs);
        return;
    }
    if (tick.Autoland == 2) {
        FinalDescent(tick, h);
        return;
    }
    if (On(kTokenOnGround) && tick.Autoland > 2) {
        OnTheGround(tick);
        return;
    }
    if (tick.Autoland == 3) FlareInTheAir(h, vs);
}

void AutolandSteering(ApTick& tick) {
    // Channels 1 and 3 work from receiver 1, the others from receiver 2.
    const bool receiver1 = (tick.ApSelect & 1) != 0;
    if (RolloutSteering != 0) {
        double s = CalcNumber(receiver1 ? kRolloutSteering1 : kRolloutSteering2);
        const bool on_ground = VarValue(kTokenOnGround) != 0.0;
        if (s > kRudderLimit) {
            s = kRudderLimit;
            if (on_ground) {
                KeyEvent(kKeyAileronsSet, 0);
                KeyEvent(kKeyRudderRight, 0);
            }
        } else if (s < -kRudderLimit) {
            s = -kRudderLimit;
            if (on_ground) {
                KeyEvent(kKeyAileronsSet, 0);
                KeyEvent(kKeyRudderLeft, 0);
            }
        } else {
            KeyEvent(kKeyAileronsSet, 0);
        }
        KeyEventValue(kKeyRudderSet, -s);
        return;
    }
    KeyEventValue(kKeyHeadingBugSet, CalcNumber(receiver1 ? kHeadingSteering1 : kHeadingSteering2));
}

}  // namespace qz730
