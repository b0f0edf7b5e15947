#include "lvarsound/sound_config.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace lvarsound {

void DefaultSlotPath(int slot, char* buffer, std::size_t size) {
    std::snprintf(buffer, size, "./Sound/kvt_xml_%02d.wav", slot);
}

void ReadSoundConfig(SoundConfig& config, const char* parameters) {
    if (config.Configured) return;

    // The parameter string names the file when it is given and fits the path buffer.
    const std::size_t given = parameters != nullptr ? ::strnlen(parameters, kIniPathSize) : 0;
    const char* ini = (given > 0 && given < kIniPathSize) ? parameters : kDefaultIniPath;
    std::snprintf(config.IniPath, sizeof config.IniPath, "%s", ini);
    config.Configured = true;

    // A key present with an empty value gives an empty name; only a missing key gives the default.
    platform::get_profile_string(kConfigSection, kTriggerKey, kDefaultTriggerVar, config.TriggerVarName,
                                 sizeof config.TriggerVarName, config.IniPath);

    for (int slot = kSlotCount - 1; slot >= 0; --slot) {
        SlotState& s = config.SoundSlot[static_cast<std::size_t>(slot)];
        char key[16];
        std::snprintf(key, sizeof key, "Sound%02d", slot);
        // An empty value counts as missing.
        if (platform::get_profile_string(kSoundsSection, key, "", s.path, sizeof s.path, config.IniPath) == 0) {
            DefaultSlotPath(slot, s.path, sizeof s.path);
        }
        s.loaded = false;
        s.started = false;
    }
}

}  // namespace lvarsound
