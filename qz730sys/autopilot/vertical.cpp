// The vertical step: the panel's pitch modes (vertical speed, altitude capture and hold, indicated airspeed
// or Mach on pitch) built on the host's one vertical hold, the altitude hold, which flies toward its
// altitude target at its vertical-speed target. Also the autothrottle check on the ground.
#include <cmath>

#include "qz730sys/autopilot/ap_host.h"
#include "qz730sys/autopilot/ap_steps.h"
#include "qz730sys/host/panel_host.h"
#include "qz730sys/ins/ins_tokens.h"

namespace qz730 {

namespace {

constexpr int kPitchVerticalSpeed = 0;
constexpr int kPitchAltitude = 1;
constexpr int kPitchMach = 3;

// Altitude targets out of reach below and above: the host's altitude hold then works as a vertical-speed
// hold in the direction of flight.
constexpr double kTargetBelow = -5000.0;
constexpr double kTargetAbove = 64000.0;
// Capture tolerance, feet: flight director only, and autopilot engaged.
constexpr double kCaptureFlightDirector = 5.0;
constexpr double kCaptureAutopilot = 100.0;
// Token 65 beyond this (1/256 m/s) moves the altitude target while the altitude hold is off.
constexpr double kClimbOrDescent = 100.0;

constexpr int kSecondsPerDay = 86400;

// The new vertical-speed target kept within a window around the present vertical speed.
double Window(double target, double vs, double window) {
    if (target > vs + window) return vs + window;
    if (target < vs - window) return vs - window;
    return target;
}

void Band(AutopilotState& ap, double near, double far) {
    ap.TrendLimitNear = near;
    ap.TrendLimitFar = far;
}

void SendVsTarget(double vs_target) { KeyEventValue(kKeyVsTargetSet, vs_target); }

// Samples the airspeed trend once per new whole second of the time of day.
void TrendSample(AutopilotState& ap, double time_of_day, double ias) {
    const int s = TruncateToInt(time_of_day);
    if (s != ap.SpeedSecond) {
        long long interval = static_cast<long long>(s) - ap.SpeedSecond;
        if (interval < 0) interval += kSecondsPerDay;
        ap.SampleInterval = TruncateToInt(static_cast<double>(interval));
        ap.SpeedSecond = s;
        ap.IasTrend = (ias - ap.PrevIas) / ap.SampleInterval;
        ap.PrevIas = ias;
        ap.SpeedSamples += 1;
    } else if (ap.PrevIas < -900) {
        ap.SpeedSecond = s;
        ap.PrevIas = ias;
    }
}

}  // namespace

void AutothrottleGroundCheck() {
    if (VarValue(kTokenOnGround) != 0 && VarValue(kTokenAirspeedHold) > 0) {
        KeyEvent(kKeyThrottleDisconnect, 1);
        Calc(kAtsWarningOff);
    }
}

void SpeedAdjustment(AutopilotState& ap, int pitch_mode, double& vs_target) {
    const double vs = VarValue(kTokenVerticalSpeed) / kVerticalSpeedPerFpm;
    ap.VsStep = std::fabs(ap.IasTrend) * 300;
    if (ap.VsStep < 100) ap.VsStep = 100;
    if (ap.VsStep > 600) ap.VsStep = 600;

    if (pitch_mode == kPitchMach) {
        // 500 units per Mach.
        ap.SpeedError = VarValue(kTokenMachX20480) / 40.96 - 500 * CalcNumber(kReadPitchHoldMach);
    } else {
        ap.SpeedError = VarValue(kTokenIndicatedAirspeed) - CalcNumber(kReadPitchHoldAirspeed);
    }
    const double e = ap.SpeedError;

    if (e > 0.5) {
        // Too fast: climb more steeply, or less when already slowing too fast.
        if (e > 9) {
            Band(ap, -0.6, -1.5);
        } else if (e > 6) {
            Band(ap, -0.2, -0.6);
        } else if (e > 3) {
            Band(ap, -0.1, -0.3);
        } else {
            Band(ap, -0.05, -0.15);
        }
        if (ap.IasTrend > ap.TrendLimitNear) {
            if (e > 20 && vs_target < 3000) ap.VsStep *= 1.5;
            if (e > 10) ap.VsStep *= 2;
            vs_target = Window(vs_target + ap.VsStep, vs, 3000);
            SendVsTarget(vs_target);
            ap.SpeedSamples -= 1;
        } else if (ap.IasTrend < ap.TrendLimitFar && e < 20) {
            if (e < 10) ap.VsStep *= 1.3;
            vs_target = Window(vs_target - ap.VsStep, vs, 3000);
            SendVsTarget(vs_target);
            if (e < 3) ap.SpeedSamples -= 1;
        }
    } else if (e < -0.5) {
        // Too slow: descend more steeply, or less when already gaining too fast.
        if (e < -9) {
            Band(ap, 0.6, 1.5);
        } else if (e < -6) {
            Band(ap, 0.2, 0.6);
        } else if (e < -3) {
            Band(ap, 0.1, 0.3);
        } else {
            Band(ap, 0.05, 0.15);
        }
        if (ap.IasTrend < ap.TrendLimitNear) {
            if (e < -20 && vs_target > -3000) ap.VsStep *= 1.5;
            if (e < -10) ap.VsStep *= 2;
            vs_target = Window(vs_target - ap.VsStep, vs, 1500);
            SendVsTarget(vs_target);
            ap.SpeedSamples -= 1;
        } else if (ap.IasTrend > ap.TrendLimitFar && e > -20) {
            if (e > -10) ap.VsStep *= 1.3;
            vs_target = Window(vs_target + ap.VsStep, vs, 1500);
            SendVsTarget(vs_target);
            if (e > -3) ap.SpeedSamples -= 1;
        }
    }
}

void VerticalStep(AutopilotState& ap, ApTick& tick) {
    const int pitch_mode = CalcInteger(kReadPitchMode);
    const int alt_arm = CalcInteger(kReadAltitudeArm);
    const double alt_set = CalcNumber(kReadAltitudeSetting);
    tick.PitchMode = pitch_mode;
    Refresh(kTokenIndicatedAirspeed);
    Refresh(kTokenMachX20480);
    Refresh(kTokenVerticalSpeed);
    Refresh(kTokenIndicatedAltitude);
    Refresh(kTokenTimeOfDay);

    // Sampled whatever the pitch mode, so that the trend is current when speed on pitch begins.
    TrendSample(ap, VarValue(kTokenTimeOfDay), VarValue(kTokenIndicatedAirspeed));

    const double vs_raw = VarValue(kTokenVerticalSpeed);
    if (!(VarValue(kTokenAltitudeHold) > 0)) {
        // The host's vertical-speed target follows the aircraft, so that engaging the altitude hold
        // starts by holding the present rate.
        SendVsTarget(vs_raw / kVerticalSpeedPerFpm);
        if (vs_raw < -kClimbOrDescent) {
            KeyEventValue(kKeyAltitudeTargetSet, kTargetBelow);
        } else if (vs_raw > kClimbOrDescent) {
            KeyEventValue(kKeyAltitudeTargetSet, kTargetAbove);
        }
        return;
    }

    const double alt_now = VarValue(kTokenIndicatedAltitude);
    const double ap_target = VarValue(kTokenAltitudeTarget);
    double vs_target = VarValue(kTokenVsTarget);

    if (pitch_mode > kPitchAltitude) {
        // Speed on pitch: the elevator holds the speed, so the autothrottle speed mode goes.
        if (VarValue(kTokenAirspeedHold) > 0) {
            KeyEvent(kKeyAirspeedHoldOff, 0);
            Calc(kAtsWarningOff);
        }
        if (ap.SpeedSamples > 0) {
            ap.SpeedSamples = 0;
            SpeedAdjustment(ap, pitch_mode, vs_target);
        }
    }

    if (alt_arm != 0) {
        const double tolerance = VarValue(kTokenApMaster) == 0 ? kCaptureFlightDirector : kCaptureAutopilot;
        if (std::fabs(alt_set - alt_now) < tolerance) {
            Calc(kPitchModeAltitude);
            Calc(kAltitudeArmOff);
            return;
        }
    }

    if (pitch_mode != kPitchAltitude) {
        double target = 0.0;
        if (vs_target < 0) {
            target = (alt_arm != 0 && alt_now > alt_set) ? alt_set : kTargetBelow;
        } else {
            target = (alt_arm != 0 && alt_now < alt_set) ? alt_set : kTargetAbove;
        }
        // The host keeps its target in whole feet: compare what would be sent with what it holds, so
        // that a fractional selected altitude is sent once, not every tick.
        if (TruncateToInt(target) != TruncateToInt(ap_target)) KeyEventValue(kKeyAltitudeTargetSet, target);
        if (pitch_mode != kPitchVerticalSpeed) SendVsTarget(vs_target);
    }
}

}  // namespace qz730
