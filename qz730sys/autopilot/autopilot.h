// Autopilot and flight-director mode logic layered on the host autopilot.
#pragma once

namespace qz730 {

// INS heading coupling state; non-zero while the autopilot follows the INS heading command or its release
// countdown runs. The hsi pre-update leaves the heading bug alone while it is set.
extern int InsCoupling;
// The lateral source the autopilot follows this tick: 0 receiver 1, 1 receiver 2, 2 GPS, 3 INS, 4 none usable.
// Read by the hsi gauge between ticks.
extern int ApNavSource;
// Autoland rollout steering by direct flight-control events is active; cleared by the lateral step.
extern int RolloutSteering;
// Auto-coordination was on when the rollout steering began and was switched off for it.
extern int AutoCoordWasOn;

// Values taken once at the start of ApModeStep and used for the rest of the tick. Only the autoland step
// changes `Autoland` (together with its panel variable).
struct ApTick {
    int NavSelected = 0;  // (A:AUTOPILOT NAV SELECTED, number)
    int ApSelect = 0;     // (L:AUTOPILOT_SELECT, number)
    int Autoland = 0;     // (L:AUTOLAND_MODE, enum)
    int Fd = 0;           // (L:FLIGHT DIRECTOR SWITCHES, enum)
    int UseNav2 = 0;      // the autopilot works from receiver 2
    // Read by the vertical and annunciation steps (which run only while autoland is below 2) for the
    // control-wheel steering at the end of the tick: the pitch mode as read, and the three mode
    // annunciators as the annunciation step left them (0 off, 1 armed, 2 captured).
    int PitchMode = 0;    // (L:AP_PITCH_MODE, enum)
    int VorMode = 0;      // (L:AP_VOR_MODE, enum)
    int LocMode = 0;      // (L:AP_LOCALIZER_MODE, enum)
    int GsMode = 0;       // (L:AP_GLIDESLOPE_MODE, enum)
};

// First section of the systems timer: the autopilot bank limit by true airspeed.
void BankLimitStep();
// Fourth section: the mode logic, with the INS battery countdown inside it.
void ApModeStep();

// The autoland sequence (run only with the master engaged and autoland > 0) and its steering (instead of the
// lateral step while autoland is 2 or more).
void AutolandStep(ApTick& tick);
void AutolandSteering(ApTick& tick);
// Control-wheel steering and turbulence mode: the last step of the tick.
void CwsStep(ApTick& tick);

}  // namespace qz730
