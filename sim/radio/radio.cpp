/*
 * Works out what the cockpit's navigation receivers show, from the aircraft's position and a list
 * of ground stations: VOR radial, TO/FROM, course deviation and DME; localizer and glideslope for
 * ILS stations; cross-track distance on a GPS leg; and whether a point lies on a runway.
 * read_receiver takes the first station on the tuned frequency that gives a reading, and hands it
 * to read_vor or read_ils, which build on the great-circle helpers. Radios::update runs this for
 * both receivers each step and keeps each reading so the next step can derive DME speed from it,
 * then reads the GPS leg. Angles are in degrees, and distances are in metres unless the name says
 * nm.
 */
#include "sim/radio/radio.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "sim/flight.h"

namespace sim::radio {

namespace {

constexpr double kMetresPerNm = 1852.0;
constexpr double kDegToRad = std::numbers::pi / 180.0;
constexpr double kRadToDeg = 180.0 / std::numbers::pi;
// Full-scale needle deflection, in the units of the cdi and gsi fields.
constexpr double kMaxDeviation = 127.0;

// (-180, 180]
double wrap180(double a) {
    // fmod keeps the sign of its first argument, so one correction in either direction is enough:
    // 540 gives 180, and -190 gives 170.
    a = std::fmod(a, 360.0);
    if (a > 180.0) a -= 360.0;
    if (a <= -180.0) a += 360.0;
    return a;
}

// Result is in [0, 360). A tiny negative such as -1e-15 plus 360 rounds to 360.0, which is why the
// last check is needed.
double wrap360(double a) {
    a = std::fmod(a, 360.0);
    if (a < 0.0) a += 360.0;
    return a >= 360.0 ? 0.0 : a;
}

// Linear in the error: 127 at the full-scale angle, and clamped there. With a full scale of 10°,
// 5° gives 63.5 and 15° gives 127.
double deviation(double error_deg, double full_scale_deg) {
    return std::clamp(error_deg * kMaxDeviation / full_scale_deg, -kMaxDeviation, kMaxDeviation);
}

double slant_nm(double ground_m, double height_m) { return std::sqrt(ground_m * ground_m + height_m * height_m) / kMetresPerNm; }

// Beyond the station's range, the default Reading comes back. The radial is the true bearing from
// the station less its variation (east positive). With OBS 090, radial 100 reads FROM with error
// -10, and radial 280 reads TO with error +10.
Reading read_vor(const Station& s, double obs_mag, double lat, double lon, double alt_m) {
    Reading r;
    const double d = great_circle_metres(s.latitude, s.longitude, lat, lon);
    if (d > s.range_nm * kMetresPerNm) return r;
    r.has_nav = true;
    r.magvar_west = -s.variation;
    r.radial_mag = wrap360(great_circle_track(s.latitude, s.longitude, lat, lon) - s.variation);
    const double off = wrap180(r.radial_mag - obs_mag);
    if (std::fabs(off) <= 90.0) {
        // FROM: flying the course away from the station; a radial clockwise of the course is to its right.
        r.to_from = 2;
        r.radial_error = -off;
    } else {
        // TO: the aircraft is on the reciprocal side; clockwise of the reciprocal is left of the course.
        r.to_from = 1;
        r.radial_error = wrap180(r.radial_mag - obs_mag - 180.0);
    }
    r.cdi = deviation(r.radial_error, kVorFullScaleDeg);
    // Slant range uses the height above the station, not the altitude.
    r.dme_nm = slant_nm(d, alt_m - s.elevation_m);
    r.course_true = wrap360(obs_mag + s.variation);
    // Perpendicular distance from the selected radial, with the same sign as radial_error.
    r.cross_track_m = d * std::sin(r.radial_error * kDegToRad);
    return r;
}

// The localizer antenna is placed runway_length_m along the course from the station's position. An
// aircraft on the approach bears course + 180 from it, which gives an error of 0. Outside the
// range or half-angle nothing is received; a received localizer always reads TO.
Reading read_ils(const Station& s, double lat, double lon, double alt_m) {
    Reading r;
    const double course_true = wrap360(s.course_mag + s.variation);
    const GreatCirclePoint antenna = great_circle_step(s.latitude, s.longitude, course_true, s.runway_length_m);
    const double d = great_circle_metres(antenna.latitude, antenna.longitude, lat, lon);
    const double bearing = great_circle_track(antenna.latitude, antenna.longitude, lat, lon);
    const double error = wrap180(bearing - course_true - 180.0);
    if (d > kLocalizerRangeNm * kMetresPerNm || std::fabs(error) > kLocalizerHalfAngleDeg) return r;
    r.has_nav = true;
    r.is_localizer = true;
    r.to_from = 1;
    r.magvar_west = -s.variation;
    r.localizer_true = course_true;
    r.course_true = course_true;
    r.radial_mag = wrap360(bearing - s.variation);
    r.radial_error = error;
    r.cdi = deviation(error, kLocalizerFullScaleDeg);
    r.cross_track_m = d * std::sin(error * kDegToRad);

    // The glideslope is measured from a point kGlideslopeOriginM along the course. When the
    // aircraft is exactly on that point its bearing is undefined, so the offset is taken as 0.
    const GreatCirclePoint origin = great_circle_step(s.latitude, s.longitude, course_true, kGlideslopeOriginM);
    const double dg = great_circle_metres(origin.latitude, origin.longitude, lat, lon);
    const double gs_off = dg > 0.0 ? wrap180(great_circle_track(origin.latitude, origin.longitude, lat, lon) - course_true - 180.0) : 0.0;
    const double height = alt_m - s.elevation_m;
    r.dme_nm = slant_nm(dg, height);
    r.glideslope_deg = s.glideslope_deg;
    // The part of the distance to the origin that lies along the approach course; it turns
    // negative once past the origin, and then no glideslope is shown.
    r.distance_to_origin_m = dg * std::cos(gs_off * kDegToRad);
    r.glide_path_height_m = height - r.distance_to_origin_m * std::tan(s.glideslope_deg * kDegToRad);
    if (dg <= kGlideslopeRangeNm * kMetresPerNm && std::fabs(gs_off) <= kGlideslopeHalfAngleDeg && r.distance_to_origin_m > 0.0) {
        r.has_glideslope = true;
        // Positive above the path: the elevation angle seen from the origin, minus the path angle.
        r.glideslope_error = std::atan2(height, r.distance_to_origin_m) * kRadToDeg - s.glideslope_deg;
        r.gsi = deviation(r.glideslope_error, kGlideslopeFullScaleDeg);
    }
    return r;
}

}  // namespace

// Tuned values below 1000 are taken as MHz and scaled to hundredths (110.30 gives 11030); larger
// ones are used as they are. Non-finite, zero, negative or over-1e6 values give 0, which
// read_receiver treats as untuned.
std::int32_t frequency_code(double value) {
    if (!std::isfinite(value) || value <= 0.0 || value > 1.0e6) return 0;
    return static_cast<std::int32_t>(std::lround(value < 1000.0 ? value * 100.0 : value));
}

Reading read_receiver(const std::vector<Station>& stations, std::int32_t frequency, double obs_mag, double latitude,
                      double longitude, double altitude_m) {
    if (frequency == 0) return {};
    // The first station on the frequency that the aircraft receives.
    for (const Station& s : stations) {
        if (s.frequency != frequency) continue;
        Reading r = s.kind == StationKind::Vor ? read_vor(s, obs_mag, latitude, longitude, altitude_m)
                                               : read_ils(s, latitude, longitude, altitude_m);
        // A station on the frequency that is out of range, or off the localizer, gives no reading,
        // and the search moves on to the next one.
        if (r.has_nav) return r;
    }
    return {};
}

// Distance is measured to the leg's end point. Cross track uses the spherical cross-track formula,
// with d13 as the angular distance from the leg's start and the difference between the two
// bearings.
GpsReading read_gps(const GpsLeg& leg, double latitude, double longitude) {
    GpsReading g;
    if (!leg.active) return g;
    g.valid = true;
    g.distance_m = great_circle_metres(latitude, longitude, leg.to_latitude, leg.to_longitude);
    g.desired_track_true = great_circle_track(leg.from_latitude, leg.from_longitude, leg.to_latitude, leg.to_longitude);
    const double R = earth_radius_m();
    const double d13 = great_circle_metres(leg.from_latitude, leg.from_longitude, latitude, longitude) / R;
    const double t13 = great_circle_track(leg.from_latitude, leg.from_longitude, latitude, longitude);
    // Right of the leg is a positive angle from its track; the host reports left as positive.
    g.cross_track_m = -std::asin(std::sin(d13) * std::sin((t13 - g.desired_track_true) * kDegToRad)) * R;
    return g;
}

// Splits the distance from the ILS station's position into parts along and across the course. On
// the runway means 0 to runway_length_m ahead and within half the width on either side. A non-ILS
// station never counts as a runway.
bool on_runway(const Station& ils, double latitude, double longitude) {
    if (ils.kind != StationKind::Ils) return false;
    const double course_true = wrap360(ils.course_mag + ils.variation);
    const double d = great_circle_metres(ils.latitude, ils.longitude, latitude, longitude);
    const double off = (great_circle_track(ils.latitude, ils.longitude, latitude, longitude) - course_true) * kDegToRad;
    const double along = d * std::cos(off);
    const double across = d * std::sin(off);
    return along >= 0.0 && along <= ils.runway_length_m && std::fabs(across) <= ils.runway_width_m / 2.0;
}

}  // namespace sim::radio

namespace sim::radio {

// Both receivers are read fresh on each call. DME speed is the change in slant range divided by dt
// in hours, whenever both the previous and the new reading have nav: 0.1 nm in 2 s gives 180 kt.
// Otherwise it is 0.
void Radios::update(const std::int32_t frequency[2], const double obs_mag[2], double latitude, double longitude,
                    double altitude_m, double dt_s) {
    for (int i = 0; i < 2; ++i) {
        const Reading before = readings_[i];
        readings_[i] = read_receiver(stations, frequency[i], obs_mag[i], latitude, longitude, altitude_m);
        const bool same_station = before.has_nav && readings_[i].has_nav && dt_s > 0.0;
        dme_speed_kt_[i] = same_station ? std::fabs(readings_[i].dme_nm - before.dme_nm) / dt_s * 3600.0 : 0.0;
    }
    gps_ = read_gps(gps_leg, latitude, longitude);
}

// Replaces the first station with the same ident, or else appends, so placing an ident again
// updates it instead of adding a copy.
void Radios::place(const Station& station) {
    for (auto& s : stations) {
        if (s.ident == station.ident) {
            s = station;
            return;
        }
    }
    stations.push_back(station);
}

}  // namespace sim::radio
