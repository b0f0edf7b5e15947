// The inertial navigation system as the rest of the module sees it.
#pragma once

namespace qz730 {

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
