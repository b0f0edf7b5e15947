// The host's flight paths: great circles at a ground speed, through scenario commands.
#include "sim/flight.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "sim/testing/fixture.h"

namespace sim {
namespace {

// Get reads an aircraft variable in a unit, Place sets the position, and Run plays a script,
// turning each failure into a test failure that names where it happened.
class FlightTest : public testing::HostTest {
protected:
    double Get(const char* name, const char* unit) const { return host->aircraft().get(name, 0, unit); }
    void Place(double lat, double lon) {
        host->aircraft().set("PLANE LATITUDE", 0, "degrees", lat);
        host->aircraft().set("PLANE LONGITUDE", 0, "degrees", lon);
    }
    void Run(const std::string& script) {
        const auto failures = run_script(script);
        for (const auto& f : failures) ADD_FAILURE() << f.where << ": " << f.message;
    }
};

// The same metres per degree as the path's sphere, so a difference in degrees along a meridian or
// the equator times this gives metres.
constexpr double kMetresPerDegree = 111130.555555;

// The difference of two tracks, in (-180, 180].
double TrackDifference(double a, double b) { return std::remainder(a - b, 360.0); }

TEST_F(FlightTest, FliesAGreatCircleTowardsAPointAndOnPastIt) {
    Place(47.5, -122.3);
    // The point is 0.34 degrees north, about 37784 m or 20.4 nm, so one minute at 480 knots (8 nm)
    // stops short of it.
    Run("fly to 47.84 -122.3 480\nrun 60 s");
    // 8 nm north in a minute at 480 knots.
    EXPECT_NEAR((Get("PLANE LATITUDE", "degrees") - 47.5) * kMetresPerDegree, 8 * 1852.0, 1e-4);
    EXPECT_NEAR(Get("PLANE LONGITUDE", "degrees"), -122.3, 1e-12);
    EXPECT_NEAR(*host->aircraft().token_value(832), 480 / 1.9438444924406046, 1e-9);
    EXPECT_NEAR(*host->aircraft().token_value(551), 480 / 0.5924838012958963, 1e-9);
    EXPECT_NEAR(Get("PLANE HEADING DEGREES TRUE", "degrees"), 0.0, 1e-9);

    // Over the point the aircraft carries on along the same great circle.
    Run("run 180 s");
    EXPECT_NEAR((Get("PLANE LATITUDE", "degrees") - 47.5) * kMetresPerDegree, 32 * 1852.0, 1e-4);
    EXPECT_NEAR(TrackDifference(Get("PLANE HEADING DEGREES TRUE", "degrees"), 0.0), 0.0, 1e-6);
}

TEST_F(FlightTest, ATrackFollowsItsGreatCircle) {
    Place(0.0, 10.0);
    host->aircraft().set("MAGVAR", 0, "degrees", -5.0);
    // 600 knots for 600 s is 100 nm. With a variation of -5, the magnetic heading is 90 - (-5) =
    // 95.
    Run("fly track 90 600\nrun 600 s");
    // 100 nm east along the equator.
    EXPECT_NEAR(Get("PLANE LATITUDE", "degrees"), 0.0, 1e-9);
    EXPECT_NEAR((Get("PLANE LONGITUDE", "degrees") - 10.0) * kMetresPerDegree, 100 * 1852.0, 1e-4);
    EXPECT_NEAR(Get("PLANE HEADING DEGREES TRUE", "degrees"), 90.0, 1e-9);
    EXPECT_NEAR(Get("PLANE HEADING DEGREES MAGNETIC", "degrees"), 95.0, 1e-9);

    // Leaving 60 N on 090 the great circle bends south; across the date line the longitude folds.
    Place(60.0, 179.0);
    // 3000 knots for half an hour is 1500 nm east from 179 E, across 180, where the longitude
    // turns negative.
    Run("fly track 90 3000\nrun 1800 s");
    EXPECT_LT(Get("PLANE LATITUDE", "degrees"), 60.0);
    EXPECT_GT(Get("PLANE HEADING DEGREES TRUE", "degrees"), 90.0);
    EXPECT_LT(Get("PLANE LONGITUDE", "degrees"), 0.0);
    EXPECT_GT(Get("PLANE LONGITUDE", "degrees"), -180.0);
}

TEST_F(FlightTest, StopHoldsThePositionAndAnotherScriptTakesOverThePath) {
    Place(10.0, 20.0);
    Run("fly track 0 360\nrun 10 s");
    // A later script steers the same path: the aircraft does not fly twice as fast.
    Run("fly track 0 360\nrun 10 s");
    // 360 knots for 10 s is 1 nm per script, so 2 nm in all shows a single step hook: a second
    // hook would have flown 4 nm.
    EXPECT_NEAR((Get("PLANE LATITUDE", "degrees") - 10.0) * kMetresPerDegree, 2 * 1852.0, 1e-4);
    Run("fly stop\nrun 10 s");
    const double lat = Get("PLANE LATITUDE", "degrees");
    EXPECT_NEAR((lat - 10.0) * kMetresPerDegree, 2 * 1852.0, 1e-4);
    EXPECT_EQ(*host->aircraft().token_value(832), 0.0);
    EXPECT_EQ(*host->aircraft().token_value(551), 0.0);
    Run("run 10 s");
    // Exactly equal: a stopped path no longer writes the position.
    EXPECT_EQ(Get("PLANE LATITUDE", "degrees"), lat);
}

TEST_F(FlightTest, BadCommandsSayWhatIsWrong) {
    // In turn: no mode, an unknown mode, latitude 91, longitude 400, negative knots, a missing
    // speed, an extra word and a speed that is not a number.
    for (const char* bad : {"fly", "fly sideways", "fly to 91 0 300", "fly to 10 400 300", "fly to 10 10 -5", "fly track 90",
                            "fly stop now", "fly to 10 10 fast"}) {
        EXPECT_THROW(run_script(bad), ScenarioError) << bad;
    }
}

TEST(FlightGeometry, StepsAreDeterministicAndConsistent) {
    // The same inputs give bit-equal results. Distance and track back to the start must agree with
    // the step that produced the point.
    const GreatCirclePoint a = great_circle_step(47.5, -122.3, 45.0, 100000.0);
    const GreatCirclePoint b = great_circle_step(47.5, -122.3, 45.0, 100000.0);
    EXPECT_EQ(a.latitude, b.latitude);
    EXPECT_EQ(a.longitude, b.longitude);
    EXPECT_NEAR(great_circle_metres(47.5, -122.3, a.latitude, a.longitude), 100000.0, 1e-6);
    EXPECT_NEAR(great_circle_track(47.5, -122.3, a.latitude, a.longitude), 45.0, 1e-9);
    EXPECT_NEAR(earth_radius_m() * std::numbers::pi / 180.0, kMetresPerDegree, 1e-6);
}

}  // namespace
}  // namespace sim
