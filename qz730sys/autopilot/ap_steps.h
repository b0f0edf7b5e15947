// The steps of the autopilot mode logic and the state they keep between ticks. `ApModeStep` runs them in
// their order; each is a free function over the state it works on and the tick-local values.
#pragma once

#include "qz730sys/autopilot/autopilot.h"
#include "qz730sys/ins/ins_state.h"

namespace qz730 {

// State of the mode logic, module lifetime, never reset at connect or disconnect. The INS coupling, the
// lateral source and the autoland rollout flags are module-wide (autopilot.h): the hsi gauge reads them.
struct AutopilotState {
    // Go-around.
    int GoAroundActive = 0;
    int GoAroundTicks = 0;      // 0..5

    // Airspeed trend and speed on pitch.
    int SpeedSecond = 0;        // whole second of the time of day at the last trend sample
    int SampleInterval = 0;     // seconds between the last two samples
    double PrevIas = -999.0;    // indicated airspeed at the last sample, knots (below -900: no sample yet)
    double IasTrend = 0.0;      // knots per second
    int SpeedSamples = 0;       // samples not yet used by speed on pitch; -1 after a decisive correction
    double SpeedError = 0.0;    // knots, or 500 units per Mach
    double VsStep = 0.0;        // ft/min
    double TrendLimitNear = 0.0;
    double TrendLimitFar = 0.0;

    // Annunciation: the autopilot receiver's frequency at the previous annunciation step.
    int LastNavFrequency = 0;
};

extern AutopilotState Autopilot;

// The whole mode step over this state and this INS (ApModeStep runs it on the module's own).
void ApModeStep(AutopilotState& ap, InsState& ins);

// Step 1: navSelected, apSelect, autoland, fd and UseNav2 into the tick; the receiver switch.
void ReceiverSelection(ApTick& tick);
// Step 2: the navigation mode of the autopilot's side and ApNavSource.
void NavigationSource(const ApTick& tick, const InsState& ins);
// The INS can steer the autopilot: navigating, powered, no passed TO waypoint, both leg points set.
bool InsUsable(const InsState& ins, double power_input);
// Step 4: on the ground the airspeed hold is dropped.
void AutothrottleGroundCheck();
// Step 5 (autoland below 2): the host's lateral holds kept to ApNavSource, and INS heading coupling.
void LateralStep(const InsState& ins);
// Step 7: the autothrottle is re-armed whenever it is found disarmed.
void AutothrottleArming();
// Step 8: take-off/go-around power and the wing leveler.
void GoAroundStep(AutopilotState& ap);
// Step 9: "GPWS_SOUND" from the GPWS warning mode.
void GpwsPublication(int gpws_mode);
// Step 10 (autoland below 2): pitch modes, altitude capture and speed on pitch; then the annunciators.
void VerticalStep(AutopilotState& ap, ApTick& tick);
void SpeedAdjustment(AutopilotState& ap, int pitch_mode, double& vs_target);
void AnnunciationStep(AutopilotState& ap, ApTick& tick);
// Step 11: autopilot or flight directors off.
void Resets(const ApTick& tick);

// The bank-limit decision for a limit b (degrees) at true airspeed v (knots): -1 step down, +1 step up,
// 0 leave it.
int BankLimitDirection(double b, double v);

}  // namespace qz730
