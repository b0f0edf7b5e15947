// Wipers and cockpit ambience at the module's edge: the module-wide wiper state, the last section of the
// systems timer, and the two gauges (`wiper`, `wiperswitch`).
#pragma once

#include "qz730sys/wipers/wiper_model.h"

namespace qz730 {

// The one set of wipers; the switch handlers write it, the timer moves it, the wiper gauge draws it.
extern WiperState Wipers;

// Fifth section of the systems timer: the wipers, then the rolling and wind noise.
void WiperStep();
void AmbienceStep();

}  // namespace qz730
