// INI profile files: "[Section]" lines open a section, "key=value" lines inside it hold the values.
// Section and key names match without regard to case and without the blanks around them; a value loses
// the blanks around it and one pair of enclosing quotation marks. Anything else on a line (comments,
// lines without "=") simply never matches. The file is mapped read-only and walked once; nothing in it
// is trusted to be short, terminated or well formed.
#include "platform/platform.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::size_t copy_out(std::string_view value, char* buffer, std::size_t size) {
    const std::size_t n = std::min(value.size(), size - 1);
    if (n > 0) std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
    return n;
}

// The value of `key` in `section` of the profile text, or nothing.
bool find_value(std::string_view text, std::string_view section, std::string_view key, std::string_view* value) {
    section = trim(section);
    key = trim(key);
    bool in_section = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
        const std::string_view line = trim(text.substr(start, end - start));
        start = end + 1;

        if (!line.empty() && line.front() == '[') {
            if (in_section) return false;  // the first section of that name ended without the key
            const std::size_t close = line.find(']');
            // A header without its closing bracket opens no section.
            in_section = close != std::string_view::npos && same_name(trim(line.substr(1, close - 1)), section);
            continue;
        }
        if (!in_section) continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        if (!same_name(trim(line.substr(0, equals)), key)) continue;

        // A value is text: it ends at a NUL byte, as it would in the caller's buffer.
        std::string_view v = line.substr(equals + 1);
        v = trim(v.substr(0, v.find('\0')));
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
            v = v.substr(1, v.size() - 2);
        }
        *value = v;
        return true;
    }
    return false;
}

}  // namespace

std::size_t get_profile_string(std::string_view section, std::string_view key, std::string_view default_value,
                               char* buffer, std::size_t size, std::string_view file) {
    if (buffer == nullptr || size == 0) return 0;
    MappedFile mapped;
    if (map_file(file, &mapped)) {
        std::string_view value;
        const bool found = find_value(
            std::string_view(reinterpret_cast<const char*>(mapped.data), mapped.size), section, key, &value);
        if (found) {
            // Copy before the mapping goes away.
            const std::size_t n = copy_out(value, buffer, size);
            unmap_file(&mapped);
            return n;
        }
        unmap_file(&mapped);
    }
    return copy_out(default_value, buffer, size);
}

}  // namespace platform
