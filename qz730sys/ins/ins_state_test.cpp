/*
 * Exercises the power and alignment step, the battery countdown and the mode selector switch
 * through gtest cases that build a fresh InsState, set its mode and inputs, and step passes.
 * Standing supplies a stationary aircraft at a fixed position. PassesBelow counts the passes until
 * the status falls below a threshold, so tests can compare decay timings derived from AlignRate
 * and SimRate. The MsuSwitch cases feed MsuSwitchEvent sequences of press, repeat and release
 * flags and count the moves it reports.
 */
#include "qz730sys/ins/ins_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panel/panel.h"
#include "qz730sys/ins/msu_gauge.h"

namespace qz730 {
namespace {

// Host units: latitude in metres, longitude in host angle units. Tests store this as waypoint 0 so
// the distance check passes.
constexpr double kLat47 = 47.5 * kLatitudeMetresPerDegree;
constexpr double kLonW122 = -122.0 * kLongitudeUnitsPerDegree;

// The forward speed is left at 0, so AlignmentRuns holds in ALIGN and in NAV below 6.
PowerInputs Standing(double power = 1.0) {
    PowerInputs in;
    in.power = power;
    in.latitude = kLat47;
    in.longitude = kLonW122;
    return in;
}

// Passes until the status falls below a value (or a limit).
int PassesBelow(InsState& ins, const PowerInputs& in, double status, int limit = 100000) {
    int n = 0;
    // The limit ends the loop when the status stops decaying, as it does under the position check.
    while (ins.AlignStatus >= status && n < limit) {
        InsPowerStep(ins, in);
        ++n;
    }
    return n;
}

TEST(InsPower, AFreshModuleNavigatesAtOnceOnTheAircraftPosition) {
    InsState ins;
    EXPECT_EQ(ins.MsuMode, kMsuNav);
    EXPECT_EQ(ins.NavState, 2);
    EXPECT_EQ(ins.AlignStatus, 3.0);
    // The default status of 3 is below 6 in NAV, so the alignment keeps decaying, and NavState 2
    // makes the pass copy the position.
    ASSERT_TRUE(InsPowerStep(ins, Standing()));
    EXPECT_LT(ins.AlignStatus, 3.0);  // still settling while the aircraft stands
    EXPECT_NEAR(InsPosition(ins).latitude, kLat47, 1e-6);
    EXPECT_EQ(InsPosition(ins).longitude, kLonW122);
}

TEST(InsPower, OffStandbyAndAttitudeResetTheAlignmentAndClearTheCodes) {
    for (int mode : {kMsuOff, kMsuStandby, kMsuAttitude}) {
        InsState ins;
        ins.MsuMode = mode;
        RaiseCode(ins, kCodeUpdateOffsets);
        ins.BatTestTimer = 5;
        InsPowerStep(ins, Standing());
        EXPECT_EQ(ins.NavState, 0) << mode;
        EXPECT_EQ(ins.AlignStatus, 10.0) << mode;
        EXPECT_EQ(ins.BatTestTimer, 0.0) << mode;
        // Only OFF and ATT clear codes, so STBY keeps group 6.
        EXPECT_EQ(ins.CodeGroup, mode == kMsuStandby ? 6 : 0) << mode;
    }
}

TEST(InsPower, AlignmentReachesNavigationAndStartsItInNav) {
    InsState ins;
    ins.MsuMode = kMsuStandby;
    ins.Waypoint[0] = {kLat47, kLonW122};
    // One STBY pass resets the status to 10 and NavState to 0 before ALIGN is selected.
    InsPowerStep(ins, Standing());
    ins.MsuMode = kMsuAlign;
    MsuRapidAlign(ins);
    // Rapid alignment: 10 to 6 in about 170 passes; READY NAV then.
    const int passes = PassesBelow(ins, Standing(), 6.0);
    // ln(0.6)/ln(0.997) is about 170.3, so the status first drops below 6 on pass 171.
    EXPECT_NEAR(passes, 171, 2);
    EXPECT_TRUE(ReadyNavLit(ins));
    // ALIGN never starts navigation; only the NAV check does.
    EXPECT_EQ(ins.NavState, 0);
    ins.MsuMode = kMsuNav;
    InsPowerStep(ins, Standing());
    EXPECT_EQ(ins.NavState, 2);
    // Exact equality holds because the constants are assigned directly on the first pass outside
    // ALIGN.
    EXPECT_EQ(ins.AlignRate, 0.000015);  // rapid alignment ended with ALIGN
    EXPECT_EQ(ins.BatTestPreset, 270);
    EXPECT_FALSE(ReadyNavLit(ins));
    // Leaving NAV for ALIGN keeps the navigation while the aircraft stands.
    ins.MsuMode = kMsuAlign;
    InsPowerStep(ins, Standing());
    EXPECT_EQ(ins.NavState, 2);
}

TEST(InsPower, TheAlignmentSpeedsUpWithTheSimulationRate) {
    InsState at1;
    InsState at4;
    for (InsState* ins : {&at1, &at4}) {
        ins->MsuMode = kMsuStandby;
        ins->Waypoint[0] = {kLat47, kLonW122};
        InsPowerStep(*ins, Standing());
        ins->MsuMode = kMsuAlign;
        MsuRapidAlign(*ins);
    }
    PowerInputs fast = Standing();
    fast.sim_rate = 4.0;
    const int n1 = PassesBelow(at1, Standing(), 6.0);
    const int n4 = PassesBelow(at4, fast, 6.0);
    // At rate 4 each pass multiplies by 0.988, so ln(0.6)/ln(0.988), about 42.3 passes, against
    // 170/4, about 42.5.
    EXPECT_NEAR(n4, n1 / 4.0, 1.5);
}

TEST(InsPower, AFarPresentPositionStopsTheAlignmentBelowSevenWithCode445) {
    InsState ins;
    ins.MsuMode = kMsuStandby;
    // A default waypoint 0 fails the 3 nm distance check.
    InsPowerStep(ins, Standing());  // waypoint 0 empty: (0, 0) is thousands of miles away
    ins.MsuMode = kMsuAlign;
    MsuRapidAlign(ins);
    PassesBelow(ins, Standing(), 6.0, 1000);
    EXPECT_LT(ins.AlignStatus, 7.0);
    // The last decaying pass goes from just above 7 to at least 7 x 0.997 = 6.979; after that the
    // position check freezes the status.
    EXPECT_GT(ins.AlignStatus, 6.97);
    EXPECT_TRUE(HasCode(ins, kCodeAlignPosition));
    // Correcting waypoint 0 lets it go on.
    ins.Waypoint[0] = {kLat47, kLonW122};
    PassesBelow(ins, Standing(), 6.0, 1000);
    EXPECT_LT(ins.AlignStatus, 6.0);

    // Beyond 80 degrees of latitude the same.
    InsState polar;
    polar.MsuMode = kMsuAlign;
    PowerInputs north = Standing();
    // Waypoint 0 equals the position, so only the latitude limit can raise the code here.
    north.latitude = 81.0 * kLatitudeMetresPerDegree;
    polar.Waypoint[0] = {north.latitude, north.longitude};
    // Starting at 7.5 reaches the position-check range within a few dozen passes.
    polar.AlignStatus = 7.5;
    MsuRapidAlign(polar);
    PassesBelow(polar, north, 6.0, 1000);
    EXPECT_TRUE(HasCode(polar, kCodeAlignPosition));
    EXPECT_GT(polar.AlignStatus, 6.97);
}

TEST(InsPower, TaxiingInAlignRaisesCode457AndRestartsTheAlignment) {
    InsState ins;
    ins.MsuMode = kMsuAlign;
    ins.Waypoint[0] = {kLat47, kLonW122};
    ins.AlignStatus = 8.0;
    PowerInputs taxi = Standing();
    taxi.forward_speed = -2.0;
    InsPowerStep(ins, taxi);
    EXPECT_TRUE(HasCode(ins, kCodeAlignMoving));
    // Moving in ALIGN skips the alignment, so the status restarts at 10 and code 4-57 is raised.
    EXPECT_EQ(ins.AlignStatus, 10.0);
    InsPowerStep(ins, taxi);
    EXPECT_EQ(ins.AlignStatus, 10.0);
    InsPowerStep(ins, Standing());
    EXPECT_LT(ins.AlignStatus, 10.0);
    // The first standing pass gives 10 x (1 - 0.003) = 9.97.
    EXPECT_GT(ins.AlignStatus, 9.9);
}

TEST(InsPower, TheBatteryTestComesAsTheStatusPassesNine) {
    InsState ins;
    ins.MsuMode = kMsuAlign;
    ins.Waypoint[0] = {kLat47, kLonW122};
    ins.AlignStatus = 10.0;
    ins.AlignRate = 0.000015;  // normal alignment
    PassesBelow(ins, Standing(), 9.01);
    int inside = 0;
    while (ins.AlignStatus > 8.97) {
        InsPowerStep(ins, Standing());
        if (ins.AlignStatus > 8.97) {
            // The timer is re-preset to 270 on every pass inside the window.
            EXPECT_EQ(ins.BatTestTimer, 270.0);
            ++inside;
        }
    }
    // ln(9.01/8.97)/0.000015 is about 296.
    EXPECT_NEAR(inside, 296, 2);
    // The first pass below 8.97 counts down once: 270 - 1.
    EXPECT_EQ(ins.BatTestTimer, 269.0);
    for (int i = 0; i < 269; ++i) InsPowerStep(ins, Standing());
    // 269 passes at sim rate 1 bring the timer to exactly 0.
    EXPECT_EQ(ins.BatTestTimer, 0.0);
}

TEST(InsPower, OnBatteryTheInsRunsItsLastPassAndThenFreezes) {
    InsState ins;
    ins.BatteryTicks = 1;
    PowerInputs unpowered = Standing(0.0);
    // One remaining tick counts as powered for both the INS and the CDU.
    EXPECT_TRUE(InsPowered(ins, 0.0));
    EXPECT_TRUE(CduPowered(ins, 0.0));
    EXPECT_TRUE(InsPowerStep(ins, unpowered));
    BatteryStep(ins, 0.0);
    EXPECT_EQ(ins.BatteryTicks, 0);
    EXPECT_FALSE(InsPowered(ins, 0.0));
    EXPECT_FALSE(CduPowered(ins, 0.0));

    const double status = ins.AlignStatus;
    const Position before = ins.TruePosition;
    unpowered.latitude += 1000.0;
    unpowered.sim_rate = 4.0;
    EXPECT_FALSE(InsPowerStep(ins, unpowered));
    // The step returns before storing the new rate of 4.
    EXPECT_EQ(ins.SimRate, 1.0);
    EXPECT_EQ(ins.AlignStatus, status);
    EXPECT_EQ(ins.TruePosition.latitude, before.latitude);
    BatteryStep(ins, 0.0);
    EXPECT_EQ(ins.BatteryTicks, 0);

    // Power back: the countdown starts afresh and the INS resumes.
    BatteryStep(ins, 1.0);
    // Any powered pass refills the count in full.
    EXPECT_EQ(ins.BatteryTicks, 32400);
    EXPECT_TRUE(InsPowerStep(ins, Standing()));
}

// ---- mode selector unit

struct DetentCase {
    int from;
    int target;
    // Mouse flags fed in order to MsuSwitchEvent; expected is the final mode and clicks the number
    // of moves reported.
    std::vector<std::uint32_t> events;
    int expected;
    int clicks;
};

TEST(MsuSwitch, TheDetentNeedsAHoldForAllButTheDirectMoves) {
    constexpr std::uint32_t P = panel::kMouseLeftSingle;
    constexpr std::uint32_t R = panel::kMouseRepeat;
    constexpr std::uint32_t U = panel::kMouseLeftRelease;
    const std::vector<DetentCase> cases{
        {kMsuNav, kMsuAttitude, {P, U}, kMsuNav, 0},                 // one click over ATT does nothing
        {kMsuNav, kMsuAttitude, {P, R, U}, kMsuNav, 0},
        {kMsuNav, kMsuAttitude, {P, R, R, U}, kMsuAttitude, 1},      // press and two repeats
        {kMsuNav, kMsuAttitude, {P, R, R, R, R, U}, kMsuAttitude, 1},
        {kMsuStandby, kMsuOff, {P, U}, kMsuOff, 1},                  // direct moves at the press
        {kMsuOff, kMsuStandby, {P, U}, kMsuStandby, 1},
        {kMsuNav, kMsuAlign, {P, U}, kMsuAlign, 1},
        {kMsuAlign, kMsuNav, {P, U}, kMsuNav, 1},
        {kMsuNav, kMsuOff, {P, U}, kMsuNav, 0},
        {kMsuNav, kMsuOff, {P, R, R, U}, kMsuOff, 1},
        {kMsuStandby, kMsuAlign, {P, R, R, U}, kMsuAlign, 1},
        {kMsuNav, kMsuOff, {P, U, P, U, P, U}, kMsuNav, 0},          // the release forgets the count
    };
    for (const DetentCase& c : cases) {
        InsState ins;
        ins.MsuMode = c.from;
        int clicks = 0;
        for (std::uint32_t e : c.events) clicks += MsuSwitchEvent(ins, c.target, e) ? 1 : 0;
        EXPECT_EQ(ins.MsuMode, c.expected) << c.from << " -> " << c.target << " in " << c.events.size() << " events";
        EXPECT_EQ(clicks, c.clicks) << c.from << " -> " << c.target;
        // Every sequence ends with a release, which leaves the count at 0.
        EXPECT_EQ(ins.KnobRepeatCount, 0);
    }
}

TEST(MsuSwitch, TheRepeatCountStopsAtFiveWhileHeldOnTheSamePosition) {
    InsState ins;
    // Events on the current position only count up, capped at 5.
    for (int i = 0; i < 9; ++i) MsuSwitchEvent(ins, kMsuNav, i == 0 ? panel::kMouseLeftSingle : panel::kMouseRepeat);
    EXPECT_EQ(ins.KnobRepeatCount, 5);
    // Sliding over to ATT while still held moves at once: the detent is already pulled.
    EXPECT_TRUE(MsuSwitchEvent(ins, kMsuAttitude, panel::kMouseRepeat));
}

TEST(MsuSwitch, RapidAlignmentWorksOnlyInAlign) {
    InsState standby;
    standby.MsuMode = kMsuStandby;
    standby.AlignRate = 0.000015;
    MsuRapidAlign(standby);
    // Outside ALIGN the rapid button changes nothing.
    EXPECT_EQ(standby.AlignRate, 0.000015);
    InsState align;
    align.MsuMode = kMsuAlign;
    align.AlignRate = 0.000015;
    MsuRapidAlign(align);
    EXPECT_EQ(align.AlignRate, 0.003);
    EXPECT_EQ(align.BatTestPreset, 27);
    InsPowerStep(align, Standing());
    // A pass in ALIGN keeps the rapid values, because they are reset only outside ALIGN.
    EXPECT_EQ(align.AlignRate, 0.003);
}

}  // namespace
}  // namespace qz730
