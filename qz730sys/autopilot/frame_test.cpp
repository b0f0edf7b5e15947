// The frame of the mode step: bank limit, receiver selection and lateral source, autothrottle arming,
// go-around and wing leveler, GPWS publication, resets, and the order of the steps in one tick.
#include <algorithm>
#include <cmath>
#include <limits>

#include "qz730sys/autopilot/ap_test_fixture.h"
#include "qz730sys/gpws/gpws.h"
#include "qz730sys/ins/ins_tokens.h"

namespace qz730::testing {
namespace {

using Strings = std::vector<std::string>;

// ------------------------------------------------------------------------------------------ bank limit

TEST(BankLimit, DirectionByBandAndLimit) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each case pairs a bank limit in degrees and a true airspeed in knots with the expected
    // direction: 1 asks for one step up, -1 for one step down and 0 leaves the limit as it is. The
    // last case shows that a NaN airspeed leaves a 25-degree limit alone.
    const struct {
        double bank, knots;
        int direction;
    } cases[] = {
        {25, 150, 0},  {20, 150, 1},  {30, 150, 0},                  // 25 or more below 200 kt
        {20, 200, 1},  {25, 200, 0},                                  // at 200 kt only the floor of 22 holds
        {25, 250, 0},  {20, 250, 1},  {30, 250, -1}, {27, 250, -1},  // 22..25
        {20, 300, 0},  {25, 300, -1}, {15, 300, 1},                  // 19..22
        {25, 400, -1}, {20, 400, 0},  {15, 400, 0},                  // 16..19: 15 and 20 are as near as steps go
        {20, 500, -1}, {15, 500, 0},  {10, 500, 0},                  // 16 or less
        // Limits the host did not set in its steps: within half a step of the band's middle they stay.
        {23, 300, 0},  {18, 300, 0},  {24, 300, -1}, {17.5, 300, 1}, {21.5, 279, 0},
        {25, nan, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BankLimitDirection(c.bank, c.knots), c.direction) << c.bank << " deg at " << c.knots << " kt";
    }
}

class BankLimitHost : public ApTest {};

// For each band and each starting limit, ten steps must bring the limit to rest. Ten more steps
// must then produce no effects. The resting value must lie inside the band or within 2.5 degrees
// of the band's middle.
TEST_F(BankLimitHost, TheLimitFollowsTrueAirspeedAndComesToRest) {
    struct Band {
        double knots, lower, upper;
    };
    // A lower bound of -90 or an upper bound of 90 marks a band open on that side. The middle used
    // below takes the one real bound of such a band.
    const Band bands[] = {{150, 25, 90}, {250, 22, 25}, {300, 19, 22}, {400, 16, 19}, {500, -90, 16}};
    for (const Band& band : bands) {
        for (double start : {10.0, 15.0, 20.0, 25.0, 30.0}) {
            Avar("AUTOPILOT MAX BANK", 0, "degrees", start);
            Avar("AIRSPEED TRUE", 0, "knots", band.knots);
            // One step moves the limit by 5 degrees, as the 20-to-25 step in the next test shows.
            // Ten steps are more than the four needed to cross the whole range from 10 to 30.
            for (int i = 0; i < 10; ++i) BankLimitStep();
            const double settled = host->aircraft().get("AUTOPILOT MAX BANK", 0, "degrees");
            Mark();
            for (int i = 0; i < 10; ++i) BankLimitStep();
            EXPECT_TRUE(Effects().empty()) << start << " deg at " << band.knots << " kt keeps stepping";
            // Worked middles: at 250 kt the middle is (22 + 25) / 2 = 23.5, at 150 kt it is the
            // lower bound 25, and at 500 kt it is the upper bound 16.
            const double middle = band.lower < -50 ? band.upper : band.upper > 50 ? band.lower : (band.lower + band.upper) / 2;
            const bool inside = settled >= band.lower && settled <= band.upper;
            // Example: starting at 30 at 400 kt, the limit steps down to 25 and then to 20. The
            // value 20 is outside 16..19 but within |20 - 17.5| = 2.5, so it passes, matching the
            // {20, 400, 0} case of the table.
            EXPECT_TRUE(inside || std::fabs(settled - middle) <= 2.5)
                << start << " deg at " << band.knots << " kt settled at " << settled;
        }
    }
}

TEST_F(BankLimitHost, OneStepPerTickAndSmallLimitsAlone) {
    Avar("AUTOPILOT MAX BANK", 0, "degrees", 30);
    Avar("AIRSPEED TRUE", 0, "knots", 250);
    Mark();
    BankLimitStep();
    // A single call makes a single step, which is recorded both as a calculator-code entry and as
    // the matching key event.
    EXPECT_EQ(Effects(), (Strings{"C 1 (>K:AP_MAX_BANK_DEC)", "K 66902 1"}));
    Avar("AUTOPILOT MAX BANK", 0, "degrees", 20);
    Mark();
    BankLimitStep();
    EXPECT_EQ(Effects(), (Strings{"C 1 (>K:AP_MAX_BANK_INC)", "K 66901 1"}));
    // The host took the one step up from 20 to 25.
    EXPECT_EQ(host->aircraft().get("AUTOPILOT MAX BANK", 0, "degrees"), 25);

    // 5 degrees or less is left alone; the airspeed is not even read.
    Avar("AUTOPILOT MAX BANK", 0, "degrees", 5);
    Avar("AIRSPEED TRUE", 0, "knots", 100);
    Mark();
    BankLimitStep();
    // The only read recorded is the bank limit itself, so the step returns before it looks at the
    // airspeed.
    EXPECT_EQ(Calcs(), (Strings{"(A:AUTOPILOT MAX BANK, degrees)"}));
}

// ------------------------------------------------------------------------------------ receiver selection

class ReceiverSelectionTest : public ApTest {};

// Switch positions 1 and 2 force that receiver, and a key event is sent only when the host's
// selection differs. In auto (0), an engaged autopilot picks by channel: channels 1 and 3 use
// receiver 1, channels 2 and 4 use receiver 2. Otherwise a single open panel side whose own
// director is on picks its side's receiver. An approach or autoland first forces the switch to
// auto. In every other case, including an undefined switch, the current selection stays.
TEST_F(ReceiverSelectionTest, SwitchChannelAndFlightDirectors) {
    const struct {
        const char* what;
        int vor, nav_selected, master, ap_select, fd, sides, approach, autoland;
        int use_nav2;
        Strings effects;
    } cases[] = {
        {"switch 2", 2, 1, 0, 0, 0, 1, 0, 0, 1, {"K 66502 2"}},
        {"switch 2 already on 2", 2, 2, 0, 0, 0, 1, 0, 0, 1, {}},
        {"switch 1", 1, 2, 0, 0, 0, 1, 0, 0, 0, {"K 66502 1"}},
        {"auto, both sides open", 0, 2, 0, 0, 3, 3, 0, 0, 1, {}},
        {"auto, captain's side and director", 0, 2, 0, 0, 1, 1, 0, 0, 0, {"K 66502 1"}},
        {"auto, first officer's side and director", 0, 1, 0, 0, 2, 2, 0, 0, 1, {"K 66502 2"}},
        {"auto, captain's side, only the other director", 0, 2, 0, 0, 2, 1, 0, 0, 1, {}},
        {"auto, engaged on channel 3", 0, 2, 1, 3, 0, 3, 0, 0, 0, {"K 66502 1"}},
        {"auto, engaged on channel 4", 0, 1, 1, 4, 0, 3, 0, 0, 1, {"K 66502 2"}},
        {"auto, engaged without channel", 0, 2, 1, 0, 3, 1, 0, 0, 1, {}},
        {"approach forces auto", 2, 2, 1, 1, 1, 3, 1, 0, 0,
         {"C 0 (>L:VOR_SELECT_SWITCH, number)", "K 66502 1"}},
        {"autoland forces auto", 1, 1, 1, 2, 1, 3, 0, 1, 1,
         {"C 0 (>L:VOR_SELECT_SWITCH, number)", "K 66502 2"}},
        {"undefined switch", 7, 2, 1, 1, 1, 3, 0, 0, 1, {}},
    };
    for (const auto& c : cases) {
        Lvar("VOR_SELECT_SWITCH", c.vor);
        Avar("AUTOPILOT NAV SELECTED", 0, "number", c.nav_selected);
        Token(kTokenApMaster, c.master);
        Lvar("AUTOPILOT_SELECT", c.ap_select);
        Lvar("FLIGHT DIRECTOR SWITCHES", c.fd);
        // The open panel sides are a bitmask in this table: 1 is the captain's side, 2 the first
        // officer's side, 3 both.
        Module.OpenPanelSides = static_cast<std::uint32_t>(c.sides);
        Token(kTokenApproachHold, c.approach);
        Lvar("AUTOLAND_MODE", c.autoland);
        ApTick t;
        Mark();
        ReceiverSelection(t);
        EXPECT_EQ(Effects(), c.effects) << c.what;
        // Besides the chosen receiver, the tick record keeps the inputs read during selection, so
        // later steps of the same tick see the same values.
        EXPECT_EQ(t.UseNav2, c.use_nav2) << c.what;
        EXPECT_EQ(t.NavSelected, c.nav_selected) << c.what;
        EXPECT_EQ(t.ApSelect, c.ap_select) << c.what;
        EXPECT_EQ(t.Fd, c.fd) << c.what;
        EXPECT_EQ(t.Autoland, c.autoland) << c.what;
    }
}

// Source values used here: 0 and 1 are receivers 1 and 2, 2 is GPS, 3 is INS, 4 is none and -1 is
// an undefined selector. Selector 0 takes the receiver chosen by UseNav2. Selector 1 means INS, 2
// means GPS and 3 forces receiver 2. The captain's selector is read when UseNav2 is 0 and the
// first officer's when it is 1.
TEST_F(ReceiverSelectionTest, LateralSourceBySelectorSideAndValidity) {
    const struct {
        const char* what;
        int approach, use_nav2, capt, fo, gps_flags;
        int source;
    } cases[] = {
        {"VOR/ILS, receiver 1", 0, 0, 0, 1, 0, 0},
        {"VOR/ILS, receiver 2", 0, 1, 1, 0, 0, 1},
        {"INS on the captain's side", 0, 0, 1, 0, 0, 3},
        {"INS on the first officer's side", 0, 1, 0, 1, 0, 3},
        {"GPS valid", 0, 0, 2, 0, 4 | 1, 2},
        {"GPS not valid", 0, 0, 2, 0, 3, 4},
        {"receiver 2 selected", 0, 0, 3, 0, 0, 1},
        {"undefined selector value", 0, 0, 5, 0, 0, -1},
        {"approach", 1, 1, 1, 2, 0, 1},
    };
    for (const auto& c : cases) {
        Token(kTokenApproachHold, c.approach);
        Lvar("NAV_MODE_CAPT", c.capt);
        Lvar("NAV_MODE_FO", c.fo);
        // In these cases the GPS flags 5 count as valid and 3 as not valid; an invalid GPS leaves
        // source 4.
        Token(kTokenGpsFlags, c.gps_flags);
        ApTick t;
        t.UseNav2 = c.use_nav2;
        Mark();
        NavigationSource(t, ins);
        EXPECT_EQ(ApNavSource, c.source) << c.what;
        if (c.approach) {
            // During an approach the source follows the receiver, and both selectors are forced
            // back to 0. Each reset is written as a conditional calculator string, so it appears
            // even when that selector is already 0.
            EXPECT_EQ(Effects(), (Strings{"C (L:NAV_MODE_CAPT, number) 0 != if{ 0 (>L:NAV_MODE_CAPT, number) }",
                                          "C (L:NAV_MODE_FO, number) 0 != if{ 0 (>L:NAV_MODE_FO, number) }"}));
            EXPECT_EQ(L("NAV_MODE_CAPT"), 0);
            EXPECT_EQ(L("NAV_MODE_FO"), 0);
        } else {
            EXPECT_TRUE(Effects().empty()) << c.what;
        }
    }
}

// A usable INS must be navigating. On battery (power 0) it also needs battery ticks left. An alert
// state of 2 makes it unusable, as do the FROM or TO indexes given in the "empty" and "beyond the
// table" cases. A latitude of exactly 0 does not by itself make a waypoint empty.
TEST_F(ReceiverSelectionTest, AnUnusableInsLeavesNoSource) {
    const struct {
        const char* what;
        void (*change)(InsState&);
        double power;
        bool usable;
    } cases[] = {
        {"navigating", [](InsState&) {}, 1, true},
        {"not navigating", [](InsState& i) { i.NavState = 0; }, 1, false},
        {"on battery", [](InsState& i) { i.BatteryTicks = 10; }, 0, true},
        {"battery flat", [](InsState& i) { i.BatteryTicks = 0; }, 0, false},
        {"alert steady", [](InsState& i) { i.AlertState = 1; }, 1, true},
        {"TO passed in manual switching", [](InsState& i) { i.AlertState = 2; }, 1, false},
        {"empty FROM", [](InsState& i) { i.FromWpt = 5; }, 1, false},
        {"empty TO", [](InsState& i) { i.ToWpt = 2; }, 1, false},
        {"TO beyond the table", [](InsState& i) { i.ToWpt = 12; }, 1, false},
        {"TO at latitude 0 only", [](InsState& i) { i.Waypoint[1].latitude = 0; }, 1, true},
    };
    for (const auto& c : cases) {
        InsState i = ins;
        c.change(i);
        EXPECT_EQ(InsUsable(i, c.power), c.usable) << c.what;
        Token(kTokenInsPower, c.power);
        Lvar("NAV_MODE_CAPT", 1);
        NavigationSource(ApTick{}, i);
        // With the captain's selector on INS, the usability check decides between source 3 (INS)
        // and 4 (none).
        EXPECT_EQ(ApNavSource, c.usable ? 3 : 4) << c.what;
    }
}

// ---------------------------------------------------------------------------- autothrottle and go-around

class GoAroundTest : public ApTest {
protected:
    // Sets the five host holds through their tokens in one call, in the order of the parameters.
    void Holds(int heading, int nav, int glideslope, int approach, int altitude) {
        Token(kTokenHeadingHold, heading);
        Token(kTokenNavHold, nav);
        Token(kTokenGlideslopeHold, glideslope);
        Token(kTokenApproachHold, approach);
        Token(kTokenAltitudeHold, altitude);
    }
};

// Arming checks the armed token on each call, so a disarmed autothrottle is re-armed with one key
// event and an armed one causes no effect.
TEST_F(GoAroundTest, TheAutothrottleIsRearmedWheneverDisarmed) {
    Token(kTokenThrottleArmed, 0);
    Mark();
    AutothrottleArming();
    EXPECT_EQ(Effects(), (Strings{"K 65860 1"}));
    Token(kTokenThrottleArmed, 1);
    Mark();
    AutothrottleArming();
    EXPECT_TRUE(Effects().empty());
}

TEST_F(GoAroundTest, TakeoffPowerDropsEveryHoldAndFliesWingsLevel) {
    Lvar("AUTOLAND_MODE", 3);
    Lvar("AUTOPILOT_SELECT", 4);
    Holds(1, 1, 1, 1, 1);
    Token(kTokenWingLeveler, 0);
    Token(kTokenTakeoffPower, 1);
    Mark();
    GoAroundStep(ap);
    // The order is fixed: autoland cleared, channel lowered by 2 when above 2 (4 becomes 2), then
    // each engaged hold switched off, and last the wing leveler switched on.
    EXPECT_EQ(Effects(), (Strings{
                             "C (L:AUTOLAND_MODE, enum) 0 != if{ 0 (>L:AUTOLAND_MODE, enum) }",
                             "C (L:AUTOPILOT_SELECT, number) s0 2 > if{ l0 2 - (>L:AUTOPILOT_SELECT, number) }",
                             "K 65815 0", "K 65819 0", "K 65814 0", "K 65813 0", "K 65816 0", "K 65809 1",
                         }));
    EXPECT_EQ(L("AUTOLAND_MODE"), 0);
    EXPECT_EQ(L("AUTOPILOT_SELECT"), 2);
    EXPECT_EQ(ap.GoAroundActive, 1);
    // The host has no hold left, not even its approach hold.
    for (const char* hold : {"AUTOPILOT HEADING LOCK", "AUTOPILOT NAV1 LOCK", "AUTOPILOT GLIDESLOPE HOLD",
                             "AUTOPILOT APPROACH HOLD", "AUTOPILOT ALTITUDE LOCK"}) {
        // The host shows every hold off, so the key events took effect and were not only recorded.
        EXPECT_EQ(host->aircraft().get(hold), 0) << hold;
    }
}

// With only the approach hold engaged and the wing leveler already on, two key events drop the
// approach hold. No wing-leveler key is sent because the leveler is on.
TEST_F(GoAroundTest, AnApproachHoldWithoutGlideslopeIsDroppedToo) {
    Holds(0, 0, 0, 1, 0);
    Token(kTokenWingLeveler, 1);
    Token(kTokenTakeoffPower, 1);
    Mark();
    GoAroundStep(ap);
    EXPECT_EQ(Effects(), (Strings{
                             "C (L:AUTOLAND_MODE, enum) 0 != if{ 0 (>L:AUTOLAND_MODE, enum) }",
                             "C (L:AUTOPILOT_SELECT, number) s0 2 > if{ l0 2 - (>L:AUTOPILOT_SELECT, number) }",
                             "K 65813 0", "K 65814 0",
                         }));
    EXPECT_EQ(host->aircraft().get("AUTOPILOT APPROACH HOLD"), 0);
}

TEST_F(GoAroundTest, TheFirstHoldEngagedFiveTicksLaterEndsIt) {
    Holds(0, 0, 0, 0, 0);
    Token(kTokenWingLeveler, 0);
    Token(kTokenTakeoffPower, 1);
    // The first call starts the go-around. The leveler token is then set to 1 to match what the
    // host would show after the forced switch-on.
    GoAroundStep(ap);
    Token(kTokenWingLeveler, 1);
    // A hold engaged during the first five ticks does not end it.
    Holds(1, 0, 0, 0, 0);
    // GoAroundTicks counts the ticks since the start, 1 to 5. During these ticks an engaged hold
    // is ignored and nothing is sent.
    for (int i = 1; i <= 5; ++i) {
        Mark();
        GoAroundStep(ap);
        EXPECT_TRUE(Effects().empty()) << i;
        EXPECT_EQ(ap.GoAroundTicks, i);
    }
    Mark();
    GoAroundStep(ap);
    // On the sixth tick with a hold engaged, the go-around ends with two key events, the last of
    // which switches the wing leveler off. Both the active flag and the tick counter return to 0.
    EXPECT_EQ(Effects(), (Strings{"K 65861 0", "K 65817 0"}));
    EXPECT_EQ(ap.GoAroundActive, 0);
    EXPECT_EQ(ap.GoAroundTicks, 0);
}

TEST_F(GoAroundTest, WithoutAHoldItNeverEndsAndTheWingLevelerIsForcedOn) {
    Holds(0, 0, 0, 0, 0);
    Token(kTokenTakeoffPower, 1);
    // The leveler token is cleared before each tick. Each of the 30 ticks must therefore end by
    // switching it on again, and without a hold the go-around stays active.
    for (int i = 0; i < 30; ++i) {
        Token(kTokenWingLeveler, 0);
        Mark();
        GoAroundStep(ap);
        const Strings effects = Effects();
        ASSERT_FALSE(effects.empty());
        EXPECT_EQ(effects.back(), "K 65809 1") << i;
    }
    EXPECT_EQ(ap.GoAroundActive, 1);
    // Power off: the go-around is over and the wing leveler goes.
    Token(kTokenTakeoffPower, 0);
    Token(kTokenWingLeveler, 1);
    Mark();
    GoAroundStep(ap);
    // Once takeoff power is gone, only the wing leveler is switched off, and the go-around state
    // is cleared.
    EXPECT_EQ(Effects(), (Strings{"K 65817 0"}));
    EXPECT_EQ(ap.GoAroundActive, 0);
    EXPECT_EQ(ap.GoAroundTicks, 0);
}

// A leveler that is on is switched off unless rollout steering is active while airborne. A leveler
// that is off is switched on only when rollout steering is active and the aircraft is airborne.
// Every other combination causes no effect.
TEST_F(GoAroundTest, TheWingLevelerFollowsTheRolloutSteering) {
    const struct {
        int leveler, rollout, on_ground;
        Strings effects;
    } cases[] = {
        {1, 0, 0, {"K 65817 0"}}, {1, 1, 1, {"K 65817 0"}}, {1, 1, 0, {}},
        {0, 1, 0, {"K 65809 1"}}, {0, 1, 1, {}},           {0, 0, 0, {}},
    };
    for (const auto& c : cases) {
        Token(kTokenWingLeveler, c.leveler);
        Token(kTokenOnGround, c.on_ground);
        RolloutSteering = c.rollout;
        Mark();
        GoAroundStep(ap);
        EXPECT_EQ(Effects(), c.effects) << c.leveler << c.rollout << c.on_ground;
    }
}

// ------------------------------------------------------------------------------- GPWS and resets

TEST_F(GoAroundTest, GpwsSoundFollowsTheWarningMode) {
    Mark();
    GpwsPublication(0);
    GpwsPublication(3);
    // Mode 0 publishes 0 and mode 3 publishes 1. Each call writes the value even when it does not
    // change.
    EXPECT_EQ(Effects(), (Strings{"C 0 (>L:GPWS_SOUND, bool)", "C 1 (>L:GPWS_SOUND, bool)"}));
    EXPECT_EQ(L("GPWS_SOUND"), 1);
}

// A reset happens when the autopilot master or the directors (Fd 0) are off. The conditional
// altitude, autoland and channel strings appear in every reset. The INS-heading and altitude-arm
// clears appear only when both the master and the directors are off.
TEST_F(GoAroundTest, ResetsWhenTheAutopilotOrTheDirectorsGoOff) {
    const char* alt = "C (L:AUTOLAND_MODE, enum) 1 > if{ 0 (>K:AP_ALT_HOLD_OFF) }";
    const char* land =
        "C (L:AUTOLAND_MODE, enum) 0 != if{ 0 (>L:AUTOLAND_MODE, enum) (>K:AP_APR_HOLD_OFF) (>K:AP_LOC_HOLD_OFF) }";
    const char* channel = "C (L:AUTOPILOT_SELECT, number) s0 2 > if{ l0 2 - (>L:AUTOPILOT_SELECT, number) }";
    const struct {
        int master, fd, autoland, ap_select;
        Strings effects;
        int channel_after;
    } cases[] = {
        {1, 1, 3, 3, {}, 3},
        {0, 1, 3, 3, {alt, "K 65816 0", land, "K 65814 0", "K 65813 0", channel}, 1},
        {1, 2, 0, 4, {}, 4},
        {1, 0, 1, 4, {alt, land, "K 65814 0", "K 65813 0", channel}, 2},
        {0, 0, 0, 2,
         {alt, land, channel, "C 0 (>L:USING_INS_HEADING, bool)", "C 0 (>L:ALTITUDE_HOLD_ARM, bool)"}, 2},
    };
    for (const auto& c : cases) {
        Token(kTokenApMaster, c.master);
        Lvar("AUTOLAND_MODE", c.autoland);
        Lvar("AUTOPILOT_SELECT", c.ap_select);
        ApTick t;
        t.Fd = c.fd;
        Mark();
        Resets(t);
        EXPECT_EQ(Effects(), c.effects) << c.master << c.fd << c.autoland;
        // The channel string lowers channels above 2 by 2, so 3 becomes 1, 4 becomes 2 and 2 stays
        // 2.
        EXPECT_EQ(L("AUTOPILOT_SELECT"), c.channel_after);
        if (!c.effects.empty()) {
            // Every case that resets anything leaves the autoland mode at 0.
            EXPECT_EQ(L("AUTOLAND_MODE"), 0);
        }
    }
}

// -------------------------------------------------------------------------------------- the whole tick

class ModeStepTest : public ApTest {};

TEST_F(ModeStepTest, TheStepsRunInTheirOrder) {
    Lvar("VOR_SELECT_SWITCH", 2);             // 1: receiver 2
    Token(kTokenOnGround, 1);                 // 4: airspeed hold dropped on the ground
    Token(kTokenAirspeedHold, 1);
    Token(kTokenGpsDrivesNav1, 1);            // 5: GPS drives NAV1 without a GPS source
    Token(kTokenInsPower, 0);                 // 6: the INS battery runs down
    Token(kTokenThrottleArmed, 0);            // 7: re-armed
    Token(kTokenWingLeveler, 1);              // 8: wing leveler off
    Token(kTokenAltitudeHold, 0);             // 10: the vertical-speed target follows the aircraft
    Token(kTokenVerticalSpeed, 0);
    Token(kTokenApMaster, 0);                 // 11: resets with everything off
    const int battery = ins.BatteryTicks;
    GpwsMode = 0;
    Mark();
    // The expected effects are listed in the order of the numbered steps above, so any reordering
    // of the steps fails here.
    ApModeStep(ap, ins);
    EXPECT_EQ(Effects(), (Strings{
                             "K 66502 2",
                             "K 66094 1", "C 0 (>L:ATS_WARNING_SET, enum)",
                             "K 66375 0",
                             "K 65860 1",
                             "K 65817 0",
                             "C 0 (>L:GPWS_SOUND, bool)",
                             "K 66036 0",
                             "C (L:AUTOLAND_MODE, enum) 1 > if{ 0 (>K:AP_ALT_HOLD_OFF) }",
                             "C (L:AUTOLAND_MODE, enum) 0 != if{ 0 (>L:AUTOLAND_MODE, enum) (>K:AP_APR_HOLD_OFF) (>K:AP_LOC_HOLD_OFF) }",
                             "C (L:AUTOPILOT_SELECT, number) s0 2 > if{ l0 2 - (>L:AUTOPILOT_SELECT, number) }",
                             "C 0 (>L:USING_INS_HEADING, bool)",
                             "C 0 (>L:ALTITUDE_HOLD_ARM, bool)",
                             // 12: control-wheel steering with no channel selected leaves turbulence mode.
                             "C (L:AP_TURBULENCE_MODE, enum) 0 != if{ 0 (>L:AP_TURBULENCE_MODE, enum) (>K:AP_APR_HOLD_OFF) (>K:AP_LOC_HOLD_OFF) }",
                         }));
    // With the INS unpowered, one tick uses exactly one battery tick.
    EXPECT_EQ(ins.BatteryTicks, battery - 1);
    // Switch position 2 selects receiver 2, and selector 0 then takes that receiver as source 1.
    EXPECT_EQ(ApNavSource, 1);
}

TEST_F(ModeStepTest, GoAroundDuringTheFlareClearsAutolandButTheTickKeepsItsCopy) {
    Token(kTokenApMaster, 1);
    Lvar("FLIGHT DIRECTOR SWITCHES", 3);
    Lvar("AUTOLAND_MODE", 3);
    Token(kTokenTakeoffPower, 1);
    Token(kTokenAltitudeHold, 1);
    Token(kTokenOnGround, 0);
    // This token is set by number, with no named constant, to the value this scenario needs.
    Token(614, 15);
    Token(kTokenVerticalSpeed, -500);
    InsCoupling = 3;
    ap.LastNavFrequency = 12345;
    Mark();
    // Takeoff power during autoland mode 3 starts a go-around, which clears autoland. The tick
    // goes on using the copy of the autoland mode it read at its start.
    ApModeStep(ap, ins);
    EXPECT_EQ(L("AUTOLAND_MODE"), 0);
    // Neither the coupling countdown nor the receiver's frequency moves on.
    EXPECT_EQ(InsCoupling, 3);
    EXPECT_EQ(ap.LastNavFrequency, 12345);
    // The lateral, vertical and annunciation steps do not run in this tick.
    for (const std::string& code : Calcs()) {
        EXPECT_NE(code, "(L:AP_PITCH_MODE, enum)");
        EXPECT_NE(code, "(L:AP_VOR_MODE, enum)");
    }
    const Strings keys = Keys();
    // One key of each kind is counted. The first appears exactly once; the second, sent by the
    // whole tick above, is absent in this tick.
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "65816 0"), 1);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "66036 0"), 0);
    // The next tick runs them again.
    Mark();
    // Autoland is now 0, so this tick takes the normal path again and reads the pitch mode.
    ApModeStep(ap, ins);
    const Strings calcs = Calcs();
    EXPECT_NE(std::find(calcs.begin(), calcs.end(), "(L:AP_PITCH_MODE, enum)"), calcs.end());
}

TEST_F(ModeStepTest, TheTimerRunsTheModeStepThroughTheLoadedModule) {
    // This runs the loaded module through the host timer, not by a direct call. Three host ticks
    // must select receiver 2, re-arm the autothrottle and create the GPWS sound variable.
    load("qz730sys");
    host->install_gauge("qz730sys", "hsi", "1");
    host->set_lvar("VOR_SELECT_SWITCH", 2);
    host->aircraft().set("AUTOPILOT THROTTLE ARM", 0);
    host->run_ticks(3);
    EXPECT_EQ(host->aircraft().get("AUTOPILOT NAV SELECTED"), 2);
    EXPECT_EQ(host->aircraft().get("AUTOPILOT THROTTLE ARM"), 1);
    EXPECT_TRUE(host->has_lvar("GPWS_SOUND"));
}

}  // namespace
}  // namespace qz730::testing
