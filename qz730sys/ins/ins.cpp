// The INS at the module's edge: the module-wide state and the timer and lifecycle entries, which read the
// host's variables and hand them to the steps.
#include "qz730sys/ins/ins.h"

#include "qz730sys/host/panel_host.h"
#include "qz730sys/ins/ins_file.h"
#include "qz730sys/ins/ins_navigation.h"
#include "qz730sys/ins/ins_tokens.h"
#include "qz730sys/sound/sounds.h"

namespace qz730 {

InsState Ins;

namespace {

constexpr const char* kReadSimulationRate = "(P:SIMULATION RATE, number)";

}  // namespace

void InsTimerSection() {
    Refresh(kTokenInsPower);
    PowerInputs power;
    power.power = VarValue(kTokenInsPower);
    power.sim_rate = CalcNumber(kReadSimulationRate);
    power.forward_speed = VarValue(kTokenForwardSpeed);
    // The alignment reads the aircraft position afresh; otherwise the timer frame's reading stands.
    if (InsPowered(Ins, power.power) && AlignmentRuns(Ins, power.forward_speed)) {
        Refresh(kTokenLatitude);
        Refresh(kTokenLongitude);
    }
    power.latitude = VarValue(kTokenLatitude);
    power.longitude = VarValue(kTokenLongitude);
    if (!InsPowerStep(Ins, power)) return;

    Refresh(kTokenHeading);
    Refresh(kTokenTimeOfDay);
    NavInputs nav;
    nav.ground_speed = VarValue(kTokenGroundSpeed);
    nav.temperature = VarValue(kTokenTemperature);
    nav.mach = VarValue(kTokenMach);
    nav.wind_speed = VarValue(kTokenWindSpeed);
    nav.wind_direction = VarValue(kTokenWindDirection);
    nav.magnetic_variation = VarValue(kTokenMagneticVariation);
    nav.heading = VarValue(kTokenHeading);
    nav.time_of_day = VarValue(kTokenTimeOfDay);
    // The tick as a gauge last refreshed it.
    nav.tick = VarValue(kTokenTick);
    if (NavStep(Ins, nav).waypoint_alert) sound_play(Sounds[kSoundInsWaypoint], 0);
}

void BatteryStep() { BatteryStep(Ins, VarValue(kTokenInsPower)); }

void InsConnect() {
    for (Position& waypoint : Ins.Waypoint) waypoint = Position{};
    InsLoad(Ins, kInsDataFile);
}

void InsDisconnect() { InsSave(Ins, kInsDataFile); }

}  // namespace qz730
