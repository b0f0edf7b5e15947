// The vertical step: altitude targets, capture, the airspeed trend and speed on pitch; the autothrottle
// check on the ground.
#include "qz730sys/autopilot/ap_test_fixture.h"

namespace qz730::testing {
namespace {

using Strings = std::vector<std::string>;

// One ft/min is 0.00508 m/s, which is 1.30048 in units of 1/256 m/s. Flying divides by 256 again
// for the host's metres per second.
constexpr double kFpm = 1.30048;  // token 65 units per ft/min

// The autopilot is engaged, the altitude hold on and the speed hold off. Cases looped inside one
// test share the fixture's ap and tick, so a later case sees what earlier ones left.
class VerticalTest : public ApTest {
protected:
    void SetUp() override {
        ApTest::SetUp();
        Token(kTokenApMaster, 1);
        Token(kTokenAltitudeHold, 1);
        Token(kTokenAirspeedHold, 0);
        Avar("LOCAL TIME", 0, "seconds", 43200.0);
        // A trend already sampled in this second: no new sample unless a test moves the clock on.
        ap.SpeedSecond = 43200;
        ap.PrevIas = 250;
    }
    // Altitude, vertical speed (ft/min), the host's altitude and vertical-speed targets.
    void Flying(double altitude, double vs_fpm, double host_target, double host_vs_target) {
        Avar("INDICATED ALTITUDE", 0, "feet", altitude);
        Avar("VERTICAL SPEED", 0, "meters per second", vs_fpm * kFpm / 256.0);
        Token(kTokenAltitudeTarget, host_target);
        Token(kTokenVsTarget, host_vs_target);
    }
    void Panel(int pitch_mode, int arm, double setting) {
        Lvar("AP_PITCH_MODE", pitch_mode);
        Lvar("ALTITUDE_HOLD_ARM", arm);
        Lvar("ALTITUDE_SETTING", setting);
    }
    // Only what this one call produced since Mark, so each case's strings stand alone.
    Strings Step() {
        Mark();
        VerticalStep(ap, tick);
        return Effects();
    }
};

TEST_F(VerticalTest, TargetsAndCapture) {
    const char* capture_mode = "C 1 (>L:AP_PITCH_MODE, enum)";
    const char* capture_arm = "C 0 (>L:ALTITUDE_HOLD_ARM, bool)";
    // Capture compares strictly. 10099 ft is 99 ft from 10000 and captures. 10100 does not, and
    // the descent, still above the armed 10000, aims at the 10000 the host already holds, so
    // nothing is sent. With the autopilot off the tolerance is 5 ft: 4 ft captures, 20 ft does
    // not.
    const struct {
        const char* what;
        int master, pitch_mode, arm;
        double setting, altitude, vs, host_target, host_vs_target;
        Strings effects;
    } cases[] = {
        {"descending, not armed", 1, 0, 0, 10000, 12000, -1500, 0, -1500, {"K 66124 -5000"}},
        {"descending, not armed, target already out of reach", 1, 0, 0, 10000, 12000, -1500, -5000, -1500, {}},
        {"climbing, not armed", 1, 0, 0, 10000, 8000, 1500, 0, 1500, {"K 66124 64000"}},
        {"descending to the armed altitude", 1, 0, 1, 10000, 12000, -1500, -5000, -1500, {"K 66124 10000"}},
        {"climbing to the armed altitude", 1, 0, 1, 10000, 8000, 1500, 64000, 1500, {"K 66124 10000"}},
        {"armed, already below while descending", 1, 0, 1, 10000, 9000, -1500, 10000, -1500, {"K 66124 -5000"}},
        {"capture within 100 ft", 1, 0, 1, 10000, 10099, -1500, 10000, -1500, {capture_mode, capture_arm}},
        {"no capture at 100 ft", 1, 0, 1, 10000, 10100, -1500, 10000, -1500, {}},
        {"flight director only: no capture at 20 ft", 0, 0, 1, 10000, 10020, -500, 10000, -500, {}},
        {"flight director only: capture within 5 ft", 0, 0, 1, 10000, 9996, 500, 10000, 500,
         {capture_mode, capture_arm}},
        {"altitude hold mode: targets left alone", 1, 1, 0, 10000, 10000, 0, 10000, 0, {}},
        {"Mach on pitch re-sends the vertical-speed target", 1, 3, 0, 10000, 8000, 1500, 64000, 1800,
         {"K 66036 1800"}},
        {"a fractional setting is sent once", 1, 0, 1, 10000.6, 8000, 1500, 0, 1500, {"K 66124 10000"}},
        {"and not again", 1, 0, 1, 10000.6, 8000, 1500, 10000, 1500, {}},
    };
    // Pitch mode 0 never re-sends the vertical-speed target. Mach on pitch re-sends 1800, while
    // the 64000 it aims for is already held. The setting 10000.6 is sent against a host holding 0,
    // and not against 10000, as both truncate to 10000.
    for (const auto& c : cases) {
        Token(kTokenApMaster, c.master);
        Panel(c.pitch_mode, c.arm, c.setting);
        Flying(c.altitude, c.vs, c.host_target, c.host_vs_target);
        EXPECT_EQ(Step(), c.effects) << c.what;
        EXPECT_EQ(tick.PitchMode, c.pitch_mode) << c.what;
    }
}

// The host carries out the altitude-target key, so after the first step its lock reads 10000. The
// descent from 11900 to 10200 then sends no keys, and 10050, within 100 ft, captures.
TEST_F(VerticalTest, ADescentWithCaptureArmedLevelsOffThroughTheHost) {
    Panel(0, 1, 10000);
    Flying(12000, -1500, 0, -1500);
    Step();
    EXPECT_EQ(host->aircraft().get("AUTOPILOT ALTITUDE LOCK VAR", 0, "feet"), 10000);
    Mark();
    for (double altitude = 11900; altitude > 10100; altitude -= 100) {
        Avar("INDICATED ALTITUDE", 0, "feet", altitude);
        RefreshAll();
        VerticalStep(ap, tick);
    }
    EXPECT_TRUE(Keys().empty());
    Avar("INDICATED ALTITUDE", 0, "feet", 10050);
    RefreshAll();
    VerticalStep(ap, tick);
    EXPECT_EQ(L("AP_PITCH_MODE"), 1);
    EXPECT_EQ(L("ALTITUDE_HOLD_ARM"), 0);
}

// With the altitude hold off, each case sends the present rate as the vertical-speed target
// (-260.1 / 1.30048 is about -200). An out-of-reach altitude target follows only beyond 100 units
// either way: exactly 100 moves nothing, 101 sends 64000 and -260.1 sends -5000. The pitch mode
// and arm are read but unused before the step returns.
TEST_F(VerticalTest, WithTheAltitudeHoldOffTheTargetsFollowTheAircraft) {
    const struct {
        double token65;
        Strings effects;
    } cases[] = {
        {-80, {"K 66036 -61"}},
        {100, {"K 66036 76"}},
        {101, {"K 66036 77", "K 66124 64000"}},
        {-260.1, {"K 66036 -200", "K 66124 -5000"}},
    };
    Token(kTokenAltitudeHold, 0);
    Panel(2, 1, 10000);
    for (const auto& c : cases) {
        Avar("VERTICAL SPEED", 0, "meters per second", c.token65 / 256.0);
        EXPECT_EQ(Step(), c.effects) << c.token65;
    }
}

TEST_F(VerticalTest, SpeedOnPitchDropsTheAirspeedHoldAndAdjustsOncePerSample) {
    Panel(2, 0, 10000);
    Lvar("PITCH_HOLD_AIRSPEED", 250);
    Avar("AIRSPEED INDICATED", 0, "knots", 265);
    Token(kTokenAirspeedHold, 1);
    Flying(8000, 1000, 64000, 1000);
    // No new sample in this second: the hold is dropped and the target re-sent unchanged.
    EXPECT_EQ(Step(), (Strings{"K 65891 0", "C 0 (>L:ATS_WARNING_SET, enum)", "K 66036 1000"}));
    // The next second: 15 kt fast and not slowing (250 to 265 kt in one second is a trend of 15 kt/s,
    // far from slowing): 600 a step at most, doubled, then held within 3000 ft/min of the aircraft.
    Avar("LOCAL TIME", 0, "seconds", 43201.0);
    Token(kTokenAirspeedHold, 0);
    // The adjustment sends 2200 and the step then sends its vs_target again.
    EXPECT_EQ(Step(), (Strings{"K 66036 2200", "K 66036 2200"}));
    EXPECT_EQ(ap.SampleInterval, 1);
    EXPECT_EQ(ap.IasTrend, 15);
    EXPECT_EQ(ap.SpeedSamples, -1);
    EXPECT_EQ(ap.SpeedError, 15);
    // A decisive correction waits two samples for the next.
    Avar("LOCAL TIME", 0, "seconds", 43202.0);
    // Trend 0, and SpeedSamples back at 0 after the +1, so no adjustment. The step re-sends 1000,
    // which the vertical-speed target token still reads as Flying set it.
    EXPECT_EQ(Step(), (Strings{"K 66036 1000"}));
    EXPECT_EQ(ap.SpeedSamples, 0);
    Avar("LOCAL TIME", 0, "seconds", 43203.0);
    // SpeedSamples reaches 1 again. Trend 0 gives the minimum step of 100, doubled for more than
    // 10 kt fast: 1000 + 200 = 1200, sent by the adjustment and again by the step.
    EXPECT_EQ(Step(), (Strings{"K 66036 1200", "K 66036 1200"}));
}

TEST_F(VerticalTest, TheTrendIsSampledOnceASecondAndAcrossMidnight) {
    AutopilotState fresh;
    Panel(0, 0, 0);
    // With the hold off the step returns early, but only after the trend sample.
    Token(kTokenAltitudeHold, 0);
    Avar("AIRSPEED INDICATED", 0, "knots", 250);
    Avar("LOCAL TIME", 0, "seconds", 43200.2);
    VerticalStep(fresh, tick);
    // The first sample after loading compares with -999 over the whole day so far.
    EXPECT_EQ(fresh.SpeedSecond, 43200);
    // 43200 - 0: the fresh state counts the interval from second 0.
    EXPECT_EQ(fresh.SampleInterval, 43200);
    EXPECT_NEAR(fresh.IasTrend, (250 + 999) / 43200.0, 1e-12);
    EXPECT_EQ(fresh.SpeedSamples, 1);
    // 43200.9 truncates to the same second, and PrevIas 250 is not below -900, so nothing changes.
    Avar("LOCAL TIME", 0, "seconds", 43200.9);
    VerticalStep(fresh, tick);
    EXPECT_EQ(fresh.SpeedSamples, 1);
    Avar("AIRSPEED INDICATED", 0, "knots", 253);
    Avar("LOCAL TIME", 0, "seconds", 43202.0);
    VerticalStep(fresh, tick);
    // (253 - 250) / 2 s = 1.5.
    EXPECT_EQ(fresh.SampleInterval, 2);
    EXPECT_EQ(fresh.IasTrend, 1.5);
    EXPECT_EQ(fresh.SpeedSamples, 2);

    // Across midnight, 1 - 86399 = -86398, plus 86400 gives 2 s, and (252 - 253) / 2 = -0.5.
    fresh.SpeedSecond = 86399;
    Avar("AIRSPEED INDICATED", 0, "knots", 252);
    Avar("LOCAL TIME", 0, "seconds", 1.5);
    VerticalStep(fresh, tick);
    EXPECT_EQ(fresh.SampleInterval, 2);
    EXPECT_EQ(fresh.IasTrend, -0.5);

    // A clock stopped at a value beyond 32 bits is pinned, not overflowed.
    Avar("LOCAL TIME", 0, "seconds", 1e300);
    VerticalStep(fresh, tick);
    EXPECT_EQ(fresh.SpeedSecond, 2147483647);
}

// The step is |trend| x 300 kept within 100..600. For 5 kt fast at -0.5 the step is 150 and the
// band is -0.1/-0.3. -0.5 is below -0.3 and the error is under 20, so 150 x 1.3 = 195 and 1000 -
// 195 = 805; SpeedSamples stays 0 because 5 is not under 3.
TEST_F(VerticalTest, SpeedAdjustmentTable) {
    const struct {
        const char* what;
        int pitch_mode;
        double error, trend, vs_target, vs;
        Strings effects;
        double vs_target_after;
        int samples_after;
    } cases[] = {
        {"15 kt fast, not slowing", 2, 15, 0, 1000, 1000, {"K 66036 1200"}, 1200, -1},
        {"25 kt fast, not slowing", 2, 25, 0, 1000, 1000, {"K 66036 1300"}, 1300, -1},
        {"25 kt fast, steep already", 2, 25, 0, 3200, 500, {"K 66036 3400"}, 3400, -1},
        {"25 kt fast, at the window", 2, 25, 0, 2900, 0, {"K 66036 3000"}, 3000, -1},
        {"5 kt fast, slowing too fast", 2, 5, -0.5, 1000, 1000, {"K 66036 805"}, 805, 0},
        {"2 kt fast, slowing too fast", 2, 2, -0.2, 1000, 1000, {"K 66036 870"}, 870, -1},
        {"5 kt fast, slowing as wanted", 2, 5, -0.2, 1000, 1000, {}, 1000, 0},
        {"25 kt fast, slowing fast", 2, 25, -2, 1000, 1000, {}, 1000, 0},
        {"15 kt slow, not gaining", 2, -15, 0, 1000, 1000, {"K 66036 800"}, 800, -1},
        {"25 kt slow, not gaining", 2, -25, 0, 0, 0, {"K 66036 -300"}, -300, -1},
        {"15 kt slow, window of 1500", 2, -15, 0, -1400, 0, {"K 66036 -1500"}, -1500, -1},
        {"5 kt slow, gaining too fast", 2, -5, 0.5, 1000, 1000, {"K 66036 1195"}, 1195, 0},
        {"2 kt slow, gaining too fast", 2, -2, 0.2, 1000, 1000, {"K 66036 1130"}, 1130, -1},
        {"within half a knot", 2, 0.3, 5, 1000, 1000, {}, 1000, 0},
        {"trend step capped at 600", 2, 2, 3, 1000, 1000, {"K 66036 1600"}, 1600, -1},
    };
    Lvar("PITCH_HOLD_AIRSPEED", 250);
    // For 25 kt fast with a 3200 target, 3200 is not under 3000, so only the doubling applies: 200
    // gives 3400. At the 1500 window, -1400 - 200 = -1600 is held to 0 - 1500.
    for (const auto& c : cases) {
        Avar("AIRSPEED INDICATED", 0, "knots", 250 + c.error);
        // SpeedAdjustment reads these tokens without refreshing them, so the tokens are set as
        // well as the aircraft variables.
        Token(kTokenIndicatedAirspeed, 250 + c.error);
        Token(kTokenVerticalSpeed, c.vs * kFpm);
        ap.IasTrend = c.trend;
        // Reset per case, so samples_after shows whether this one adjustment took a sample off.
        ap.SpeedSamples = 0;
        double vs_target = c.vs_target;
        Mark();
        SpeedAdjustment(ap, c.pitch_mode, vs_target);
        EXPECT_EQ(Effects(), c.effects) << c.what;
        EXPECT_NEAR(vs_target, c.vs_target_after, 1e-6) << c.what;
        EXPECT_EQ(ap.SpeedSamples, c.samples_after) << c.what;
    }
}

TEST_F(VerticalTest, MachOnPitchCountsFiveHundredUnitsPerMach) {
    Lvar("PITCH_HOLD_MACH", 0.78);
    // 16384 / 40.96 = 400, Mach 0.8 at 500 units per Mach, against 500 x 0.78 = 390: 10 units
    // fast.
    Token(kTokenMachX20480, 16384);
    ap.IasTrend = 0;
    double vs_target = 0;
    SpeedAdjustment(ap, 3, vs_target);
    EXPECT_NEAR(ap.SpeedError, 10, 1e-9);
}

TEST_F(VerticalTest, TheAutothrottleIsDisconnectedOnTheGround) {
    const struct {
        int on_ground, airspeed_hold;
        Strings effects;
    } cases[] = {
        {1, 1, {"K 66094 1", "C 0 (>L:ATS_WARNING_SET, enum)"}},
        {1, 0, {}},
        {0, 1, {}},
    };
    // Only on the ground with the speed hold engaged does the check disconnect the autothrottle
    // and clear the warning.
    for (const auto& c : cases) {
        Token(kTokenOnGround, c.on_ground);
        Token(kTokenAirspeedHold, c.airspeed_hold);
        Mark();
        AutothrottleGroundCheck();
        EXPECT_EQ(Effects(), c.effects) << c.on_ground << c.airspeed_hold;
    }
}

}  // namespace
}  // namespace qz730::testing
