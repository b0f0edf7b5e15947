// Station geometry against hand-computed values: VOR radial, radial error, TO/FROM, deviation and slant
// DME; localizer and glideslope errors and coverage; the GPS leg; tuning and publication through the host.
#include "sim/radio/radio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "sim/testing/fixture.h"

namespace sim::radio {
namespace {

constexpr double kMetresPerDegree = 111130.555555;
constexpr double kDeg = std::numbers::pi / 180.0;

Station Vor(double variation = 0.0) {
    Station s;
    s.ident = "VOR";
    s.frequency = 11680;
    s.variation = variation;
    return s;
}

Station Ils() {
    Station s;
    s.kind = StationKind::Ils;
    s.ident = "ILS";
    s.frequency = 11030;
    s.course_mag = 0;
    return s;
}

// The aircraft 0.1 degree east of a VOR on the equator: 11113.06 m, on the 090 radial.
TEST(RadioGeometry, VorRadialErrorToFromDeviationAndDme) {
    const double d = 0.1 * kMetresPerDegree;
    struct Case {
        double obs;
        double error;   // positive: aircraft left of the course flown
        int to_from;
        double cdi;
    };
    const Case cases[] = {
        {90, 0, 2, 0},       // outbound on the radial
        {270, 0, 1, 0},      // inbound on the reciprocal
        {80, -10, 2, -127},  // the course lies left: fly left
        {95, 5, 2, 63.5},
        {265, 5, 1, 63.5},   // inbound, radial 090 is clockwise of the reciprocal 085: left of the course
        {275, -5, 1, -63.5},
        {0, -90, 2, -127},   // abeam: FROM up to 90 degrees
    };
    const std::vector<Station> stations{Vor()};
    for (const Case& c : cases) {
        const Reading r = read_receiver(stations, 11680, c.obs, 0.0, 0.1, 3000.0);
        SCOPED_TRACE(c.obs);
        ASSERT_TRUE(r.has_nav);
        EXPECT_NEAR(r.radial_mag, 90.0, 1e-9);
        EXPECT_NEAR(r.radial_error, c.error, 1e-9);
        EXPECT_EQ(r.to_from, c.to_from);
        EXPECT_NEAR(r.cdi, c.cdi, 1e-9);
        EXPECT_NEAR(r.cross_track_m, d * std::sin(c.error * kDeg), 1e-6);
        EXPECT_NEAR(r.dme_nm, std::sqrt(d * d + 3000.0 * 3000.0) / 1852.0, 1e-9);
    }
    // Variation 10 east: the true bearing 090 is the 080 radial; the receiver reports it west-positive.
    const Reading v = read_receiver({Vor(10.0)}, 11680, 80, 0.0, 0.1, 0.0);
    EXPECT_NEAR(v.radial_mag, 80.0, 1e-9);
    EXPECT_NEAR(v.radial_error, 0.0, 1e-9);
    EXPECT_NEAR(v.magvar_west, -10.0, 1e-12);
    // Out of range, another frequency, nothing tuned: no signal.
    EXPECT_FALSE(read_receiver(stations, 11680, 0, 0.0, 2.5, 3000.0).has_nav);
    EXPECT_FALSE(read_receiver(stations, 11690, 0, 0.0, 0.1, 3000.0).has_nav);
    EXPECT_FALSE(read_receiver(stations, 0, 0, 0.0, 0.1, 3000.0).has_nav);
}

// Runway 360 at the equator from 0/0, 3000 m long, glideslope 3 degrees from 300 m past the threshold.
TEST(RadioGeometry, LocalizerAndGlideslope) {
    const std::vector<Station> stations{Ils()};
    const double south = 0.05 * kMetresPerDegree;      // 5556.53 m before the threshold
    const double to_origin = south + kGlideslopeOriginM;
    const double on_path = to_origin * std::tan(3.0 * kDeg);
    struct Case {
        double lon, alt;
        double loc_error, cdi, gs_error, gsi;
    };
    const double off = 0.001 * kMetresPerDegree;       // 111.13 m east: right of the course
    const double loc = std::atan2(off, south + 3000.0) / kDeg;
    const Case cases[] = {
        {0.0, on_path, 0.0, 0.0, 0.0, 0.0},
        {0.0, to_origin * std::tan(3.35 * kDeg), 0.0, 0.0, 0.35, 63.5},
        {0.0, to_origin * std::tan(2.0 * kDeg), 0.0, 0.0, -1.0, -127.0},
        {0.001, on_path, -loc, -loc * 127 / 2.5, 0.0, 0.0},
        {-0.001, on_path, loc, loc * 127 / 2.5, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.lon << " " << c.alt);
        const Reading r = read_receiver(stations, 11030, 123, -0.05, c.lon, c.alt);
        ASSERT_TRUE(r.has_nav);
        ASSERT_TRUE(r.has_glideslope);
        EXPECT_TRUE(r.is_localizer);
        EXPECT_EQ(r.to_from, 1);
        EXPECT_NEAR(r.localizer_true, 0.0, 1e-12);
        EXPECT_NEAR(r.radial_error, c.loc_error, 2e-4);
        EXPECT_NEAR(r.cdi, c.cdi, 1e-2);
        EXPECT_NEAR(r.glideslope_error, c.gs_error, 2e-4);
        EXPECT_NEAR(r.gsi, c.gsi, 2e-2);
    }
    EXPECT_NEAR(read_receiver(stations, 11030, 0, -0.05, 0.0, on_path).dme_nm, std::hypot(to_origin, on_path) / 1852.0, 1e-6);
    // Coverage: 40 degrees off the course, behind the antenna, past the glideslope origin, 12 nm out for the
    // glideslope but inside the localizer's 25.
    EXPECT_FALSE(read_receiver(stations, 11030, 0, -0.05, 0.05 * std::tan(40 * kDeg) + 0.03, 300).has_nav);
    EXPECT_FALSE(read_receiver(stations, 11030, 0, 0.04, 0.0, 300).has_nav);
    const Reading past = read_receiver(stations, 11030, 0, 0.004, 0.0, 10);
    EXPECT_TRUE(past.has_nav);
    EXPECT_FALSE(past.has_glideslope);
    const Reading far = read_receiver(stations, 11030, 0, -12 * 1852.0 / kMetresPerDegree, 0.0, 2000);
    EXPECT_TRUE(far.has_nav);
    EXPECT_FALSE(far.has_glideslope);
    EXPECT_EQ(far.gsi, 0.0);
    EXPECT_TRUE(on_runway(Ils(), 0.01, 0.0));
    EXPECT_FALSE(on_runway(Ils(), -0.001, 0.0));
    EXPECT_FALSE(on_runway(Ils(), 0.01, 0.001));
}

TEST(RadioGeometry, GpsLeg) {
    const GpsLeg leg{true, 0.0, 0.0, 0.0, 1.0};
    const GpsReading g = read_gps(leg, 0.01, 0.5);  // north of an eastbound leg: left of it
    ASSERT_TRUE(g.valid);
    EXPECT_NEAR(g.desired_track_true, 90.0, 1e-9);
    EXPECT_NEAR(g.cross_track_m, 0.01 * kMetresPerDegree, 0.05);
    EXPECT_NEAR(g.distance_m, std::hypot(0.5, 0.01) * kMetresPerDegree, 1.0);
    EXPECT_LT(read_gps(leg, -0.01, 0.5).cross_track_m, 0.0);
    EXPECT_FALSE(read_gps(GpsLeg{}, 0.0, 0.5).valid);
}

TEST(RadioGeometry, FrequencyCodes) {
    EXPECT_EQ(frequency_code(110.3), 11030);
    EXPECT_EQ(frequency_code(11030), 11030);
    EXPECT_EQ(frequency_code(117.95), 11795);
    EXPECT_EQ(frequency_code(0), 0);
    EXPECT_EQ(frequency_code(-5), 0);
    EXPECT_EQ(frequency_code(std::nan("")), 0);
}

// Through the host: stations, tuning and the GPS leg reach the tokens and the calculator's A:vars.
class RadioHostTest : public sim::testing::HostTest {
protected:
    void Run(const std::string& script) {
        for (const auto& f : run_script(script)) ADD_FAILURE() << f.where << ": " << f.message;
    }
    double Token(int t) { return *host->aircraft().token_value(t); }
    double Calc(const char* code) { return host->execute(code).top.number; }
};

TEST_F(RadioHostTest, ReceiversAndGpsReachTheTokensAndAvars) {
    Run("station vor SEA 116.80 0 0\nstation ils ISEA 110.30 1 0 0 360 3 3000 -5\n"
        "aircraft at 0 0.1 9842.52 0 250\naircraft on\ntune 1 116.80 95\ntune 2 110.3\ngps leg 0 0 0 1\nrun 1");
    EXPECT_EQ(Token(24), 11680);
    EXPECT_EQ(Token(27), 11030);
    EXPECT_EQ(Token(49), 1);
    EXPECT_EQ(Token(43), 2);
    EXPECT_NEAR(Token(40), 63.5, 1.5);
    EXPECT_NEAR(Calc("(A:NAV RADIAL ERROR:1,degrees)"), 5.0, 0.1);
    EXPECT_NEAR(Calc("(A:NAV radial error:1, degrees)"), 5.0, 0.1);
    EXPECT_NEAR(Token(31), std::hypot(0.1 * kMetresPerDegree, 3000.0) / 1852.0, 0.05);
    EXPECT_GT(Token(32), 0.0);
    EXPECT_EQ(Token(58), 0);  // the ILS 60 nm north is out of range
    EXPECT_EQ(static_cast<int>(Token(831)) & 4, 4);
    EXPECT_NEAR(Token(838), std::numbers::pi / 2, 1e-3);
    EXPECT_NEAR(Token(835), 0.9 * kMetresPerDegree, 50);
    Run("gps off\nrun 1");
    EXPECT_EQ(static_cast<int>(Token(831)) & 4, 0);
    // An unknown word or an out-of-band frequency stops the script with a reason.
    EXPECT_THROW(Run("tune 3 110.3"), std::exception);
    EXPECT_THROW(Run("tune 1 120.0"), std::exception);
    EXPECT_THROW(Run("station ndb X 110.3 0 0"), std::exception);
}

TEST_F(RadioHostTest, TheLocalizerCourseAndVariationAsTheAutolandReadsThem) {
    // Runway 090 magnetic with 5 degrees of west variation: true course 085; the cockpit's expression
    // localizer + NAV MAGVAR gives the magnetic course back.
    Run("station ils IXX 109.50 0 0 50 90 3 3000 -5\naircraft at 0 -0.05 1000 85 150\naircraft on\ntune 1 109.5\nrun 1");
    EXPECT_NEAR(Calc("(A:NAV localizer:1, degrees)"), 85.0, 1e-9);
    EXPECT_NEAR(Calc("(A:NAV MAGVAR:1, degrees)"), 5.0, 1e-9);
    EXPECT_NEAR(Calc("(A:NAV localizer:1, degrees) (A:NAV MAGVAR:1, degrees) +"), 90.0, 1e-9);
    EXPECT_EQ(Token(44), 1);
    EXPECT_EQ(Calc("(A:NAV HAS LOCALIZER:1, bool)"), 1);
}

}  // namespace
}  // namespace sim::radio
