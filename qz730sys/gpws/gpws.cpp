/*
 * Runs the ground proximity warning one step at a time from the host's values. GpwsStep clears the
 * sounds and speaks call-outs while live. It then advances the light's blink counter, updates the
 * arming of modes 3 and 4, works out the terrain-closure limit and then the closure history, and
 * picks the first mode that applies in a fixed order, whose sounds it then sets. The limit uses
 * the closure rate left by the previous step, since the history step runs after it. FrameGateDue
 * and FrameGateRelease decide which of several instances runs the step in each frame.
 */
#include "qz730sys/gpws/gpws.h"

#include <algorithm>
#include <cstring>

#include "qz730sys/host/panel_host.h"

namespace qz730 {

// Zeroed at start; an entry is addressed by the host tick modulo 108.
std::array<double, kClosureHistorySize> ClosureHistory{};
int GpwsMode = 0;

namespace {

constexpr double kMinCalloutAirspeed = 10.0;   // knots
constexpr double kFeetToMetres = 0.3048;
constexpr double kDecisionHeightWindow = 5.0;  // metres below the decision height
constexpr std::uint16_t kBlinkCycleEnd = 16;

constexpr double kLandingGear = 16000.0;   // above: gear down
constexpr double kLandingFlaps = 12000.0;  // above: landing flaps
constexpr double kArmHeight = 213.0;       // 700 ft
constexpr double kTakeOffHeight = 61.0;    // 200 ft

constexpr double kMachUnitsPerFactor = 2048.0;
constexpr double kClosureHistoryScale = 128.0;
constexpr double kClosureRateDivisor = 3.0;
constexpr double kNoPreviousHeight = -900.0;

constexpr double kDescentModeHeight = 762.0;     // 2500 ft
constexpr double kTerrainPullUpMargin = 60.96;   // 200 ft under the limit
constexpr std::int32_t kTerrainStepsBeforePullUp = 32;
constexpr std::int32_t kTerrainCountMax = 36;
constexpr double kGearWarningMach = 7168.0;      // Mach 0.35
constexpr double kGearWarningHeight = 152.4;     // 500 ft
constexpr double kFlapsWarningMach = 5735.0;     // Mach 0.28
constexpr double kFlapsWarningHeight = 45.7;     // 150 ft
constexpr double kTerrainClearanceHeight = 304.8;  // 1000 ft

bool LandingConfiguration(const GpwsInputs& in) { return in.gear > kLandingGear && in.flaps > kLandingFlaps; }

// Each height speaks once, on a descending step below its threshold, and stays latched until the
// height rises above its re-arm height: 766 + 38.3 = 804.3 m for the first, 7.05 + 3 = 10.05 m for
// the last. Latches start at 1, so nothing is said until a climb has re-armed them.
void Callouts(GpwsState& gpws, const GpwsInputs& in, GpwsSounds& sounds) {
    const double h = in.height;
    const bool descending = in.vertical_speed < 0.0;
    for (int i = 0; i < kCalloutHeights; ++i) {
        const auto n = static_cast<std::size_t>(i);
        const double threshold = kCalloutThresholds[n];
        if (descending && gpws.CalloutLatch[n] == 0 && h < threshold) {
            sounds.callout[n] = true;
            gpws.CalloutLatch[n] = 1;
        }
        if (gpws.CalloutLatch[n] != 0 && h > CalloutRearmHeight(threshold)) gpws.CalloutLatch[n] = 0;
    }
    // The decision height speaks inside a 5 m window under it: a descent that crosses the window within
    // one step says nothing.
    const double d = in.decision_height_ft * kFeetToMetres;
    int& latch = gpws.CalloutLatch[kCalloutDecisionHeight];
    // With a 200 ft decision height, d is 60.96 m: the call sounds for heights between 55.96 and
    // 60.96 m and re-arms above 60.96 + 3.048 = 64.0 m.
    if (d > h && h > d - kDecisionHeightWindow && descending && latch == 0) {
        sounds.callout[kCalloutDecisionHeight] = true;
        latch = 1;
    }
    if (latch != 0 && h > CalloutRearmHeight(d)) latch = 0;
}

// Mode 4 is disarmed on the ground or in landing configuration and armed above 213 m, keeping its
// state in between. Mode 3 arms only on a climb below 61 m without full landing configuration, and
// starts the peak altitude there.
void Arming(GpwsState& gpws, const GpwsInputs& in) {
    const bool on_ground = in.on_ground != 0.0;
    const bool landing = LandingConfiguration(in);
    if (on_ground || landing) {
        gpws.Mode4Armed = 0;
    } else if (in.height > kArmHeight) {
        gpws.Mode4Armed = 1;
    }

    if (on_ground || in.height > kArmHeight || landing) {
        gpws.Mode3Armed = 0;
    } else if (in.height < kTakeOffHeight && in.vertical_speed > 0.0 && (in.gear < kLandingGear || in.flaps < kLandingFlaps)) {
        gpws.Mode3Armed = 1;
        gpws.PeakAltitude = in.altitude;
    }
    // While armed the peak follows every new highest altitude, so the altitude lost counts from
    // it.
    if (gpws.Mode3Armed != 0 && gpws.PeakAltitude < in.altitude) gpws.PeakAltitude = in.altitude;
}

void TerrainClosureLimit(GpwsState& gpws, const GpwsInputs& in) {
    // Mach 0.35 is 7168 units: 4.5 - 3.5 = 1. Mach 0.45, 9216 units, gives 0.
    double factor = 4.5 - in.mach / kMachUnitsPerFactor;
    if (factor < 0.0) factor = 0.0;
    if (factor > 1.0) factor = 1.0;
    gpws.SpeedFactor = factor;
    const double rate = gpws.ClosureRate;
    // Lowest of three lines. In level flight the rate is 0 and the third line gives -435.4 m,
    // below any height. At a rate of -5000 with factor 1 the lines give 524.2, 447.9 and 399.6, so
    // the limit is 399.6 m.
    gpws.TerrainLimit = std::min({768.0 - 243.8 * factor, 768.0 - 0.024 * factor * (rate + 18337.0), -435.4 - 0.167 * rate});
}

void ClosureHistoryStep(GpwsState& gpws, std::array<double, kClosureHistorySize>& history, const GpwsInputs& in) {
    if (gpws.PreviousHeight > kNoPreviousHeight) {
        // The tick is the host's: a negative or unusable one still lands inside the history.
        int slot = TruncateToInt(in.tick) % kClosureHistorySize;
        // % keeps the sign of the tick: -5 gives -5, which is moved to 103.
        if (slot < 0) slot += kClosureHistorySize;
        double& entry = history[static_cast<std::size_t>(slot)];
        // The height change since the previous step, times 128. A steady 1 m per step down fills
        // the history with -128, a rate of 108 x -128 / 3 = -4608.
        const double value = (in.height - gpws.PreviousHeight) * kClosureHistoryScale;
        // In level flight the same value comes again: the history, and so its sum, stays as it was.
        if (std::memcmp(&entry, &value, sizeof value) != 0) {
            entry = value;
            gpws.ClosureSumKnown = false;
        }
    }
    gpws.PreviousHeight = in.height;
    // The sum kept stands while the rate still holds it (a state reset from outside shows there too).
    if (gpws.ClosureSumKnown && gpws.ClosureSumOf == history.data() &&
        std::memcmp(&gpws.ClosureRate, &gpws.ClosureSum, sizeof gpws.ClosureSum) == 0) {
        gpws.ClosureRate = gpws.ClosureSum;
        return;
    }
    double sum = 0.0;
    for (double entry : history) sum += entry / kClosureRateDivisor;
    gpws.ClosureRate = sum;
    gpws.ClosureSum = sum;
    gpws.ClosureSumOf = history.data();
    gpws.ClosureSumKnown = true;
}

int SelectMode(const GpwsState& gpws, const GpwsInputs& in) {
    const double h = in.height;
    const double vs = in.vertical_speed;
    const double m = in.mach;
    // Checked in this order, and the first match wins. At 100 m the pull-up line is -1600 - 1067 =
    // -2667 and the sink-rate line is -1300 - 700 = -2000, so -2300 gives sink rate and -2700
    // gives pull up.
    if (h < kDescentModeHeight && vs < -1950.0 && vs < -1600.0 - 10.67 * h) return kGpwsPullUp;
    if (h < kDescentModeHeight && vs < -1300.0 - 7.0 * h) return kGpwsSinkRate;
    if (h < gpws.TerrainLimit && in.on_ground == 0.0) {
        // Terrain turns to pull up only when the aircraft is more than 60.96 m under the limit
        // after at least 32 steps in terrain, and never in landing configuration.
        if (h >= gpws.TerrainLimit - kTerrainPullUpMargin || gpws.TerrainCount < kTerrainStepsBeforePullUp || LandingConfiguration(in)) {
            return kGpwsTerrain;
        }
        return kGpwsPullUp;
    }
    // 10 m of height per metre lost since the peak: 20 m lost warns below 200 m.
    if (gpws.Mode3Armed != 0 && h < (gpws.PeakAltitude - in.altitude) * 10.0) return kGpwsDontSink;
    // At Mach 0.4 (8192 units) the line is 3072 / 13.44 = 228.6 m. Below Mach 0.25 (5120) it is
    // negative and never applies.
    const bool terrain_clearance = h < kTerrainClearanceHeight && h < (m - 5120.0) / 13.44;
    if (gpws.Mode4Armed != 0 && in.gear < kLandingGear) {
        if (m < kGearWarningMach && h < kGearWarningHeight) return kGpwsTooLowGear;
        if (terrain_clearance) return kGpwsTooLowTerrain;
    }
    if (gpws.Mode4Armed != 0 && in.gear >= kLandingGear) {
        if (m < kFlapsWarningMach && h < kFlapsWarningHeight) return kGpwsTooLowFlaps;
        if (terrain_clearance) return kGpwsTooLowTerrain;
    }
    return kGpwsNone;
}

// Every step either loops the active mode's sound or stops and rewinds it, so leaving the mode or
// leaving the live simulation silences it at once.
WarningSound LoopWhile(int mode, int which, int sim_live) {
    return sim_live != 0 && mode == which ? WarningSound::Loop : WarningSound::StopRewind;
}

}  // namespace

double CalloutRearmHeight(double threshold) {
    return threshold + std::max(kCalloutRearmMinimum, threshold * kCalloutRearmFraction);
}

bool CalloutsLive(const GpwsInputs& in) { return in.sim_live != 0 && in.airspeed > kMinCalloutAirspeed; }

void GpwsStep(GpwsState& gpws, int& mode, std::array<double, kClosureHistorySize>& history, const GpwsInputs& in,
              GpwsSounds& sounds) {
    // Each step starts from no call-outs and Leave for every warning.
    sounds = GpwsSounds{};
    if (CalloutsLive(in)) Callouts(gpws, in, sounds);

    // Runs 0 to 16 and back to 0, a 17-step cycle.
    gpws.BlinkCounter = gpws.BlinkCounter >= kBlinkCycleEnd ? 0 : static_cast<std::uint16_t>(gpws.BlinkCounter + 1);
    mode = kGpwsNone;

    Arming(gpws, in);
    TerrainClosureLimit(gpws, in);
    ClosureHistoryStep(gpws, history, in);
    mode = SelectMode(gpws, in);

    for (int which : {kGpwsPullUp, kGpwsSinkRate}) sounds.warning[static_cast<std::size_t>(which - 1)] = LoopWhile(mode, which, in.sim_live);
    // The terrain message finishes its phrase; it is never cut off.
    WarningSound& terrain = sounds.warning[kGpwsTerrain - 1];
    // Outside terrain the message is left to finish. In terrain it is started again only when it
    // is not already playing.
    terrain = WarningSound::Leave;
    if (mode == kGpwsTerrain) {
        if (in.sim_live != 0 && in.terrain_playing == 0) terrain = WarningSound::PlayOnce;
        // A pull up keeps the count, so terrain that deepens into pull up and eases back does not
        // restart the 32 steps; any other mode clears it.
        if (gpws.TerrainCount < kTerrainCountMax) ++gpws.TerrainCount;
    } else if (mode != kGpwsPullUp) {
        gpws.TerrainCount = 0;
    }
    for (int which : {kGpwsDontSink, kGpwsTooLowTerrain, kGpwsTooLowGear, kGpwsTooLowFlaps}) {
        sounds.warning[static_cast<std::size_t>(which - 1)] = LoopWhile(mode, which, in.sim_live);
    }
}

bool GpwsLightOn(int mode, std::uint16_t blink_counter) {
    // On for counts 1-4 and 9-12, which is 8 of every 17 steps.
    return mode > 0 && ((blink_counter >= 1 && blink_counter <= 4) || (blink_counter >= 9 && blink_counter <= 12));
}

// With instances A and B: B's first call while A steps only records B as candidate, and A's next
// call clears it. If A stops, B's second call finds itself candidate and takes over. A third
// instance seen while B is candidate gets false and is not recorded.
bool FrameGateDue(FrameGate& gate, const void* instance) {
    if (gate.stepper == nullptr || gate.stepper == instance) {
        gate.stepper = instance;
        gate.candidate = nullptr;
        return true;
    }
    if (gate.candidate == nullptr) {
        gate.candidate = instance;
        return false;
    }
    if (gate.candidate != instance) return false;
    // A second frame of this instance without a step: the stepping instance is no longer updated.
    gate.stepper = instance;
    gate.candidate = nullptr;
    return true;
}

// Releasing the stepper leaves it null, so the next instance to call steps at once.
void FrameGateRelease(FrameGate& gate, const void* instance) {
    if (gate.stepper == instance) gate.stepper = nullptr;
    if (gate.candidate == instance) gate.candidate = nullptr;
}

}  // namespace qz730
