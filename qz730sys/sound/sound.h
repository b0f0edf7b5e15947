// The module's sound layer: one output device, one static buffer per sound, and the few operations the
// gauges use. A null `SoundBuffer` is a sound that failed to load; every operation on it does nothing.
// Volumes are in hundredths of a decibel, -10000 (silent) to 0 (full).
#pragma once

#include <cstdint>

namespace qz730 {

struct SoundBufferRecord;
using SoundBuffer = SoundBufferRecord*;

int sound_device_create(std::uintptr_t resource_module);
SoundBuffer sound_load(const char* path);
void sound_play(SoundBuffer buffer, int looping);
void sound_stop(SoundBuffer buffer);
void sound_set_position(SoundBuffer buffer, std::uint32_t offset);
std::int32_t sound_get_position(SoundBuffer buffer);
// The buffer's length in bytes (the WAV data length); 0 for a null buffer. Callers that compute a play
// position keep it below this.
std::uint32_t sound_get_length(SoundBuffer buffer);
void sound_set_volume(SoundBuffer buffer, std::int32_t volume);
int sound_is_playing(SoundBuffer buffer);
void sound_release(SoundBuffer buffer);
void sound_device_release();

}  // namespace qz730
