// The autoland sequence and control-wheel steering: their own state, kept for the life of the module.
// The hooks they run through and the state they share with the lateral step (`RolloutSteering`,
// `AutoCoordWasOn`) are declared in autopilot.h.
#pragma once

namespace qz730 {

struct AutolandState {
    // Vertical-speed target chosen on entering the final descent, ft/min (always set there before use).
    int DescentVsBase = -700;
    // The glideslope deviation was found below -40 in the final descent and the -200 ft/min target sent.
    int GlideslopeLowLatch = 0;
};

struct CwsState {
    int CwsTimer = 0;               // ticks left of the current command burst
    int RollHold = 0;               // the bank angle is being held
    double RollReference = 0.0;     // bank held, degrees, within -35..35
    double RollCommand = 0.0;       // last roll command computed, -10000..10000
    int RollNeutralPending = 0;     // a neutral roll command is owed once the bank is back inside 35 degrees
    int PitchHold = 0;              // the pitch attitude is being held
    double PitchReference = 0.0;    // pitch held, degrees, within -18..18
    double PitchCommand = 0.0;      // pitch control command, -4000..10000
};

extern AutolandState Autoland;
extern CwsState Cws;

}  // namespace qz730
