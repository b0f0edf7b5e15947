// The windshield wipers: a six-position rotary switch, a wipe-cycle model run by the systems timer, four
// looping sweep sounds kept in step with the blades, and the blade and arm angles the wiper gauge draws.
//
// The motion is a phase that runs from 0 to 180 and wraps: 0 to 90 the outbound stroke, 90 to 180 the
// return stroke. The blade angle is a triangle wave of it.
#pragma once

#include <array>
#include <cstdint>

#include "qz730sys/sound/sound.h"

namespace qz730 {

// Switch positions (`WiperSwitch`), and the modes the wipers run in (`WiperMode`): 0 parking, 1 stopped,
// 2..5 the speeds.
enum WiperPosition : int {
    kWiperPark = 0,
    kWiperOff = 1,
    kWiperQuarter = 2,
    kWiperHalf = 3,
    kWiperThreeQuarter = 4,
    kWiperFull = 5,
};

inline constexpr int kWiperSpeedCount = 4;
// Sound bytes per phase degree of the sweeps of speeds 1/4, 1/2, 3/4 and FULL; each sweep is 180 of them.
inline constexpr std::array<double, kWiperSpeedCount> kWiperBytesPerDegree{204.16, 102.08, 136.11, 102.08};
// The sweep volume while the simulation runs, and the volume that silences them otherwise.
inline constexpr std::int32_t kWiperLiveVolume = -500;
inline constexpr std::int32_t kWiperHeldVolume = -50000;

struct WiperState {
    std::uint8_t WiperSwitch = kWiperOff;   // 0 PARK, 1 OFF, 2..5 speeds
    int WiperMode = kWiperOff;              // follows the switch only at the moments the step allows
    int WiperPrevMode = kWiperOff;          // the mode at the end of the previous pass
    double WiperPhase = 0.0;                // 0..180
    double WiperSoundPhase = 0.0;           // read back from the playing sweep
    double WiperArmAngle = 0.0;             // 0..99, set by the wiper gauge
};

// What one pass reads of the aircraft and the simulation.
struct WiperInputs {
    bool powered = true;   // electrical power
    bool held = false;     // paused or slewing
    bool live = true;      // SimLive
};

// The four sweep sounds, speed 1/4 first.
using WiperSounds = std::array<SoundBuffer, kWiperSpeedCount>;

// One pass of the wiper section of the systems timer.
void WiperStep(WiperState& wipers, const WiperInputs& in, const WiperSounds& sounds);

// The switch moved one position down or up; false at the end stops (nothing moves).
bool WiperSwitchDown(WiperState& wipers);
bool WiperSwitchUp(WiperState& wipers);

// The arm angle the wiper gauge draws for a phase, and the needle angles for an arm angle.
double WiperArmAngleFor(double phase);
double WiperBladeCorrection(double arm_angle);
double LeftBladeAngleFor(double arm_angle);
double RightBladeAngleFor(double arm_angle);

}  // namespace qz730
