// The INI profile reader and the sound gauge's configuration over any file: every value comes back
// terminated and no longer than its buffer, and nothing is read outside the file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "lvarsound/sound_config.h"
#include "platform/platform.h"

// The profile reader maps its file through the platform layer; here the mapping is the fuzzer's input
// itself (the link wraps platform::map_file and platform::unmap_file), so every lookup walks the input
// with the sanitizer's bounds exactly at its end, and no file is written, mapped or unmapped per input
// (an unmapping costs every thread of the process a flush of its address translations).
#define QZ730_MAP_FILE _ZN8platform8map_fileESt17basic_string_viewIcSt11char_traitsIcEEPNS_10MappedFileE
#define QZ730_UNMAP_FILE _ZN8platform10unmap_fileEPNS_10MappedFileE
#define QZ730_JOIN(a, b) a##b
#define QZ730_WRAP(name) QZ730_JOIN(__wrap_, name)
#define QZ730_REAL(name) QZ730_JOIN(__real_, name)

namespace {

constexpr const char* kPath = "fuzz-input.ini";
const std::uint8_t* g_data = nullptr;
std::size_t g_size = 0;

}  // namespace

extern "C" bool QZ730_REAL(QZ730_MAP_FILE)(std::string_view path, platform::MappedFile* out);
extern "C" void QZ730_REAL(QZ730_UNMAP_FILE)(platform::MappedFile* file);

extern "C" bool QZ730_WRAP(QZ730_MAP_FILE)(std::string_view path, platform::MappedFile* out) {
    if (path != kPath) return QZ730_REAL(QZ730_MAP_FILE)(path, out);
    if (out == nullptr) return false;
    *out = platform::MappedFile{};
    if (g_size == 0) return false;  // as for an empty file
    out->data = g_data;
    out->size = g_size;
    out->handle = const_cast<std::uint8_t*>(g_data);
    return true;
}

extern "C" void QZ730_WRAP(QZ730_UNMAP_FILE)(platform::MappedFile* file) {
    if (file == nullptr) return;
    if (file->handle != nullptr && file->handle == static_cast<const void*>(g_data)) {
        *file = platform::MappedFile{};
        return;
    }
    QZ730_REAL(QZ730_UNMAP_FILE)(file);
}

namespace {

void check(const char* buffer, std::size_t size, std::size_t n) {
    if (n >= size || buffer[n] != '\0' || std::strlen(buffer) > n) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte is the buffer size; the rest is the file.
    const std::size_t buffer_size = 1 + data[0] % 160;
    g_data = size > 1 ? data + 1 : nullptr;
    g_size = size - 1;

    char buffer[161];
    const char* lookups[][2] = {{"Config", "Lvar"}, {"sounds", "SOUND00"}, {"S", "K"}, {"", ""}, {" ", "="}};
    for (const auto& lookup : lookups) {
        std::memset(buffer, 'x', sizeof buffer);
        const std::size_t n =
            platform::get_profile_string(lookup[0], lookup[1], "default", buffer, buffer_size, kPath);
        check(buffer, buffer_size, n);
    }

    lvarsound::SoundConfig config;
    lvarsound::ReadSoundConfig(config, kPath);
    check(config.TriggerVarName, sizeof config.TriggerVarName, std::strlen(config.TriggerVarName));
    for (const auto& slot : config.SoundSlot) {
        if (slot.path[0] == '\0') __builtin_trap();  // an empty value falls back to the default path
        check(slot.path, sizeof slot.path, std::strlen(slot.path));
    }
    return 0;
}
