// The module's 29 sounds, loaded at the first connect in table order and released at the last disconnect.
#pragma once

#include <array>
#include <cstdint>

#include "qz730sys/sound/sound.h"

namespace qz730 {

enum SoundId : int {
    kSoundGearRolling,
    kSoundGearWindNoise,
    kSoundInsWaypoint,
    kSoundClick2,
    kSoundClick1,
    kSoundCallout2500,
    kSoundCallout1000,
    kSoundCallout500,
    kSoundCallout400,
    kSoundCallout300,
    kSoundCallout200,
    kSoundCallout100,
    kSoundCallout50,
    kSoundCallout40,
    kSoundCallout30,
    kSoundCallout20,
    kSoundCallout10,
    kSoundMinimums,
    kSoundWipers1,
    kSoundWipers2,
    kSoundWipers3,
    kSoundWipers4,
    kSoundPullUp,
    kSoundSinkRate,
    kSoundTerrain,
    kSoundDontSink,
    kSoundTooLowTerrain,
    kSoundTooLowGear,
    kSoundTooLowFlaps,
    kSoundCount
};

// Paths as the module has always written them, relative to the host's working folder.
inline constexpr std::array<const char*, kSoundCount> kSoundPaths{
    ".\\Sound\\qz730\\gear_rolling.wav",
    ".\\Sound\\qz730\\gear_wind_noise.wav",
    ".\\Sound\\qz730\\inswaypoint.wav",
    ".\\Sound\\qz730\\click2.wav",
    ".\\Sound\\qz730\\click1.wav",
    "Sound\\ZUVO_Boeing_2500ft.wav",
    "Sound\\ZUVO_Boeing_1000ft.wav",
    ".\\Sound\\ZUVO_Boeing_500ft.wav",
    ".\\Sound\\ZUVO_Boeing_400ft.wav",
    ".\\Sound\\ZUVO_Boeing_300ft.wav",
    ".\\Sound\\ZUVO_Boeing_200ft.wav",
    ".\\Sound\\ZUVO_Boeing_100ft.wav",
    ".\\Sound\\ZUVO_Boeing_50ft.wav",
    ".\\Sound\\ZUVO_Boeing_40ft.wav",
    ".\\Sound\\ZUVO_Boeing_30ft.wav",
    ".\\Sound\\ZUVO_Boeing_20ft.wav",
    ".\\Sound\\ZUVO_Boeing_10ft.wav",
    ".\\Sound\\ZUVO_Boeing_minimums.wav",
    ".\\Sound\\qz730\\wipers1.wav",
    ".\\Sound\\qz730\\wipers2.wav",
    ".\\Sound\\qz730\\wipers3.wav",
    ".\\Sound\\qz730\\wipers4.wav",
    ".\\Sound\\qz730\\pull_up.wav",
    ".\\Sound\\qz730\\sinkrate.wav",
    ".\\Sound\\qz730\\terrain.wav",
    ".\\Sound\\qz730\\dont_sink.wav",
    ".\\Sound\\qz730\\too_low_terrain.wav",
    ".\\Sound\\qz730\\too_low_gear.wav",
    ".\\Sound\\qz730\\too_low_flaps.wav",
};

inline constexpr std::int32_t kWiperVolume = -500;

// The handles; null while a sound is not loaded.
extern std::array<SoundBuffer, kSoundCount> Sounds;

// Creates the device (with the module handle for WAV resources), loads the 29 sounds in table order and
// turns the four wiper sounds down to -500.
void SoundsConnect(std::uintptr_t resource_module);
// Releases every sound, clears its handle and releases the device.
void SoundsDisconnect();

}  // namespace qz730
