/*
 * Turns the aircraft state into rolling and gear wind noise. AmbienceLevelsFor decides for each
 * sound whether it plays and at what clamped volume. AmbienceStep passes each result to Loop,
 * which either stops the sound or sets its volume and starts it looping only when it is not
 * already playing.
 */
#include "qz730sys/wipers/ambience.h"

#include <algorithm>

#include "qz730sys/host/panel_host.h"

namespace qz730 {

namespace {

constexpr std::int32_t kRollingFromKnots = 20;    // rolls above this
constexpr std::int32_t kRollingFullKnots = 80;    // full volume above this
constexpr std::int32_t kRollingPerKnot = 40;
constexpr std::int32_t kRollingOffset = -3200;
constexpr std::int32_t kWindFromKnots = 100;      // the gear whistles above this
constexpr std::int32_t kWindFullKnots = 200;      // airspeed x extension at full volume
constexpr std::int32_t kWindPerKnot = 15;
constexpr double kGearExtended = 16384.0;
constexpr std::int32_t kSilent = -10000;
constexpr std::int32_t kFull = 0;

// Clamped in 64 bits, so the products of huge speeds cannot overflow before they are limited to
// -10000..0.
std::int32_t Volume(std::int64_t hundredths_db) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(hundredths_db, kSilent, kFull)); }

void Loop(SoundBuffer sound, bool plays, std::int32_t volume) {
    if (!plays) {
        sound_stop(sound);
        return;
    }
    sound_set_volume(sound, volume);
    // Starting the sound only when it is stopped leaves a running loop's position alone.
    if (sound_is_playing(sound) == 0) sound_play(sound, 1);
}

}  // namespace

AmbienceLevels AmbienceLevelsFor(const AmbienceInputs& in) {
    AmbienceLevels out;
    const std::int32_t knots = TruncateToInt(in.airspeed);
    out.rolling = in.on_ground != 0.0 && knots > kRollingFromKnots && in.live;
    if (out.rolling) {
        // At 50 kt the volume is 50 x 40 - 3200 = -1200. At 80 kt it has reached 0, and above 80
        // kt it stays at full volume.
        out.rolling_volume = knots > kRollingFullKnots ? kFull : Volume(std::int64_t{knots} * kRollingPerKnot + kRollingOffset);
    }
    out.wind = in.gear_extension > 0.0 && knots > kWindFromKnots && in.live;
    if (out.wind) {
        const double v = in.airspeed * in.gear_extension / kGearExtended;
        // v is the airspeed scaled by how far the gear is out: 250 kt with 8192 of 16384 gives
        // 125, and (125 - 200) x 15 = -1125.
        out.wind_volume = v > kWindFullKnots ? kFull : Volume((std::int64_t{TruncateToInt(v)} - kWindFullKnots) * kWindPerKnot);
    }
    return out;
}

void AmbienceStep(const AmbienceInputs& in, SoundBuffer rolling, SoundBuffer wind) {
    const AmbienceLevels levels = AmbienceLevelsFor(in);
    Loop(rolling, levels.rolling, levels.rolling_volume);
    Loop(wind, levels.wind, levels.wind_volume);
}

}  // namespace qz730
