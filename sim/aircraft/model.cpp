#include "sim/aircraft/model.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "sim/flight.h"

namespace sim::aircraft {

namespace {

constexpr double kDegToRad = std::numbers::pi / 180.0;
constexpr double kRadToDeg = 180.0 / std::numbers::pi;
constexpr double kFpm = kFoot / 60.0;  // m/s per ft/min

// Speeds and accelerations of the point mass.
constexpr double kMaxThrustAccel = 3.2;        // m/s^2 at full throttle
constexpr double kDragPerIas2 = 7.3e-5;        // m/s^2 per (m/s indicated)^2, clean
constexpr double kFlapDrag = 0.8;              // extra drag, fraction of clean, flaps fully out
constexpr double kGearDrag = 0.4;
constexpr double kRollingFriction = 0.015 * kGravity;
constexpr double kBrakeDecel = 2.5;            // autobrake on the ground with the throttle at idle
constexpr double kIdleThrottle = 0.05;
constexpr double kMinAirborneTas = 30.0;
constexpr double kLiftOffIasKt = 130.0;
constexpr double kRotateLoadFactor = 1.15;  // the pull that lifts the aircraft off its wheels
// Travel: flaps fully out in 20 s, gear in 8 s.
constexpr double kFlapRate = 1.0 / 20.0;
constexpr double kGearRate = 1.0 / 8.0;
// Manual controls: full aileron rolls at 15 degrees a second; full rudder yaws at 3 in the air; full
// steering turns the aircraft at 10 degrees a second on the ground above 15 m/s.
constexpr double kRollRateFull = 15.0;
constexpr double kRudderYawFull = 3.0;
constexpr double kSteeringFull = 10.0;
constexpr double kSteeringSpeed = 15.0;
constexpr double kMaxBankDeg = 60.0;
// Left alone, the bank stays where it is (neutral spiral stability, as the simulator's airliners fly): the
// cockpit's control-wheel steering captures a bank when the crew lets go and counts on it staying.
constexpr double kMaxGammaRad = 30.0 * kDegToRad;
// The host autopilot: rolls at 5 degrees a second, asks for a turn rate of 0.25 per second per degree of
// heading error up to standard rate, intercepts at 0.02 degrees per metre off the course up to 30 degrees,
// changes vertical speed at 1.5 m/s^2, and captures a VOR within 5 degrees, a localizer within 2, the
// glideslope within 0.1.
constexpr double kApRollRate = 5.0;
constexpr double kApTurnGain = 0.25;
constexpr double kApGroundTurnRate = 3.0;
constexpr double kInterceptPerMetre = 0.02;
constexpr double kMaxInterceptDeg = 30.0;
constexpr double kApVsAccel = 1.5;
constexpr double kAltitudeGainFpmPerFt = 4.0;
constexpr double kGlidePathGain = 0.25;        // m/s per metre off the path
constexpr double kGoAroundFpm = 2000.0;
constexpr double kVorCaptureDeg = 5.0;
constexpr double kLocalizerCaptureDeg = 2.0;
constexpr double kGlideslopeCaptureDeg = 0.1;
constexpr double kAutothrottleGain = 0.05;     // throttle per knot of error
constexpr double kThrottleRate = 0.25;         // per second

double wrap180(double a) {
    a = std::fmod(a, 360.0);
    if (a > 180.0) a -= 360.0;
    if (a <= -180.0) a += 360.0;
    return a;
}

double wrap360(double a) {
    a = std::fmod(a, 360.0);
    if (a < 0.0) a += 360.0;
    return a >= 360.0 ? 0.0 : a;
}

double toward(double value, double target, double max_step) {
    return value + std::clamp(target - value, -max_step, max_step);
}

// Density ratio and temperature of the standard atmosphere.
double density_ratio(double h) {
    if (h < 11000.0) return std::pow(std::max(0.0, 1.0 - 2.25577e-5 * h), 4.2559);
    return 0.29707 * std::exp(-(h - 11000.0) / 6341.6);
}

double speed_of_sound(double h) { return 340.294 * std::sqrt(std::max(216.65, 288.15 - 0.0065 * h) / 288.15); }

double drag_accel(double ias_m_s, double gear, double flaps) {
    return kDragPerIas2 * ias_m_s * ias_m_s * (1.0 + kFlapDrag * flaps + kGearDrag * gear);
}

// Bank that turns toward a heading: the turn rate asked for, at this speed, within the bank limit.
double bank_for_heading(double heading_cmd, double heading, double tas, double max_bank) {
    const double rate = std::clamp(wrap180(heading_cmd - heading) * kApTurnGain, -kStandardRateDegS, kStandardRateDegS);
    const double bank = std::atan(std::max(tas, kMinAirborneTas) * rate * kDegToRad / kGravity) * kRadToDeg;
    return std::clamp(bank, -max_bank, max_bank);
}

}  // namespace

double indicated_from_true(double tas_m_s, double altitude_m) { return tas_m_s * std::sqrt(density_ratio(altitude_m)); }
double true_from_indicated(double ias_m_s, double altitude_m) { return ias_m_s / std::sqrt(density_ratio(altitude_m)); }
double mach(double tas_m_s, double altitude_m) { return tas_m_s / speed_of_sound(altitude_m); }

double level_elevator(double ias_kt, double gear, double flaps) {
    const double v = std::max(ias_kt, 60.0);
    return kLevelElevator / (v * v) + kGearElevator * gear - flaps * kFullControl * kFlapElevatorPerUnit;
}

double level_throttle(double ias_m_s, double gear, double flaps) {
    return std::clamp(drag_accel(ias_m_s, gear, flaps) / kMaxThrustAccel, 0.0, 1.0);
}

HoldChanges step(State& s, const Inputs& in, const Guidance& g, Turbulence& turbulence, const World& world, double dt) {
    HoldChanges changes;
    if (dt <= 0.0) return changes;

    // Gear and flaps travel toward their commands.
    s.flaps = toward(s.flaps, std::clamp(s.flaps_command, 0.0, 1.0), kFlapRate * dt);
    s.gear = toward(s.gear, std::clamp(s.gear_command, 0.0, 1.0), kGearRate * dt);

    const double ias = indicated_from_true(s.tas_m_s, s.altitude_m);
    const double ias_kt = ias / kKnot;
    const double phi = s.bank_right_deg * kDegToRad;
    const Turbulence::Gust gust = s.on_ground ? Turbulence::Gust{} : turbulence.step(dt);

    // ---------------------------------------------------------------- the host autopilot's lateral modes
    const bool nav_or_approach = in.master && (in.nav_hold || in.approach_hold);
    const double capture_window = g.localizer ? kLocalizerCaptureDeg : kVorCaptureDeg;
    const double capture_error = g.lateral ? std::fabs(g.capture_error) : 1.0e9;
    if (!nav_or_approach || !g.lateral) {
        s.lateral_captured = false;
    } else if (!in.heading_hold) {
        s.lateral_captured = true;  // intercepting or tracking its course
    } else if (capture_error < capture_window && (!s.prev_nav_or_approach || s.prev_capture_error >= capture_window)) {
        // Armed behind the heading hold: the beam is captured as it comes in (or is already in when the hold
        // engages), and the heading hold goes off.
        s.lateral_captured = true;
        changes.heading_hold_off = true;
    } else {
        s.lateral_captured = false;  // armed behind the heading hold
    }
    s.prev_nav_or_approach = nav_or_approach;
    s.prev_capture_error = capture_error;

    enum class Lateral { Manual, WingsLevel, Heading, Track } lateral = Lateral::Manual;
    double heading_cmd = s.heading_true;
    if (in.master) {
        if (nav_or_approach && g.lateral && s.lateral_captured) {
            lateral = Lateral::Track;
            const double desired_track = g.course_true + std::clamp(g.cross_track_m * kInterceptPerMetre, -kMaxInterceptDeg, kMaxInterceptDeg);
            const double drift = s.on_ground ? 0.0 : wrap180(s.track_true - s.heading_true);
            heading_cmd = desired_track - drift;
        } else if (in.heading_hold) {
            lateral = Lateral::Heading;
            heading_cmd = in.heading_bug_mag + in.magvar;
        } else if (in.wing_leveler || nav_or_approach) {
            lateral = Lateral::WingsLevel;
        }
    }

    const double aileron = std::clamp(in.aileron - in.yoke_x * kFullControl, -kFullControl, kFullControl);
    const double rudder = std::clamp(in.rudder, -kFullControl, kFullControl);
    double heading_rate = 0.0;  // degrees per second, positive turning right
    if (s.on_ground) {
        s.bank_right_deg = 0.0;
        const double speed_factor = std::min(1.0, s.tas_m_s / kSteeringSpeed);
        if (lateral == Lateral::Track || lateral == Lateral::Heading) {
            heading_rate = std::clamp(wrap180(heading_cmd - s.heading_true) * 0.5, -kApGroundTurnRate, kApGroundTurnRate) * speed_factor;
        } else {
            // Nose-wheel steering follows the rudder; with auto-coordination the ailerons move the rudder.
            const double steer = in.auto_coordination ? aileron : rudder;
            heading_rate = -steer / kFullControl * kSteeringFull * speed_factor;
        }
    } else {
        double roll_rate = 0.0;
        switch (lateral) {
            case Lateral::Manual:
                roll_rate = -aileron / kFullControl * kRollRateFull;
                break;
            case Lateral::WingsLevel:
                roll_rate = std::clamp(-s.bank_right_deg, -kApRollRate * dt, kApRollRate * dt) / dt;
                break;
            case Lateral::Heading:
            case Lateral::Track: {
                const double want = bank_for_heading(heading_cmd, s.heading_true, s.tas_m_s, std::max(0.0, in.max_bank_deg));
                roll_rate = std::clamp(want - s.bank_right_deg, -kApRollRate * dt, kApRollRate * dt) / dt;
                break;
            }
        }
        s.bank_right_deg = std::clamp(s.bank_right_deg + (roll_rate + gust.roll_rate_deg_s) * dt, -kMaxBankDeg, kMaxBankDeg);
        const double v = std::max(s.tas_m_s, kMinAirborneTas);
        heading_rate = std::tan(s.bank_right_deg * kDegToRad) * kGravity / v * kRadToDeg;
        if (!in.auto_coordination) heading_rate += -rudder / kFullControl * kRudderYawFull;
    }
    s.heading_true = wrap360(s.heading_true + heading_rate * dt);

    // ---------------------------------------------------------------- the host autopilot's vertical modes
    const bool glideslope_armed = in.master && in.approach_hold && in.glideslope_hold && g.glideslope;
    if (!glideslope_armed) {
        s.glideslope_captured = false;
    } else if (!s.glideslope_captured && std::fabs(g.glideslope_error) < kGlideslopeCaptureDeg) {
        s.glideslope_captured = true;
        if (in.altitude_hold) changes.altitude_hold_off = true;
    }

    bool ap_vertical = true;
    double vs_cmd = 0.0;
    if (in.master && s.glideslope_captured) {
        vs_cmd = -s.ground_speed_m_s * std::tan(g.glideslope_deg * kDegToRad) - kGlidePathGain * g.glide_path_height_m;
    } else if (in.master && in.altitude_hold && !changes.altitude_hold_off) {
        const double err_ft = in.altitude_target_ft - s.altitude_m / kFoot;
        const double limit = std::fabs(in.vs_target_fpm);
        vs_cmd = std::clamp(err_ft * kAltitudeGainFpmPerFt, -limit, limit) * kFpm;
    } else if (in.master && in.takeoff_power) {
        vs_cmd = kGoAroundFpm * kFpm;
    } else {
        ap_vertical = false;
    }

    // Thrust: take-off power, the autothrottle, or the throttle as set.
    if (in.takeoff_power) {
        s.throttle = toward(s.throttle, 1.0, kThrottleRate * 2.0 * dt);
    } else if (in.airspeed_hold) {
        const double want = level_throttle(in.airspeed_target_kt * kKnot, s.gear, s.flaps) +
                            kGravity * std::sin(s.gamma_rad) / kMaxThrustAccel + kAutothrottleGain * (in.airspeed_target_kt - ias_kt);
        s.throttle = toward(s.throttle, std::clamp(want, 0.0, 1.0), kThrottleRate * dt);
    } else {
        s.throttle = std::clamp(in.throttle, 0.0, 1.0);
    }

    const double v = std::max(s.tas_m_s, 1.0);
    const double cos_phi = std::max(0.1, std::cos(phi));
    double gamma = s.gamma_rad;
    if (ap_vertical) {
        const double vs_limit = v * std::sin(kMaxGammaRad);
        const double vs_now = v * std::sin(gamma);
        const double vs_new = toward(vs_now, std::clamp(vs_cmd, -vs_limit, vs_limit), kApVsAccel * dt);
        gamma = std::asin(std::clamp(vs_new / v, -1.0, 1.0));
        s.load_factor = (std::cos(gamma) + v * (gamma - s.gamma_rad) / dt / kGravity) / cos_phi;
    } else {
        const double m20480 = mach(s.tas_m_s, s.altitude_m) * 20480.0;
        const double elevator = in.elevator + in.yoke_y * kFullControl - kGearElevator * s.gear + s.flaps * kFullControl * kFlapElevatorPerUnit -
                                std::max(0.0, m20480 - 15360.0) * 0.2;
        s.load_factor = std::clamp(elevator * ias_kt * ias_kt / kLevelElevator, -1.0, 3.0);
        gamma += kGravity * (s.load_factor * cos_phi - std::cos(gamma)) / v * dt;
    }
    gamma = std::clamp(gamma, -kMaxGammaRad, kMaxGammaRad);

    if (s.on_ground) {
        // Lift-off: the controls or the autopilot ask for a climb at flying speed.
        const bool lift = ias_kt > kLiftOffIasKt && (ap_vertical ? vs_cmd > 0.0 : s.load_factor >= kRotateLoadFactor);
        if (!lift) {
            gamma = 0.0;
            s.load_factor = 1.0;
        } else {
            s.on_ground = false;
        }
    }
    s.gamma_rad = gamma;

    // Speed.
    double accel = kMaxThrustAccel * s.throttle - drag_accel(ias, s.gear, s.flaps) - kGravity * std::sin(gamma);
    s.braking = s.on_ground && s.throttle <= kIdleThrottle;
    if (s.on_ground) accel -= kRollingFriction + (s.braking ? kBrakeDecel : 0.0);
    s.tas_m_s = std::max(0.0, s.tas_m_s + accel * dt);
    if (s.on_ground && s.tas_m_s < 0.2 && accel <= 0.0) s.tas_m_s = 0.0;
    if (!s.on_ground) s.tas_m_s = std::max(s.tas_m_s, kMinAirborneTas);

    // Over the ground: the air's speed along the heading plus the wind (on the wheels the wind does not drift).
    const double h = s.heading_true * kDegToRad;
    double vn = s.tas_m_s * std::cos(gamma) * std::cos(h);
    double ve = s.tas_m_s * std::cos(gamma) * std::sin(h);
    if (!s.on_ground && in.wind_kt > 0.0) {
        const double from = in.wind_from_deg * kDegToRad;
        vn -= in.wind_kt * kKnot * std::cos(from);
        ve -= in.wind_kt * kKnot * std::sin(from);
    }
    s.ground_speed_m_s = std::hypot(vn, ve);
    if (s.ground_speed_m_s > 1.0e-9) s.track_true = wrap360(std::atan2(ve, vn) * kRadToDeg);
    else s.track_true = s.heading_true;
    const double distance = s.ground_speed_m_s * dt;
    if (distance > 0.0) {
        const GreatCirclePoint p = great_circle_step(s.latitude, s.longitude, s.track_true, distance);
        s.latitude = p.latitude;
        s.longitude = p.longitude;
    }

    // Height, the ground and the touchdown.
    s.vs_m_s = s.tas_m_s * std::sin(gamma) + gust.vertical_m_s;
    s.altitude_m += s.vs_m_s * dt;
    s.ground_elevation_m = world.terrain && world.stations ? world.terrain->elevation(s.latitude, s.longitude, *world.stations) : 0.0;
    if (!s.on_ground && s.altitude_m <= s.ground_elevation_m) {
        s.on_ground = true;
        s.touched_down = true;
        s.touchdown_vs_fpm = s.vs_m_s / kFpm;
        s.touchdown_latitude = s.latitude;
        s.touchdown_longitude = s.longitude;
    }
    if (s.on_ground) {
        s.altitude_m = s.ground_elevation_m;
        s.vs_m_s = 0.0;
        s.gamma_rad = 0.0;
        s.bank_right_deg = 0.0;
        s.pitch_up_deg = 0.0;
        return changes;
    }

    // Pitch attitude: the flight path plus the angle of attack the lift needs (smaller with flaps).
    const double q = std::max(ias_kt, 60.0);
    const double alpha = std::min(15.0, 1.0 + 2.5e5 * s.load_factor / (q * q) / (1.0 + 1.5 * s.flaps));
    s.pitch_up_deg = gamma * kRadToDeg + alpha + gust.vertical_m_s / v * kRadToDeg;
    return changes;
}

}  // namespace sim::aircraft
