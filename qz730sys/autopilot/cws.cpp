#include "qz730sys/autopilot/autopilot.h"

namespace qz730 {

void CwsStep(ApTick&) {}

}  // namespace qz730
