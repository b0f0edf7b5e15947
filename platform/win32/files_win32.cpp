// The file services of the platform seam over Win32: regular files only, opened for shared reading, and
// read-only mappings. Shared by the real platform of the module DLLs and by the stand-in platform's
// Windows build.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstring>

#include "platform/platform.h"

namespace platform {

namespace {

// Names handed to the system must end in a zero.
constexpr std::size_t kPathBytes = 1024;
bool CopyPath(std::string_view text, char (&out)[kPathBytes]) {
    if (text.size() >= kPathBytes || text.find('\0') != std::string_view::npos) return false;
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    return true;
}

}  // namespace

namespace {

// Opens a file for reading that others may read too; only a file on disk counts (not a device, a pipe or
// a folder).
HANDLE OpenRegular(std::string_view path) {
    char name[kPathBytes];
    if (!CopyPath(path, name)) return INVALID_HANDLE_VALUE;
    HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return file;
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

}  // namespace

bool is_regular_file(std::string_view path) {
    char name[kPathBytes];
    if (!CopyPath(path, name)) return false;
    const DWORD attributes = GetFileAttributesA(name);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
        return false;
    }
    HANDLE file = OpenRegular(path);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

std::FILE* open_regular_file(std::string_view path) {
    HANDLE file = OpenRegular(path);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(file), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(file);
        return nullptr;
    }
    std::FILE* stream = _fdopen(fd, "rb");
    if (stream == nullptr) _close(fd);
    return stream;
}

bool map_file(std::string_view path, MappedFile* out) {
    if (out == nullptr) return false;
    *out = MappedFile{};
    HANDLE file = OpenRegular(path);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    HANDLE mapping = nullptr;
    // An empty file cannot be mapped; one beyond the address space is not a module's file.
    if (GetFileSizeEx(file, &size) && size.QuadPart > 0 &&
        static_cast<unsigned long long>(size.QuadPart) <= static_cast<unsigned long long>(SIZE_MAX / 2)) {
        mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    }
    CloseHandle(file);
    if (mapping == nullptr) return false;
    void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    CloseHandle(mapping);  // the view keeps the mapping
    if (view == nullptr) return false;
    out->data = static_cast<const std::uint8_t*>(view);
    out->size = static_cast<std::size_t>(size.QuadPart);
    out->handle = view;
    return true;
}

void unmap_file(MappedFile* file) {
    if (file == nullptr) return;
    if (file->handle != nullptr) UnmapViewOfFile(file->handle);
    *file = MappedFile{};
}

}  // namespace platform
