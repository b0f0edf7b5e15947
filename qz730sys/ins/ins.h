// The inertial navigation system as the rest of the module sees it.
#pragma once

#include "qz730sys/ins/ins_state.h"

namespace qz730 {

// The one INS of the aircraft. The autopilot and the HSI read its outputs: NavState, HeadingCommandMag,
// DesiredTrack, DistanceDisplay, CrossTrack, InsGroundSpeed, AlertState, FromWpt, ToWpt and Waypoint (use
// WaypointAt for an index), and InsPowered with the INS power input.
extern InsState Ins;

// The INS section of the systems timer: the power, alignment and position step, then (unless the power
// step ends the section) the leg navigation step.
void InsTimerSection();
// The battery countdown, run inside the autopilot section of the same pass.
void BatteryStep();
// At the first connect: clear the ten waypoints and load the data file.
void InsConnect();
// At the last disconnect: save the data file.
void InsDisconnect();

}  // namespace qz730
