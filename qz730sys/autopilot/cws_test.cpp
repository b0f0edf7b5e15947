// Control-wheel steering and turbulence mode, called directly with a tick against the real host.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "qz730sys/autopilot/ap_step_test_support.h"

namespace qz730 {
namespace {

class CwsTest : public ApStepTest {
protected:
    // Channel 1 selected, master off, 250 kt in level flight at 20 degrees of bank, the yoke let go.
    void SetUp() override {
        ApStepTest::SetUp();
        tick.ApSelect = 1;
        Token(60, 0);
        Token(61, 250.0);
        Token(551, 422.0);
        Token(78, -2.0);
        Bank(20.0);
        Yoke(0.0, 0.0);
    }
    // Bank with the load factor of a level turn, so that the pitch rate is 0.
    void Bank(double degrees) {
        Token(80, degrees);
        Token(351, 624.0 * 1.0001 / (std::fabs(std::cos(degrees * 0.01745329277777778)) + 0.0001));
    }
    void Yoke(double x, double y) {
        AVar("YOKE X INIDICATOR", x);
        AVar("YOKE Y INDICATOR", y);
    }
    void Run() { Step(CwsStep, tick); }
    // Runs n ticks; the roll commands sent, tick by tick (empty where none).
    std::vector<std::vector<std::int32_t>> RollsOver(int n) {
        std::vector<std::vector<std::int32_t>> out;
        for (int i = 0; i < n; ++i) {
            Run();
            out.push_back(Sent(65695));
        }
        return out;
    }

    ApTick tick;
};

using Rolls = std::vector<std::vector<std::int32_t>>;

TEST_F(CwsTest, LettingGoCapturesBothAxesAndSendsTheSpeedBasedPitchAtOnce) {
    Bank(-15.0);
    Run();
    EXPECT_EQ(Cws.RollHold, 1);
    EXPECT_EQ(Cws.RollReference, -15.0);
    EXPECT_EQ(Cws.PitchHold, 1);
    EXPECT_EQ(Cws.PitchReference, -2.0);
    // The capture value, then the pitch law on it (on attitude, a level turn: no pitch rate).
    const std::vector<std::int32_t> pitch = Sent(65706);
    ASSERT_EQ(pitch.size(), 2u);
    EXPECT_EQ(pitch[0], 2000);
    EXPECT_NEAR(pitch[1], 2000, 1);
    // The yoke stands where the last (none) roll command put it: no burst.
    EXPECT_EQ(Sent(65695), std::vector<std::int32_t>{});
    EXPECT_EQ(Cws.CwsTimer, 0);
}

TEST_F(CwsTest, ThePitchCaptureValueFollowsSpeedGearFlapsAndMach) {
    struct Case {
        double ias, gear, flaps, mach, pitch;
        std::int32_t command;
        double reference;
    };
    const Case cases[] = {
        {250, 0, 0, 0, -2, 2000, -2},
        {80, 0, 0, 0, -2, 10000, -2},               // raised to 100 kt: 12500, limited
        {250, 16384, 0, 0, -2, 2400, -2},           // gear down
        {250, 16000, 0, 0, -2, 2000, -2},           // not above 16000
        {250, 0, 16384, 0, -2, 1999, -2},           // flaps: 0.36 less
        {250, 0, 0, 16384, 25, 2204, 18},           // Mach 0.8: (16384 - 15360) x 0.2; pitch limited
        {500, 0, 0, 0, -30, 500, -18},
    };
    for (const Case& c : cases) {
        Cws = {};
        Token(61, c.ias);
        Token(331, c.gear);
        Token(329, c.flaps);
        Token(64, c.mach);
        Token(78, c.pitch);
        Run();
        ASSERT_FALSE(Sent(65706).empty());
        EXPECT_EQ(Sent(65706)[0], c.command) << c.ias << " " << c.gear << " " << c.flaps << " " << c.mach;
        EXPECT_EQ(Cws.PitchReference, c.reference);
    }
}

TEST_F(CwsTest, RollCommandsComeInBurstsOfFiveAfterEachCheck) {
    Yoke(0.1, 0.0);  // within the free zone but away from the last command: a burst after capture
    Run();
    EXPECT_EQ(Cws.RollHold, 1);
    EXPECT_EQ(Cws.CwsTimer, 5);
    Bank(21.0);
    // (20 - 21) x 6000 in each burst tick, then a check tick.
    EXPECT_EQ(RollsOver(6), (Rolls{{-6000}, {-6000}, {-6000}, {-6000}, {-6000}, {}}));
    // The check found the yoke away from -(-6000)/16384: another burst. With the yoke where the command put
    // it, the checks find nothing to do and no roll commands follow.
    EXPECT_EQ(Cws.CwsTimer, 5);
    RollsOver(5);
    Yoke(6000.0 / 16384.0, 0.0);
    EXPECT_EQ(RollsOver(8), (Rolls{{}, {}, {}, {}, {}, {}, {}, {}}));
    EXPECT_EQ(Cws.RollHold, 1);
    // Pitch commands go out in every tick, checks and bursts alike.
    EXPECT_EQ(Sent(65706).size(), 1u);
}

TEST_F(CwsTest, MovingTheYokeReleasesTheRollAndLettingGoRecapturesIt) {
    Run();
    ASSERT_EQ(Cws.RollHold, 1);
    // Moved past the free zone: released at the check, and a burst follows (with nothing to send).
    Yoke(0.5, 0.0);
    Run();
    EXPECT_EQ(Cws.RollHold, 0);
    EXPECT_EQ(Cws.CwsTimer, 5);
    EXPECT_EQ(RollsOver(6), (Rolls{{}, {}, {}, {}, {}, {}}));
    EXPECT_EQ(Cws.RollHold, 0);
    // Let go at 10 degrees: the next check captures it.
    Bank(10.0);
    Yoke(0.1, 0.0);
    RollsOver(5);
    Run();
    EXPECT_EQ(Cws.RollHold, 1);
    EXPECT_EQ(Cws.RollReference, 10.0);

    // Moved in pitch while the roll yoke is off its last command: the roll is released too.
    Cws = {};
    Cws.RollHold = 1;
    Cws.RollReference = 10.0;
    Yoke(0.1, 0.3);
    Run();
    EXPECT_EQ(Cws.RollHold, 0);
    EXPECT_EQ(Cws.PitchHold, 0);
}

TEST_F(CwsTest, SmallBanksAreCapturedWingsLevel) {
    struct Case {
        double bank, reference;
    };
    for (const Case c : {Case{2.0, 0.0}, Case{-2.9, 0.0}, Case{3.0, 3.0}, Case{-20.0, -20.0}, Case{35.0, 35.0}}) {
        Cws = {};
        Bank(c.bank);
        Run();
        EXPECT_EQ(Cws.RollReference, c.reference) << c.bank;
        EXPECT_EQ(Cws.RollNeutralPending, 0) << c.bank;
    }
}

TEST_F(CwsTest, ABankBeyond35IsLimitedAndOneNeutralCommandFollowsBackInside) {
    Bank(40.0);
    Run();
    EXPECT_EQ(Cws.RollReference, 35.0);
    EXPECT_EQ(Cws.RollNeutralPending, 1);
    EXPECT_EQ(Cws.CwsTimer, 5);
    // (35 - 40) x 6000, limited; the check at 40 degrees keeps the debt and starts another burst.
    EXPECT_EQ(RollsOver(6), (Rolls{{-10000}, {-10000}, {-10000}, {-10000}, {-10000}, {}}));
    EXPECT_EQ(Cws.RollNeutralPending, 1);
    Bank(34.0);
    EXPECT_EQ(RollsOver(6), (Rolls{{6000}, {6000}, {6000}, {6000}, {6000}, {0}}));
    EXPECT_EQ(Cws.RollNeutralPending, 0);
    EXPECT_EQ(Cws.RollHold, 1);
    // No second neutral command.
    Yoke(-6000.0 / 16384.0, 0.0);
    for (const auto& rolls : RollsOver(12)) EXPECT_TRUE(std::find(rolls.begin(), rolls.end(), 0) == rolls.end());

    // Held at 35 and the bank passes -35: the reference follows it to -35.
    Cws = {};
    Cws.RollHold = 1;
    Cws.RollReference = 20.0;
    Yoke(0.0, 0.0);
    Bank(-36.0);
    Run();
    EXPECT_EQ(Cws.RollReference, -35.0);
    EXPECT_EQ(Cws.RollNeutralPending, 1);
}

TEST_F(CwsTest, TheOwedNeutralCommandWaitsForABankInsideTheLimitAndOutsideTheNearLevelBand) {
    struct Case {
        double bank;
        bool neutral;
    };
    for (const Case c : {Case{36.0, false}, Case{35.0, true}, Case{3.0, true}, Case{2.9, false}, Case{0.21, false},
                         Case{0.2, true}, Case{0.0, true}, Case{-34.0, true}}) {
        Cws = {};
        Cws.RollHold = 1;
        Cws.RollReference = 35.0;
        Cws.RollNeutralPending = 1;
        Bank(c.bank);
        Run();
        EXPECT_EQ(Sent(65695), c.neutral ? std::vector<std::int32_t>{0} : std::vector<std::int32_t>{}) << c.bank;
        EXPECT_EQ(Cws.RollNeutralPending, c.neutral ? 0 : 1) << c.bank;
        EXPECT_EQ(Cws.CwsTimer, 5) << c.bank;
    }
}

TEST_F(CwsTest, WithTheMasterEngagedTheHostHoldsTakeTheirAxes) {
    struct Case {
        const char* what;
        int token;
        double value;
        int ApTick::*annunciator;
        bool roll, pitch;
    };
    const Case cases[] = {
        {"nothing", 0, 0, nullptr, true, true},
        {"wing leveler", 104, 1, nullptr, false, true},
        {"heading hold", 106, 1, nullptr, false, true},
        {"localizer captured", 0, 0, &ApTick::LocMode, false, true},
        {"VOR captured", 0, 0, &ApTick::VorMode, false, true},
        {"glideslope captured", 0, 0, &ApTick::GsMode, true, false},
        {"altitude hold", 108, 1, nullptr, true, false},
    };
    for (const Case& c : cases) {
        Cws = {};
        for (int t : {104, 105, 106, 108, 848}) Token(t, 0);
        tick.LocMode = tick.VorMode = tick.GsMode = 0;
        Token(103, 1);
        if (c.token != 0) Token(c.token, c.value);
        if (c.annunciator != nullptr) tick.*c.annunciator = 2;
        Run();
        EXPECT_EQ(Cws.RollHold, c.roll ? 1 : 0) << c.what;
        EXPECT_EQ(Cws.PitchHold, c.pitch ? 1 : 0) << c.what;
        // Without roll steering every check starts a burst: checks come every sixth tick.
        EXPECT_EQ(Cws.CwsTimer, c.roll ? 0 : 5) << c.what;
    }
    // The NAV hold on the GPS counts only while the GPS navigates.
    for (int flags : {0, 4}) {
        Cws = {};
        Token(103, 1);
        Token(105, 1);
        Token(848, 1);
        Token(831, flags);
        Run();
        EXPECT_EQ(Cws.RollHold, flags == 4 ? 0 : 1) << flags;
    }
}

TEST_F(CwsTest, WithoutRollSteeringChecksComeEverySixthTick) {
    Token(103, 1);
    Token(106, 1);
    Yoke(0.0, 0.5);  // pitch not let go yet
    Run();
    EXPECT_EQ(Cws.PitchHold, 0);
    Yoke(0.0, 0.0);
    int captured_at = -1;
    for (int i = 1; i <= 6 && captured_at < 0; ++i) {
        Run();
        if (Cws.PitchHold != 0) captured_at = i;
    }
    EXPECT_EQ(captured_at, 6);
    // The altitude hold coming on takes the pitch away: no commands in the burst, released at the check.
    Token(108, 1);
    for (int i = 0; i < 5; ++i) {
        Run();
        EXPECT_TRUE(Sent(65706).empty());
        EXPECT_EQ(Cws.PitchHold, 1);
    }
    Run();
    EXPECT_EQ(Cws.PitchHold, 0);
    EXPECT_TRUE(Sent(65816).empty());  // the master is on: the host's altitude hold stays
}

TEST_F(CwsTest, AltitudeModeHoldsTheSelectedAltitudeByPitchAndReleasingDropsTheHostHold) {
    Token(108, 1);
    tick.PitchMode = 1;
    Token(74, 10050.0);
    Token(109, 10000.0);
    Token(65, 0.0);
    Bank(0.0);
    Run();
    // 50 ft high: -(50 x 10 + 0) / ((422 + 1) x 1.25) x 100 = -94.6 on the capture value.
    EXPECT_EQ(Sent(65706), (std::vector<std::int32_t>{2000, 1905}));
    Token(74, 10500.0);  // the error is limited to 100 ft
    Token(65, -256.0);   // 1 m/s down
    Run();
    EXPECT_EQ(Sent(65706), (std::vector<std::int32_t>{TruncateToInt(1905.44 - (1000.0 - 256.0) / (423 * 1.25) * 100.0)}));
    // The crew pulls: released, and the host altitude hold goes off with the master off.
    Yoke(0.0, 0.3);
    Run();
    EXPECT_EQ(Cws.PitchHold, 0);
    EXPECT_EQ(Sent(65816), (std::vector<std::int32_t>{0}));
}

TEST_F(CwsTest, TurbulenceModeDropsTheMasterAndEveryHoldAndFliesSoftly) {
    Token(103, 1);
    for (int t : {105, 106, 108, 112, 115}) Token(t, 1);
    LVar("AP_TURBULENCE_MODE", 1);
    Yoke(0.1, 0.0);
    Run();
    const Keys keys = SentKeys();
    const Keys drops(keys.begin(), keys.begin() + 7);
    EXPECT_EQ(drops, (Keys{{65819, 0}, {65814, 0}, {65813, 0}, {66094, 1}, {65815, 0}, {65816, 0}, {65580, 0}}));
    EXPECT_EQ(Writes(), (std::vector<std::string>{"0 (>L:ATS_WARNING_SET, enum)", "0 (>L:USING_INS_HEADING, bool)",
                                                  "0 (>L:AP_PITCH_MODE, enum)", "0 (>L:ALTITUDE_HOLD_ARM, bool)",
                                                  "0 (>L:CMD_WARNING_SET, enum)"}));
    EXPECT_EQ(host->aircraft().get("AUTOPILOT MASTER"), 0);
    EXPECT_EQ(Cws.RollHold, 1);
    EXPECT_EQ(Cws.PitchHold, 1);
    // Next tick everything is off: only the altitude arm is written again. Roll commands are halved, the
    // pitch law uses 25 on attitude.
    Bank(22.0);
    Token(78, 1.0);
    Run();
    EXPECT_EQ(Sent(65695), (std::vector<std::int32_t>{-6000}));
    EXPECT_EQ(Sent(65706), (std::vector<std::int32_t>{2000 + 75}));
    EXPECT_EQ(Writes(), (std::vector<std::string>{"0 (>L:ALTITUDE_HOLD_ARM, bool)"}));
    EXPECT_EQ(SentKeys().size(), 2u);
}

TEST_F(CwsTest, WithoutAChannelTurbulenceModeEndsAndNothingIsSteered) {
    tick.ApSelect = 0;
    LVar("AP_TURBULENCE_MODE", 1);
    Token(112, 1);
    Run();
    EXPECT_EQ(LVarNow("AP_TURBULENCE_MODE"), 0);
    EXPECT_EQ(Sent(65814).size(), 1u);
    EXPECT_EQ(Sent(65813).size(), 1u);
    EXPECT_TRUE(Sent(65695).empty());
    EXPECT_TRUE(Sent(65706).empty());
    EXPECT_EQ(Cws.RollHold, 0);
    EXPECT_EQ(Cws.PitchHold, 0);
    // In the final descent of an autoland neither axis is steered either.
    tick.ApSelect = 3;
    tick.Autoland = 2;
    Token(103, 1);
    Cws = {};
    Run();
    EXPECT_EQ(Cws.RollHold, 0);
    EXPECT_EQ(Cws.PitchHold, 0);
}

TEST_F(CwsTest, ThePitchRateStaysFiniteAtAnyForwardSpeedAndBank) {
    struct Case {
        double forward_speed, bank, load_factor;
    };
    for (const Case c : {Case{-10.0, 0.0, 624.0}, Case{-10.0, 0.0, 1248.0}, Case{-50.0, 0.0, 300.0}, Case{0.0, 90.0, 624.0},
                         Case{422.0, -90.0, 2000.0}}) {
        Cws = {};
        Token(551, c.forward_speed);
        Token(80, c.bank);
        Token(351, c.load_factor);
        Run();  // capture
        Run();  // the law again
        EXPECT_TRUE(std::isfinite(Cws.PitchCommand)) << c.forward_speed << " " << c.bank;
        EXPECT_GE(Cws.PitchCommand, -4000.0);
        EXPECT_LE(Cws.PitchCommand, 10000.0);
    }
    // Standing still at 1 g the rate is 0: the capture value stays.
    Cws = {};
    Token(551, -10.0);
    Token(80, 0.0);
    Token(351, 624.0 * 1.0001 / 1.0001);
    Run();
    EXPECT_EQ(Sent(65706), (std::vector<std::int32_t>{2000, 2000}));
}

}  // namespace
}  // namespace qz730
