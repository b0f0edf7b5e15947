// Navigation units and spherical geometry of the INS.
//
// Every INS computation works in the host's own position units on a sphere: latitude in metres north of
// the equator (111130.555555 per degree), longitude in host angle units (781875100000.0 per degree),
// distances in nautical miles. Pi is 3.1415927 throughout the INS, and every constant below follows from
// it with exactly the digits given; the INS readouts depend on them, so they are not to be "improved".
#pragma once

namespace qz730 {

inline constexpr double kInsPi = 3.1415927;

// Host position units.
inline constexpr double kLatitudeMetresPerDegree = 111130.555555;
inline constexpr double kLongitudeUnitsPerDegree = 781875100000.0;
// radians = latitude metres x pi / 20003499.9999
inline constexpr double kLatitudeMetresPerPi = 20003499.9999;
// radians = longitude units x pi / 140737518000000.0
inline constexpr double kLongitudeUnitsPerPi = 140737518000000.0;

// Arc minutes.
inline constexpr double kRadiansPerArcMinute = 0.00029088821296296296;
inline constexpr double kArcMinutesPerRadian = 3437.7467199996995;

// Nautical miles of arc.
inline constexpr double kNauticalMilesPerRadian = 3453.674946469031;
// radians = nm x pi / 10850.039999999999
inline constexpr double kNauticalMilesPerPi = 10850.039999999999;

// Degrees.
inline constexpr double kDegreesPerRadian = 57.29577866666166;
inline constexpr double kRadiansPerDegree = 0.01745329277777778;

// Keyed coordinates, in tenths of an arc minute.
inline constexpr double kLatitudeMetresPerTenth = 185.21759259166666;
inline constexpr double kLongitudeUnitsPerTenth = 1303125166.6666667;
inline constexpr int kTenthsPerCircle = 216000;
// Coordinates written into waypoints are nudged off 0 so that a point keyed as 0 degrees 0 is not taken
// for an empty slot: latitudes up by it, longitudes down.
inline constexpr double kWaypointNudge = 0.0000001;

// The offset transform's way back from radians to host units.
inline constexpr double kLatitudeMetresPerRadian = 6367311.714182427;
inline constexpr double kLongitudeUnitsPerRadian = 44798142674573.95;

// A position in host units.
struct Position {
    double latitude = 0.0;   // metres north of the equator
    double longitude = 0.0;  // host angle units, positive east
};

// A position error: A is a latitude offset, B a cross (east-west) offset along a great circle, both in
// arc minutes.
struct OffsetPair {
    double A = 0.0;
    double B = 0.0;
};

// A waypoint slot whose latitude and longitude are both exactly 0.0 holds nothing.
inline bool IsEmpty(const Position& p) { return p.latitude == 0.0 && p.longitude == 0.0; }

double LatitudeRadians(double latitude_metres);
double LongitudeRadians(double longitude_units);

// A point in radians with the sine and cosine of its latitude, worked out once for a point that enters
// several distances and bearings.
struct SpherePoint {
    double phi = 0.0;
    double lambda = 0.0;
    double sin_phi = 0.0;
    double cos_phi = 1.0;
};
SpherePoint SpherePointOf(double latitude, double longitude);
SpherePoint SpherePointOf(const Position& p);

// The longitude difference from point 1 to point 2 (point 2's less point 1's), with its sine and cosine.
struct SphereSpan {
    double dlambda = 0.0;
    double sin_dlambda = 0.0;
    double cos_dlambda = 1.0;
};
SphereSpan SpanOf(const SpherePoint& from, const SpherePoint& to);

// Great-circle distance in nautical miles.
double GreatCircleDistance(double lat1, double lon1, double lat2, double lon2);
double GreatCircleDistance(const Position& from, const Position& to);
double GreatCircleDistance(const SpherePoint& from, const SpherePoint& to, const SphereSpan& span);

// The initial bearing from point 1 to point 2: its unnormalised components and the angle atan2(y, x) in
// radians, clockwise from north. With the zero guard, coincident points (y and x both exactly 0) bear
// 90 degrees instead of 0.
struct Bearing {
    double y = 0.0;
    double x = 0.0;
    double angle = 0.0;
};
Bearing InitialBearing(double lat1, double lon1, double lat2, double lon2, bool zero_guard);
Bearing InitialBearing(const Position& from, const Position& to, bool zero_guard);
Bearing InitialBearing(const SpherePoint& from, const SpherePoint& to, const SphereSpan& span, bool zero_guard);

// Distance of a point from a leg, in nautical miles, positive left of the leg seen in the direction of
// flight: course is the leg's initial bearing in radians, (y, x) the bearing components from the leg start
// to the point.
double CrossTrackDistance(double course, double y, double x);

// Shifts a base position by an offset pair.
Position OffsetTransform(double base_lat, double base_lon, const OffsetPair& offsets);
Position OffsetTransform(const Position& base, const OffsetPair& offsets);
// The offset pair meant to carry the base position onto (lat, lon). The transform of the result returns the
// latitude exactly but only about cos^2(latitude) of the longitude shift; the INS has always worked so.
OffsetPair OffsetSolve(double base_lat, double base_lon, double lat, double lon);
OffsetPair OffsetSolve(const Position& base, const Position& target);

// Brings an angle in degrees into [0, 360) by whole turns.
double Normalise360(double degrees);

// The position accessors over the INS state: the true (aircraft) or held base position shifted by the
// alignment offsets or by the selected offsets (the update offsets while navigating on them, NavState 2,
// the alignment offsets otherwise).
struct InsState;
const OffsetPair& SelectedOffsets(const InsState& ins);
double TrueLatitudeAligned(const InsState& ins);
double TrueLongitudeAligned(const InsState& ins);
double TrueLatitudeSelected(const InsState& ins);
double TrueLongitudeSelected(const InsState& ins);
double HeldLatitudeAligned(const InsState& ins);
double HeldLongitudeAligned(const InsState& ins);
double HeldLatitudeSelected(const InsState& ins);
double HeldLongitudeSelected(const InsState& ins);
// The INS present position: the true position with the selected offsets.
Position InsPosition(const InsState& ins);

}  // namespace qz730
