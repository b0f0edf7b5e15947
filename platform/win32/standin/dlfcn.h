// The dynamic loader's interface as the simulator host uses it, over the Windows module loader: the host's
// Windows build loads gauge modules with the same code as on Linux. Declared by hand so that the host's
// sources do not see <windows.h> and its macros.
#pragma once

#include <cstdio>

extern "C" {
__declspec(dllimport) void* __stdcall LoadLibraryA(const char* name);
__declspec(dllimport) void* __stdcall GetProcAddress(void* module, const char* name);
__declspec(dllimport) int __stdcall FreeLibrary(void* module);
__declspec(dllimport) unsigned long __stdcall GetLastError(void);
__declspec(dllimport) void __stdcall SetLastError(unsigned long code);
}

inline constexpr int RTLD_NOW = 2;
inline constexpr int RTLD_LOCAL = 0;

inline void* dlopen(const char* path, int) { return LoadLibraryA(path); }
inline void* dlsym(void* module, const char* name) { return GetProcAddress(module, name); }
inline int dlclose(void* module) { return FreeLibrary(module) != 0 ? 0 : 1; }
inline const char* dlerror() {
    static char text[48];
    const unsigned long code = GetLastError();
    if (code == 0) return nullptr;
    SetLastError(0);
    std::snprintf(text, sizeof text, "Windows error %lu", code);
    return text;
}
