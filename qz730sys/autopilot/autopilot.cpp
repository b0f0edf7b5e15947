#include "qz730sys/autopilot/autopilot.h"

#include "qz730sys/ins/ins.h"

namespace qz730 {

int InsCoupling = 0;
int ApNavSource = 0;
int RolloutSteering = 0;
int AutoCoordWasOn = 0;

void BankLimitStep() {}

void ApModeStep() {
    // The mode logic comes later; the INS battery countdown already runs in its place in the pass.
    BatteryStep();
}

}  // namespace qz730
