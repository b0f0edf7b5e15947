// Rolling and wind noise: a rumble of the wheels while the aircraft rolls on the ground, and the wind noise
// of the extended gear in flight, each a looping sound whose volume follows the speed.
#pragma once

#include <cstdint>

#include "qz730sys/sound/sound.h"

namespace qz730 {

struct AmbienceInputs {
    double on_ground = 0.0;       // non-zero on the ground
    double airspeed = 0.0;        // indicated, knots
    double gear_extension = 0.0;  // 16384 = fully extended
    bool live = true;             // SimLive
};

// Whether each sound plays, and at what volume (hundredths of a decibel, -10000..0).
struct AmbienceLevels {
    bool rolling = false;
    std::int32_t rolling_volume = 0;
    bool wind = false;
    std::int32_t wind_volume = 0;
};

// The speed tests compare whole knots, as the volumes count them: 20.5 kt is still a taxi, 21 kt rolls.
AmbienceLevels AmbienceLevelsFor(const AmbienceInputs& in);

// Sets, starts or stops the two sounds for one pass. Stopping does not rewind: a sound started again
// goes on where it stopped.
void AmbienceStep(const AmbienceInputs& in, SoundBuffer rolling, SoundBuffer wind);

}  // namespace qz730
