/*
 * Maps unit names to conversion factors, keeps the table of host module variables (tokens) and key
 * events, and implements the Aircraft store of named variables. Each variable is kept under a
 * normalised key with its value and the unit it was last written in, and reads in another unit go
 * through a base unit: value times factor plus offset, then back. Handles resolve a name and unit
 * once and keep the map entry, a cached unit pair and a write tag, so the timer path can read and
 * write repeatedly without building keys or comparing unit strings. Key events are applied as
 * writes through such handles, kept per name pointer by `named`.
 */
#include "sim/aircraft.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "sim/calculator.h"

namespace sim {

namespace {

// One unit's conversion into its base unit. For example, fahrenheit (5/9, -160/9) takes 212 to 212
// x 5/9 - 160/9 = 100 degrees Celsius.
struct UnitDef {
    const char* name;
    double factor;  // base = value x factor
    double offset;  // base = value x factor + offset
};

// Base units: metres, degrees, knots, degrees Celsius, seconds; the rest counts as a plain number.
constexpr std::array<UnitDef, 36> kUnits{{
    {"meters", 1.0, 0.0}, {"meter", 1.0, 0.0}, {"metres", 1.0, 0.0}, {"metre", 1.0, 0.0}, {"m", 1.0, 0.0},
    {"feet", 0.3048, 0.0}, {"foot", 0.3048, 0.0}, {"ft", 0.3048, 0.0},
    {"nautical miles", 1852.0, 0.0}, {"nmiles", 1852.0, 0.0}, {"nmile", 1852.0, 0.0},
    {"kilometers", 1000.0, 0.0},
    {"degrees", 1.0, 0.0}, {"degree", 1.0, 0.0}, {"deg", 1.0, 0.0},
    {"radians", 57.29577951308232, 0.0}, {"radian", 57.29577951308232, 0.0}, {"rad", 57.29577951308232, 0.0},
    {"knots", 1.0, 0.0}, {"knot", 1.0, 0.0}, {"kt", 1.0, 0.0},
    {"meters per second", 1.9438444924406046, 0.0}, {"m/s", 1.9438444924406046, 0.0},
    {"feet per second", 0.5924838012958963, 0.0}, {"ft/s", 0.5924838012958963, 0.0},
    {"feet per minute", 0.009874730021598272, 0.0}, {"ft/min", 0.009874730021598272, 0.0},
    {"celsius", 1.0, 0.0}, {"fahrenheit", 5.0 / 9.0, -160.0 / 9.0},
    {"seconds", 1.0, 0.0}, {"second", 1.0, 0.0}, {"minutes", 60.0, 0.0}, {"hours", 3600.0, 0.0},
    {"percent", 0.01, 0.0}, {"percent over 100", 1.0, 0.0}, {"position", 1.0 / 16384.0, 0.0},
}};

// Bytes go through unsigned char before tolower, because a negative char passed to tolower is
// undefined behaviour.
std::string lower(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return out;
}

// Compares without regard to case, with no copy.
bool same_ignoring_case(std::string_view a, std::string_view b) {
    // Different lengths can never match, so this check also keeps the loop inside both views.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

// Linear search over the 36 entries, case-insensitive, so "Feet" and "FT" both find their entries;
// an unlisted unit gives nullptr, which every caller treats as factor 1, offset 0.
const UnitDef* find_unit(std::string_view unit) {
    for (const auto& def : kUnits) {
        if (same_ignoring_case(unit, def.name)) return &def;
    }
    return nullptr;
}

// Units resolved once: each distinct unit (without regard to case) gets an id; converting between two ids
// is the same arithmetic as converting by name.
struct ResolvedUnit {
    // Kept in lower case only for storage; matching still ignores case, so "Feet" and "feet" share
    // one id.
    std::string lower_name;
    // Null for units outside kUnits; conversions then leave the value unchanged.
    const UnitDef* def;
};

// A function-local static, so the list is built on first use; it only grows, so an id stays valid
// for the life of the program.
std::vector<ResolvedUnit>& resolved_units() {
    static std::vector<ResolvedUnit> units;
    return units;
}

// The first sight of a unit appends it and returns the new last index: with an empty list, "feet"
// gets 0, then "meters" gets 1, and "FEET" again returns 0.
int unit_id(std::string_view unit) {
    auto& units = resolved_units();
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (same_ignoring_case(units[i].lower_name, unit)) return static_cast<int>(i);
    }
    units.push_back({lower(unit), find_unit(unit)});
    return static_cast<int>(units.size() - 1);
}

}  // namespace

// Unknown units pass the value through: to_base_unit(7, "widgets") is 7.
double to_base_unit(double value, std::string_view unit) {
    const UnitDef* def = find_unit(unit);
    return def ? value * def->factor + def->offset : value;
}

// The exact inverse of to_base_unit: (100 - (-160/9)) / (5/9) gives 212 for fahrenheit.
double from_base_unit(double value, std::string_view unit) {
    const UnitDef* def = find_unit(unit);
    return def ? (value - def->offset) / def->factor : value;
}

// Units read as they are.
constexpr std::array<const char*, 6> kPlain{"number", "bool", "enum", "mach", "integer", "boolean"};

// kUnits are matched ignoring case, but kPlain is compared against a lowered copy, so entries
// added to kPlain must be written in lower case.
bool is_known_unit(std::string_view unit) {
    const std::string u = lower(unit);
    return find_unit(unit) != nullptr || std::find(kPlain.begin(), kPlain.end(), u) != kPlain.end();
}

// Plain names come first, then the table in its order; the views point at string literals, so they
// outlive the returned vector.
std::vector<std::string_view> unit_names() {
    std::vector<std::string_view> out(kPlain.begin(), kPlain.end());
    for (const auto& def : kUnits) out.emplace_back(def.name);
    return out;
}

// ---------------------------------------------------------------------------------------------------------

// The host's module variables. Latitude is in metres north of the equator, 111130.555555 per degree;
// longitude in the host's angle units, 781875100000.0 per degree.
const std::vector<TokenDef>& token_table() {
    // Built once on first call. Scale is the factor between the variable, read in its unit, and
    // the token's value: token_value multiplies by it and set_token divides. Two tokens may share
    // one variable (77 and 78, 331 and 332), so writing either writes the same value.
    static const std::vector<TokenDef> kTokens{
        {1, "TICK18", "number", 1.0, false, "host tick, 18 per second"},
        {10, "LIGHT PANEL", "bool", 1.0, false, "panel lights"},
        {24, "NAV ACTIVE FREQUENCY:1", "number", 1.0, true, "receiver 1 frequency"},
        {27, "NAV ACTIVE FREQUENCY:2", "number", 1.0, true, "receiver 2 frequency"},
        {31, "NAV DME:1", "nautical miles", 1.0, false, "receiver 1 DME distance, nm"},
        {32, "NAV DMESPEED:1", "knots", 1.0, false, "receiver 1 DME speed, knots"},
        {35, "NAV DME:2", "nautical miles", 1.0, false, "receiver 2 DME distance, nm"},
        {36, "NAV DMESPEED:2", "knots", 1.0, false, "receiver 2 DME speed, knots"},
        {40, "NAV CDI:1", "number", 1.0, false, "receiver 1 lateral deviation, -127..127"},
        {41, "NAV GSI:1", "number", 1.0, false, "receiver 1 glideslope deviation"},
        {43, "NAV TOFROM:1", "number", 1.0, true, "receiver 1 TO/FROM: 0 none, 1 TO, 2 FROM"},
        {44, "NAV GS FLAG:1", "number", 1.0, false, "receiver 1 glideslope valid when 1"},
        {45, "NAV OBS:1", "degrees", 1.0, false, "receiver 1 selected course, degrees"},
        {49, "NAV HAS NAV:1", "bool", 1.0, false, "receiver 1 navigation signal"},
        {50, "NAV CDI:2", "number", 1.0, false, "receiver 2 lateral deviation, -127..127"},
        {52, "NAV TOFROM:2", "number", 1.0, true, "receiver 2 TO/FROM: 0 none, 1 TO, 2 FROM"},
        {53, "NAV GS FLAG:2", "number", 1.0, false, "receiver 2 glideslope valid when 1"},
        {54, "NAV OBS:2", "degrees", 1.0, false, "receiver 2 selected course, degrees"},
        {58, "NAV HAS NAV:2", "bool", 1.0, false, "receiver 2 navigation signal"},
        {60, "SIM ON GROUND", "bool", 1.0, false, "on ground"},
        {61, "AIRSPEED INDICATED", "knots", 1.0, false, "indicated airspeed, knots"},
        {64, "AIRSPEED MACH", "mach", 20480.0, false, "Mach x 20480"},
        {65, "VERTICAL SPEED", "meters per second", 256.0, false, "vertical speed, 1/256 m/s"},
        {71, "PLANE LATITUDE", "degrees", 111130.555555, false, "latitude, metres north"},
        {72, "PLANE LONGITUDE", "degrees", 781875100000.0, false, "longitude, host angle units"},
        {73, "PLANE ALTITUDE", "meters", 1.0, false, "altitude, metres"},
        {74, "INDICATED ALTITUDE", "feet", 1.0, false, "indicated altitude, feet"},
        {77, "PLANE PITCH DEGREES", "degrees", 1.0, false, "pitch, degrees"},
        {78, "PLANE PITCH DEGREES", "degrees", 1.0, false, "pitch attitude, degrees"},
        {79, "PLANE BANK DEGREES", "degrees", 1.0, false, "bank, degrees"},
        {80, "PLANE BANK DEGREES", "degrees", 1.0, false, "bank angle, degrees"},
        {81, "PLANE HEADING DEGREES MAGNETIC", "degrees", 1.0, false, "magnetic heading, degrees"},
        {82, "MAGVAR", "degrees", 1.0, false, "magnetic variation, degrees"},
        {86, "PLANE HEADING DEGREES TRUE", "degrees", 1.0, false, "true heading, degrees"},
        {103, "AUTOPILOT MASTER", "bool", 1.0, false, "autopilot master"},
        {104, "AUTOPILOT WING LEVELER", "bool", 1.0, false, "wing leveler"},
        {105, "AUTOPILOT NAV1 LOCK", "bool", 1.0, false, "NAV hold"},
        {106, "AUTOPILOT HEADING LOCK", "bool", 1.0, false, "heading hold"},
        {107, "AUTOPILOT HEADING LOCK DIR", "degrees", 1.0, false, "heading bug, degrees"},
        {108, "AUTOPILOT ALTITUDE LOCK", "bool", 1.0, false, "altitude hold"},
        {109, "AUTOPILOT ALTITUDE LOCK VAR", "feet", 1.0, false, "altitude target, feet"},
        {111, "AUTOPILOT GLIDESLOPE HOLD", "bool", 1.0, false, "glideslope hold"},
        {112, "AUTOPILOT APPROACH HOLD", "bool", 1.0, false, "approach hold"},
        {115, "AUTOPILOT AIRSPEED HOLD", "bool", 1.0, false, "airspeed hold"},
        {120, "AUTOPILOT VERTICAL HOLD VAR", "feet per minute", 1.0, false, "vertical-speed target, ft/min"},
        {123, "AUTOPILOT THROTTLE ARM", "bool", 1.0, false, "autothrottle armed"},
        {124, "AUTOPILOT TAKEOFF POWER ACTIVE", "bool", 1.0, false, "take-off/go-around power"},
        {329, "FLAPS HANDLE POSITION", "number", 16384.0, false, "flaps, out of 16384"},
        {331, "GEAR POSITION", "number", 16384.0, false, "gear, out of 16384"},
        {332, "GEAR POSITION", "number", 16384.0, false, "gear extension, 16384 = extended"},
        {341, "AMBIENT TEMPERATURE", "celsius", 1.0, false, "outside air temperature, C"},
        {343, "AMBIENT WIND VELOCITY", "knots", 1.0, false, "wind speed, knots"},
        {344, "AMBIENT WIND DIRECTION", "degrees", 1.0, false, "wind direction, degrees true"},
        {351, "G FORCE", "number", 624.0, false, "load factor x 624"},
        {551, "VELOCITY BODY Z", "feet per second", 1.0, false, "forward speed, ft/s"},
        {557, "LOCAL TIME", "seconds", 1.0, false, "time of day, seconds"},
        {614, "PLANE ALT ABOVE GROUND", "meters", 1.0, false, "height above ground, metres"},
        {753, "INS POWER", "bool", 1.0, false, "INS power input"},
        {755, "HSI POWER", "bool", 1.0, false, "HSI power"},
        {831, "GPS FLAGS", "number", 1.0, true, "GPS flags; 4 = navigation valid"},
        {832, "GROUND VELOCITY", "meters per second", 1.0, false, "ground speed, m/s"},
        {835, "GPS WP DISTANCE", "meters", 1.0, false, "GPS distance to waypoint, metres"},
        {837, "GPS WP CROSS TRK", "meters", 1.0, false, "GPS cross-track error, metres"},
        {838, "GPS WP DESIRED TRACK", "radians", 1.0, false, "GPS desired track, radians"},
        {848, "GPS DRIVES NAV1", "bool", 1.0, false, "GPS drives receiver 1"},
        {882, "NAV GSI:2", "number", 1.0, false, "receiver 2 glideslope deviation"},
    };
    return kTokens;
}

// Linear search; an unlisted token gives nullptr, which callers turn into nullopt, false or an
// empty handle.
const TokenDef* find_token(std::int32_t token) {
    for (const auto& def : token_table()) {
        if (def.token == token) return &def;
    }
    return nullptr;
}

// Lowers both sides for each entry; where two tokens share a variable, the one listed first (331
// for "GEAR POSITION") is returned.
const TokenDef* find_token_by_variable(std::string_view variable) {
    const std::string wanted = lower(variable);
    for (const auto& def : token_table()) {
        if (lower(def.variable) == wanted) return &def;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------------

const std::string& Aircraft::key(std::string_view name, int index) {
    // Upper case, runs of spaces folded, index appended; built in a buffer kept for it, so that reading and
    // writing by name allocates nothing once the buffer has grown to the longest name.
    thread_local std::string out;
    // The buffer is reused on every call on this thread, so the returned reference is only good
    // until the next call to key; callers copy it (resolve) or use it at once (set, get).
    out.clear();
    bool space = false;
    for (char c : name) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            // A space is noted only after some text, and is written only before the next non-space
            // character, so leading and trailing spaces vanish and runs become one: "  plane  alt
            // " with index 2 becomes "PLANE ALT:2".
            space = !out.empty();
            continue;
        }
        if (space) out.push_back(' ');
        space = false;
        out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    // A name given as "NAME:2" already carries its index.
    if (index == 0) return out;
    char digits[16];
    const int n = std::snprintf(digits, sizeof digits, ":%d", index);
    // snprintf returns a negative number on error; clamping to zero then appends nothing.
    out.append(digits, static_cast<std::size_t>(std::max(0, n)));
    return out;
}

// Uses only the public set calls, so each of these variables is created and counted like any
// other.
Aircraft::Aircraft() {
    // A powered aircraft standing on the ground, autothrottle armed, both receivers tuned to nothing.
    set("SIM ON GROUND", 1);
    set("INS POWER", 1);
    set("HSI POWER", 1);
    set("AMBIENT TEMPERATURE", 0, "celsius", 15);
    set("AUTOPILOT NAV SELECTED", 1);
    set("AUTOPILOT MAX BANK", 0, "degrees", 25);
    set("AUTO COORDINATION", 1);
    set("AUTOPILOT THROTTLE ARM", 1);
    set("PLANE LATITUDE", 0, "degrees", 0.0);
    set("PLANE LONGITUDE", 0, "degrees", 0.0);
}

// A missing variable reads as 0. When units match ignoring case, the stored number is returned
// untouched; otherwise it goes through the base unit: 100 stored in "feet" read as "meters" gives
// 100 x 0.3048 = 30.48.
double Aircraft::get(std::string_view name, int index, std::string_view unit) const {
    const auto it = values_.find(key(name, index));
    if (it == values_.end()) return 0.0;
    const Stored& stored = it->second;
    if (same_ignoring_case(stored.unit, unit)) return stored.value;
    return from_base_unit(to_base_unit(stored.value, stored.unit), unit);
}

void Aircraft::set(std::string_view name, int index, std::string_view unit, double value) {
    const std::string& k = key(name, index);
    const auto it = values_.find(k);
    if (it == values_.end()) {
        // Counting each creation lets handles that found nothing learn that a retry might now
        // succeed (see find_entry).
        values_.emplace(k, Stored{value, std::string(unit), unit_id(unit)});
        ++created_;
        return;
    }
    // An existing variable is written in place: no allocation unless its unit grows longer.
    Stored& stored = it->second;
    stored.value = value;
    // Zeroing the tag, which no handle ever holds since tags start at 1, makes the next handle
    // write check and rewrite the unit rather than trust its own tag.
    stored.unit_tag = 0;
    if (stored.unit != unit) {
        stored.unit.assign(unit);
        stored.unit_id = unit_id(unit);
    } else if (stored.unit_id < 0) {
        stored.unit_id = unit_id(unit);
    }
}

// The key is copied because key's buffer is overwritten by the next call. A new unit string gets
// tag size + 1, so the first is 1, the next 2, and a tag names one exact unit spelling, unlike the
// case-insensitive unit id.
Aircraft::Handle Aircraft::resolve(std::string_view name, int index, std::string_view unit) {
    Handle h;
    h.key = key(name, index);
    h.unit = std::string(unit);
    h.unit_id = unit_id(unit);
    auto tag = unit_tags_.find(unit);
    if (tag == unit_tags_.end()) tag = unit_tags_.emplace(std::string(unit), static_cast<std::uint32_t>(unit_tags_.size() + 1)).first;
    h.unit_tag = tag->second;
    const auto it = values_.find(h.key);
    // May be null when the variable does not exist yet; find_entry and set fill it in later.
    h.entry = it == values_.end() ? nullptr : &it->second;
    return h;
}

// An unknown token gives a default Handle, which reads through get_converted as 0 when its entry
// cannot be found.
Aircraft::Handle Aircraft::resolve_token(std::int32_t token) {
    const TokenDef* def = find_token(token);
    if (def == nullptr) return Handle{};
    Handle h = resolve(def->variable, 0, def->unit);
    h.scale = def->scale;
    return h;
}

Aircraft::Stored* Aircraft::find_entry(const Handle& h) const {
    // The search runs again only when created_ has changed since this handle last looked, so
    // repeated reads of a variable that never appears cost a single comparison each.
    if (h.entry == nullptr && h.valid() && h.looked_at != created_) {
        // Not there at the last look: look again once variables have been created since (map nodes never
        // move, so once found it stays).
        h.looked_at = created_;
        const auto it = values_.find(h.key);
        if (it != values_.end()) h.entry = const_cast<Stored*>(&it->second);
    }
    return h.entry;
}

double Aircraft::get_converted(const Handle& h) const {
    const Stored* stored = find_entry(h);
    if (stored == nullptr) return 0.0;
    // An entry whose unit has no id is converted by name, the same arithmetic get uses.
    if (stored->unit_id < 0) return from_base_unit(to_base_unit(stored->value, stored->unit), h.unit) * h.scale;
    // The same unit id means the same unit ignoring case, so no conversion is needed, only the
    // token scale.
    if (stored->unit_id == h.unit_id) return stored->value * h.scale;
    // Factors are fetched only when the stored unit differs from the last one this handle
    // converted from; a variable kept in one unit costs the lookup once.
    if (stored->unit_id != h.converted_from) {
        // Kept for the next read in the same pair of units (get_at_hand makes it without a call).
        const auto& units = resolved_units();
        const UnitDef* f = units[static_cast<std::size_t>(stored->unit_id)].def;
        const UnitDef* t = units[static_cast<std::size_t>(h.unit_id)].def;
        h.converted_from = stored->unit_id;
        h.from_factor = f != nullptr;
        h.from_scale = f ? f->factor : 1.0;
        h.from_offset = f ? f->offset : 0.0;
        h.to_factor = t != nullptr;
        h.to_scale = t ? t->factor : 1.0;
        h.to_offset = t ? t->offset : 0.0;
    }
    // The handle's scale is applied after the unit conversion, as token_value does.
    return h.converted(stored->value) * h.scale;
}

void Aircraft::set(const Handle& h, double value) {
    if (!h.valid()) return;
    // Where the handle already holds the entry, find_entry is skipped entirely.
    Stored* stored = h.entry != nullptr ? h.entry : find_entry(h);
    if (stored == nullptr) {
        // try_emplace creates an entry with a default value only when the key is absent, and
        // counts it so other handles will look again.
        const auto [it, created] = values_.try_emplace(h.key);
        if (created) ++created_;
        stored = &it->second;
        h.entry = stored;
    }
    // Dividing by scale mirrors set_token: writing 16384 through the handle for token 332 (scale
    // 16384) stores 1.0.
    stored->value = value / h.scale;
    // Only a tag match skips the unit comparison; a write by name resets the tag to 0, so a
    // variable written by name and then by handle still gets its unit checked.
    if (stored->unit_tag == h.unit_tag) return;  // written last in this very unit
    // The unit string is copied only when the id or the exact spelling differs, so a steady stream
    // of writes in one unit allocates nothing.
    if (stored->unit_id != h.unit_id || stored->unit != h.unit) {
        stored->unit.assign(h.unit);
        stored->unit_id = h.unit_id;
    }
    stored->unit_tag = h.unit_tag;
}

// True even for a variable holding 0, unlike get, which cannot tell 0 from absent.
bool Aircraft::has(std::string_view name, int index) const { return values_.count(key(name, index)) != 0; }

std::optional<double> Aircraft::token_value(std::int32_t token) const {
    const TokenDef* def = find_token(token);
    if (def == nullptr) return std::nullopt;
    // Reads the variable in the token's unit and applies the scale: 0.8 stored in "mach" read as
    // token 64 gives 0.8 x 20480 = 16384.
    return get(def->variable, 0, def->unit) * def->scale;
}

// False for an unlisted token, and nothing is written then.
bool Aircraft::set_token(std::int32_t token, double value) {
    const TokenDef* def = find_token(token);
    if (def == nullptr) return false;
    set(def->variable, 0, def->unit, value / def->scale);
    return true;
}

// ---------------------------------------------------------------------------------------------------------

const std::vector<KeyEventDef>& key_event_table() {
    // Built once on first call; key_event_id and key_event_name search it linearly in both
    // directions.
    static const std::vector<KeyEventDef> kEvents{
        {65580, "AP_MASTER"},
        {65604, "THROTTLE_CUT"},
        {65695, "AXIS_AILERONS_SET"},
        {65696, "AXIS_RUDDER_SET"},
        {65706, "ELEVATOR_SET"},
        {65720, "RUDDER_LEFT"},
        {65721, "RUDDER_RIGHT"},
        {65805, "AP_LOC_HOLD_ON"},
        {65806, "AP_APR_HOLD_ON"},
        {65807, "AP_HDG_HOLD_ON"},
        {65808, "AP_ALT_HOLD_ON"},
        {65809, "AP_WING_LEVELER_ON"},
        {65811, "AP_NAV1_HOLD_ON"},
        {65813, "AP_LOC_HOLD_OFF"},
        {65814, "AP_APR_HOLD_OFF"},
        {65815, "AP_HDG_HOLD_OFF"},
        {65816, "AP_ALT_HOLD_OFF"},
        {65817, "AP_WING_LEVELER_OFF"},
        {65819, "AP_NAV1_HOLD_OFF"},
        {65860, "AUTO_THROTTLE_ARM"},
        {65861, "AUTO_THROTTLE_TO_GA"},
        {65891, "AP_AIRSPEED_OFF"},
        {65952, "AUTOCOORD_OFF"},
        {65953, "AUTOCOORD_ON"},
        {66036, "AP_VS_VAR_SET_ENGLISH"},
        {66042, "HEADING_BUG_SET"},
        {66094, "AUTO_THROTTLE_DISCONNECT"},
        {66124, "AP_ALT_VAR_SET_ENGLISH"},
        {66375, "TOGGLE_GPS_DRIVES_NAV1"},
        {66502, "AP_NAV_SELECT_SET"},
        {66901, "AP_MAX_BANK_INC"},
        {66902, "AP_MAX_BANK_DEC"},
    };
    return kEvents;
}

std::optional<std::uint32_t> key_event_id(std::string_view name) {
    // Upper-cased once, so "ap_master" and "AP_MASTER" both give 65580; table names must be stored
    // in upper case to be found.
    const std::string wanted = [&] {
        std::string s(name);
        for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    }();
    for (const auto& def : key_event_table()) {
        if (wanted == def.name) return def.id;
    }
    return std::nullopt;
}

const char* key_event_name(std::uint32_t id) {
    for (const auto& def : key_event_table()) {
        if (def.id == id) return def.name;
    }
    return nullptr;
}

const Aircraft::Handle& Aircraft::named(const char* name, const char* unit) {
    // The slot to start from is derived from the pointer's address, not from the text, and the
    // shift keeps its top 7 bits (0 to 127), then reduced modulo the number of entries. Two copies
    // of the same name at different addresses take separate slots.
    const auto first = static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(name) * 0x9E3779B97F4A7C15ull) >> 57);
    for (std::size_t i = 0; i < named_.entries.size(); ++i) {
        // Linear probing: each occupied slot is compared by pointer, and the first empty one is
        // claimed, so a name keeps its slot once taken.
        Named& n = named_.entries[(first + i) % named_.entries.size()];
        if (n.name == name && n.unit == unit) return n.handle;
        if (n.name == nullptr) {
            n.name = name;
            n.unit = unit;
            n.handle = resolve(name, 0, unit);
            return n.handle;
        }
    }
    // Never reached with the key events' few names; resolved again each time otherwise.
    static thread_local Handle spare;
    // Each call overwrites this one handle, so a reference returned from an earlier such call then
    // refers to the latest name.
    spare = resolve(name, 0, unit);
    return spare;
}

void apply_key_event(Aircraft& aircraft, std::uint32_t id, std::int32_t value) {
    // Every variable through its kept handle: the same reads and writes as by name.
    struct ByHandle {
        Aircraft& a;
        // Reads default to the "number" unit, as the panel's toggles and positions are stored.
        double get(const char* name, int = 0, const char* unit = "number") { return a.get(a.named(name, unit)); }
        void set(const char* name, double v) { a.set(a.named(name), v); }
        void set(const char* name, int, const char* unit, double v) { a.set(a.named(name, unit), v); }
    } a{aircraft};
    // Any non-zero value counts as on: a toggle turns 2 into 0 and 0 into 1.
    auto toggle = [&](const char* name) { a.set(name, a.get(name) != 0.0 ? 0.0 : 1.0); };
    // The NAV hold and the approach hold exclude each other; the heading hold may stay on beside either (the
    // NAV or approach hold is then armed, and the host drops the heading hold when it captures its beam).
    auto approach_off = [&] {
        a.set("AUTOPILOT LOCALIZER HOLD", 0);
        a.set("AUTOPILOT APPROACH HOLD", 0);
        a.set("AUTOPILOT GLIDESLOPE HOLD", 0);
    };
    switch (id) {
        case 65580: toggle("AUTOPILOT MASTER"); break;
        // Throttle to idle; on the ground the autobrake then brakes.
        case 65604: a.set("GENERAL ENG THROTTLE LEVER POSITION", 0); break;
        case 65695: a.set("AILERON POSITION", value); break;
        case 65696: a.set("RUDDER POSITION", value); break;
        case 65706: a.set("ELEVATOR POSITION", value); break;
        // Steps of 1024 clamped to the ±16383 range: from 16000, RUDDER_RIGHT gives 17024, clamped
        // to 16383.
        case 65720: a.set("RUDDER POSITION", std::max(-16383.0, a.get("RUDDER POSITION") - 1024.0)); break;
        case 65721: a.set("RUDDER POSITION", std::min(16383.0, a.get("RUDDER POSITION") + 1024.0)); break;
        // The simulator reports its localizer hold as an approach hold without the glideslope, and its
        // approach hold as approach and glideslope holds together.
        case 65805:
            // Localizer and approach holds set with the glideslope hold cleared, and the NAV hold
            // dropped, since it excludes the approach hold.
            a.set("AUTOPILOT LOCALIZER HOLD", 1);
            a.set("AUTOPILOT APPROACH HOLD", 1);
            a.set("AUTOPILOT GLIDESLOPE HOLD", 0);
            a.set("AUTOPILOT NAV1 LOCK", 0);
            break;
        case 65806:
            a.set("AUTOPILOT LOCALIZER HOLD", 0);
            a.set("AUTOPILOT APPROACH HOLD", 1);
            a.set("AUTOPILOT GLIDESLOPE HOLD", 1);
            a.set("AUTOPILOT NAV1 LOCK", 0);
            break;
        case 65807: a.set("AUTOPILOT HEADING LOCK", 1); break;
        case 65808: a.set("AUTOPILOT ALTITUDE LOCK", 1); break;
        case 65809: a.set("AUTOPILOT WING LEVELER", 1); break;
        case 65811:
            // Clears all three approach variables before arming the NAV hold, keeping the two
            // modes exclusive.
            approach_off();
            a.set("AUTOPILOT NAV1 LOCK", 1);
            break;
        case 65813:
        case 65814: approach_off(); break;
        case 65815: a.set("AUTOPILOT HEADING LOCK", 0); break;
        case 65816: a.set("AUTOPILOT ALTITUDE LOCK", 0); break;
        case 65817: a.set("AUTOPILOT WING LEVELER", 0); break;
        case 65819: a.set("AUTOPILOT NAV1 LOCK", 0); break;
        case 65860: toggle("AUTOPILOT THROTTLE ARM"); break;
        case 65861: toggle("AUTOPILOT TAKEOFF POWER ACTIVE"); break;
        case 65891:
        case 66094: a.set("AUTOPILOT AIRSPEED HOLD", 0); break;
        case 65952: a.set("AUTO COORDINATION", 0); break;
        case 65953: a.set("AUTO COORDINATION", 1); break;
        case 66036: a.set("AUTOPILOT VERTICAL HOLD VAR", 0, "feet per minute", value); break;
        case 66042: a.set("AUTOPILOT HEADING LOCK DIR", 0, "degrees", degrees_normalised(value)); break;
        case 66124: a.set("AUTOPILOT ALTITUDE LOCK VAR", 0, "feet", value); break;
        case 66375: toggle("GPS DRIVES NAV1"); break;
        case 66502:
            // Only receivers 1 and 2 exist; any other value leaves the selection as it was.
            if (value == 1 || value == 2) a.set("AUTOPILOT NAV SELECTED", value);
            break;
        // Steps of 5 degrees held between 5 and 30: from the default 25, two increments give 30
        // and then 30 again.
        case 66901: a.set("AUTOPILOT MAX BANK", 0, "degrees", std::min(30.0, a.get("AUTOPILOT MAX BANK", 0, "degrees") + 5.0)); break;
        case 66902: a.set("AUTOPILOT MAX BANK", 0, "degrees", std::max(5.0, a.get("AUTOPILOT MAX BANK", 0, "degrees") - 5.0)); break;
        // Ids without a case here change nothing.
        default: break;
    }
}

}  // namespace sim
