// The GPWS in the module through the real host: once per frame with one or two hsi instruments, the light's
// pattern, the warning sounds and their gating by the simulation state, the gpws gauge.
#include <gtest/gtest.h>

#include <string>

#include "sim/testing/fixture.h"

namespace qz730 {
namespace {

class GpwsGaugeTest : public sim::testing::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        ASSERT_TRUE(run_script("make-wav Sound/qz730/sinkrate.wav 300 500\n"
                               "make-wav Sound/qz730/pull_up.wav 300 600\n").empty());
        load("qz730sys");
    }
    void Token(int token, double value) { ASSERT_TRUE(host->aircraft().set_token(token, value)) << token; }
    // Airborne at 300 m, sinking at 4000/256 m/s: the sink-rate mode.
    void SinkRate() {
        Token(60, 0);
        Token(61, 180);
        Token(614, 300);
        Token(65, -4000);
    }
    bool LightOn() const { return (gpws->elements.at(1).element->image_flags & 0x40000000u) == 0; }
    // The light at each of n frames.
    std::string Pattern(int n) {
        std::string s;
        for (int i = 0; i < n; ++i) {
            host->frame();
            s += LightOn() ? '#' : '.';
        }
        return s;
    }
    // Whether the pattern is the 17-frame cycle (two flashes of four frames), from some phase.
    static bool OnceAFrame(const std::string& s) {
        const std::string cycle = ".####....####....";
        const std::string twice = cycle + cycle + cycle + cycle;
        return twice.find(s) != std::string::npos;
    }

    sim::GaugeInstance* gpws = nullptr;
};

TEST_F(GpwsGaugeTest, GaugeImagesTooltipAndDarkLight) {
    host->install_gauge("qz730sys", "hsi", "1");
    gpws = &host->install_gauge("qz730sys", "gpws", "");
    ASSERT_EQ(gpws->elements.size(), 2u);
    EXPECT_EQ(gpws->elements[0].element->resource, 6144u);
    EXPECT_EQ(gpws->elements[0].element->image_flags, 0x1u);
    EXPECT_EQ(gpws->elements[1].element->resource, 6160u);
    ASSERT_NE(gpws->elements[1].element->failures, nullptr);
    EXPECT_EQ(gpws->elements[1].element->failures[0].key, 20);
    EXPECT_EQ(gpws->elements[1].element->failures[0].action, 3);
    EXPECT_EQ(host->tooltip(*gpws, {10, 10}).value_or(""), "GPWS Light");
    EXPECT_FALSE(host->tooltip(*gpws, {10, 40}).has_value());
    // On the ground with nothing wrong the light stays dark frame after frame.
    EXPECT_EQ(Pattern(20), std::string(20, '.'));
}

TEST_F(GpwsGaugeTest, OneStepPerFrameWithBothInstruments) {
    host->install_gauge("qz730sys", "hsi", "1");
    auto& first_officer = host->install_gauge("qz730sys", "hsi", "2");
    gpws = &host->install_gauge("qz730sys", "gpws", "");
    SinkRate();
    const std::string both = Pattern(34);
    EXPECT_TRUE(OnceAFrame(both)) << both;
    // The first officer's alone steps it, once a frame.
    host->remove_gauge(*host->find_gauge("hsi#1"));
    const std::string alone = Pattern(34);
    EXPECT_TRUE(OnceAFrame(alone)) << alone;
    // A first officer's instrument installed on its own steps it too.
    host->remove_gauge(first_officer);
    host->install_gauge("qz730sys", "hsi", "2");
    const std::string again = Pattern(34);
    EXPECT_TRUE(OnceAFrame(again)) << again;
}

TEST_F(GpwsGaugeTest, TheCaptainsInstrumentNoLongerUpdatedHandsOver) {
    auto& captain = host->install_gauge("qz730sys", "hsi", "1");
    host->install_gauge("qz730sys", "hsi", "2");
    gpws = &host->install_gauge("qz730sys", "gpws", "");
    SinkRate();
    Pattern(5);
    // The host stops updating the captain's instrument (its callback no longer reaches the module).
    const panel::GaugeCallback callback = captain.header.callback;
    captain.header.callback = [](panel::GaugeHeader*, std::uint32_t, std::uintptr_t) {};
    const std::string s = Pattern(40);
    captain.header.callback = callback;
    // At most one frame without a step while the first officer's takes over, then the cycle again.
    EXPECT_TRUE(OnceAFrame(s.substr(2))) << s;
}

TEST_F(GpwsGaugeTest, WarningSoundsLoopOnlyWhileLive) {
    host->install_gauge("qz730sys", "hsi", "1");
    host->install_gauge("qz730sys", "hsi", "2");
    gpws = &host->install_gauge("qz730sys", "gpws", "");
    SinkRate();
    EXPECT_TRUE(run_script("run 3\nexpect sound sinkrate looping\nexpect sound pull_up stopped\n").empty());
    // Paused: the mode stands and the light flashes, but the sound stops.
    auto failures = run_script("globals 0x268 1\nrun 3\nexpect sound sinkrate stopped\n");
    EXPECT_TRUE(failures.empty());
    EXPECT_NE(Pattern(17).find('#'), std::string::npos);
    // Live again and steeper: pull up replaces it.
    Token(65, -6000);
    failures = run_script("globals 0x268 0\nrun 3\nexpect sound pull_up looping\nexpect sound sinkrate stopped\n");
    EXPECT_TRUE(failures.empty());
    // Level: everything stops, and the light goes dark.
    Token(65, 0);
    failures = run_script("run 3\nexpect sound pull_up stopped\n");
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(Pattern(17), std::string(17, '.'));
}

}  // namespace
}  // namespace qz730
