#include "qz730sys/ins/ins_navigation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace qz730 {
namespace {

double Lat(double degrees) { return degrees * kLatitudeMetresPerDegree; }
double Lon(double degrees) { return degrees * kLongitudeUnitsPerDegree; }
Position At(double lat, double lon) { return Position{Lat(lat), Lon(lon)}; }

// Mach x 20480 for a true airspeed at 15 degrees Celsius.
double MachFor(double tas_kt) { return tas_kt / std::sqrt((15.0 + 273.16) * 1517.0) * 20480.0; }

NavInputs Cruise(double tas_kt = 300.0, double ground_speed_kt = 300.0) {
    NavInputs in;
    in.temperature = 15.0;
    in.mach = MachFor(tas_kt);
    in.ground_speed = ground_speed_kt / 1.9438;
    in.time_of_day = 43200.0;
    in.tick = 5.0;  // the empty-leg skip waits for the first half of the tick cycle
    return in;
}

// An INS navigating on zero offsets with the aircraft at a position.
InsState Navigating(const Position& aircraft) {
    InsState ins;
    ins.NavState = 2;
    ins.TruePosition = aircraft;
    return ins;
}

double AngleBetween(double a, double b) {
    double d = std::fmod(a - b, 360.0);
    if (d > 180.0) d -= 360.0;
    if (d <= -180.0) d += 360.0;
    return d;
}

TEST(InsNavigation, AutoSwitchingChangesLegsInside3NmWithTheAlert) {
    InsState ins = Navigating(At(0.0, 0.96));
    ins.Waypoint[0] = At(0.0, 0.0);
    ins.Waypoint[1] = At(0.0, 1.0);
    ins.Waypoint[2] = At(1.0, 1.0);
    ins.AlertState = 1;
    const NavEvents events = NavStep(ins, Cruise());
    EXPECT_TRUE(events.waypoint_alert);
    EXPECT_EQ(ins.FromWpt, 1u);
    EXPECT_EQ(ins.ToWpt, 2u);
    EXPECT_EQ(ins.AlertState, 0);
    // The next pass measures the new leg and does not switch again.
    EXPECT_FALSE(NavStep(ins, Cruise()).waypoint_alert);
    EXPECT_NEAR(ins.DistanceToTo, 60.3, 0.1);

    // From waypoint 9 the INS goes on to 1.
    InsState last = Navigating(At(9.0, 9.0));
    last.Waypoint[8] = At(8.0, 8.0);
    last.Waypoint[9] = At(9.0, 9.01);
    last.Waypoint[1] = At(1.0, 1.0);
    last.FromWpt = 8;
    last.ToWpt = 9;
    EXPECT_TRUE(NavStep(last, Cruise()).waypoint_alert);
    EXPECT_EQ(last.FromWpt, 9u);
    EXPECT_EQ(last.ToWpt, 1u);
}

TEST(InsNavigation, ManSwitchingAlertsSteadyThenFlashesPastTheWaypoint) {
    InsState ins = Navigating(At(0.0, 0.9));
    ins.AutoSwitch = 0;
    ins.Waypoint[0] = At(0.0, 0.0);
    ins.Waypoint[1] = At(0.0, 1.0);
    // 6 nm at 300 kt: 1.2 minutes to go.
    NavStep(ins, Cruise());
    EXPECT_NEAR(ins.TimeToGo, 1.2, 0.01);
    EXPECT_EQ(ins.AlertState, 1);
    EXPECT_EQ(ins.FromWpt, 0u);
    // Past the TO waypoint: flashing, and the desired track points along the leg beyond it.
    ins.TruePosition = At(0.0, 1.1);
    NavStep(ins, Cruise());
    EXPECT_EQ(ins.AlertState, 2);
    EXPECT_NEAR(ins.BearingToTo, 270.0, 0.01);
    EXPECT_NEAR(ins.DesiredTrack, 90.0, 0.01);
    // Back before abeam: the flashing alert ends.
    ins.TruePosition = At(0.0, 0.5);
    NavStep(ins, Cruise());
    EXPECT_EQ(ins.AlertState, 0);
}

TEST(InsNavigation, TheTimeBasedAlertNeedsMoreThan10KnotsOfGroundSpeed) {
    InsState ins = Navigating(At(0.0, 0.99));
    ins.AutoSwitch = 0;
    ins.Waypoint[0] = At(0.0, 0.0);
    ins.Waypoint[1] = At(0.0, 1.0);
    NavStep(ins, Cruise(300.0, 9.0));
    EXPECT_EQ(ins.TimeToGo, 100000.0);
    EXPECT_EQ(ins.AlertState, 0);
}

TEST(InsNavigation, EmptyLegsAreSkippedInAlternatingStepsOncePerEightTicks) {
    // Waypoints 1-4 filled along the equator, the aircraft reaching 4.
    InsState ins = Navigating(At(0.0, 13.0));
    ins.Waypoint[0] = At(1.0, 9.0);
    for (unsigned i = 1; i <= 4; ++i) ins.Waypoint[i] = At(0.0, 9.0 + i);
    ins.FromWpt = 3;
    ins.ToWpt = 4;
    NavInputs in = Cruise();
    EXPECT_TRUE(NavStep(ins, in).waypoint_alert);
    ASSERT_EQ(std::make_pair(ins.FromWpt, ins.ToWpt), std::make_pair(4u, 5u));

    std::vector<std::pair<unsigned, unsigned>> legs;
    for (int cycle = 0; cycle < 7; ++cycle) {
        // Ticks 0..7: at most one skip while the tick modulo 8 is below 4, the latch released above 4.
        for (int tick = 0; tick < 8; ++tick) {
            in.tick = cycle * 8 + tick;
            const auto before = std::make_pair(ins.FromWpt, ins.ToWpt);
            NavStep(ins, in);
            if (std::make_pair(ins.FromWpt, ins.ToWpt) != before) legs.emplace_back(ins.FromWpt, ins.ToWpt);
        }
    }
    const std::vector<std::pair<unsigned, unsigned>> expected{{6, 5}, {6, 7}, {8, 7}, {8, 9}, {0, 1}};
    EXPECT_EQ(legs, expected);
}

TEST(InsNavigation, EmptyLegSkipRulesAtTheEndsOfTheTable) {
    struct Case {
        unsigned from, to, new_from, new_to;
    };
    for (const Case& c : {Case{8, 8, 8, 1}, Case{9, 3, 0, 1}, Case{2, 9, 0, 1}, Case{5, 2, 5, 4}, Case{1, 2, 3, 2}}) {
        InsState ins = Navigating(At(10.0, 10.0));
        ins.FromWpt = c.from;
        ins.ToWpt = c.to;
        ins.AutoSwitch = 0;
        NavInputs in = Cruise();
        in.tick = 0.0;
        NavStep(ins, in);
        EXPECT_EQ(ins.FromWpt, c.new_from) << c.from << "," << c.to;
        EXPECT_EQ(ins.ToWpt, c.new_to) << c.from << "," << c.to;
        EXPECT_EQ(ins.SkipLatch, 1);
    }
}

TEST(InsNavigation, InterceptAnglesFollowTheCrossTrackAndAirspeed) {
    // A leg due north; the aircraft 0.03 nm east of it steers straight at TO.
    const double nm_lon = 1.0 / 60.2777;  // degrees of longitude per INS mile on the equator
    InsState near = Navigating(At(0.0, 0.03 * nm_lon));
    near.Waypoint[0] = At(-1.0, 0.0);
    near.Waypoint[1] = At(1.0, 0.0);
    NavStep(near, Cruise());
    EXPECT_NEAR(near.CrossTrack, -0.03, 0.001);
    EXPECT_EQ(near.CommandTrack, near.BearingToTo);

    // 1 nm off at 300 knots: acos(0.99 - 21000/90000) - acos(0.99) = 32.7 degrees towards the leg.
    InsState off = Navigating(At(0.0, nm_lon));
    off.Waypoint[0] = At(-1.0, 0.0);
    off.Waypoint[1] = At(1.0, 0.0);
    NavStep(off, Cruise(300.0));
    EXPECT_NEAR(off.CrossTrack, -1.0, 0.001);
    EXPECT_NEAR(AngleBetween(off.CommandTrack, off.DesiredTrack), -32.72, 0.01);
    // With no wind the heading command is the command track, magnetic less the variation.
    NavInputs east_variation = Cruise(300.0);
    east_variation.magnetic_variation = 20.0;
    NavStep(off, east_variation);
    EXPECT_NEAR(off.HeadingCommandTrue, off.CommandTrack, 1e-9);
    EXPECT_NEAR(off.HeadingCommandMag, off.CommandTrack - 20.0, 1e-9);

    // 1 nm off at 150 knots: beyond TAS^2 / 55000 the full 45 degrees.
    InsState slow = Navigating(At(0.0, -nm_lon));
    slow.Waypoint[0] = At(-1.0, 0.0);
    slow.Waypoint[1] = At(1.0, 0.0);
    NavStep(slow, Cruise(150.0));
    EXPECT_NEAR(slow.CrossTrack, 1.0, 0.001);
    // West of a northbound leg the bearings from TO straddle 180 degrees: still short of TO.
    EXPECT_EQ(slow.AlertState, 0);
    EXPECT_NEAR(AngleBetween(slow.DesiredTrack, 0.0), 0.0, 0.1);
    EXPECT_NEAR(AngleBetween(slow.CommandTrack, slow.DesiredTrack), 45.0, 1e-6);
}

TEST(InsNavigation, TheDriftRingAveragesTheWindCorrectionsOfRecentPasses) {
    InsState ins = Navigating(At(0.0, 0.0));
    ins.Waypoint[0] = At(-1.0, 0.0);
    ins.Waypoint[1] = At(1.0, 0.0);
    NavInputs in = Cruise(300.0, 300.0);
    in.wind_speed = 30.0;
    in.wind_direction = 450.0;  // from the east, normalised to 90
    // The newest entry waits a pass before it counts.
    NavStep(ins, in);
    EXPECT_EQ(ins.WindDirection, 90.0);
    EXPECT_EQ(ins.DriftRing.count, 1);
    EXPECT_EQ(ins.HeadingCommandTrue, ins.CommandTrack);
    const double correction = ins.DriftRing.slots[0];
    EXPECT_NEAR(correction, std::asin(0.1) * 57.29577866666166, 1e-9);
    NavStep(ins, in);
    EXPECT_NEAR(ins.HeadingCommandTrue - ins.CommandTrack, correction, 1e-9);
    // Below 75 knots the ring still advances, with zeros.
    NavStep(ins, Cruise(60.0, 300.0));
    EXPECT_EQ(ins.DriftRing.count, 3);
    EXPECT_EQ(ins.DriftRing.slots[2], 0.0);
    // The ring wraps after 100 entries.
    for (int i = 0; i < 98; ++i) NavStep(ins, in);
    EXPECT_EQ(ins.DriftRing.count, 100);
    EXPECT_EQ(ins.DriftRing.index, 1);
    EXPECT_NEAR(ins.HeadingCommandTrue - ins.CommandTrack, correction * 99 / 100, 1e-9);
}

TEST(InsNavigation, ZeroGroundSpeedLeavesDriftTrackAndTrackErrorValid) {
    InsState ins = Navigating(At(0.0, 0.0));
    ins.Waypoint[0] = At(-1.0, 0.0);
    ins.Waypoint[1] = At(1.0, 0.0);
    NavInputs in = Cruise(100.0, 0.0);
    in.wind_speed = 25.0;
    in.wind_direction = 90.0;
    in.heading = 10.0;
    NavStep(ins, in);
    NavStep(ins, in);
    EXPECT_EQ(ins.DriftAngle, 0.0);
    EXPECT_EQ(ins.InsTrack, 10.0);
    EXPECT_TRUE(std::isfinite(ins.TrackAngleError));
    EXPECT_TRUE(std::isfinite(ins.HeadingCommandTrue));
    EXPECT_TRUE(std::isfinite(ins.HeadingCommandMag));
    EXPECT_NEAR(ins.HeadwindComponent, 25.0 * std::cos(-80.0 * kRadiansPerDegree), 1e-9);
}

TEST(InsNavigation, HeadingDriftAndTrackReadouts) {
    InsState ins = Navigating(At(0.0, 0.0));
    ins.Waypoint[0] = At(-1.0, 0.0);
    ins.Waypoint[1] = At(1.0, 0.0);
    NavInputs in = Cruise(300.0, 250.0);
    in.heading = 350.0;
    in.wind_speed = 50.0;
    in.wind_direction = 80.0;  // from the right: the drift is to the left
    NavStep(ins, in);
    EXPECT_EQ(ins.InsHeading, 350.0);
    EXPECT_NEAR(ins.DriftAngle, std::asin(50.0 / (250.0 / 1.9438 * 1.9438)) * 57.29577866666166, 1e-6);
    EXPECT_NEAR(ins.InsTrack, 350.0 - ins.DriftAngle, 1e-9);
    EXPECT_NEAR(ins.TrackAngleError, ins.InsTrack - 360.0 - ins.DesiredTrack, 1e-9);
    EXPECT_NEAR(ins.HeadwindComponent, 0.0, 1e-4);  // cos(270) with the INS's pi

    // Not navigating: no drift, wind, speed, track or cross track.
    InsState idle = Navigating(At(0.0, 0.0));
    idle.NavState = 0;
    NavStep(idle, in);
    EXPECT_EQ(idle.DriftAngle, 0.0);
    EXPECT_EQ(idle.HeadwindComponent, 0.0);
    EXPECT_EQ(idle.InsGroundSpeed, 0.0);
    EXPECT_EQ(idle.DesiredTrack, 0.0);
    EXPECT_EQ(idle.CrossTrack, 0.0);
    EXPECT_EQ(idle.InsTrack, 350.0);
}

TEST(InsNavigation, GroundSpeedRateOncePerSecondAcrossMidnight) {
    InsState ins = Navigating(At(0.0, 0.0));
    ins.Waypoint[0] = At(-1.0, 0.0);
    ins.Waypoint[1] = At(1.0, 0.0);
    NavInputs in = Cruise(300.0, 200.0);
    in.time_of_day = 86399.2;
    NavStep(ins, in);
    EXPECT_EQ(ins.LastSecond, 86399);
    in.ground_speed = 210.0 / 1.9438;
    in.time_of_day = 86399.9;  // the same second: no new rate
    NavStep(ins, in);
    EXPECT_EQ(ins.LastGs, 200.0 / 1.9438 * 1.9438);
    in.time_of_day = 0.4;  // past midnight: one second later
    NavStep(ins, in);
    EXPECT_NEAR(ins.GsRate, 10.0 * 52.4, 1e-6);
    in.ground_speed = 0.0;
    in.time_of_day = 1.0;
    NavStep(ins, in);
    EXPECT_EQ(ins.GsRate, -999.0);
}

TEST(InsNavigation, ALegChangeBeingKeyedShowsTheCandidateLegLength) {
    InsState ins = Navigating(At(0.0, 0.0));
    ins.Waypoint[3] = At(0.0, 10.0);
    ins.Waypoint[4] = At(0.0, 11.0);
    ins.Waypoint[0] = At(0.0, 0.0);
    ins.Waypoint[1] = At(0.0, 0.02);  // within 3 nm, but no switch during the entry
    ins.LegChange = 2;
    ins.CandFrom = 3;
    ins.CandTo = 4;
    EXPECT_FALSE(NavStep(ins, Cruise()).waypoint_alert);
    EXPECT_NEAR(ins.DistanceDisplay, 60.28, 0.01);
    EXPECT_EQ(ins.FromWpt, 0u);
}

}  // namespace
}  // namespace qz730
