/*
 * Checks the page's text lines and plan uploads, turns each accepted one into a Request, and
 * refuses everything else with a reason. parse_request first rejects overlong or non-printable
 * text, then splits it with split_words and dispatches on the first word. Numbers go through
 * parse_int or parse_number and gauge labels through valid_label. set and start resolve their
 * names with find_control and find_start into indexes of controls() and starts().
 * parse_plan_upload checks a binary message's first line the same way and keeps the rest as the
 * file, and append_json_string escapes text sent back to the page.
 */
#include "sim/live/protocol.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace sim::live {

namespace {

// The words of a line: single spaces between them, none empty.
bool split_words(std::string_view text, std::vector<std::string_view>& words) {
    words.clear();
    std::size_t start = 0;
    // The loop runs up to and including text.size() so that an empty last word is seen. An empty
    // line, or a leading, trailing or doubled space, makes end equal start and refuses the line.
    // Example: for "a b " the loop pushes a and b, then start 4 equals the size and the empty tail
    // refuses.
    while (start <= text.size()) {
        const std::size_t space = text.find(' ', start);
        const std::size_t end = space == std::string_view::npos ? text.size() : space;
        if (end == start) return false;
        words.push_back(text.substr(start, end - start));
        // A seventh word refuses the line at once; the longest verb, wheel, needs five.
        if (words.size() > 6) return false;
        if (space == std::string_view::npos) break;
        start = space + 1;
    }
    return true;
}

// The number must fill the whole word and lie in [min, max]. An empty word, one over 12 characters
// or trailing text is refused, and `out` is written only on success.
bool parse_int(std::string_view word, long long min, long long max, long long* out) {
    if (word.empty() || word.size() > 12) return false;
    // std::from_chars takes no leading plus, so one is dropped here and "+1" reads as 1.
    if (word.front() == '+') word.remove_prefix(1);
    long long v = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
    if (ec != std::errc() || end != word.data() + word.size() || v < min || v > max) return false;
    *out = v;
    return true;
}

bool parse_number(std::string_view word, double* out) {
    if (word.empty() || word.size() > 24) return false;
    double v = 0.0;
    // Fixed notation only: "1e3" stops at the 'e' and is refused because the whole word was not
    // used.
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v, std::chars_format::fixed);
    // isfinite keeps out any infinity or NaN. A NaN would pass both comparisons of the range check
    // in parse_request.
    if (ec != std::errc() || end != word.data() + word.size() || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

// Gauge labels are the host's own: NAME#N, letters, digits and underscores.
bool valid_label(std::string_view label) {
    if (label.empty() || label.size() > kMaxLabelBytes) return false;
    const std::size_t hash = label.find('#');
    // The first '#' needs at least one character before and after it, so "#1" and "ADI#" are
    // refused.
    if (hash == 0 || hash == std::string_view::npos || hash + 1 >= label.size()) return false;
    for (std::size_t i = 0; i < label.size(); ++i) {
        const char c = label[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        const bool digit = c >= '0' && c <= '9';
        // Before the '#' letters, digits and underscores pass; after it only digits pass, and the
        // '#' itself passes. So "ADI_2#10" is a label, while "ADI#1a" and "A#1#2" are not, because
        // the second '#' fails the digit test.
        if (i < hash ? !(letter || digit) : (i > hash && !digit)) return false;
    }
    return true;
}

}  // namespace

// Each failed check returns through `refuse`, which fills `why` only when the caller passed one.
// Fields a kind does not use keep their defaults.
std::optional<Request> parse_request(std::string_view text, std::string* why) {
    auto refuse = [&](std::string reason) -> std::optional<Request> {
        if (why) *why = std::move(reason);
        return std::nullopt;
    };
    // Both checks run before splitting, so every word is printable ASCII without tab or DEL; '~'
    // (0x7E) is the highest byte let through.
    if (text.size() > kMaxRequestBytes) return refuse("message too long");
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) return refuse("message holds characters other than printable ASCII");
    }
    std::vector<std::string_view> w;
    w.reserve(8);
    // The words are views into `text`; r.label copies its word out, so the Request does not depend
    // on the caller's buffer.
    if (!split_words(text, w) || w.empty()) return refuse("malformed message (words separated by single spaces)");
    const std::string_view verb = w[0];
    Request r;
    auto count = [&](std::size_t n) { return w.size() == n; };
    // Both coordinates must lie in 0..kMaxPixel-1, and r.x and r.y are set only when both parse.
    auto pixel = [&](std::size_t i) {
        long long x = 0;
        long long y = 0;
        if (!parse_int(w[i], 0, kMaxPixel - 1, &x) || !parse_int(w[i + 1], 0, kMaxPixel - 1, &y)) return false;
        r.x = static_cast<int>(x);
        r.y = static_cast<int>(y);
        return true;
    };
    auto flag = [&]() {
        long long v = 0;
        if (!count(2) || !parse_int(w[1], 0, 1, &v)) return false;
        r.value = static_cast<double>(v);
        return true;
    };
    if (verb == "press" || verb == "hover" || verb == "wheel" || verb == "release") {
        // Counts include the verb: release LABEL has 2 words, press or hover LABEL X Y has 4, and
        // wheel LABEL X Y NOTCH has 5.
        const std::size_t words = verb == "release" ? 2 : verb == "wheel" ? 5 : 4;
        if (!count(words)) return refuse(std::string(verb) + " takes " + (verb == "release" ? "LABEL" : verb == "wheel" ? "LABEL X Y +1|-1" : "LABEL X Y"));
        if (!valid_label(w[1])) return refuse("not a gauge label");
        r.label.assign(w[1]);
        // release carries no pixel, so its r.x and r.y stay 0.
        if (verb != "release" && !pixel(2)) return refuse("a gauge pixel is two whole numbers from 0 to 4095");
        if (verb == "wheel") {
            // Only these three spellings pass; "+1" and "1" both give delta 1.
            if (w[4] != "+1" && w[4] != "1" && w[4] != "-1") return refuse("a wheel notch is +1 or -1");
            r.delta = w[4] == "-1" ? -1 : 1;
        }
        r.kind = verb == "press" ? RequestKind::Press : verb == "hover" ? RequestKind::Hover
               : verb == "wheel" ? RequestKind::Wheel : RequestKind::Release;
        return r;
    }
    if (verb == "pause" || verb == "slew") {
        if (!flag()) return refuse(std::string(verb) + " takes 0 or 1");
        r.kind = verb == "pause" ? RequestKind::Pause : RequestKind::Slew;
        return r;
    }
    if (verb == "rate") {
        long long v = 0;
        // parse_int bounds the value to 1..16 first, then only the four listed rates pass; 8
        // parses but is refused.
        if (!count(2) || !parse_int(w[1], 1, 16, &v) || (v != 1 && v != 2 && v != 4 && v != 16)) return refuse("rate takes 1, 2, 4 or 16");
        r.kind = RequestKind::Rate;
        r.value = static_cast<double>(v);
        return r;
    }
    if (verb == "set") {
        if (!count(3)) return refuse("set takes CONTROL VALUE");
        r.control = find_control(w[1]);
        if (r.control < 0) return refuse("no such control");
        const Control& c = controls()[static_cast<std::size_t>(r.control)];
        if (!parse_number(w[2], &r.value)) return refuse("a control's value is a number");
        // Only min and max are checked here. For example, heading_bug 359.5 is refused and 12.5 is
        // accepted.
        if (r.value < c.min || r.value > c.max) return refuse("value outside the control's range");
        r.kind = RequestKind::Set;
        return r;
    }
    if (verb == "start") {
        if (!count(2)) return refuse("start takes the name of a starting point");
        r.start = find_start(w[1]);
        if (r.start < 0) return refuse("no such starting point");
        r.kind = RequestKind::Start;
        return r;
    }
    if (verb == "ping") {
        long long v = 0;
        // The bound is the full unsigned 32-bit range, so the cast below keeps the value exactly.
        if (!count(2) || !parse_int(w[1], 0, 0xFFFFFFFFll, &v)) return refuse("ping takes a whole number");
        r.kind = RequestKind::Ping;
        r.token = static_cast<std::uint32_t>(v);
        return r;
    }
    // Any other verb ends here, including a known verb in another case such as "Press".
    return refuse("unknown message");
}

std::optional<Request> parse_plan_upload(std::string_view message, std::string* why) {
    auto refuse = [&](std::string reason) -> std::optional<Request> {
        if (why) *why = std::move(reason);
        return std::nullopt;
    };
    const std::size_t end = message.find('\n');
    // The line feed must come within kMaxRequestBytes bytes, which bounds the head. A message
    // without one gets the same reason as a wrong first word.
    if (end == std::string_view::npos || end > kMaxRequestBytes) return refuse("a plan upload starts with the line \"plan FROM NAME\"");
    const std::string_view head = message.substr(0, end);
    const std::string_view bytes = message.substr(end + 1);
    for (const char c : head) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) return refuse("the plan's first line holds characters other than printable ASCII");
    }
    if (head.substr(0, 5) != "plan ") return refuse("a plan upload starts with the line \"plan FROM NAME\"");
    // FROM ends at the first space after "plan "; everything after that space, spaces included, is
    // the name.
    const std::string_view rest = head.substr(5);
    const std::size_t space = rest.find(' ');
    if (space == std::string_view::npos || space + 1 >= rest.size()) return refuse("plan takes FROM NAME");
    long long from = 0;
    if (!parse_int(rest.substr(0, space), 0, kMaxPlanFrom, &from)) return refuse("the first plan point is a whole number from 0 to 1000000");
    std::string_view name = rest.substr(space + 1);
    // Only the part after the last '/' or '\' is kept, so "plan 12 C:\trips\route.txt" gives from
    // 12 and name "route.txt". A name ending in a separator becomes empty and is refused below.
    if (const std::size_t slash = name.find_last_of("/\\"); slash != std::string_view::npos) name.remove_prefix(slash + 1);
    if (name.empty()) return refuse("the plan file has no name");
    // An overlong name is cut to kMaxPlanNameBytes, not refused.
    if (name.size() > kMaxPlanNameBytes) name = name.substr(0, kMaxPlanNameBytes);
    if (bytes.empty()) return refuse("the plan file is empty");
    // The file alone must be 1 to kMaxPlanUploadBytes bytes; the head does not count toward this.
    if (bytes.size() > kMaxPlanUploadBytes) return refuse("the plan file is larger than 1 MiB");
    Request r;
    r.kind = RequestKind::Plan;
    r.from = from;
    r.name.assign(name);
    r.plan.assign(bytes);
    return r;
}

// The table is built once, on the first call, as a function-local static, and the same array comes
// back each time; indexes from find_control therefore stay valid.
const std::array<Control, 33>& controls() {
    using A = ControlAction;
    // Each row gives name, group, label, action, target, off, read, min, max and step. The four
    // NAV rows add a receiver index; the rest leave index at 0. A row's position is its control
    // index.
    static const std::array<Control, 33> kControls{{
        // The mode control panel on the glareshield.
        {"ap_master", "glareshield", "AP master", A::Toggle, "AP_MASTER", nullptr, "A:AUTOPILOT MASTER", 0, 1, 1},
        {"hdg_hold", "glareshield", "HDG hold", A::HoldPair, "AP_HDG_HOLD_ON", "AP_HDG_HOLD_OFF", "A:AUTOPILOT HEADING LOCK", 0, 1, 1},
        {"nav_hold", "glareshield", "NAV hold", A::HoldPair, "AP_NAV1_HOLD_ON", "AP_NAV1_HOLD_OFF", "A:AUTOPILOT NAV1 LOCK", 0, 1, 1},
        {"apr_hold", "glareshield", "APR hold", A::HoldPair, "AP_APR_HOLD_ON", "AP_APR_HOLD_OFF", "A:AUTOPILOT APPROACH HOLD", 0, 1, 1},
        {"alt_hold", "glareshield", "ALT hold", A::HoldPair, "AP_ALT_HOLD_ON", "AP_ALT_HOLD_OFF", "A:AUTOPILOT ALTITUDE LOCK", 0, 1, 1},
        {"vertical_speed", "glareshield", "V/S ft/min", A::KeyValue, "AP_VS_VAR_SET_ENGLISH", nullptr, "A:AUTOPILOT VERTICAL HOLD VAR|feet per minute", -6000, 6000, 100},
        {"heading_bug", "glareshield", "HDG bug", A::KeyValue, "HEADING_BUG_SET", nullptr, "L:HEADING_BUG", 0, 359, 1},
        {"altitude_setting", "glareshield", "ALT set ft", A::LocalVar, "ALTITUDE_SETTING", "feet", "L:ALTITUDE_SETTING", 0, 50000, 100},
        {"autopilot_select", "glareshield", "AP select", A::LocalVar, "AUTOPILOT_SELECT", "number", "L:AUTOPILOT_SELECT", 0, 4, 1},
        {"flight_directors", "glareshield", "F/D switches", A::LocalVar, "FLIGHT DIRECTOR SWITCHES", "enum", "L:FLIGHT DIRECTOR SWITCHES", 0, 3, 1},
        {"vor_select", "glareshield", "VOR select", A::LocalVar, "VOR_SELECT_SWITCH", "number", "L:VOR_SELECT_SWITCH", 0, 2, 1},
        {"nav_mode_capt", "glareshield", "NAV mode capt", A::LocalVar, "NAV_MODE_CAPT", "number", "L:NAV_MODE_CAPT", 0, 3, 1},
        {"nav_mode_fo", "glareshield", "NAV mode F/O", A::LocalVar, "NAV_MODE_FO", "number", "L:NAV_MODE_FO", 0, 3, 1},
        {"hsi_altn_1", "glareshield", "HSI altn 1", A::LocalVar, "HSI_ALTN_1", "bool", "L:HSI_ALTN_1", 0, 1, 1},
        {"hsi_altn_2", "glareshield", "HSI altn 2", A::LocalVar, "HSI_ALTN_2", "bool", "L:HSI_ALTN_2", 0, 1, 1},
        {"autoland", "glareshield", "Autoland", A::LocalVar, "AUTOLAND_MODE", "enum", "L:AUTOLAND_MODE", 0, 4, 1},
        {"dh_height", "glareshield", "DH ft", A::LocalVar, "DH HEIGHT", "feet", "L:DH HEIGHT", 0, 2500, 10},
        {"turbulence", "glareshield", "Turb mode", A::LocalVar, "AP_TURBULENCE_MODE", "enum", "L:AP_TURBULENCE_MODE", 0, 1, 1},
        // The pedestal: lights, receivers, flaps, gear, throttle, the yoke, the cabin sounds' trigger.
        {"power", "pedestal", "Electrical power", A::Power, nullptr, nullptr, "A:INS POWER|bool", 0, 1, 1},
        {"ped_lite", "pedestal", "Pedestal lights", A::LocalVar, "PED_LITE", "bool", "L:PED_LITE", 0, 1, 1},
        {"ins_lite", "pedestal", "INS lights", A::LocalVar, "INS_LITE", "bool", "L:INS_LITE", 0, 1, 1},
        {"nav1_freq", "pedestal", "NAV1 MHz", A::NavFrequency, nullptr, nullptr, "A:NAV ACTIVE FREQUENCY:1|number", 108, 117.95, 0.05, 1},
        {"nav1_course", "pedestal", "NAV1 course", A::NavCourse, nullptr, nullptr, "A:NAV OBS:1|degrees", 0, 359, 1, 1},
        {"nav2_freq", "pedestal", "NAV2 MHz", A::NavFrequency, nullptr, nullptr, "A:NAV ACTIVE FREQUENCY:2|number", 108, 117.95, 0.05, 2},
        {"nav2_course", "pedestal", "NAV2 course", A::NavCourse, nullptr, nullptr, "A:NAV OBS:2|degrees", 0, 359, 1, 2},
        {"flaps", "pedestal", "Flaps", A::Flaps, nullptr, nullptr, "A:FLAPS HANDLE POSITION|position", 0, 16384, 4096},
        {"gear", "pedestal", "Gear down", A::Gear, nullptr, nullptr, "A:GEAR HANDLE POSITION|bool", 0, 1, 1},
        {"throttle", "pedestal", "Throttle %", A::Throttle, nullptr, nullptr, "A:GENERAL ENG THROTTLE LEVER POSITION|percent", 0, 100, 1},
        {"yoke_x", "pedestal", "Yoke roll", A::YokeX, nullptr, nullptr, "yoke_x", -1, 1, 0.05},
        {"yoke_y", "pedestal", "Yoke pitch", A::YokeY, nullptr, nullptr, "yoke_y", -1, 1, 0.05},
        {"sound_trigger", "pedestal", "Sound trigger", A::LocalVar, "kvt_xml_sound_id", "number", "L:kvt_xml_sound_id", -260, 260, 1},
        {"sound_pan", "pedestal", "Sound pan", A::LocalVar, "kvt_xml_sound_pan", "number", "L:kvt_xml_sound_pan", -10000, 10000, 100},
        {"time_of_day", "pedestal", "Time of day", A::TimeOfDay, nullptr, nullptr, "E:TIME OF DAY", 0, 3, 1},
    }};
    return kControls;
}

// Linear, exact and case-sensitive search, where the first match wins; -1 means no control has
// that name.
int find_control(std::string_view name) {
    const auto& all = controls();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (name == all[i].name) return static_cast<int>(i);
    }
    return -1;
}

// Same search over starts(); -1 means no starting point has that name.
int find_start(std::string_view name) {
    const auto& all = starts();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (name == all[i].name) return static_cast<int>(i);
    }
    return -1;
}

// Appends to `out` without the surrounding quotes, so callers write those around each call.
void append_json_string(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            // A well-formed UTF-8 sequence is kept; anything else (a Latin-1 degree sign) is read as Latin-1.
            std::size_t n = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
            // The lead byte's top bits give the length: 110 means two bytes, 1110 three, 11110
            // four. A sequence that would run past the text's end is not kept.
            bool ok = n > 0 && i + n <= text.size();
            // Each following byte must have the form 10xxxxxx; this pattern is all that is
            // checked.
            for (std::size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
            if (ok) {
                out.append(text.substr(i, n));
                // Skips the copied continuation bytes; the loop's ++i passes the last one.
                i += n - 1;
            } else {
                // The byte is taken as a Latin-1 code point and written as two UTF-8 bytes. For
                // 0xB0: 0xB0>>6 is 2, giving 0xC2, and 0xB0&0x3F is 0x30, giving 0xB0.
                out += static_cast<char>(0xC0 | (c >> 6));
                out += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
    }
}

}  // namespace sim::live
