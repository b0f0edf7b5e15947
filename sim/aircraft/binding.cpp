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
    kSlotCount
};

struct SlotDef {
    const char* name;
    const char* unit;
};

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

constexpr int kGpsNavValid = 4;

double wrap360(double a) {
    a = std::fmod(a, 360.0);
    if (a < 0.0) a += 360.0;
    return a >= 360.0 ? 0.0 : a;
}

double get(const Aircraft& a, Slot slot) { return a.get(kSlots[slot].name, 0, kSlots[slot].unit); }
void put(Aircraft& a, Slot slot, double value) { a.set(kSlots[slot].name, 0, kSlots[slot].unit, value); }
bool on(const Aircraft& a, Slot slot) { return get(a, slot) != 0.0; }

}  // namespace

void Binding::bind(Aircraft& aircraft) { aircraft_ = &aircraft; }

State Binding::initial_state() const {
    State s;
    const Aircraft& a = *aircraft_;
    s.latitude = get(a, kLatitude);
    s.longitude = get(a, kLongitude);
    s.altitude_m = get(a, kAltitude);
    s.heading_true = wrap360(get(a, kHeadingTrue));
    s.bank_right_deg = -get(a, kBank);
    s.pitch_up_deg = -get(a, kPitch);
    s.on_ground = on(a, kOnGround);
    s.tas_m_s = true_from_indicated(get(a, kIas) * kKnot, s.altitude_m);
    if (s.tas_m_s <= 0.0) s.tas_m_s = get(a, kGroundVelocity);
    if (!s.on_ground && s.tas_m_s > 0.0) {
        s.gamma_rad = std::asin(std::clamp(get(a, kVerticalSpeed) / s.tas_m_s, -0.5, 0.5));
    }
    s.ground_speed_m_s = get(a, kGroundVelocity);
    s.track_true = s.heading_true;
    s.flaps = s.flaps_command = std::clamp(get(a, kFlaps), 0.0, 1.0);
    s.gear = s.gear_command = a.has("GEAR POSITION") ? std::clamp(get(a, kGear), 0.0, 1.0) : (s.on_ground ? 1.0 : 0.0);
    s.throttle = std::clamp(get(a, kThrottle) / 100.0, 0.0, 1.0);
    return s;
}

void Binding::trim(const State& s, bool force) {
    Aircraft& a = *aircraft_;
    const double ias = indicated_from_true(s.tas_m_s, s.altitude_m);
    if (force || !a.has(kSlots[kElevator].name)) put(a, kElevator, s.on_ground ? 0.0 : level_elevator(ias / kKnot, s.gear, s.flaps));
    if (force || !a.has(kSlots[kThrottle].name)) put(a, kThrottle, s.on_ground ? 0.0 : level_throttle(ias, s.gear, s.flaps) * 100.0);
    if (force || !a.has(kSlots[kAirspeedTarget].name)) put(a, kAirspeedTarget, ias / kKnot);
}

void Binding::read(Inputs& in, Tuning& tuning) const {
    const Aircraft& a = *aircraft_;
    in.master = on(a, kMaster);
    in.wing_leveler = on(a, kWingLeveler);
    in.heading_hold = on(a, kHeadingHold);
    in.nav_hold = on(a, kNavHold);
    in.approach_hold = on(a, kApproachHold);
    in.glideslope_hold = on(a, kGlideslopeHold);
    in.altitude_hold = on(a, kAltitudeHold);
    in.airspeed_hold = on(a, kAirspeedHold);
    in.takeoff_power = get(a, kTakeoffPower) > 0.0;
    in.auto_coordination = on(a, kAutoCoordination);
    in.heading_bug_mag = get(a, kHeadingBug);
    in.altitude_target_ft = get(a, kAltitudeTarget);
    in.vs_target_fpm = get(a, kVsTarget);
    in.airspeed_target_kt = get(a, kAirspeedTarget);
    in.max_bank_deg = get(a, kMaxBank);
    in.nav_selected = get(a, kNavSelected) == 2.0 ? 2 : 1;
    in.gps_drives_nav1 = on(a, kGpsDrivesNav1);
    in.aileron = get(a, kAileron);
    in.rudder = get(a, kRudder);
    in.elevator = get(a, kElevator);
    in.throttle = get(a, kThrottle) / 100.0;
    in.magvar = get(a, kMagvar);
    in.wind_from_deg = get(a, kWindDirection);
    in.wind_kt = get(a, kWindSpeed);
    tuning.frequency[0] = radio::frequency_code(get(a, kFrequency1));
    tuning.frequency[1] = radio::frequency_code(get(a, kFrequency2));
    tuning.obs_mag[0] = get(a, kObs1);
    tuning.obs_mag[1] = get(a, kObs2);
}

void Binding::publish(const State& s, const Inputs& in, const Yoke& yoke, const radio::Radios& radios, const HoldChanges& changes) {
    Aircraft& a = *aircraft_;
    if (changes.heading_hold_off) put(a, kHeadingHold, 0.0);
    if (changes.altitude_hold_off) put(a, kAltitudeHold, 0.0);

    put(a, kLatitude, s.latitude);
    put(a, kLongitude, s.longitude);
    put(a, kAltitude, s.altitude_m);
    put(a, kIndicatedAltitude, s.altitude_m / kFoot);
    put(a, kRadioHeight, s.altitude_m - s.ground_elevation_m);
    put(a, kGroundAltitude, s.ground_elevation_m);
    // The host's attitude signs: nose down and left wing down positive.
    put(a, kPitch, -s.pitch_up_deg);
    put(a, kBank, -s.bank_right_deg);
    put(a, kHeadingTrue, s.heading_true);
    put(a, kHeadingMagnetic, wrap360(s.heading_true - in.magvar));
    const double ias = indicated_from_true(s.tas_m_s, s.altitude_m);
    put(a, kIas, ias / kKnot);
    put(a, kTas, s.tas_m_s / kKnot);
    put(a, kMach, mach(s.tas_m_s, s.altitude_m));
    put(a, kVerticalSpeed, s.vs_m_s);
    put(a, kGForce, s.load_factor);
    put(a, kBodyZ, s.tas_m_s / kFoot);
    put(a, kGroundVelocity, s.ground_speed_m_s);
    put(a, kOnGround, s.on_ground ? 1.0 : 0.0);
    put(a, kFlaps, s.flaps);
    put(a, kGear, s.gear);
    put(a, kGearHandle, s.gear_command > 0.5 ? 1.0 : 0.0);
    put(a, kGpsTrueTrack, s.track_true);
    put(a, kGpsMagneticTrack, wrap360(s.track_true - in.magvar));
    if (in.takeoff_power || in.airspeed_hold) put(a, kThrottle, s.throttle * 100.0);

    // The yoke shows the aileron position (right positive) and the crew's own hand.
    const double yoke_x = std::clamp(-in.aileron / kFullControl + yoke.x, -1.0, 1.0);
    put(a, kYokeXMisspelt, yoke_x);
    put(a, kYokeX, yoke_x);
    put(a, kYokeY, std::clamp(yoke.y, -1.0, 1.0));

    for (int n = 0; n < 2; ++n) {
        const radio::Reading& r = radios.receiver(n + 1);
        const auto slot = [n](Slot first) { return static_cast<Slot>(first + n); };
        put(a, slot(kHasNav1), r.has_nav ? 1.0 : 0.0);
        put(a, slot(kCdi1), r.cdi);
        put(a, slot(kGsi1), r.gsi);
        put(a, slot(kGsFlag1), r.has_glideslope ? 1.0 : 0.0);
        put(a, slot(kToFrom1), r.to_from);
        put(a, slot(kDme1), r.dme_nm);
        put(a, slot(kDmeSpeed1), radios.dme_speed_kt(n + 1));
        put(a, slot(kRadial1), r.radial_mag);
        put(a, slot(kRadialError1), r.radial_error);
        put(a, slot(kGsError1), r.glideslope_error);
        put(a, slot(kLocalizer1), r.localizer_true);
        put(a, slot(kNavMagvar1), r.magvar_west);
        put(a, slot(kHasLocalizer1), r.is_localizer ? 1.0 : 0.0);
        put(a, slot(kHasGlideslope1), r.has_glideslope ? 1.0 : 0.0);
    }

    const radio::GpsReading& g = radios.gps();
    const auto flags = static_cast<std::int64_t>(get(a, kGpsFlags));
    put(a, kGpsFlags, static_cast<double>(g.valid ? (flags | kGpsNavValid) : (flags & ~static_cast<std::int64_t>(kGpsNavValid))));
    put(a, kGpsDistance, g.valid ? g.distance_m : 0.0);
    put(a, kGpsCrossTrack, g.valid ? g.cross_track_m : 0.0);
    put(a, kGpsDesiredTrack, g.valid ? wrap360(g.desired_track_true - in.magvar) * std::numbers::pi / 180.0 : 0.0);
}

void Binding::place(double latitude, double longitude, double altitude_m, double heading_true, double ias_kt, double ground_m) {
    Aircraft& a = *aircraft_;
    const bool on_ground = altitude_m <= ground_m;
    const double alt = std::max(altitude_m, ground_m);
    put(a, kLatitude, latitude);
    put(a, kLongitude, longitude);
    put(a, kAltitude, alt);
    put(a, kIndicatedAltitude, alt / kFoot);
    put(a, kRadioHeight, alt - ground_m);
    put(a, kHeadingTrue, wrap360(heading_true));
    put(a, kHeadingMagnetic, wrap360(heading_true - get(a, kMagvar)));
    put(a, kIas, ias_kt);
    put(a, kVerticalSpeed, 0.0);
    put(a, kPitch, 0.0);
    put(a, kBank, 0.0);
    put(a, kOnGround, on_ground ? 1.0 : 0.0);
    if (!a.has(kSlots[kGear].name)) put(a, kGear, on_ground ? 1.0 : 0.0);
}

void Binding::set_power(bool on) {
    aircraft_->set("INS POWER", 0, "bool", on ? 1.0 : 0.0);
    aircraft_->set("HSI POWER", 0, "bool", on ? 1.0 : 0.0);
}

void Binding::set_frequency(int receiver, double mhz, bool set_obs, double obs_mag) {
    const int i = receiver == 2 ? 1 : 0;
    put(*aircraft_, static_cast<Slot>(kFrequency1 + i), static_cast<double>(radio::frequency_code(mhz)));
    if (set_obs) put(*aircraft_, static_cast<Slot>(kObs1 + i), wrap360(obs_mag));
}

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
