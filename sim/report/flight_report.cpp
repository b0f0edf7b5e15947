/*
 * Builds a self-contained HTML flight report from the lines of an event log. Each line is parsed
 * as a flat JSON-style object, and read_flight sorts the records into one Flight: aircraft
 * samples, INS waypoints and leg, stations, runways, cloud pictures, expectations, phases,
 * touchdown and stop, and a timeline of mode changes, key events, sounds and aircraft reports. The
 * page builders only read that Flight. render_report calls them in page order: summary, map and
 * legend, landing section, charts on one time axis, expectations, filterable timeline, embedded
 * PNG snapshots, then the inline style and script. Log values are checked as finite and in range
 * before use, and log text goes through html_escape before it reaches the page.
 */
#include "sim/report/flight_report.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <numbers>
#include <sstream>

#include "sim/event_log.h"

namespace sim::report {

// ---------------------------------------------------------------------------------------------------------
// Reading the log back

namespace {

// A cursor over one log line. Each reader skips blanks first and moves past what it reads. On
// failure the position may already have moved, and callers then give up on the whole line rather
// than retrying.
class Reader {
public:
    explicit Reader(std::string_view s) : s_(s) {}
    void skip_space() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r' || s_[i_] == '\n')) ++i_;
    }
    // Consumes c only when it is the next non-blank character; otherwise the position is left just
    // after the blanks.
    bool eat(char c) {
        skip_space();
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    // True when only blanks remain, which lets parse reject any text after the closing brace.
    bool at_end() {
        skip_space();
        return i_ == s_.size();
    }
    bool string(std::string* out) {
        if (!eat('"')) return false;
        out->clear();
        while (i_ < s_.size()) {
            const char c = s_[i_++];
            if (c == '"') return true;
            if (c != '\\') {
                out->push_back(c);
                continue;
            }
            if (i_ >= s_.size()) return false;
            const char e = s_[i_++];
            switch (e) {
                case '"': out->push_back('"'); break;
                case '\\': out->push_back('\\'); break;
                case '/': out->push_back('/'); break;
                case 'n': out->push_back('\n'); break;
                case 'r': out->push_back('\r'); break;
                case 't': out->push_back('\t'); break;
                case 'b': out->push_back('\b'); break;
                case 'f': out->push_back('\f'); break;
                case 'u': {
                    if (i_ + 4 > s_.size()) return false;
                    unsigned code = 0;
                    for (int k = 0; k < 4; ++k) {
                        const char h = s_[i_++];
                        code <<= 4;
                        if (h >= '0' && h <= '9') code |= static_cast<unsigned>(h - '0');
                        else if (h >= 'a' && h <= 'f') code |= static_cast<unsigned>(h - 'a' + 10);
                        else if (h >= 'A' && h <= 'F') code |= static_cast<unsigned>(h - 'A' + 10);
                        else return false;
                    }
                    // The log escapes single bytes this way; wider characters are not ours to show.
                    out->push_back(code < 0x100 ? static_cast<char>(code) : '?');
                    break;
                }
                default: return false;
            }
        }
        return false;
    }
    // Reads a value as a string or a double. null becomes NaN, true 1 and false 0, so callers see
    // flags as numbers and a null as a number that fails every isfinite check. Objects and arrays
    // are not read, so a line holding one fails to parse.
    bool value(std::variant<double, std::string>* out) {
        skip_space();
        if (i_ >= s_.size()) return false;
        if (s_[i_] == '"') {
            std::string text;
            if (!string(&text)) return false;
            *out = std::move(text);
            return true;
        }
        // The words are matched as prefixes only. "nullx" reads null and leaves "x", which then
        // fails the caller's ',' or '}' check.
        for (std::string_view word : {"null", "true", "false"}) {
            if (s_.substr(i_, word.size()) == word) {
                i_ += word.size();
                *out = word == "true" ? 1.0 : word == "false" ? 0.0 : std::nan("");
                return true;
            }
        }
        // A number is the longest run of digits, signs, dots and exponent letters. strtod must
        // consume all of it, so "1-2" or "1e" is rejected rather than read in part. Words such as
        // nan or inf never start a run, so they fail here.
        const std::size_t start = i_;
        while (i_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[i_])) || s_[i_] == '-' || s_[i_] == '+' ||
                                  s_[i_] == '.' || s_[i_] == 'e' || s_[i_] == 'E')) {
            ++i_;
        }
        if (i_ == start) return false;
        const std::string number(s_.substr(start, i_ - start));
        char* end = nullptr;
        const double v = std::strtod(number.c_str(), &end);
        if (end != number.c_str() + number.size()) return false;
        *out = v;
        return true;
    }

private:
    std::string_view s_;
    std::size_t i_ = 0;
};

}  // namespace

// Accepts exactly one flat object: "{}", or string keys with values separated by commas, closed by
// '}' with nothing after it. Any failure returns nullopt, and read_flight then skips the line.
std::optional<LogLine> LogLine::parse(std::string_view line) {
    Reader r(line);
    LogLine out;
    if (!r.eat('{')) return std::nullopt;
    if (!r.eat('}')) {
        do {
            std::string key;
            std::variant<double, std::string> value;
            if (!r.string(&key) || !r.eat(':') || !r.value(&value)) return std::nullopt;
            // A key given twice keeps the value given last.
            out.fields_[std::move(key)] = std::move(value);
        } while (r.eat(','));
        if (!r.eat('}')) return std::nullopt;
    }
    if (!r.at_end()) return std::nullopt;
    return out;
}

// Gives the key's value when it is a number, including the NaN of null and the 1 or 0 of true or
// false. A missing key gives nullopt, and so does a string value, so a quoted "12" is not a
// number.
std::optional<double> LogLine::number(const std::string& key) const {
    const auto it = fields_.find(key);
    if (it == fields_.end()) return std::nullopt;
    if (const double* d = std::get_if<double>(&it->second)) return *d;
    return std::nullopt;
}

// The same for strings: a numeric value gives nullopt, not its text.
std::optional<std::string> LogLine::text(const std::string& key) const {
    const auto it = fields_.find(key);
    if (it == fields_.end()) return std::nullopt;
    if (const std::string* s = std::get_if<std::string>(&it->second)) return *s;
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------------------
// Helpers

std::string base64(std::string_view bytes) {
    // The standard base64 alphabet. The encoder uses it to embed snapshot PNGs as data URLs, with
    // '=' padding at the end.
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four characters per started group of three bytes: 5 bytes reserve 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Handles whole groups of three bytes. With 5 bytes the loop takes bytes 0 to 2, and the tail
    // below turns the last two into three characters and one '='. A single leftover byte gives two
    // characters and "==".
    for (; i + 2 < bytes.size(); i += 3) {
        const auto n = (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16) |
                       (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8) |
                       static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 2]));
        out.push_back(kAlphabet[(n >> 18) & 63]);
        out.push_back(kAlphabet[(n >> 12) & 63]);
        out.push_back(kAlphabet[(n >> 6) & 63]);
        out.push_back(kAlphabet[n & 63]);
    }
    if (i < bytes.size()) {
        const bool two = i + 1 < bytes.size();
        const auto n = (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16) |
                       (two ? static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 : 0u);
        out.push_back(kAlphabet[(n >> 18) & 63]);
        out.push_back(kAlphabet[(n >> 12) & 63]);
        out.push_back(two ? kAlphabet[(n >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

// Escapes the five characters that matter in HTML text and quoted attributes, and turns control
// characters other than newline and tab into spaces. Every other byte is copied unchanged, so the
// output is never shorter than the input.
std::string html_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') {
                    out += ' ';
                } else {
                    out.push_back(c);
                }
        }
    }
    return out;
}

// Brings a longitude into (-180, 180]. fmod keeps the sign of its input, so 370 becomes 10, -190
// becomes 170, 540 becomes 180, and -180 becomes 180. Non-finite input gives 0.
double wrap_longitude(double lon) {
    if (!std::isfinite(lon)) return 0.0;
    lon = std::fmod(lon, 360.0);
    if (lon > 180.0) lon -= 360.0;
    if (lon <= -180.0) lon += 360.0;
    return lon;
}

namespace {

// Formats a number with a fixed count of decimals for SVG attributes and HTML text; a non-finite
// value prints as "0".
std::string fixed(double v, int decimals = 1) {
    if (!std::isfinite(v)) return "0";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    // A result made only of '-', '0' and '.' loses its leading minus: -0.04 at one decimal prints
    // "0.0", not "-0.0".
    if (std::string_view(buf).find_first_not_of("-0.") == std::string_view::npos && buf[0] == '-') return buf + 1;
    return buf;
}

// A value a chart or a summary shows: present and of a size an aircraft can have (a log can hold anything).
bool plottable(const std::optional<double>& v) { return v && std::isfinite(*v) && std::fabs(*v) < 1e7; }

std::string clock_text(double t) {
    if (!std::isfinite(t) || t < 0) t = 0;
    const auto whole = static_cast<long long>(t);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%04.1f", whole / 3600, (whole / 60) % 60, t - static_cast<double>(whole / 60 * 60));
    return buf;
}

// A time on a chart's axis: "12:30" (minutes and seconds), "1:05:00" past the hour.
std::string axis_time(double t) {
    // Rounds to whole seconds first, so 59.6 shows "1:00". 3900 shows "1:05:00". Negative times
    // clamp to 0.
    const auto s = static_cast<long long>(std::llround(std::max(0.0, t)));
    char buf[40];
    if (s >= 3600) std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    else std::snprintf(buf, sizeof buf, "%lld:%02lld", s / 60, s % 60);
    return buf;
}


constexpr double kPi = std::numbers::pi;

// A position the map can show: a latitude, and a longitude of any turn of the globe.
bool on_earth(double lat, double lon) { return std::isfinite(lat) && std::isfinite(lon) && std::fabs(lat) <= 90 && std::fabs(lon) < 1e6; }
// Both local_metres and the map's scale take one degree of latitude as 60 nautical miles, and a
// nautical mile as 1852 m.
constexpr double kNmPerDegree = 60.0;
constexpr double kMetresPerNm = 1852.0;

// One aircraft record with its longitude wrapped. Missing numbers are stored as 0. has_vs and
// has_ra tell whether vertical speed and radio height were logged, so the charts can leave out the
// zeros that stand for absence.
struct Sample {
    double t, lat, lon, alt_ft, ias_kt, gs_kt, vs_fpm, ra_ft;
    bool on_ground, has_vs, has_ra;
};

// A labelled position: a waypoint labelled by its index, or a station labelled by its name.
struct MapPoint {
    std::string label;
    double lat, lon;
};

// lat and lon are the threshold: runway_position measures along from there in the direction
// course_true, and landing_svg draws the runway from along 0 to length_m. Length and width are in
// metres.
struct Runway {
    std::string ident;
    double lat, lon, course_true, length_m, width_m;
};

// A cell is a circle of radius_nm. A line is a rounded rectangle length_nm by width_nm, turned to
// its bearing. rate picks the colour in rain_colour.
struct Cloud {
    bool line = false;
    double lat = 0, lon = 0, radius_nm = 1, bearing = 0, length_nm = 1, width_nm = 1, rate = 0;
};

// The clouds of one picture: consecutive weather lines with the same time and picture name. radar
// marks a picture that chosen_clouds prefers.
struct CloudSet {
    double t = 0;
    std::string picture;
    bool radar = false;
    std::vector<Cloud> clouds;
};

// A scenario check as logged: where it is written (line), its text (check), the text shown beneath
// it (why), and whether it passed (held).
struct Expectation {
    double t;
    std::string line, check, why;
    bool held;
};

// A phase starts at t and lasts until the next phase starts; the charts shade it as one band.
struct Phase {
    double t;
    std::string name;
};

struct Point {
    double t, lat, lon;
};

// The first logged touchdown that has a usable position. vs_fpm is NaN when not logged, and
// on_runway comes from the log's runway flag.
struct Touchdown {
    double t, vs_fpm, lat, lon;
    bool on_runway;
};

// One timeline row. kind is also the row's CSS class, which the page's filter boxes hide.
struct TimelineEntry {
    double t;
    std::string kind;  // "phase", "mode", "key", "sound", "aircraft"
    std::string what;
    std::string detail;
};

// The autopilot's and the flight director's panel variables whose changes make the mode timeline.
bool is_mode_variable(const std::string& name) {
    // Names are matched as prefixes. "AP_" takes every variable beginning with it (AP_PITCH_MODE,
    // AP_VOR_MODE and so on), and a name without a trailing underscore also takes longer names
    // that begin with it.
    static constexpr std::array<std::string_view, 13> kNames{
        "AP_", "AUTOPILOT_SELECT", "AUTOLAND_MODE", "USING_INS_HEADING", "ALTITUDE_HOLD_ARM", "PITCH_HOLD_",
        "NAV_MODE_", "VOR_SELECT_SWITCH", "FLIGHT DIRECTOR SWITCHES", "ATS_WARNING_SET", "CMD_WARNING_SET",
        "GPWS_SOUND", "AUTOPILOT_",
    };
    // rfind(p, 0) == 0 is a starts-with test.
    return std::any_of(kNames.begin(), kNames.end(), [&](std::string_view p) { return name.rfind(p, 0) == 0; });
}

// What a mode variable's value means, as the crew reads it; "" when it has no name.
std::string mode_name(const std::string& variable, double value) {
    // Each row names the values 0 to 4 of one variable; an empty name leaves that value unnamed.
    struct Names {
        std::string_view variable;
        std::array<std::string_view, 5> names;
    };
    static constexpr std::array<Names, 12> kTable{{
        {"AUTOLAND_MODE", {"OFF", "ARMED", "FINAL DESCENT", "FLARE", "ROLLOUT"}},
        {"AP_PITCH_MODE", {"VERTICAL SPEED", "ALTITUDE HOLD", "AIRSPEED ON PITCH", "MACH ON PITCH", ""}},
        {"AP_VOR_MODE", {"OFF", "ARMED", "CAPTURED", "", ""}},
        {"AP_LOCALIZER_MODE", {"OFF", "ARMED", "CAPTURED", "", ""}},
        {"AP_GLIDESLOPE_MODE", {"OFF", "ARMED", "CAPTURED", "", ""}},
        {"AUTOPILOT_SELECT", {"NONE", "A", "B", "A+B", "A+B (NAV 2)"}},
        {"USING_INS_HEADING", {"OFF", "ON", "", "", ""}},
        {"ALTITUDE_HOLD_ARM", {"OFF", "ARMED", "", "", ""}},
        {"GPWS_SOUND", {"OFF", "WARNING", "", "", ""}},
        {"AP_TURBULENCE_MODE", {"OFF", "ON", "", "", ""}},
        {"NAV_MODE_CAPT", {"VOR/ILS", "INS", "GPS", "NAV 2", ""}},
        {"NAV_MODE_FO", {"VOR/ILS", "INS", "GPS", "NAV 2", ""}},
    }};
    // Only whole values from 0 to 4 can be named. Any other value, NaN included, gives "", and the
    // caller then shows the number instead.
    if (!std::isfinite(value) || value != std::trunc(value) || value < 0 || value > 4) {
        if (variable == "FLIGHT DIRECTOR SWITCHES" || variable == "VOR_SELECT_SWITCH") return "";
        return "";
    }
    const auto v = static_cast<std::size_t>(value);
    // These two variables have their own shorter lists, checked against their size: FLIGHT
    // DIRECTOR SWITCHES 3 is "BOTH", while 4 gives "".
    if (variable == "FLIGHT DIRECTOR SWITCHES") {
        static constexpr std::array<std::string_view, 4> kFd{"OFF", "CAPTAIN", "FIRST OFFICER", "BOTH"};
        return v < kFd.size() ? std::string(kFd[v]) : "";
    }
    if (variable == "VOR_SELECT_SWITCH") {
        static constexpr std::array<std::string_view, 3> kSel{"AUTOMATIC", "RECEIVER 1", "RECEIVER 2"};
        return v < kSel.size() ? std::string(kSel[v]) : "";
    }
    // Variables not in the table give "", as do values whose entry is empty: AP_VOR_MODE 3 gives
    // "".
    for (const Names& n : kTable) {
        if (n.variable == variable) return std::string(n.names[v]);
    }
    return "";
}

// Strips a sound file's path down to its bare name. It takes the last path part, then splits again
// at a backslash so Windows paths are handled on any system, then drops the last extension:
// "sound\\inswaypoint.wav" gives "inswaypoint".
std::string sound_name(const std::string& detail) {
    const std::string file = std::filesystem::path(detail).filename().string();
    const auto slash = file.find_last_of('\\');
    const std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
    const auto dot = base.rfind('.');
    return dot == std::string::npos ? base : base.substr(0, dot);
}

// Everything read_flight gathers, each list in log order. waypoints are keyed by index 0 to 9, so
// a waypoint logged again replaces the earlier one. leg is the last valid pair logged. end_t is
// the latest valid time on any parsed line.
struct Flight {
    std::vector<Sample> samples;
    std::map<int, MapPoint> waypoints;  // by index
    std::optional<std::pair<int, int>> leg;
    std::vector<MapPoint> stations;
    std::vector<Runway> runways;
    std::vector<CloudSet> cloud_sets;
    std::vector<Expectation> expectations;
    std::vector<Phase> phases;
    std::vector<double> leg_changes;
    std::vector<std::pair<double, int>> autoland;  // AUTOLAND_MODE as it changed
    std::optional<Touchdown> touchdown;
    std::optional<Point> stop;
    std::vector<TimelineEntry> timeline;
    std::size_t timeline_dropped = 0;
    double end_t = 0.0;
};

// Times beyond this are no time of a run (the host runs at most a few days of simulated time).
constexpr double kLongestRunS = 1.0e8;

// Key events sent again within this many seconds belong to one run of changes (a heading steered, a
// vertical speed set tick after tick): one row of the timeline.
constexpr double kKeyRunGap = 20.0;

// Walks the log once. Lines that do not parse, or whose time is not finite or lies outside 0 to
// kLongestRunS, are skipped; every other line is dispatched on its type. Timeline rows are
// gathered in entries first and copied into f.timeline only at the end: a key run keeps rewriting
// its row in place, and the tail after the last phase is cut off after the walk.
Flight read_flight(const std::vector<std::string>& lines, std::size_t max_timeline) {
    Flight f;
    // The last value of each mode variable, so that only changes make rows.
    std::map<std::string, double> last_lvar;
    // The open run of one key event: its row in entries, the first and last times and values, and
    // how many events it holds.
    struct KeyRun {
        std::size_t entry;  // its row
        double first_t, last_t, first_value, last_value;
        std::size_t count;
    };
    std::map<std::string, KeyRun> runs;  // the open run of each event
    std::vector<TimelineEntry> entries;
    // SIZE_MAX means no phase has been seen, and nothing is trimmed.
    std::size_t last_phase_entry = SIZE_MAX;
    std::map<std::size_t, std::string> run_names;
    // Returns the new row's index. The index stays valid while entries grows, which a pointer or
    // reference would not.
    auto add = [&](double t, std::string kind, std::string what, std::string detail = "") {
        entries.push_back({t, std::move(kind), std::move(what), std::move(detail)});
        return entries.size() - 1;
    };
    // When not null it always points at the newest set: it is set right after each push_back and
    // cleared by any line of another type, so a pointer left by an earlier reallocation is never
    // used.
    CloudSet* collecting = nullptr;  // the set the cloud lines of one picture go into
    for (const std::string& raw : lines) {
        const auto line = LogLine::parse(raw);
        if (!line) continue;
        const double t = line->t();
        if (!std::isfinite(t) || t < 0 || t > kLongestRunS) continue;
        f.end_t = std::max(f.end_t, t);
        const std::string type = line->type();
        // A cloud picture is a run of consecutive weather lines. Any other line ends it, so a
        // later cloud line starts a new set even with the same time and picture.
        if (type != "weather_cell" && type != "weather_line") collecting = nullptr;
        if (type == "aircraft") {
            const auto lat = line->number("lat");
            const auto lon = line->number("lon");
            // A sample without a usable position is dropped whole; its other missing fields become
            // 0 (see Sample).
            if (!lat || !lon || !on_earth(*lat, *lon)) continue;
            const auto vs = line->number("vs_fpm");
            const auto ra = line->number("ra_ft");
            f.samples.push_back({t, *lat, wrap_longitude(*lon), line->number("alt_ft").value_or(0.0),
                                 line->number("ias_kt").value_or(0.0), line->number("gs_kt").value_or(0.0), vs.value_or(0.0),
                                 ra.value_or(0.0), line->number("on_ground").value_or(0.0) != 0.0, vs.has_value(), ra.has_value()});
        } else if (type == "ins_waypoint") {
            const auto index = line->number("index");
            const auto lat = line->number("lat");
            const auto lon = line->number("lon");
            // A fractional index is truncated by the cast, so 2.7 becomes waypoint 2; the label is
            // the index as text.
            if (!index || !lat || !lon || *index < 0 || *index > 9 || !on_earth(*lat, *lon)) continue;
            f.waypoints[static_cast<int>(*index)] = {std::to_string(static_cast<int>(*index)), *lat, wrap_longitude(*lon)};
        } else if (type == "ins_leg") {
            const auto from = line->number("from");
            const auto to = line->number("to");
            // A leg is kept only when both ends lie in 0 to 9. Each valid line replaces the
            // previous leg.
            if (from && to && *from >= 0 && *from <= 9 && *to >= 0 && *to <= 9) f.leg = {static_cast<int>(*from), static_cast<int>(*to)};
        } else if (type == "station") {
            const auto lat = line->number("lat");
            const auto lon = line->number("lon");
            if (!lat || !lon || !on_earth(*lat, *lon)) continue;
            // A station without a name shows "?".
            f.stations.push_back({line->text("name").value_or("?"), *lat, wrap_longitude(*lon)});
        } else if (type == "runway") {
            const auto lat = line->number("lat");
            const auto lon = line->number("lon");
            const auto course = line->number("course_true");
            if (!lat || !lon || !course || !on_earth(*lat, *lon) || !std::isfinite(*course)) continue;
            // A missing length or width, and any out-of-range value, falls back to 3000 m and 45
            // m.
            const double length = line->number("length_m").value_or(3000.0);
            const double width = line->number("width_m").value_or(45.0);
            // fmod keeps the sign, so a course of -90 stays -90; the sines and cosines in
            // runway_position treat it the same as 270.
            Runway r{line->text("ident").value_or("?"), *lat, wrap_longitude(*lon), std::fmod(*course, 360.0),
                     std::isfinite(length) && length > 0 && length < 20000 ? length : 3000.0,
                     std::isfinite(width) && width > 0 && width < 500 ? width : 45.0};
            // A runway logged again (a second report) replaces the first.
            const auto same = std::find_if(f.runways.begin(), f.runways.end(), [&](const Runway& o) { return o.ident == r.ident; });
            if (same != f.runways.end()) *same = r;
            else f.runways.push_back(r);
        } else if (type == "weather_cell" || type == "weather_line") {
            const std::string picture = line->text("picture").value_or("");
            // A new set starts when none is open, or when the picture name or time differs from
            // the open one. The set is created before its line is checked below, so it may stay
            // empty; chosen_clouds passes over empty sets.
            if (collecting == nullptr || collecting->picture != picture || collecting->t != t) {
                f.cloud_sets.push_back({t, picture, line->number("radar").value_or(0.0) != 0.0, {}});
                collecting = &f.cloud_sets.back();
            }
            Cloud c;
            c.line = type == "weather_line";
            // Missing coordinates become NaN so that the check below fails.
            c.lat = line->number("lat").value_or(NAN);
            c.lon = wrap_longitude(line->number("lon").value_or(NAN));
            c.radius_nm = line->number("radius_nm").value_or(1.0);
            c.bearing = line->number("bearing").value_or(0.0);
            c.length_nm = line->number("length_nm").value_or(1.0);
            c.width_nm = line->number("width_nm").value_or(1.0);
            c.rate = line->number("rate").value_or(0.0);
            // The check reads the logged longitude again because wrap_longitude turns NaN into 0,
            // and 0 would pass on_earth.
            const bool sane = on_earth(c.lat, line->number("lon").value_or(NAN)) && std::isfinite(c.radius_nm) &&
                              std::isfinite(c.bearing) && std::isfinite(c.length_nm) && std::isfinite(c.width_nm) && c.radius_nm >= 0 &&
                              c.radius_nm < 1000 && c.length_nm >= 0 && c.length_nm < 2000 && c.width_nm >= 0 && c.width_nm < 1000;
            if (sane) collecting->clouds.push_back(c);
        } else if (type == "expect") {
            // Missing texts become "", and a missing held counts as failed.
            f.expectations.push_back({t, line->text("line").value_or(""), line->text("check").value_or(""), line->text("why").value_or(""),
                                      line->number("held").value_or(0.0) != 0.0});
        } else if (type == "lvar") {
            const std::string name = line->text("name").value_or("");
            const double value = line->number("value").value_or(0.0);
            // Only the autopilot and flight director variables picked by is_mode_variable reach
            // the timeline; a missing value reads as 0.
            if (!is_mode_variable(name)) continue;
            const auto it = last_lvar.find(name);
            // Unchanged values make no row. NaN never equals itself, so two NaN in a row are
            // compared explicitly. The first value of each variable always makes a row.
            if (it != last_lvar.end() && (it->second == value || (std::isnan(it->second) && std::isnan(value)))) continue;
            last_lvar[name] = value;
            // AUTOLAND_MODE changes also feed the landing section; the cast truncates a fractional
            // mode.
            if (name == "AUTOLAND_MODE" && std::isfinite(value)) f.autoland.emplace_back(t, static_cast<int>(value));
            const std::string named = mode_name(name, value);
            // A named value reads like "AUTOLAND_MODE FLARE" with the number in the detail ("=
            // 3"). An unnamed value puts the number in the row itself and leaves the detail empty.
            add(t, "mode", name + " " + (named.empty() ? EventLog::number(value) : named), named.empty() ? "" : "= " + EventLog::number(value));
        } else if (type == "key_event") {
            const std::string name = line->text("name").value_or("");
            // A key event without a name is shown as "#" followed by its id. Runs are keyed by
            // this shown text.
            const std::string shown = name.empty() ? "#" + fixed(line->number("id").value_or(0.0), 0) : name;
            const double value = line->number("value").value_or(0.0);
            const auto it = runs.find(shown);
            // An event sent less than kKeyRunGap seconds after the last event of its run joins the
            // run and rewrites the run's row. Example: 90 at 10 s, 95 at 12 s and 100 at 25 s make
            // one row, "... 90 → 100", with "3 values" from 10 s to 25 s. The gap is measured from
            // the last event, so a steady stream of events stays in one row however long it lasts.
            if (it != runs.end() && t - it->second.last_t < kKeyRunGap) {
                KeyRun& run = it->second;
                run.last_t = t;
                run.last_value = value;
                ++run.count;
                entries[run.entry].what = shown + " " + fixed(run.first_value, 0) + " \u2192 " + fixed(run.last_value, 0);
                entries[run.entry].detail = std::to_string(run.count) + " values, " + clock_text(run.first_t) + " to " + clock_text(run.last_t);
                continue;
            }
            // Opens a new run, replacing any older run of the same event. Its row stays at the
            // time of the run's first event.
            runs[shown] = {add(t, "key", shown + " " + fixed(value, 0)), t, t, value, value, 1};
        } else if (type == "phase") {
            const std::string name = line->text("name").value_or("");
            f.phases.push_back({t, name});
            // Kept so that the rows after the last phase can be cut off once the walk ends.
            last_phase_entry = add(t, "phase", name);
        } else if (type == "aircraft_touchdown") {
            // Every touchdown line makes a row, but only the first one with a usable position
            // becomes f.touchdown. A missing vs_fpm is stored as NaN and later shows as "not
            // logged".
            add(t, "aircraft", "touchdown");
            const auto lat = line->number("latitude");
            const auto lon = line->number("longitude");
            if (!f.touchdown && lat && lon && on_earth(*lat, *lon)) {
                f.touchdown = Touchdown{t, line->number("vs_fpm").value_or(NAN), *lat, wrap_longitude(*lon),
                                        line->number("runway").value_or(0.0) != 0.0};
            }
        } else if (type == "aircraft_stop") {
            add(t, "aircraft", "stop");
            const auto lat = line->number("latitude");
            const auto lon = line->number("longitude");
            // Each stop with a usable position replaces the one before, so the last stop is kept.
            if (lat && lon && on_earth(*lat, *lon)) f.stop = Point{t, *lat, wrap_longitude(*lon)};
        } else if (type.rfind("aircraft_", 0) == 0) {
            // What else the host's aircraft reports of itself.
            add(t, "aircraft", type.substr(9));
        } else if (type == "sound_play" || type == "sound_loop") {
            const std::string sound = sound_name(line->text("detail").value_or(""));
            // The sound named inswaypoint marks an INS leg change, drawn as a dashed line on every
            // chart.
            if (sound == "inswaypoint") f.leg_changes.push_back(t);
            add(t, "sound", sound + (type == "sound_loop" ? " (looping)" : ""));
        }
    }
    // What comes after the last phase began, but the phase itself, is the end of the session: gauges
    // removed, sounds released.
    if (last_phase_entry != SIZE_MAX) entries.resize(last_phase_entry + 1);
    // The earliest max_timeline rows are kept, and the rest are only counted in timeline_dropped;
    // with max_timeline 0 every row is dropped.
    for (TimelineEntry& e : entries) {
        if (f.timeline.size() >= max_timeline) {
            ++f.timeline_dropped;
            continue;
        }
        f.timeline.push_back(std::move(e));
    }
    return f;
}

// ---------------------------------------------------------------------------------------------------------
// Geometry

// Metres east and north of (lat0, lon0) on a local flat chart.
void local_metres(double lat0, double lon0, double lat, double lon, double* east, double* north) {
    *north = (lat - lat0) * kNmPerDegree * kMetresPerNm;
    *east = wrap_longitude(lon - lon0) * kNmPerDegree * kMetresPerNm * std::cos(lat0 * kPi / 180);
}

// Where a point lies from a runway: metres past its threshold along the course, and right of the centre line.
void runway_position(const Runway& r, double lat, double lon, double* along, double* right) {
    double east = 0, north = 0;
    local_metres(r.lat, r.lon, lat, lon, &east, &north);
    // Projects the east and north offset onto the course. With course 90 (east), a point 100 m
    // east of the threshold gives along 100 and right 0, and a point 50 m south gives along 0 and
    // right 50.
    const double c = r.course_true * kPi / 180;
    *along = north * std::cos(c) + east * std::sin(c);
    *right = -north * std::sin(c) + east * std::cos(c);
}

// The runway nearest a point.
const Runway* nearest_runway(const Flight& f, double lat, double lon) {
    // Null when no runway was logged. Among equal distances the first runway logged wins, because
    // the comparison is strict.
    const Runway* best = nullptr;
    double best_d = 0;
    for (const Runway& r : f.runways) {
        double e = 0, n = 0;
        local_metres(r.lat, r.lon, lat, lon, &e, &n);
        const double d = std::hypot(e, n);
        if (best == nullptr || d < best_d) {
            best = &r;
            best_d = d;
        }
    }
    return best;
}

// A round step near `span / count`: 1, 2, 2.5 or 5 times a power of ten.
double nice_step(double span, int count) {
    // Non-positive, NaN or infinite spans give 1. Example: a span of 730 at a count of 5 gives raw
    // 146 and power 100; 1 times 100 is below 146, and 2 times 100 = 200 is the first candidate at
    // or above it, so the step is 200.
    if (!(span > 0) || !std::isfinite(span)) return 1;
    const double raw = span / count;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        if (m * power >= raw) return m * power;
    }
    return 10 * power;
}

// A round time step in seconds for an axis of `span` seconds.
double time_step(double span) {
    // Takes the smallest listed step that gives at most ten ticks: 700 s gives 120, since 700 / 60
    // is 11.7 and 700 / 120 is 5.8. Past the list, the step is a whole number of 12-hour periods:
    // 600000 s gives 86400.
    for (double s : {5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0, 900.0, 1800.0, 3600.0, 7200.0, 10800.0, 21600.0}) {
        if (span / s <= 10) return s;
    }
    return std::ceil(span / 10 / 43200.0) * 43200.0;
}

// ---------------------------------------------------------------------------------------------------------
// The map

constexpr double kMapWidth = 1000.0;
// The map's viewBox size, with kMapMargin kept free on every side.
constexpr double kMapHeight = 620.0;
constexpr double kMapMargin = 36.0;

// An equirectangular projection. Longitudes are multiplied by coslat, so a degree east and a
// degree north have about the same length near the mean latitude. min and max are in those scaled
// degrees, scale is pixels per degree, and x0 and y0 centre the drawing. y grows downward, hence
// max_y - lat. A degree is 60 nm, which gives px_per_nm.
struct Projection {
    double min_x = 0, max_x = 1, min_y = 0, max_y = 1, scale = 1, x0 = 0, y0 = 0, coslat = 1;
    double x(double lon) const { return x0 + (lon * coslat - min_x) * scale; }
    double y(double lat) const { return y0 + (max_y - lat) * scale; }
    double px_per_nm() const { return scale / kNmPerDegree; }
};

// The clouds of the first picture taken with the radar looking at them; else the last clouds logged.
const CloudSet* chosen_clouds(const Flight& f) {
    // Sets are visited in log order, so the first radar set wins over any later one.
    const CloudSet* last = nullptr;
    for (const CloudSet& s : f.cloud_sets) {
        if (s.clouds.empty()) continue;
        if (s.radar) return &s;
        last = &s;
    }
    return last;
}

// Fits every sample, waypoint, station and runway threshold into the map's inner box with one
// scale both ways, centred. A flight with none of these keeps the default projection.
Projection project(const Flight& f, const CloudSet* clouds) {
    std::vector<std::pair<double, double>> points;  // lat, lon
    for (const Sample& s : f.samples) points.emplace_back(s.lat, s.lon);
    for (const auto& [i, w] : f.waypoints) points.emplace_back(w.lat, w.lon);
    for (const MapPoint& s : f.stations) points.emplace_back(s.lat, s.lon);
    for (const Runway& r : f.runways) points.emplace_back(r.lat, r.lon);
    Projection p;
    if (points.empty()) return p;
    double lat_sum = 0;
    for (const auto& [lat, lon] : points) lat_sum += lat;
    // The floor of 0.05 keeps x from collapsing near the poles, where the cosine reaches 0 and
    // every longitude would land on one x.
    p.coslat = std::max(0.05, std::cos((lat_sum / static_cast<double>(points.size())) * kPi / 180.0));
    p.min_x = p.max_x = points[0].second * p.coslat;
    p.min_y = p.max_y = points[0].first;
    auto grow = [&](double lat, double lon, double pad_deg) {
        p.min_x = std::min(p.min_x, lon * p.coslat - pad_deg);
        p.max_x = std::max(p.max_x, lon * p.coslat + pad_deg);
        p.min_y = std::min(p.min_y, lat - pad_deg);
        p.max_y = std::max(p.max_y, lat + pad_deg);
    };
    for (const auto& [lat, lon] : points) grow(lat, lon, 0);
    if (clouds) {
        // Clouds near the route widen the map; far ones do not.
        const double span = std::max(p.max_x - p.min_x, p.max_y - p.min_y);
        for (const Cloud& c : clouds->clouds) {
            // A line reaches half its longer side and a cell reaches its radius, turned into
            // degrees at 60 nm each.
            const double reach = (c.line ? std::max(c.length_nm, c.width_nm) / 2 : c.radius_nm) / kNmPerDegree;
            if (c.lat > p.min_y - span && c.lat < p.max_y + span && c.lon * p.coslat > p.min_x - span && c.lon * p.coslat < p.max_x + span) {
                grow(c.lat, c.lon, std::min(reach, span / 2));
            }
        }
    }
    // A floor of 1e-4 degrees gives a finite scale even when every point is the same, as with a
    // parked aircraft.
    const double w = std::max(p.max_x - p.min_x, 1e-4);
    const double h = std::max(p.max_y - p.min_y, 1e-4);
    // Example: a box 2 scaled degrees wide and 1 tall gives min(928 / 2, 548 / 1) = 464 px per
    // degree. Then x0 = 36, and y0 = 36 + (548 - 464) / 2 = 78, which centres the box vertically.
    p.scale = std::min((kMapWidth - 2 * kMapMargin) / w, (kMapHeight - 2 * kMapMargin) / h);
    p.x0 = kMapMargin + ((kMapWidth - 2 * kMapMargin) - (p.max_x - p.min_x) * p.scale) / 2;
    p.y0 = kMapMargin + ((kMapHeight - 2 * kMapMargin) - (p.max_y - p.min_y) * p.scale) / 2;
    return p;
}

// The colour of rain at a rate, as the radar paints it: green, yellow, red.
const char* rain_colour(double rate) { return rate >= 8 ? "#e63946" : rate >= 5 ? "#f4d35e" : "#52b788"; }

// A runway on a map: its strip, the threshold bar, and the ident at the threshold.
void runway_svg(std::ostringstream& svg, const Runway& r, const std::function<std::pair<double, double>(double, double)>& at,
                double min_width) {
    // Turns a point given in metres along and right of the threshold into latitude and longitude,
    // the inverse of runway_position, and then into map pixels through at.
    const double c = r.course_true * kPi / 180;
    auto corner = [&](double along, double right) {
        double north = along * std::cos(c) - right * std::sin(c);
        double east = along * std::sin(c) + right * std::cos(c);
        const double lat = r.lat + north / (kNmPerDegree * kMetresPerNm);
        const double lon = r.lon + east / (kNmPerDegree * kMetresPerNm * std::cos(r.lat * kPi / 180));
        return at(lat, lon);
    };
    // The threshold and the far end, which the strip joins.
    const auto a = corner(0, 0), b = corner(r.length_m, 0);
    // The runway's width in map pixels. The strip is drawn at least min_width wide, so a runway
    // stays visible on a map many miles across.
    const double px_width = std::hypot(corner(0, r.width_m).first - a.first, corner(0, r.width_m).second - a.second);
    svg << "<g class=\"runway\" data-ident=\"" << html_escape(r.ident) << "\"><line x1=\"" << fixed(a.first) << "\" y1=\"" << fixed(a.second)
        << "\" x2=\"" << fixed(b.first) << "\" y2=\"" << fixed(b.second) << "\" stroke=\"#d9d9d9\" stroke-width=\""
        << fixed(std::max(min_width, px_width), 1) << "\"/>";
    // The two points 1.6 widths to each side of the threshold give the bar's direction. The bar is
    // centred on the threshold and is at least 2.5 times min_width or 3.2 pixel widths long.
    const auto t0 = corner(0, -r.width_m * 1.6), t1 = corner(0, r.width_m * 1.6);
    const double bar = std::max(min_width * 2.5, px_width * 3.2);
    // The threshold: a bar across the runway's start, as wide as a few runway widths.
    const double dx = t1.first - t0.first, dy = t1.second - t0.second, len = std::max(1e-9, std::hypot(dx, dy));
    const double mx = (t0.first + t1.first) / 2, my = (t0.second + t1.second) / 2;
    svg << "<line class=\"threshold\" x1=\"" << fixed(mx - dx / len * bar / 2) << "\" y1=\"" << fixed(my - dy / len * bar / 2) << "\" x2=\""
        << fixed(mx + dx / len * bar / 2) << "\" y2=\"" << fixed(my + dy / len * bar / 2) << "\" stroke=\"#ffffff\" stroke-width=\"2\"/>";
    svg << "</g>\n";
}

// Draws in layers, each over the ones before: background, chosen clouds, INS route and active leg,
// waypoints, runways, stations, flight path, touchdown, then the stop or the last position, north
// arrow and scale bar. Every position goes through the one projection from project.
std::string map_svg(const Flight& f) {
    const CloudSet* clouds = chosen_clouds(f);
    const Projection p = project(f, clouds);
    std::ostringstream svg;
    svg << "<svg class=\"map\" viewBox=\"0 0 " << kMapWidth << ' ' << kMapHeight
        << "\" preserveAspectRatio=\"xMidYMid meet\" role=\"img\" aria-label=\"flight path\">\n";
    svg << "<rect width=\"100%\" height=\"100%\" fill=\"#0d1b2a\"/>\n";
    // The weather model's clouds as they lay when the radar looked at them.
    if (clouds) {
        svg << "<g class=\"clouds\" data-time=\"" << clock_text(clouds->t) << "\">\n";
        for (const Cloud& c : clouds->clouds) {
            const double x = p.x(c.lon), y = p.y(c.lat);
            // The unturned rectangle lies along x, which is bearing 90, so it is turned by bearing
            // - 90 about the cloud's centre.
            if (c.line) {
                const double len = c.length_nm * p.px_per_nm(), wid = c.width_nm * p.px_per_nm();
                svg << "<rect class=\"cloud-line\" x=\"" << fixed(x - len / 2) << "\" y=\"" << fixed(y - wid / 2) << "\" width=\"" << fixed(len)
                    << "\" height=\"" << fixed(wid) << "\" rx=\"" << fixed(wid / 2) << "\" transform=\"rotate(" << fixed(c.bearing - 90) << ' '
                    << fixed(x) << ' ' << fixed(y) << ")\" fill=\"" << rain_colour(c.rate) << "\" fill-opacity=\"0.28\" stroke=\""
                    << rain_colour(c.rate) << "\" stroke-opacity=\"0.6\"/>\n";
            } else {
                svg << "<circle class=\"cloud-cell\" cx=\"" << fixed(x) << "\" cy=\"" << fixed(y) << "\" r=\"" << fixed(c.radius_nm * p.px_per_nm())
                    << "\" fill=\"" << rain_colour(c.rate) << "\" fill-opacity=\"0.4\" stroke=\"" << rain_colour(c.rate) << "\"/>\n";
            }
        }
        svg << "</g>\n";
    }
    // The INS route through its waypoints, the active leg drawn bright.
    std::vector<const MapPoint*> route;
    // The dashed route starts at waypoint 1, in index order. Waypoint 0 still gets its marker
    // below.
    for (const auto& [i, w] : f.waypoints) {
        if (i >= 1) route.push_back(&w);
    }
    if (route.size() >= 2) {
        svg << "<polyline class=\"ins-route\" fill=\"none\" stroke=\"#5fa8d3\" stroke-width=\"1.5\" stroke-dasharray=\"6 4\" points=\"";
        for (const MapPoint* w : route) svg << fixed(p.x(w->lon)) << ',' << fixed(p.y(w->lat)) << ' ';
        svg << "\"/>\n";
    }
    // The leg is drawn only when both of its waypoints were logged.
    if (f.leg && f.waypoints.count(f.leg->first) && f.waypoints.count(f.leg->second)) {
        const MapPoint& a = f.waypoints.at(f.leg->first);
        const MapPoint& b = f.waypoints.at(f.leg->second);
        svg << "<line class=\"ins-leg\" stroke=\"#ffd166\" stroke-width=\"2.5\" x1=\"" << fixed(p.x(a.lon)) << "\" y1=\"" << fixed(p.y(a.lat))
            << "\" x2=\"" << fixed(p.x(b.lon)) << "\" y2=\"" << fixed(p.y(b.lat)) << "\"/>\n";
    }
    for (const auto& [i, w] : f.waypoints) {
        svg << "<g class=\"waypoint\"><circle cx=\"" << fixed(p.x(w.lon)) << "\" cy=\"" << fixed(p.y(w.lat))
            << "\" r=\"5\" fill=\"none\" stroke=\"#5fa8d3\" stroke-width=\"2\"/><text x=\"" << fixed(p.x(w.lon) + 8) << "\" y=\""
            << fixed(p.y(w.lat) - 8) << "\" fill=\"#5fa8d3\" font-size=\"15\">WPT " << html_escape(w.label) << "</text></g>\n";
    }
    // Converts a latitude and longitude to map pixels for runway_svg.
    const auto at = [&](double lat, double lon) { return std::pair{p.x(lon), p.y(lat)}; };
    for (const Runway& r : f.runways) runway_svg(svg, r, at, 3.0);
    for (const MapPoint& s : f.stations) {
        const double x = p.x(s.lon);
        const double y = p.y(s.lat);
        svg << "<g class=\"station\"><path d=\"M" << fixed(x - 14) << ',' << fixed(y + 3) << " l-6,-4 v8 z\" fill=\"#ef476f\"/><text x=\""
            << fixed(x - 24) << "\" y=\"" << fixed(y + 7) << "\" text-anchor=\"end\" fill=\"#ef476f\" font-size=\"15\">" << html_escape(s.label)
            << "</text></g>\n";
    }
    // The path joins the samples in log order.
    if (!f.samples.empty()) {
        svg << "<polyline class=\"flight-path\" fill=\"none\" stroke=\"#06d6a0\" stroke-width=\"2\" points=\"";
        for (const Sample& s : f.samples) svg << fixed(p.x(s.lon)) << ',' << fixed(p.y(s.lat)) << ' ';
        svg << "\"/>\n";
    } else {
        svg << "<text x=\"20\" y=\"40\" fill=\"#cccccc\" font-size=\"14\">No aircraft positions in the log.</text>\n";
    }
    if (f.touchdown) {
        svg << "<circle class=\"touchdown\" cx=\"" << fixed(p.x(f.touchdown->lon)) << "\" cy=\"" << fixed(p.y(f.touchdown->lat))
            << "\" r=\"5\" fill=\"#ff9f1c\" stroke=\"#0d1b2a\"/>\n";
    }
    // The stop square takes the place of the aircraft dot. Without a stop, the last sample marks
    // where the aircraft was at the end of the log.
    if (f.stop) {
        svg << "<rect class=\"stop\" x=\"" << fixed(p.x(f.stop->lon) - 4) << "\" y=\"" << fixed(p.y(f.stop->lat) - 4)
            << "\" width=\"8\" height=\"8\" fill=\"#ffffff\" stroke=\"#0d1b2a\"/>\n";
    } else if (!f.samples.empty()) {
        const Sample& last = f.samples.back();
        svg << "<circle class=\"aircraft\" cx=\"" << fixed(p.x(last.lon)) << "\" cy=\"" << fixed(p.y(last.lat)) << "\" r=\"4\" fill=\"#ffffff\"/>\n";
    }
    // North arrow, top right.
    svg << "<g class=\"north\" transform=\"translate(" << kMapWidth - 34 << ",44)\"><path d=\"M0,-22 L8,8 L0,2 L-8,8 Z\" fill=\"#e0e1dd\"/>"
        << "<text x=\"0\" y=\"24\" text-anchor=\"middle\" fill=\"#e0e1dd\" font-size=\"13\" font-weight=\"bold\">N</text></g>\n";
    // Scale bar, bottom right: a round number of nautical miles near a sixth of the map.
    const double nm = nice_step(kMapWidth / 6 / std::max(1e-9, p.px_per_nm()), 1);
    // nm is the first round step at or above the miles in a sixth of the map. At 10 px per nm, a
    // sixth (166.7 px) is 16.7 nm, which gives 20 nm and a 200 px bar.
    const double bar = nm * p.px_per_nm();
    // The bar sits 24 px in from the bottom right corner, drawn as a filled half and an outlined
    // half.
    const double bx = kMapWidth - 24 - bar, by = kMapHeight - 24;
    svg << "<g class=\"scale\" data-nm=\"" << EventLog::number(nm) << "\"><rect x=\"" << fixed(bx) << "\" y=\"" << fixed(by) << "\" width=\""
        << fixed(bar / 2) << "\" height=\"5\" fill=\"#e0e1dd\"/><rect x=\"" << fixed(bx + bar / 2) << "\" y=\"" << fixed(by) << "\" width=\""
        << fixed(bar / 2) << "\" height=\"5\" fill=\"none\" stroke=\"#e0e1dd\"/><text x=\"" << fixed(bx + bar / 2) << "\" y=\"" << fixed(by - 6)
        << "\" text-anchor=\"middle\" fill=\"#e0e1dd\" font-size=\"15\">" << EventLog::number(nm) << " nm</text></g>\n";
    svg << "</svg>\n";
    return svg.str();
}

// The map's legend, below it: what each mark means.
std::string map_legend(const Flight& f) {
    // Lists only the marks this flight's map holds, in the colours map_svg uses. The cloud entry
    // names the time and picture of the set chosen_clouds picks, the same set the map draws.
    const CloudSet* clouds = chosen_clouds(f);
    std::vector<std::pair<std::string, std::string>> legend;  // symbol, text
    legend.push_back({"<line x1=\"0\" y1=\"7\" x2=\"22\" y2=\"7\" stroke=\"#06d6a0\" stroke-width=\"2\"/>", "flight path"});
    if (f.waypoints.size() >= 2) legend.push_back({"<line x1=\"0\" y1=\"7\" x2=\"22\" y2=\"7\" stroke=\"#5fa8d3\" stroke-width=\"1.5\" stroke-dasharray=\"6 4\"/>", "INS route and waypoints"});
    if (f.leg) legend.push_back({"<line x1=\"0\" y1=\"7\" x2=\"22\" y2=\"7\" stroke=\"#ffd166\" stroke-width=\"2.5\"/>", "the INS leg at the end"});
    if (!f.runways.empty()) legend.push_back({"<line x1=\"0\" y1=\"7\" x2=\"22\" y2=\"7\" stroke=\"#d9d9d9\" stroke-width=\"3\"/><line x1=\"2\" y1=\"1\" x2=\"2\" y2=\"13\" stroke=\"#fff\" stroke-width=\"2\"/>", "runway from its threshold"});
    if (!f.stations.empty()) legend.push_back({"<path d=\"M14,7 l-6,-4 v8 z\" fill=\"#ef476f\"/>", "station"});
    if (f.touchdown) legend.push_back({"<circle cx=\"11\" cy=\"7\" r=\"5\" fill=\"#ff9f1c\"/>", "touchdown"});
    if (f.stop) legend.push_back({"<rect x=\"7\" y=\"3\" width=\"8\" height=\"8\" fill=\"#ffffff\" stroke=\"#333\"/>", "stopped"});
    if (clouds) {
        legend.push_back({"<circle cx=\"5\" cy=\"7\" r=\"5\" fill=\"#52b788\"/><circle cx=\"13\" cy=\"7\" r=\"5\" fill=\"#f4d35e\"/><circle cx=\"21\" cy=\"7\" r=\"5\" fill=\"#e63946\"/>",
                          "rain light, moderate, heavy: the clouds at " + clock_text(clouds->t) + (clouds->picture.empty() ? "" : " (" + clouds->picture + ")")});
    }
    std::string out = "<ul class=\"legend\">";
    for (const auto& [symbol, text] : legend) {
        // Symbols are fixed markup inserted as they are; only the text goes through html_escape.
        out += "<li><svg viewBox=\"0 0 26 14\" width=\"26\" height=\"14\">" + symbol + "</svg> " + html_escape(text) + "</li>";
    }
    return out + "</ul>\n";
}

// ---------------------------------------------------------------------------------------------------------
// Charts against time

struct Series {
    // value returns nullopt to leave a sample out. dash is an attribute string appended to the
    // line element, empty for a solid line.
    const char* name;
    const char* colour;
    const char* dash;
    std::function<std::optional<double>(const Sample&)> value;  // nullopt: no point there
};

// Draws one chart of several series against time. The value range spans every plottable value of
// every series. The time range spans all samples, so charts drawn from one flight share their time
// axis.
std::string chart_svg(const std::string& css_class, const std::string& title, const Flight& f, const std::vector<Series>& series, bool zero_line) {
    constexpr double kW = 1000, kH = 240, kLeft = 64, kRight = 16, kTop = 26, kBottom = 30;
    std::ostringstream svg;
    svg << "<svg class=\"chart " << css_class << "\" viewBox=\"0 0 " << kW << ' ' << kH << "\" role=\"img\" aria-label=\"" << html_escape(title)
        << " against time\">\n";
    svg << "<rect width=\"100%\" height=\"100%\" fill=\"#fbfbfb\" stroke=\"#cccccc\"/>\n";
    double t0 = 0, t1 = 0, lo = 0, hi = 0;
    bool any = false;
    for (const Sample& s : f.samples) {
        for (const Series& k : series) {
            const auto v = k.value(s);
            if (!plottable(v)) continue;
            if (!any) {
                lo = hi = *v;
                t0 = t1 = s.t;
                any = true;
            }
            lo = std::min(lo, *v);
            hi = std::max(hi, *v);
            t0 = std::min(t0, s.t);
            t1 = std::max(t1, s.t);
        }
    }
    if (!any) {
        svg << "<text x=\"20\" y=\"40\" font-size=\"14\" fill=\"#666\">No aircraft samples in the log.</text></svg>\n";
        return svg.str();
    }
    // Samples are in log order, so front and back are the first and last logged; a series that
    // starts late still lines up with the other charts.
    t0 = std::min(t0, f.samples.front().t);
    t1 = std::max(t1, f.samples.back().t);
    // Both branches take 0 into the low end, so positive values plot from 0. zero_line also lifts
    // the top to 0 for an all-negative series, and draws the 0 grid line darker.
    if (zero_line) {
        lo = std::min(lo, 0.0);
        hi = std::max(hi, 0.0);
    } else {
        lo = std::min(lo, 0.0);
    }
    // Flat data or a single time is widened by 1, so the scales below never divide by zero.
    if (hi - lo < 1e-9) hi = lo + 1;
    if (t1 - t0 < 1e-9) t1 = t0 + 1;
    // Rounds the range outward to whole steps. Values from 0 to 3480 ft give nice_step(3480, 5) =
    // 1000, so lo becomes 0 and hi 4000, with grid lines at 0, 1000, ..., 4000.
    const double step = nice_step(hi - lo, 5);
    lo = std::floor(lo / step) * step;
    hi = std::ceil(hi / step) * step;
    const auto x = [&](double t) { return kLeft + (t - t0) / (t1 - t0) * (kW - kLeft - kRight); };
    const auto y = [&](double v) { return kTop + (hi - v) / (hi - lo) * (kH - kTop - kBottom); };
    // Phase bands, shaded in turn, named at their top.
    for (std::size_t i = 0; i < f.phases.size(); ++i) {
        // Each phase band runs from its start to the next phase's start, clipped to the chart; the
        // last band runs to the end. Bands wholly outside the chart are skipped.
        const double a = std::max(t0, f.phases[i].t), b = i + 1 < f.phases.size() ? std::min(t1, f.phases[i + 1].t) : t1;
        if (b <= a) continue;
        svg << "<rect class=\"phase-band\" x=\"" << fixed(x(a)) << "\" y=\"" << kTop << "\" width=\"" << fixed(x(b) - x(a)) << "\" height=\""
            << kH - kTop - kBottom << "\" fill=\"" << (i % 2 ? "#eef3f8" : "#f7f7f2") << "\"/>";
        // A phase name is shown only when the band is wide enough, estimated at 6.5 px per
        // character plus 6.
        if (x(b) - x(a) > 6.5 * static_cast<double>(f.phases[i].name.size()) + 6) {
            svg << "<text class=\"phase-name\" x=\"" << fixed(x(a) + 3) << "\" y=\"" << kTop + 12 << "\" font-size=\"11\" fill=\"#8a939b\">" << html_escape(f.phases[i].name)
                << "</text>";
        }
        svg << "\n";
    }
    // The loop runs to hi plus half a step, so rounding in the sums cannot drop the top line.
    // Values within half a step of 0 print as 0.
    for (double v = lo; v <= hi + step / 2; v += step) {
        svg << "<line x1=\"" << kLeft << "\" x2=\"" << kW - kRight << "\" y1=\"" << fixed(y(v)) << "\" y2=\"" << fixed(y(v)) << "\" stroke=\""
            << (std::fabs(v) < step / 2 && zero_line ? "#999" : "#e3e3e3") << "\"/><text class=\"tick\" x=\"" << kLeft - 6 << "\" y=\""
            << fixed(y(v) + 4) << "\" font-size=\"12\" text-anchor=\"end\" fill=\"#555\">" << EventLog::number(std::fabs(v) < step / 2 ? 0.0 : v)
            << "</text>\n";
    }
    const double ts = time_step(t1 - t0);
    // Ticks fall on whole multiples of the step, starting at the first multiple at or after t0.
    for (double t = std::ceil(t0 / ts) * ts; t <= t1 + 1e-9; t += ts) {
        svg << "<line x1=\"" << fixed(x(t)) << "\" x2=\"" << fixed(x(t)) << "\" y1=\"" << kH - kBottom << "\" y2=\"" << kH - kBottom + 4
            << "\" stroke=\"#888\"/><text class=\"time\" x=\"" << fixed(x(t)) << "\" y=\"" << kH - kBottom + 17
            << "\" font-size=\"12\" text-anchor=\"middle\" fill=\"#555\">" << axis_time(t) << "</text>\n";
    }
    // Leg changes and the touchdown.
    for (double t : f.leg_changes) {
        // Leg changes outside the chart's time range are skipped.
        if (t < t0 || t > t1) continue;
        svg << "<line class=\"leg-change\" x1=\"" << fixed(x(t)) << "\" x2=\"" << fixed(x(t)) << "\" y1=\"" << kTop << "\" y2=\"" << kH - kBottom
            << "\" stroke=\"#5fa8d3\" stroke-dasharray=\"3 3\"><title>INS leg change " << clock_text(t) << "</title></line>\n";
    }
    if (f.touchdown && f.touchdown->t >= t0 && f.touchdown->t <= t1) {
        svg << "<line class=\"touchdown\" x1=\"" << fixed(x(f.touchdown->t)) << "\" x2=\"" << fixed(x(f.touchdown->t)) << "\" y1=\"" << kTop
            << "\" y2=\"" << kH - kBottom << "\" stroke=\"#ff9f1c\" stroke-width=\"1.5\"><title>touchdown " << clock_text(f.touchdown->t)
            << "</title></line>\n";
    }
    // One polyline per series. Samples whose value is not plottable are skipped, so the line joins
    // its neighbours across the gap.
    for (const Series& k : series) {
        svg << "<polyline class=\"series\" data-name=\"" << html_escape(k.name) << "\" fill=\"none\" stroke=\"" << k.colour << "\" stroke-width=\"2\"" << k.dash
            << " points=\"";
        for (const Sample& s : f.samples) {
            const auto v = k.value(s);
            if (plottable(v)) svg << fixed(x(s.t)) << ',' << fixed(y(*v)) << ' ';
        }
        svg << "\"/>\n";
    }
    // The series' names and the unit, above the plot.
    double lx = kLeft;
    for (const Series& k : series) {
        svg << "<line x1=\"" << fixed(lx) << "\" x2=\"" << fixed(lx + 20) << "\" y1=\"11\" y2=\"11\" stroke=\"" << k.colour << "\" stroke-width=\"2.5\""
            << k.dash << "/><text x=\"" << fixed(lx + 25) << "\" y=\"15\" font-size=\"13\" font-weight=\"600\" fill=\"#333\">" << html_escape(k.name)
            << "</text>\n";
        // The next legend entry is placed by an estimate of 7.6 px per character of the name plus
        // 46; the title (the unit) follows the last one.
        lx += 7.6 * static_cast<double>(std::string_view(k.name).size()) + 46;
    }
    svg << "<text x=\"" << fixed(lx) << "\" y=\"15\" font-size=\"13\" fill=\"#666\">" << html_escape(title) << "</text>\n";
    svg << "</svg>\n";
    return svg.str();
}

// ---------------------------------------------------------------------------------------------------------
// The landing

// The expectations that bear on one figure of the landing, by what they check.
std::vector<const Expectation*> bearing_on(const Flight& f, std::initializer_list<std::string_view> words, double from_t) {
    // Matches on any substring of the check's text, so a check that mentions "vs_fpm" anywhere
    // counts. Expectations before from_t are left out, allowing 1e-9 s. Each expectation is listed
    // at most once, even when several words match.
    std::vector<const Expectation*> out;
    for (const Expectation& e : f.expectations) {
        if (e.t + 1e-9 < from_t) continue;
        for (std::string_view w : words) {
            if (e.check.find(w) != std::string::npos) {
                out.push_back(&e);
                break;
            }
        }
    }
    return out;
}

// Keeps what follows the last slash or backslash; a text without either is returned whole.
std::string file_line(const std::string& where) {
    // "path/to/demo_flight.scn:312" -> "demo_flight.scn:312"
    const auto slash = where.find_last_of("/\\");
    return slash == std::string::npos ? where : where.substr(slash + 1);
}

// One table cell listing each expectation given, as held or FAILED, with its check and where it is
// written. An empty list gives a dimmed "no expectation" cell.
std::string verdicts(const std::vector<const Expectation*>& es) {
    if (es.empty()) return "<td class=\"limits none\">no expectation</td>";
    std::string out = "<td class=\"limits\">";
    for (const Expectation* e : es) {
        out += std::string("<div class=\"") + (e->held ? "held" : "failed") + "\"><span class=\"verdict\">" + (e->held ? "held" : "FAILED") +
               "</span> <code>" + html_escape(e->check) + "</code> <span class=\"where\">" + html_escape(file_line(e->line)) + "</span></div>";
    }
    return out + "</td>";
}

// The runway from above: the centre line, the threshold, the ground track, the touchdown and the stop.
std::string landing_svg(const Flight& f, const Runway& r) {
    constexpr double kW = 620, kH = 150, kPad = 30;
    const double extra = 600;  // metres shown before the threshold
    const double span = r.length_m + extra;
    // The runway plus 600 m before the threshold fills the width: a 3000 m runway across 560 px
    // gives about 0.156 px per metre.
    const double sx = (kW - 2 * kPad) / span;
    const double across_scale = 1.5;  // pixels a metre across the runway, so that an offset shows
    auto px = [&](double along) { return kPad + (along + extra) * sx; };
    // The centre line is at mid-height and right of it is drawn downward. Along and across use
    // different scales, so offsets are exaggerated.
    auto py = [&](double right) { return kH / 2 + right * across_scale; };
    std::ostringstream svg;
    svg << "<svg class=\"landing-map\" viewBox=\"0 0 " << kW << ' ' << kH << "\" role=\"img\" aria-label=\"the runway from above\">\n";
    svg << "<rect width=\"100%\" height=\"100%\" fill=\"#1b263b\"/>\n";
    svg << "<rect class=\"runway\" x=\"" << fixed(px(0)) << "\" y=\"" << fixed(py(-r.width_m / 2)) << "\" width=\"" << fixed(r.length_m * sx)
        << "\" height=\"" << fixed(r.width_m * across_scale) << "\" fill=\"#3a3f44\" stroke=\"#d9d9d9\"/>\n";
    svg << "<line x1=\"" << fixed(px(0)) << "\" x2=\"" << fixed(px(r.length_m)) << "\" y1=\"" << fixed(py(0)) << "\" y2=\"" << fixed(py(0))
        << "\" stroke=\"#ffffff\" stroke-dasharray=\"8 6\" stroke-opacity=\"0.6\"/>\n";
    svg << "<line class=\"threshold\" x1=\"" << fixed(px(0)) << "\" x2=\"" << fixed(px(0)) << "\" y1=\"" << fixed(py(-r.width_m / 2)) << "\" y2=\""
        << fixed(py(r.width_m / 2)) << "\" stroke=\"#ffffff\" stroke-width=\"4\"/>\n";
    // Labels every 500 m from the threshold to the runway's end.
    for (double m = 0; m <= r.length_m + 1; m += 500) {
        svg << "<text x=\"" << fixed(px(m)) << "\" y=\"" << fixed(kH - 8) << "\" text-anchor=\"middle\" font-size=\"11\" fill=\"#adb5bd\">" << fixed(m, 0)
            << " m</text>\n";
    }
    // The track over the runway's area, from the last time the aircraft came within reach of it.
    std::ostringstream track;
    for (const Sample& s : f.samples) {
        // With a touchdown, samples more than 60 s before it are skipped.
        if (f.touchdown && s.t < f.touchdown->t - 60) continue;
        double along = 0, right = 0;
        runway_position(r, s.lat, s.lon, &along, &right);
        // Samples outside the drawn area are skipped: more than 600 m before the threshold, more
        // than 100 m past the end, or more than 53.3 m (40 / 1.5 * 2) from the centre line. The
        // polyline then joins the points that remain.
        if (along < -extra || along > r.length_m + 100 || std::fabs(right) > 40 / across_scale * 2) continue;
        track << fixed(px(along)) << ',' << fixed(py(right)) << ' ';
    }
    svg << "<polyline class=\"track\" fill=\"none\" stroke=\"#06d6a0\" stroke-width=\"2\" points=\"" << track.str() << "\"/>\n";
    if (f.touchdown) {
        double along = 0, right = 0;
        // The marker sits at the touchdown's own position; its label sits above the runway.
        runway_position(r, f.touchdown->lat, f.touchdown->lon, &along, &right);
        svg << "<circle class=\"touchdown\" cx=\"" << fixed(px(along)) << "\" cy=\"" << fixed(py(right)) << "\" r=\"6\" fill=\"#ff9f1c\"/><text x=\""
            << fixed(px(along)) << "\" y=\"" << fixed(py(-r.width_m / 2) - 8) << "\" text-anchor=\"middle\" font-size=\"12\" fill=\"#ff9f1c\">touchdown</text>\n";
    }
    if (f.stop) {
        double along = 0, right = 0;
        runway_position(r, f.stop->lat, f.stop->lon, &along, &right);
        svg << "<rect class=\"stop\" x=\"" << fixed(px(along) - 5) << "\" y=\"" << fixed(py(right) - 5) << "\" width=\"10\" height=\"10\" fill=\"#ffffff\"/><text x=\""
            << fixed(px(along)) << "\" y=\"" << fixed(py(-r.width_m / 2) - 8) << "\" text-anchor=\"middle\" font-size=\"12\" fill=\"#ffffff\">stopped</text>\n";
    }
    svg << "<text x=\"" << fixed(px(0) - 6) << "\" y=\"" << fixed(py(0) + 4) << "\" text-anchor=\"end\" font-size=\"12\" fill=\"#e0e1dd\">"
        << html_escape(r.ident) << "</text>\n";
    svg << "</svg>\n";
    return svg.str();
}

// "right of the centre line", "left of ...", "on ..." for an offset in metres (positive right).
std::string side_of(double right) {
    // Offsets within 5 cm of the centre line count as on it.
    return right > 0.05 ? "right of the centre line" : right < -0.05 ? "left of the centre line" : "on the centre line";
}

// Empty when neither a touchdown nor an autoland change was logged. Otherwise it builds a table:
// touchdown, sink rate, touchdown point, stopping distance, stop position and autoland modes. Each
// row lists the expectations that bear on it from from_t on: the touchdown time, or else the first
// autoland change.
std::string landing_html(const Flight& f) {
    if (!f.touchdown && f.autoland.empty()) return "";
    std::ostringstream html;
    html << "<section class=\"landing\" id=\"landing\"><h2>Landing</h2>\n";
    const double from_t = f.touchdown ? f.touchdown->t : f.autoland.front().first;
    // The runway is the one nearest the touchdown. Without a touchdown, no runway rows and no
    // runway picture appear.
    const Runway* r = f.touchdown ? nearest_runway(f, f.touchdown->lat, f.touchdown->lon) : nullptr;
    html << "<table class=\"landing-box\">\n<tr><th class=\"name\"></th><th class=\"value\"></th><th>asserted by the scenario</th></tr>\n";
    if (f.touchdown) {
        // Sink is positive downward: a logged -150 ft/min shows as 150. A NaN vertical speed shows
        // as "not logged".
        const double sink = -f.touchdown->vs_fpm;
        html << "<tr><td>touchdown</td><td>" << clock_text(f.touchdown->t) << (f.touchdown->on_runway ? ", on the runway" : ", off the runway") << "</td>"
             << verdicts(bearing_on(f, {"\"runway\"", "aircraft_touchdown\""}, from_t)) << "</tr>\n";
        html << "<tr><td>sink rate</td><td class=\"figure\">" << (std::isfinite(sink) ? fixed(sink, 0) + " ft/min" : "not logged") << "</td>"
             << verdicts(bearing_on(f, {"vs_fpm", "VERTICAL SPEED"}, from_t)) << "</tr>\n";
        if (r) {
            double along = 0, right = 0;
            runway_position(*r, f.touchdown->lat, f.touchdown->lon, &along, &right);
            html << "<tr><td>touchdown point</td><td><span class=\"figure\">" << fixed(along, 0) << " m</span> past the threshold, <span class=\"figure\">"
                 << fixed(std::fabs(right), 1) << " m</span> " << side_of(right) << "</td><td class=\"limits none\"></td></tr>\n";
        }
    }
    if (f.stop && f.touchdown) {
        double e = 0, n = 0;
        local_metres(f.touchdown->lat, f.touchdown->lon, f.stop->lat, f.stop->lon, &e, &n);
        // A straight-line distance from touchdown to stop, not along the track, with the time
        // between the two.
        html << "<tr><td>stopping distance</td><td class=\"figure\">" << fixed(std::hypot(e, n), 0) << " m in " << fixed(f.stop->t - f.touchdown->t, 1) << " s</td>"
             << verdicts(bearing_on(f, {"aircraft_stop", "GROUND VELOCITY"}, from_t)) << "</tr>\n";
        if (r) {
            double along = 0, right = 0;
            runway_position(*r, f.stop->lat, f.stop->lon, &along, &right);
            // Runway left is the length minus the distance past the threshold.
            html << "<tr><td>stopped</td><td><span class=\"figure\">" << fixed(along, 0) << " m</span> past the threshold ("
                 << fixed(r->length_m - along, 0) << " m of runway left), <span class=\"figure\">" << fixed(std::fabs(right), 1) << " m</span> "
                 << side_of(right) << "</td>" << verdicts(bearing_on(f, {"PLANE LATITUDE", "PLANE LONGITUDE"}, from_t)) << "</tr>\n";
        }
    }
    if (!f.autoland.empty()) {
        html << "<tr><td>autoland</td><td><ol class=\"autoland\">";
        for (std::size_t i = 0; i < f.autoland.size(); ++i) {
            const auto& [t, v] = f.autoland[i];
            const std::string name = mode_name("AUTOLAND_MODE", v);
            // An unnamed mode shows as its integer value.
            html << "<li>" << clock_text(t) << " " << html_escape(name.empty() ? std::to_string(v) : name);
            // Each autoland step shows how long it lasted until the next one.
            if (i + 1 < f.autoland.size()) html << " <span class=\"dim\">(" << fixed(f.autoland[i + 1].first - t, 1) << " s)</span>";
            html << "</li>";
        }
        html << "</ol></td>" << verdicts(bearing_on(f, {"AUTOLAND_MODE", "AUTOPILOT_SELECT", "AUTOPILOT MASTER"}, from_t)) << "</tr>\n";
    }
    html << "</table>\n";
    if (r) html << landing_svg(f, *r);
    html << "</section>\n";
    return html.str();
}

// Counts the passed expectations and puts both counts in data attributes. It then writes a summary
// line and one row per expectation in log order, failed rows marked and the why text shown under
// the check when present.
std::string expectations_html(const Flight& f) {
    std::size_t held = 0;
    for (const Expectation& e : f.expectations) held += e.held ? 1 : 0;
    std::ostringstream html;
    html << "<section class=\"expectations\" id=\"expectations\" data-count=\"" << f.expectations.size() << "\" data-held=\"" << held << "\"><h2>Expectations</h2>\n";
    if (f.expectations.empty()) {
        html << "<p class=\"note\">No expectations in the log.</p></section>\n";
        return html.str();
    }
    html << "<p class=\"" << (held == f.expectations.size() ? "all-held" : "some-failed") << "\">" << held << " of " << f.expectations.size()
         << " held" << (held == f.expectations.size() ? "." : ", " + std::to_string(f.expectations.size() - held) + " failed.") << "</p>\n";
    html << "<div class=\"expect-wrap\"><table class=\"expect\">\n";
    for (const Expectation& e : f.expectations) {
        html << "<tr class=\"" << (e.held ? "held" : "failed") << "\"><td>" << clock_text(e.t) << "</td><td class=\"verdict\">" << (e.held ? "held" : "FAILED")
             << "</td><td><code>" << html_escape(e.check) << "</code>" << (e.why.empty() ? "" : "<div class=\"why\">" + html_escape(e.why) + "</div>")
             << "</td><td class=\"where\">" << html_escape(file_line(e.line)) << "</td></tr>\n";
    }
    html << "</table></div>\n</section>\n";
    return html.str();
}

// True when the data starts with the eight-byte PNG file signature.
bool is_png(const std::string& bytes) { return bytes.size() >= 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0; }

// No folder gives an empty string; a folder that is not there gives a note. Regular files ending
// in .png in any letter case are read whole in sorted path order, and files without the PNG
// signature are skipped. Each kept file is embedded as a base64 data URL, so the page needs no
// outside files. Figures are numbered snapshot-1, snapshot-2 and so on in the order shown, and the
// script opens them by those ids.
std::string snapshots_html(const std::string& dir) {
    if (dir.empty()) return "";
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) return "<p class=\"note\">No snapshots: the folder " + html_escape(dir) + " is not there.</p>\n";
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        std::string ext = entry.path().extension().string();
        // Lowercased so that ".PNG" matches too.
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (ext == ".png" && entry.is_regular_file(ec)) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    std::ostringstream out;
    int shown = 0;
    for (const auto& path : files) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        const std::string data = bytes.str();
        if (!is_png(data)) continue;
        ++shown;
        out << "<figure class=\"snapshot\" id=\"snapshot-" << shown << "\"><a href=\"#snapshot-" << shown << "\" title=\"full size\"><img alt=\""
            << html_escape(path.filename().string()) << "\" src=\"data:image/png;base64," << base64(data) << "\"/></a><figcaption>"
            << html_escape(path.stem().string()) << "</figcaption></figure>\n";
    }
    if (shown == 0) return "<p class=\"note\">No snapshots in " + html_escape(dir) + ".</p>\n";
    return "<div class=\"snapshots\">\n" + out.str() + "</div>\n";
}

// The page's only script: the timeline's filters and the snapshot viewer (a snapshot opens full size on a
// click, or when the address names it; a click or Escape closes it).
constexpr const char* kScript = R"JS(
(function () {
  var boxes = document.querySelectorAll('.filters input');
  function apply() {
    boxes.forEach(function (b) { document.body.classList.toggle('hide-' + b.value, !b.checked); });
  }
  boxes.forEach(function (b) { b.addEventListener('change', apply); });
  apply();
  var viewer = document.getElementById('viewer'), big = viewer.querySelector('img'), caption = viewer.querySelector('p');
  function show() {
    var f = location.hash ? document.getElementById(location.hash.slice(1)) : null;
    var img = f && f.classList.contains('snapshot') ? f.querySelector('img') : null;
    if (!img) { viewer.hidden = true; return; }
    big.src = img.src; caption.textContent = f.querySelector('figcaption').textContent;
    viewer.hidden = false; viewer.scrollTop = 0; viewer.scrollLeft = 0;
  }
  function close() { if (location.hash) history.replaceState(null, '', location.pathname + location.search); viewer.hidden = true; }
  window.addEventListener('hashchange', show);
  viewer.addEventListener('click', close);
  document.addEventListener('keydown', function (e) { if (e.key === 'Escape') close(); });
  show();
})();
)JS";

// The page's style sheet. Its body.hide-KIND rules hide the timeline rows of a kind when the
// script sets that class, and #viewer[hidden] keeps the viewer out of sight until a snapshot is
// opened.
constexpr const char* kStyle = R"CSS(
*{box-sizing:border-box}
body{font-family:system-ui,sans-serif;margin:0;padding:20px 28px;color:#222;background:#fff}
h1{font-size:24px;margin:0 0 10px}h2{font-size:18px;margin:28px 0 10px;border-bottom:1px solid #ddd;padding-bottom:3px}
.top{display:grid;grid-template-columns:minmax(0,3fr) minmax(520px,2fr);gap:28px;align-items:start}
@media (max-width:1100px){.top{grid-template-columns:minmax(0,1fr)}}
svg{display:block;width:100%;height:auto}
svg.map{max-height:78vh}
.charts{display:grid;grid-template-columns:repeat(auto-fit,minmax(720px,1fr));gap:14px 24px}
.summary td{padding:1px 14px 1px 0}
table.landing-box,table.expect,table.timeline{border-collapse:collapse;font-size:14px;width:100%}
table.landing-box th.name{width:7.5em}table.landing-box th.value{width:40%}table.landing-box th{text-align:left;font-weight:600;border-bottom:2px solid #ddd;padding:3px 8px}
table.landing-box td,table.expect td,table.timeline td{padding:3px 8px;border-bottom:1px solid #eee;vertical-align:top}
.figure{font-weight:600;white-space:nowrap}
.limits div{margin:1px 0}.limits code,table.expect code{font-size:12px;background:#f3f4f6;padding:0 3px;border-radius:3px;overflow-wrap:anywhere}
table.landing-box{table-layout:fixed}
.verdict{font-weight:700;font-size:12px}.held .verdict{color:#1b7f3b}.failed .verdict{color:#c1121f}
tr.failed{background:#fff0f0}.why{color:#c1121f;font-size:12px}.where,.dim,.limits.none{color:#888;font-size:12px}
ol.autoland{margin:0;padding-left:18px}
p.all-held{color:#1b7f3b;font-weight:600}p.some-failed{color:#c1121f;font-weight:600}
.landing-map{margin-top:10px;border-radius:4px}
td.mode{color:#118ab2}td.key{color:#8a5a00}td.sound{color:#c0392b}td.aircraft{color:#2d6a4f}td.phase{color:#2d6a4f;font-weight:bold}
tr.phase td{background:#f1f7f3}
.timeline-wrap{max-height:70vh;overflow:auto;border:1px solid #eee}
.filters{margin:6px 0;font-size:14px}.filters label{margin-right:16px}
body.hide-phase tr.phase,body.hide-mode tr.mode,body.hide-key tr.key,body.hide-sound tr.sound,body.hide-aircraft tr.aircraft{display:none}
.snapshots{display:grid;grid-template-columns:repeat(auto-fill,minmax(520px,1fr));gap:18px}
figure.snapshot{margin:0}figure.snapshot img{width:100%;height:auto;border:1px solid #ccc;cursor:zoom-in;display:block}
figcaption{font-size:14px;color:#444;margin-top:3px}
#viewer{position:fixed;inset:0;background:rgba(10,12,14,0.92);overflow:auto;z-index:10;cursor:zoom-out;text-align:center;padding:16px}
#viewer[hidden]{display:none}#viewer img{max-width:none;width:auto;height:auto;display:inline-block}
#viewer p{color:#ddd;margin:0 0 8px}
.note{color:#666}
ul.legend{list-style:none;margin:0;padding:6px 10px;background:#0d1b2a;color:#e0e1dd;font-size:13px;display:flex;flex-wrap:wrap;gap:4px 18px}
ul.legend svg{display:inline-block;width:26px;height:14px;vertical-align:middle}
section.expectations .expect-wrap{max-height:60vh;overflow:auto;border:1px solid #eee}
)CSS";

}  // namespace

// Reads the flight once and writes the page in order: head with style, title, summary, map and
// legend beside the landing section, charts, expectations, timeline, snapshots, viewer and script.
std::string render_report(const std::vector<std::string>& log_lines, const ReportOptions& options) {
    const Flight f = read_flight(log_lines, options.max_timeline);
    std::ostringstream html;
    html << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>"
         << html_escape(options.title) << "</title>\n<style>" << kStyle << "</style>\n</head>\n<body>\n";
    html << "<h1>" << html_escape(options.title) << "</h1>\n";
    html << "<div class=\"top\">\n<div>\n";
    html << "<table class=\"summary\">";
    // end_t is the latest valid time on any parsed line, not just on samples.
    html << "<tr><td>Simulated time</td><td>" << clock_text(f.end_t) << "</td></tr>";
    html << "<tr><td>Aircraft samples</td><td>" << f.samples.size() << "</td></tr>";
    if (!f.samples.empty()) {
        // Highest and fastest start at 0, so an all-negative altitude shows 0.
        double top = 0, fastest = 0;
        for (const Sample& s : f.samples) {
            if (plottable(s.alt_ft)) top = std::max(top, s.alt_ft);
            if (plottable(s.ias_kt)) fastest = std::max(fastest, s.ias_kt);
        }
        html << "<tr><td>Highest</td><td>" << fixed(top, 0) << " ft</td></tr><tr><td>Fastest</td><td>" << fixed(fastest, 0)
             << " kt indicated</td></tr>";
    }
    html << "<tr><td>INS waypoints</td><td>" << f.waypoints.size() << "</td></tr><tr><td>Stations</td><td>" << f.stations.size() << "</td></tr>";
    if (!f.expectations.empty()) {
        std::size_t held = 0;
        for (const Expectation& e : f.expectations) held += e.held ? 1 : 0;
        html << "<tr><td>Expectations</td><td><a href=\"#expectations\">" << held << " of " << f.expectations.size() << " held</a></td></tr>";
    }
    html << "</table>\n";
    html << "<h2>Flight path</h2>\n" << map_svg(f) << map_legend(f);
    html << "</div>\n<div>\n" << landing_html(f) << "</div>\n</div>\n";

    // The charts, on one time axis.
    auto moving = [](const Sample& s) { return s.ias_kt > 1 || s.gs_kt > 1 || !s.on_ground; };
    bool started = false;
    std::vector<bool> shown_speed(f.samples.size());
    // Marks each sample from the first one where the aircraft moves onward: above 1 kt indicated
    // or over ground, or not on the ground. The mark stays set, so speeds after stopping at the
    // end still plot.
    for (std::size_t i = 0; i < f.samples.size(); ++i) shown_speed[i] = started = started || moving(f.samples[i]);
    // speed finds a sample's index from its address relative to base, so its series work only for
    // elements of f.samples, which is what chart_svg passes them.
    const Sample* base = f.samples.empty() ? nullptr : &f.samples.front();
    auto speed = [base, &shown_speed](double Sample::*field) {
        return [base, &shown_speed, field](const Sample& s) -> std::optional<double> {
            // Standing still before the take-off run is no speed worth a line.
            if (!shown_speed[static_cast<std::size_t>(&s - base)]) return std::nullopt;
            return s.*field;
        };
    };
    // The vertical speed and radio height charts are drawn only when at least one sample logged
    // that value.
    bool has_vs = false, has_ra = false;
    for (const Sample& s : f.samples) {
        has_vs = has_vs || s.has_vs;
        has_ra = has_ra || s.has_ra;
    }
    html << "<h2>Profiles</h2>\n<div class=\"charts\">\n";
    // The altitude chart plots every sample, including missing altitudes stored as 0.
    html << chart_svg("altitude", "feet", f, {{"altitude", "#118ab2", "", [](const Sample& s) { return std::optional<double>(s.alt_ft); }}}, false);
    html << chart_svg("speed", "knots", f,
                      {{"indicated airspeed", "#118ab2", "", speed(&Sample::ias_kt)},
                       {"ground speed", "#ef476f", " stroke-dasharray=\"5 3\"", speed(&Sample::gs_kt)}},
                      false);
    if (has_vs) {
        html << chart_svg("vertical-speed", "ft/min", f,
                          {{"vertical speed", "#7b2cbf", "", [](const Sample& s) { return s.has_vs ? std::optional<double>(s.vs_fpm) : std::nullopt; }}}, true);
    }
    if (has_ra) {
        html << chart_svg("radio-height", "feet", f,
                          {{"radio height", "#2d6a4f", "", [](const Sample& s) { return s.has_ra ? std::optional<double>(s.ra_ft) : std::nullopt; }}}, false);
    }
    html << "</div>\n";

    html << expectations_html(f);
    html << "<h2>Timeline</h2>\n";
    if (f.timeline.empty()) {
        html << "<p class=\"note\">No mode changes, key events or sounds in the log.</p>\n";
    } else {
        html << "<div class=\"filters\">Show: ";
        // One checkbox per kind. Its value matches the row class and the body's hide- class that
        // the script toggles.
        for (const char* kind : {"phase", "mode", "key", "sound", "aircraft"}) {
            html << "<label><input type=\"checkbox\" value=\"" << kind << "\" checked> " << kind << "s</label>";
        }
        html << "</div>\n<div class=\"timeline-wrap\"><table class=\"timeline\">\n";
        for (const TimelineEntry& e : f.timeline) {
            html << "<tr class=\"event " << e.kind << "\"><td>" << clock_text(e.t) << "</td><td class=\"" << e.kind << "\">" << e.kind << "</td><td>"
                 << html_escape(e.what) << "</td><td class=\"dim\">" << html_escape(e.detail) << "</td></tr>\n";
        }
        html << "</table></div>\n";
        // Tells how many rows beyond max_timeline were left out.
        if (f.timeline_dropped > 0) html << "<p class=\"note\">" << f.timeline_dropped << " later entries left out.</p>\n";
    }

    if (!options.snapshot_dir.empty()) html << "<h2>Snapshots</h2>\n" << snapshots_html(options.snapshot_dir);
    // The viewer is always written, because the script looks it up and uses it without checking.
    html << "<div id=\"viewer\" hidden><p></p><img alt=\"snapshot at full size\"/></div>\n";
    html << "<script>" << kScript << "</script>\n";
    html << "</body>\n</html>\n";
    return html.str();
}

// Renders the whole page first, then writes it to a truncated file. It returns false, with a
// message in error when error is not null, if the file cannot be opened or the write and flush
// leave the stream failed.
bool write_report(const std::string& path, const std::vector<std::string>& log_lines, const ReportOptions& options, std::string* error) {
    const std::string html = render_report(log_lines, options);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        if (error) *error = "cannot write the report " + path;
        return false;
    }
    out << html;
    out.flush();
    if (!out) {
        if (error) *error = "the report " + path + " could not be written in full";
        return false;
    }
    return true;
}

}  // namespace sim::report
