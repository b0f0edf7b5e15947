#include "qz730sys/sound/sound.h"

// Placeholder layer until the audio device lands: every sound fails to load, and every operation on a
// null buffer does nothing.
namespace qz730 {

int sound_device_create(std::uintptr_t) { return 1; }
SoundBuffer sound_load(const char*) { return nullptr; }
void sound_play(SoundBuffer, int) {}
void sound_stop(SoundBuffer) {}
void sound_set_position(SoundBuffer, std::uint32_t) {}
std::int32_t sound_get_position(SoundBuffer) { return -1; }
void sound_set_volume(SoundBuffer, std::int32_t) {}
int sound_is_playing(SoundBuffer) { return 0; }
void sound_release(SoundBuffer) {}
void sound_device_release() {}

}  // namespace qz730
