// The platform seam on Windows itself: the operations a gauge module calls, over Win32. Linked into each
// module DLL, which then imports only system libraries. The host's side of the stand-in (creating windows,
// registering modules, driving a clock) has no counterpart here: the simulator process owns those.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <array>
#include <cstring>

#include "platform/platform.h"

namespace platform {

namespace {

HWND Hwnd(const Window* window) { return reinterpret_cast<HWND>(const_cast<Window*>(window)); }
Window* FromHwnd(HWND hwnd) { return reinterpret_cast<Window*>(hwnd); }

// Names handed to the system must end in a zero; the ones the modules use are short.
constexpr std::size_t kNameBytes = 512;
bool CopyName(std::string_view text, char (&out)[kNameBytes]) {
    if (text.size() >= kNameBytes || text.find('\0') != std::string_view::npos) return false;
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    return true;
}

// ---- timers

// SetTimer calls its procedure with the system's own convention (stdcall on 32 bits), which a plain
// function pointer of ours does not have: one forwarder serves every timer and finds the procedure by
// window and id. A fixed table: the modules run one timer each.
struct TimerEntry {
    HWND window = nullptr;
    UINT_PTR id = 0;
    TimerProc procedure = nullptr;
};
constexpr std::size_t kMaxTimers = 32;
std::array<TimerEntry, kMaxTimers> Timers{};

TimerEntry* FindTimer(HWND window, UINT_PTR id) {
    for (TimerEntry& t : Timers) {
        if (t.procedure != nullptr && t.window == window && t.id == id) return &t;
    }
    return nullptr;
}

void CALLBACK TimerForwarder(HWND window, UINT message, UINT_PTR id, DWORD time_ms) {
    const TimerEntry* t = FindTimer(window, id);
    if (t != nullptr) t->procedure(FromHwnd(window), message, id, time_ms);
}

std::uint64_t SleptTotal = 0;

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Windows and messages

bool window_exists(const Window* window) { return window != nullptr && IsWindow(Hwnd(window)) != FALSE; }

Window* find_window(std::string_view class_name) {
    char name[kNameBytes];
    if (!CopyName(class_name, name)) return nullptr;
    HWND hwnd = FindWindowA(name, nullptr);
    // A window that only receives messages is not a top-level window: look among those too.
    if (hwnd == nullptr) hwnd = FindWindowExA(HWND_MESSAGE, nullptr, name, nullptr);
    return FromHwnd(hwnd);
}

std::intptr_t send_message(Window* window, std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) {
    if (!window_exists(window)) return 0;
    return SendMessageA(Hwnd(window), message, wparam, lparam);
}

Window* active_window() { return FromHwnd(GetActiveWindow()); }

std::string window_class(const Window* window) {
    char name[256];
    if (!window_exists(window)) return {};
    const int n = GetClassNameA(Hwnd(window), name, sizeof name);
    return n > 0 ? std::string(name, static_cast<std::size_t>(n)) : std::string();
}

// ---------------------------------------------------------------------------------------------------------
// Window timers

std::uintptr_t set_timer(Window* window, std::uintptr_t id, std::uint32_t period_ms, TimerProc procedure) {
    if (!window_exists(window) || procedure == nullptr) return 0;
    HWND hwnd = Hwnd(window);
    TimerEntry* entry = FindTimer(hwnd, id);
    if (entry == nullptr) {
        for (TimerEntry& t : Timers) {
            if (t.procedure == nullptr) {
                entry = &t;
                break;
            }
        }
    }
    if (entry == nullptr) return 0;
    *entry = {hwnd, id, procedure};
    if (SetTimer(hwnd, id, period_ms, &TimerForwarder) == 0) {
        *entry = {};
        return 0;
    }
    return id;
}

int kill_timer(Window* window, std::uintptr_t id) {
    HWND hwnd = Hwnd(window);
    TimerEntry* entry = FindTimer(hwnd, id);
    if (entry != nullptr) *entry = {};
    return window_exists(window) && KillTimer(hwnd, id) != FALSE ? 1 : 0;
}

std::size_t timer_count() {
    std::size_t n = 0;
    for (const TimerEntry& t : Timers) n += t.procedure != nullptr ? 1 : 0;
    return n;
}

bool timer_exists(Window* window, std::uintptr_t id) { return FindTimer(Hwnd(window), id) != nullptr; }

// ---------------------------------------------------------------------------------------------------------
// Loaded modules

Module* find_module(std::string_view name) {
    char text[kNameBytes];
    if (!CopyName(name, text)) return nullptr;
    return reinterpret_cast<Module*>(GetModuleHandleA(text));
}

void* find_export(Module* module, std::string_view name) {
    char text[kNameBytes];
    if (module == nullptr || !CopyName(name, text)) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(module), text));
}

// ---------------------------------------------------------------------------------------------------------
// Files

std::string native_path(std::string_view path) { return std::string(path); }

std::size_t get_profile_string(std::string_view section, std::string_view key, std::string_view default_value,
                               char* buffer, std::size_t size, std::string_view file) {
    if (buffer == nullptr || size == 0) return 0;
    buffer[0] = '\0';
    char section_text[kNameBytes], key_text[kNameBytes], default_text[kNameBytes], file_text[kNameBytes];
    if (!CopyName(section, section_text) || !CopyName(key, key_text) || !CopyName(default_value, default_text) ||
        !CopyName(file, file_text)) {
        return 0;
    }
    // The system looks for a file named without a folder in the Windows folder; the modules mean the
    // working folder, as everywhere else.
    char full_path[MAX_PATH * 4];
    const DWORD n = GetFullPathNameA(file_text, sizeof full_path, full_path, nullptr);
    if (n == 0 || n >= sizeof full_path) return 0;
    const DWORD limit = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<DWORD>(size);
    return GetPrivateProfileStringA(section_text, key_text, default_text, buffer, limit, full_path);
}

// ---------------------------------------------------------------------------------------------------------
// Sleep

void sleep_ms(std::uint32_t ms) {
    SleptTotal += ms;
    Sleep(ms);
}

std::uint64_t slept_ms_total() { return SleptTotal; }

// ---------------------------------------------------------------------------------------------------------
// Observers: the real system has no event log.

namespace {
Observer* CurrentObserver = nullptr;
}

void set_observer(Observer* o) { CurrentObserver = o; }
Observer* observer() { return CurrentObserver; }
void note_event(std::string_view kind, std::string_view detail) {
    if (CurrentObserver != nullptr) CurrentObserver->event(kind, detail);
}

}  // namespace platform
