// The host's radios: ground stations a scenario places (VOR, ILS), the two navigation receivers that tune
// them, and the GPS leg. Pure geometry on the host's sphere: a receiver reading is a function of the
// aircraft's position, the tuned frequency and the selected course, nothing else.
//
// Signs, as the host reports them:
//  - radial error and lateral deviation are positive when the aircraft is left of the course it flies
//    (the course lies to the right: fly right), both flying TO and FROM a VOR and on a localizer;
//  - glideslope error and deviation are positive when the aircraft is above the glide path;
//  - a station's variation is east-positive (magnetic = true - variation); the receiver reports it as
//    "NAV MAGVAR" west-positive, so that true course + NAV MAGVAR is the magnetic course.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim::radio {

enum class StationKind { Vor, Ils };

struct Station {
    StationKind kind = StationKind::Vor;
    std::string ident;
    std::int32_t frequency = 0;   // MHz x 100 (110.30 MHz is 11030)
    double latitude = 0.0;        // VOR: the station; ILS: the runway threshold, degrees
    double longitude = 0.0;
    double elevation_m = 0.0;     // ILS: the threshold elevation
    double variation = 0.0;       // east-positive, degrees
    double range_nm = 130.0;
    // ILS only.
    double course_mag = 0.0;      // localizer front course, magnetic
    double glideslope_deg = 3.0;
    double runway_length_m = 3000.0;
    double runway_width_m = 45.0;
};

// Where on the runway the glide path meets the ground, and the localizer antenna, metres past the threshold.
constexpr double kGlideslopeOriginM = 300.0;
// Full scale of the lateral deviation (127): a VOR at 10 degrees, a localizer at 2.5; the glideslope at 0.7.
constexpr double kVorFullScaleDeg = 10.0;
constexpr double kLocalizerFullScaleDeg = 2.5;
constexpr double kGlideslopeFullScaleDeg = 0.7;
// Coverage: a localizer 35 degrees either side of its course to 25 nm; a glideslope 8 degrees either side
// to 10 nm, in front of its origin.
constexpr double kLocalizerHalfAngleDeg = 35.0;
constexpr double kLocalizerRangeNm = 25.0;
constexpr double kGlideslopeHalfAngleDeg = 8.0;
constexpr double kGlideslopeRangeNm = 10.0;

// The frequency a receiver variable holds, as MHz x 100: a value below 1000 counts as MHz (110.3), anything
// else is already MHz x 100 (11030).
std::int32_t frequency_code(double value);

// What one receiver shows.
struct Reading {
    bool has_nav = false;          // a station on the frequency within range
    bool is_localizer = false;
    bool has_glideslope = false;   // ILS with the aircraft inside the glideslope's coverage
    double radial_mag = 0.0;       // the radial the aircraft is on, from the station, magnetic
    double radial_error = 0.0;     // degrees; see the signs above
    double cdi = 0.0;              // -127..127
    double glideslope_error = 0.0; // degrees
    double gsi = 0.0;              // -127..127
    int to_from = 0;               // 0 none, 1 TO, 2 FROM
    double dme_nm = 0.0;           // slant distance to the station (ILS: the glide path origin)
    double localizer_true = 0.0;   // ILS: the front course, true
    double magvar_west = 0.0;      // the station's variation, west-positive
    // For the host autopilot: the course line flown (true) and the distance off it, metres, positive when
    // the aircraft is left of it; the height above the glide path, metres; the glide path angle.
    double course_true = 0.0;
    double cross_track_m = 0.0;
    double glide_path_height_m = 0.0;
    double glideslope_deg = 0.0;
    double distance_to_origin_m = 0.0;
};

// The reading of a receiver tuned to `frequency` with `obs_mag` selected, at the aircraft's position.
Reading read_receiver(const std::vector<Station>& stations, std::int32_t frequency, double obs_mag, double latitude,
                      double longitude, double altitude_m);

// A GPS leg from one point to another; the GPS is valid while a leg is set.
struct GpsLeg {
    bool active = false;
    double from_latitude = 0.0, from_longitude = 0.0;
    double to_latitude = 0.0, to_longitude = 0.0;
};

struct GpsReading {
    bool valid = false;
    double distance_m = 0.0;        // to the TO point
    double desired_track_true = 0.0;
    double cross_track_m = 0.0;     // positive when the aircraft is left of the leg
};

GpsReading read_gps(const GpsLeg& leg, double latitude, double longitude);

// The runway of an ILS: whether a point lies on it.
bool on_runway(const Station& ils, double latitude, double longitude);

}  // namespace sim::radio

namespace sim::radio {

// The two receivers and the GPS of the host's aircraft, with the stations around it.
class Radios {
public:
    std::vector<Station> stations;
    GpsLeg gps_leg;

    // Reads both receivers and the GPS at the aircraft's position; dt gives the DME speed.
    void update(const std::int32_t frequency[2], const double obs_mag[2], double latitude, double longitude,
                double altitude_m, double dt_s);
    const Reading& receiver(int n) const { return readings_[n == 2 ? 1 : 0]; }
    double dme_speed_kt(int n) const { return dme_speed_kt_[n == 2 ? 1 : 0]; }
    const GpsReading& gps() const { return gps_; }
    // Adds a station, or replaces one with the same ident.
    void place(const Station& station);

private:
    Reading readings_[2];
    double dme_speed_kt_[2] = {0.0, 0.0};
    GpsReading gps_;
};

}  // namespace sim::radio
