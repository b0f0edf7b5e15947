// Autopilot and flight-director mode logic layered on the host autopilot.
#pragma once

namespace qz730 {

// INS heading coupling state; non-zero while the autopilot follows the INS heading command or its release
// countdown runs. The hsi pre-update leaves the heading bug alone while it is set.
extern int InsCoupling;

// First section of the systems timer: the autopilot bank limit by true airspeed.
void BankLimitStep();
// Fourth section: the mode logic, with the INS battery countdown inside it.
void ApModeStep();

}  // namespace qz730
