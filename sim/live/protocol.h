// What the cockpit page may say to the host, and how it is checked. The page speaks short text lines, one a
// WebSocket message, words separated by single spaces:
//
//   press LABEL X Y        left button down at a gauge pixel      release LABEL
//   wheel LABEL X Y +1|-1  one wheel notch                        hover LABEL X Y   (asks for the tooltip)
//   pause 0|1   slew 0|1   rate 1|2|4|16                          set CONTROL VALUE (a glareshield or pedestal control)
//   start NAME             a starting point                       ping N            (answered with pong N)
//
// Everything else is refused with a reason: unknown words, malformed or out-of-range numbers, labels
// that are not gauge labels, lines longer than kMaxRequestBytes. Whether a gauge exists, or a pixel lies
// inside it, only the host thread knows; it checks that in turn.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sim::live {

inline constexpr std::size_t kMaxRequestBytes = 200;
inline constexpr std::size_t kMaxLabelBytes = 40;
inline constexpr int kMaxPixel = 4096;  // gauge pixels; the host checks the gauge's own size

enum class RequestKind { Press, Release, Wheel, Hover, Pause, Slew, Rate, Set, Start, Ping, Plan };

struct Request {
    RequestKind kind = RequestKind::Ping;
    std::string label;        // gauge label (press, release, wheel, hover)
    int x = 0;
    int y = 0;
    int delta = 0;            // wheel: +1 away from the user, -1 toward
    double value = 0.0;       // pause/slew 0|1, rate, set
    int control = -1;         // set: index into controls()
    int start = -1;           // start: index into starts()
    std::uint32_t token = 0;  // ping
    // plan: the plan point the import starts from, what the page calls the file, and the file's bytes
    long long from = 0;
    std::string name;
    std::string plan;
};

// Parses one line; nullopt with `why` set when it is refused.
std::optional<Request> parse_request(std::string_view text, std::string* why);

// A flight plan from the page, one binary message: the line "plan FROM NAME" (printable ASCII, at most
// kMaxRequestBytes), a line feed, then the plan file's bytes (1 to kMaxPlanUploadBytes). FROM is the plan
// point the INS takes as waypoint 1 (0 to 1000000); NAME is the file's name as the page knows it, used only
// in messages (its last path part, at most kMaxPlanNameBytes printable characters): no file is opened by it.
inline constexpr std::size_t kMaxPlanUploadBytes = 1u << 20;
inline constexpr std::size_t kMaxPlanNameBytes = 64;
inline constexpr long long kMaxPlanFrom = 1000000;
std::optional<Request> parse_plan_upload(std::string_view message, std::string* why);

// ---- the glareshield and pedestal stand-in: what each control writes, as the aircraft's own gauges would

enum class ControlAction {
    LocalVar,    // writes "VALUE (>L:NAME, UNIT)"
    KeyValue,    // sends the key event NAME with the value
    HoldPair,    // 1 sends NAME, 0 sends OFF (key events of a host autopilot hold); the value read is READ
    Toggle,      // sends NAME when the value read (READ) differs from the one asked for
    Flaps,       // the flap handle, 0..16384
    Gear,        // the gear handle, 1 down
    Throttle,    // GENERAL ENG THROTTLE LEVER POSITION, percent
    YokeX,       // the yoke, -1..1 (right positive)
    YokeY,       //           -1..1 (pull positive)
    NavFrequency,  // NAV1 or NAV2 active frequency, MHz (index in `index`)
    NavCourse,     // NAV1 or NAV2 selected course, degrees magnetic
    TimeOfDay,     // E:TIME OF DAY, 0 dawn .. 3 night (the panel's light)
    Power,         // the aircraft's electrical power (the INS and HSIs are fed from it)
};

struct Control {
    const char* name;      // the word the page sends
    const char* group;     // where the page shows it
    const char* label;     // what the page calls it
    ControlAction action;
    const char* target;    // L:var, key event, ...
    const char* off;       // HoldPair: the key event for 0
    const char* read;      // what shows the value the control stands at: "(A:...)" or "(L:...)" calculator code
    double min;
    double max;
    double step;
    int index = 0;
};

const std::array<Control, 33>& controls();
int find_control(std::string_view name);

// ---- starting points: scenario text run in a fresh host
struct StartPoint {
    const char* name;
    const char* label;
    const char* script;
};
const std::array<StartPoint, 4>& starts();
int find_start(std::string_view name);

// JSON string contents for text we send: quotes, backslashes and control characters escaped; well-formed
// UTF-8 kept, any other byte read as Latin-1 (the modules' tooltips write the degree sign as 0xB0), so that
// the page's JSON parser never fails.
void append_json_string(std::string& out, std::string_view text);

}  // namespace sim::live
