// The autoland step and its steering, called directly with a tick against the real host.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "qz730sys/autopilot/ap_step_test_support.h"

namespace qz730 {
namespace {

// Copy of the module's receiver-1 rollout steering code; the tests compare the calculator strings
// run against it character for character, so an edit to the module string has to be repeated here.
constexpr const char* kRollout1 =
    "(A:NAV localizer:1, degrees) (A:NAV radial error:1, degrees) 10 min -10 max + (A:Plane heading degrees true, degrees) - 2 * 180 + dnor 180 - (A:SIM ON GROUND, bool) if{ (A:PLANE PITCH DEGREES, radians) 0 < if{ 1500 } els{ 700 } } els{ 3000 } *";
// Copy of the module's receiver-1 heading steering code, compared the same way.
constexpr const char* kHeading1 =
    "(A:NAV localizer:1, degrees) (A:NAV MAGVAR:1, degrees) (A:NAV radial error:1, degrees) 10 min -10 max 4 * + + (A:Plane heading degrees magnetic, degrees) (A:GPS GROUND MAGNETIC TRACK, degrees) - 0.92 * + dnor";

// Drives AutolandStep and AutolandSteering one call at a time through Step, so each check sees
// only the keys and writes of that single call.
class AutolandTest : public ApStepTest {
protected:
    // An aircraft on the approach, autopilot engaged, host approach and glideslope holds on.
    void SetUp() override {
        ApStepTest::SetUp();
        Token(103, 1);
        Token(60, 0);
        Token(111, 1);
        Token(112, 1);
        // Token 73 is the altitude in metres.
        Token(73, 400.0);
        Token(551, 240.0);
        Token(65, -900.0);
        // The lvar and tick.Autoland both start at 1, the armed state; the step branches only on
        // tick.Autoland and writes the lvar when the state changes.
        LVar("AUTOLAND_MODE", 1);
        tick.Autoland = 1;
        // Channel 3 is odd, so the steering reads receiver 1 unless a test changes ApSelect.
        tick.ApSelect = 3;
    }
    void Height(double metres) { Token(614, metres); }
    void Run() { Step(AutolandStep, tick); }
    void Steer() { Step(AutolandSteering, tick); }

    ApTick tick;
};

TEST_F(AutolandTest, ArmedAboveTheApproachHeightTheApproachHoldIsKeptOn) {
    Height(300);
    Token(111, 0);
    Run();
    EXPECT_EQ(SentKeys(), (Keys{{65806, 1}}));
    EXPECT_EQ(tick.Autoland, 1);
    // With the glideslope hold on nothing is sent.
    Token(111, 1);
    Run();
    EXPECT_TRUE(SentKeys().empty());
    EXPECT_TRUE(Writes().empty());
}

TEST_F(AutolandTest, AnApproachNotEstablishedBy152MetresDisarms) {
    Height(140);
    Token(111, 0);
    Run();
    EXPECT_EQ(tick.Autoland, 0);
    EXPECT_EQ(Writes(), (std::vector<std::string>{"0 (>L:AUTOLAND_MODE, enum)"}));
    EXPECT_EQ(LVarNow("AUTOLAND_MODE"), 0);
    EXPECT_TRUE(SentKeys().empty());
}

TEST_F(AutolandTest, EstablishedTheFinalDescentBeginsBelow121AndAHalfMetres) {
    Height(140);
    Run();
    EXPECT_EQ(tick.Autoland, 1);
    EXPECT_TRUE(SentKeys().empty());
    // 121.5 is not below kFinalHeight, so the state stays 1.
    Height(121.5);  // strictly below
    Run();
    EXPECT_EQ(tick.Autoland, 1);
    Height(121.0);
    Run();
    EXPECT_EQ(tick.Autoland, 2);
    EXPECT_EQ(Writes(), (std::vector<std::string>{"0 (>L:AP_GLIDESLOPE_MODE, enum)", "0 (>L:AP_PITCH_MODE, enum)",
                                                  "2 (>L:AUTOLAND_MODE, enum)"}));
    // EnterFinalDescent's keys in order; the last is the vertical-speed base: -900 / 1.3 = -692.3,
    // truncated to -692.
    EXPECT_EQ(SentKeys(), (Keys{{65814, 0}, {65805, 1}, {66124, -5000}, {65808, 1}, {66036, -692}}));
    EXPECT_EQ(LVarNow("AUTOLAND_MODE"), 2);
}

TEST_F(AutolandTest, TheDescentRateIsTakenFromThePresentRateAtMost1000Down) {
    struct Case {
        double vs;  // 1/256 m/s
        int base;
    };
    // Only a rate below -1300 takes the -1000 cap; -1300 itself gives -1300 / 1.3 = -1000 by the
    // formula. -1000 / 1.3 = -769.2 and -600 / 1.3 = -461.5 truncate toward zero.
    for (const Case c : {Case{-1500, -1000}, Case{-1301, -1000}, Case{-1300, -1000}, Case{-1000, -769}, Case{-600, -461},
                         Case{0, 0}}) {
        // Autoland is module state that lives across tests, so each case clears it first.
        Autoland = {};
        tick.Autoland = 1;
        Token(111, 1);
        Token(65, c.vs);
        Height(100);
        Run();
        EXPECT_EQ(Autoland.DescentVsBase, c.base) << c.vs;
        EXPECT_EQ(Sent(66036), (std::vector<std::int32_t>{c.base})) << c.vs;
    }
}

// The host reports its localizer hold as an approach hold without the glideslope, as the simulator does:
// entering the final descent through the host's own events leaves the approach hold reading on, and the
// radial-error and glideslope checks run in the final descent until the heading hold takes over.
TEST_F(AutolandTest, TheFinalDescentChecksRunWhileTheHostHoldsTheLocalizer) {
    Height(100);
    Run();
    ASSERT_EQ(tick.Autoland, 2);
    EXPECT_EQ(host->aircraft().get("AUTOPILOT GLIDESLOPE HOLD"), 0);
    EXPECT_EQ(host->aircraft().get("AUTOPILOT APPROACH HOLD"), 1);

    AVar("NAV RADIAL ERROR:1", 0.05, "degrees");
    // -20 is above the -40 latch threshold, so no vertical-speed target is sent.
    Token(41, -20);
    Height(90);
    Run();
    // A radial error of 0.05 is inside the 0.1 band, so the localizer hold stays.
    EXPECT_TRUE(SentKeys().empty());
    AVar("NAV RADIAL ERROR:1", -0.3, "degrees");
    Run();
    // At -0.3 the magnitude passes 0.1: the localizer hold goes off and the heading hold on, in
    // that order.
    EXPECT_EQ(SentKeys(), (Keys{{65813, 1}, {65807, 1}}));
    // The localizer hold is off now, and with it the approach hold: no more checks.
    EXPECT_EQ(host->aircraft().get("AUTOPILOT APPROACH HOLD"), 0);
    Token(41, -60);
    Run();
    // FinalDescent now returns before the deviation check, so even -60 sets no latch.
    EXPECT_TRUE(SentKeys().empty());
    EXPECT_EQ(Autoland.GlideslopeLowLatch, 0);
}

TEST_F(AutolandTest, RadialErrorAndGlideslopeComeFromTheReceiverTheAutopilotFollows) {
    struct Case {
        int use_nav2;
        int nav_selected;
    };
    // The last two cases set NavSelected against UseNav2; the same keys result, because only
    // UseNav2 picks the receiver.
    for (const Case c : {Case{0, 1}, Case{1, 2}, Case{0, 2}, Case{1, 1}}) {
        Autoland = {};
        tick.Autoland = 2;
        tick.UseNav2 = c.use_nav2;
        tick.NavSelected = c.nav_selected;
        Token(112, 1);
        Height(80);
        // Only the followed receiver is off the beam and low.
        AVar("NAV RADIAL ERROR:1", c.use_nav2 ? 0.0 : 1.0, "degrees");
        AVar("NAV RADIAL ERROR:2", c.use_nav2 ? 1.0 : 0.0, "degrees");
        Token(41, c.use_nav2 ? 0 : -50);
        Token(882, c.use_nav2 ? -50 : 0);
        Run();
        // The localizer and heading keys come from the 1.0 radial error, the -200 target from the
        // -50 deviation, both on the followed receiver.
        EXPECT_EQ(SentKeys(), (Keys{{65813, 1}, {65807, 1}, {66036, -200}})) << c.use_nav2 << c.nav_selected;
    }
}

TEST_F(AutolandTest, GlideslopeLowLatchSendsEachTargetOnce) {
    tick.Autoland = 2;
    Autoland.DescentVsBase = -650;
    Height(80);
    struct Tick {
        double deviation;
        int latch;
        std::vector<std::int32_t> vs;
    };
    // -40 is not below -40, so that tick releases the latch and sends DescentVsBase + 100 = -650 +
    // 100 = -550; ticks that keep the latch as it is send nothing.
    for (const Tick& t : {Tick{-30, 0, {}}, Tick{-41, 1, {-200}}, Tick{-90, 1, {}}, Tick{-40, 0, {-550}}, Tick{-10, 0, {}}}) {
        Token(41, t.deviation);
        Run();
        EXPECT_EQ(Autoland.GlideslopeLowLatch, t.latch) << t.deviation;
        EXPECT_EQ(Sent(66036), t.vs) << t.deviation;
    }
}

TEST_F(AutolandTest, TheFlareClimbsTowardATargetAboveTheGroundAndDisconnectsTheAutothrottle) {
    tick.Autoland = 2;
    Token(73, 120.0);
    // Radio height 21 is below the 22 m flare height.
    Height(21.0);
    Token(115, 1);
    Run();
    EXPECT_EQ(tick.Autoland, 3);
    // (120 - 21 + 300) / 0.3048 = 1309.05
    EXPECT_EQ(SentKeys(), (Keys{{66124, 1309}, {66036, 400}, {66094, 1}}));
    EXPECT_EQ(Writes(), (std::vector<std::string>{"3 (>L:AUTOLAND_MODE, enum)", "3 (>L:ATS_WARNING_SET, enum)"}));
    // Without the airspeed hold the autothrottle is left alone.
    tick.Autoland = 2;
    // With the airspeed-hold token at 0 neither the warning write nor the disconnect key happens.
    Token(115, 0);
    Run();
    EXPECT_EQ(Sent(66094), std::vector<std::int32_t>{});
    EXPECT_EQ(Writes(), (std::vector<std::string>{"3 (>L:AUTOLAND_MODE, enum)"}));
}

TEST_F(AutolandTest, BelowNineteenMetresTheRudderTakesOverAndAutoCoordinationIsSwitchedOff) {
    tick.Autoland = 3;
    Token(65, -300);
    // 19.0 is not below kRudderHeight, so rudder steering does not start yet.
    Height(19.0);
    Run();
    EXPECT_EQ(RolloutSteering, 0);
    Height(18.9);
    Run();
    EXPECT_EQ(RolloutSteering, 1);
    EXPECT_EQ(AutoCoordWasOn, 1);
    // The -300 sink is still below -100, so only the auto-coordination key goes out and no arrest
    // keys.
    EXPECT_EQ(SentKeys(), (Keys{{65952, 0}}));
    // Once steering, auto-coordination is not looked at again.
    Run();
    // RolloutSteering is already 1, which skips the auto-coordination read and its key.
    EXPECT_TRUE(SentKeys().empty());

    // Auto-coordination already off: nothing to restore later.
    RolloutSteering = 0;
    AVar("AUTO COORDINATION", 0);
    Run();
    EXPECT_EQ(RolloutSteering, 1);
    EXPECT_EQ(AutoCoordWasOn, 0);
    EXPECT_TRUE(SentKeys().empty());
}

TEST_F(AutolandTest, OnceTheSinkIsArrestedTheTargetGoesBelowTheGround) {
    tick.Autoland = 3;
    RolloutSteering = 1;
    Token(73, 110.0);
    Height(8.0);
    // -100 counts as arrested because the test is vs >= -100.
    for (double vs : {-101.0, -100.0, 50.0}) {
        Token(65, vs);
        Run();
        if (vs < -100) {
            EXPECT_TRUE(SentKeys().empty()) << vs;
        } else {
            // (110 - 8 - 300) / 0.3048 = -649.6
            EXPECT_EQ(SentKeys(), (Keys{{66124, -649}, {66036, -400}, {65604, 0}})) << vs;
        }
    }
}

TEST_F(AutolandTest, TouchdownAtSpeedStartsTheRolloutOnce) {
    tick.Autoland = 3;
    RolloutSteering = 1;
    Token(60, 1);
    Height(0.5);
    // 200 is not below the 135 stop speed, so the ground branch runs the rollout rather than
    // ending the landing.
    Token(551, 200);
    LVar("HEADING_BUG", 123.7);
    Run();
    EXPECT_EQ(tick.Autoland, 4);
    // The rollout sequence in the order OnTheGround sends it; the heading bug's 123.7 reaches the
    // key event as 123.
    EXPECT_EQ(SentKeys(), (Keys{{65604, 0}, {65815, 0}, {65813, 0}, {66042, 123}, {66124, 0}, {66036, 0}, {65816, 0},
                                {65706, 1000}}));
    EXPECT_EQ(Writes(), (std::vector<std::string>{"4 (>L:AUTOLAND_MODE, enum)"}));
    Run();
    // OnTheGround returns at once in state 4, so the rollout keys go out only on the first ground
    // tick.
    EXPECT_TRUE(SentKeys().empty());
    EXPECT_EQ(tick.Autoland, 4);
    // A bounce: in the air in state 4 the step does nothing.
    Token(60, 0);
    Height(1.5);
    Token(65, 100);
    Run();
    // Off the ground in state 4 no branch of AutolandStep matches: the state is neither 1, 2 nor
    // 3.
    EXPECT_TRUE(SentKeys().empty());
    EXPECT_EQ(tick.Autoland, 4);
}

TEST_F(AutolandTest, BelowTheStopSpeedTheLandingEndsAndTheAutopilotDisengages) {
    struct Case {
        int state;
        int steering;
        int coord_was_on;
        Keys keys;
    };
    const Case cases[] = {
        {4, 1, 1, {{65953, 1}, {65695, 0}, {65696, 0}, {65814, 0}, {65580, 0}}},
        {4, 1, 0, {{65696, 0}, {65814, 0}, {65580, 0}}},
        // Touchdown from the flare below 135 ft/s: no rollout state.
        {3, 0, 0, {{65814, 0}, {65580, 0}}},
    };
    for (const Case& c : cases) {
        tick.Autoland = c.state;
        RolloutSteering = c.steering;
        AutoCoordWasOn = c.coord_was_on;
        Token(103, 1);
        Token(60, 1);
        Height(0.4);
        // 134.9 is just below the 135 stop speed.
        Token(551, 134.9);
        LVar("AUTOPILOT_SELECT", 3);
        Run();
        EXPECT_EQ(SentKeys(), c.keys) << c.state << c.steering << c.coord_was_on;
        EXPECT_EQ(Writes(), (std::vector<std::string>{"0 (>L:AUTOLAND_MODE, enum)", "0 (>L:AUTOPILOT_SELECT, number)"}));
        EXPECT_EQ(tick.Autoland, 0);
        EXPECT_EQ(RolloutSteering, 0);
        EXPECT_EQ(LVarNow("AUTOPILOT_SELECT"), 0);
        EXPECT_EQ(host->aircraft().get("AUTOPILOT MASTER"), 0);
    }
}

TEST_F(AutolandTest, SteeringFollowsTheReceiverOfTheChannel) {
    tick.Autoland = 2;
    // 1 and 3 have bit 0 set and read receiver 1; 0, 2 and 4 read receiver 2.
    for (int channel : {0, 1, 2, 3, 4}) {
        tick.ApSelect = channel;
        Steer();
        // Each steering call runs exactly one calculator string.
        ASSERT_EQ(Calcs().size(), 1u);
        const bool receiver1 = channel == 1 || channel == 3;
        EXPECT_NE(Calcs()[0].find(receiver1 ? "(A:NAV localizer:1, degrees)" : "(A:NAV localizer:2, degrees)"), std::string::npos)
            << channel;
        RolloutSteering = 1;
        Steer();
        EXPECT_NE(Calcs()[0].find(receiver1 ? "(A:NAV radial error:1, degrees)" : "(A:NAV radial error:2, degrees)"),
                  std::string::npos)
            << channel;
        RolloutSteering = 0;
    }
}

TEST_F(AutolandTest, HeadingSteeringCorrectsForRadialErrorAndDrift) {
    tick.Autoland = 2;
    tick.ApSelect = 1;
    AVar("NAV LOCALIZER:1", 266.0, "degrees");
    AVar("NAV MAGVAR:1", 4.0, "degrees");
    AVar("PLANE HEADING DEGREES MAGNETIC", 275.0, "degrees");
    AVar("GPS GROUND MAGNETIC TRACK", 270.0, "degrees");
    struct Case {
        double radial_error;
        std::int32_t heading;
    };
    // 270 + 4 x error (limited to 10) + 0.92 x 5, brought into 0..360.
    for (const Case c : {Case{0.0, 274}, Case{1.0, 278}, Case{25.0, 314}, Case{-80.0, 234}}) {
        // Base 266 + 4 = 270 and drift (275 - 270) x 0.92 = 4.6; error 1 gives 278.6 and 25 is
        // held to 10 for 314.6, all truncated rather than rounded when sent.
        AVar("NAV RADIAL ERROR:1", c.radial_error, "degrees");
        Steer();
        EXPECT_EQ(Calcs(), (std::vector<std::string>{kHeading1}));
        EXPECT_EQ(SentKeys(), (Keys{{66042, c.heading}})) << c.radial_error;
    }
    AVar("NAV LOCALIZER:1", 355.0, "degrees");
    AVar("NAV RADIAL ERROR:1", 0.0, "degrees");
    Steer();
    EXPECT_EQ(SentKeys(), (Keys{{66042, 3}}));  // 363.6 wraps to 3.6
}

TEST_F(AutolandTest, RolloutSteeringLimitsTheRudderAndUsesTheGainOfTheMoment) {
    tick.Autoland = 4;
    tick.ApSelect = 1;
    RolloutSteering = 1;
    AVar("NAV LOCALIZER:1", 90.0, "degrees");
    AVar("NAV RADIAL ERROR:1", 0.0, "degrees");
    struct Case {
        int on_ground;
        double pitch_degrees;
        double heading;
        Keys keys;
    };
    // The gain is 3000 in the air; on the ground 1500 with the nose up (pitch below 0) and 700 with the nose
    // wheel down.
    const Case cases[] = {
        // 2 x (90 - 89) x gain.
        {0, 0.0, 89.0, {{65695, 0}, {65696, -6000}}},
        {1, -2.0, 89.0, {{65695, 0}, {65696, -3000}}},
        {1, 2.0, 89.0, {{65695, 0}, {65696, -1400}}},
        {1, 0.0, 91.0, {{65695, 0}, {65696, 1400}}},
        // Beyond the limit: on the ground the rudder event of that side, in the air nothing more.
        {1, -1.0, 83.0, {{65695, 0}, {65721, 0}, {65696, -16300}}},
        {1, -1.0, 97.0, {{65695, 0}, {65720, 0}, {65696, 16300}}},
        {0, 2.0, 86.0, {{65696, -16300}}},
        {0, 2.0, 94.0, {{65696, 16300}}},
    };
    for (const Case& c : cases) {
        Token(60, c.on_ground);
        AVar("PLANE PITCH DEGREES", c.pitch_degrees, "degrees");
        AVar("PLANE HEADING DEGREES TRUE", c.heading, "degrees");
        Steer();
        EXPECT_EQ(Calcs(), (std::vector<std::string>{kRollout1}));
        EXPECT_EQ(SentKeys(), c.keys) << c.on_ground << " " << c.pitch_degrees << " " << c.heading;
    }
}

}  // namespace
}  // namespace qz730
