#include "platform/platform.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <memory>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

struct Window {
    std::string class_name;
    WindowProc procedure = nullptr;
    void* context = nullptr;
};

struct Module {
    std::string name;
    std::vector<std::pair<std::string, void*>> exports;
};

namespace {

struct Timer {
    Window* window = nullptr;
    std::uintptr_t id = 0;
    std::uint32_t period_ms = 0;
    TimerProc procedure = nullptr;
    std::uint64_t due_ms = 0;
};

struct State {
    std::vector<std::unique_ptr<Window>> windows;
    // Destroyed windows stay allocated until the next reset, so that a handle a module still holds never
    // names a new window at the same address; it is simply no longer a window.
    std::vector<std::unique_ptr<Window>> destroyed;
    std::vector<std::unique_ptr<Module>> modules;
    std::vector<Timer> timers;
    Window* active = nullptr;
    std::uint64_t clock_ms = 0;
    std::uint64_t slept_ms = 0;
    Observer* observer = nullptr;
    // The export last found: a module asks for the same one by the same name every tick. Forgotten whenever
    // a module or an export comes or goes.
    struct ExportFound {
        Module* module = nullptr;
        const std::string* name = nullptr;  // the export's own
        void* address = nullptr;
    } last_export;
};

State& state() {
    static State instance;
    return instance;
}

bool equal_no_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------

bool window_exists(const Window* window) {
    if (window == nullptr) return false;
    const auto& windows = state().windows;
    return std::any_of(windows.begin(), windows.end(), [&](const std::unique_ptr<Window>& w) { return w.get() == window; });
}

Window* create_window(std::string_view class_name, WindowProc procedure, void* context) {
    auto window = std::make_unique<Window>();
    window->class_name = std::string(class_name);
    window->procedure = procedure;
    window->context = context;
    state().windows.push_back(std::move(window));
    return state().windows.back().get();
}

void destroy_window(Window* window) {
    auto& s = state();
    const auto it = std::find_if(s.windows.begin(), s.windows.end(), [&](const std::unique_ptr<Window>& w) { return w.get() == window; });
    if (it == s.windows.end()) return;
    std::erase_if(s.timers, [&](const Timer& t) { return t.window == window; });
    if (s.active == window) s.active = nullptr;
    s.destroyed.push_back(std::move(*it));
    s.windows.erase(it);
}

Window* find_window(std::string_view class_name) {
    auto& windows = state().windows;
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (equal_no_case((*it)->class_name, class_name)) return it->get();
    }
    return nullptr;
}

std::intptr_t send_message(Window* window, std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) {
    if (!window_exists(window) || window->procedure == nullptr) return 0;
    return window->procedure(window, message, wparam, lparam, window->context);
}

Window* active_window() { return state().active; }
void set_active_window(Window* window) { state().active = window_exists(window) ? window : nullptr; }
std::string window_class(const Window* window) { return window_exists(window) ? window->class_name : std::string(); }

// ---------------------------------------------------------------------------------------------------------

std::uintptr_t set_timer(Window* window, std::uintptr_t id, std::uint32_t period_ms, TimerProc procedure) {
    if (!window_exists(window)) return 0;
    auto& s = state();
    // Windows timers round tiny periods up; a zero period would fire without end.
    const std::uint32_t period = std::max<std::uint32_t>(period_ms, 10);
    Timer timer{window, id, period, procedure, s.clock_ms + period};
    auto it = std::find_if(s.timers.begin(), s.timers.end(),
                           [&](const Timer& t) { return t.window == window && t.id == id; });
    if (it != s.timers.end()) {
        *it = timer;
    } else {
        s.timers.push_back(timer);
    }
    if (s.observer) s.observer->timer_started(window, id, period);
    return id;
}

int kill_timer(Window* window, std::uintptr_t id) {
    auto& s = state();
    const auto removed = std::erase_if(s.timers, [&](const Timer& t) { return t.window == window && t.id == id; });
    if (removed > 0 && s.observer) s.observer->timer_stopped(window, id);
    return removed > 0 ? 1 : 0;
}

std::size_t timer_count() { return state().timers.size(); }

bool timer_exists(Window* window, std::uintptr_t id) {
    const auto& timers = state().timers;
    return std::any_of(timers.begin(), timers.end(), [&](const Timer& t) { return t.window == window && t.id == id; });
}

std::uint64_t now_ms() { return state().clock_ms; }
const std::uint64_t* clock_ms_source() { return &state().clock_ms; }

std::uint64_t next_timer_due() {
    std::uint64_t due = std::numeric_limits<std::uint64_t>::max();
    for (const auto& t : state().timers) due = std::min(due, t.due_ms);
    return due;
}

void advance_clock(std::uint64_t time_ms) {
    auto& s = state();
    for (;;) {
        // The earliest due timer; ties go in the order the timers were set.
        std::size_t earliest = s.timers.size();
        for (std::size_t i = 0; i < s.timers.size(); ++i) {
            if (s.timers[i].due_ms <= time_ms && (earliest == s.timers.size() || s.timers[i].due_ms < s.timers[earliest].due_ms)) {
                earliest = i;
            }
        }
        if (earliest == s.timers.size()) break;
        Timer fired = s.timers[earliest];
        if (fired.due_ms > s.clock_ms) s.clock_ms = fired.due_ms;
        // Late ticks merge: the next due time is the first one after now.
        std::uint64_t next = fired.due_ms + fired.period_ms;
        if (next <= s.clock_ms) next = s.clock_ms + fired.period_ms;
        s.timers[earliest].due_ms = next;
        if (fired.procedure) {
            fired.procedure(fired.window, kTimerMessage, fired.id, static_cast<std::uint32_t>(s.clock_ms));
        }
    }
    if (time_ms > s.clock_ms) s.clock_ms = time_ms;
}

// ---------------------------------------------------------------------------------------------------------

Module* register_module(std::string_view name) {
    auto module = std::make_unique<Module>();
    module->name = std::string(name);
    state().last_export = {};
    state().modules.push_back(std::move(module));
    return state().modules.back().get();
}

void add_export(Module* module, std::string_view name, void* address) {
    if (module) module->exports.emplace_back(std::string(name), address);
    state().last_export = {};
}

void unregister_module(Module* module) {
    state().last_export = {};
    std::erase_if(state().modules, [&](const std::unique_ptr<Module>& m) { return m.get() == module; });
}

Module* find_module(std::string_view name) {
    for (const auto& m : state().modules) {
        if (equal_no_case(m->name, name)) return m.get();
    }
    return nullptr;
}

void* find_export(Module* module, std::string_view name) {
    if (module == nullptr) return nullptr;
    State& s = state();
    // The same as last time: the module, which is live while it stays remembered, and the name.
    const State::ExportFound& last = s.last_export;
    if (module == last.module && last.name != nullptr && *last.name == name) return last.address;
    // The module may have been unregistered behind the caller's back: only trust live handles.
    const auto& modules = s.modules;
    if (std::none_of(modules.begin(), modules.end(), [&](const std::unique_ptr<Module>& m) { return m.get() == module; })) {
        return nullptr;
    }
    for (const auto& [export_name, address] : module->exports) {
        if (export_name == name) {
            s.last_export = {module, &export_name, address};
            return address;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------------

std::string native_path(std::string_view path) {
    std::string out(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

// The file services; the Windows build has its own (platform/win32/files_win32.cpp).
#if !defined(_WIN32)

namespace {

// Opens a regular file for reading. Non-blocking, so that a path naming a FIFO or a device does not hang
// the caller before the check refuses it. The descriptor, or -1; `size` gets the file's size.
int open_regular(std::string_view path, std::size_t* size) {
    const std::string native = native_path(path);
    const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
        ::close(fd);
        return -1;
    }
    *size = static_cast<std::size_t>(info.st_size);
    return fd;
}

}  // namespace

bool is_regular_file(std::string_view path) {
    std::size_t size = 0;
    const int fd = open_regular(path, &size);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

std::FILE* open_regular_file(std::string_view path) {
    std::size_t size = 0;
    const int fd = open_regular(path, &size);
    if (fd < 0) return nullptr;
    // Reads of a regular file never block; the flag is dropped all the same so the stream behaves as usual.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) ::close(fd);
    return file;
}

bool map_file(std::string_view path, MappedFile* out) {
    if (out == nullptr) return false;
    *out = MappedFile{};
    std::size_t size = 0;
    const int fd = open_regular(path, &size);
    if (fd < 0) return false;
    if (size == 0) {
        ::close(fd);
        return false;
    }
    void* address = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);  // the mapping stays valid without the handle
    if (address == MAP_FAILED) return false;
    out->data = static_cast<const std::uint8_t*>(address);
    out->size = size;
    out->handle = address;
    return true;
}

void unmap_file(MappedFile* file) {
    if (file == nullptr || file->handle == nullptr) return;
    ::munmap(file->handle, file->size);
    *file = MappedFile{};
}

#endif  // !_WIN32

// ---------------------------------------------------------------------------------------------------------

void sleep_ms(std::uint32_t ms) { state().slept_ms += ms; }
std::uint64_t slept_ms_total() { return state().slept_ms; }

void set_observer(Observer* observer) { state().observer = observer; }
Observer* observer() { return state().observer; }

void note_event(std::string_view kind, std::string_view detail) {
    if (state().observer) state().observer->event(kind, detail);
}

void reset() {
    auto& s = state();
    s.timers.clear();
    s.windows.clear();
    s.destroyed.clear();
    s.modules.clear();
    s.last_export = {};
    s.active = nullptr;
    s.clock_ms = 0;
    s.slept_ms = 0;
}

}  // namespace platform
