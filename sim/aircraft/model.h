// The host's aircraft model: a point mass on the host's sphere, flown by its flight controls or by the host
// autopilot's holds, over terrain, with gear and flaps that travel, a ground roll and seeded turbulence.
//
// Good for exercising the cockpit's mode logic and warnings: it turns, climbs, captures and tracks beams and
// lands the way the modules expect a host to. It is not an aerodynamic model: no stall, no engine model
// beyond thrust per throttle, no weight, no sideslip.
//
// Sign conventions (the host's, as the modules read them): bank is positive with the left wing down and
// pitch positive nose down in the host's variables; a positive aileron position rolls left, a positive rudder
// position yaws left, a positive elevator position raises the nose. Inside the model the state is kept with
// right bank and nose-up pitch positive.
#pragma once

#include <cstdint>

#include "sim/aircraft/terrain.h"
#include "sim/aircraft/turbulence.h"
#include "sim/radio/radio.h"

namespace sim::aircraft {

constexpr double kGravity = 9.80665;
constexpr double kKnot = 1852.0 / 3600.0;   // m/s
constexpr double kFoot = 0.3048;
constexpr double kFullControl = 16384.0;
constexpr double kStandardRateDegS = 3.0;
// The elevator position that holds level flight at v knots indicated is kLevelElevator / v^2, plus the
// gear and minus the flaps terms (the cockpit's own trim schedule).
constexpr double kLevelElevator = 1.25e8;
constexpr double kGearElevator = 400.0;
constexpr double kFlapElevatorPerUnit = 0.000022;

// What the model reads from the host each step: switches, targets, controls, wind.
struct Inputs {
    // Host autopilot.
    bool master = false;
    bool wing_leveler = false;
    bool heading_hold = false;
    bool nav_hold = false;
    bool approach_hold = false;
    bool glideslope_hold = false;
    bool altitude_hold = false;
    bool airspeed_hold = false;
    bool takeoff_power = false;
    bool auto_coordination = true;
    double heading_bug_mag = 0.0;
    double altitude_target_ft = 0.0;
    double vs_target_fpm = 0.0;
    double airspeed_target_kt = 0.0;
    double max_bank_deg = 25.0;
    int nav_selected = 1;
    bool gps_drives_nav1 = false;
    // Controls, host units.
    double aileron = 0.0;
    double rudder = 0.0;
    double elevator = 0.0;
    double throttle = 0.0;        // 0..1
    double yoke_x = 0.0;          // the crew's own yoke, -1..1 (right, pull positive)
    double yoke_y = 0.0;
    // World.
    double magvar = 0.0;          // east-positive
    double wind_from_deg = 0.0;
    double wind_kt = 0.0;
};

// The beam the host autopilot follows, from the selected receiver or the GPS.
struct Guidance {
    bool lateral = false;          // a course to follow
    bool localizer = false;
    double course_true = 0.0;
    double cross_track_m = 0.0;    // positive left of the course
    double capture_error = 0.0;    // angular error used for capture, degrees
    bool glideslope = false;
    double glide_path_height_m = 0.0;
    double glideslope_deg = 3.0;
    double glideslope_error = 0.0;
};

struct State {
    double latitude = 0.0;         // degrees
    double longitude = 0.0;
    double altitude_m = 0.0;
    double heading_true = 0.0;     // degrees
    double bank_right_deg = 0.0;
    double pitch_up_deg = 0.0;
    double gamma_rad = 0.0;        // flight path angle
    double tas_m_s = 0.0;
    double vs_m_s = 0.0;
    double load_factor = 1.0;
    double ground_speed_m_s = 0.0;
    double track_true = 0.0;
    double flaps = 0.0;            // 0..1, travelling toward flaps_command
    double flaps_command = 0.0;
    double gear = 1.0;             // 0..1 extended
    double gear_command = 1.0;
    bool on_ground = true;
    double ground_elevation_m = 0.0;
    double throttle = 0.0;         // as flown (the autothrottle and take-off power move it)
    bool braking = false;
    // The host autopilot's own memory.
    bool lateral_captured = false;
    bool glideslope_captured = false;
    bool prev_nav_or_approach = false;
    double prev_capture_error = 1.0e9;
    // Touchdown.
    bool touched_down = false;
    double touchdown_vs_fpm = 0.0;
    double touchdown_latitude = 0.0;
    double touchdown_longitude = 0.0;
};

// Changes of the host autopilot's holds that the model makes itself, as a real host does: heading hold off
// when a NAV or approach hold captures its beam, altitude hold off when the glideslope captures.
struct HoldChanges {
    bool heading_hold_off = false;
    bool altitude_hold_off = false;
};

// Derived values the host publishes.
double indicated_from_true(double tas_m_s, double altitude_m);
double true_from_indicated(double ias_m_s, double altitude_m);
double mach(double tas_m_s, double altitude_m);
// The elevator position that holds level flight at this speed and configuration.
double level_elevator(double ias_kt, double gear, double flaps);
// The throttle that holds this indicated speed in level flight.
double level_throttle(double ias_m_s, double gear, double flaps);

struct World {
    const Terrain* terrain = nullptr;
    const std::vector<radio::Station>* stations = nullptr;
};

// One step of dt seconds.
HoldChanges step(State& s, const Inputs& in, const Guidance& g, Turbulence& turbulence, const World& world, double dt_s);

}  // namespace sim::aircraft
