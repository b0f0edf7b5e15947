/*
 * Randomised testing of the simulator host. A seeded generator builds steps of scenario lines that
 * click gauges, set variables, feed server answers, change the simulation and the aircraft, add
 * and remove gauges and overwrite the INS file. A checker tests invariants after each step. run
 * first surveys the installed gauges in a forked child to build a catalog of mouse areas, extents
 * and L:vars. It then runs the generated steps in a second child, which reports progress and
 * failure through an anonymous shared mapping. On failure the parent regenerates the same steps
 * from the seed, can shrink them by replaying candidates in further children, and writes a
 * scenario file that replay can parse back into steps.
 */
#include "sim/monkey/monkey.h"

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <malloc.h>
#include <random>
#include <sstream>

#include "platform/audio.h"
#include "sim/host.h"
#include "sim/scenario.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Either clang's __has_feature or gcc's __SANITIZE_ADDRESS__ defines this, so both compilers pick
// the sanitizer allocator count below.
#define QZ730_MONKEY_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QZ730_MONKEY_ASAN 1
#endif
#ifdef QZ730_MONKEY_ASAN
#include <sanitizer/allocator_interface.h>
#endif

namespace sim::monkey {

// Live heap bytes. Under AddressSanitizer this is the sanitizer allocator's current count;
// otherwise it is glibc's in-use bytes in ordinary chunks plus those in mmapped blocks. The
// checker's growth test and the progress line both read it.
std::uint64_t heap_live_bytes() {
#ifdef QZ730_MONKEY_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------------------
// What the monkey can reach: the gauges, their mouse areas, the variables the modules read.

struct GaugeKind {
    // Module and gauge form the install line; the gauge name is also the stem of every instance
    // label, such as hsi#2.
    const char* module;
    const char* gauge;
    const char* parameters;  // as the install line writes them (quoted when not empty)
};

// Written into the output folder by write_sound_ini, copied in by the setup step, and named as the
// sound gauge's parameter in kKinds. The ini's Lvar= line names kSoundLvar, which lvar() draws
// special values for.
constexpr const char* kSoundIni = "monkey_sound.ini";
constexpr const char* kSoundLvar = "monkey_sound";

// Position matters: Catalog vectors are indexed by it. The survey labels entry 1 "hsi#2" and every
// other entry "#1", because the setup installs one of each kind in this order.
constexpr GaugeKind kKinds[] = {
    {"qz730sys", "hsi", "\"1\""},          {"qz730sys", "hsi", "\"2\""},    {"qz730sys", "msu", ""},
    {"qz730sys", "ins", ""},               {"qz730sys", "gpws", ""},        {"qz730sys", "radar_controls", ""},
    {"qz730sys", "radar", ""},             {"qz730sys", "wiperswitch", ""}, {"qz730sys", "wiper", ""},
    {"lvarsound", "kvt_xml_sound2", "\"monkey_sound.ini\""},
};
// Sizes the Catalog's per-kind vectors.
constexpr std::size_t kKindCount = std::size(kKinds);

struct Rect {
    int x, y, w, h;
};

// Mouse areas by gauge name (both HSIs share theirs), found by a survey of the installed gauges.
struct Catalog {
    // One list per entry of kKinds, filled from the survey's "K x y w h" lines. A list stays empty
    // when the survey found no gauge or no area with a handler; mouse() then only picks points
    // over the extent.
    std::vector<std::vector<Rect>> areas = std::vector<std::vector<Rect>>(kKindCount);
    // The 100 by 100 default holds only for kinds the survey did not report; surveyed kinds get at
    // least 50 by 50.
    std::vector<Rect> extent = std::vector<Rect>(kKindCount, Rect{0, 0, 100, 100});
    std::vector<std::string> lvars;  // every L:var the modules wrote in the survey, and the crew's switches
};

// The XML gauges' switches and the variables the modules read of them.
constexpr const char* kCrewLvars[] = {
    "AUTOPILOT_SELECT", "FLIGHT DIRECTOR SWITCHES", "NAV_MODE_CAPT", "NAV_MODE_FO", "HEADING_BUG",
    "ALTITUDE_SETTING", "ALTITUDE_HOLD_ARM", "AP_PITCH_MODE", "AP_TURBULENCE_MODE", "AP_VOR_MODE",
    "AP_LOCALIZER_MODE", "AP_GLIDESLOPE_MODE", "AUTOLAND_MODE", "DH HEIGHT", "HSI_ALTN_1", "HSI_ALTN_2",
    "INS_LITE", "PED_LITE", "PITCH_HOLD_AIRSPEED", "PITCH_HOLD_MACH", "VOR_SELECT_SWITCH", "kvt_xml_sound_pan",
    kSoundLvar,
};

// Aircraft variables the modules' calculator code reads, with their units.
constexpr std::pair<const char*, const char*> kAvars[] = {
    {"NAV RADIAL ERROR:1", "degrees"}, {"NAV LOCALIZER:1", "degrees"},   {"NAV RADIAL ERROR:2", "degrees"},
    {"SIM ON GROUND", "bool"},         {"PLANE HEADING DEGREES TRUE", "degrees"},
    {"PLANE HEADING DEGREES MAGNETIC", "degrees"}, {"PLANE PITCH DEGREES", "radians"},
    {"GPS GROUND MAGNETIC TRACK", "degrees"}, {"NAV MAGVAR:1", "degrees"}, {"NAV GLIDE SLOPE ERROR:1", "degrees"},
    {"AUTOPILOT HEADING LOCK DIR", "degrees"}, {"AUTOPILOT NAV SELECTED", "number"},
    {"AUTOPILOT MAX BANK", "degrees"},  {"YOKE Y INDICATOR", "number"}, {"AUTOPILOT ALTITUDE LOCK VAR", "feet"},
    {"AUTO COORDINATION", "bool"},     {"AIRSPEED TRUE", "knots"},
};

// Values a host variable can hold: plain ones, edges, huge ones, negative zero, not-a-number, infinities.
constexpr const char* kOddValues[] = {
    "0",  "-0", "1", "-1", "0.5", "2", "3", "90", "180", "-180", "359.99", "360", "720", "1000", "-1000",
    "32767", "65535", "65536", "2147483647", "2147483648", "-2147483648", "-2147483649", "4294967296",
    "1e9", "-1e9", "1e15", "1e300", "-1e300", "1.7976931348623157e308", "4.9e-324", "nan", "inf", "-inf",
};

// setup_step makes one wav per entry. Three of them match slots in the sound ini; the ini's
// missing.wav slot names no file here.
constexpr const char* kSounds[] = {
    "Sound/qz730/click1.wav",   "Sound/qz730/click2.wav",   "Sound/qz730/inswaypoint.wav",
    "Sound/qz730/wipers1.wav",  "Sound/qz730/wipers2.wav",  "Sound/qz730/wipers3.wav",
    "Sound/qz730/wipers4.wav",  "Sound/qz730/pull_up.wav",  "Sound/qz730/sinkrate.wav",
    "Sound/qz730/terrain.wav",  "Sound/qz730/dont_sink.wav", "Sound/qz730/too_low_gear.wav",
    "Sound/qz730/too_low_flaps.wav", "Sound/qz730/too_low_terrain.wav", "Sound/qz730/gear_rolling.wav",
    "Sound/qz730/gear_wind_noise.wav", "Sound/qz730/tone.wav", "Sound/ZUVO_Boeing_500ft.wav",
    "Sound/ZUVO_Boeing_100ft.wav", "Sound/ZUVO_Boeing_minimums.wav", "Sound/Monkey/a.wav", "Sound/Monkey/b.wav",
};

// The ini mixes quoted and unquoted paths, a gap in slot numbers, a high slot and a slot whose
// file is never made. Binary mode keeps the "\n" line ends as written.
void write_sound_ini(const fs::path& dir) {
    std::ofstream out(dir / kSoundIni, std::ios::binary);
    out << "[Config]\nLvar=" << kSoundLvar << "\n\n[Sounds]\nSound00=.\\Sound\\Monkey\\a.wav\n"
        << "Sound01=\".\\Sound\\Monkey\\b.wav\"\nSound02=.\\Sound\\qz730\\click1.wav\n"
        << "Sound07=.\\Sound\\Monkey\\missing.wav\nSound99=.\\Sound\\Monkey\\a.wav\n";
}

// The first step of every run and every replay: make the wavs, copy the ini, load both modules,
// set terrain, weather, stations, tuning and aircraft, install each kind once in kKinds order,
// then one tick. The Generator's constructor mirrors these installs so its labels match the
// host's.
Step setup_step() {
    Step s;
    for (std::size_t i = 0; i < std::size(kSounds); ++i) {
        // Each sound gets its own pair of arguments: entry 0 gets 60 and 300, entry 2 gets 134 and
        // 400.
        s.push_back("make-wav " + std::string(kSounds[i]) + " " + std::to_string(60 + 37 * i) + " " +
                    std::to_string(300 + 50 * i));
    }
    s.push_back(std::string("copy ") + kSoundIni);
    for (const char* line : {"load qz730sys", "load lvarsound", "terrain flat 100", "weather ground 100",
                             "weather line 47.42 -121.9167 90 40 6 10000 5 8 5",
                             "weather cell 47.42 -121.98 3 11000 7 9 9", "station ils ISEA 110.30 47.45 -122.3 100 360",
                             "station vor SEA 116.80 47.43 -122.31", "tune 1 110.30 360", "tune 2 116.80 90",
                             "aircraft at 47.45 -122.3 328 360 0", "aircraft on"}) {
        s.push_back(line);
    }
    for (const GaugeKind& k : kKinds) {
        // Parameters are appended only when present: "install qz730sys hsi \"1\"" but "install
        // qz730sys msu".
        s.push_back(std::string("install ") + k.module + " " + k.gauge + (*k.parameters ? " " : "") + k.parameters);
    }
    // Like every generated step, the setup ends with a run line. replay splits steps after run
    // lines, and shrink never removes them.
    s.push_back("run 1");
    return s;
}

// ---------------------------------------------------------------------------------------------------------
// The generator: every choice from the seed alone, so that the same seed makes the same steps again.

class Generator {
public:
    // The seed goes through a fixed multiply and add before it seeds the engine, so one seed
    // always gives one engine state. Registering every kind as installed and open matches the
    // setup step's install lines, so later labels agree with the host's naming.
    Generator(std::uint64_t seed, const Catalog& catalog, fs::path out_dir)
        : rng_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull), catalog_(catalog), out_dir_(std::move(out_dir)) {
        for (std::size_t k = 0; k < kKindCount; ++k) install(k);
    }

    // The next step and how many host ticks its run lets pass.
    Step next(std::uint64_t* ticks) {
        // Step counter for the "mark" cadence: steps 256, 512 and so on.
        Step s;
        ++steps_;
        if (steps_ % 256 == 0) s.push_back("mark");  // keeps what the host holds of sent key events bounded
        // The drawn index is itself the action count, and the weights total 100: 30% of steps have
        // only their run line, 40% one action, 15% two, 10% three, 5% four.
        const int actions = pick({30, 40, 15, 10, 5}) ;
        for (int i = 0; i < actions; ++i) action(s);
        std::uint64_t n = 1;
        // 4% of steps run 2 to 41 ticks; the rest run one. The count goes back through ticks so
        // callers can total ticks without parsing the run line.
        if (chance(4)) n = 2 + below(40);
        s.push_back(n == 1 ? "run 1" : "run " + std::to_string(n));
        *ticks = n;
        return s;
    }

private:
    // The generator's own record of which instances exist, their host labels and whether they are
    // open. It must track the host exactly, because every mouse, remove and open line names a
    // gauge by label.
    struct Installed {
        std::size_t kind;
        std::string label;
        bool open;
    };

    // Modulo draw in [0, n). When n is 0 it returns 0 without consuming a number, which still
    // keeps the sequence fixed for a seed.
    std::uint64_t below(std::uint64_t n) { return n == 0 ? 0 : rng_() % n; }
    // True for percent of the 100 possible values: chance(30) holds when below(100) gives 0..29.
    bool chance(int percent) { return static_cast<int>(below(100)) < percent; }
    // An index drawn with the given weights.
    int pick(std::initializer_list<int> weights) {
        // Cumulative walk. With {40, 30, 30} and r = 55: 55 is not below 40, so r becomes 15; 15
        // is below 30, so index 1. With all weights zero, r is 0, no weight exceeds it, and the
        // last index is returned.
        int total = 0;
        for (int w : weights) total += w;
        int r = static_cast<int>(below(static_cast<std::uint64_t>(total)));
        int i = 0;
        for (int w : weights) {
            if (r < w) return i;
            r -= w;
            ++i;
        }
        return i - 1;
    }
    // Inclusive on both ends: between(-30, 130) draws from 161 values.
    int between(int lo, int hi) { return lo + static_cast<int>(below(static_cast<std::uint64_t>(hi - lo + 1))); }
    static std::string quoted(const std::string& s) { return "\"" + s + "\""; }

    std::string odd_value() { return kOddValues[below(std::size(kOddValues))]; }
    std::string plain_value(int lo, int hi) { return std::to_string(between(lo, hi)); }
    // 40% odd values, 30% small integers from -5 to 10. The rest are decimals from -10000 to 10000
    // in steps of 0.01; %.6g keeps six significant digits, so -9999.99 prints whole.
    std::string any_value() {
        switch (pick({40, 30, 30})) {
            case 0: return odd_value();
            case 1: return plain_value(-5, 10);
            default: {
                char text[40];
                std::snprintf(text, sizeof text, "%.6g", (static_cast<double>(rng_() % 2000001) - 1000000.0) / 100.0);
                return text;
            }
        }
    }

    // The host names an instance GAUGE#N, N one more than the instances of that gauge already there
    // (the next free number when that one is taken).
    void install(std::size_t kind, bool open = true) {
        const std::string name = kKinds[kind].gauge;
        int same = 1;
        for (const Installed& g : installed_) same += kKinds[g.kind].gauge == name ? 1 : 0;
        // Worked case: with hsi#2 and hsi#3 left after hsi#1 was removed, same starts at 3. That
        // label is taken, so it becomes 4 and the new instance is hsi#4.
        auto taken = [&](int n) {
            return std::any_of(installed_.begin(), installed_.end(),
                               [&](const Installed& g) { return g.label == name + "#" + std::to_string(n); });
        };
        while (taken(same)) ++same;
        installed_.push_back({kind, name + "#" + std::to_string(same), open});
    }

    // Matches by gauge name, so either HSI entry counts.
    bool hsi_installed() const {
        return std::any_of(installed_.begin(), installed_.end(), [](const Installed& g) { return std::string(kKinds[g.kind].gauge) == "hsi"; });
    }

    // The weights total 95: mouse lines come about 42% of the time, INS junk about 2%.
    void action(Step& s) {
        switch (pick({40, 14, 12, 4, 6, 6, 6, 5, 2})) {
            case 0: mouse(s); break;
            case 1: {
                const auto& tokens = token_table();
                // A random entry of token_table(), sent by its numeric token with any value.
                s.push_back("token " + std::to_string(tokens[below(tokens.size())].token) + " " + any_value());
                break;
            }
            case 2: lvar(s); break;
            case 3: {
                // The name is quoted because aircraft variable names hold spaces and colons.
                const auto& [name, unit] = kAvars[below(std::size(kAvars))];
                s.push_back("avar " + quoted(name) + " " + any_value() + " " + unit);
                break;
            }
            case 4: server(s); break;
            case 5: simulation(s); break;
            case 6: gauges(s); break;
            case 7: aircraft(s); break;
            default: ins_junk(s); break;
        }
    }

    void mouse(Step& s) {
        // No gauges, no mouse line: every instance can have been removed.
        if (installed_.empty()) return;
        const Installed& g = installed_[below(installed_.size())];
        const auto& areas = catalog_.areas[g.kind];
        const Rect extent = catalog_.extent[g.kind];
        // max(1, ...) still draws from below(1), so a zero width or height yields the area's own
        // origin coordinate.
        auto point_in = [&](const Rect& r) {
            return std::to_string(r.x + static_cast<int>(below(static_cast<std::uint64_t>(std::max(1, r.w))))) + " " +
                   std::to_string(r.y + static_cast<int>(below(static_cast<std::uint64_t>(std::max(1, r.h)))));
        };
        // 85% of points fall inside a surveyed area. Otherwise they fall up to 30 units past the
        // extent on each side: a 100 by 100 extent gives x and y from -30 to 130.
        auto somewhere = [&]() {
            if (!areas.empty() && chance(85)) return point_in(areas[below(areas.size())]);
            // Beside every area, and off the gauge altogether.
            return std::to_string(between(-30, extent.w + 30)) + " " + std::to_string(between(-30, extent.h + 30));
        };
        // Lone presses, repeats and releases are drawn as well as full press, repeat and release
        // sequences, so presses without releases and releases without presses reach the host.
        switch (pick({35, 20, 25, 20})) {
            case 0: s.push_back("press " + g.label + " " + somewhere() + " anywhere"); break;
            // Repeat counts are mostly 1 to 5; one time in five they are 6 to 200.
            case 1: s.push_back("repeat " + g.label + " " + std::to_string(chance(80) ? between(1, 5) : between(6, 200))); break;
            case 2: s.push_back("release " + g.label); break;
            default:
                s.push_back("press " + g.label + " " + somewhere() + " anywhere");
                if (chance(30)) s.push_back("repeat " + g.label + " " + std::to_string(between(1, 20)));
                s.push_back("release " + g.label);
                break;
        }
    }

    void lvar(Step& s) {
        const auto& names = catalog_.lvars;
        // Never empty: survey appends every kCrewLvars name it did not see.
        const std::string name = names[below(names.size())];
        std::string value;
        // 60% of draws on the sound variable take special values. Of those, 70% are 0 to 800; the
        // rest split evenly between a 44-bit number (rng >> 20) and an odd value.
        if (name == kSoundLvar && chance(60)) {
            // The sound gauge's trigger takes any number: a command, a slot, a volume, or nonsense.
            value = chance(70) ? std::to_string(between(0, 800)) : chance(50) ? std::to_string(static_cast<std::int64_t>(rng_() >> 20)) : odd_value();
        } else {
            value = chance(60) ? plain_value(-1, 6) : any_value();
        }
        s.push_back("lvar " + quoted(name) + " " + value);
    }

    // Weights: presence 15, answer code 25, weather cadence 15, misplacement 10, raw offset writes
    // 35.
    void server(Step& s) {
        switch (pick({15, 25, 15, 10, 35})) {
            case 0: s.push_back(chance(50) ? "fsuipc absent" : "fsuipc present"); break;
            case 1: {
                constexpr int kAnswers[] = {1, 1, 1, 0, 2, -1, 7};
                s.push_back("fsuipc answer " + std::to_string(kAnswers[below(std::size(kAnswers))]));
                break;
            }
            case 2: {
                constexpr int kEvery[] = {1, 1, 2, 3, 10, 100};
                s.push_back("weather every " + std::to_string(kEvery[below(std::size(kEvery))]));
                break;
            }
            case 3: {
                constexpr const char* kMisplace[] = {"0", "0", "0.5", "-3", "10", "-10", "0.001"};
                s.push_back(std::string("weather misplace ") + kMisplace[below(std::size(kMisplace))]);
                break;
            }
            default: {
                // Wrong answers: junk anywhere in the offset space, most often where the weather is served.
                constexpr int kSizes[] = {1, 2, 4, 8};
                const int size = kSizes[below(4)];
                // 60% land in 0xC000..0xCFFF; the rest anywhere in 0..0xFFFF.
                const unsigned offset = chance(60) ? 0xC000u + static_cast<unsigned>(below(0x1000)) : static_cast<unsigned>(below(0x10000));
                const int bits = size * 8;
                long long value;
                // For sizes 1, 2 and 4 the value is uniform over the signed range of that width:
                // size 1 gives span 256 and values -128..127, size 2 gives -32768..32767.
                if (bits >= 64) {
                    // Scripts write whole numbers up to 9e15 (2^52 and a bit).
                    value = static_cast<long long>(rng_() >> 12) * (chance(50) ? 1 : -1);
                } else {
                    const long long span = 1LL << bits;
                    value = static_cast<long long>(below(static_cast<std::uint64_t>(span))) - span / 2;
                }
                char line[80];
                // %04X pads small offsets, so 0x2A prints as 0x002A.
                std::snprintf(line, sizeof line, "fsuipc 0x%04X %d %lld", offset, size, value);
                s.push_back(line);
                break;
            }
        }
    }

    void simulation(Step& s) {
        switch (pick({40, 35, 25})) {
            case 0: {
                // Pause, slew and the other simulation state words of "GLOBAL.DLL".
                constexpr const char* kWords[] = {"0xB20", "0x268", "0x5D4", "0xD48"};
                constexpr const char* kValues[] = {"0", "0", "1", "2", "-1", "0xFFFFFFFF", "0x10000"};
                // Any word can take any value, including the repeated zero entries that make zero
                // the most common.
                s.push_back(std::string("globals ") + kWords[below(4)] + " " + kValues[below(std::size(kValues))]);
                break;
            }
            case 1: {
                constexpr const char* kRates[] = {"1", "1", "0.25", "0.5", "2", "4", "8", "16", "32", "128"};
                s.push_back(std::string("simrate ") + kRates[below(std::size(kRates))]);
                break;
            }
            // Time of day 0..3.
            default: s.push_back("timeofday " + std::to_string(below(4))); break;
        }
    }

    void gauges(Step& s) {
        // Fallthrough decides the actual mix. A remove with no gauges left does nothing. An
        // install once 16 instances exist becomes an open/close toggle, so the instance count
        // stays at 16 or below.
        const int what = pick({30, 30, 40});
        if (what == 0 && !installed_.empty()) {
            const std::size_t i = below(installed_.size());
            s.push_back("remove " + installed_[i].label);
            // Erasing keeps installed_ in step with the host, so the numbering in install() gives
            // the same labels the host assigns.
            installed_.erase(installed_.begin() + static_cast<std::ptrdiff_t>(i));
        } else if (what == 1 && installed_.size() < 16) {
            const std::size_t kind = below(kKindCount);
            const bool open = chance(80);
            const GaugeKind& k = kKinds[kind];
            // "closed" is the fourth word: a gauge without parameters is given an empty one before it.
            const std::string parameters = *k.parameters ? std::string(k.parameters) : open ? std::string() : quoted("");
            s.push_back(std::string("install ") + k.module + " " + k.gauge + (parameters.empty() ? "" : " ") + parameters +
                        (open ? "" : " closed"));
            // Records the instance under the label the host will give it.
            install(kind, open);
        } else if (!installed_.empty()) {
            Installed& g = installed_[below(installed_.size())];
            // Flips the recorded state, and the line sent says which way.
            g.open = !g.open;
            s.push_back((g.open ? "open " : "close ") + g.label);
        }
    }

    void aircraft(Step& s) {
        switch (pick({15, 25, 20, 15, 10, 15})) {
            case 0: s.push_back(chance(60) ? "aircraft on" : "aircraft off"); break;
            case 1: {
                // On the runway, in the air, anywhere on earth (the poles and the date line too).
                char line[160];
                if (chance(40)) {
                    // On the runway at 328 feet with a random heading; 70% of the rest go within a
                    // degree of the field at 100 to 40000 feet.
                    std::snprintf(line, sizeof line, "aircraft at 47.45 -122.3 %d %d 0", 328, between(0, 359));
                } else if (chance(70)) {
                    std::snprintf(line, sizeof line, "aircraft at %.4f %.4f %d %d %d", 47.0 + between(-100, 100) / 100.0,
                                  -122.3 + between(-100, 100) / 100.0, between(100, 40000), between(0, 359), between(0, 500));
                } else {
                    constexpr const char* kLat[] = {"90", "-90", "0", "89.9999", "-45"};
                    constexpr const char* kLon[] = {"180", "-180", "0", "179.9999", "-0.0001"};
                    std::snprintf(line, sizeof line, "aircraft at %s %s %d %d %d", kLat[below(5)], kLon[below(5)],
                                  between(0, 45000), between(0, 359), between(0, 600));
                }
                s.push_back(line);
                break;
            }
            case 2:
                // to_string(0.37) gives "0.370000", and substr(0, 4) keeps "0.37"; 1.0 gives
                // "1.00".
                s.push_back(chance(70) ? "aircraft turbulence " + std::to_string(between(0, 100) / 100.0).substr(0, 4) + " " +
                                             std::to_string(below(1000))
                                       : "aircraft turbulence off");
                break;
            case 3: s.push_back(chance(70) ? "aircraft power on" : "aircraft power off"); break;
            // Flaps go in steps of 4096: 0, 4096, 8192, 12288 or 16384.
            case 4: s.push_back("aircraft flaps " + std::to_string(below(5) * 4096)); break;
            default: s.push_back(chance(50) ? "aircraft gear up" : "aircraft gear down"); break;
        }
    }

    // Between connects (no HSI, so the module is down) the INS file is replaced by junk.
    void ins_junk(Step& s) {
        // While an HSI exists the action adds nothing, though the action's draw was still
        // consumed.
        if (hsi_installed()) return;
        // The counter rises only when a file is written, so each name is new for this generator.
        const std::string name = "monkey_junk_" + std::to_string(junk_files_++) + ".ins";
        std::string text;
        switch (pick({25, 40, 35})) {
            case 0:  // bytes
                // Up to 299 random bytes, zero and control bytes included.
                for (std::uint64_t n = below(300); n > 0; --n) text += static_cast<char>(below(256));
                break;
            case 1: {  // numbers, some absurd
                // rng >> 33 keeps 31 bits, so after subtracting 2^30 the first number runs from
                // -1073741824 to 1073741823.
                text = std::to_string(static_cast<int>(rng_() >> 33) - (1 << 30)) + " " + plain_value(-3, 12) + " " + plain_value(-3, 12) + "\n";
                for (int i = 0, n = between(0, 22); i < n; ++i) text += any_value() + "\n";
                break;
            }
            default: {  // a good file cut short or padded with words
                text = plain_value(0, 9) + " " + plain_value(0, 9) + " " + plain_value(0, 9) + "\n";
                // Integer parts run from -90 to 90; the fraction is not zero-padded, so 5 gives
                // "x.5" rather than "x.000005".
                for (int i = 0, n = between(0, 20); i < n; ++i) text += std::to_string(between(-90, 90)) + "." + plain_value(0, 999999) + "\n";
                if (chance(50)) text += chance(50) ? "junk\n" : "1e999 -1e999 0x10 nan\n";
                break;
            }
        }
        // The file goes into out_dir, which scenario_options makes the runner's base_dir, and the
        // copy line names it from there.
        std::ofstream(out_dir_ / name, std::ios::binary) << text;
        s.push_back("copy " + name + " qz730data.ins");
    }

    // The only source of randomness. Changing the order or the number of draws anywhere changes
    // every later step for a seed, so saved seeds no longer reproduce their scenarios.
    std::mt19937_64 rng_;
    // A reference: the Catalog must outlive the generator.
    const Catalog& catalog_;
    fs::path out_dir_;
    std::vector<Installed> installed_;
    std::uint64_t steps_ = 0;
    int junk_files_ = 0;
};

// ---------------------------------------------------------------------------------------------------------
// Invariants

bool bad_text(const std::string& text) {
    // Any control byte or DEL fails at once, so a newline in a readout counts. Otherwise the
    // lowered copy is searched, which catches "NaN", "-nan" and any word containing those letters.
    std::string lower;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) return true;
        lower += static_cast<char>(std::tolower(u));
    }
    // "inf" is left out: the readouts print an infinite distance as the C library does, on purpose.
    return lower.find("nan") != std::string::npos;
}

// The INS file as the module must leave it: three leg indices 0..9, then twenty finite coordinates of a
// place on earth, nothing else.
std::string check_ins_file(const std::string& text) {
    // Returns an empty string when the text holds. Even-numbered coordinates must be within 90,
    // odd ones within 360.
    std::istringstream in(text);
    long long index[3];
    for (long long& i : index) {
        // Leg indices are read as whole numbers, so a missing or non-numeric first word fails
        // here.
        if (!(in >> i)) return "the INS file lacks its leg indices";
        if (i < 0 || i > 9) return "the INS file has leg index " + std::to_string(i);
    }
    for (int i = 0; i < 20; ++i) {
        std::string word;
        if (!(in >> word)) return "the INS file ends after " + std::to_string(i) + " coordinates";
        char* end = nullptr;
        // The whole word must parse: "47.5x" fails because end is not at '\0'; "nan" and an
        // overflowing "1e999" fail the isfinite test.
        const double v = std::strtod(word.c_str(), &end);
        if (end == word.c_str() || *end != '\0' || !std::isfinite(v) || std::fabs(v) > (i % 2 == 0 ? 90.0 : 360.0)) {
            return "the INS file has coordinate '" + word + "'";
        }
    }
    std::string more;
    // Any word after the twentieth coordinate fails.
    if (in >> more) return "the INS file goes on after its coordinates ('" + more + "')";
    return {};
}

std::string read_file(const fs::path& path) {
    // All bytes of the file; a file that cannot be opened reads as empty.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class Checker {
public:
    // Holds a reference, so options must outlive the checker.
    explicit Checker(const Options& options) : options_(options) {}

    // After each step: empty while everything holds.
    std::string after_step(Host& host, const Step& step, std::uint64_t ticks) {
        // Every element of every gauge the host holds is checked after every step.
        for (const auto& g : host.gauges()) {
            for (std::size_t i = 0; i < g->elements.size(); ++i) {
                const ElementState& e = g->elements[i];
                // A sprite turned by a host variable itself (no callback of the module's) shows that variable
                // as the host holds it: not the module's to keep finite.
                double rotation = e.value2;
                if (e.element != nullptr && e.element->kind == panel::ElementKind::Sprite) {
                    if (panel::element_as<panel::SpriteElement>(e.element)->rotation == nullptr) rotation = 0.0;
                }
                // The message prints value2 as drawn, even when rotation was set to zero for the
                // test.
                if (!std::isfinite(e.value) || !std::isfinite(rotation) || !std::isfinite(e.value3)) {
                    std::ostringstream out;
                    out << "element value: " << g->label << " element " << i << " drew " << e.value << ", " << e.value2
                        << ", " << e.value3;
                    return out.str();
                }
                if (bad_text(e.text)) return "element string: " + g->label + " element " + std::to_string(i) + " printed \"" + e.text + "\"";
            }
        }
        // Every key event a module sends itself carries 32 bits by the function table's own type, and a
        // double made into one out of range is undefined behaviour the sanitizer build reports. What the
        // module's calculator strings pass through from a crew variable ("(L:ALTITUDE_SETTING, feet)
        // (>K:AP_ALT_VAR_SET_ENGLISH)" with an absurd setting) is clamped by the calculator: counted, not a fault.
        shared_clamped_ = host.key_values_out_of_range();
        // The counter is process-wide, so the checker compares against its own value at
        // construction: any rise during the run fails at the first step after it.
        if (platform::audio::dead_handle_uses() != dead_handles_at_start_) {
            return "sound: an operation on a released sound buffer";
        }
        // The INS check runs when the tick total is a multiple of 200, or when a step removes a
        // gauge or copies a file. Totals jump by a step's run count, so some multiples of 200 are
        // passed over.
        bool touched_ins = ticks % 200 == 0;
        for (const std::string& line : step) {
            if (line.rfind("remove", 0) == 0 || line.rfind("copy", 0) == 0) touched_ins = true;
        }
        if (touched_ins) {
            std::error_code ec;
            if (fs::exists(kInsFile, ec)) {
                const std::string text = read_file(kInsFile);
                bool junk = false;
                for (const std::string& line : step) {
                    // A copy onto the INS file marks its text as junk this step put there. Later
                    // checks skip that text until it changes, so only what the module itself
                    // writes is judged.
                    if (line.rfind("copy", 0) == 0 && line.find(kInsFile) != std::string::npos) junk = true;
                }
                if (junk) {
                    junk_ = text;
                } else if (text != junk_) {
                    junk_.clear();
                    if (auto why = check_ins_file(text); !why.empty()) return "ins file: " + why;
                }
            }
        }
        // At most one heap sample per 500 ticks. Samples within the warm-up set the baseline;
        // later ones fail when live bytes exceed it by more than the slack. With a warm peak of
        // 10,000,000 and a slack of 2,000,000, a sample of 12,500,000 fails.
        if (ticks >= next_memory_check_) {
            next_memory_check_ = ticks + 500;
            const std::uint64_t live = heap_live_bytes();
            peak_ = std::max(peak_, live);
            if (ticks <= options_.memory_warmup_ticks) {
                warm_peak_ = peak_;
            } else if (live > warm_peak_ + options_.memory_slack_bytes) {
                return "memory: the heap holds " + std::to_string(live) + " bytes, " + std::to_string(live - warm_peak_) +
                       " more than at its highest in the first " + std::to_string(options_.memory_warmup_ticks) + " ticks";
            }
        }
        // Runs only when every built-in check passed.
        if (options_.extra_check) return options_.extra_check(host);
        return {};
    }

    // At the end: everything removed and unloaded (the sound gauge keeps its sounds as long as its module
    // is loaded), every sound buffer given back.
    std::string at_end(Host& host) {
        while (!host.gauges().empty()) host.remove_gauge(*host.gauges().back());
        while (!host.modules().empty()) host.unload_module(std::string(host.modules().back()->name));
        // Checked after every gauge was removed and every module unloaded; the message lists each
        // buffer's name.
        if (platform::audio::buffer_count() != 0) {
            std::string names;
            for (const auto& b : platform::audio::buffer_infos()) names += (names.empty() ? "" : ", ") + b.name;
            return "sound: " + std::to_string(platform::audio::buffer_count()) + " buffers left after every gauge was removed (" + names + ")";
        }
        // Checked again, because unloading modules can touch sound buffers.
        if (platform::audio::dead_handle_uses() != dead_handles_at_start_) return "sound: an operation on a released sound buffer";
        return {};
    }

    // run_steps copies these into the shared record after each passing step.
    std::uint64_t peak() const { return peak_; }
    std::uint64_t clamped() const { return shared_clamped_; }
    std::uint64_t warm_peak() const { return warm_peak_; }

private:
    static constexpr const char* kInsFile = "qz730data.ins";
    const Options& options_;
    // The baseline for dead-handle uses, taken when the checker is built inside the child.
    std::uint64_t dead_handles_at_start_ = platform::audio::dead_handle_uses();
    // The INS text a copy line last put there; empty once the module has rewritten it.
    std::string junk_;
    // Tick total at or after which the next heap sample is taken.
    std::uint64_t next_memory_check_ = 0;
    std::uint64_t peak_ = 0;
    std::uint64_t warm_peak_ = 0;
    std::uint64_t shared_clamped_ = 0;
};

// ---------------------------------------------------------------------------------------------------------
// Child processes

// What a child shares with its parent: how far it got, and what failed.
struct Shared {
    // The child stores these counters after each step's lines ran. The parent reads them after
    // waitpid, even when the child crashed, to know how many steps to regenerate.
    std::atomic<std::uint64_t> steps;
    std::atomic<std::uint64_t> ticks;
    // Written only by the child after a passing step, read only by the parent once the child has
    // ended.
    std::uint64_t peak;
    std::uint64_t warm_peak;
    std::uint64_t clamped;
    // Failure text, or the survey's catalog; snprintf truncates it to 4095 characters.
    char failure[4096];
};

Shared* map_shared() {
    // An anonymous MAP_SHARED mapping stays shared across fork, so the child's writes reach the
    // parent. Placement new zero-initialises it, and callers unmap it.
    void* p = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::runtime_error("monkey: cannot map shared memory");
    return new (p) Shared{};
}

void set_failure(Shared* shared, const std::string& text) {
    // "%s" copies the text literally even when it holds percent signs.
    std::snprintf(shared->failure, sizeof shared->failure, "%s", text.c_str());
}

// Runs `body` in a child process in a fresh working folder; the failure it reports, or what killed it.
std::string in_child(Shared* shared, const fs::path& workdir, const std::function<std::string()>& body) {
    // Cleared before each fork so an earlier child's message is never reported for this one.
    shared->failure[0] = '\0';
    // Flushing before fork keeps buffered output from being written twice, once by each process.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("monkey: cannot fork");
    if (pid == 0) {
        std::error_code ec;
        // The child wipes, recreates and enters the working folder; errors are ignored through the
        // error_code.
        fs::remove_all(workdir, ec);
        fs::create_directories(workdir, ec);
        fs::current_path(workdir, ec);
        std::string failure;
        try {
            failure = body();
        } catch (const std::exception& e) {
            failure = std::string("exception: ") + e.what();
        }
        // Exit status 3 marks a reported failure.
        if (!failure.empty()) set_failure(shared, failure);
        std::fflush(nullptr);
        // The sanitizers' checks at exit (leaks) still run; a leak ends the child with their exit status.
        std::exit(failure.empty() ? 0 : 3);
    }
    // Waits for the child, retrying when a signal interrupts waitpid.
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::error_code ec;
    // The parent removes the working folder whether or not the child passed.
    fs::remove_all(workdir, ec);
    // Precedence: a clean exit is a pass, then any reported text, then a signal such as "crash:
    // signal 11 (Segmentation fault)", then any other exit status.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
    if (shared->failure[0] != '\0') return shared->failure;
    if (WIFSIGNALED(status)) return std::string("crash: signal ") + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
    return "crash: exit status " + std::to_string(WEXITSTATUS(status)) + " (a sanitizer report or an abort)";
}

// The output folder is made absolute because every child changes its working folder before
// running.
ScenarioOptions scenario_options(const Options& options) {
    ScenarioOptions o;
    o.module_dirs = {options.module_dir};
    o.base_dir = fs::absolute(options.out_dir).string();
    return o;
}

// Runs steps in this process against a fresh host with every check; the failure, or empty.
std::string run_steps(const Options& options, Shared* shared, const std::function<bool(Step*, std::uint64_t*)>& next) {
    // A fresh host for each call, so every replay starts from nothing.
    Host host;
    ScenarioRunner runner(host, scenario_options(options));
    std::ostringstream sink;  // "print" output of a replayed scenario goes nowhere
    runner.set_output(&sink);
    Checker checker(options);
    Step step;
    std::uint64_t ticks = 0;
    std::uint64_t step_ticks = 0;
    std::uint64_t index = 0;
    // next fills the step and its tick count and returns false when there are no more.
    while (next(&step, &step_ticks)) {
        for (const std::string& line : step) {
            try {
                // Each line is labelled with its step index; the setup is step 0.
                runner.run_line(line, "monkey:" + std::to_string(index));
            } catch (const ScenarioError& e) {
                // Scenario errors become failures of kind "script".
                return std::string("script: ") + e.what();
            }
        }
        ticks += step_ticks;
        ++index;
        // Stored after the step's lines ran. When the child dies inside a step, the count covers
        // only finished steps, and the parent regenerates one more.
        shared->steps.store(index);
        shared->ticks.store(ticks);
        if (auto why = checker.after_step(host, step, ticks); !why.empty()) return why;
        shared->peak = checker.peak();
        shared->warm_peak = checker.warm_peak();
        shared->clamped = checker.clamped();
        // Expectation failures from the runner surface after the checker's own checks.
        if (!runner.failures().empty()) return "expectation: " + runner.failures().front().message;
    }
    // The end checks run only when every step passed.
    return checker.at_end(host);
}

// Ticks of the first run line: "run 5" gives 5, "run 110 ms" gives 2, "run 2 s" gives 36. A run
// line with another unit is passed over, and a step with none gives 0.
std::uint64_t run_ticks_of(const Step& step) {
    for (const std::string& line : step) {
        if (line.rfind("run ", 0) == 0) {
            std::istringstream in(line.substr(4));
            std::uint64_t n = 0;
            std::string unit;
            in >> n >> unit;
            if (unit.empty() || unit == "ticks") return n;
            if (unit == "ms") return n / 55;
            if (unit == "s") return n * 1000 / 55;
        }
    }
    return 0;
}

std::string replay_steps(const Options& options, Shared* shared, const fs::path& workdir, const std::vector<Step>& steps) {
    // Each replay runs in its own child, so a crash ends only that replay.
    return in_child(shared, workdir, [&] {
        std::size_t i = 0;
        return run_steps(options, shared, [&](Step* step, std::uint64_t* ticks) {
            if (i >= steps.size()) return false;
            *step = steps[i++];
            *ticks = run_ticks_of(*step);
            return true;
        });
    });
}

// "element value: hsi#1 element 7 ..." and "element value: hsi#2 element 3 ..." are the same failure;
// a script error or another invariant is not.
std::string kind_of(const std::string& failure) {
    // Failures are grouped by the text before the first colon, such as "ins file". Crashes keep
    // their signal or status: "crash: signal 11 (...)" becomes "crash: signal 11 ". Text without a
    // colon is its own kind.
    const std::size_t colon = failure.find(':');
    std::string kind = failure.substr(0, colon);
    if (kind == "crash") return failure.substr(0, failure.find('(')) ;
    return kind;
}

// Drops steps while the failure of the same kind holds: first everything but a tail of growing length
// behind the setup, then chunks of halving size (the setup step stays).
std::vector<Step> shrink(const Options& options, Shared* shared, const fs::path& workdir, std::vector<Step> steps,
                         const std::string& kind) {
    // Only a failure of the same kind counts, so shrinking never drifts to another failure.
    auto fails = [&](const std::vector<Step>& candidate) {
        const std::string why = replay_steps(options, shared, workdir, candidate);
        return !why.empty() && kind_of(why) == kind;
    };
    // Keeps the setup plus the last 8, 32, 128 and more steps, stopping at the first tail that
    // still fails. With 100 steps, 8 and 32 are tried; 128 is not. If none fails, the steps stay
    // whole.
    for (std::size_t tail = 8; tail + 1 < steps.size(); tail *= 4) {
        std::vector<Step> candidate{steps.front()};
        candidate.insert(candidate.end(), steps.end() - static_cast<std::ptrdiff_t>(tail), steps.end());
        if (fails(candidate)) {
            steps = std::move(candidate);
            break;
        }
    }
    // 150 replays in all, shared by the chunk pass and the line pass.
    int budget = 150;  // replays
    // Starts at half the non-setup steps and halves down to 1: 41 steps give chunks of 20, 10, 5,
    // 2 and 1. A failing removal keeps the position so the next chunk there is tried too; a
    // passing one moves past it.
    for (std::size_t chunk = std::max<std::size_t>(1, (steps.size() - 1) / 2); chunk >= 1 && budget > 0; chunk /= 2) {
        for (std::size_t at = 1; at < steps.size() && budget > 0;) {
            std::vector<Step> candidate(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(at));
            const std::size_t end = std::min(steps.size(), at + chunk);
            candidate.insert(candidate.end(), steps.begin() + static_cast<std::ptrdiff_t>(end), steps.end());
            --budget;
            if (fails(candidate)) {
                steps = std::move(candidate);
            } else {
                at = end;
            }
        }
        if (chunk == 1) break;
    }
    // Within the steps left, single lines other than the runs.
    for (std::size_t s = 1; s < steps.size() && budget > 0; ++s) {
        for (std::size_t l = 0; l < steps[s].size() && budget > 0;) {
            // Run lines stay so each step still ends in one, which replay's splitting and
            // run_ticks_of rely on.
            if (steps[s][l].rfind("run ", 0) == 0) {
                ++l;
                continue;
            }
            std::vector<Step> candidate = steps;
            candidate[s].erase(candidate[s].begin() + static_cast<std::ptrdiff_t>(l));
            --budget;
            if (fails(candidate)) {
                steps = std::move(candidate);
            } else {
                ++l;
            }
        }
    }
    return steps;
}

Catalog survey(const Options& options, Shared* shared, const fs::path& workdir) {
    // The child writes what it found into the shared failure text: one line per area ("K x y w h"), per
    // extent ("E K w h") and per L:var ("L name").
    const std::string found = in_child(shared, workdir, [&]() -> std::string {
        Host host;
        ScenarioRunner runner(host, scenario_options(options));
        for (const std::string& line : setup_step()) runner.run_line(line, "monkey:setup");
        // Forty more ticks let the modules write their L:vars before they are read.
        runner.run_line("run 40", "monkey:setup");
        std::ostringstream out;
        out << "catalog\n";
        for (std::size_t k = 0; k < kKindCount; ++k) {
            // The setup installs each kind once, so the second HSI is hsi#2 and every other kind
            // is #1.
            const std::string label = std::string(kKinds[k].gauge) + (k == 1 ? "#2" : "#1");
            GaugeInstance* g = host.find_gauge(label);
            if (g == nullptr) continue;
            const panel::MouseArea* areas = g->header.mouse_areas;
            std::vector<panel::Point> origins{{0, 0}};
            int max_x = 0, max_y = 0;
            // Parent entries push their position as a new origin, and EndParent pops one but never
            // the root. The walk stops at End, at a null table or after 4096 entries.
            for (std::size_t i = 0; areas != nullptr && i < 4096 && areas[i].kind != panel::MouseAreaKind::End; ++i) {
                const panel::MouseArea& m = areas[i];
                if (m.kind == panel::MouseAreaKind::EndParent) {
                    if (origins.size() > 1) origins.pop_back();
                    continue;
                }
                const panel::Point at{origins.back().x + m.position.x, origins.back().y + m.position.y};
                if (m.kind == panel::MouseAreaKind::Parent) origins.push_back(at);
                // Entries with no size are left out of both the extent and the catalog. Sized
                // entries without a handler widen the extent but are not listed as targets.
                if (m.size.width == 0 && m.size.height == 0) continue;
                max_x = std::max(max_x, at.x + m.size.width);
                max_y = std::max(max_y, at.y + m.size.height);
                if (m.handler != nullptr) out << k << " " << at.x << " " << at.y << " " << m.size.width << " " << m.size.height << "\n";
            }
            // Extents are at least 50 by 50.
            out << "E " << k << " " << std::max(max_x, 50) << " " << std::max(max_y, 50) << "\n";
        }
        for (const auto& [name, value] : host.lvars()) {
            // Names holding a newline or a quote are skipped: the catalog is split on newlines,
            // and lvar lines quote names.
            if (name.find('\n') == std::string::npos && name.find('"') == std::string::npos) out << "L " << name << "\n";
        }
        return out.str();
    });
    if (found.rfind("catalog\n", 0) != 0) throw std::runtime_error("monkey: the survey of the gauges failed: " + found);
    Catalog c;
    // Eight characters: the "catalog\n" header.
    std::istringstream in(found.substr(8));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        if (line.rfind("E ", 0) == 0) {
            std::string e;
            std::size_t k;
            Rect r{0, 0, 0, 0};
            words >> e >> k >> r.w >> r.h;
            // Extents for unknown kind numbers are dropped.
            if (k < kKindCount) c.extent[k] = r;
        } else if (line.rfind("L ", 0) == 0) {
            c.lvars.push_back(line.substr(2));
        } else {
            std::size_t k;
            Rect r{};
            // Malformed area lines and unknown kind numbers are dropped.
            if (words >> k >> r.x >> r.y >> r.w >> r.h && k < kKindCount) c.areas[k].push_back(r);
        }
    }
    // Every crew variable is added when the survey did not see it, so lvars is never empty.
    for (const char* name : kCrewLvars) {
        if (std::find(c.lvars.begin(), c.lvars.end(), name) == c.lvars.end()) c.lvars.emplace_back(name);
    }
    return c;
}

std::string scenario_text(const std::vector<Step>& steps, const Options& options, const std::string& failure,
                          std::uint64_t ticks) {
    // Header lines start with '#', which replay skips; "# setup" precedes the first step's lines.
    std::ostringstream out;
    out << "# The monkey, seed " << options.seed << ": after " << ticks << " ticks\n";
    out << "#   " << failure << "\n";
    out << "# Replay with: qz730monkey --replay THIS_FILE (the checks run after every step), or qz730sim.\n";
    for (std::size_t i = 0; i < steps.size(); ++i) {
        out << (i == 0 ? "# setup\n" : "");
        for (const std::string& line : steps[i]) out << line << "\n";
    }
    return out.str();
}

}  // namespace

Outcome run(const Options& given) {
    // The children work in a folder of their own: a relative output folder means the caller's.
    Options options = given;
    // Made absolute and created here because the children change their working folder.
    options.out_dir = fs::absolute(options.out_dir).string();
    fs::create_directories(options.out_dir);
    write_sound_ini(options.out_dir);
    Shared* shared = map_shared();
    // One folder per parent process, reused by the survey, the run and every replay.
    const fs::path workdir = fs::temp_directory_path() / ("qz730-monkey-" + std::to_string(getpid()));
    const Catalog catalog = survey(options, shared, workdir);

    Outcome outcome;
    // Reset after the survey, whose child never touched them.
    shared->steps = 0;
    shared->ticks = 0;
    // The setup comes first with one tick. Generated steps follow until the generated ticks reach
    // options.ticks; the last step can overshoot by up to 40 ticks.
    const std::string failure = in_child(shared, workdir, [&] {
        Generator generator(options.seed, catalog, options.out_dir);
        std::uint64_t ticks = 0;
        bool first = true;
        std::uint64_t next_report = 10000;
        return run_steps(options, shared, [&](Step* step, std::uint64_t* step_ticks) {
            if (first) {
                first = false;
                *step = setup_step();
                *step_ticks = 1;
                return true;
            }
            if (ticks >= options.ticks) return false;
            *step = generator.next(step_ticks);
            ticks += *step_ticks;
            // The child prints progress every 10,000 generated ticks.
            if (options.progress && ticks >= next_report) {
                *options.progress << "monkey: seed " << options.seed << ", " << ticks << " ticks, heap "
                                  << heap_live_bytes() / 1024 << " kB" << std::endl;
                next_report += 10000;
            }
            return true;
        });
    });
    // Read after the child ended, however it ended.
    outcome.steps = shared->steps.load();
    outcome.ticks = shared->ticks.load();
    outcome.peak_heap_bytes = shared->peak;
    outcome.heap_after_warmup = shared->warm_peak;
    outcome.clamped_key_values = shared->clamped;
    if (failure.empty()) {
        munmap(shared, sizeof(Shared));
        return outcome;
    }
    outcome.ok = false;
    outcome.failure = failure;
    if (options.progress) *options.progress << "monkey: seed " << options.seed << " failed after " << outcome.ticks << " ticks: " << failure << std::endl;

    // The steps again, from the seed, up to the one that failed (the one running when the child died).
    if (outcome.steps + 1 <= options.max_replay_steps) {
        // A new generator with the same seed and catalog makes the same steps again. The list
        // holds one step beyond the count the child reported, which covers the step running when
        // it died. Junk INS files are rewritten under the same names.
        std::vector<Step> steps{setup_step()};
        Generator generator(options.seed, catalog, options.out_dir);
        std::uint64_t ignored = 0;
        while (steps.size() < outcome.steps + 1) steps.push_back(generator.next(&ignored));
        // Memory failures are replayed without shrinking.
        if (options.shrink && kind_of(failure) != "memory") {
            steps = shrink(options, shared, workdir, std::move(steps), kind_of(failure));
        }
        // The file records the final replay's failure, or the original one when that replay
        // passed.
        const std::string why = replay_steps(options, shared, workdir, steps);
        // One file per seed in the output folder; a later failure of the same seed replaces it.
        const fs::path file = fs::path(options.out_dir) / ("monkey-seed-" + std::to_string(options.seed) + ".scn");
        std::ofstream(file, std::ios::binary) << scenario_text(steps, options, why.empty() ? failure : why, outcome.ticks);
        outcome.scenario = file.string();
        outcome.scenario_steps = steps.size();
    }
    munmap(shared, sizeof(Shared));
    return outcome;
}

std::string replay(const std::string& scenario_path, const Options& options) {
    std::ifstream in(scenario_path, std::ios::binary);
    if (!in) return "cannot read " + scenario_path;
    std::vector<Step> steps;
    Step step;
    std::string line;
    while (std::getline(in, line)) {
        // Blank lines and '#' lines are skipped. A line whose first non-blank characters are "run
        // " closes a step, and lines after the last run form a final step.
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        step.push_back(line);
        if (line.compare(first, 4, "run ") == 0) {
            steps.push_back(std::move(step));
            step.clear();
        }
    }
    if (!step.empty()) steps.push_back(std::move(step));
    Options o = options;
    // Without an output folder, the scenario's own folder is used, so the files its copy lines
    // name are taken from beside it.
    o.out_dir = fs::absolute(o.out_dir.empty() ? fs::path(scenario_path).parent_path() : fs::path(o.out_dir)).string();
    Shared* shared = map_shared();
    // A prefix of its own keeps a replay's folder apart from that of a run in the same process.
    const fs::path workdir = fs::temp_directory_path() / ("qz730-monkey-replay-" + std::to_string(getpid()));
    const std::string why = replay_steps(o, shared, workdir, steps);
    munmap(shared, sizeof(Shared));
    return why;
}

}  // namespace sim::monkey
