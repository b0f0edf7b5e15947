// The host's aircraft: turns, bank limit, beam intercepts, glideslope to the threshold, altitude capture,
// go-around, touchdown and rollout, gusts; and the model in the host: switched on and off, the key events'
// holds, the yoke, gear travel, terrain below.
#include "sim/aircraft/model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sim/aircraft/binding.h"
#include "sim/aircraft/host_aircraft.h"
#include "sim/testing/fixture.h"

namespace sim::aircraft {
namespace {

constexpr double kDt = 0.055;
constexpr double kDegToRadTest = 3.14159265358979323846 / 180.0;

double Wrap180(double a) { return std::remainder(a, 360.0); }

// The model on its own: state, inputs, radios and terrain, stepped like the host steps it.
struct Flight {
    State s;
    Inputs in;
    Terrain terrain;
    radio::Radios radios;
    Turbulence turbulence;
    Tuning tuning;
    HoldChanges last;

    Flight(double alt_ft, double heading, double ias_kt) {
        s.on_ground = false;
        s.gear = s.gear_command = 0.0;
        s.altitude_m = alt_ft * kFoot;
        s.heading_true = heading;
        s.track_true = heading;
        s.tas_m_s = true_from_indicated(ias_kt * kKnot, s.altitude_m);
        in.elevator = level_elevator(ias_kt, 0.0, 0.0);
        in.throttle = level_throttle(ias_kt * kKnot, 0.0, 0.0);
        in.airspeed_target_kt = ias_kt;
    }
    // Runs for t seconds; `each` sees every step.
    template <typename F>
    void Run(double t, F each) {
        for (int i = 0, n = static_cast<int>(std::lround(t / kDt)); i < n; ++i) {
            const Guidance g = select_guidance(in, radios);
            last = step(s, in, g, turbulence, World{&terrain, &radios.stations}, kDt);
            if (last.heading_hold_off) in.heading_hold = false;
            if (last.altitude_hold_off) in.altitude_hold = false;
            radios.update(tuning.frequency, tuning.obs_mag, s.latitude, s.longitude, s.altitude_m, kDt);
            each();
        }
    }
    void Run(double t) {
        Run(t, [] {});
    }
    double Ias() const { return indicated_from_true(s.tas_m_s, s.altitude_m) / kKnot; }
};

// Heading hold: the turn toward the bug at standard rate or at the bank limit, whichever is less, and the
// roll-out on the bug. The turn rate of a coordinated turn is g tan(bank) / true airspeed.
TEST(AircraftModel, HeadingHoldTurnsAtStandardRateWithinTheBankLimit) {
    struct Case {
        double ias_kt, alt_ft, max_bank, bug;
        bool limited;  // the bank limit, not standard rate, sets the bank
    };
    // 140 kt at 3000 ft (146 kt true): standard rate needs 21.8 degrees of bank, inside a 25 limit. 250 kt
    // at 10000 ft (290 kt true): standard rate would need 38 degrees; the limit holds it at 25 or 15.
    const Case cases[] = {
        {140, 3000, 25, 90, false},
        {250, 10000, 25, 90, true},
        {250, 10000, 15, 90, true},
        {140, 3000, 25, -90, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.ias_kt << " kt, limit " << c.max_bank << ", bug " << c.bug);
        Flight f(c.alt_ft, 0, c.ias_kt);
        f.in.master = f.in.heading_hold = f.in.altitude_hold = true;
        f.in.altitude_target_ft = c.alt_ft;
        f.in.max_bank_deg = c.max_bank;
        f.in.heading_bug_mag = c.bug;
        f.Run(10);
        const double side = c.bug > 0 ? 1.0 : -1.0;
        const double tas = f.s.tas_m_s;
        const double want_bank = c.limited ? c.max_bank : std::atan(tas * 3.0 * kDegToRadTest / kGravity) / kDegToRadTest;
        const double want_rate = c.limited ? kGravity * std::tan(c.max_bank * kDegToRadTest) / tas / kDegToRadTest : 3.0;
        EXPECT_NEAR(f.s.bank_right_deg, side * want_bank, 0.05);
        const double h0 = f.s.heading_true;
        f.Run(5);
        EXPECT_NEAR(Wrap180(f.s.heading_true - h0) / 5.0, side * want_rate, 0.02);
        f.Run(120);
        EXPECT_NEAR(Wrap180(f.s.heading_true - c.bug), 0.0, 0.05);
        EXPECT_NEAR(f.s.bank_right_deg, 0.0, 0.05);
        EXPECT_NEAR(f.s.altitude_m / kFoot, c.alt_ft, 20);
    }
}

// The bank limit holds through the whole turn, whatever the heading error.
TEST(AircraftModel, TheBankLimitIsNeverExceeded) {
    for (double limit : {5.0, 10.0, 25.0, 30.0}) {
        Flight f(10000, 0, 280);
        f.in.master = f.in.heading_hold = true;
        f.in.max_bank_deg = limit;
        f.in.heading_bug_mag = 179;
        double most = 0;
        f.Run(120, [&] { most = std::max(most, std::fabs(f.s.bank_right_deg)); });
        EXPECT_LE(most, limit + 1e-9) << limit;
        EXPECT_GE(most, limit - 1e-9) << limit;
    }
}

// Altitude hold flies toward its target at the vertical-speed target and levels there.
TEST(AircraftModel, AltitudeHoldCapturesItsTarget) {
    struct Case {
        double from_ft, target_ft, vs_fpm;
    };
    for (const Case& c : {Case{10000, 14000, 2000}, Case{10000, 6000, -1500}, Case{10000, 9000, 800}}) {
        Flight f(c.from_ft, 0, 250);
        f.in.master = f.in.altitude_hold = f.in.airspeed_hold = true;
        f.in.altitude_target_ft = c.target_ft;
        f.in.vs_target_fpm = c.vs_fpm;
        f.Run(20);
        const double climb = c.target_ft > c.from_ft ? 1.0 : -1.0;
        EXPECT_NEAR(f.s.vs_m_s / (kFoot / 60.0), climb * std::fabs(c.vs_fpm), 5.0) << c.target_ft;
        f.Run(std::fabs(c.target_ft - c.from_ft) / std::fabs(c.vs_fpm) * 60.0 + 60.0);
        EXPECT_NEAR(f.s.altitude_m / kFoot, c.target_ft, 3.0) << c.target_ft;
        EXPECT_NEAR(f.s.vs_m_s, 0.0, 0.05);
        EXPECT_NEAR(f.Ias(), 250, 3.0);
    }
}

// Take-off/go-around power with the master on and no vertical hold: full thrust and a climb.
TEST(AircraftModel, GoAroundClimbsOnFullPower) {
    Flight f(300, 0, 140);
    f.s.gear = f.s.gear_command = 1.0;
    f.s.flaps = f.s.flaps_command = 1.0;
    f.in.master = f.in.takeoff_power = f.in.wing_leveler = true;
    f.s.bank_right_deg = 10;
    f.Run(30);
    EXPECT_DOUBLE_EQ(f.s.throttle, 1.0);
    EXPECT_NEAR(f.s.vs_m_s / (kFoot / 60.0), 2000, 5);
    EXPECT_GT(f.s.altitude_m / kFoot, 300 + 800);
    EXPECT_GT(f.Ias(), 140);
    EXPECT_NEAR(f.s.bank_right_deg, 0, 1e-9);
}

// The flight controls: the aileron rolls (positive left), the elevator at its level value holds level
// flight, more elevator climbs.
TEST(AircraftModel, FlightControlsMoveTheAircraft) {
    Flight f(5000, 90, 200);
    f.Run(10);
    EXPECT_NEAR(f.s.vs_m_s, 0.0, 0.05);
    EXPECT_NEAR(f.s.load_factor, 1.0, 0.01);
    f.in.aileron = 4096;  // a quarter left: 3.75 degrees a second
    f.Run(2);
    EXPECT_NEAR(f.s.bank_right_deg, -3.75 * 36 * kDt, 1e-9);  // 36 steps of 55 ms
    f.in.aileron = 0;     // let go: the bank stays
    f.Run(10);
    EXPECT_NEAR(f.s.bank_right_deg, -3.75 * 36 * kDt, 1e-9);  // 36 steps of 55 ms
    f.in.aileron = 0;
    f.s.bank_right_deg = 0;
    f.in.elevator *= 1.2;
    f.Run(3);
    EXPECT_GT(f.s.load_factor, 1.05);
    EXPECT_GT(f.s.vs_m_s, 1.0);
}

// Gusts come from the seed: the same seed flies the same path to the bit, another seed another path.
TEST(AircraftModel, GustsAreReproducibleFromTheirSeed) {
    auto fly = [](std::uint64_t seed) {
        Flight f(5000, 0, 220);
        f.in.master = f.in.heading_hold = f.in.altitude_hold = true;
        f.in.altitude_target_ft = 5000;
        f.in.vs_target_fpm = 1000;
        f.turbulence.set(0.6, seed);
        std::vector<double> trace;
        f.Run(60, [&] { trace.push_back(f.s.bank_right_deg); trace.push_back(f.s.altitude_m); });
        return trace;
    };
    const auto a = fly(7), b = fly(7), c = fly(8);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    double most = 0;
    for (std::size_t i = 0; i < a.size(); i += 2) most = std::max(most, std::fabs(a[i]));
    EXPECT_GT(most, 0.5);   // it is felt
    EXPECT_LT(most, 25.0);  // and the heading hold keeps it in hand
}

// ---------------------------------------------------------------------------------------------------------
// With the radios: a runway at 47.45 N 122.3 W, 100 m, course 360, and a VOR 15 nm north of it.

constexpr double kThresholdLat = 47.45, kThresholdLon = -122.3;

void PlaceStations(radio::Radios& radios) {
    radio::Station ils;
    ils.kind = radio::StationKind::Ils;
    ils.ident = "ISEA";
    ils.frequency = 11030;
    ils.latitude = kThresholdLat;
    ils.longitude = kThresholdLon;
    ils.elevation_m = 100;
    ils.course_mag = 360;
    radios.place(ils);
    radio::Station vor;
    vor.ident = "SEA";
    vor.frequency = 11680;
    vor.latitude = kThresholdLat + 0.25;
    vor.longitude = kThresholdLon;
    radios.place(vor);
}

// NAV hold armed behind the heading hold: the radial is captured (the heading hold goes off) and tracked,
// from either side, to the station and out the other side.
TEST(AircraftModel, AVorRadialIsInterceptedAndTracked) {
    for (double side : {-1.0, 1.0}) {
        SCOPED_TRACE(side);
        Flight f(8000, side > 0 ? 330 : 30, 250);
        PlaceStations(f.radios);
        f.terrain.base_m = 0;
        f.s.latitude = kThresholdLat - 0.1;
        f.s.longitude = kThresholdLon + side * 0.06;  // 2.4 nm to the side of the 360 radial line
        f.tuning.frequency[0] = 11680;
        f.tuning.obs_mag[0] = 360;
        f.in.master = f.in.heading_hold = f.in.nav_hold = f.in.altitude_hold = true;
        f.in.altitude_target_ft = 8000;
        f.in.heading_bug_mag = side > 0 ? 330 : 30;
        bool dropped = false;
        f.Run(150, [&] { dropped = dropped || f.last.heading_hold_off; });
        EXPECT_TRUE(dropped);
        EXPECT_FALSE(f.in.heading_hold);
        EXPECT_NEAR(f.radios.receiver(1).radial_error, 0.0, 0.2);
        EXPECT_EQ(f.radios.receiver(1).to_from, 1);
        f.Run(300);
        EXPECT_EQ(f.radios.receiver(1).to_from, 2);
        EXPECT_NEAR(f.radios.receiver(1).radial_error, 0.0, 0.1);
        EXPECT_NEAR(Wrap180(f.s.heading_true), 0.0, 0.5);
    }
}

// With the GPS driving receiver 1, the NAV hold follows the GPS leg; receiver 2 selected, it follows that.
TEST(AircraftModel, NavHoldFollowsTheGpsLegWhenTheGpsDrivesReceiverOne) {
    Flight f(6000, 90, 250);
    f.radios.gps_leg = {true, 0.0, 0.0, 0.0, 2.0};  // east along the equator
    f.s.latitude = -0.03;                            // 1.8 nm south of it: right of the leg
    f.s.longitude = 0.1;
    f.in.master = f.in.nav_hold = f.in.gps_drives_nav1 = true;
    f.Run(1);
    EXPECT_LT(f.radios.gps().cross_track_m, -3000);
    f.Run(240);
    EXPECT_NEAR(f.radios.gps().cross_track_m, 0.0, 10.0);
    EXPECT_NEAR(f.s.heading_true, 90.0, 0.5);
    // Receiver 2 selected: no station tuned there, so the wings are held level on the present heading.
    f.in.nav_selected = 2;
    f.s.heading_true = 100;
    f.Run(30);
    EXPECT_NEAR(f.s.heading_true, 100.0, 0.01);
}

// The heading hold engaged on a captured beam flies the heading; the beam is captured again only when it
// comes back into the window from outside.
TEST(AircraftModel, HeadingHoldOnACapturedBeamLeavesItArmed) {
    Flight f(8000, 0, 250);
    PlaceStations(f.radios);
    f.s.latitude = kThresholdLat - 0.1;
    f.s.longitude = kThresholdLon;
    f.tuning.frequency[0] = 11680;
    f.tuning.obs_mag[0] = 360;
    f.in.master = f.in.nav_hold = true;
    f.Run(5);
    ASSERT_TRUE(f.s.lateral_captured);
    f.in.heading_hold = true;
    f.in.heading_bug_mag = 60;
    bool dropped = false;
    f.Run(60, [&] { dropped = dropped || f.last.heading_hold_off; });
    EXPECT_FALSE(dropped);
    EXPECT_NEAR(f.s.heading_true, 60, 0.5);
    EXPECT_GT(std::fabs(f.radios.receiver(1).radial_error), 5.0);
    // Back toward the radial: the beam comes into the window and is captured.
    f.in.heading_bug_mag = 315;
    f.Run(150, [&] { dropped = dropped || f.last.heading_hold_off; });
    EXPECT_TRUE(dropped);
    EXPECT_FALSE(f.in.heading_hold);
}

// Approach hold: localizer and glideslope captured from below the path, the altitude hold dropped at the
// glideslope capture, the beams tracked to the threshold and the touchdown on the runway.
TEST(AircraftModel, AnIlsIsCapturedAndTrackedToTheRunway) {
    Flight f(2500, 330, 160);
    PlaceStations(f.radios);
    f.s.latitude = kThresholdLat - 0.1333;
    f.s.longitude = kThresholdLon + 0.0246;
    f.s.gear = f.s.gear_command = 1.0;
    f.s.flaps = f.s.flaps_command = 1.0;
    f.tuning.frequency[0] = 11030;
    f.in.master = f.in.heading_hold = f.in.approach_hold = f.in.glideslope_hold = true;
    f.in.altitude_hold = f.in.airspeed_hold = true;
    f.in.altitude_target_ft = 2500;
    f.in.vs_target_fpm = 1000;
    f.in.heading_bug_mag = 330;
    f.in.airspeed_target_kt = 140;
    double worst_cdi_late = 0, worst_gs_late = 0;
    bool alt_dropped = false;
    f.Run(400, [&] {
        alt_dropped = alt_dropped || f.last.altitude_hold_off;
        const radio::Reading& r = f.radios.receiver(1);
        if (!f.s.on_ground && r.has_glideslope && f.s.altitude_m - 100 < 300 && f.s.altitude_m - 100 > 30) {
            worst_cdi_late = std::max(worst_cdi_late, std::fabs(r.cdi));
            worst_gs_late = std::max(worst_gs_late, std::fabs(r.gsi));
        }
    });
    EXPECT_TRUE(alt_dropped);
    EXPECT_FALSE(f.in.heading_hold);
    EXPECT_LT(worst_cdi_late, 10.0);
    EXPECT_LT(worst_gs_late, 10.0);
    ASSERT_TRUE(f.s.touched_down);
    EXPECT_LT(f.s.touchdown_vs_fpm, -300);
    EXPECT_GT(f.s.touchdown_vs_fpm, -1000);
    radio::Station ils = f.radios.stations[0];
    EXPECT_TRUE(radio::on_runway(ils, f.s.touchdown_latitude, f.s.touchdown_longitude));
}

// On the ground with the throttle at idle the autobrake stops the aircraft; the nose-wheel follows the
// rudder once auto-coordination is off.
TEST(AircraftModel, TouchdownAndRolloutToAStop) {
    Flight f(100 / kFoot + 30, 0, 135);
    PlaceStations(f.radios);
    f.s.latitude = kThresholdLat - 0.004;
    f.s.longitude = kThresholdLon;
    f.s.gear = f.s.gear_command = 1.0;
    f.s.flaps = f.s.flaps_command = 1.0;
    f.in.elevator = level_elevator(135, 1, 1);
    f.in.throttle = level_throttle(135 * kKnot, 1, 1);
    f.s.gamma_rad = -3.0 * 3.14159265358979 / 180.0;
    f.Run(30, [&] {
        if (f.s.on_ground) f.in.throttle = 0;
    });
    ASSERT_TRUE(f.s.touched_down);
    EXPECT_TRUE(f.s.on_ground);
    EXPECT_DOUBLE_EQ(f.s.altitude_m, 100.0);
    EXPECT_DOUBLE_EQ(f.s.tas_m_s, 0.0);
    EXPECT_DOUBLE_EQ(f.s.ground_speed_m_s, 0.0);
    EXPECT_TRUE(f.s.braking);
    const double lat = f.s.latitude;
    f.Run(5);
    EXPECT_EQ(f.s.latitude, lat);

    // Rudder steering on the roll: with auto-coordination the rudder does nothing, without it turns.
    f.s.tas_m_s = 30;
    f.in.throttle = 0.3;
    f.in.rudder = -8192;
    f.Run(1);
    EXPECT_NEAR(f.s.heading_true, 0.0, 1e-9);
    f.in.auto_coordination = false;
    f.Run(1);
    EXPECT_NEAR(f.s.heading_true, 5.0, 0.1);
}

// ---------------------------------------------------------------------------------------------------------
// In the host.

class HostAircraftTest : public sim::testing::HostTest {
protected:
    void Run(const std::string& script) {
        for (const auto& f : run_script(script)) ADD_FAILURE() << f.where << ": " << f.message;
    }
    double Token(int t) { return *host->aircraft().token_value(t); }
};

// Scripts that set the aircraft keep their values until the model is switched on, and again once it is
// switched off; switched on, it takes the aircraft from where the script put it.
TEST_F(HostAircraftTest, TheModelMovesTheAircraftOnlyWhileSwitchedOn) {
    Run("token 73 1000\ntoken 61 200\ntoken 60 0\ntoken 80 5\nrun 2 s");
    EXPECT_EQ(Token(73), 1000);
    EXPECT_EQ(Token(80), 5);
    EXPECT_EQ(Token(71), 0);
    Run("aircraft on\nrun 10 s");
    EXPECT_NEAR(Token(61), 200, 1);
    EXPECT_NEAR(Token(73), 1000, 5);
    EXPECT_GT(Token(71), 900);   // flying north
    EXPECT_EQ(Token(80), 5);     // controls centred, the bank stays
    EXPECT_LT(Token(86), 359.0); // and the left bank turns it
    Run("aircraft off\ntoken 73 1234\nrun 5 s");
    const double lat = Token(71);
    Run("run 5 s");
    EXPECT_EQ(Token(73), 1234);
    EXPECT_EQ(Token(71), lat);
}

// The holds after each key event, as the host reports them.
TEST_F(HostAircraftTest, KeyEventsReportTheHoldsAsTheHostDoes) {
    struct Case {
        const char* events;
        int nav, heading, glideslope, approach;
    };
    const Case cases[] = {
        {"AP_APR_HOLD_ON", 0, 0, 1, 1},
        {"AP_LOC_HOLD_ON", 0, 0, 0, 1},
        {"AP_APR_HOLD_ON AP_LOC_HOLD_OFF", 0, 0, 0, 0},
        {"AP_APR_HOLD_ON AP_APR_HOLD_OFF AP_LOC_HOLD_ON", 0, 0, 0, 1},
        {"AP_HDG_HOLD_ON AP_NAV1_HOLD_ON", 1, 1, 0, 0},
        {"AP_NAV1_HOLD_ON AP_APR_HOLD_ON", 0, 0, 1, 1},
        {"AP_APR_HOLD_ON AP_NAV1_HOLD_ON", 1, 0, 0, 0},
        {"AP_HDG_HOLD_ON AP_HDG_HOLD_OFF", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        std::string script = "token 105 0\ntoken 106 0\ntoken 111 0\ntoken 112 0\n";
        std::string events = c.events;
        for (std::size_t at = 0; at < events.size();) {
            std::size_t end = events.find(' ', at);
            if (end == std::string::npos) end = events.size();
            script += "calc \"1 (>K:" + events.substr(at, end - at) + ")\"\n";
            at = end + 1;
        }
        Run(script);
        EXPECT_EQ(Token(105), c.nav) << c.events;
        EXPECT_EQ(Token(106), c.heading) << c.events;
        EXPECT_EQ(Token(111), c.glideslope) << c.events;
        EXPECT_EQ(Token(112), c.approach) << c.events;
    }
}

// The yoke shows the aileron position and the crew's hand, under both spellings; the elevator acts without
// moving it.
TEST_F(HostAircraftTest, YokeIndicatorsFollowTheControlsAndTheCrew) {
    Run("aircraft at 10 20 5000 90 220\naircraft on\ncalc \"-4096 (>K:AXIS_AILERONS_SET)\"\ncalc \"3000 (>K:ELEVATOR_SET)\"\nrun 1");
    auto yoke = [&](const char* code) { return host->execute(code).top.number; };
    EXPECT_DOUBLE_EQ(yoke("(A:YOKE X INIDICATOR, number)"), 0.25);
    EXPECT_DOUBLE_EQ(yoke("(A:YOKE X INDICATOR, number)"), 0.25);
    EXPECT_DOUBLE_EQ(yoke("(A:YOKE Y INDICATOR, number)"), 0.0);
    Run("aircraft yoke 0.5 -0.3\nrun 1");
    EXPECT_DOUBLE_EQ(yoke("(A:YOKE X INIDICATOR, number)"), 0.75);
    EXPECT_DOUBLE_EQ(yoke("(A:YOKE Y INDICATOR, number)"), -0.3);
    // The crew's hand flies: the yoke right of the aileron's own position rolls right, pushed it dives.
    const double bank = *host->aircraft().token_value(80);
    Run("calc \"0 (>K:AXIS_AILERONS_SET)\"\nrun 1 s");
    EXPECT_LT(*host->aircraft().token_value(80), bank - 4);
    EXPECT_LT(*host->aircraft().token_value(65), 0);
    // The roll the module's control-wheel steering expects: the indicator is minus the command / 16384.
    Run("aircraft yoke 0 0\ncalc \"6000 (>K:AXIS_AILERONS_SET)\"\nrun 1");
    EXPECT_DOUBLE_EQ(6000 + 16384 * yoke("(A:YOKE X INIDICATOR, number)"), 0.0);
}

// Gear and flaps travel over time: gear in 8 s, flaps in 20 s.
TEST_F(HostAircraftTest, GearAndFlapsTravel) {
    Run("aircraft at 10 20 3000 0 180\naircraft on\naircraft gear down\naircraft flaps 16384\nrun 4 s");
    EXPECT_NEAR(Token(332), 8192, 200);
    EXPECT_NEAR(Token(331), 8192, 200);
    EXPECT_NEAR(Token(329), 3277, 200);
    Run("run 20 s");
    EXPECT_EQ(Token(332), 16384);
    EXPECT_EQ(Token(329), 16384);
    Run("aircraft gear up\nrun 2 s");
    EXPECT_NEAR(Token(332), 12288, 200);
}

// The radio height follows the terrain a scenario shapes: over a ridge it dips by the ridge's height.
TEST_F(HostAircraftTest, RadioHeightFollowsTheTerrain) {
    Run("terrain flat 200\nterrain ridge 10.05 20 90 300 2000\naircraft at 10 20 3000 0 200\naircraft on\nrun 1");
    EXPECT_NEAR(Token(614), 3000 * 0.3048 - 200, 1);
    Run("run 45 s");  // 200 kt for 45 s: 2.5 nm, over the ridge line 3 nm north
    const double over = Token(73) - Token(614);
    EXPECT_GT(over, 200 + 150);
    Run("run 30 s");
    EXPECT_NEAR(Token(73) - Token(614), 200, 1);
    EXPECT_THROW(Run("terrain ridge 10 20 90 300 0"), std::exception);
}

}  // namespace
}  // namespace sim::aircraft
