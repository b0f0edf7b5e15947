// The INI profile reader and the sound gauge's configuration over any file: every value comes back
// terminated and no longer than its buffer, and nothing is read outside the file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "lvarsound/sound_config.h"
#include "platform/platform.h"

namespace {

// A file of this process's own in /tmp, removed at exit.
const char* file_path() {
    static char path[64] = {};
    if (path[0] == '\0') {
        std::snprintf(path, sizeof path, "/tmp/qz730-ini-reader-fuzz-%d.ini", static_cast<int>(::getpid()));
        std::atexit([] { std::remove(path); });
    }
    return path;
}

void check(const char* buffer, std::size_t size, std::size_t n) {
    if (n >= size || buffer[n] != '\0' || std::strlen(buffer) > n) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte is the buffer size; the rest is the file.
    const std::size_t buffer_size = 1 + data[0] % 160;
    std::FILE* file = std::fopen(file_path(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(data + 1, 1, size - 1, file);
    std::fclose(file);

    char buffer[161];
    const char* lookups[][2] = {{"Config", "Lvar"}, {"sounds", "SOUND00"}, {"S", "K"}, {"", ""}, {" ", "="}};
    for (const auto& lookup : lookups) {
        std::memset(buffer, 'x', sizeof buffer);
        const std::size_t n =
            platform::get_profile_string(lookup[0], lookup[1], "default", buffer, buffer_size, file_path());
        check(buffer, buffer_size, n);
    }

    lvarsound::SoundConfig config;
    lvarsound::ReadSoundConfig(config, file_path());
    check(config.TriggerVarName, sizeof config.TriggerVarName, std::strlen(config.TriggerVarName));
    for (const auto& slot : config.SoundSlot) {
        if (slot.path[0] == '\0') __builtin_trap();  // an empty value falls back to the default path
        check(slot.path, sizeof slot.path, std::strlen(slot.path));
    }
    return 0;
}
