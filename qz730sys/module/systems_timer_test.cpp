// The simulation state words and SimLive from each of their three sources.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "qz730sys/module/module_state.h"
#include "sim/testing/fixture.h"

namespace qz730 {
namespace {

class SimLiveTest : public sim::testing::HostTest {
protected:
    SimulationState sim;
    Lifecycle module;
    FsuipcLink link;
    std::array<std::uint8_t, kFsuipcBlockSize> block{};

    void use_globals() { module.HostGlobalsModule = platform::find_module("GLOBAL.DLL"); }
    void use_fsuipc() {
        host->set_globals_present(false);
        std::uint32_t result = 99;
        ASSERT_EQ(fsuipc_open(link, 0, block.data(), kFsuipcBlockSize, &result), 1);
        module.FsuipcLinked = 1;
    }
    int step() {
        SimulationStateStep(sim, module, link);
        return sim.SimLive;
    }
};

TEST_F(SimLiveTest, FromTheHostGlobals) {
    use_globals();
    EXPECT_EQ(step(), 1);
    struct Case {
        std::uint32_t a, pause, slew, d;
        int live;
    } cases[] = {
        {1, 0, 0, 1, 1},
        {1, 0, 0, 0x12, 0},         // low 4 bits of 0x12 are 2
        {1, 0, 0, 0x13, 1},
        {0, 0, 0, 1, 0},            // StateWordA 0: never live
        {1, 0x100, 0, 1, 0},        // any byte of the pause word
        {1, 0, 0x1000000, 1, 0},    // any byte of the slew word
        {2, 0, 0, 1, 0},
    };
    for (const auto& c : cases) {
        host->globals().set_word(0xB20, c.a);
        host->globals().set_word(0x268, c.pause);
        host->globals().set_word(0x5D4, c.slew);
        host->globals().set_word(0xD48, c.d);
        EXPECT_EQ(step(), c.live) << std::hex << c.a << " " << c.pause << " " << c.slew << " " << c.d;
    }
    host->globals().set_word(0xD48, 0x12);
    step();
    EXPECT_EQ(sim.StateWordD, 2u);
}

TEST_F(SimLiveTest, GlobalsWithoutTheirExportKeepTheWords) {
    use_globals();
    ASSERT_EQ(step(), 1);
    host->globals().set_present_without_export();
    module.HostGlobalsModule = platform::find_module("GLOBAL.DLL");
    ASSERT_NE(module.HostGlobalsModule, nullptr);
    EXPECT_EQ(step(), 1);
    EXPECT_EQ(sim.StateWordA, 1u);
    EXPECT_EQ(sim.StateWordD, 1u);
    // Kept as they are, not cut to the four bits a read through the export would take (an earlier FSUIPC
    // exchange can have left more in the fourth word).
    sim.StateWordD = 0x12;
    EXPECT_EQ(step(), 1);
    EXPECT_EQ(sim.StateWordD, 0x12u);
}

TEST_F(SimLiveTest, FromFsuipc) {
    use_fsuipc();
    struct Case {
        std::uint32_t raw_d;
        int live;
    } cases[] = {{4, 0}, {5, 0}, {2, 1}, {3, 1}, {0, 1}};
    for (const auto& c : cases) {
        host->fsuipc().set_u32(0x8320, c.raw_d);
        EXPECT_EQ(step(), c.live) << "0x8320 = " << c.raw_d;
        EXPECT_EQ(sim.StateWordD, c.raw_d >> 1);
    }
    host->fsuipc().set_u32(0x8320, 2);
    host->fsuipc().set_u32(0x0264, 0x10000);
    EXPECT_EQ(step(), 0);
    host->fsuipc().set_u32(0x0264, 0);
    host->fsuipc().set_u32(0x05DC, 1);
    EXPECT_EQ(step(), 0);
    host->fsuipc().set_u32(0x05DC, 0);
    host->fsuipc().set_u32(0x0B20, 0);
    EXPECT_EQ(step(), 0);
    host->fsuipc().set_u32(0x0B20, 1);
    EXPECT_EQ(step(), 1);
}

TEST_F(SimLiveTest, AFailedExchangeKeepsTheWordsButStillShifts) {
    use_fsuipc();
    host->fsuipc().set_u32(0x8320, 4);
    EXPECT_EQ(step(), 0);  // 4 >> 1 = 2
    host->fsuipc().set_answer(0);
    EXPECT_EQ(step(), 1);  // nothing read; 2 >> 1 = 1
    EXPECT_EQ(sim.StateWordD, 1u);
    EXPECT_EQ(sim.StateWordA, 1u);
}

TEST_F(SimLiveTest, DefaultsWithNeitherSource) {
    sim.StateWordA = 0;
    sim.PauseWord = 5;
    EXPECT_EQ(step(), 1);
    EXPECT_EQ(sim.StateWordA, 1u);
    EXPECT_EQ(sim.StateWordD, 1u);
    EXPECT_EQ(sim.PauseWord, 0u);
    EXPECT_EQ(sim.SlewWord, 0u);
}

// The module's timer runs on the main window every 55 ms of simulated time and refreshes its 41 variables
// each tick, token 60 twice.
class TimerTest : public sim::testing::HostTest {
protected:
    sim::HostOptions host_options() const override {
        sim::HostOptions o;
        o.frame_period_ms = 0;  // no frames: every lookup comes from the timer
        return o;
    }
};

TEST_F(TimerTest, RefreshesItsVariablesEveryTick) {
    load("qz730sys");
    host->install_gauge("qz730sys", "hsi", "1");
    host->run_ms(550);
    EXPECT_EQ(host->lookup_count(73), 10u);
    EXPECT_EQ(host->lookup_count(60), 20u);
    EXPECT_EQ(host->lookup_count(344), 10u);
    EXPECT_EQ(host->lookup_count(104), 10u);
    EXPECT_EQ(host->lookup_count(120), 10u);
    EXPECT_EQ(host->lookup_count(882), 10u);
    EXPECT_EQ(host->lookup_count(1), 0u) << "the host tick belongs to the gauges";
}

}  // namespace
}  // namespace qz730
