// The wiper and wiperswitch gauges and the wiper and ambience sections of the systems timer, through the
// real host with the module loaded: clicks, knob, blades drawn per panel side, sweeps in step with the
// blades, and the rolling and wind noise heard at their volumes.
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

constexpr std::uint32_t kHidden = 0x40000000;
constexpr panel::Point kSwitchDown{58, 57};
constexpr panel::Point kSwitchUp{94, 57};

// Elements of a wiper instance, depth-first from the windshield.
enum WiperElement : int { kLeftBlade = 1, kLeftArm = 2, kRightBlade = 3, kRightArm = 4 };

class WiperGaugesTest : public sim::testing::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        testing::WriteSweeps(workdir);
        testing::WriteNoises(workdir);
        testing::WriteToneWav(workdir / "Sound" / "qz730" / "click2.wav", 22050, 16, 1100, 2000.0);
        load("qz730sys");
        hsi = &host->install_gauge("qz730sys", "hsi", "1");
        wiper = &host->install_gauge("qz730sys", "wiper", "");
        wiperswitch = &host->install_gauge("qz730sys", "wiperswitch", "");
    }
    void Click(panel::Point at) {
        ASSERT_TRUE(host->mouse_press(*wiperswitch, at));
        host->mouse_release(*wiperswitch);
    }
    void Turn(int from, int to) {
        for (int p = from; p < to; ++p) Click(kSwitchUp);
        for (int p = from; p > to; --p) Click(kSwitchDown);
    }
    int Count(std::string_view text) const {
        return static_cast<int>(std::count_if(host->log().lines().begin(), host->log().lines().end(),
                                              [&](const std::string& l) { return l.find(text) != std::string::npos; }));
    }
    audio::BufferInfo Info(const std::string& stem) const {
        for (const audio::BufferInfo& b : audio::buffer_infos()) {
            if (b.name.find(stem) != std::string::npos) return b;
        }
        return {};
    }
    bool Hidden(sim::GaugeInstance* g, int n) const { return (g->elements.at(static_cast<std::size_t>(n)).element->image_flags & kHidden) != 0; }
    double Value(sim::GaugeInstance* g, int n) const { return g->elements.at(static_cast<std::size_t>(n)).value; }
    double Knob() const { return wiperswitch->elements.at(1).value; }

    sim::GaugeInstance* hsi = nullptr;
    sim::GaugeInstance* wiper = nullptr;
    sim::GaugeInstance* wiperswitch = nullptr;
};

TEST_F(WiperGaugesTest, GaugesAsTheHostSeesThem) {
    const sim::LoadedModule* module = host->find_module("qz730sys");
    ASSERT_NE(module, nullptr);
    ASSERT_GE(module->gauges.size(), 8u);
    EXPECT_STREQ(module->gauges[6]->name, "wiper");
    EXPECT_EQ(module->gauges[6]->default_width_mm, 1024u);
    EXPECT_EQ(module->gauges[6]->mouse_areas, nullptr);
    EXPECT_STREQ(module->gauges[7]->name, "wiperswitch");
    EXPECT_EQ(module->gauges[7]->default_width_mm, 100u);
    EXPECT_EQ(module->gauges[7]->callback, nullptr);

    struct Element {
        int n;
        panel::ElementKind kind;
        std::uint32_t bitmap;
        panel::Point at, pivot;
    };
    const Element elements[] = {
        {0, panel::ElementKind::StaticImage, 28672, {0, 0}, {}},
        {kLeftBlade, panel::ElementKind::Needle, 28704, {406, 660}, {625, 56}},
        {kLeftArm, panel::ElementKind::Needle, 28688, {406, 660}, {406, 121}},
        {kRightBlade, panel::ElementKind::Needle, 28736, {618, 660}, {9, 56}},
        {kRightArm, panel::ElementKind::Needle, 28720, {618, 660}, {9, 121}},
    };
    ASSERT_EQ(wiper->elements.size(), 5u);
    for (const Element& e : elements) {
        SCOPED_TRACE(e.n);
        const panel::Element* got = wiper->elements[static_cast<std::size_t>(e.n)].element;
        EXPECT_EQ(got->kind, e.kind);
        EXPECT_EQ(got->resource, e.bitmap);
        EXPECT_EQ(got->position.x, e.at.x);
        EXPECT_EQ(got->position.y, e.at.y);
        EXPECT_EQ(got->image_flags & ~kHidden, 3u);
        if (e.kind == panel::ElementKind::Needle) {
            const auto* needle = reinterpret_cast<const panel::NeedleElement*>(got);
            EXPECT_EQ(needle->pivot.x, e.pivot.x);
            EXPECT_EQ(needle->pivot.y, e.pivot.y);
        }
    }
    ASSERT_EQ(wiperswitch->elements.size(), 2u);
    EXPECT_EQ(wiperswitch->elements[0].element->resource, 28752u);
    EXPECT_EQ(wiperswitch->elements[0].element->image_flags, 1u);
    const auto* knob = reinterpret_cast<const panel::IconElement*>(wiperswitch->elements[1].element);
    EXPECT_EQ(knob->head.resource, 20512u);
    EXPECT_EQ(knob->frames, 6);
    EXPECT_EQ(knob->head.position.x, 45);
    EXPECT_EQ(knob->head.position.y, 26);
    EXPECT_EQ(knob->head.image_flags, 3u);

    EXPECT_EQ(host->tooltip(*wiperswitch, kSwitchDown).value_or(""), "Windshield Wiper Control");
    EXPECT_EQ(host->tooltip(*wiperswitch, {41, 22}).value_or(""), "Windshield Wiper Control");
    EXPECT_FALSE(host->tooltip(*wiperswitch, {20, 20}).has_value());
    const auto down = host->hit_test(*wiperswitch, kSwitchDown, true);
    const auto up = host->hit_test(*wiperswitch, kSwitchUp, true);
    ASSERT_TRUE(down && up);
    EXPECT_EQ(down->area->cursor, 2);
    EXPECT_EQ(up->area->cursor, 1);
    EXPECT_EQ(down->area->mouse_flags, 0x20000000u);
    EXPECT_EQ(up->area->mouse_flags, 0x20000000u);
}

TEST_F(WiperGaugesTest, TheSwitchTurnsAndClicksWhileTheSimulationRuns) {
    host->run_ticks(1);
    EXPECT_EQ(Knob(), 1.0);
    const std::string click = "\"sound_play\",\"detail\":\"Sound/qz730/click2.wav\"";
    // Each click is heard out before the next (a sound already playing is not started again).
    struct Step {
        panel::Point at;
        double knob;
        int clicks;  // click2 started so far
    };
    const Step steps[] = {
        {kSwitchDown, 0, 1},
        // PARK is the end: no move, no click. The blade was home, so within three passes the switch is back
        // at OFF by itself.
        {kSwitchDown, 1, 1},
    };
    for (const Step& s : steps) {
        Click(s.at);
        host->run_ms(110);
        EXPECT_EQ(Knob(), s.knob);
        EXPECT_EQ(Count(click), s.clicks);
    }
    for (int p = 2; p <= 5; ++p) {
        Click(kSwitchUp);
        host->run_ms(110);
        EXPECT_EQ(Knob(), p);
        EXPECT_EQ(Count(click), p);
    }
    Click(kSwitchUp);  // FULL is the other end
    host->run_ms(110);
    EXPECT_EQ(Knob(), 5.0);
    EXPECT_EQ(Count(click), 5);
    // Paused, the switch still turns, silently.
    host->globals().set_word(0x268, 1);
    host->run_ticks(1);
    Click(kSwitchDown);
    host->frame();
    EXPECT_EQ(Knob(), 4.0);
    EXPECT_EQ(Count(click), 5);
}

TEST_F(WiperGaugesTest, EachPanelSideShowsItsOwnWiper) {
    host->run_ticks(1);
    // hsi "1" open: the captain's panel, the left wiper.
    EXPECT_FALSE(Hidden(wiper, kLeftBlade));
    EXPECT_FALSE(Hidden(wiper, kLeftArm));
    EXPECT_TRUE(Hidden(wiper, kRightBlade));
    EXPECT_TRUE(Hidden(wiper, kRightArm));
    sim::GaugeInstance& fo = host->install_gauge("qz730sys", "hsi", "2");
    host->run_ticks(1);
    for (int n : {kLeftBlade, kLeftArm, kRightBlade, kRightArm}) EXPECT_TRUE(Hidden(wiper, n)) << "both open: " << n;
    host->close_panel(*hsi);
    host->run_ticks(1);
    EXPECT_TRUE(Hidden(wiper, kLeftBlade));
    EXPECT_TRUE(Hidden(wiper, kLeftArm));
    EXPECT_FALSE(Hidden(wiper, kRightBlade));
    EXPECT_FALSE(Hidden(wiper, kRightArm));
    host->close_panel(fo);
    host->run_ticks(1);
    for (int n : {kLeftBlade, kLeftArm, kRightBlade, kRightArm}) EXPECT_TRUE(Hidden(wiper, n)) << "none open: " << n;
}

TEST_F(WiperGaugesTest, TheBladesMoveInStepWithTheSweepAtEverySpeed) {
    host->close_panel(*hsi);
    host->open_panel(*hsi);
    int at = kWiperOff;
    for (int speed = kWiperQuarter; speed <= kWiperFull; ++speed) {
        SCOPED_TRACE(speed);
        Turn(at, speed);
        at = speed;
        // Long enough for a change of speed to wait for the cycle start and settle.
        host->run_ticks(80);
        const std::string sweep = "wipers" + std::to_string(speed - 1);
        EXPECT_TRUE(Info(sweep).looping);
        for (int tick = 0; tick < 30; ++tick) {
            host->run_ticks(1);
            // The sweep's position at this tick, as a phase, gives the arm angle the gauge draws.
            const double phase = Info(sweep).position / kWiperBytesPerDegree[static_cast<std::size_t>(speed - 2)];
            const double arm = Value(wiper, kLeftArm);
            // Within half a pass of the sweep (the sweep is set back to the blade near each cycle start).
            EXPECT_NEAR(arm, WiperArmAngleFor(phase), 1.1 * (speed - 1) * 1.8 + 0.1) << "tick " << tick;
            EXPECT_NEAR(Value(wiper, kLeftBlade), LeftBladeAngleFor(arm), 1e-9);
        }
    }
    // Back to OFF stops every sweep with the blade where it was; PARK runs it home on the return stroke.
    Turn(at, kWiperOff);
    host->run_ticks(1);
    const double stopped = Value(wiper, kLeftArm);
    host->run_ticks(10);
    EXPECT_EQ(Value(wiper, kLeftArm), stopped);
    for (int i = 1; i <= 4; ++i) EXPECT_FALSE(Info("wipers" + std::to_string(i)).playing) << i;
    Turn(kWiperOff, kWiperPark);
    host->run_ticks(60);
    EXPECT_EQ(Knob(), 1.0);  // the switch springs back to OFF
    EXPECT_EQ(Value(wiper, kLeftArm), 0.0);
    for (int i = 1; i <= 4; ++i) EXPECT_FALSE(Info("wipers" + std::to_string(i)).playing) << i;
}

TEST_F(WiperGaugesTest, RollingAndWindNoiseAreHeardAtTheirVolumes) {
    ASSERT_TRUE(audio::start_recording((workdir / "noise.wav").string()));
    const double t0 = audio::mixer_time_s();
    host->aircraft().set("SIM ON GROUND", 1);
    host->aircraft().set("AIRSPEED INDICATED", 0, "knots", 30);
    host->run_ms(1100);
    EXPECT_TRUE(Info("gear_rolling").looping);
    EXPECT_EQ(Info("gear_rolling").volume, -2000);
    host->aircraft().set("AIRSPEED INDICATED", 0, "knots", 100);
    host->run_ms(1100);
    EXPECT_EQ(Info("gear_rolling").volume, 0);
    // Lift-off with the gear down, then the gear half up at 200 kt.
    host->aircraft().set("SIM ON GROUND", 0);
    host->aircraft().set_token(332, 16384);
    host->aircraft().set("AIRSPEED INDICATED", 0, "knots", 150);
    host->run_ms(1100);
    EXPECT_FALSE(Info("gear_rolling").playing);
    EXPECT_TRUE(Info("gear_wind_noise").looping);
    EXPECT_EQ(Info("gear_wind_noise").volume, -750);
    host->aircraft().set_token(332, 8192);
    host->aircraft().set("AIRSPEED INDICATED", 0, "knots", 200);
    host->run_ms(1100);
    EXPECT_EQ(Info("gear_wind_noise").volume, -1500);
    // Paused: silence.
    host->globals().set_word(0x268, 1);
    host->run_ms(1100);
    EXPECT_FALSE(Info("gear_wind_noise").playing);

    // What was heard follows the volumes: -20 dB, 0 dB, then the wind alone at -7.5 dB and -15 dB, then nothing.
    auto peak = [&](double from) { return static_cast<double>(audio::recorded_peak(t0 + from + 0.2, t0 + from + 1.0)); };
    const double full = peak(1.1);
    ASSERT_GT(full, 1000.0);
    EXPECT_NEAR(peak(0.0) / full, std::pow(10.0, -2000 / 2000.0), 0.01);
    // Both test tones are made at the same level.
    EXPECT_NEAR(peak(2.2) / full, std::pow(10.0, -750 / 2000.0), 0.02);
    EXPECT_NEAR(peak(3.3) / full, std::pow(10.0, -1500 / 2000.0), 0.02);
    EXPECT_EQ(audio::recorded_peak(t0 + 4.6, t0 + 5.4), 0);
    audio::stop_recording();
}

}  // namespace
}  // namespace qz730
