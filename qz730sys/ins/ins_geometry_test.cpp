/*
 * Checks the geometry against numbers worked on the INS sphere: zero offsets, distances, bearings
 * of coincident and axis-aligned points, and the sign of cross-track distance. It also checks the
 * solve-then-transform round trip, the accessors under NavState 2 and 1, and Normalise360 on
 * ordinary and broken inputs. Positions are built in degrees through Lat and Lon.
 */
#include "qz730sys/ins/ins_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "qz730sys/ins/ins_state.h"

namespace qz730 {
namespace {

double Lat(double degrees) { return degrees * kLatitudeMetresPerDegree; }
double Lon(double degrees) { return degrees * kLongitudeUnitsPerDegree; }

TEST(InsGeometry, ZeroOffsetsLeaveTheBasePositionAsItIs) {
    // B is zero, so the transform's atan2 is exactly 0 and the longitude must come back bit for
    // bit. The latitude passes through asin and a different constant, hence the tolerance.
    for (const auto& [lat, lon] : {std::pair{0.0, 0.0}, {47.5, -122.3}, {-33.86, 151.21}, {79.9, 359.5}}) {
        const Position p = OffsetTransform(Lat(lat), Lon(lon), OffsetPair{});
        EXPECT_NEAR(p.latitude, Lat(lat), 1e-6) << lat;
        EXPECT_EQ(p.longitude, Lon(lon)) << lon;
    }
}

TEST(InsGeometry, DistanceOnTheInsSphere) {
    // Identical points are exactly 0 apart: the cosine clamps to 1.
    EXPECT_EQ(GreatCircleDistance(Lat(47.5), Lon(-122.3), Lat(47.5), Lon(-122.3)), 0.0);
    // 90 degrees of longitude on the equator: 90 x 60.278 nm, the INS's own mile.
    EXPECT_NEAR(GreatCircleDistance(0.0, 0.0, 0.0, Lon(90.0)), 5425.02, 0.01);
    // A minute of latitude is 1.0046 INS miles; west longitudes stored as 360 less mix with signed ones.
    EXPECT_NEAR(GreatCircleDistance(Lat(47.0), Lon(-122.0), Lat(47.0 + 1.0 / 60.0), Lon(238.0)), 1.00463, 0.00001);
    // Antipodes: the cosine clamps to -1.
    EXPECT_NEAR(GreatCircleDistance(0.0, 0.0, 0.0, Lon(180.0)), 10850.04, 0.01);
}

TEST(InsGeometry, BearingOfCoincidentPointsWithAndWithoutTheGuard) {
    const Bearing plain = InitialBearing(Lat(10.0), Lon(20.0), Lat(10.0), Lon(20.0), false);
    const Bearing guarded = InitialBearing(Lat(10.0), Lon(20.0), Lat(10.0), Lon(20.0), true);
    EXPECT_EQ(plain.angle, 0.0);
    EXPECT_NEAR(guarded.angle * kDegreesPerRadian, 90.0, 1e-5);
    // Due east on the equator, y = sin 1 degree and x = 0, giving 90. Due south, y = 0 and x is
    // negative, so atan2(0, negative) gives 180.
    EXPECT_NEAR(InitialBearing(0.0, 0.0, 0.0, Lon(1.0), false).angle * kDegreesPerRadian, 90.0, 1e-5);
    EXPECT_NEAR(InitialBearing(0.0, 0.0, Lat(-1.0), 0.0, false).angle * kDegreesPerRadian, 180.0, 1e-5);
}

TEST(InsGeometry, CrossTrackIsPositiveLeftOfTheLeg) {
    // A leg due north along the meridian; a point 0.1 degree west of it is left, east is right.
    const Position from{0.0, 0.0};
    const Position to{Lat(2.0), 0.0};
    const double course = InitialBearing(from, to, true).angle;
    const Bearing west = InitialBearing(from, Position{Lat(1.0), Lon(-0.1)}, true);
    const Bearing east = InitialBearing(from, Position{Lat(1.0), Lon(0.1)}, true);
    // 0.1 degree of longitude at latitude 1 is 0.1 x 60.278 x cos 1 degree = 6.027 nm, positive
    // west and negative east.
    EXPECT_NEAR(CrossTrackDistance(course, west.y, west.x), 6.027, 0.002);
    EXPECT_NEAR(CrossTrackDistance(course, east.y, east.x), -6.027, 0.002);
}

// The target is 0.02 degrees north and 0.05 east of the base; cos^2(47.5 degrees) = 0.456, and
// 0.456 x 0.05 gives the 0.023 expected below.
TEST(InsGeometry, OffsetSolveThenTransformReturnsTheLatitudeAndPartOfTheLongitude) {
    const Position base{Lat(47.5), Lon(-122.0)};
    const Position target{Lat(47.52), Lon(-121.95)};
    const OffsetPair o = OffsetSolve(base, target);
    const Position back = OffsetTransform(base, o);
    EXPECT_NEAR(back.latitude, target.latitude, 1e-6);
    // Only about cos^2(latitude) of the 0.05 degree eastward shift comes back.
    EXPECT_NEAR((back.longitude - base.longitude) / kLongitudeUnitsPerDegree, 0.023, 0.0005);
}

TEST(InsGeometry, PositionAccessorsFollowTheSelectedOffsets) {
    InsState ins;
    ins.TruePosition = {Lat(47.5), Lon(-122.0)};
    ins.HeldPosition = {Lat(10.0), Lon(20.0)};
    ins.AlignOffsets = {1.0, 0.0};
    ins.UpdateOffsets = {2.0, 0.0};
    const double minute = kLatitudeMetresPerDegree / 60.0;
    // NavState 2 selects UpdateOffsets, two minutes of latitude. The aligned accessors stay on
    // AlignOffsets, one minute, whatever NavState holds.
    ins.NavState = 2;
    EXPECT_NEAR(TrueLatitudeSelected(ins) - ins.TruePosition.latitude, 2 * minute, 0.01);
    EXPECT_NEAR(TrueLatitudeAligned(ins) - ins.TruePosition.latitude, minute, 0.01);
    EXPECT_NEAR(HeldLatitudeSelected(ins) - ins.HeldPosition.latitude, 2 * minute, 0.01);
    EXPECT_NEAR(HeldLatitudeAligned(ins) - ins.HeldPosition.latitude, minute, 0.01);
    // Exact equality holds because both run the same transform on the same inputs.
    EXPECT_EQ(InsPosition(ins).latitude, TrueLatitudeSelected(ins));
    // With NavState 1 the selected offsets are AlignOffsets. B is zero throughout, so longitudes
    // stay exactly as given.
    ins.NavState = 1;
    EXPECT_NEAR(TrueLatitudeSelected(ins) - ins.TruePosition.latitude, minute, 0.01);
    EXPECT_EQ(TrueLongitudeSelected(ins), ins.TruePosition.longitude);
    EXPECT_EQ(HeldLongitudeAligned(ins), ins.HeldPosition.longitude);
}

TEST(InsGeometry, NormaliseBringsAnglesIntoATurnAndNeverHangs) {
    EXPECT_EQ(Normalise360(360.0), 0.0);
    EXPECT_EQ(Normalise360(-90.0), 270.0);
    // 725 reaches 5 by two subtractions in the loop, while 1e300 takes the fmod path.
    EXPECT_EQ(Normalise360(725.0), 5.0);
    EXPECT_NEAR(Normalise360(1.0e300), std::fmod(1.0e300, 360.0), 1e-6);
    // NaN and infinity come back unchanged instead of looping.
    EXPECT_TRUE(std::isnan(Normalise360(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_TRUE(std::isinf(Normalise360(std::numeric_limits<double>::infinity())));
}

}  // namespace
}  // namespace qz730
