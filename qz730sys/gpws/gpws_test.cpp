// The GPWS step on its own: call-outs and their latches, the decision height, arming, the modes at their
// boundaries, terrain closure, the light, the sounds, and the once-per-frame gate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "qz730sys/gpws/gpws.h"

namespace qz730 {
namespace {

constexpr double kMachLow = 0.3 * 20480;  // speed factor 1

// A live aircraft in flight, descending gently, clean, slow.
GpwsInputs Flying(double height, double vs = -500.0) {
    GpwsInputs in;
    in.height = height;
    in.vertical_speed = vs;
    in.airspeed = 150.0;
    in.altitude = height + 100.0;
    in.mach = kMachLow;
    in.decision_height_ft = 200.0;
    in.sim_live = 1;
    return in;
}

class GpwsStepTest : public ::testing::Test {
protected:
    GpwsSounds Step(const GpwsInputs& in) {
        GpwsSounds sounds;
        GpwsStep(gpws, mode, history, in, sounds);
        in_tick_ = in.tick;
        return sounds;
    }
    // Steps at these heights, with the tick moving on by one each step; the call-outs spoken, in order.
    std::vector<int> Descend(std::initializer_list<double> heights, double vs = -500.0) {
        std::vector<int> spoken;
        for (double h : heights) {
            GpwsInputs in = Flying(h, vs);
            in.tick = ++tick;
            const GpwsSounds s = Step(in);
            for (int i = 0; i < kCalloutCount; ++i) {
                if (s.callout[static_cast<std::size_t>(i)]) spoken.push_back(i);
            }
        }
        return spoken;
    }
    void Reset() {
        gpws = GpwsState{};
        history.fill(0.0);
        mode = 0;
    }
    // Clears every latch from high above, as a flight started in the air does.
    void FromHigh() { Descend({3000.0}); }

    GpwsState gpws;
    int mode = 0;
    std::array<double, kClosureHistorySize> history{};
    double tick = 100.0;
    double in_tick_ = 0.0;
};

TEST_F(GpwsStepTest, EveryCalloutSpeaksBelowItsThresholdAndNotAtIt) {
    for (int i = 0; i < kCalloutHeights; ++i) {
        SCOPED_TRACE(i);
        Reset();
        FromHigh();
        const double threshold = kCalloutThresholds[static_cast<std::size_t>(i)];
        // From exactly above the next threshold up, to the threshold (strict: nothing), then just under it.
        const double above = i == 0 ? 900.0 : kCalloutThresholds[static_cast<std::size_t>(i - 1)] - 0.01;
        std::vector<int> spoken = Descend({above});
        spoken = Descend({threshold});
        EXPECT_TRUE(std::find(spoken.begin(), spoken.end(), i) == spoken.end());
        spoken = Descend({threshold - 0.01});
        EXPECT_TRUE(std::find(spoken.begin(), spoken.end(), i) != spoken.end());
    }
}

TEST_F(GpwsStepTest, ApproachSpeaksEachCalloutOnceInOrderAndMinimumsInsideItsWindow) {
    FromHigh();
    std::vector<double> heights;
    for (double h = 900.0; h > 0.0; h -= 0.5) heights.push_back(h);
    std::vector<int> spoken;
    for (double h : heights) {
        for (int c : Descend({h})) spoken.push_back(c);
    }
    // 2500 ... 200 (65.1 m), minimums under 60.96 m, then 100 ... 10.
    const std::vector<int> expected{0, 1, 2, 3, 4, 5, kCalloutDecisionHeight, 6, 7, 8, 9, 10, 11};
    EXPECT_EQ(spoken, expected);
}

TEST_F(GpwsStepTest, HoverAndBounceAroundAThresholdSpeakOnce) {
    FromHigh();
    // Hovering just under 766 m while descending, and a radio height bouncing a few metres across it.
    const std::vector<int> spoken = Descend({800.0, 765.9, 765.5, 766.0, 767.0, 765.0, 770.0, 764.0, 766.5, 763.0});
    EXPECT_EQ(spoken, std::vector<int>{0});
    // Clearly above again (5 % of the threshold, 38.3 m) re-arms it; the next descent repeats it.
    EXPECT_DOUBLE_EQ(CalloutRearmHeight(766.0), 804.3);
    EXPECT_EQ(Descend({804.0, 765.0}), std::vector<int>{});
    EXPECT_EQ(Descend({804.4, 765.0}), std::vector<int>{0});
}

TEST_F(GpwsStepTest, LowCalloutsReArmAtLeastThreeMetresAbove) {
    EXPECT_DOUBLE_EQ(CalloutRearmHeight(7.05), 10.05);
    EXPECT_DOUBLE_EQ(CalloutRearmHeight(95.8), 95.8 + 4.79);
    FromHigh();
    Descend({12.0});
    // A radio height wobbling by a metre around 10 ft during a slow descent: one call-out each.
    EXPECT_EQ(Descend({7.0, 8.0, 6.5, 8.05, 7.0, 6.0, 8.0}, -100.0), (std::vector<int>{10, 11}));
}

TEST_F(GpwsStepTest, OneStepFallingThroughSeveralThresholdsSpeaksThemAllInOrder) {
    FromHigh();
    Descend({120.0});
    EXPECT_EQ(Descend({30.0}), (std::vector<int>{4, 5, 6}));  // 300, 200, 100: the minimums window was jumped
}

TEST_F(GpwsStepTest, NoCalloutsAndNoLatchChangesAtTenKnotsOrWhenNotLive) {
    for (int live_case = 0; live_case < 2; ++live_case) {
        Reset();
        FromHigh();
        const auto latches = gpws.CalloutLatch;
        for (double h = 800.0; h > 0.0; h -= 5.0) {
            GpwsInputs in = Flying(h);
            if (live_case == 0) in.airspeed = 10.0;
            else in.sim_live = 0;
            const GpwsSounds s = Step(in);
            for (bool c : s.callout) EXPECT_FALSE(c);
        }
        EXPECT_EQ(gpws.CalloutLatch, latches);
    }
}

TEST_F(GpwsStepTest, ClimbingOrLevelNeverSpeaks) {
    FromHigh();
    EXPECT_EQ(Descend({900.0, 700.0, 100.0, 5.0}, 0.0), std::vector<int>{});
    // Latches never set while not descending stay clear: the descent afterwards speaks from where it is.
    EXPECT_EQ(Descend({4.0}), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

TEST_F(GpwsStepTest, EveryLatchStartsSpoken) {
    // Only a height once clearly above a threshold arms its call-out: a flight started at 500 m never says
    // 2500, says 1000 (its threshold was exceeded), and then the lower ones.
    EXPECT_EQ(Descend({500.0, 300.0, 100.0}), (std::vector<int>{1, 2, 3}));
}

TEST_F(GpwsStepTest, DecisionHeightWindowAndJump) {
    struct Case {
        double from, to;
        bool spoken;
    };
    // 200 ft = 60.96 m: the call-out needs 55.96 < h < 60.96 on a descending step.
    const Case cases[] = {
        {62.0, 60.0, true}, {62.0, 56.0, true}, {62.0, 60.97, false}, {62.0, 55.95, false}, {62.0, 55.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        Reset();
        FromHigh();
        Descend({c.from});
        GpwsInputs in = Flying(c.to);
        const GpwsSounds s = Step(in);
        EXPECT_EQ(s.callout[kCalloutDecisionHeight], c.spoken);
    }
    // A decision height set to 400 ft moves the window.
    Reset();
    FromHigh();
    GpwsInputs in = Flying(121.0);
    in.decision_height_ft = 400.0;
    EXPECT_TRUE(Step(in).callout[kCalloutDecisionHeight]);
}

struct ModeCase {
    double h, vs;
    int mode;
};

TEST_F(GpwsStepTest, DescentRateBoundaries) {
    const ModeCase cases[] = {
        {300.0, -5000.0, kGpwsPullUp},  {300.0, -4802.0, kGpwsPullUp},   {300.0, -4800.0, kGpwsSinkRate},
        {300.0, -4000.0, kGpwsSinkRate}, {300.0, -3401.0, kGpwsSinkRate}, {300.0, -3399.0, kGpwsNone},
        {300.0, -3000.0, kGpwsNone},     {10.0, -1951.0, kGpwsPullUp},    {10.0, -1800.0, kGpwsSinkRate},
        {761.9, -99999.0, kGpwsPullUp},  {762.0, -99999.0, kGpwsNone},    {0.0, -1371.0, kGpwsSinkRate},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.h << " " << c.vs);
        Reset();
        Step(Flying(c.h, c.vs));
        EXPECT_EQ(mode, c.mode);
    }
}

TEST_F(GpwsStepTest, DontSinkAfterTakeOff) {
    struct Case {
        double sink;
        int mode;
    };
    for (const Case c : {Case{16.0, kGpwsDontSink}, Case{13.0, kGpwsNone}}) {
        Reset();
        // Lift-off: 40 m and climbing with the gear coming up arms the mode with the altitude as its peak.
        GpwsInputs in = Flying(40.0, 800.0);
        in.gear = 10000.0;
        Step(in);
        ASSERT_EQ(gpws.Mode3Armed, 1);
        EXPECT_EQ(gpws.PeakAltitude, 140.0);
        Step(Flying(150.0, 800.0));
        EXPECT_EQ(gpws.PeakAltitude, 250.0);
        Step(Flying(150.0 - c.sink, -300.0));
        EXPECT_EQ(mode, c.mode) << c.sink;
    }
    // Above 213 m the mode disarms; on the ground, or in landing configuration, too.
    Step(Flying(214.0, 800.0));
    EXPECT_EQ(gpws.Mode3Armed, 0);
}

TEST_F(GpwsStepTest, Mode3ArmsOnlyLowClimbingAndNotInLandingConfiguration) {
    struct Case {
        double h, vs, gear, flaps, on_ground;
        int armed;
    };
    const Case cases[] = {
        {40.0, 500.0, 0.0, 0.0, 0.0, 1},         {40.0, 500.0, 16384.0, 8000.0, 0.0, 1},
        {40.0, 500.0, 16384.0, 16384.0, 0.0, 0}, {61.0, 500.0, 0.0, 0.0, 0.0, 0},
        {40.0, 0.0, 0.0, 0.0, 0.0, 0},           {40.0, 500.0, 0.0, 0.0, 1.0, 0},
    };
    for (const Case& c : cases) {
        Reset();
        GpwsInputs in = Flying(c.h, c.vs);
        in.gear = c.gear;
        in.flaps = c.flaps;
        in.on_ground = c.on_ground;
        Step(in);
        EXPECT_EQ(gpws.Mode3Armed, c.armed) << c.h << " " << c.gear << " " << c.flaps << " " << c.on_ground;
    }
}

TEST_F(GpwsStepTest, TerrainClearanceModes) {
    struct Case {
        double gear, flaps, mach, h;
        int mode;
    };
    const Case cases[] = {
        {0.0, 0.0, 7000.0, 150.0, kGpwsTooLowGear},
        {0.0, 0.0, 7000.0, 152.4, kGpwsNone},          // 1000 ft limit needs Mach above (h x 13.44 + 5120)
        {0.0, 0.0, 10000.0, 200.0, kGpwsTooLowTerrain},
        {0.0, 0.0, 10000.0, 304.8, kGpwsNone},
        {16000.0, 0.0, 5000.0, 40.0, kGpwsTooLowFlaps},  // gear at 16000: the gear-down branch
        {16000.0, 0.0, 5000.0, 45.7, kGpwsNone},
        {16384.0, 0.0, 9000.0, 100.0, kGpwsTooLowTerrain},
        {16384.0, 16384.0, 5000.0, 40.0, kGpwsNone},     // landing configuration disarms at once
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.gear << " " << c.mach << " " << c.h);
        Reset();
        Step(Flying(300.0, 0.0));
        ASSERT_EQ(gpws.Mode4Armed, 1);
        GpwsInputs in = Flying(c.h, 0.0);
        in.gear = c.gear;
        in.flaps = c.flaps;
        in.mach = c.mach;
        Step(in);
        EXPECT_EQ(mode, c.mode);
    }
    // Without a climb above 213 m the mode never arms; on the ground it disarms.
    Reset();
    GpwsInputs low = Flying(150.0, 0.0);
    low.mach = 7000.0;
    Step(low);
    EXPECT_EQ(mode, kGpwsNone);
    Step(Flying(300.0, 0.0));
    GpwsInputs ground = Flying(0.0, 0.0);
    ground.on_ground = 1.0;
    Step(ground);
    EXPECT_EQ(gpws.Mode4Armed, 0);
}

// Terrain closure: level flight over rising ground, the radio height falling one metre per step.
class TerrainClosureTest : public GpwsStepTest {
protected:
    void Closing(double from_height) {
        history.fill(-128.0);
        gpws.PreviousHeight = from_height + 1.0;
        gpws.ClosureRate = -128.0 * kClosureHistorySize / 3.0;
    }
    int StepAt(double h, double gear = 0.0, double flaps = 0.0, double on_ground = 0.0) {
        GpwsInputs in = Flying(h, 0.0);
        in.tick = ++tick;
        in.gear = gear;
        in.flaps = flaps;
        in.on_ground = on_ground;
        Step(in);
        return mode;
    }
};

TEST_F(TerrainClosureTest, TerrainThenPullUpAfterTheCountAndBelowTheMargin) {
    Closing(400.0);
    const double limit = -435.4 + 0.167 * 4608.0;  // the closure rate is -4608: about 334 m
    std::vector<int> modes;
    for (double h = 400.0; h >= 200.0; h -= 1.0) modes.push_back(StepAt(h));
    EXPECT_NEAR(gpws.ClosureRate, -4608.0, 1e-6);
    for (std::size_t i = 0; i < modes.size(); ++i) {
        const double h = 400.0 - static_cast<double>(i);
        const int expected = h >= limit ? kGpwsNone : (h >= limit - 60.96 ? kGpwsTerrain : kGpwsPullUp);
        EXPECT_EQ(modes[i], expected) << h;
    }
    EXPECT_EQ(gpws.TerrainCount, 36);  // saturated, and pull up leaves it there
}

TEST_F(TerrainClosureTest, DeepUnderTheLimitTerrainLastsThirtyTwoSteps) {
    Closing(200.0);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(StepAt(200.0 - i), kGpwsTerrain) << i;
    EXPECT_EQ(StepAt(168.0), kGpwsPullUp);
    // Out of the warning the count starts again.
    gpws.ClosureRate = 0.0;
    history.fill(0.0);
    StepAt(168.0);
    StepAt(168.0);
    EXPECT_EQ(mode, kGpwsNone);
    EXPECT_EQ(gpws.TerrainCount, 0);
}

TEST_F(TerrainClosureTest, LandingConfigurationStaysTerrainAndTheGroundNeverWarns) {
    Closing(200.0);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(StepAt(200.0 - i, 16384.0, 16384.0), kGpwsTerrain);
    Closing(200.0);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(StepAt(200.0 - i, 0.0, 0.0, 1.0), kGpwsNone);
}

TEST_F(TerrainClosureTest, HighSpeedRaisesTheLimit) {
    // At Mach 0.45 and above the speed factor is 0 and only the closure-rate term limits.
    Closing(400.0);
    GpwsInputs in = Flying(400.0, 0.0);
    in.mach = 0.45 * 20480;
    in.tick = ++tick;
    Step(in);
    EXPECT_EQ(gpws.SpeedFactor, 0.0);
    EXPECT_NEAR(gpws.TerrainLimit, -435.4 + 0.167 * 4608.0, 1e-9);
    in.mach = 0.40 * 20480;
    Step(in);
    EXPECT_NEAR(gpws.SpeedFactor, 0.5, 1e-12);
}

TEST_F(GpwsStepTest, ClosureHistory) {
    // The first step has no previous height and writes nothing.
    GpwsInputs in = Flying(500.0, 0.0);
    in.tick = 216.0;
    Step(in);
    for (double e : history) EXPECT_EQ(e, 0.0);
    // Two steps within one tick write the same entry; the last stays.
    in.height = 499.0;
    Step(in);
    in.height = 497.0;
    Step(in);
    EXPECT_EQ(history[0], -2.0 * 128.0);
    EXPECT_NEAR(gpws.ClosureRate, -256.0 / 3.0, 1e-12);
    // A tick from the host that is negative, huge or not a number still lands inside the history.
    for (double t : {-5.0, -1e300, 1e300, std::nan("")}) {
        in.tick = t;
        in.height -= 1.0;
        Step(in);
    }
    EXPECT_EQ(history[103], -128.0);  // -5 lands 5 entries from the end
}

TEST_F(GpwsStepTest, BlinkCounterAndLight) {
    std::vector<int> counters;
    for (int i = 0; i < 18; ++i) {
        Step(Flying(500.0, 0.0));
        counters.push_back(gpws.BlinkCounter);
    }
    EXPECT_EQ(counters, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0, 1}));
    std::string pattern;
    for (std::uint16_t b = 0; b <= 16; ++b) pattern += GpwsLightOn(kGpwsSinkRate, b) ? '#' : '.';
    EXPECT_EQ(pattern, ".####....####....");
    for (std::uint16_t b = 0; b <= 16; ++b) EXPECT_FALSE(GpwsLightOn(kGpwsNone, b));
}

TEST_F(GpwsStepTest, WarningSounds) {
    using W = WarningSound;
    // Sink rate while live: its sound loops, every other looping sound stops and rewinds, terrain is left.
    GpwsSounds s = Step(Flying(300.0, -4000.0));
    EXPECT_EQ(s.warning, (std::array<W, 7>{W::StopRewind, W::Loop, W::Leave, W::StopRewind, W::StopRewind, W::StopRewind, W::StopRewind}));
    // Not live: the mode stands (the light and the panel variable show it) but nothing sounds.
    GpwsInputs paused = Flying(300.0, -4000.0);
    paused.sim_live = 0;
    s = Step(paused);
    EXPECT_EQ(mode, kGpwsSinkRate);
    EXPECT_EQ(s.warning[kGpwsSinkRate - 1], W::StopRewind);
    // Terrain plays once, again only when the last phrase has finished.
    history.fill(-128.0);
    gpws.PreviousHeight = 201.0;
    gpws.ClosureRate = -4608.0;
    GpwsInputs terrain = Flying(200.0, 0.0);
    terrain.tick = 1.0;
    s = Step(terrain);
    ASSERT_EQ(mode, kGpwsTerrain);
    EXPECT_EQ(s.warning[kGpwsTerrain - 1], W::PlayOnce);
    terrain.height = 199.0;
    terrain.tick = 2.0;
    terrain.terrain_playing = 1;
    s = Step(terrain);
    EXPECT_EQ(s.warning[kGpwsTerrain - 1], W::Leave);
}

TEST(GpwsFrameGate, StepsOncePerFrameWhateverTheInstances) {
    const int a = 1, b = 2, c = 3;
    struct Case {
        const char* name;
        std::vector<const int*> order;  // pre-updates in order
        std::string due;                // '1' where the GPWS steps
    };
    const Case cases[] = {
        {"captain only", {&a, &a, &a}, "111"},
        {"first officer only", {&b, &b, &b}, "111"},
        {"both", {&a, &b, &a, &b, &a, &b}, "101010"},
        {"three", {&a, &b, &c, &a, &b, &c}, "100100"},
        // The captain's stops being updated: the first officer takes over after one frame without a step.
        {"captain gone", {&a, &b, &a, &b, &b, &b, &b}, "1010111"},
        {"gone among three", {&a, &b, &c, &b, &c, &b, &c, &b, &c}, "100101010"},
    };
    for (const Case& k : cases) {
        FrameGate gate;
        std::string due;
        for (const int* p : k.order) due += FrameGateDue(gate, p) ? '1' : '0';
        EXPECT_EQ(due, k.due) << k.name;
    }
    // A released stepper hands over at once.
    FrameGate gate;
    EXPECT_TRUE(FrameGateDue(gate, &a));
    EXPECT_FALSE(FrameGateDue(gate, &b));
    FrameGateRelease(gate, &a);
    EXPECT_TRUE(FrameGateDue(gate, &b));
    EXPECT_TRUE(FrameGateDue(gate, &b));
}

}  // namespace
}  // namespace qz730
