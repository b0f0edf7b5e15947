// The wiper and ambience sections of the systems timer: what they read of the host, handed to the steps.
#include "qz730sys/wipers/wipers.h"

#include "qz730sys/host/panel_host.h"
#include "qz730sys/module/module_state.h"
#include "qz730sys/sound/sounds.h"
#include "qz730sys/wipers/ambience.h"

namespace qz730 {

WiperState Wipers;

namespace {

constexpr int kTokenOnGround = 60;       // non-zero on the ground; refreshed by the timer frame
constexpr int kTokenAirspeed = 61;       // indicated, knots
constexpr int kTokenGearExtension = 332; // 16384 = fully extended
constexpr int kTokenPower = 753;         // electrical power, non-zero = powered; refreshed by the timer frame

}  // namespace

void WiperStep() {
    WiperInputs in;
    in.powered = VarValue(kTokenPower) != 0.0;
    in.held = Simulation.PauseWord != 0 || Simulation.SlewWord != 0;
    in.live = Simulation.SimLive != 0;
    const WiperSounds sounds{Sounds[kSoundWipers1], Sounds[kSoundWipers2], Sounds[kSoundWipers3], Sounds[kSoundWipers4]};
    WiperStep(Wipers, in, sounds);
}

void AmbienceStep() {
    Refresh(kTokenGearExtension);
    Refresh(kTokenAirspeed);
    AmbienceInputs in;
    in.on_ground = VarValue(kTokenOnGround);
    in.airspeed = VarValue(kTokenAirspeed);
    in.gear_extension = VarValue(kTokenGearExtension);
    in.live = Simulation.SimLive != 0;
    AmbienceStep(in, Sounds[kSoundGearRolling], Sounds[kSoundGearWindNoise]);
}

}  // namespace qz730
