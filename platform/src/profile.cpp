#include "platform/platform.h"

#include <algorithm>
#include <cstring>

namespace platform {

// Placeholder until the INI reader lands: every lookup yields the default.
std::size_t get_profile_string(std::string_view section, std::string_view key, std::string_view default_value,
                               char* buffer, std::size_t size, std::string_view file) {
    (void)section;
    (void)key;
    (void)file;
    if (buffer == nullptr || size == 0) return 0;
    const std::size_t n = std::min(default_value.size(), size - 1);
    std::memcpy(buffer, default_value.data(), n);
    buffer[n] = '\0';
    return n;
}

}  // namespace platform
