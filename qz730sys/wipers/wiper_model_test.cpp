// The wipe-cycle model on the real sound layer and the simulated output: modes and phases pass by pass,
// the sweeps started, positioned and stopped, and the blades kept in step with the sweeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/audio.h"
#include "qz730sys/wipers/wiper_model.h"
#include "qz730sys/wipers/wiper_test_sounds.h"
#include "sim/testing/fixture.h"

namespace qz730 {
namespace {

namespace audio = platform::audio;

constexpr double kPass = 0.055;

class WiperModelTest : public sim::testing::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        testing::WriteSweeps(workdir);
        Load();
    }
    void TearDown() override {
        Release();
        HostTest::TearDown();
    }
    void Load() {
        sound_device_create(0);
        for (int i = 0; i < kWiperSpeedCount; ++i) {
            const std::string path = "Sound/qz730/wipers" + std::to_string(i + 1) + ".wav";
            sounds[static_cast<std::size_t>(i)] = sound_load(path.c_str());
            ASSERT_NE(sounds[static_cast<std::size_t>(i)], nullptr) << path;
        }
    }
    void Release() {
        for (SoundBuffer& s : sounds) {
            sound_release(s);
            s = nullptr;
        }
        sound_device_release();
    }
    // One timer pass, then the 55 ms to the next one.
    void Step() { WiperStep(w, in, sounds); }
    void Pass() {
        Step();
        audio::advance(kPass);
    }
    // The sweeps' states, speed 1/4 first: '-' stopped, 'P' playing once, 'L' looping.
    std::string Playing() const {
        std::string out = "----";
        for (const audio::BufferInfo& b : audio::buffer_infos()) {
            for (int i = 0; i < kWiperSpeedCount; ++i) {
                if (b.name.find("wipers" + std::to_string(i + 1)) == std::string::npos) continue;
                out[static_cast<std::size_t>(i)] = b.looping ? 'L' : b.playing ? 'P' : '-';
            }
        }
        return out;
    }
    audio::BufferInfo Info(int speed_index) const {
        for (const audio::BufferInfo& b : audio::buffer_infos()) {
            if (b.name.find("wipers" + std::to_string(speed_index + 1)) != std::string::npos) return b;
        }
        return {};
    }
    // The sweep's own phase, as the model reads it back.
    double SoundPhase(int speed_index) const {
        return Info(speed_index).position / kWiperBytesPerDegree[static_cast<std::size_t>(speed_index)];
    }
    // Runs at a speed from OFF until the phase has just passed `phase`.
    void RunUntil(int position, double phase) {
        w.WiperSwitch = static_cast<std::uint8_t>(position);
        double last = w.WiperPhase;
        for (int i = 0; i < 200; ++i) {
            Pass();
            if (last < phase && w.WiperPhase >= phase) return;
            last = w.WiperPhase;
        }
        FAIL() << "the phase never passed " << phase;
    }
    bool Logged(const std::string& text) const {
        const auto& lines = host->log().lines();
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }

    WiperState w;
    WiperInputs in;
    WiperSounds sounds{};
};

// The phase distance from a to b, forwards, across the wrap.
double Ahead(double from, double to) {
    double d = to - from;
    while (d < -90.0) d += 180.0;
    while (d > 90.0) d -= 180.0;
    return d;
}

TEST_F(WiperModelTest, EachSpeedStartsAtOnceAndRunsInStepWithItsSweep) {
    for (int speed = kWiperQuarter; speed <= kWiperFull; ++speed) {
        SCOPED_TRACE(speed);
        w = WiperState{};
        Release();
        Load();
        w.WiperSwitch = static_cast<std::uint8_t>(speed);
        // A stopped wiper takes the new speed at the next pass and starts its sweep from the blade's phase.
        Step();
        EXPECT_EQ(w.WiperMode, speed);
        EXPECT_EQ(w.WiperPrevMode, speed);
        std::string want = "----";
        want[static_cast<std::size_t>(speed - 2)] = 'L';
        EXPECT_EQ(Playing(), want);
        audio::advance(kPass);
        const double per_pass = (speed - 1) * 3.6;
        int since_cycle_start = 0;
        int settled = 0;
        for (int pass = 0; pass < 150; ++pass) {
            const double before = w.WiperPhase;
            Step();
            ASSERT_GE(w.WiperPhase, 0.0);
            ASSERT_LT(w.WiperPhase, 180.0);
            const double gap = Ahead(SoundPhase(speed - 2), w.WiperPhase);
            // Near the start of a cycle every pass sets the sweep back to the blade, which then moves half a
            // pass; after that the blade closes on the sweep by half the gap a pass.
            since_cycle_start = before < 10.0 ? 0 : since_cycle_start + 1;
            if (pass >= 3) {
                EXPECT_LE(std::fabs(gap), per_pass / 2 + 0.05) << "pass " << pass;
                if (before < 10.0) {
                    EXPECT_NEAR(gap, per_pass / 2, 0.05) << "pass " << pass;
                }
            }
            if (since_cycle_start >= 9) {
                EXPECT_NEAR(gap, 0.0, 0.05) << "pass " << pass;
                EXPECT_NEAR(Ahead(before, w.WiperPhase), per_pass, 0.05) << "pass " << pass;
                ++settled;
            }
            audio::advance(kPass);
        }
        EXPECT_GT(settled, 50);
        EXPECT_EQ(Playing(), want);
    }
}

TEST_F(WiperModelTest, TheFirstPassesSetTheSweepFromThePhase) {
    // From OFF at 1/2 with the output standing still: every pass that starts near the beginning of a cycle
    // sets the sweep to the phase again, and the phase is pulled half-way towards the sweep.
    w.WiperSwitch = kWiperHalf;
    struct Expected {
        double phase;
        std::uint32_t position;
    };
    const Expected passes[] = {
        {3.6, 0},                               // (0 + 7.2) / 2
        {(367 / 102.08 + 10.8) / 2, 367},       // 3.6 x 102.08 = 367.488
        {(734 / 102.08 + 7.197 + 7.2) / 2, 734},
    };
    for (const Expected& e : passes) {
        Step();
        EXPECT_EQ(Info(1).position, e.position);
        EXPECT_NEAR(w.WiperPhase, e.phase, 1e-3);
        EXPECT_TRUE(Info(1).looping);
    }
    EXPECT_TRUE(Logged("\"sound_loop\",\"detail\":\"Sound/qz730/wipers2.wav\""));
}

TEST_F(WiperModelTest, ASpeedChangeWaitsForTheStartOfTheNextCycle) {
    RunUntil(kWiperHalf, 60.0);
    w.WiperSwitch = kWiperFull;
    int passes = 0;
    while (w.WiperMode == kWiperHalf && passes < 100) {
        const double start = w.WiperPhase;
        Pass();
        ++passes;
        if (w.WiperMode == kWiperHalf) {
            EXPECT_GE(start, 10.0);
            EXPECT_EQ(Playing(), "-L--");
        } else {
            EXPECT_LT(start, 10.0);
        }
    }
    EXPECT_EQ(w.WiperMode, kWiperFull);
    EXPECT_EQ(Playing(), "---L");
    EXPECT_GT(passes, 10);  // most of a cycle at 7.2 a pass
}

TEST_F(WiperModelTest, OffStopsTheSweepAndLeavesTheBladeWhereItIs) {
    w = WiperState{kWiperOff, kWiperHalf, kWiperHalf, 45.0, 0.0, 0.0};
    for (int i = 0; i < 3; ++i) {
        Pass();
        EXPECT_EQ(w.WiperMode, kWiperOff);
        EXPECT_DOUBLE_EQ(w.WiperPhase, 45.0);
        EXPECT_EQ(Playing(), "----");
    }
    EXPECT_NEAR(WiperArmAngleFor(w.WiperPhase), 49.5, 1e-12);
}

TEST_F(WiperModelTest, ParkFromARunningWiperFinishesOnTheReturnStroke) {
    RunUntil(kWiperHalf, 30.0);
    w.WiperPhase = 45.0;
    w.WiperSwitch = kWiperPark;
    Pass();
    // The same arm angle on the return stroke, the 1/4 sweep played once from there; the running sweep goes on.
    EXPECT_NEAR(w.WiperPhase, 135.0 + 3.6, 1e-9);
    EXPECT_TRUE(Logged("wipers1.wav 27561"));  // 204.16 x 135
    EXPECT_EQ(w.WiperMode, kWiperHalf);
    EXPECT_EQ(Playing(), "PL--");
    double expected = 138.6;
    while (w.WiperSwitch == kWiperPark) {
        ASSERT_NEAR(w.WiperPhase, expected, 1e-9);
        const auto position = static_cast<double>(static_cast<long>(204.16 * w.WiperPhase));
        Step();
        // Positioned to the phase at every pass.
        EXPECT_EQ(Info(0).position, position);
        audio::advance(kPass);
        expected += 3.6;
    }
    EXPECT_EQ(w.WiperSwitch, kWiperOff);
    EXPECT_EQ(w.WiperPhase, 0.0);
    EXPECT_EQ(w.WiperMode, kWiperHalf);
    Pass();
    EXPECT_EQ(w.WiperMode, kWiperOff);
    EXPECT_EQ(Playing(), "----");
    EXPECT_EQ(w.WiperPhase, 0.0);
}

TEST_F(WiperModelTest, ParkFromOffThenASpeedRunsBackUntilTheCycleStart) {
    w.WiperPhase = 45.0;
    w.WiperSwitch = kWiperPark;
    Pass();
    EXPECT_EQ(w.WiperMode, kWiperPark);
    EXPECT_NEAR(w.WiperPhase, 138.6, 1e-9);
    EXPECT_EQ(Playing(), "P---");
    w.WiperSwitch = kWiperHalf;
    int backwards = 0;
    for (int i = 0; i < 200 && w.WiperMode == kWiperPark; ++i) {
        const double start = w.WiperPhase;
        const bool sweeping = Playing() != "----";
        Pass();
        if (w.WiperMode != kWiperPark) {
            EXPECT_LT(start, 10.0);
            break;
        }
        EXPECT_GE(start, 10.0);
        if (!sweeping) {
            // Nothing to follow: the phase runs backwards by 3.6 a pass.
            EXPECT_NEAR(w.WiperPhase, start - 3.6, 1e-9);
            ++backwards;
        }
    }
    EXPECT_EQ(w.WiperMode, kWiperHalf);
    EXPECT_EQ(Playing(), "-L--");
    EXPECT_GT(backwards, 20);
}

TEST_F(WiperModelTest, PowerPauseAndSlewStopTheWipersAtOnce) {
    struct Case {
        const char* what;
        WiperInputs held;
        std::int32_t volume;  // of the sweeps while it lasts
    };
    const Case cases[] = {
        {"power off", {false, false, true}, -500},
        {"paused or slewing", {true, true, false}, -10000},
        {"not live only", {true, false, false}, -10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w = WiperState{};
        in = WiperInputs{};
        RunUntil(kWiperHalf, 50.0);
        in = c.held;
        Pass();
        const double frozen = w.WiperPhase;
        if (c.held.powered && !c.held.held) {
            // Silenced but running: not live is no reason to stop.
            EXPECT_EQ(w.WiperMode, kWiperHalf);
            EXPECT_EQ(Playing(), "-L--");
        } else {
            EXPECT_EQ(w.WiperMode, kWiperOff);
            EXPECT_EQ(Playing(), "----");
            Pass();
            EXPECT_EQ(w.WiperPhase, frozen);
        }
        EXPECT_EQ(Info(1).volume, c.volume);
        // Back on: the wiper starts again at once (the previous mode was OFF).
        in = WiperInputs{};
        Step();
        EXPECT_EQ(w.WiperMode, kWiperHalf);
        EXPECT_EQ(Playing(), "-L--");
        EXPECT_EQ(Info(1).volume, -500);
    }
}

TEST_F(WiperModelTest, WithoutPowerParkStillRunsTheBladeHomeSilently) {
    w.WiperPhase = 100.0;
    w.WiperSwitch = kWiperPark;
    in.powered = false;
    int passes = 0;
    while (w.WiperSwitch == kWiperPark && passes < 60) {
        Pass();
        ++passes;
        EXPECT_EQ(Playing(), "----");
    }
    EXPECT_EQ(passes, 23);  // 100 + 23 x 3.6 > 180
    EXPECT_EQ(w.WiperPhase, 0.0);
    EXPECT_EQ(w.WiperSwitch, kWiperOff);
}

TEST_F(WiperModelTest, PositionsStayInsideSweepsOfAnyLength) {
    // A sweep far shorter than 180 degrees: the position set is its last byte, not a refused one past it.
    Release();
    testing::WriteToneWav(workdir / "Sound" / "qz730" / "wipers2.wav", 13363, 8, 1000, 400.0);
    Load();
    w = WiperState{kWiperHalf, kWiperOff, kWiperOff, 100.0, 0.0, 0.0};
    Step();
    EXPECT_EQ(Info(1).position, 999u);
    // A sweep three times as long pulls the phase past 180; it stays in its cycle.
    Release();
    testing::WriteToneWav(workdir / "Sound" / "qz730" / "wipers2.wav", 13363, 8, 3 * 18374, 400.0);
    Load();
    w = WiperState{kWiperHalf, kWiperOff, kWiperOff, 0.0, 0.0, 0.0};
    for (int i = 0; i < 300; ++i) {
        Pass();
        ASSERT_GE(w.WiperPhase, 0.0);
        ASSERT_LE(w.WiperPhase, 180.0);
        ASSERT_LT(Info(1).position, Info(1).length);
    }
}

TEST(WiperSwitch, MovesOnePositionAndStopsAtTheEnds) {
    WiperState w;
    EXPECT_EQ(w.WiperSwitch, kWiperOff);
    EXPECT_TRUE(WiperSwitchDown(w));
    EXPECT_EQ(w.WiperSwitch, kWiperPark);
    EXPECT_FALSE(WiperSwitchDown(w));
    EXPECT_EQ(w.WiperSwitch, kWiperPark);
    for (int p = kWiperOff; p <= kWiperFull; ++p) {
        EXPECT_TRUE(WiperSwitchUp(w));
        EXPECT_EQ(w.WiperSwitch, p);
    }
    EXPECT_FALSE(WiperSwitchUp(w));
    EXPECT_EQ(w.WiperSwitch, kWiperFull);
}

TEST(WiperAngles, ArmAndBladesFromThePhase) {
    struct Case {
        double phase;
        double arm, left_blade, right_blade;
    };
    // c = -0.000253 D^3 + 0.008213 D^2 + 0.1991 D - 1.829; the blade turns back by c where c is positive.
    const double c20 = -0.000253 * 8000 + 0.008213 * 400 + 0.1991 * 20 - 1.829;  // about 3.414
    const Case cases[] = {
        {0.0, 0.0, 0.0, -0.0},                 // c = -1.829: no correction
        {45.0, 49.5, 49.5, -49.5},             // c about -2.54
        {135.0, 49.5, 49.5, -49.5},
        {40.0 / 1.1, 40.0, 40.0 - WiperBladeCorrection(40.0), WiperBladeCorrection(40.0) - 40.0},
        {90.0, 99.0, 99.0, -99.0},             // c about -147.1
        {20.0 / 1.1, 20.0, 20.0 - c20, c20 - 20.0},
        {180.0, 0.0, 0.0, -0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        const double d = WiperArmAngleFor(c.phase);
        EXPECT_NEAR(d, c.arm, 1e-9);
        EXPECT_NEAR(LeftBladeAngleFor(d), c.left_blade, 1e-9);
        EXPECT_NEAR(RightBladeAngleFor(d), c.right_blade, 1e-9);
    }
    EXPECT_NEAR(c20, 3.414, 0.001);
    EXPECT_NEAR(LeftBladeAngleFor(20.0), 16.586, 0.001);
    EXPECT_NEAR(WiperBladeCorrection(99.0), -147.1, 0.1);
    EXPECT_GT(WiperBladeCorrection(40.0), 3.0);
}

}  // namespace
}  // namespace qz730
