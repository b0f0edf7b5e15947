// The module as the simulator loads it: its gauge, the command protocol through the host's panel
// variables and frames, the sounds in the host's log, and nothing left behind at unload.
#include <string>

#include <gtest/gtest.h>

#include "lvarsound/test_wav.h"
#include "platform/audio.h"
#include "sim/testing/fixture.h"

namespace {

using namespace lvarsound::testing;
namespace audio = platform::audio;

// Each test gets a configuration that names cockpit_sound as the trigger variable and door.wav as
// Sound00, plus the two WAV files the commands load.
class LvarSoundModuleTest : public sim::testing::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        write_file("Gauges/plane.ini", "[Config]\nLvar=cockpit_sound\n[Sounds]\nSound00=.\\Sound\\Plane\\door.wav\n");
        write_file("Sound/Plane/door.wav", pcm_wav(44100));
        write_file("Sound/kvt_xml_01.wav", pcm_wav(22050));
    }
    // A line matches when it holds the type in double quotes and the text anywhere, for example
    // "sound_pan" together with "Sound/Plane/door.wav -6000".
    bool logged(const std::string& type, const std::string& text) {
        for (const auto& line : host->log().lines()) {
            if (line.find("\"" + type + "\"") != std::string::npos && line.find(text) != std::string::npos) return true;
        }
        return false;
    }
    // Takes a fresh snapshot on each call, so a returned pointer holds only until the next call
    // replaces infos.
    const audio::BufferInfo* buffer(const std::string& name) {
        infos = audio::buffer_infos();
        for (const auto& b : infos) {
            if (b.name == name) return &b;
        }
        return nullptr;
    }
    std::vector<audio::BufferInfo> infos;
};

TEST_F(LvarSoundModuleTest, TheGaugeHasItsOneImageAndNoMouseAreas) {
    auto& module = load("lvarsound");
    ASSERT_EQ(module.gauges.size(), 1u);
    EXPECT_STREQ(module.gauges[0]->name, "kvt_xml_sound2");
    EXPECT_EQ(module.gauges[0]->default_width_mm, 20u);
    EXPECT_EQ(module.gauges[0]->mouse_areas, nullptr);
    EXPECT_EQ(module.linkage->module_version, 0x900u);
    // Installed with an empty parameter string.
    auto& gauge = host->install_gauge("lvarsound", "kvt_xml_sound2", "");
    ASSERT_EQ(gauge.elements.size(), 1u);
    const panel::Element* image = gauge.elements[0].element;
    EXPECT_EQ(image->kind, panel::ElementKind::StaticImage);
    EXPECT_EQ(image->resource, 256u);
    EXPECT_EQ(image->image_flags, 0x83u);
    EXPECT_EQ(image->position.x, 0);
    EXPECT_EQ(image->position.y, 0);
}

TEST_F(LvarSoundModuleTest, PlaysLoopsPansAndStopsThroughTheTriggerVariable) {
    load("lvarsound");
    host->install_gauge("lvarsound", "kvt_xml_sound2", "./Gauges/plane.ini");
    host->set_lvar("cockpit_sound", 0);
    host->set_lvar("kvt_xml_sound_pan", 0);
    // After two ticks with the variable at 0, the gauge has written 260 into it.
    host->run_ticks(2);
    EXPECT_EQ(host->lvar("cockpit_sound"), 260);

    host->set_lvar("kvt_xml_sound_pan", -6000);
    // Command 100 with a pan of -6000 should start door.wav looping at that pan; the pan variable
    // then reads 0 and the trigger variable reads 260 again.
    host->set_lvar("cockpit_sound", 100);
    host->run_ticks(1);
    EXPECT_EQ(host->lvar("cockpit_sound"), 260);
    EXPECT_EQ(host->lvar("kvt_xml_sound_pan"), 0);
    // Buffers are named by the configured path as written, backslashes included, while the log
    // shows forward slashes.
    const auto* door = buffer(".\\Sound\\Plane\\door.wav");
    ASSERT_NE(door, nullptr);
    EXPECT_TRUE(door->playing);
    EXPECT_TRUE(door->looping);
    EXPECT_EQ(door->pan, -6000);
    EXPECT_TRUE(logged("sound_load", "Sound/Plane/door.wav"));
    EXPECT_TRUE(logged("sound_loop", "Sound/Plane/door.wav"));
    EXPECT_TRUE(logged("sound_pan", "Sound/Plane/door.wav -6000"));

    host->set_lvar("cockpit_sound", 1);
    host->run_ticks(1);
    ASSERT_NE(buffer("./Sound/kvt_xml_01.wav"), nullptr);
    EXPECT_TRUE(buffer("./Sound/kvt_xml_01.wav")->playing);
    EXPECT_TRUE(logged("sound_play", "Sound/kvt_xml_01.wav"));

    // Command 250 should stop both buffers.
    host->set_lvar("cockpit_sound", 250);
    host->run_ticks(1);
    EXPECT_FALSE(buffer(".\\Sound\\Plane\\door.wav")->playing);
    EXPECT_FALSE(buffer("./Sound/kvt_xml_01.wav")->playing);
    EXPECT_TRUE(logged("sound_stop", "Sound/Plane/door.wav"));
    EXPECT_EQ(host->lvar("cockpit_sound"), 260);
}

TEST_F(LvarSoundModuleTest, LaterGaugesShareTheFirstConfigurationAndUnloadReleasesEverything) {
    load("lvarsound");
    auto& first = host->install_gauge("lvarsound", "kvt_xml_sound2", "./Gauges/plane.ini");
    host->set_lvar("cockpit_sound", 0);
    host->run_ticks(2);
    // other.ini is never written; door.wav remaining the only buffer after command 100 shows the
    // first configuration still in use.
    auto& second = host->install_gauge("lvarsound", "kvt_xml_sound2", "./Gauges/other.ini");
    host->set_lvar("cockpit_sound", 100);
    host->run_ticks(1);
    EXPECT_EQ(audio::buffer_count(), 1u);
    host->remove_gauge(second);
    host->remove_gauge(first);
    host->unload_module("lvarsound");
    EXPECT_EQ(audio::buffer_count(), 0u);
    EXPECT_TRUE(logged("sound_release", "Sound/Plane/door.wav"));

    // Loaded again, the module reads its configuration afresh.
    load("lvarsound");
    // With no configuration, the trigger variable is kvt_xml_sound_id rather than cockpit_sound,
    // so nothing from the first load survived the unload.
    host->install_gauge("lvarsound", "kvt_xml_sound2", "");
    host->set_lvar("kvt_xml_sound_id", 0);
    host->run_ticks(2);
    host->set_lvar("kvt_xml_sound_id", 1);
    host->run_ticks(1);
    ASSERT_NE(buffer("./Sound/kvt_xml_01.wav"), nullptr);
    EXPECT_EQ(host->lvar("kvt_xml_sound_id"), 260);
}

}  // namespace
