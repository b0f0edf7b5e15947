#include "qz730sys/ins/ins_navigation.h"

#include <cmath>

namespace qz730 {

namespace {

constexpr double kKnotsPerMetrePerSecond = 1.9438;
constexpr double kNoTimeToGo = 100000.0;         // minutes; shown as 999.9
constexpr double kTimeToGoMinSpeedKt = 10.0;
constexpr double kAbeamLimitDeg = 90.0;
constexpr double kInterceptWindowDeg = 45.0;     // beyond this the INS steers straight at TO
constexpr double kOnTrackNm = 0.05;
constexpr double kFullInterceptDeg = 45.0;
constexpr double kSwitchDistanceNm = 3.0;        // the INS changes legs inside 3 nm with AUTO
constexpr double kAlertTimeMin = 2.0;
constexpr double kDriftMinTasKt = 75.0;          // below this no wind correction enters the heading command
constexpr double kGsRateScale = 52.4;
constexpr double kGsRateLimit = 999.0;
constexpr int kSecondsPerDay = 86400;

// Brings t into (-180, 180].
double HalfTurnOpenBelow(double t) {
    if (!std::isfinite(t)) return t;
    if (!(t > -720.0 && t < 720.0)) t = std::fmod(t, 720.0);  // within two turns fmod changes nothing
    while (t > 180.0) t -= 360.0;
    while (t <= -180.0) t += 360.0;
    return t;
}

// Brings t into [-180, 180).
double HalfTurnOpenAbove(double t) {
    if (!std::isfinite(t)) return t;
    if (!(t > -720.0 && t < 720.0)) t = std::fmod(t, 720.0);  // within two turns fmod changes nothing
    while (t >= 180.0) t -= 360.0;
    while (t < -180.0) t += 360.0;
    return t;
}

// The sine of the wind-correction angle, held to [-1, 1]. With no ground speed there is no drift to speak
// of (on the ground before take-off the quotient would be undefined); the angle is then 0.
// The same from the sine of the wind's relative angle, worked out by the caller.
double DriftSineFrom(double sine_relative, double wind_speed, double ground_speed_kt) {
    if (ground_speed_kt == 0.0) return 0.0;
    double w = sine_relative * wind_speed / ground_speed_kt;
    if (std::isnan(w)) return 0.0;
    if (w > 1.0) w = 1.0;
    if (w < -1.0) w = -1.0;
    return w;
}

double DriftSine(double relative_deg, double wind_speed, double ground_speed_kt) {
    if (ground_speed_kt == 0.0) return 0.0;
    return DriftSineFrom(std::sin(relative_deg * kRadiansPerDegree), wind_speed, ground_speed_kt);
}

// The integer part of a host number, pinned for values that have none.
int WholePart(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(v);
}

}  // namespace

NavEvents NavStep(InsState& ins, const NavInputs& in) {
    NavEvents events;
    const Position pos = InsPosition(ins);
    const Position& from = WaypointAt(ins, ins.FromWpt);
    const Position& to = WaypointAt(ins, ins.ToWpt);

    // The three points' trigonometry once, for the five bearings and the distance between them.
    const SpherePoint at_pos = SpherePointOf(pos);
    const SpherePoint at_from = SpherePointOf(from);
    const SpherePoint at_to = SpherePointOf(to);
    const SphereSpan pos_to_to = SpanOf(at_pos, at_to);

    ins.BearingToTo = Normalise360(InitialBearing(at_pos, at_to, pos_to_to, false).angle * kDegreesPerRadian);
    const double crs = InitialBearing(at_from, at_to, SpanOf(at_from, at_to), true).angle;
    const Bearing along = InitialBearing(at_from, at_pos, SpanOf(at_from, at_pos), true);
    ins.CrossTrack = ins.NavState >= 1 ? CrossTrackDistance(crs, along.y, along.x) : 0.0;
    const double distance_to_to = GreatCircleDistance(at_pos, at_to, pos_to_to);
    ins.DistanceDisplay = ins.LegChange != 0 ? GreatCircleDistance(WaypointAt(ins, ins.CandFrom), WaypointAt(ins, ins.CandTo))
                                             : distance_to_to;
    ins.DistanceToTo = distance_to_to;
    const double brg_tf = InitialBearing(at_to, at_from, SpanOf(at_to, at_from), true).angle * kDegreesPerRadian;
    const double brg_ta = InitialBearing(at_to, at_pos, SpanOf(at_to, at_pos), true).angle * kDegreesPerRadian;
    ins.TrueAirspeedKt = std::sqrt((in.temperature + 273.16) * 1517.0) * in.mach / 20480.0;
    ins.InsGroundSpeed = ins.NavState >= 1 ? in.ground_speed * kKnotsPerMetrePerSecond : 0.0;
    ins.TimeToGo = ins.InsGroundSpeed > kTimeToGoMinSpeedKt ? ins.DistanceDisplay * 60.0 / ins.InsGroundSpeed : kNoTimeToGo;

    if (ins.NavState < 1) {
        ins.DesiredTrack = 0.0;
        ins.AlertState = 0;
    } else {
        // Desired track: the leg's track at the aircraft, from the spherical triangle with TO.
        const double x_rad = ins.CrossTrack * kInsPi / kNauticalMilesPerPi;
        const double d_rad = ins.DistanceToTo * kInsPi / kNauticalMilesPerPi;
        const double r = std::cos(x_rad) / std::cos(d_rad);
        double s = r * r - 1.0;
        if (s <= 0.0) s = 0.00001;
        const double e = std::atan(std::sin(x_rad) / std::sqrt(s)) * kDegreesPerRadian;
        // The two bearings from TO are compared as angles: on a leg whose way back from TO points due south
        // they straddle +-180 degrees, and their plain difference would call a point short of TO past it.
        if (std::fabs(HalfTurnOpenBelow(brg_tf - brg_ta)) <= kAbeamLimitDeg) {
            if (ins.AlertState == 2) ins.AlertState = 0;
            ins.DesiredTrack = ins.BearingToTo - e;
        } else {
            // Past abeam the TO waypoint: the desired track points along the leg beyond it.
            ins.AlertState = 2;
            ins.DesiredTrack = ins.BearingToTo - 180.0 + e;
        }
        ins.DesiredTrack = Normalise360(ins.DesiredTrack);

        // Intercept.
        const double t = HalfTurnOpenBelow(ins.BearingToTo - ins.DesiredTrack);
        const double xtk = std::fabs(ins.CrossTrack);
        if (t > kInterceptWindowDeg || t < -kInterceptWindowDeg || xtk < kOnTrackNm) {
            ins.CommandTrack = ins.BearingToTo;
        } else {
            const double tas2 = ins.TrueAirspeedKt * ins.TrueAirspeedKt;
            double c = kFullInterceptDeg;
            if (!(xtk > tas2 / 55000.0)) c = (std::acos(0.99 - xtk * 21000.0 / tas2) - std::acos(0.99)) * kDegreesPerRadian;
            ins.CommandTrack = t <= 0.0 ? ins.DesiredTrack - c : ins.DesiredTrack + c;
        }
        ins.CommandTrack = Normalise360(ins.CommandTrack);

        // Leg switching and alert.
        if (ins.LegChange == 0 && ins.AutoSwitch == 1 && ins.DistanceDisplay < kSwitchDistanceNm) {
            ins.AlertState = 0;
            events.waypoint_alert = true;
            ins.FromWpt = ins.ToWpt;
            ins.ToWpt = ins.ToWpt < 9 ? ins.ToWpt + 1 : 1;
        } else if (ins.TimeToGo < kAlertTimeMin && ins.AlertState == 0) {
            ins.AlertState = 1;
        }

        ins.WindDirection = Normalise360(in.wind_direction);

        // Wind correction of the heading command, averaged over the recent passes.
        DriftRingBuffer& ring = ins.DriftRing;
        double correction = 0.0;
        if (ins.TrueAirspeedKt >= kDriftMinTasKt) {
            correction = -std::asin(DriftSine(ins.CommandTrack - ins.WindDirection, in.wind_speed, ins.InsGroundSpeed)) * kDegreesPerRadian;
        }
        if (ring.index < 0 || ring.index >= kDriftRingSize) ring.index = 0;
        if (ring.count < 0 || ring.count > kDriftRingSize) ring.count = 0;
        ring.slots[static_cast<std::size_t>(ring.index)] = correction;
        // Until the ring is full the newest entry is not yet in the average.
        double average = 0.0;
        if (ring.count > 0) {
            double sum = 0.0;
            for (int i = 0; i < ring.count; ++i) sum += ring.slots[static_cast<std::size_t>(i)];
            average = sum / ring.count;
        }
        if (ring.count < kDriftRingSize) ++ring.count;
        ring.index = (ring.index + 1) % kDriftRingSize;

        ins.HeadingCommandTrue = ins.CommandTrack + average;
        ins.HeadingCommandMag = Normalise360(ins.HeadingCommandTrue - in.magnetic_variation);

        // Empty-leg skip, at most once per 8 ticks; consecutive skips alternate between the ends of the leg.
        const int k = WholePart(in.tick) % 8;
        const bool empty_leg = IsEmpty(WaypointAt(ins, ins.FromWpt)) || IsEmpty(WaypointAt(ins, ins.ToWpt));
        if (empty_leg && k < 4 && ins.SkipLatch == 0 && ins.NavState != 0) {
            ins.SkipLatch = 1;
            if (ins.FromWpt == 9 || ins.ToWpt == 9) {
                ins.FromWpt = 0;
                ins.ToWpt = 1;
            } else if (ins.FromWpt == 8 && ins.ToWpt == 8) {
                ins.ToWpt = 1;
            } else if (ins.FromWpt < ins.ToWpt) {
                ins.FromWpt = ins.FromWpt + 2;
            } else {
                ins.ToWpt = ins.ToWpt + 2;
            }
        }
        if (k > 4) ins.SkipLatch = 0;
    }

    // Heading, drift and track, every pass.
    ins.InsHeading = in.heading;
    const double relative = ins.InsHeading - ins.WindDirection;
    // The drift takes the sine of the wind's angle while there is ground speed, the headwind its cosine
    // while navigating: each worked out once, and together when both are wanted.
    const double relative_rad = relative * kRadiansPerDegree;
    const bool drift_wanted = ins.InsGroundSpeed != 0.0;
    const bool headwind_wanted = ins.NavState >= 1;
    double sine_relative = 0.0;
    double cosine_relative = 0.0;
    if (drift_wanted && headwind_wanted) {
        sine_relative = std::sin(relative_rad);
        cosine_relative = std::cos(relative_rad);
    } else if (drift_wanted) {
        sine_relative = std::sin(relative_rad);
    } else if (headwind_wanted) {
        cosine_relative = std::cos(relative_rad);
    }
    const double w = DriftSineFrom(sine_relative, in.wind_speed, ins.InsGroundSpeed);
    ins.HeadwindComponent = headwind_wanted ? cosine_relative * in.wind_speed : 0.0;
    ins.DriftAngle = ins.NavState >= 1 ? -std::asin(w) * kDegreesPerRadian : 0.0;
    ins.InsTrack = Normalise360(ins.InsHeading - ins.DriftAngle);
    ins.TrackAngleError = HalfTurnOpenAbove(ins.InsTrack - ins.DesiredTrack);

    // Ground-speed rate, once per second of the time of day.
    if (ins.NavState == 0) {
        ins.GsRate = 0.0;
    } else {
        const int t = WholePart(in.time_of_day);
        if (t != ins.LastSecond) {
            long long dt = static_cast<long long>(t) - ins.LastSecond;
            if (dt < 0) dt += kSecondsPerDay;
            if (dt <= 0) dt = 1;  // only a time of day outside the day gets here
            ins.LastSecond = t;
            ins.GsRate = (ins.InsGroundSpeed - ins.LastGs) * kGsRateScale / static_cast<double>(dt);
            ins.LastGs = ins.InsGroundSpeed;
            if (ins.GsRate > kGsRateLimit) ins.GsRate = kGsRateLimit;
            if (ins.GsRate < -kGsRateLimit) ins.GsRate = -kGsRateLimit;
        }
    }
    return events;
}

}  // namespace qz730
