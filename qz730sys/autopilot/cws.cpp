// Control-wheel steering and turbulence mode. With a channel selected and the master off, or the master on
// without a host hold on an axis, the bank and the pitch attitude are captured when the crew lets go of the
// yoke and held by moving the flight controls with key events; moving the yoke releases them. Turbulence
// mode drops the master and every hold and flies the same laws with softer gains.
#include <algorithm>
#include <cmath>

#include "qz730sys/autopilot/ap_host.h"
#include "qz730sys/autopilot/autoland.h"
#include "qz730sys/autopilot/autoland_host.h"
#include "qz730sys/autopilot/autopilot.h"
#include "qz730sys/host/panel_host.h"
#include "qz730sys/ins/ins_tokens.h"

namespace qz730 {

CwsState Cws;

namespace {

// Calculator code.
constexpr const char* kTurbulenceOffWithoutChannel =
    "(L:AP_TURBULENCE_MODE, enum) 0 != if{ 0 (>L:AP_TURBULENCE_MODE, enum) (>K:AP_APR_HOLD_OFF) (>K:AP_LOC_HOLD_OFF) }";
constexpr const char* kTurbulenceMode = "(L:AP_TURBULENCE_MODE, enum)";
constexpr const char* kYokeX = "(A:YOKE X INIDICATOR, number)";
constexpr const char* kYokeY = "(A:YOKE Y INDICATOR, number)";
constexpr const char* kCmdWarningOff = "0 (>L:CMD_WARNING_SET, enum)";

constexpr int kBurstTicks = 5;
constexpr double kYokeFree = 0.2;        // the yoke counts as let go within this
constexpr double kOverrideLimit = 3.0;
constexpr double kBankLimit = 35.0;
constexpr double kWingsLevelBelow = 3.0;
constexpr double kPitchLimit = 18.0;
constexpr double kRollMin = -10000.0, kRollMax = 10000.0;
constexpr double kPitchMin = -4000.0, kPitchMax = 10000.0;
constexpr int kCaptured = 2;  // annunciator state: beam captured

bool On(int token) { return VarValue(token) > 0.0; }
bool Set(int token) { return VarValue(token) != 0.0; }

// Pitch rate of the flight path, degrees per second, from the load factor beyond that of a level turn.
double PitchRateNow(double bank) {
    const double c = 1.0001 / (std::fabs(std::cos(bank * 0.01745329277777778)) + 0.0001);
    const double n = VarValue(kTokenLoadFactor) / (624.0 * c);
    // The divisor is the forward speed plus 10 ft/s, which is zero at -10 ft/s: a backward speed counts as
    // standing still (divisor 10), so the rate and the pitch command stay finite.
    const double speed = VarValue(kTokenForwardSpeed) + 10.0;
    const double divisor = speed > 10.0 ? speed : 10.0;
    return (n - 1.0) * 1844.07 / divisor;
}

struct Tick {
    int turb = 0;
    int pitch_mode = 0;  // the pitch mode as the vertical step left it; not 1 when that step did not run
    bool roll = false;
    bool pitch = false;
    double pitch_rate = 0.0;
    double pitch_now = 0.0;
};

void PitchLaw(const Tick& t) {
    if (t.turb != 0) {
        Cws.PitchCommand += (t.pitch_now - Cws.PitchReference) * 25.0 - t.pitch_rate * 200.0;
    } else if (t.pitch_mode == 1 && Set(kTokenAltitudeHold)) {
        // Altitude hold by steering.
        double a = std::clamp(VarValue(kTokenIndicatedAltitude) - VarValue(kTokenAltitudeTarget), -100.0, 100.0);
        a = a * 10.0 + VarValue(kTokenVerticalSpeed);
        a = -a / ((std::fabs(VarValue(kTokenForwardSpeed)) + 1.0) * 1.25);
        Cws.PitchCommand += a * 100.0 - t.pitch_rate * 400.0;
    } else {
        Cws.PitchCommand += (t.pitch_now - Cws.PitchReference) * 50.0 - t.pitch_rate * 400.0;
    }
    Cws.PitchCommand = std::clamp(Cws.PitchCommand, kPitchMin, kPitchMax);
    KeyEventValue(kKeyElevatorSet, Cws.PitchCommand);
}

// Turbulence mode: the master and every host hold go off, every tick they are found on.
void DropEverything() {
    if (On(kTokenNavHold)) KeyEvent(kKeyNavHoldOff, 0);
    if (On(kTokenApproachHold)) {
        KeyEvent(kKeyAprHoldOff, 0);
        KeyEvent(kKeyLocHoldOff, 0);
    }
    if (On(kTokenAirspeedHold)) {
        KeyEvent(kKeyThrottleDisconnect, 1);
        Calc(kAtsWarningOff);
    }
    if (On(kTokenHeadingHold)) {
        KeyEvent(kKeyHdgHoldOff, 0);
        Calc(kUsingInsHeadingOff);
    }
    if (On(kTokenAltitudeHold)) {
        KeyEvent(kKeyAltHoldOff, 0);
        Calc(kPitchModeOff);
    }
    Calc(kAltitudeArmOff);
    if (Set(kTokenApMaster)) {
        KeyEvent(kKeyApMaster, 0);
        Calc(kCmdWarningOff);
    }
}

void EnableAxes(const ApTick& tick, Tick& t) {
    if (t.turb != 0) {
        DropEverything();
        t.pitch = t.roll = true;
    } else if (tick.Autoland < 2 && tick.ApSelect != 0) {
        if (!Set(kTokenApMaster)) {
            t.pitch = t.roll = true;
        } else {
            t.pitch = !Set(kTokenAltitudeHold) && tick.GsMode != kCaptured;
            const bool gps_nav = Set(kTokenNavHold) && Set(kTokenGpsDrivesNav1) && (VarInt(kTokenGpsFlags) & kGpsNavigationValid) != 0;
            t.roll = !(Set(kTokenWingLeveler) || Set(kTokenHeadingHold) || tick.LocMode == kCaptured ||
                       tick.VorMode == kCaptured || gps_nav);
        }
    }
}

void RollChecks(const Tick& t, double bank, double yoke_x, double yoke_y) {
    if (!t.roll) {
        Cws.RollHold = 0;
        Cws.CwsTimer = kBurstTicks;
        return;
    }
    // Zero while the yoke stands where the last roll command put it.
    const double override_ = static_cast<double>(static_cast<float>(Cws.RollCommand)) + 16384.0 * yoke_x;
    const bool held_before = Cws.RollHold != 0;
    if (!held_before && std::fabs(yoke_x) < kYokeFree) {
        Cws.RollHold = 1;
        Cws.RollReference = bank;
        if (Cws.RollReference < -kBankLimit) {
            Cws.RollReference = -kBankLimit;
            Cws.RollNeutralPending = 1;
        } else if (Cws.RollReference > kBankLimit) {
            Cws.RollReference = kBankLimit;
            Cws.RollNeutralPending = 1;
        } else if (std::fabs(Cws.RollReference) < kWingsLevelBelow) {
            Cws.RollReference = 0.0;
        }
    }
    if (held_before) {
        if (std::fabs(override_) > kOverrideLimit) {
            // The crew is flying: released unless the yoke is back near the centre.
            Cws.RollHold = std::fabs(yoke_x) < kYokeFree && std::fabs(yoke_y) < kYokeFree ? 1 : 0;
        } else if (bank < -kBankLimit) {
            Cws.RollReference = -kBankLimit;
            Cws.RollNeutralPending = 1;
        } else if (bank > kBankLimit) {
            Cws.RollReference = kBankLimit;
            Cws.RollNeutralPending = 1;
        }
    }
    if (Cws.RollNeutralPending != 0) {
        Cws.CwsTimer = kBurstTicks;
        const double b = std::fabs(bank);
        if (b <= kBankLimit && (b >= kWingsLevelBelow || b <= kYokeFree)) {
            Cws.RollNeutralPending = 0;
            KeyEvent(kKeyAileronsSet, 0);
        }
    } else if (std::fabs(override_) > kOverrideLimit) {
        Cws.CwsTimer = kBurstTicks;
    }
}

void PitchChecks(const Tick& t, double yoke_y) {
    if (Cws.PitchHold == 0 && std::fabs(yoke_y) < kYokeFree && t.pitch) {
        // Capture with the elevator a speed-based trim would need.
        Cws.PitchHold = 1;
        const double v = std::max(VarValue(kTokenIndicatedAirspeed), 100.0);
        double command = 1.25e8 / (v * v);
        if (VarValue(kTokenGearPosition) > 16000.0) command += 400.0;
        command -= VarValue(kTokenFlapsPosition) * 0.000022;
        const double mach = VarValue(kTokenMachX20480);
        if (mach > 15360.0) command += (mach - 15360.0) * 0.2;
        Cws.PitchCommand = std::clamp(command, kPitchMin, kPitchMax);
        KeyEventValue(kKeyElevatorSet, Cws.PitchCommand);
        Cws.PitchReference = std::clamp(t.pitch_now, -kPitchLimit, kPitchLimit);
    }
    if (Cws.PitchHold == 0) return;
    if (!t.pitch || std::fabs(yoke_y) >= kYokeFree) {
        Cws.PitchHold = 0;
        if (t.pitch && t.pitch_mode == 1 && Set(kTokenAltitudeHold) && !Set(kTokenApMaster)) KeyEvent(kKeyAltHoldOff, 0);
        return;
    }
    PitchLaw(t);
}

}  // namespace

void CwsStep(ApTick& tick) {
    if (tick.ApSelect == 0) Calc(kTurbulenceOffWithoutChannel);
    Tick t;
    t.turb = CalcInteger(kTurbulenceMode);
    const double yoke_x = CalcNumber(kYokeX);
    const double yoke_y = CalcNumber(kYokeY);
    // The pitch mode as the vertical step read it; that step has not run from the final descent on, and the
    // mode is then taken as not 1.
    t.pitch_mode = tick.Autoland < 2 ? tick.PitchMode : 0;
    EnableAxes(tick, t);

    const double bank = VarValue(kTokenBankAngle);
    t.pitch_now = VarValue(kTokenPitchAttitude);
    t.pitch_rate = PitchRateNow(bank);

    if (Cws.CwsTimer != 0) {
        // A burst of commands; no checks.
        if (Cws.RollHold != 0 && t.roll) {
            double command = (Cws.RollReference - bank) * 6000.0;
            if (t.turb != 0) command *= 0.5;
            Cws.RollCommand = std::clamp(command, kRollMin, kRollMax);
            KeyEventValue(kKeyAileronsSet, Cws.RollCommand);
        }
        if (Cws.PitchHold != 0 && t.pitch) PitchLaw(t);
        Cws.CwsTimer -= 1;
        return;
    }
    RollChecks(t, bank, yoke_x, yoke_y);
    PitchChecks(t, yoke_y);
}

}  // namespace qz730
