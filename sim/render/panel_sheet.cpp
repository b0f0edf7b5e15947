/*
 * Builds one picture of the cockpit: a strip of status cells read from the host's aircraft
 * variables, lvars and log, then every gauge whose panel is open, placed in rows and drawn through
 * draw_gauge. A record per host, kept in a function-local static map, holds the phase given to
 * set_flight_phase and the call-outs counted so far, and starts over when the host's log total
 * goes down. render_sheet first measures each place, then lays the rows out top to bottom with a
 * running y, and only then makes the image at the size found, painting the strip and then the
 * boxes. The windshield's box gets an outside view beneath its gauge: sky, ground, runways from
 * ILS stations, and rain.
 */
#include "sim/render/panel_sheet.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <numbers>

#include "qz730sys/resources/art_draw.h"
#include "sim/aircraft/host_aircraft.h"
#include "sim/weather/weather_model.h"

namespace sim::render {

namespace {

namespace art = qz730::art;

constexpr double kDegrees = std::numbers::pi / 180.0;
// Sixty nautical miles of 1852 m, one minute of latitude each. East offsets are further scaled by
// the cosine of the latitude.
constexpr double kMetresPerDegreeLatitude = 111120.0;
// The pilots' eyes above the aircraft's reference point: on the ground the runway still lies below them.
constexpr double kEyeHeightM = 4.5;

// Non-finite values read as 0, so no NaN or infinity reaches the text or the geometry.
double finite(double v) { return std::isfinite(v) ? v : 0.0; }

// %.0f rounds to the nearest whole number. A small negative such as -0.4 would print "-0", which
// is shown as "0" instead.
std::string whole(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", finite(v));
    return std::string(buf) == "-0" ? "0" : buf;
}

// Negative and non-finite times show as 0:00:00. Hours do not wrap: 3725.9 s gives "1:02:05" and
// 90000 s gives "25:00:00".
std::string clock_of(double t) {
    const auto s = static_cast<long long>(std::max(0.0, finite(t)));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    return buf;
}

// The gauge's name: the label without its instance number ("hsi#2" -> "hsi").
std::string_view gauge_name(const GaugeInstance& g) {
    const std::string_view label = g.label;
    // find gives npos when there is no '#', and substr up to npos keeps the whole label.
    return label.substr(0, label.find('#'));
}

// The side an `hsi` serves, read as the module reads its parameters: a whole number after any white space.
int hsi_side(const GaugeInstance& g) { return static_cast<int>(std::strtol(g.parameters.c_str(), nullptr, 10)); }

// ---------------------------------------------------------------------------------------------------------
// What the sheet remembers of a host between pictures: the phase named last, and the call-outs heard so far
// (to name the last one when its log line is no longer kept). A host made later at the same address starts
// with an empty record: its log has written fewer lines than the record saw.

struct HostNotes {
    // The log total seen at the last look; a smaller total later shows that a different host now
    // has this address.
    std::uint64_t log_total = 0;
    std::string phase;
    // The count sounds_started gave at the last look, per call-out stem. std::less<> allows
    // lookups without building a string.
    std::map<std::string, std::uint64_t, std::less<>> callouts_heard;
    std::string last_callout;
};

// Entries are made on first use and never removed; the const_cast reaches log() from a const Host.
// A total smaller than the recorded one means a new host, so the record starts over.
HostNotes& notes_of(const Host& host) {
    static std::map<const Host*, HostNotes> notes;
    HostNotes& n = notes[&host];
    const std::uint64_t total = const_cast<Host&>(host).log().total();
    if (total < n.log_total) n = HostNotes{};
    n.log_total = total;
    return n;
}

// The GPWS's call-outs and warnings by the stem of their sound files, in the order they come on the way down.
constexpr std::array<std::string_view, 20> kGpwsSounds{
    "ZUVO_Boeing_2500ft", "ZUVO_Boeing_1000ft", "ZUVO_Boeing_500ft", "ZUVO_Boeing_400ft", "ZUVO_Boeing_300ft",
    "ZUVO_Boeing_200ft", "ZUVO_Boeing_minimums", "ZUVO_Boeing_100ft", "ZUVO_Boeing_50ft", "ZUVO_Boeing_40ft",
    "ZUVO_Boeing_30ft", "ZUVO_Boeing_20ft", "ZUVO_Boeing_10ft", "pull_up", "sinkrate", "terrain", "dont_sink",
    "too_low_terrain", "too_low_gear", "too_low_flaps",
};

// The stem of a sound's path ("Sound\\qz730\\pull_up.wav" -> "pull_up").
std::string_view stem(std::string_view path) {
    // Cuts after the last slash of either kind, then before the last dot: "a/b.c.wav" gives "b.c",
    // and a name without a dot is kept whole.
    const auto slash = path.find_last_of("/\\");
    if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
    const auto dot = path.rfind('.');
    return dot == std::string_view::npos ? path : path.substr(0, dot);
}

// Gives the index in kGpwsSounds, where altitude call-outs run from high to low and the warnings
// come after them; any other sound gives -1.
int gpws_rank(std::string_view sound_stem) {
    for (std::size_t i = 0; i < kGpwsSounds.size(); ++i) {
        if (kGpwsSounds[i] == sound_stem) return static_cast<int>(i);
    }
    return -1;
}

// How a call-out reads on the strip: "2500", "MINIMUMS", "PULL UP".
std::string callout_text(std::string_view sound_stem) {
    std::string_view s = sound_stem;
    // rfind from position 0 tests for the prefix, whose 12 characters are removed. The stem for
    // 2500 feet ends as "2500", and "too_low_gear" as "TOO LOW GEAR". The size check keeps a stem
    // of just "ft".
    if (s.rfind("ZUVO_Boeing_", 0) == 0) s.remove_prefix(12);
    if (s.size() > 2 && s.substr(s.size() - 2) == "ft") s.remove_suffix(2);
    std::string out(s);
    for (char& c : out) c = c == '_' ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string last_callout(Host& host) {
    HostNotes& n = notes_of(host);
    // The log's latest lines, newest first: a call-out there is the last one.
    std::string found;
    const auto& lines = host.log().lines();
    // Reads from the end and stops at the first sound_play line whose detail stem is a call-out.
    for (std::size_t i = lines.size(); i-- > 0 && found.empty();) {
        const std::string& line = lines[i];
        if (line.find("\"type\":\"sound_play\"") == std::string::npos) continue;
        const auto at = line.find("\"detail\":\"");
        if (at == std::string::npos) continue;
        // at + 10 skips the 10 characters of "detail":" and a line without a closing quote takes
        // the rest of the line.
        const auto end = line.find('"', at + 10);
        const std::string_view s = stem(std::string_view(line).substr(at + 10, end == std::string::npos ? std::string::npos : end - at - 10));
        if (gpws_rank(s) >= 0) found = std::string(s);
    }
    // Else the call-outs heard since the last picture: on the way down the last is the lowest.
    std::string newest;
    int newest_rank = -1;
    // This runs even when the log gave an answer, so the counts stay current and no call-out is
    // taken as new twice.
    for (const auto& [name, count] : host.sounds_started()) {
        const std::string_view s = stem(name);
        const int rank = gpws_rank(s);
        if (rank < 0) continue;
        auto& seen = n.callouts_heard[std::string(s)];
        // A sound is new when its count rose since the last look, and of several new ones the
        // highest rank wins: 500 (rank 2) and 400 (rank 3) both rising gives 400.
        if (count > seen && rank > newest_rank) {
            newest_rank = rank;
            newest = std::string(s);
        }
        seen = count;
    }
    // The log's answer wins over the counts; with neither, the call-out named last time stays.
    if (!found.empty()) n.last_callout = found;
    else if (!newest.empty()) n.last_callout = newest;
    return n.last_callout.empty() ? "" : callout_text(n.last_callout);
}

// ---------------------------------------------------------------------------------------------------------
// The status strip

const char* const kAutolandStates[] = {"OFF", "ARMED", "FINAL DESCENT", "FLARE", "ROLLOUT"};
const char* const kPitchModes[] = {"V/S", "ALT HOLD", "IAS", "MACH"};
const char* const kAnnunciations[] = {"OFF", "ARMED", "CAPT"};

using Tone = StatusCell::Tone;

Tone annunciation_tone(int v) { return v == 2 ? Tone::Engaged : v == 1 ? Tone::Armed : Tone::Off; }

// Truncates toward zero: 1.9 gives 1, -0.5 gives 0, and NaN gives 0.
int lvar_int(const Host& host, std::string_view name) { return static_cast<int>(std::trunc(finite(host.lvar(name)))); }

}  // namespace

// The phase lives in the per-host record, so it lasts between pictures and is cleared along with
// that record.
void set_flight_phase(const Host& host, std::string_view phase) { notes_of(host).phase = std::string(phase); }

std::string flight_phase(const Host& host) { return notes_of(host).phase; }

// Returns bits: 1 for an open captain's HSI, 2 for a first officer's, 3 for both. HSIs with any
// other side number add nothing.
int open_panel_sides(const Host& host) {
    int sides = 0;
    for (const auto& g : host.gauges()) {
        if (!g->panel_open || gauge_name(*g) != "hsi") continue;
        const int side = hsi_side(*g);
        if (side == 1) sides |= 1;
        if (side == 2) sides |= 2;
    }
    return sides;
}

std::string wiper_caption(const Host& host) {
    static const char* const kSwitch[] = {"PARK", "OFF", "1/4", "1/2", "3/4", "FULL"};
    std::string out;
    for (const auto& g : host.gauges()) {
        // Only the first wiperswitch with at least two elements counts. Its second element's
        // value, truncated and clamped to 0..5, picks the word.
        if (gauge_name(*g) == "wiperswitch" && g->elements.size() > 1) {
            const int v = static_cast<int>(std::clamp(std::trunc(finite(g->elements[1].value)), 0.0, 5.0));
            out = std::string("WIPERS ") + kSwitch[v] + " - ";
            break;
        }
    }
    switch (open_panel_sides(host)) {
        case 1: return out + "CAPTAIN'S SIDE OPEN (HSI 1): THE LEFT WIPER SHOWS";
        case 2: return out + "FIRST OFFICER'S SIDE OPEN (HSI 2): THE RIGHT WIPER SHOWS";
        case 3: return out + "NO BLADE: BOTH PANEL SIDES ARE OPEN (HSI 1 AND 2), AND THE GAUGE DRAWS A WIPER ONLY FOR ONE SIDE";
        default: return out + "NO BLADE: NO PANEL SIDE IS OPEN (NO HSI), AND THE GAUGE DRAWS A WIPER ONLY FOR AN OPEN SIDE";
    }
}

std::vector<StatusCell> status_cells(Host& host) {
    const Aircraft& a = host.aircraft();
    std::vector<StatusCell> cells;
    int line = 0;
    // `line` is read each time add runs, so cells added after it is set to 1 start the strip's
    // second line.
    auto add = [&](std::string label, std::string value, Tone tone = Tone::Plain) {
        cells.push_back({std::move(label), std::move(value), tone, line});
    };
    // A variable the aircraft lacks counts as off.
    auto on = [&](std::string_view name) { return a.has(name) && a.get(name) != 0.0; };

    add("TIME", clock_of(host.time_s()));
    const std::string phase = flight_phase(host);
    if (!phase.empty()) {
        std::string p = phase;
        for (char& c : p) c = c == '_' ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        add("PHASE", p);
    }
    add("IAS", whole(a.get("AIRSPEED INDICATED", 0, "knots")) + " KT");
    add("ALT", whole(a.get("INDICATED ALTITUDE", 0, "feet")) + " FT");
    add("RA", whole(a.get("PLANE ALT ABOVE GROUND", 0, "feet")) + " FT");
    double heading = std::fmod(finite(a.get("PLANE HEADING DEGREES MAGNETIC", 0, "degrees")), 360.0);
    // fmod keeps the sign, so -10 becomes 350 here.
    if (heading < 0) heading += 360.0;
    char hdg[8];
    // Rounds and shows 0 as 360: 0.2 rounds to 0, and (0 + 359) % 360 + 1 gives 360. 359.6 rounds
    // to 360 and also gives 360, while 90 stays 90.
    std::snprintf(hdg, sizeof hdg, "%03d", (static_cast<int>(std::lround(heading)) + 359) % 360 + 1);
    add("HDG", hdg);
    const double vs = a.get("VERTICAL SPEED", 0, "feet per minute");
    // The plus sign appears only on values that print as 1 or more: 0.4 shows "0", 0.6 shows "+1".
    add("V/S", (vs >= 0.5 ? "+" : "") + whole(vs));

    const bool warning = lvar_int(host, "GPWS_SOUND") != 0;
    add("GPWS", warning ? "WARNING" : "LIGHT OFF", warning ? Tone::Warning : Tone::Off);
    const std::string callout = last_callout(host);
    add("LAST CALL-OUT", callout.empty() ? "-" : callout, callout.empty() ? Tone::Off : Tone::Plain);

    // The host autopilot: the holds engaged, with their targets.
    line = 1;
    std::string holds;
    // A hold's text is added only while its variable is on, separated from the last by a single
    // space.
    auto hold = [&](std::string_view name, std::string text) {
        if (on(name)) holds += (holds.empty() ? "" : " ") + text;
    };
    hold("AUTOPILOT HEADING LOCK", "HDG " + whole(a.get("AUTOPILOT HEADING LOCK DIR", 0, "degrees")));
    hold("AUTOPILOT NAV1 LOCK", "NAV");
    hold("AUTOPILOT APPROACH HOLD", "APR");
    hold("AUTOPILOT LOCALIZER HOLD", "LOC");
    hold("AUTOPILOT GLIDESLOPE HOLD", "G/S");
    hold("AUTOPILOT ALTITUDE LOCK",
         "ALT " + whole(a.get("AUTOPILOT ALTITUDE LOCK VAR", 0, "feet")) + " V/S " + whole(a.get("AUTOPILOT VERTICAL HOLD VAR", 0, "feet per minute")));
    hold("AUTOPILOT AIRSPEED HOLD", "SPD " + whole(a.get("AUTOPILOT AIRSPEED HOLD VAR", 0, "knots")));
    hold("AUTOPILOT TAKEOFF POWER ACTIVE", "TO/GA");
    hold("AUTOPILOT WING LEVELER", "WLV");
    const bool master = on("AUTOPILOT MASTER");
    add(master ? "HOST AP ON" : "HOST AP OFF", holds.empty() ? "-" : holds, master ? Tone::Engaged : Tone::Off);

    // The modules' modes.
    static const char* const kChannels[] = {"OFF", "A", "B", "A+B", "A+B (NAV 2)"};
    const int channel = lvar_int(host, "AUTOPILOT_SELECT");
    // Values outside the table show as their number, and any positive value takes the engaged
    // tone.
    add("CMD", channel >= 0 && channel <= 4 ? kChannels[channel] : std::to_string(channel), channel > 0 ? Tone::Engaged : Tone::Off);
    const int autoland = lvar_int(host, "AUTOLAND_MODE");
    // Value 1 tones as armed; anything above 1, including values past the table, as engaged; 0 and
    // below as off.
    add("AUTOLAND", autoland >= 0 && autoland <= 4 ? kAutolandStates[autoland] : std::to_string(autoland),
        autoland == 1 ? Tone::Armed : autoland > 1 ? Tone::Engaged : Tone::Off);
    const int pitch = lvar_int(host, "AP_PITCH_MODE");
    // Any value outside 0..3 reads as the third mode.
    std::string pitch_text = pitch >= 0 && pitch <= 3 ? kPitchModes[pitch] : kPitchModes[2];
    if (lvar_int(host, "ALTITUDE_HOLD_ARM") != 0) pitch_text += " ALT ARM";
    add("PITCH", pitch_text, channel > 0 ? Tone::Engaged : Tone::Off);
    for (const auto& [label, name] : {std::pair{"VOR", "AP_VOR_MODE"}, {"LOC", "AP_LOCALIZER_MODE"}, {"G/S", "AP_GLIDESLOPE_MODE"}}) {
        const int v = lvar_int(host, name);
        // annunciation_tone gives engaged for 2, armed for 1, and off for anything else.
        add(label, v >= 0 && v <= 2 ? kAnnunciations[v] : std::to_string(v), annunciation_tone(v));
    }
    const bool ins = lvar_int(host, "USING_INS_HEADING") != 0;
    add("INS HDG", ins ? "ON" : "OFF", ins ? Tone::Engaged : Tone::Off);
    return cells;
}

std::string status_text(Host& host) {
    std::string out;
    // Each cell is its label, a space and its value, with two spaces between cells.
    for (const StatusCell& c : status_cells(host)) out += (out.empty() ? "" : "  ") + c.label + " " + c.value;
    return out;
}

namespace {

// ---------------------------------------------------------------------------------------------------------
// Drawing

constexpr int kMargin = 16;
constexpr int kLabel = 18;
constexpr double kLabelCap = 10;
constexpr art::Rgb kSheetLabel = art::rgb(0xC8CCD0);
constexpr art::Rgb kSheetNote = art::rgb(0x9AA3AB);

art::Rgb tone_colour(Tone t) {
    switch (t) {
        case Tone::Engaged: return art::rgb(0x5CE08A);
        case Tone::Armed: return art::rgb(0xF2F2F2);
        case Tone::Warning: return art::rgb(0xFF5A3C);
        case Tone::Off: return art::rgb(0x7D8791);
        case Tone::Plain: break;
    }
    return art::rgb(0x7FD4FF);
}

constexpr double kCellLabelCap = 8;
constexpr double kCellValueCap = 13;
constexpr double kCellGap = 22;
constexpr double kStripRow = 38;

double cell_width(const StatusCell& c) {
    return std::max(art::text_width(c.label, kCellLabelCap), art::text_width(c.value, kCellValueCap));
}

// The cells in rows across a width; the rows' count.
int strip_rows(const std::vector<StatusCell>& cells, double width) {
    // Must wrap exactly as draw_strip does, so the strip's drawn height matches the room
    // render_sheet leaves. A cell goes to a new row when it would pass the width or starts a new
    // line, but never while its row is empty, so a cell too wide gets a row to itself.
    int rows = 1;
    double x = 0;
    int line = cells.empty() ? 0 : cells.front().line;
    for (const StatusCell& c : cells) {
        const double w = cell_width(c);
        if (x > 0 && (x + w > width || c.line != line)) {
            ++rows;
            x = 0;
        }
        x += w + kCellGap;
        line = c.line;
    }
    return rows;
}

void draw_strip(cairo_t* cr, const std::vector<StatusCell>& cells, double x0, double y0, double width, int rows) {
    art::set(cr, art::rgb(0x0B0E11));
    // The background is rows * kStripRow + 10 high, the same height render_sheet reserves for it.
    art::rounded_rect(cr, x0, y0, width, rows * kStripRow + 10, 6);
    cairo_fill(cr);
    double x = x0 + 12, y = y0 + 8;
    int line = cells.empty() ? 0 : cells.front().line;
    for (const StatusCell& c : cells) {
        const double w = cell_width(c);
        // 12 px of padding on each side, which is why render_sheet counts rows over inner - 24.
        if (x > x0 + 12 && (x + w > x0 + width - 12 || c.line != line)) {
            x = x0 + 12;
            y += kStripRow;
        }
        art::text(cr, c.label, x, y, kCellLabelCap, art::Align::Left, kSheetNote, 1.1);
        art::text(cr, c.value, x, y + kCellLabelCap + 5, kCellValueCap, art::Align::Left, tone_colour(c.tone), 1.8);
        x += w + kCellGap;
        line = c.line;
    }
}

// A small deterministic sequence for the rain.
struct Scatter {
    std::uint32_t state;
    // One linear congruential step; its top 24 bits divided by 2^24 give a value in [0, 1).
    double next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 16777216.0;
    }
};

// What the view from the cockpit needs of the aircraft and the world.
struct View {
    double pitch_up = 0, bank_right = 0, heading_true = 0;
    double latitude = 0, longitude = 0, altitude_m = 0;
    int rain = 0;  // the rain falling where the aircraft is, 0..255
    std::vector<radio::Station> runways;
};

View view_of(Host& host) {
    const Aircraft& a = host.aircraft();
    View v;
    // The host's variables carry pitch and bank with nose down and left wing down positive.
    v.pitch_up = -finite(a.get("PLANE PITCH DEGREES", 0, "degrees"));
    v.bank_right = -finite(a.get("PLANE BANK DEGREES", 0, "degrees"));
    v.heading_true = finite(a.get("PLANE HEADING DEGREES TRUE", 0, "degrees"));
    v.latitude = finite(a.get("PLANE LATITUDE", 0, "degrees"));
    v.longitude = finite(a.get("PLANE LONGITUDE", 0, "degrees"));
    v.altitude_m = finite(a.get("PLANE ALTITUDE", 0, "meters"));
    // rain stays 0 when the host has no weather model.
    if (const WeatherModel* w = find_weather_model(host)) v.rain = w->rain_at(v.latitude, v.longitude, v.altitude_m, host.time_s());
    if (aircraft::HostAircraft* room = aircraft::find_host_aircraft(host)) {
        for (const radio::Station& s : room->radios().stations) {
            // Only ILS stations are drawn as runways, each from its threshold position, course and
            // size.
            if (s.kind == radio::StationKind::Ils) v.runways.push_back(s);
        }
    }
    return v;
}

// The outside view in a box: sky and ground from pitch and bank (the horizon moves down as the nose comes
// up and turns against the bank), a runway ahead when it is in view, rain while it rains.
void draw_outside(cairo_t* cr, const View& v, double w, double h, double light) {
    // For example, h = 360 gives 10 px a degree.
    const double k = h / 36.0;  // pixels a degree: 36 degrees from the top of the view to its bottom
    const double cx = w / 2, cy = h * 0.42;
    // A nose-up pitch of 5 degrees at 10 px a degree puts the horizon 50 px below the eye point,
    // which sits 42% of the way down.
    const double horizon = cy + v.pitch_up * k;
    // At ambient light 0 a quarter of each colour still shows.
    const double dim = 0.25 + 0.75 * light;
    // rain 3 gives half grey; 6 and above hit the cap of 0.85.
    const double grey = std::min(0.85, v.rain / 6.0);  // under a raining cloud the sky is grey
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_clip(cr);
    cairo_translate(cr, cx, cy);
    // Rotating about the eye point tilts the horizon against the bank.
    cairo_rotate(cr, -v.bank_right * kDegrees);
    cairo_translate(cr, -cx, -cy);
    // The sky and ground rectangles reach far past the box, so no corner shows uncovered at any
    // bank.
    const double far = w + h;  // reaches past the box however it turns
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, horizon - h, 0, horizon);
    // Blends the clear and cloud colours by grey, then darkens the result by dim.
    auto mix = [&](double clear, double cloud) { return dim * (clear * (1 - grey) + cloud * grey); };
    cairo_pattern_add_color_stop_rgb(sky, 0, mix(0.22, 0.36), mix(0.42, 0.39), mix(0.72, 0.42));
    cairo_pattern_add_color_stop_rgb(sky, 1, mix(0.70, 0.58), mix(0.80, 0.60), mix(0.90, 0.62));
    cairo_set_source(cr, sky);
    cairo_rectangle(cr, -far, horizon - 3 * far, w + 2 * far, 3 * far);
    cairo_fill(cr);
    cairo_pattern_destroy(sky);
    cairo_pattern_t* ground = cairo_pattern_create_linear(0, horizon, 0, horizon + h);
    cairo_pattern_add_color_stop_rgb(ground, 0, mix(0.45, 0.40), mix(0.50, 0.44), mix(0.45, 0.42));
    cairo_pattern_add_color_stop_rgb(ground, 1, mix(0.24, 0.22), mix(0.33, 0.27), mix(0.18, 0.20));
    cairo_set_source(cr, ground);
    cairo_rectangle(cr, -far, horizon, w + 2 * far, 3 * far);
    cairo_fill(cr);
    cairo_pattern_destroy(ground);

    // The runway: each point by its bearing off the nose and its angle below the horizon.
    const double coslat = std::cos(v.latitude * kDegrees);
    for (const radio::Station& r : v.runways) {
        // The true course is the magnetic course plus the variation.
        const double course = (r.course_mag + r.variation) * kDegrees;
        const double off = course - v.heading_true * kDegrees;
        // Metres ahead and to the right of the aircraft of a point on the runway, `along` past the threshold
        // and `across` right of its centre line.
        auto place = [&](double along, double across, double* fwd, double* right) {
            // Flat-earth offsets in metres from the aircraft: north from the latitude, east from
            // the longitude scaled by coslat, plus the point's place along and across the runway.
            // These are then turned into forward and right by the true heading.
            const double north = (r.latitude - v.latitude) * kMetresPerDegreeLatitude + along * std::cos(course) - across * std::sin(course);
            const double east = (r.longitude - v.longitude) * kMetresPerDegreeLatitude * coslat + along * std::sin(course) + across * std::cos(course);
            const double h_rad = v.heading_true * kDegrees;
            *fwd = north * std::cos(h_rad) + east * std::sin(h_rad);
            *right = -north * std::sin(h_rad) + east * std::cos(h_rad);
        };
        // A cosine below 0.3 means the runway's course lies more than about 72 degrees from the
        // heading.
        if (std::cos(off) < 0.3) continue;  // not ahead, or seen from the side
        double fwd0 = 0, right0 = 0;
        place(0, 0, &fwd0, &right0);
        // From the threshold, or from just ahead of the aircraft when it is past it.
        const double start = std::max(0.0, (40.0 - fwd0) / std::cos(off));
        // No part of the runway lies ahead of that point.
        if (start >= r.runway_length_m) continue;
        // The eye's height over the runway sets each point's angle below the horizon.
        const double drop = v.altitude_m - r.elevation_m + kEyeHeightM;
        // x is the bearing off the nose and y the depression, each in degrees times k, measured
        // from the eye point's x and from the horizon.
        auto screen = [&](double along, double across, double* x, double* y) {
            double fwd = 0, right = 0;
            place(along, across, &fwd, &right);
            *x = cx + std::atan2(right, fwd) / kDegrees * k;
            *y = horizon + std::atan2(drop, fwd) / kDegrees * k;
        };
        if (fwd0 + r.runway_length_m * std::cos(off) > 40000.0) continue;  // too far to see (over 20 nm)
        const double half = r.runway_width_m / 2;
        double x[4], y[4];
        screen(start, -half, &x[0], &y[0]);
        screen(r.runway_length_m, -half, &x[1], &y[1]);
        screen(r.runway_length_m, half, &x[2], &y[2]);
        screen(start, half, &x[3], &y[3]);
        cairo_move_to(cr, x[0], y[0]);
        for (int i = 1; i < 4; ++i) cairo_line_to(cr, x[i], y[i]);
        cairo_close_path(cr);
        cairo_set_source_rgb(cr, 0.16 * dim, 0.17 * dim, 0.18 * dim);
        cairo_fill(cr);
        // Threshold bars and the centre line's dashes.
        cairo_set_source_rgb(cr, 0.92 * dim, 0.92 * dim, 0.90 * dim);
        for (int bar = -3; bar <= 3; ++bar) {
            // Bars are drawn only while the drawing starts within 30 m of the threshold. Bar 0 is
            // skipped, which leaves three bars on each side of the centre line.
            if (bar == 0 || start > 30) continue;
            double bx[4], by[4];
            // Each bar is half/6 wide and centred at bar * half / 4. For a 45 m runway, half is
            // 22.5 and bar 1 spans 3.75 to 7.5 m right, from 6 m to 36 m past the threshold.
            const double c0 = bar * half / 4 - half / 12, c1 = bar * half / 4 + half / 12;
            screen(std::max(start, 6.0), c0, &bx[0], &by[0]);
            screen(36, c0, &bx[1], &by[1]);
            screen(36, c1, &bx[2], &by[2]);
            screen(std::max(start, 6.0), c1, &bx[3], &by[3]);
            cairo_move_to(cr, bx[0], by[0]);
            for (int i = 1; i < 4; ++i) cairo_line_to(cr, bx[i], by[i]);
            cairo_close_path(cr);
            cairo_fill(cr);
        }
        // Dashes are 30 m long every 60 m from 60 m on; those behind the start are skipped.
        for (double s = 60; s + 30 < r.runway_length_m; s += 60) {
            if (s < start) continue;
            double ax = 0, ay = 0, bx = 0, by = 0;
            screen(s, 0, &ax, &ay);
            screen(s + 30, 0, &bx, &by);
            // Dashes get wider the further they lie below the horizon: 50 px below gives 2.0,
            // within the clamp of 0.6 to 4.
            cairo_set_line_width(cr, std::max(0.6, std::min(4.0, (ay - horizon) * 0.04)));
            cairo_move_to(cr, ax, ay);
            cairo_line_to(cr, bx, by);
            cairo_stroke(cr);
        }
    }
    // The rain below is drawn after the restore, in the box's own frame, so it does not turn with
    // the bank.
    cairo_restore(cr);

    // Rain on the glass: streaks blown up the windshield and drops, more in heavier rain.
    if (v.rain > 0) {
        // A fixed seed, so the drops lie in the same places in every picture.
        Scatter scatter{0x51A7u};
        // rain 3 gives 130 streaks, and 10 or more gives 340; there are half as many drops.
        const int streaks = 40 + 30 * std::min(v.rain, 10);
        cairo_save(cr);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        for (int i = 0; i < streaks; ++i) {
            const double x = scatter.next() * w, y = scatter.next() * h, len = 6 + scatter.next() * 16;
            cairo_set_source_rgba(cr, 0.92, 0.95, 1.0, 0.25 + 0.35 * scatter.next());
            cairo_set_line_width(cr, 1.0 + scatter.next());
            cairo_move_to(cr, x, y);
            // Each streak runs up and to the left from its start point.
            cairo_line_to(cr, x - len * 0.35, y - len);
            cairo_stroke(cr);
        }
        for (int i = 0; i < streaks / 2; ++i) {
            const double x = scatter.next() * w, y = scatter.next() * h, r = 1.0 + scatter.next() * 2.2;
            cairo_set_source_rgba(cr, 0.85, 0.90, 0.96, 0.45);
            cairo_arc(cr, x, y, r, 0, 2 * std::numbers::pi);
            cairo_fill(cr);
        }
        cairo_restore(cr);
    }
}

struct Place {
    const GaugeInstance* gauge = nullptr;
    std::string label;
    // x also holds a glareshield gauge's order until lay_row places it.
    int x = 0, y = 0, w = 0, h = 0;  // the picture's box (the label sits above it)
    double scale = 1.0;
};

// Where each row of the cockpit puts a gauge: its row, and its order in the row.
enum class Row { Windshield, Glareshield, Pedestal, Other };

struct Assigned {
    Row row;
    int column;  // pedestal: columns of gauges stacked; glareshield: the order
};

Assigned assign(const GaugeInstance& g) {
    const std::string_view name = gauge_name(g);
    if (name == "wiper") return {Row::Windshield, 0};
    // The glareshield order is the captain's HSI (any side but 2), then the GPWS, then the first
    // officer's HSI.
    if (name == "hsi") return {Row::Glareshield, hsi_side(g) == 2 ? 2 : 0};
    if (name == "gpws") return {Row::Glareshield, 1};
    // Pedestal columns 0, 1 and 2 index the three-element pedestal array in render_sheet.
    if (name == "msu" || name == "ins") return {Row::Pedestal, 0};
    if (name == "radar_controls" || name == "radar") return {Row::Pedestal, 1};
    if (name == "wiperswitch") return {Row::Pedestal, 2};
    return {Row::Other, 0};
}

// "hsi#1" with side 1 becomes "HSI#1  CAPTAIN".
std::string label_of(const GaugeInstance& g) {
    std::string label = g.label;
    for (char& c : label) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (gauge_name(g) == "hsi") {
        const int side = hsi_side(g);
        if (side == 1) label += "  CAPTAIN";
        if (side == 2) label += "  FIRST OFFICER";
    }
    return label;
}

// A box's label fits over it.
int label_width(const std::string& label) { return static_cast<int>(art::text_width(label, kLabelCap)) + 6; }

}  // namespace

RenderResult render_sheet(Host& host, Artwork& artwork, const RenderOptions& options) {
    constexpr int kWindshieldWidth = 720;
    std::vector<Place> windshield, glare, others;
    std::array<std::vector<Place>, 3> pedestal;
    for (const auto& g : host.gauges()) {
        if (!g->panel_open) continue;
        int w = 0, h = 0;
        gauge_size(*g, artwork, &w, &h);
        // Every box is at least 40 by 20 and at least as wide as its label.
        Place p{g.get(), label_of(*g), 0, 0, std::max(w, 40), std::max(h, 20), 1.0};
        p.w = std::max(p.w, label_width(p.label));
        const Assigned a = assign(*g);
        switch (a.row) {
            case Row::Windshield:
                // The windshield is drawn smaller, to fit the sheet.
                if (w > kWindshieldWidth) {
                    // A windshield 1440 wide gets scale 0.5, and its height of 900 becomes 450.
                    p.scale = static_cast<double>(kWindshieldWidth) / w;
                    p.w = kWindshieldWidth;
                    p.h = static_cast<int>(std::lround(h * p.scale));
                }
                windshield.push_back(p);
                break;
            case Row::Glareshield:
                p.x = a.column;  // the order, until placed
                glare.push_back(p);
                break;
            case Row::Pedestal: pedestal[static_cast<std::size_t>(a.column)].push_back(p); break;
            case Row::Other: others.push_back(p); break;
        }
    }
    // stable_sort keeps the gauges' own order among those in the same column.
    std::stable_sort(glare.begin(), glare.end(), [](const Place& a, const Place& b) { return a.x < b.x; });

    // Widths: each row's, the widest setting the sheet's.
    auto row_width = [](const std::vector<Place>& row) {
        int w = 0;
        for (const Place& p : row) w += p.w + kMargin;
        // Takes off the one margin too many after the last box.
        return std::max(0, w - kMargin);
    };
    int pedestal_w = 0;
    for (const auto& column : pedestal) {
        int w = 0;
        for (const Place& p : column) w = std::max(w, p.w);
        // A column with no gauge adds neither width nor margin.
        if (w > 0) pedestal_w += w + kMargin;
    }
    pedestal_w = std::max(0, pedestal_w - kMargin);
    // The sheet is at least 1100 wide, margins included.
    int inner = std::max({1100 - 2 * kMargin, row_width(glare), pedestal_w});
    for (const Place& p : windshield) inner = std::max(inner, p.w);
    for (const Place& p : others) inner = std::max(inner, p.w);
    const int sheet_w = inner + 2 * kMargin;

    const std::vector<StatusCell> cells = status_cells(host);
    // The 24 is the strip's padding, matching draw_strip.
    const int rows = strip_rows(cells, inner - 24);
    // Leaves the strip's height as draw_strip fills it, with a margin above and below.
    int y = kMargin + static_cast<int>(rows * kStripRow + 10) + kMargin;

    // The windshield, centred, with its caption below.
    const std::string caption = wiper_caption(host);
    for (Place& p : windshield) {
        // Each windshield box is centred and stacked below the last, with room for its label above
        // and its caption below.
        p.x = kMargin + (inner - p.w) / 2;
        p.y = y + kLabel;
        y = p.y + p.h + kLabel + kMargin;
    }
    // A row centred across the sheet, wrapping when it is wider.
    auto lay_row = [&](std::vector<Place>& row) {
        if (row.empty()) return;
        std::size_t first = 0;
        while (first < row.size()) {
            std::size_t end = first;
            int w = 0;
            // Greedy: gauges join the line while they fit within inner, but the first always
            // joins, so a gauge wider than inner gets a line to itself.
            while (end < row.size() && (end == first || w + kMargin + row[end].w <= inner)) {
                w += (end == first ? 0 : kMargin) + row[end].w;
                ++end;
            }
            int x = kMargin + (inner - w) / 2, tallest = 0;
            for (std::size_t i = first; i < end; ++i) {
                row[i].x = x;
                row[i].y = y + kLabel;
                x += row[i].w + kMargin;
                tallest = std::max(tallest, row[i].h);
            }
            // Each line takes its tallest box plus the label above and a margin.
            y += kLabel + tallest + kMargin;
            first = end;
        }
    };
    lay_row(glare);
    // The pedestal: columns of stacked gauges, side by side.
    if (pedestal_w > 0) {
        // All columns start at the same y. The tallest, counting labels and margins, sets how far
        // y moves.
        int x = kMargin + (inner - pedestal_w) / 2, tallest = 0;
        for (auto& column : pedestal) {
            if (column.empty()) continue;
            int cy = y, w = 0;
            for (Place& p : column) {
                p.x = x;
                p.y = cy + kLabel;
                cy = p.y + p.h + kMargin;
                w = std::max(w, p.w);
            }
            tallest = std::max(tallest, cy - y);
            x += w + kMargin;
        }
        y += tallest;
    }
    lay_row(others);
    // y already includes the trailing margin of the last row.
    const int sheet_h = y;

    // The image is made only now, once the layout has given its size.
    RenderResult result{Image(sheet_w, sheet_h), {}};
    cairo_t* cr = cairo_create(result.image.surface());
    cairo_set_source_rgb(cr, 0.17, 0.18, 0.20);
    cairo_paint(cr);
    draw_strip(cr, cells, kMargin, kMargin, inner, rows);

    const View view = view_of(host);
    auto draw_place = [&](const Place& p, bool outside) {
        art::text(cr, p.label, p.x, p.y - kLabel + 3, kLabelCap, art::Align::Left, kSheetLabel, 1.4);
        cairo_save(cr);
        cairo_rectangle(cr, p.x, p.y, p.w, p.h);
        cairo_clip(cr);
        cairo_translate(cr, p.x, p.y);
        // The outside view is drawn at the box's placed size, unscaled, beneath the gauge.
        if (outside) {
            draw_outside(cr, view, p.w, p.h, std::clamp(options.ambient, 0.0, 1.0));
        } else {
            cairo_set_source_rgb(cr, 0.10, 0.11, 0.12);
            cairo_paint(cr);
        }
        // Only the gauge's drawing is scaled; the box, its label and the outside view are already
        // at the placed size.
        cairo_scale(cr, p.scale, p.scale);
        draw_gauge(cr, *p.gauge, artwork, options, &result.missing);
        cairo_restore(cr);
    };
    for (const Place& p : windshield) {
        draw_place(p, true);
        // The caption goes under the box, in the kLabel space the layout left below it.
        art::text(cr, caption, p.x + p.w / 2.0, p.y + p.h + 5, kLabelCap, art::Align::Centre, kSheetNote, 1.3);
    }
    for (const Place& p : glare) draw_place(p, false);
    for (const auto& column : pedestal) {
        for (const Place& p : column) draw_place(p, false);
    }
    for (const Place& p : others) draw_place(p, false);
    cairo_destroy(cr);
    return result;
}

// Gives the same picture as render_sheet.
RenderResult render_panel(Host& host, Artwork& artwork, const RenderOptions& options) {
    return render_sheet(host, artwork, options);
}

}  // namespace sim::render
