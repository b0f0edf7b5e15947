// qz730_wintest: our small Windows host for the real-platform DLLs. It plays the simulator's part just
// far enough to exercise what only the real system can show: the platform seam over Win32 and
// DirectSound, and the modules loaded as DLLs on a real message loop.
//
//   qz730_wintest MODULE_DIR
//
// Works in a fresh folder of its own under the current one (run it in a temporary folder), writes the
// sounds and files it needs there, and prints one line per check. Exit status 0 when every check passed.
#include <windows.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "panel/panel.h"
#include "platform/audio.h"
#include "platform/platform.h"
#include "qz730sys/resources/bitmaps.h"
#include "qz730sys/sound/sound.h"

namespace {

// Failed checks so far; main's summary line and exit status come from it.
int Failures = 0;

// Prints "ok" or "FAIL" and the description, flushed so each line is out before the next check
// runs, even if a later one brings the process down.
void Check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    std::fflush(stdout);
    if (!ok) ++Failures;
}

// ---------------------------------------------------------------------------------------------------------
// Files of the working folder

// A mono 16-bit PCM tone of `ms` milliseconds at 22050 Hz.
std::vector<std::uint8_t> ToneWav(int ms) {
    // The count truncates: 400 ms gives 22050 * 400 / 1000 = 8820 samples, so 17640 data bytes.
    const std::uint32_t samples = static_cast<std::uint32_t>(22050 * ms / 1000);
    const std::uint32_t data = samples * 2;
    std::vector<std::uint8_t> w;
    // Appends v little-endian in `bytes` bytes, low byte first, as the WAV header needs.
    auto put = [&w](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) w.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    auto tag = [&w](const char* t) { w.insert(w.end(), t, t + 4); };
    tag("RIFF");
    // The RIFF size counts everything after this field: 4 bytes of WAVE, 24 of the fmt chunk with
    // its header, 8 of the data header, then the samples, so 36 plus data.
    put(36 + data, 4);
    tag("WAVE");
    tag("fmt ");
    // fmt chunk of 16 bytes: format 1 (PCM), one channel, 22050 samples per second, 44100 bytes
    // per second (22050 times 2), 2 bytes per block, 16 bits per sample.
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(22050, 4);
    put(44100, 4);
    put(2, 2);
    put(16, 2);
    tag("data");
    put(data, 4);
    for (std::uint32_t i = 0; i < samples; ++i) {
        // A sine of amplitude 8000 stepping 0.1 radians per sample; the signed sample is masked to
        // 16 bits so a negative value is stored in two's complement.
        put(static_cast<std::uint32_t>(static_cast<std::int16_t>(8000.0 * std::sin(i * 0.1))) & 0xFFFF, 2);
    }
    return w;
}

// True only when every byte was written and the close succeeded; a short write still closes the
// file.
bool WriteFile(const std::string& path, const void* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

bool WriteText(const std::string& path, const std::string& text) { return WriteFile(path, text.data(), text.size()); }

// Binary read of the whole file; a missing file reads as empty, the same as an empty one.
std::string ReadAll(const std::string& path) {
    std::string s;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return s;
    char buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
}

// Any path with attributes counts, folders included.
bool Exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

// The module's sounds (some of them; the rest simply fail to load, as missing files do).
void WriteSounds() {
    // Failures are ignored: on an existing folder the call fails and the writes still go ahead.
    CreateDirectoryA("Sound", nullptr);
    CreateDirectoryA("Sound\\qz730", nullptr);
    const std::vector<std::uint8_t> tone = ToneWav(400);
    // Every listed file gets the same 400 ms tone.
    for (const char* name : {"Sound\\qz730\\click2.wav", "Sound\\qz730\\click1.wav", "Sound\\qz730\\inswaypoint.wav",
                             "Sound\\qz730\\gear_rolling.wav", "Sound\\qz730\\wipers1.wav", "Sound\\lvar00.wav"}) {
        WriteFile(name, tone.data(), tone.size());
    }
}

// ---------------------------------------------------------------------------------------------------------
// The host's windows and message loop

HWND MainWindow = nullptr;    // "FS2KMAIN": the systems timer hangs on it
// Holds the second window; CheckPlatformSeam finds it by class.
HWND SoundWindow = nullptr;   // "FS98MAIN": the sound gauge's device cooperates with it
// True only while RunLoop dispatches a timer message with id 60, so LookupVar can count the
// lookups the module makes from its timer.
bool InModuleTimer = false;
// Timer messages with id 60 seen by RunLoop; CheckGaugeModule zeroes it before each run it
// measures.
int ModuleTimerTicks = 0;
int LookupsInTimer = 0;

// Every message gets the default handling; these windows exist to be found by class and to carry
// timers.
LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcA(hwnd, message, wparam, lparam);
}

// Registers a class under the given name and creates a 320 by 240 window whose title is that name;
// the registration result is not checked, and the window handle is returned as is, null on
// failure.
HWND MakeWindow(const char* class_name) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = &WindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = class_name;
    RegisterClassA(&wc);
    return CreateWindowExA(0, class_name, class_name, WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr, nullptr,
                           wc.hInstance, nullptr);
}

// Adds one to the int that count points at for each window; returning TRUE keeps the enumeration
// going.
BOOL CALLBACK CountWindow(HWND, LPARAM count) {
    ++*reinterpret_cast<int*>(count);
    return TRUE;
}

// Taken before a module is loaded and after it is unloaded, to show it leaves no window of this
// thread behind.
int CountThreadWindows() {
    int n = 0;
    EnumThreadWindows(GetCurrentThreadId(), &CountWindow, reinterpret_cast<LPARAM>(&n));
    return n;
}

// Runs the message loop for `ms` milliseconds, calling `frame` every 55 ms. Timer messages of the module's
// timer (id 60) are counted, and the lookups made while they are dispatched.
template <typename Frame>
void RunLoop(DWORD ms, Frame frame) {
    const DWORD start = GetTickCount();
    DWORD next_frame = start;
    // Unsigned subtraction keeps the elapsed time right across a wraparound of the tick count.
    while (GetTickCount() - start < ms) {
        MSG msg;
        // Drains every waiting message before the frame check.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // Only the message type and id are tested, so an id-60 timer from any window counts.
            const bool module_timer = msg.message == WM_TIMER && msg.wParam == 60;
            if (module_timer) {
                ++ModuleTimerTicks;
                InModuleTimer = true;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
            // Cleared after each dispatch, so lookups from frame() or other messages are not
            // counted as the timer's.
            InModuleTimer = false;
        }
        // A frame is due when now is at or past next_frame: the unsigned difference is then below
        // 2^31, wraparound included. next_frame advances 55 ms per frame, so a loop that fell
        // behind catches up one frame per pass.
        if (GetTickCount() - next_frame < 0x80000000u) {
            frame();
            next_frame += 55;
        }
        // Waits up to 5 ms, or until a message arrives, so the loop does not spin.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}

// ---------------------------------------------------------------------------------------------------------
// The panel function table

struct NamedVar {
    std::string name;
    double value = 0.0;
};
// A variable's id is its index; entries are never removed, so an id stays valid for the whole run.
std::vector<NamedVar> NamedVars;
// Each calculator string the modules executed, capped at 100000 entries.
std::vector<std::string> CalculatorCode;
int KeyEvents = 0;

// The element list operations do nothing and report 0.
std::intptr_t ElementOp(panel::Element*) { return 0; }
std::intptr_t ElementOpArg(panel::Element*, std::intptr_t) { return 0; }
std::int32_t TriggerKeyEvent(std::uint32_t, std::int32_t) {
    ++KeyEvents;
    return 0;
}
// Keeps the former value in previous before writing the new one, and counts lookups made from
// inside the module's timer.
void LookupVar(panel::SimVar* var) {
    if (InModuleTimer) ++LookupsInTimer;
    var->previous = var->value;
    var->value.number = var->token == 755 ? 1.0 : 0.0;  // the HSI has power; everything else reads 0
}
// Linear search by name; an unknown name is appended with value 0 and gets the next index, so a
// name keeps its id.
std::int32_t NamedVariableId(const char* name) {
    for (std::size_t i = 0; i < NamedVars.size(); ++i) {
        if (NamedVars[i].name == name) return static_cast<std::int32_t>(i);
    }
    NamedVars.push_back({name, 0.0});
    return static_cast<std::int32_t>(NamedVars.size() - 1);
}
// An id outside the table reads as -1.
double NamedVariableGet(std::int32_t id) {
    return id >= 0 && static_cast<std::size_t>(id) < NamedVars.size() ? NamedVars[static_cast<std::size_t>(id)].value : -1.0;
}
// An id outside the table is ignored.
void NamedVariableSet(std::int32_t id, double value) {
    if (id >= 0 && static_cast<std::size_t>(id) < NamedVars.size()) NamedVars[static_cast<std::size_t>(id)].value = value;
}
// Creates the variable if needed and returns its value by reference; the reference holds only
// until a new name grows the vector.
double& Named(const char* name) { return NamedVars[static_cast<std::size_t>(NamedVariableId(name))].value; }
// Records the code, clears each result the caller asked for, and reports success with 1.
std::int32_t ExecuteCalculatorCode(const char* code, double* number, std::int32_t* integer, const char** text) {
    if (code != nullptr && CalculatorCode.size() < 100000) CalculatorCode.emplace_back(code);
    if (number) *number = 0.0;
    if (integer) *integer = 0;
    if (text) *text = "";
    return 1;
}

// Built once at start-up: value-initialised so the entries left out are null, then filled with the
// functions above; LoadModule hands its address to each module.
panel::PanelFunctions Panel = [] {
    panel::PanelFunctions p{};
    p.element_list_query = &ElementOp;
    p.element_list_install = &ElementOpArg;
    p.element_list_initialize = &ElementOp;
    p.element_list_update = &ElementOp;
    p.element_list_generate = &ElementOpArg;
    p.element_list_plot = &ElementOp;
    p.element_list_kill = &ElementOp;
    p.trigger_key_event = &TriggerKeyEvent;
    p.lookup_var = &LookupVar;
    p.named_variable_id = &NamedVariableId;
    p.named_variable_get = &NamedVariableGet;
    p.named_variable_set = &NamedVariableSet;
    p.execute_calculator_code = &ExecuteCalculatorCode;
    return p;
}();

struct LoadedModule {
    HMODULE handle = nullptr;
    panel::ModuleLinkage* linkage = nullptr;
};

// Loads the DLL from dir, requires both exports, checks that the import table's panel slot carries
// the expected id and no table yet, installs Panel and runs init. When an export is missing,
// linkage is null and callers stop there.
LoadedModule LoadModule(const std::string& dir, const char* name) {
    LoadedModule m;
    const std::string path = dir + "\\" + name;
    m.handle = LoadLibraryA(path.c_str());
    Check(m.handle != nullptr, std::string("loads ") + path);
    if (m.handle == nullptr) return m;
    auto* imports = reinterpret_cast<panel::ImportTable*>(GetProcAddress(m.handle, "ImportTable"));
    m.linkage = reinterpret_cast<panel::ModuleLinkage*>(GetProcAddress(m.handle, "Linkage"));
    Check(imports != nullptr && m.linkage != nullptr, std::string(name) + " exports ImportTable and Linkage");
    if (imports == nullptr || m.linkage == nullptr) {
        m.linkage = nullptr;
        return m;
    }
    Check(imports->panels.id == panel::kImportPanelTable && imports->panels.table == nullptr,
          std::string(name) + ": ImportTable waits for the host's table");
    // The table must be in place before init, which may call through it.
    imports->panels.table = &Panel;
    if (m.linkage->init != nullptr) m.linkage->init();
    return m;
}

// deinit runs before FreeLibrary because its code lives in the library; the struct is then
// cleared, so a second call does nothing.
void UnloadModule(LoadedModule& m) {
    if (m.linkage != nullptr && m.linkage->deinit != nullptr) m.linkage->deinit();
    if (m.handle != nullptr) FreeLibrary(m.handle);
    m = {};
}

// gauges is a null-terminated array; names must match exactly.
panel::GaugeHeader* FindGauge(const LoadedModule& m, const char* name) {
    if (m.linkage == nullptr) return nullptr;
    for (panel::GaugeHeader* const* g = m.linkage->gauges; *g != nullptr; ++g) {
        if (std::strcmp((*g)->name, name) == 0) return *g;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// The checks

void CheckPlatformSeam() {
    using namespace platform;
    // Profile strings from a file named without a folder come from the working folder.
    WriteText("seam.ini", "[Config]\r\nlvar=\"quoted_name\"\r\n");
    char value[64];
    // The section and key are asked in other letter case than the file's, and the file, named
    // without a folder, must be found in the working folder.
    get_profile_string("CONFIG", "LVAR", "default", value, sizeof value, "seam.ini");
    Check(std::strcmp(value, "quoted_name") == 0, std::string("profile string from the working folder: ") + value);
    // A buffer of 5 holds four characters and the ending zero, so the default "fallback" comes
    // back as "fall".
    get_profile_string("Config", "Missing", "fallback", value, 5, "seam.ini");
    Check(std::strcmp(value, "fall") == 0, "profile default cut to the buffer");

    // Regular files only; an empty file cannot be mapped.
    WriteText("empty.bin", "");
    MappedFile mapped;
    Check(!map_file("empty.bin", &mapped) && !map_file("absent.bin", &mapped), "empty and missing files do not map");
    // 44 bytes is the header ToneWav writes, so a mapped tone must be longer and start with the
    // RIFF tag.
    Check(map_file(".\\Sound\\qz730\\click2.wav", &mapped) && mapped.size > 44 && std::memcmp(mapped.data, "RIFF", 4) == 0,
          "a WAV file maps read-only");
    unmap_file(&mapped);
    Check(is_regular_file("seam.ini") && !is_regular_file("Sound") && !is_regular_file("absent.bin"),
          "only regular files count");
    std::FILE* opened = open_regular_file("seam.ini");
    Check(opened != nullptr, "open_regular_file opens a file");
    if (opened != nullptr) std::fclose(opened);

    // Windows, messages and modules.
    Check(find_window("FS2KMAIN") == reinterpret_cast<Window*>(MainWindow), "find_window by class");
    Check(find_window("NoSuchClass") == nullptr, "find_window of an unknown class is null");
    Check(window_class(find_window("FS98MAIN")) == "FS98MAIN", "window_class");
    // find_module sees only modules already loaded into this process.
    Check(find_module("KERNEL32.DLL") != nullptr && find_module("GLOBAL.DLL") == nullptr, "find_module");
    Check(find_export(find_module("kernel32.dll"), "Sleep") != nullptr, "find_export");

    // A timer through the forwarder, on a real message loop.
    static int ticks = 0;
    // Static, so the capture-less lambda can reach it and still convert to a TimerProc.
    ticks = 0;
    // set_timer returns the id on success and 0 on failure.
    Check(set_timer(reinterpret_cast<Window*>(MainWindow), 7, 20,
                    [](Window*, std::uint32_t message, std::uintptr_t id, std::uint32_t) {
                        if (message == kTimerMessage && id == 7) ++ticks;
                    }) == 7,
          "set_timer");
    RunLoop(400, [] {});
    // At 20 ms, 400 ms could give about 20 ticks; five leaves room for a slow system timer.
    Check(ticks >= 5, "the timer ticked " + std::to_string(ticks) + " times in 400 ms");
    // kill_timer reports 1 and the forwarder's table is empty again.
    Check(kill_timer(reinterpret_cast<Window*>(MainWindow), 7) == 1 && timer_count() == 0, "kill_timer");
    const int after = ticks;
    RunLoop(100, [] {});
    Check(ticks == after, "no tick after kill_timer");
    Check(set_timer(nullptr, 8, 20, [](Window*, std::uint32_t, std::uintptr_t, std::uint32_t) {}) == 0,
          "no timer without a window");

    // Sounds on the default device (the null device under wine): load, play, position, volume, stop.
    qz730::sound_device_create(0);
    // The device from sound_device_create serves the qz730 sound calls until sound_device_release
    // at the end.
    qz730::SoundBuffer click = qz730::sound_load(".\\Sound\\qz730\\click2.wav");
    Check(click != nullptr, "sound_load of a WAV file");
    Check(qz730::sound_load(".\\Sound\\qz730\\absent.wav") == nullptr, "a missing sound is null");
    qz730::sound_play(click, 1);
    Check(qz730::sound_is_playing(click) == 1, "a looping sound plays");
    // The loop plays for 150 ms, so the position has moved; as it loops, it stays below the
    // length.
    Sleep(150);
    const std::int32_t position = qz730::sound_get_position(click);
    Check(position >= 0 && static_cast<std::uint32_t>(position) < qz730::sound_get_length(click),
          "play position " + std::to_string(position));
    qz730::sound_stop(click);
    Check(qz730::sound_is_playing(click) == 0, "sound_stop stops it");
    qz730::sound_set_position(click, 0);
    Check(qz730::sound_get_position(click) == 0, "sound_set_position rewinds");
    qz730::sound_release(click);

    audio::Device* device = audio::create_device();
    Check(device != nullptr, "create_device");
    audio::set_cooperative_level(device, reinterpret_cast<Window*>(MainWindow), audio::kCooperativeNormal);
    audio::WaveFormat format;
    // A static buffer with volume and pan control, on a default-constructed format.
    audio::Buffer* buffer = audio::create_buffer(device, format, 4410, audio::kFlagStatic | audio::kFlagVolume | audio::kFlagPan, "");
    std::int32_t volume = 1, pan = 1;
    // The volume must come back exactly as set: -500 in, -500 out.
    Check(buffer != nullptr && audio::set_volume(buffer, -500) == audio::kOk && audio::get_volume(buffer, &volume) == audio::kOk &&
              volume == -500,
          "volume in hundredths of a decibel");
    Check(audio::set_pan(buffer, 2500) == audio::kOk && audio::get_pan(buffer, &pan) == audio::kOk && pan == 2500, "pan");
    Check(audio::set_volume(buffer, 300) == audio::kInvalidParameter, "a volume above 0 is refused");
    std::uint32_t status = 99;
    // A buffer that never played reports status 0.
    Check(audio::get_status(buffer, &status) == audio::kOk && status == 0 && audio::restore(buffer) == audio::kOk,
          "status and restore of an idle buffer");
    audio::release(buffer);
    audio::release_device(device);
    qz730::sound_device_release();
}

void CheckResources(HMODULE module) {
    int found = 0, right_size = 0, expected = 0;
    // Each frame of each qz730sys bitmap is looked up as a bitmap resource with id first_id plus
    // the frame number; the height is compared without its sign, since bitmaps stored top-down
    // have a negative height.
    for (const auto& b : qz730::resources::kBitmaps) {
        if (b.module != "qz730sys") continue;
        for (int f = 0; f < b.frames; ++f) {
            ++expected;
            HRSRC r = FindResourceA(module, MAKEINTRESOURCEA(b.first_id + static_cast<std::uint32_t>(f)),
                                    reinterpret_cast<LPCSTR>(RT_BITMAP));
            if (r == nullptr) continue;
            ++found;
            const auto* header = static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(module, r)));
            if (header != nullptr && header->biWidth == b.width && std::abs(header->biHeight) == b.height) ++right_size;
        }
    }
    // Requiring at least 100 frames keeps an empty table from passing.
    Check(expected >= 100 && found == expected && right_size == expected,
          "bitmap resources by id: " + std::to_string(found) + " of " + std::to_string(expected) + ", " +
              std::to_string(right_size) + " of the right size");
    HRSRC v = FindResourceA(module, MAKEINTRESOURCEA(1), reinterpret_cast<LPCSTR>(RT_VERSION));
    bool version_ok = false;
    if (v != nullptr) {
        const auto* bytes = static_cast<const std::uint8_t*>(LockResource(LoadResource(module, v)));
        const DWORD size = SizeofResource(module, v);
        // Scans the version resource in 4-byte steps for the fixed file info record by its
        // signature; memcpy avoids an unaligned read, and the scan stops at the first match.
        for (DWORD i = 0; bytes != nullptr && i + sizeof(VS_FIXEDFILEINFO) <= size; i += 4) {
            VS_FIXEDFILEINFO info;
            std::memcpy(&info, bytes + i, sizeof info);
            if (info.dwSignature == 0xFEEF04BD) {
                version_ok = info.dwFileVersionMS == 0x00090000 && info.dwFileType == VFT_DLL;
                break;
            }
        }
    }
    Check(version_ok, "version record 9.00 of a DLL");
}

void CheckGaugeModule(const std::string& dir) {
    // Taken before loading, so windows the module makes and keeps show up at the end.
    const int windows_before = CountThreadWindows();
    LoadedModule m = LoadModule(dir, "qz730sys.dll");
    if (m.linkage == nullptr) return;
    Check(m.linkage->module_id == 0x13 && m.linkage->module_version == 0x900, "qz730sys Linkage words");
    CheckResources(m.handle);
    panel::GaugeHeader* hsi = FindGauge(m, "hsi");
    Check(hsi != nullptr && hsi->callback != nullptr, "the hsi gauge");
    if (hsi == nullptr || hsi->callback == nullptr) return;
    hsi->parameters = "1";

    // A stored INS file with CRLF line ends, as the Windows C runtime writes it.
    WriteText("qz730data.ins", "4 3 4\r\n10.500000\r\n20.250000\r\n-33.500000\r\n151.100000\r\n");
    // Two full cycles: each must start the module's timer, stop it after disconnect and save the
    // INS file; between them the file is rewritten with LF line ends.
    for (int cycle = 1; cycle <= 2; ++cycle) {
        ModuleTimerTicks = 0;
        LookupsInTimer = 0;
        // Service order: pre-install, connect with the module handle, panel open, then 2 s of
        // pre-updates every 55 ms, then panel close, disconnect and post-kill.
        hsi->callback(hsi, panel::kServicePreInstall, 0);
        hsi->callback(hsi, panel::kServiceConnect, reinterpret_cast<std::uintptr_t>(m.handle));
        hsi->callback(hsi, panel::kServicePanelOpen, 0);
        RunLoop(2000, [hsi] { hsi->callback(hsi, panel::kServicePreUpdate, 0); });
        // At least 20 ticks in 2 s, with at least one lookup per tick, shows the timer ran on this
        // loop and read variables.
        Check(ModuleTimerTicks >= 20 && LookupsInTimer >= ModuleTimerTicks,
              "cycle " + std::to_string(cycle) + ": the systems timer ran " + std::to_string(ModuleTimerTicks) +
                  " ticks in 2 s on the message loop");
        hsi->callback(hsi, panel::kServicePanelClose, 0);
        hsi->callback(hsi, panel::kServiceDisconnect, 0);
        hsi->callback(hsi, panel::kServicePostKill, 0);
        ModuleTimerTicks = 0;
        // 200 ms after post-kill, no id-60 timer message may arrive.
        RunLoop(200, [] {});
        Check(ModuleTimerTicks == 0, "cycle " + std::to_string(cycle) + ": no timer after the last disconnect");
        // The save replaced the file each time (the C runtime's rename would fail the second time). The
        // leg is the navigation's business by now; the waypoints are what was read.
        const std::string saved = ReadAll("qz730data.ins");
        const std::size_t line_end = saved.find("\r\n");
        // The first line must start with "4 "; after it come the four values read and 0.000000,
        // each ended by CRLF.
        Check(saved.rfind("4 ", 0) == 0 && line_end != std::string::npos &&
                  saved.substr(line_end).rfind("\r\n10.500000\r\n20.250000\r\n-33.500000\r\n151.100000\r\n0.000000\r\n", 0) == 0,
              "cycle " + std::to_string(cycle) + ": the INS file read back and saved: " +
                  saved.substr(0, std::min(saved.size(), line_end)));
        Check(!Exists("qz730data.ins.new"), "cycle " + std::to_string(cycle) + ": no new file left behind");
        if (cycle == 1) {
            // Change it on disk: the second cycle must load and save what is there now.
            WriteText("qz730data.ins", "4 3 4\n10.500000\n20.250000\n-33.500000\n151.100000\n");
        }
    }
    UnloadModule(m);
    // The window count must match the one taken before loading.
    Check(CountThreadWindows() == windows_before, "no window left behind");
}

void CheckSoundGaugeModule(const std::string& dir) {
    // The INI names the variable the gauge watches and one sound slot whose file WriteSounds
    // created.
    WriteText("lvarsound.ini", "[config]\r\nlvar=wintest_trigger\r\n[Sounds]\r\nSound00=.\\Sound\\lvar00.wav\r\n");
    LoadedModule m = LoadModule(dir, "lvarsound.dll");
    if (m.linkage == nullptr) return;
    panel::GaugeHeader* gauge = FindGauge(m, "kvt_xml_sound2");
    Check(gauge != nullptr && gauge->callback != nullptr, "the kvt_xml_sound2 gauge");
    if (gauge == nullptr || gauge->callback == nullptr) return;
    gauge->parameters = "lvarsound.ini";  // a bare name: the working folder's file
    auto update = [gauge] { gauge->callback(gauge, panel::kServicePreUpdate, 0); };
    update();
    // 260 is the idle value the gauge writes back, so seeing it shows the INI was read.
    Check(Named("wintest_trigger") == 260.0, "lvarsound read its INI from the working folder");
    update();
    // Pan set to 3000, then command 100; after the update the gauge must have answered with 260
    // and reset the pan to 0.
    Named("kvt_xml_sound_pan") = 3000;
    Named("wintest_trigger") = 100;  // slot 0 loops
    update();
    Check(Named("wintest_trigger") == 260.0 && Named("kvt_xml_sound_pan") == 0.0, "slot 0 loaded and started looping");
    // Lets the slot loop for 300 ms before it is stopped.
    RunLoop(300, [] {});
    Named("wintest_trigger") = 250;  // stop everything
    update();
    Named("wintest_trigger") = 3;    // a slot whose file is missing: nothing happens
    update();
    Check(Named("wintest_trigger") == 260.0, "commands answered with the idle value");
    UnloadModule(m);
}

}  // namespace

// Takes one argument, the module folder, made absolute before the working folder changes. Exit 2
// on wrong use or setup failure, 0 when every check passed, 1 otherwise.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qz730_wintest MODULE_DIR\n");
        return 2;
    }
    char full[MAX_PATH];
    if (GetFullPathNameA(argv[1], sizeof full, full, nullptr) == 0) return 2;
    const std::string module_dir = full;

    char work[MAX_PATH];
    // The folder name carries the process id, so runs side by side do not share files.
    std::snprintf(work, sizeof work, "wintest-%lu", GetCurrentProcessId());
    // The result is ignored; entering the folder is what must succeed.
    CreateDirectoryA(work, nullptr);
    if (!SetCurrentDirectoryA(work)) {
        std::fprintf(stderr, "qz730_wintest: cannot enter %s\n", work);
        return 2;
    }
    WriteSounds();

    // The windows must exist before the checks: find_window, set_timer and the sound gauge's
    // device look for them by class.
    MainWindow = MakeWindow("FS2KMAIN");
    SoundWindow = MakeWindow("FS98MAIN");
    ShowWindow(MainWindow, SW_SHOW);
    SetActiveWindow(MainWindow);

    // Seam checks first, on the files and windows just made; the gauge modules then read and write
    // files in the same working folder.
    CheckPlatformSeam();
    CheckGaugeModule(module_dir);
    CheckSoundGaugeModule(module_dir);

    DestroyWindow(SoundWindow);
    DestroyWindow(MainWindow);
    // One summary line after the per-check lines, with the count of failures.
    std::printf("%s: %d failed\n", Failures == 0 ? "PASSED" : "FAILED", Failures);
    return Failures == 0 ? 0 : 1;
}
