// The steps of the mode logic that belong to no single mode: the bank limit by true airspeed, autothrottle
// arming, go-around and the wing leveler, the GPWS publication, and the resets when the autopilot or the
// flight directors are switched off.
#include <limits>

#include "qz730sys/autopilot/ap_host.h"
#include "qz730sys/autopilot/ap_steps.h"
#include "qz730sys/host/panel_host.h"

namespace qz730 {

namespace {

// The host moves its bank limit 5 degrees per increment or decrement event.
constexpr double kBankStep = 5.0;
// A limit of this or less is the crew's own choice and is left alone.
constexpr double kBankFloor = 5.0;

// How far a limit lies outside the band [lower, upper] (0 inside it).
double OutsideBand(double b, double lower, double upper) {
    if (b > upper) return b - upper;
    if (b < lower) return lower - b;
    return 0.0;
}

}  // namespace

int BankLimitDirection(double b, double v) {
    // The band of bank limits for the true airspeed: 25 degrees or more below 200 kt, 22 to 25 up to
    // 280 kt, 19 to 22 up to 360 kt, 16 to 19 up to 450 kt, 16 or less above.
    const bool decrease = (b > 25 && v > 200) || (b > 22 && v > 280) || (b > 19 && v > 360) || (b > 16 && v > 450);
    const bool increase =
        !decrease && ((b < 25 && v < 200) || (b < 22 && v < 280) || (b < 19 && v < 360) || (b < 16 && v < 450));
    if (!decrease && !increase) return 0;

    constexpr double kNone = std::numeric_limits<double>::infinity();
    const double lower = v < 200 ? 25.0 : v < 280 ? 22.0 : v < 360 ? 19.0 : v < 450 ? 16.0 : -kNone;
    const double upper = v > 450 ? 16.0 : v > 360 ? 19.0 : v > 280 ? 22.0 : v > 200 ? 25.0 : kNone;
    // The bands are narrower than the host's step: a step is taken only when it brings the limit nearer
    // the band, so that the limit comes to rest within half a step of the band's middle instead of
    // stepping across it and back every tick.
    const double stepped = decrease ? b - kBankStep : b + kBankStep;
    if (!(OutsideBand(stepped, lower, upper) < OutsideBand(b, lower, upper))) return 0;
    return decrease ? -1 : 1;
}

void BankLimitStep() {
    const double b = CalcNumber(kReadMaxBank);
    if (!(b > kBankFloor)) return;
    const double v = CalcNumber(kReadTrueAirspeed);
    const int direction = BankLimitDirection(b, v);
    if (direction < 0) Calc(kMaxBankDec);
    if (direction > 0) Calc(kMaxBankInc);
}

void AutothrottleArming() {
    if (VarValue(kTokenThrottleArmed) == 0) KeyEvent(kKeyThrottleArm, 1);
}

void GoAroundStep(AutopilotState& ap) {
    const bool heading = VarValue(kTokenHeadingHold) > 0;
    const bool nav = VarValue(kTokenNavHold) > 0;
    const bool glideslope = VarValue(kTokenGlideslopeHold) > 0;
    const bool approach = VarValue(kTokenApproachHold) > 0;
    const bool altitude = VarValue(kTokenAltitudeHold) > 0;
    const double wing_leveler = VarValue(kTokenWingLeveler);

    if (VarValue(kTokenTakeoffPower) > 0) {
        if (ap.GoAroundActive == 0) {
            // Autoland is cancelled, the channel drops from 3/4 to 1/2, and every hold goes.
            Calc(kClearAutolandMode);
            Calc(kLowerApSelect);
            ap.GoAroundActive = 1;
            if (heading) KeyEvent(kKeyHdgHoldOff, 0);
            if (nav) KeyEvent(kKeyNavHoldOff, 0);
            if (glideslope) KeyEvent(kKeyAprHoldOff, 0);
            if (approach) {
                KeyEvent(kKeyLocHoldOff, 0);
                // The localizer-hold-off leaves the host's approach hold engaged.
                if (!glideslope) KeyEvent(kKeyAprHoldOff, 0);
            }
            if (altitude) KeyEvent(kKeyAltHoldOff, 0);
        } else if (ap.GoAroundTicks >= 5) {
            // The first hold the crew engages ends the go-around.
            if (heading || altitude || nav || approach) {
                KeyEvent(kKeyLeaveTakeoffPower, 0);
                KeyEvent(kKeyWingLevelerOff, 0);
                ap.GoAroundActive = 0;
                ap.GoAroundTicks = 0;
            }
        } else {
            ap.GoAroundTicks += 1;
        }
        if (ap.GoAroundActive != 0 && wing_leveler == 0) KeyEvent(kKeyWingLevelerOn, 1);
        return;
    }

    ap.GoAroundActive = 0;
    ap.GoAroundTicks = 0;
    // The wing leveler is on only from the start of the autoland's rudder steering until touchdown.
    const bool on_ground = VarValue(kTokenOnGround) != 0;
    if (wing_leveler != 0 && (RolloutSteering == 0 || on_ground)) {
        KeyEvent(kKeyWingLevelerOff, 0);
    } else if (wing_leveler == 0 && RolloutSteering != 0 && !on_ground) {
        KeyEvent(kKeyWingLevelerOn, 1);
    }
}

void GpwsPublication(int gpws_mode) { Calc(gpws_mode > 0 ? kGpwsSoundOn : kGpwsSoundOff); }

void Resets(const ApTick& tick) {
    const bool master_off = VarValue(kTokenApMaster) == 0;
    if (!master_off && tick.Fd != 0) return;
    Calc(kResetAltHoldPastArmed);
    Calc(kResetAutoland);
    Calc(kLowerApSelect);
    if (master_off && tick.Fd == 0) {
        Calc(kUsingInsHeadingOff);
        Calc(kAltitudeArmOff);
    }
}

}  // namespace qz730
