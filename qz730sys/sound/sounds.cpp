/*
 * Keeps one handle per sound id. Connect creates the device and loads each table path into its
 * slot, null when the load fails, then lowers the wiper sounds. Disconnect releases and clears
 * every slot, then releases the device.
 */
#include "qz730sys/sound/sounds.h"

namespace qz730 {

std::array<SoundBuffer, kSoundCount> Sounds{};

void SoundsConnect(std::uintptr_t resource_module) {
    sound_device_create(resource_module);
    for (int i = 0; i < kSoundCount; ++i) Sounds[static_cast<std::size_t>(i)] = sound_load(kSoundPaths[static_cast<std::size_t>(i)]);
    for (int i = kSoundWipers1; i <= kSoundWipers4; ++i) sound_set_volume(Sounds[static_cast<std::size_t>(i)], kWiperVolume);
}

void SoundsDisconnect() {
    for (auto& sound : Sounds) {
        sound_release(sound);
        sound = nullptr;
    }
    sound_device_release();
}

}  // namespace qz730
