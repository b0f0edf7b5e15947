// The sound gauge's configuration: which panel variable carries the commands and which WAV file belongs
// to each of the 100 sound slots, read once from an INI file.
#pragma once

#include <array>
#include <cstddef>

namespace lvarsound {

inline constexpr int kSlotCount = 100;

// Buffer sizes, terminator included.
inline constexpr std::size_t kIniPathSize = 144;       // 143 characters of the configuration file's path
inline constexpr std::size_t kTriggerNameSize = 130;   // 129 characters of the trigger variable's name
inline constexpr std::size_t kSlotPathSize = 128;      // 127 characters of a WAV file's path

inline constexpr const char* kDefaultIniPath = "./Gauges/kvt_xml_sound.ini";
inline constexpr const char* kDefaultTriggerVar = "kvt_xml_sound_id";
inline constexpr const char* kConfigSection = "Config";
inline constexpr const char* kTriggerKey = "Lvar";
inline constexpr const char* kSoundsSection = "Sounds";

// One sound slot as the gauge knows it.
struct SlotState {
    bool loaded = false;   // its file was found and handed to the engine
    bool started = false;  // the loop toggle started it and nothing stopped it since
    char path[kSlotPathSize]{};
};

struct SoundConfig {
    bool Configured = false;  // the file is read once per loaded module
    char IniPath[kIniPathSize]{};
    char TriggerVarName[kTriggerNameSize]{};
    std::array<SlotState, kSlotCount> SoundSlot{};
};

// Reads the configuration once: the file named by the gauge's parameter string (or the default file),
// the trigger variable's name and the 100 slot paths, with their defaults for anything missing. A
// parameter string too long for the path buffer is not cut to a different file's name: the default file
// is read instead. Does nothing once `Configured` is set.
void ReadSoundConfig(SoundConfig& config, const char* parameters);

// The path a slot plays when the file names none: "./Sound/kvt_xml_07.wav" for slot 7.
void DefaultSlotPath(int slot, char* buffer, std::size_t size);

}  // namespace lvarsound
