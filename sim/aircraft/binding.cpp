/*
 * Ties the aircraft model to the host's variable store through a fixed table of variable names and
 * units, one entry per Slot enumerator. bind resolves every entry to a handle once, and get and
 * put then reach a variable by indexing those handles with its slot. initial_state and trim seed
 * the model and the controls from the host. Each step, read fills Inputs and Tuning and publish
 * writes the state, the yoke, the receivers and the GPS back. bind must run before any other
 * member, since they all dereference aircraft_ and handles_. select_guidance picks the GPS or one
 * receiver as the autopilot's guidance.
 */
#include "sim/aircraft/binding.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace sim::aircraft {

namespace {

// Every variable the model reads or writes, with the unit it is read or written in.
enum Slot : int {
    // Read.
    kMaster, kWingLeveler, kHeadingHold, kNavHold, kApproachHold, kGlideslopeHold, kAltitudeHold, kAirspeedHold,
    kTakeoffPower, kAutoCoordination, kHeadingBug, kAltitudeTarget, kVsTarget, kAirspeedTarget, kMaxBank,
    kNavSelected, kGpsDrivesNav1, kAileron, kRudder, kElevator, kThrottle, kMagvar, kWindDirection, kWindSpeed,
    kFrequency1, kFrequency2, kObs1, kObs2,
    // Published.
    kLatitude, kLongitude, kAltitude, kIndicatedAltitude, kRadioHeight, kPitch, kBank, kHeadingTrue,
    kHeadingMagnetic, kIas, kTas, kMach, kVerticalSpeed, kGForce, kBodyZ, kGroundVelocity, kOnGround, kFlaps,
    kGear, kGearHandle, kYokeXMisspelt, kYokeX, kYokeY, kGpsMagneticTrack, kGpsTrueTrack, kGroundAltitude,
    kHasNav1, kHasNav2, kCdi1, kCdi2, kGsi1, kGsi2, kGsFlag1, kGsFlag2, kToFrom1, kToFrom2, kDme1, kDme2,
    kDmeSpeed1, kDmeSpeed2, kRadial1, kRadial2, kRadialError1, kRadialError2, kGsError1, kGsError2,
    kLocalizer1, kLocalizer2, kNavMagvar1, kNavMagvar2, kHasLocalizer1, kHasLocalizer2, kHasGlideslope1,
    kHasGlideslope2, kGpsFlags, kGpsDistance, kGpsCrossTrack, kGpsDesiredTrack,
    // Sizes kSlots and handles_; get and put index handles_ by an enumerator's value, so every
    // receiver-1 slot is followed directly by its receiver-2 slot, which publish's loop relies on.
    kSlotCount
};

// The name and unit handed to Aircraft::resolve for one slot.
struct SlotDef {
    const char* name;
    const char* unit;
};

// Entries are positional: the entry at index i belongs to the Slot whose value is i, so a new slot
// needs its entry at the same place in this table.
constexpr std::array<SlotDef, kSlotCount> kSlots{{
    {"AUTOPILOT MASTER", "bool"}, {"AUTOPILOT WING LEVELER", "bool"}, {"AUTOPILOT HEADING LOCK", "bool"},
    {"AUTOPILOT NAV1 LOCK", "bool"}, {"AUTOPILOT APPROACH HOLD", "bool"}, {"AUTOPILOT GLIDESLOPE HOLD", "bool"},
    {"AUTOPILOT ALTITUDE LOCK", "bool"}, {"AUTOPILOT AIRSPEED HOLD", "bool"}, {"AUTOPILOT TAKEOFF POWER ACTIVE", "bool"},
    {"AUTO COORDINATION", "bool"}, {"AUTOPILOT HEADING LOCK DIR", "degrees"}, {"AUTOPILOT ALTITUDE LOCK VAR", "feet"},
    {"AUTOPILOT VERTICAL HOLD VAR", "feet per minute"}, {"AUTOPILOT AIRSPEED HOLD VAR", "knots"},
    {"AUTOPILOT MAX BANK", "degrees"}, {"AUTOPILOT NAV SELECTED", "number"}, {"GPS DRIVES NAV1", "bool"},
    {"AILERON POSITION", "number"}, {"RUDDER POSITION", "number"}, {"ELEVATOR POSITION", "number"},
    {"GENERAL ENG THROTTLE LEVER POSITION", "percent"}, {"MAGVAR", "degrees"}, {"AMBIENT WIND DIRECTION", "degrees"},
    {"AMBIENT WIND VELOCITY", "knots"}, {"NAV ACTIVE FREQUENCY:1", "number"}, {"NAV ACTIVE FREQUENCY:2", "number"},
    {"NAV OBS:1", "degrees"}, {"NAV OBS:2", "degrees"},

    {"PLANE LATITUDE", "degrees"}, {"PLANE LONGITUDE", "degrees"}, {"PLANE ALTITUDE", "meters"},
    {"INDICATED ALTITUDE", "feet"}, {"PLANE ALT ABOVE GROUND", "meters"}, {"PLANE PITCH DEGREES", "degrees"},
    {"PLANE BANK DEGREES", "degrees"}, {"PLANE HEADING DEGREES TRUE", "degrees"},
    {"PLANE HEADING DEGREES MAGNETIC", "degrees"}, {"AIRSPEED INDICATED", "knots"}, {"AIRSPEED TRUE", "knots"},
    {"AIRSPEED MACH", "mach"}, {"VERTICAL SPEED", "meters per second"}, {"G FORCE", "number"},
    {"VELOCITY BODY Z", "feet per second"}, {"GROUND VELOCITY", "meters per second"}, {"SIM ON GROUND", "bool"},
    {"FLAPS HANDLE POSITION", "number"}, {"GEAR POSITION", "number"}, {"GEAR HANDLE POSITION", "bool"},
    // The simulator's own spelling, which the cockpit reads, and the plain one.
    {"YOKE X INIDICATOR", "number"}, {"YOKE X INDICATOR", "number"}, {"YOKE Y INDICATOR", "number"},
    {"GPS GROUND MAGNETIC TRACK", "degrees"}, {"GPS GROUND TRUE TRACK", "degrees"}, {"GROUND ALTITUDE", "meters"},
    {"NAV HAS NAV:1", "bool"}, {"NAV HAS NAV:2", "bool"}, {"NAV CDI:1", "number"}, {"NAV CDI:2", "number"},
    {"NAV GSI:1", "number"}, {"NAV GSI:2", "number"}, {"NAV GS FLAG:1", "number"}, {"NAV GS FLAG:2", "number"},
    {"NAV TOFROM:1", "number"}, {"NAV TOFROM:2", "number"}, {"NAV DME:1", "nautical miles"},
    {"NAV DME:2", "nautical miles"}, {"NAV DMESPEED:1", "knots"}, {"NAV DMESPEED:2", "knots"},
    {"NAV RADIAL:1", "degrees"}, {"NAV RADIAL:2", "degrees"}, {"NAV RADIAL ERROR:1", "degrees"},
    {"NAV RADIAL ERROR:2", "degrees"}, {"NAV GLIDE SLOPE ERROR:1", "degrees"}, {"NAV GLIDE SLOPE ERROR:2", "degrees"},
    {"NAV LOCALIZER:1", "degrees"}, {"NAV LOCALIZER:2", "degrees"}, {"NAV MAGVAR:1", "degrees"},
    {"NAV MAGVAR:2", "degrees"}, {"NAV HAS LOCALIZER:1", "bool"}, {"NAV HAS LOCALIZER:2", "bool"},
    {"NAV HAS GLIDE SLOPE:1", "bool"}, {"NAV HAS GLIDE SLOPE:2", "bool"}, {"GPS FLAGS", "number"},
    {"GPS WP DISTANCE", "meters"}, {"GPS WP CROSS TRK", "meters"}, {"GPS WP DESIRED TRACK", "radians"},
}};

// The bit of GPS FLAGS that publish sets while the GPS reading is valid and clears otherwise.
constexpr int kGpsNavValid = 4;

// fmod keeps the sign, so -30 becomes 330 after the add. A tiny negative such as -1e-14 plus 360
// rounds to exactly 360.0, which the last line returns as 0.
double wrap360(double a) {
    a = std::fmod(a, 360.0);
    if (a < 0.0) a += 360.0;
    return a >= 360.0 ? 0.0 : a;
}

}  // namespace

// Names come out in slot order and view string literals, so the views never dangle.
std::vector<std::string_view> model_variables() {
    std::vector<std::string_view> out;
    for (const SlotDef& def : kSlots) out.emplace_back(def.name);
    return out;
}

// Clearing first makes a second bind replace every handle rather than append; handles_[i] always
// matches kSlots[i].
void Binding::bind(Aircraft& aircraft) {
    aircraft_ = &aircraft;
    handles_.clear();
    handles_.reserve(kSlotCount);
    for (const SlotDef& def : kSlots) handles_.push_back(aircraft.resolve(def.name, 0, def.unit));
}

// The slot must be below kSlotCount and bind must have run, because the pointer and the vector are
// used unchecked.
double Binding::get(int slot) const { return aircraft_->get(handles_[static_cast<std::size_t>(slot)]); }
void Binding::put(int slot, double value) { aircraft_->set(handles_[static_cast<std::size_t>(slot)], value); }

// Converts the host's units and signs into the model's. Airspeed goes from indicated knots to true
// m/s, and both attitude angles are negated.
State Binding::initial_state() const {
    State s;
    const Aircraft& a = *aircraft_;
    s.latitude = get(kLatitude);
    s.longitude = get(kLongitude);
    s.altitude_m = get(kAltitude);
    s.heading_true = wrap360(get(kHeadingTrue));
    s.bank_right_deg = -get(kBank);
    s.pitch_up_deg = -get(kPitch);
    s.on_ground = on(kOnGround);
    // At sea level the density ratio is 1, so 100 kt indicated gives 100 * kKnot m/s true.
    s.tas_m_s = true_from_indicated(get(kIas) * kKnot, s.altitude_m);
    // A zero or negative airspeed falls back on the ground velocity.
    if (s.tas_m_s <= 0.0) s.tas_m_s = get(kGroundVelocity);
    if (!s.on_ground && s.tas_m_s > 0.0) {
        // The clamp at ±0.5 limits the path angle to asin(0.5), 30 degrees, the model's own limit.
        // For example, 5 m/s climbing at 100 m/s gives about 2.9 degrees. On the ground gamma
        // stays at its default.
        s.gamma_rad = std::asin(std::clamp(get(kVerticalSpeed) / s.tas_m_s, -0.5, 0.5));
    }
    s.ground_speed_m_s = get(kGroundVelocity);
    s.track_true = s.heading_true;
    s.flaps = s.flaps_command = std::clamp(get(kFlaps), 0.0, 1.0);
    // Without a gear variable in the host, the gear is assumed down on the ground and up in the
    // air.
    s.gear = s.gear_command = a.has("GEAR POSITION") ? std::clamp(get(kGear), 0.0, 1.0) : (s.on_ground ? 1.0 : 0.0);
    // The host throttle is a percent, so 75 becomes 0.75.
    s.throttle = std::clamp(get(kThrottle) / 100.0, 0.0, 1.0);
    return s;
}

// Without force, only controls the host does not already hold are written, so values a script set
// survive switch-on. level_elevator takes knots while level_throttle takes m/s.
void Binding::trim(const State& s, bool force) {
    Aircraft& a = *aircraft_;
    const double ias = indicated_from_true(s.tas_m_s, s.altitude_m);
    // On the ground, the elevator and the throttle are set to zero.
    if (force || !a.has(kSlots[kElevator].name)) put(kElevator, s.on_ground ? 0.0 : level_elevator(ias / kKnot, s.gear, s.flaps));
    if (force || !a.has(kSlots[kThrottle].name)) put(kThrottle, s.on_ground ? 0.0 : level_throttle(ias, s.gear, s.flaps) * 100.0);
    if (force || !a.has(kSlots[kAirspeedTarget].name)) put(kAirspeedTarget, ias / kKnot);
}

// Switches count as on when their value is nonzero.
void Binding::read(Inputs& in, Tuning& tuning) const {
    in.master = on(kMaster);
    in.wing_leveler = on(kWingLeveler);
    in.heading_hold = on(kHeadingHold);
    in.nav_hold = on(kNavHold);
    in.approach_hold = on(kApproachHold);
    in.glideslope_hold = on(kGlideslopeHold);
    in.altitude_hold = on(kAltitudeHold);
    in.airspeed_hold = on(kAirspeedHold);
    // A negative value counts as off here, unlike the switches.
    in.takeoff_power = get(kTakeoffPower) > 0.0;
    in.auto_coordination = on(kAutoCoordination);
    in.heading_bug_mag = get(kHeadingBug);
    in.altitude_target_ft = get(kAltitudeTarget);
    in.vs_target_fpm = get(kVsTarget);
    in.airspeed_target_kt = get(kAirspeedTarget);
    in.max_bank_deg = get(kMaxBank);
    // Only exactly 2 selects receiver 2; 0, 1 or any other value selects receiver 1.
    in.nav_selected = get(kNavSelected) == 2.0 ? 2 : 1;
    in.gps_drives_nav1 = on(kGpsDrivesNav1);
    in.aileron = get(kAileron);
    in.rudder = get(kRudder);
    in.elevator = get(kElevator);
    // Not clamped here; step clamps the fraction.
    in.throttle = get(kThrottle) / 100.0;
    in.magvar = get(kMagvar);
    in.wind_from_deg = get(kWindDirection);
    in.wind_kt = get(kWindSpeed);
    // MHz values become the integer codes the radios compare.
    tuning.frequency[0] = radio::frequency_code(get(kFrequency1));
    tuning.frequency[1] = radio::frequency_code(get(kFrequency2));
    tuning.obs_mag[0] = get(kObs1);
    tuning.obs_mag[1] = get(kObs2);
}

// Hold changes are written first, so the model's mode switches reach the host in the same step.
void Binding::publish(const State& s, const Inputs& in, const Yoke& yoke, const radio::Radios& radios, const HoldChanges& changes) {
        if (changes.heading_hold_off) put(kHeadingHold, 0.0);
    if (changes.altitude_hold_off) put(kAltitudeHold, 0.0);

    put(kLatitude, s.latitude);
    put(kLongitude, s.longitude);
    put(kAltitude, s.altitude_m);
    // The indicated altitude is the true altitude in feet, with no pressure correction.
    put(kIndicatedAltitude, s.altitude_m / kFoot);
    put(kRadioHeight, s.altitude_m - s.ground_elevation_m);
    put(kGroundAltitude, s.ground_elevation_m);
    // The host's attitude signs: nose down and left wing down positive.
    put(kPitch, -s.pitch_up_deg);
    put(kBank, -s.bank_right_deg);
    put(kHeadingTrue, s.heading_true);
    // The magnetic heading is the true heading minus MAGVAR. For example, true 5 with magvar 10
    // wraps to 355.
    put(kHeadingMagnetic, wrap360(s.heading_true - in.magvar));
    const double ias = indicated_from_true(s.tas_m_s, s.altitude_m);
    put(kIas, ias / kKnot);
    put(kTas, s.tas_m_s / kKnot);
    put(kMach, mach(s.tas_m_s, s.altitude_m));
    put(kVerticalSpeed, s.vs_m_s);
    put(kGForce, s.load_factor);
    // The body Z velocity is taken as the whole true airspeed, in feet per second.
    put(kBodyZ, s.tas_m_s / kFoot);
    put(kGroundVelocity, s.ground_speed_m_s);
    put(kOnGround, s.on_ground ? 1.0 : 0.0);
    put(kFlaps, s.flaps);
    put(kGear, s.gear);
    // A gear command above 0.5 reads as the handle down.
    put(kGearHandle, s.gear_command > 0.5 ? 1.0 : 0.0);
    put(kGpsTrueTrack, s.track_true);
    put(kGpsMagneticTrack, wrap360(s.track_true - in.magvar));
    // The throttle is written back only while take-off power or the autothrottle moves it;
    // otherwise it stays the crew's input.
    if (in.takeoff_power || in.airspeed_hold) put(kThrottle, s.throttle * 100.0);

    // The yoke shows the aileron position (right positive) and the crew's own hand.
    const double yoke_x = std::clamp(-in.aileron / kFullControl + yoke.x, -1.0, 1.0);
    // Both spellings get the same value.
    put(kYokeXMisspelt, yoke_x);
    put(kYokeX, yoke_x);
    put(kYokeY, std::clamp(yoke.y, -1.0, 1.0));

    for (int n = 0; n < 2; ++n) {
        const radio::Reading& r = radios.receiver(n + 1);
        // Offsets a receiver-1 slot by n to reach receiver 2.
        const auto slot = [n](Slot first) { return static_cast<Slot>(first + n); };
        put(slot(kHasNav1), r.has_nav ? 1.0 : 0.0);
        put(slot(kCdi1), r.cdi);
        put(slot(kGsi1), r.gsi);
        // The glideslope flag and the has-glideslope variable both come from has_glideslope.
        put(slot(kGsFlag1), r.has_glideslope ? 1.0 : 0.0);
        put(slot(kToFrom1), r.to_from);
        put(slot(kDme1), r.dme_nm);
        put(slot(kDmeSpeed1), radios.dme_speed_kt(n + 1));
        put(slot(kRadial1), r.radial_mag);
        put(slot(kRadialError1), r.radial_error);
        put(slot(kGsError1), r.glideslope_error);
        put(slot(kLocalizer1), r.localizer_true);
        put(slot(kNavMagvar1), r.magvar_west);
        put(slot(kHasLocalizer1), r.is_localizer ? 1.0 : 0.0);
        put(slot(kHasGlideslope1), r.has_glideslope ? 1.0 : 0.0);
    }

    const radio::GpsReading& g = radios.gps();
    // The other flag bits stay as a script set them; a value that is no 32-bit integer counts as none.
    const double raw = get(kGpsFlags);
    // The raw value is truncated toward zero. For example, 5.0 with an invalid reading becomes 5 &
    // ~4 = 1; NaN or 3e9 counts as 0.
    const std::int64_t flags = std::isfinite(raw) && std::fabs(raw) < 2147483648.0 ? static_cast<std::int64_t>(raw) : 0;
    put(kGpsFlags, static_cast<double>(g.valid ? (flags | kGpsNavValid) : (flags & ~static_cast<std::int64_t>(kGpsNavValid))));
    // Distance, cross-track and desired track read zero while the GPS is invalid.
    put(kGpsDistance, g.valid ? g.distance_m : 0.0);
    put(kGpsCrossTrack, g.valid ? g.cross_track_m : 0.0);
    // True becomes magnetic and then radians. A true 10 with magvar 20 gives 350 degrees, about
    // 6.11 rad.
    put(kGpsDesiredTrack, g.valid ? wrap360(g.desired_track_true - in.magvar) * std::numbers::pi / 180.0 : 0.0);
}

// An altitude at or below ground_m is raised to it and counts as on the ground. For example, 100
// over ground at 120 gives altitude 120 and a radio height of 0.
void Binding::place(double latitude, double longitude, double altitude_m, double heading_true, double ias_kt, double ground_m) {
    Aircraft& a = *aircraft_;
    const bool on_ground = altitude_m <= ground_m;
    const double alt = std::max(altitude_m, ground_m);
    put(kLatitude, latitude);
    put(kLongitude, longitude);
    put(kAltitude, alt);
    put(kIndicatedAltitude, alt / kFoot);
    put(kRadioHeight, alt - ground_m);
    put(kHeadingTrue, wrap360(heading_true));
    // Uses the MAGVAR the host holds now.
    put(kHeadingMagnetic, wrap360(heading_true - get(kMagvar)));
    put(kIas, ias_kt);
    put(kVerticalSpeed, 0.0);
    put(kPitch, 0.0);
    put(kBank, 0.0);
    put(kOnGround, on_ground ? 1.0 : 0.0);
    // Gear is written only when the host lacks the variable, mirroring initial_state's fallback.
    if (!a.has(kSlots[kGear].name)) put(kGear, on_ground ? 1.0 : 0.0);
}

// Writes by name on each call, not through the bound handles.
void Binding::set_power(bool powered) {
    aircraft_->set("INS POWER", 0, "bool", powered ? 1.0 : 0.0);
    aircraft_->set("HSI POWER", 0, "bool", powered ? 1.0 : 0.0);
}

void Binding::set_frequency(int receiver, double mhz, bool set_obs, double obs_mag) {
    // Any receiver other than 2 means receiver 1.
    const int i = receiver == 2 ? 1 : 0;
    put(static_cast<Slot>(kFrequency1 + i), static_cast<double>(radio::frequency_code(mhz)));
    if (set_obs) put(static_cast<Slot>(kObs1 + i), wrap360(obs_mag));
}

// The GPS wins when receiver 2 is not selected and it drives receiver 1. It then gives lateral
// guidance only while valid, and never a glideslope, since those fields keep their defaults.
Guidance select_guidance(const Inputs& in, const radio::Radios& radios) {
    Guidance g;
    if (in.nav_selected != 2 && in.gps_drives_nav1) {
        const radio::GpsReading& gps = radios.gps();
        g.lateral = gps.valid;
        g.course_true = gps.desired_track_true;
        g.cross_track_m = gps.cross_track_m;
        // A degree of capture error for every tenth of a mile off the leg.
        g.capture_error = gps.cross_track_m / 185.2;
        return g;
    }
    // read limits nav_selected to 1 or 2.
    const radio::Reading& r = radios.receiver(in.nav_selected);
    g.lateral = r.has_nav;
    g.localizer = r.is_localizer;
    g.course_true = r.course_true;
    g.cross_track_m = r.cross_track_m;
    g.capture_error = r.radial_error;
    g.glideslope = r.has_glideslope;
    g.glide_path_height_m = r.glide_path_height_m;
    g.glideslope_deg = r.glideslope_deg;
    g.glideslope_error = r.glideslope_error;
    return g;
}

}  // namespace sim::aircraft
