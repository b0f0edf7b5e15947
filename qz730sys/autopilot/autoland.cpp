#include "qz730sys/autopilot/autopilot.h"

namespace qz730 {

void AutolandStep(ApTick&) {}
void AutolandSteering(ApTick&) {}

}  // namespace qz730
