#include "qz730sys/wipers/wiper_model.h"

#include <cmath>

#include "qz730sys/host/panel_host.h"

namespace qz730 {

namespace {

constexpr double kFullCycle = 180.0;
constexpr double kEndOfStroke = 90.0;
// A running wiper takes a new speed only this close to the start of a cycle.
constexpr double kCycleStartWindow = 10.0;
// Phase degrees a pass at speed 1/4 (and while parking); the speeds move 1, 2, 3 and 4 times as far.
constexpr double kPhasePerPass = 3.6;
// Further apart than this, the sweep and the blade sit on either side of the wrap.
constexpr double kWrapGap = 150.0;
// PARK plays the 1/4 sweep's return stroke while the blade lies strictly inside this span.
constexpr double kParkSoundFrom = 1.0;
constexpr double kArmAnglePerPhase = 1.1;

constexpr std::size_t SpeedIndex(int mode) { return static_cast<std::size_t>(mode - kWiperQuarter); }

// The byte offset of a phase in a sweep, kept inside the buffer whatever its length.
std::uint32_t SweepOffset(SoundBuffer sound, double bytes_per_degree, double phase) {
    const std::int32_t offset = TruncateToInt(bytes_per_degree * phase);
    const std::uint32_t length = sound_get_length(sound);
    if (offset <= 0 || length == 0) return 0;
    return static_cast<std::uint32_t>(offset) < length ? static_cast<std::uint32_t>(offset) : length - 1;
}

// The phase stays in 0..180 even when a sweep longer than 180 degrees or a lost position pulls it out.
double KeepInCycle(double phase) {
    if (!(phase >= 0.0)) {
        if (!(phase < 0.0)) return 0.0;  // NaN
        phase = kFullCycle + std::fmod(phase, kFullCycle);
    }
    if (phase > kFullCycle) phase = std::fmod(phase, kFullCycle);
    return phase;
}

bool ModeUpdateDue(const WiperState& w, const WiperInputs& in) {
    const int s = w.WiperSwitch;
    if (w.WiperPhase < kCycleStartWindow) {
        const int want = in.powered && (in.held || s != kWiperPark) ? kWiperOff : kWiperPark;
        if (w.WiperMode != want) return true;
    }
    return w.WiperPrevMode == kWiperOff || s == kWiperOff || in.held || !in.powered;
}

void UpdateMode(WiperState& w, const WiperInputs& in, const WiperSounds& sounds) {
    const int s = w.WiperSwitch;
    w.WiperMode = in.powered && !in.held ? s : kWiperOff;
    for (int mode = kWiperQuarter; mode <= kWiperFull; ++mode) {
        const std::size_t i = SpeedIndex(mode);
        if (w.WiperMode == mode) {
            sound_set_position(sounds[i], SweepOffset(sounds[i], kWiperBytesPerDegree[i], w.WiperPhase));
            if (sound_is_playing(sounds[i]) == 0) sound_play(sounds[i], 1);
        } else if (!(mode == kWiperQuarter && in.powered && s == kWiperPark)) {
            // PARK uses the 1/4 sweep below.
            sound_stop(sounds[i]);
        }
    }
}

void ParkSound(WiperState& w, const WiperInputs& in, const WiperSounds& sounds) {
    SoundBuffer quarter = sounds[SpeedIndex(kWiperQuarter)];
    if (in.powered && w.WiperSwitch == kWiperPark) {
        if (w.WiperPhase > kParkSoundFrom && w.WiperPhase < kFullCycle) {
            // The same blade angle on the return stroke.
            if (w.WiperPhase < kEndOfStroke) w.WiperPhase = kFullCycle - w.WiperPhase;
            sound_set_position(quarter, SweepOffset(quarter, kWiperBytesPerDegree[0], w.WiperPhase));
            sound_play(quarter, 0);
        } else {
            sound_stop(quarter);
        }
    } else if (w.WiperSwitch == kWiperOff) {
        for (SoundBuffer sound : sounds) sound_stop(sound);
    }
}

void Move(WiperState& w, const WiperSounds& sounds) {
    const int s = w.WiperSwitch;
    double& a = w.WiperPhase;
    if (s > kWiperOff && w.WiperMode != kWiperOff) {
        a += (w.WiperMode - 1) * kPhasePerPass;
        if (a >= kFullCycle) a -= kFullCycle;
        // Pulled half-way towards the sweep that plays, so that the blades stay in step with it.
        for (std::size_t i = 0; i < sounds.size(); ++i) {
            if (sound_is_playing(sounds[i]) != 1) continue;
            w.WiperSoundPhase = sound_get_position(sounds[i]) / kWiperBytesPerDegree[i];
            if (std::fabs(w.WiperSoundPhase - a) > kWrapGap) {
                a = (w.WiperSoundPhase + a) * 0.5 + kEndOfStroke;
                if (a >= kFullCycle) a -= kFullCycle;
            } else {
                a = (w.WiperSoundPhase + a) * 0.5;
            }
            break;
        }
    } else if (s == kWiperPark) {
        a += kPhasePerPass;
        if (a > kFullCycle) {
            // Parked: the switch springs back to OFF.
            a = 0.0;
            w.WiperSwitch = kWiperOff;
        }
    }
    // OFF, or a speed selected while stopped: a wiper switched off mid-stroke stays where it is.
    a = KeepInCycle(a);
}

}  // namespace

void WiperStep(WiperState& w, const WiperInputs& in, const WiperSounds& sounds) {
    const std::int32_t volume = in.live ? kWiperLiveVolume : kWiperHeldVolume;
    for (SoundBuffer sound : sounds) sound_set_volume(sound, volume);
    if (ModeUpdateDue(w, in)) UpdateMode(w, in, sounds);
    w.WiperPrevMode = w.WiperMode;
    ParkSound(w, in, sounds);
    Move(w, sounds);
}

bool WiperSwitchDown(WiperState& w) {
    if (w.WiperSwitch == kWiperPark) return false;
    --w.WiperSwitch;
    return true;
}

bool WiperSwitchUp(WiperState& w) {
    if (w.WiperSwitch >= kWiperFull) return false;
    ++w.WiperSwitch;
    return true;
}

double WiperArmAngleFor(double phase) {
    return phase > kEndOfStroke ? (kFullCycle - phase) * kArmAnglePerPhase : phase * kArmAnglePerPhase;
}

double WiperBladeCorrection(double d) { return -0.000253 * d * d * d + 0.008213 * d * d + 0.1991 * d - 1.829; }

double LeftBladeAngleFor(double d) {
    const double c = WiperBladeCorrection(d);
    return c > 0.0 ? d - c : d;
}

double RightBladeAngleFor(double d) {
    const double c = WiperBladeCorrection(d);
    return c > 0.0 ? c - d : -d;
}

}  // namespace qz730
