// Operating-system services a gauge module uses, as our own small interface: windows found by class
// name, window timers, messages sent to a window, loaded modules and their exports, read-only file
// mapping, INI profile strings, sleep.
//
// One shared library per process: the simulator host registers its windows and modules here and drives
// the clock; the modules look them up and call them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace platform {

// ---------------------------------------------------------------------------------------------------------
// Windows and messages

struct Window;
using WindowProc = std::intptr_t (*)(Window* window, std::uint32_t message, std::uintptr_t wparam,
                                     std::intptr_t lparam, void* context);

// A window handle names a window from its creation until destroy_window; every call below that takes a
// handle refuses one that names no window (null, destroyed, or never created) without touching it.
bool window_exists(const Window* window);
// Creates a window of a class. The procedure answers messages sent to it; context is handed back to it.
Window* create_window(std::string_view class_name, WindowProc procedure, void* context);
void destroy_window(Window* window);
// The most recently created window of that class, or null.
Window* find_window(std::string_view class_name);
// Sends a message synchronously; 0 when the handle names no window or the window has no procedure.
std::intptr_t send_message(Window* window, std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam);
// The window that has the focus (the host sets it), or null.
Window* active_window();
void set_active_window(Window* window);
std::string window_class(const Window* window);

// ---------------------------------------------------------------------------------------------------------
// Window timers on the process clock

using TimerProc = void (*)(Window* window, std::uint32_t message, std::uintptr_t timer_id, std::uint32_t time_ms);
inline constexpr std::uint32_t kTimerMessage = 0x0113;

// Starts or restarts timer `id` on `window`; returns the id, or 0 when the handle names no window.
std::uintptr_t set_timer(Window* window, std::uintptr_t id, std::uint32_t period_ms, TimerProc procedure);
// Stops the timer; returns 1 when it existed.
int kill_timer(Window* window, std::uintptr_t id);
// Number of timers running (on every window).
std::size_t timer_count();
bool timer_exists(Window* window, std::uintptr_t id);

// The process clock, in milliseconds of simulated time. The host advances it.
std::uint64_t now_ms();
// The same clock, read where it is kept (the place stays the same for the process's lifetime).
const std::uint64_t* clock_ms_source();
// Advances the clock to `time_ms`, firing every timer that falls due on the way, in time order. A timer
// whose due times were passed more than once fires once (late ticks merge, as window timers do).
void advance_clock(std::uint64_t time_ms);
// The earliest due time of any timer, or UINT64_MAX.
std::uint64_t next_timer_due();

// ---------------------------------------------------------------------------------------------------------
// Loaded modules and their exports

struct Module;
struct Export {
    const char* name;
    void* address;
};

// Registers a loaded module under its file name ("GLOBAL.DLL"); names match without regard to case.
Module* register_module(std::string_view name);
void add_export(Module* module, std::string_view name, void* address);
void unregister_module(Module* module);
// The handle of the loaded module of that name, or null.
Module* find_module(std::string_view name);
// The address of a named export, or null.
void* find_export(Module* module, std::string_view name);

// ---------------------------------------------------------------------------------------------------------
// Files

// Turns a path as the modules write it (".\Sound\qz730\click2.wav") into one for this system.
std::string native_path(std::string_view path);

// The one rule both modules use for their files: only a regular file counts. A FIFO, a device or a folder
// where a file should be is treated as missing, and looking at it never blocks.
bool is_regular_file(std::string_view path);
// Opens a regular file for reading ("rb"); null when it is missing, unreadable or not a regular file.
std::FILE* open_regular_file(std::string_view path);

// A file mapped read-only into memory.
struct MappedFile {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    void* handle = nullptr;  // platform's own
};
// Opens, maps and closes the file; false when it is missing, unreadable or empty.
bool map_file(std::string_view path, MappedFile* out);
void unmap_file(MappedFile* file);

// Reads a value from an INI profile file. Sections and keys match without regard to case; a value in
// quotation marks comes without them; the value is cut to size - 1 characters and always terminated.
// Missing file, section or key: the default. Returns the number of characters copied.
std::size_t get_profile_string(std::string_view section, std::string_view key, std::string_view default_value,
                               char* buffer, std::size_t size, std::string_view file);

// ---------------------------------------------------------------------------------------------------------
// Sleep

// Sleeps on the process clock. The simulated clock does not move; the request is counted.
void sleep_ms(std::uint32_t ms);
std::uint64_t slept_ms_total();

// ---------------------------------------------------------------------------------------------------------
// Observers: the host hears what the modules do with the platform (for its event log).

struct Observer {
    virtual ~Observer() = default;
    virtual void timer_started(Window* /*window*/, std::uintptr_t /*id*/, std::uint32_t /*period_ms*/) {}
    virtual void timer_stopped(Window* /*window*/, std::uintptr_t /*id*/) {}
    virtual void event(std::string_view /*kind*/, std::string_view /*detail*/) {}
};
void set_observer(Observer* observer);
Observer* observer();
// Tells the observer what a module did with an outside link ("fsuipc", "open"); nothing without one.
void note_event(std::string_view kind, std::string_view detail);

// Forgets every window, timer and module and sets the clock to 0 (a host starts afresh).
void reset();

}  // namespace platform
