// The autopilot at the module's edge: the module-wide state and the mode step of the systems timer, which
// runs the steps in their order once per tick, with or without the simulation live.
#include "qz730sys/autopilot/autopilot.h"

#include "qz730sys/autopilot/ap_host.h"
#include "qz730sys/autopilot/ap_steps.h"
#include "qz730sys/gpws/gpws.h"
#include "qz730sys/host/panel_host.h"
#include "qz730sys/ins/ins.h"
#include "qz730sys/ins/ins_tokens.h"

namespace qz730 {

int InsCoupling = 0;
int ApNavSource = 0;
int RolloutSteering = 0;
int AutoCoordWasOn = 0;
AutopilotState Autopilot;

void ApModeStep(AutopilotState& ap, InsState& ins) {
    ApTick tick;
    ReceiverSelection(tick);
    NavigationSource(tick, ins);
    if (VarValue(kTokenApMaster) != 0 && tick.Autoland > 0) AutolandStep(tick);
    AutothrottleGroundCheck();
    // From the final descent on, the autoland steers instead of the lateral modes.
    if (tick.Autoland < 2) {
        LateralStep(ins);
    } else {
        AutolandSteering(tick);
    }
    BatteryStep(ins, VarValue(kTokenInsPower));
    AutothrottleArming();
    GoAroundStep(ap);
    GpwsPublication(GpwsMode);
    if (tick.Autoland < 2) {
        VerticalStep(ap, tick);
        AnnunciationStep(ap, tick);
    }
    Resets(tick);
    CwsStep(tick);
}

void ApModeStep() { ApModeStep(Autopilot, Ins); }

}  // namespace qz730
