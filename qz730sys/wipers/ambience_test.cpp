// Rolling and wind noise: the volumes as a table of speeds, gear and simulation states, and the two
// looping sounds started, set and stopped on the real sound layer.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/audio.h"
#include "qz730sys/wipers/ambience.h"
#include "qz730sys/wipers/wiper_test_sounds.h"
#include "sim/testing/fixture.h"

namespace qz730 {
namespace {

namespace audio = platform::audio;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kDown = 16384.0;

TEST(AmbienceLevels, RollingNoiseOnTheGround) {
    struct Case {
        double on_ground, knots;
        bool live;
        bool plays;
        std::int32_t volume;
    };
    const Case cases[] = {
        {1, 15.0, true, false, 0},       // taxiing
        {1, 20.0, true, false, 0},
        {1, 20.5, true, false, 0},       // whole knots: still a taxi
        {1, 20.99, true, false, 0},
        {1, 21.0, true, true, -2360},    // 21 x 40 - 3200
        {1, 50.7, true, true, -1200},    // 50 x 40 - 3200
        {1, 80.0, true, true, 0},
        {1, 80.9, true, true, 0},
        {1, 120.0, true, true, 0},       // take-off roll
        {0, 120.0, true, false, 0},      // lift-off
        {-1, 40.0, true, true, -1600},   // any non-zero is on the ground
        {1, 120.0, false, false, 0},     // paused or slewing
        {1, kNaN, true, false, 0},
        {1, kInf, true, true, 0},
        {1, -kInf, true, false, 0},
        {1, 1e12, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.on_ground) + " " + std::to_string(c.knots) + (c.live ? " live" : " held"));
        const AmbienceLevels l = AmbienceLevelsFor({c.on_ground, c.knots, 0.0, c.live});
        EXPECT_EQ(l.rolling, c.plays);
        if (c.plays) {
            EXPECT_EQ(l.rolling_volume, c.volume);
        }
        EXPECT_FALSE(l.wind);
    }
}

TEST(AmbienceLevels, GearWindNoiseInFlight) {
    struct Case {
        double knots, gear;
        bool live;
        bool plays;
        std::int32_t volume;
    };
    const Case cases[] = {
        {250.0, 0.0, true, false, 0},        // gear up: never
        {500.0, 0.0, true, false, 0},
        {100.0, kDown, true, false, 0},
        {100.5, kDown, true, false, 0},      // whole knots, as for the rolling noise
        {101.0, kDown, true, true, -1485},   // (101 - 200) x 15
        {150.0, kDown, true, true, -750},
        {200.0, kDown, true, true, 0},
        {250.0, kDown, true, true, 0},
        {250.0, 8192.0, true, true, -1125},  // half out: v = 125
        {101.0, 1.0, true, true, -3000},     // barely out: v under 1
        {250.0, kDown, false, false, 0},     // paused or slewing
        {250.0, -kDown, true, false, 0},
        {250.0, kNaN, true, false, 0},
        {kNaN, kDown, true, false, 0},
        {150.0, kInf, true, true, 0},
        {1e12, 1e12, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.knots) + " kt, gear " + std::to_string(c.gear) + (c.live ? " live" : " held"));
        const AmbienceLevels l = AmbienceLevelsFor({0.0, c.knots, c.gear, c.live});
        EXPECT_EQ(l.wind, c.plays);
        if (c.plays) {
            EXPECT_EQ(l.wind_volume, c.volume);
            EXPECT_GE(l.wind_volume, -10000);
            EXPECT_LE(l.wind_volume, 0);
        }
        EXPECT_FALSE(l.rolling);
    }
    // Both at once: gear down on the ground at speed.
    const AmbienceLevels both = AmbienceLevelsFor({1.0, 150.0, kDown, true});
    EXPECT_TRUE(both.rolling);
    EXPECT_TRUE(both.wind);
}

class AmbienceSoundTest : public sim::testing::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        testing::WriteNoises(workdir);
        sound_device_create(0);
        rolling = sound_load("Sound/qz730/gear_rolling.wav");
        wind = sound_load("Sound/qz730/gear_wind_noise.wav");
        ASSERT_NE(rolling, nullptr);
        ASSERT_NE(wind, nullptr);
    }
    void TearDown() override {
        sound_release(rolling);
        sound_release(wind);
        sound_device_release();
        HostTest::TearDown();
    }
    audio::BufferInfo Info(const std::string& stem) const {
        for (const audio::BufferInfo& b : audio::buffer_infos()) {
            if (b.name.find(stem) != std::string::npos) return b;
        }
        return {};
    }
    void Pass(const AmbienceInputs& in) {
        AmbienceStep(in, rolling, wind);
        audio::advance(0.055);
    }
    SoundBuffer rolling = nullptr;
    SoundBuffer wind = nullptr;
};

TEST_F(AmbienceSoundTest, LoopsFollowTheSpeedAndStopWithoutRewinding) {
    Pass({1.0, 40.0, 0.0, true});
    EXPECT_TRUE(Info("gear_rolling").looping);
    EXPECT_EQ(Info("gear_rolling").volume, -1600);
    EXPECT_FALSE(Info("gear_wind_noise").playing);
    Pass({1.0, 90.0, 0.0, true});
    EXPECT_TRUE(Info("gear_rolling").looping);
    EXPECT_EQ(Info("gear_rolling").volume, 0);
    const std::uint32_t where = Info("gear_rolling").position;
    EXPECT_GT(where, 0u);
    // Paused: stopped where it was; live again, it goes on from there.
    Pass({1.0, 90.0, 0.0, false});
    EXPECT_FALSE(Info("gear_rolling").playing);
    EXPECT_EQ(Info("gear_rolling").position, where);
    AmbienceStep({1.0, 90.0, 0.0, true}, rolling, wind);
    EXPECT_TRUE(Info("gear_rolling").looping);
    EXPECT_EQ(Info("gear_rolling").position, where);
    // Lift-off with the gear down: the rumble stops, the wind rises.
    Pass({0.0, 160.0, kDown, true});
    EXPECT_FALSE(Info("gear_rolling").playing);
    EXPECT_TRUE(Info("gear_wind_noise").looping);
    EXPECT_EQ(Info("gear_wind_noise").volume, -600);
    Pass({0.0, 160.0, 0.0, true});
    EXPECT_FALSE(Info("gear_wind_noise").playing);
}

}  // namespace
}  // namespace qz730
