// The trigger protocol: sequences of values written into the trigger variable, and what the slots and
// the two panel variables show afterwards.
#include "lvarsound/sound_gauge.h"

#include <sys/stat.h>

#include <climits>
#include <filesystem>
#include <cmath>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lvarsound/test_wav.h"
#include "platform/audio.h"
#include "sim/testing/fixture.h"

namespace lvarsound {
namespace {

using namespace lvarsound::testing;
namespace audio = platform::audio;

// The default trigger name, which the gauge uses when the parameters name no configuration file.
constexpr const char* kTrigger = "kvt_xml_sound_id";
constexpr const char* kPan = "kvt_xml_sound_pan";

class TriggerFixture : public sim::testing::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        // The WAV files hold 44100 samples at 22050 Hz, so each plays for two seconds.
        ASSERT_EQ(CreateSoundDevice(engine), kStatusOk);
        // Two seconds each at the default paths; slot 7 has no file, slot 9 a file that does not load.
        for (int slot : {0, 3, 5, 8, 12}) write_file(path_of(slot), pcm_wav(44100));
        write_file(path_of(9), "not a wave file");
    }
    void TearDown() override {
        ReleaseSoundDevice(engine);
        HostTest::TearDown();
    }
    static std::string path_of(int slot) {
        char buffer[64];
        DefaultSlotPath(slot, buffer, sizeof buffer);
        // The protocol compares these names against the path stored in SoundConfig, so the prefix
        // has to go.
        return std::string(buffer + 2);  // without "./"
    }
    // The empty parameter string gives the default configuration.
    void update() { SoundGaugeUpdate(state, config, engine, &host->functions(), ""); }
    // The XML side creates its variables; the gauge writes 260 and then reads it.
    void ready() {
        host->set_lvar(kTrigger, 0);
        host->set_lvar(kPan, 0);
        update();
        // The first update configures the gauge and writes 260 through write_idle; only the second
        // update reads 260 and ends the wait.
        ASSERT_EQ(host->lvar(kTrigger), 260);
        update();
        ASSERT_FALSE(state.WaitingForIdle);
    }
    // Runs a sequence: a number is written into the trigger and one update follows; "." is an update
    // alone; "pan=N" writes the pan variable; "wait=S" lets S seconds of sound play.
    void run(const std::string& sequence) {
        std::istringstream words(sequence);
        std::string word;
        while (words >> word) {
            if (word == ".") {
                update();
            } else if (word.rfind("pan=", 0) == 0) {
                host->set_lvar(kPan, std::stod(word.substr(4)));
            } else if (word.rfind("wait=", 0) == 0) {
                audio::advance(std::stod(word.substr(5)));
            } else {
                // std::stod lets a sequence pass fractions and negatives, which reach the gauge as
                // doubles.
                host->set_lvar(kTrigger, std::stod(word));
                update();
            }
        }
    }
    const audio::BufferInfo* buffer_of(int slot) {
        // The list is kept in a member so that the returned pointer stays valid until the next
        // call.
        infos = audio::buffer_infos();
        for (const auto& b : infos) {
            if (b.name == config.SoundSlot[static_cast<std::size_t>(slot)].path) return &b;
        }
        return nullptr;
    }

    SoundEngine engine;
    SoundConfig config;
    TriggerState state;
    std::vector<audio::BufferInfo> infos;
};

// -1: not checked.
struct SlotExpect {
    // loaded, started and playing are always checked; the optional fields use -1 to mean
    // unchecked.
    int slot;
    int loaded;
    int started;
    int playing;
    int looping = -1;
    int at_start = -1;  // the play position is at the beginning
    // INT_MIN stands for unchecked because -1 is a valid pan.
    int pan = INT_MIN;  // INT_MIN: not checked
};

struct ProtocolCase {
    const char* name;
    const char* sequence;
    std::vector<SlotExpect> slots;
    // Most sequences end with the gauge having written 260 back.
    double trigger = 260;
    int negative = 0;
};

// gtest prints the case by its name instead of by its bytes.
void PrintTo(const ProtocolCase& c, std::ostream* os) { *os << c.name; }

class TriggerProtocolTest : public TriggerFixture, public ::testing::WithParamInterface<ProtocolCase> {};

TEST_P(TriggerProtocolTest, SlotsAndVariablesFollowTheCommands) {
    const ProtocolCase& c = GetParam();
    ready();
    run(c.sequence);
    EXPECT_EQ(host->lvar(kTrigger), c.trigger);
    // Every start resets the pan to 0, and the cases without a start never change it from the 0
    // that ready wrote.
    EXPECT_EQ(host->lvar(kPan), 0);
    EXPECT_EQ(state.NegativeFlag, c.negative != 0);
    for (const SlotExpect& e : c.slots) {
        SCOPED_TRACE("slot " + std::to_string(e.slot));
        const SlotState& s = config.SoundSlot[static_cast<std::size_t>(e.slot)];
        EXPECT_EQ(s.loaded, e.loaded != 0);
        EXPECT_EQ(s.started, e.started != 0);
        EXPECT_EQ(IsSlotPlaying(engine, e.slot), e.playing);
        const audio::BufferInfo* b = buffer_of(e.slot);
        // The buffer is looked up only when a buffer field is checked; a slot that was never
        // loaded has none.
        if (e.looping >= 0 || e.at_start >= 0 || e.pan != INT_MIN) {
            ASSERT_NE(b, nullptr);
            if (e.looping >= 0) {
                EXPECT_EQ(b->looping, e.looping != 0);
            }
            if (e.at_start >= 0) {
                EXPECT_EQ(b->position == 0, e.at_start != 0);
            }
            if (e.pan != INT_MIN) {
                EXPECT_EQ(b->pan, e.pan);
            }
        }
    }
}

// "3 wait=3 -7 3": the two-second sound has ended, -7 sets the flag on an unloaded slot, and the
// next 3 finds slot 3 loaded but silent, so it clears the flag without playing. In "105 . 208",
// the idle read turns the kind to ignore, so 208 does nothing. In "3.9 -0.5", -0.5 truncates to 0
// and not to a negative value, so it plays slot 0. "9 109": the file exists, so the slot counts as
// loaded and started, yet it stays silent.
const ProtocolCase kProtocolCases[] = {
    {"play_once", "3", {{3, 1, 0, 1, 0}}},
    {"play_once_again_while_playing_keeps_going", "3 wait=0.5 3", {{3, 1, 0, 1, 0, 0}}},
    {"loop_starts", "105", {{5, 1, 1, 1, 1}}},
    {"loop_toggled_off_stops_and_rewinds", "105 wait=0.5 105", {{5, 1, 0, 0, -1, 1}}},
    {"stop_all_clears_the_started_mark", "105 wait=0.5 250 105", {{5, 1, 1, 1, 1, 1}}},
    {"stop_all_stops_every_slot", "100 3 105 wait=0.5 250",
     {{0, 1, 0, 0, -1, 1}, {3, 1, 0, 0, -1, 1}, {5, 1, 0, 0, -1, 1}}},
    {"negative_stops_and_rewinds", "3 wait=0.5 -3", {{3, 1, 0, 0, -1, 1}}},
    {"negative_on_a_slot_never_loaded_keeps_the_flag", "-7", {{7, 0, 0, 0}}, 260, 1},
    {"after_that_a_play_value_stops_its_slot", "8 wait=0.5 -7 8", {{8, 1, 0, 0, -1, 1}, {7, 0, 0, 0}}},
    {"after_that_a_play_value_on_an_unloaded_slot_does_nothing", "-7 8", {{8, 0, 0, 0}}, 260, 1},
    {"a_play_value_on_a_silent_slot_clears_the_flag", "3 wait=3 -7 3", {{3, 1, 0, 0}}},
    {"play_once_on_a_looping_slot_plays_one_pass_and_stays_started", "105 5", {{5, 1, 1, 1, 0}}},
    {"the_next_toggle_then_stops_it", "105 5 105", {{5, 1, 0, 0, -1, 1}}},
    {"negative_loop_toggle_starts_and_leaves_the_flag", "3 -105 3", {{3, 1, 0, 0, -1, 1}, {5, 1, 1, 1, 1}}},
    {"negative_loop_toggle_off_clears_the_flag", "-105 -105", {{5, 1, 0, 0, -1, 1}}},
    {"value_200s_after_idle_are_ignored", "203", {{3, 0, 0, 0}}},
    {"value_200s_replacing_a_command_keep_its_kind", "105 208", {{5, 1, 1, 1, 1}, {8, 1, 1, 1, 1}}},
    {"value_200s_after_an_idle_read_do_not", "105 . 208", {{8, 0, 0, 0}}},
    {"value_200s_replacing_a_play_value_play_once", "3 205", {{5, 1, 0, 1, 0}}},
    {"large_value_ignored", "999", {{99, 0, 0, 0}}},
    {"large_negative_value_ignored_but_sets_the_flag", "-999", {}, 260, 1},
    {"minus_260_is_neither_run_nor_overwritten", "-260", {}, -260, 1},
    {"pan_applies_at_the_start_and_is_reset", "pan=5000 12", {{12, 1, 0, 1, 0, -1, 5000}}},
    {"pan_is_not_kept_for_the_next_start", "pan=-3000 112 250 112", {{12, 1, 1, 1, 1, -1, 0}}},
    {"out_of_range_pan_keeps_the_previous_one", "pan=-4000 3 pan=20000 3", {{3, 1, 0, 1, 0, -1, -4000}}},
    {"a_file_that_fails_to_load_is_loaded_without_sound", "9 109", {{9, 1, 1, 0}}},
    {"odd_values_truncate_toward_zero", "3.9 -0.5", {{3, 1, 0, 1}, {0, 1, 0, 1}}},
};

// Each test is named after its case, which must therefore be a valid gtest name.
INSTANTIATE_TEST_SUITE_P(Commands, TriggerProtocolTest, ::testing::ValuesIn(kProtocolCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

using TriggerTest = TriggerFixture;

// Without ready, this test shows the wait from the start: the gauge writes 260 over the first
// value and runs only after it has read 260 once.
TEST_F(TriggerTest, CommandsWaitUntilTheTriggerHasReadIdleOnce) {
    // Nobody has written the trigger yet: the gauge cannot write it either, and waits.
    update();
    EXPECT_FALSE(host->has_lvar(kTrigger));
    EXPECT_TRUE(state.WaitingForIdle);
    EXPECT_STREQ(config.TriggerVarName, kTrigger);
    // The first value the XML side writes is overwritten with 260, not run.
    host->set_lvar(kTrigger, 3);
    update();
    EXPECT_EQ(host->lvar(kTrigger), 260);
    EXPECT_FALSE(config.SoundSlot[3].loaded);
    EXPECT_TRUE(state.WaitingForIdle);
    update();
    EXPECT_FALSE(state.WaitingForIdle);
    run("3");
    EXPECT_EQ(IsSlotPlaying(engine, 3), 1);
}

TEST_F(TriggerTest, AMissingFileIsLookedForAgainAtEveryCommand) {
    ready();
    // Both commands leave slot 7 unloaded, because ensure_loaded marks a slot only once its file
    // is there.
    run("7 7");
    EXPECT_FALSE(config.SoundSlot[7].loaded);
    write_file(path_of(7), pcm_wav(22050));
    run("7");
    EXPECT_TRUE(config.SoundSlot[7].loaded);
    EXPECT_EQ(IsSlotPlaying(engine, 7), 1);
}

TEST_F(TriggerTest, AFifoOrAFolderInPlaceOfAFileCountsAsMissing) {
    namespace fs = std::filesystem;
    // mkfifo is given the path under workdir, while the gauge and the slot paths use names
    // relative to it.
    ASSERT_EQ(::mkfifo((workdir / path_of(7)).c_str(), 0600), 0);
    fs::create_directories(workdir / path_of(11));
    ready();
    run("7 11 107");
    for (int slot : {7, 11}) {
        EXPECT_FALSE(config.SoundSlot[static_cast<std::size_t>(slot)].loaded) << slot;
        EXPECT_EQ(IsSlotPlaying(engine, slot), 0) << slot;
    }
    EXPECT_EQ(host->lvar(kTrigger), 260);
    // The configuration file gets the same rule: a FIFO gives the defaults.
    ASSERT_EQ(::mkfifo((workdir / "pipe.ini").c_str(), 0600), 0);
    SoundConfig piped;
    ReadSoundConfig(piped, "pipe.ini");
    EXPECT_STREQ(piped.TriggerVarName, kTrigger);
    // Opening a wave file directly refuses the FIFO too.
    WaveReader reader;
    EXPECT_EQ(OpenWave(reader, path_of(7).c_str()), kStatusFailed);
    CloseWave(reader);
}

// The configured name is written in one case, created in another and read in a third; all three
// reach the same variable.
TEST_F(TriggerTest, TheConfiguredTriggerNameIsUsedWithoutRegardToCase) {
    write_file("my.ini", "[Config]\nLvar=My_Trigger\n[Sounds]\nSound01=./Sound/kvt_xml_03.wav\n");
    host->set_lvar("MY_TRIGGER", 0);
    SoundGaugeUpdate(state, config, engine, &host->functions(), "my.ini");
    EXPECT_EQ(host->lvar("my_trigger"), 260);
    SoundGaugeUpdate(state, config, engine, &host->functions(), "my.ini");
    host->set_lvar("my_trigger", 1);
    SoundGaugeUpdate(state, config, engine, &host->functions(), "my.ini");
    EXPECT_EQ(IsSlotPlaying(engine, 1), 1);
    EXPECT_EQ(host->lvar("my_trigger"), 260);
    // The default trigger means nothing to this gauge.
    host->set_lvar(kTrigger, 5);
    SoundGaugeUpdate(state, config, engine, &host->functions(), "my.ini");
    EXPECT_FALSE(config.SoundSlot[5].loaded);
}

TEST_F(TriggerTest, ValuesBeyondEveryIntegerStayInsideTheSlotTable) {
    ready();
    // 2147483648 and both large negatives clamp to magnitude 2147483647, which is slot 47; NaN and
    // the infinities also stay in range.
    for (double v : {1e300, -1e300, double{INFINITY}, double{-INFINITY}, double{NAN}, 2147483648.0, -2147483648.0, -2147483649.0}) {
        host->set_lvar(kTrigger, v);
        update();
        EXPECT_GE(state.CurrentSlot, 0);
        EXPECT_LT(state.CurrentSlot, kSlotCount);
    }
    EXPECT_EQ(TruncateValue(-2147483648.0), -2147483647);
    EXPECT_EQ(TruncateValue(-7.9), -7);
    EXPECT_EQ(TruncateValue(NAN), 0);
}

TEST_F(TriggerTest, NothingHappensWithoutTheHostsTable) {
    panel::PanelFunctions empty{};
    // A null table and a zeroed table both fail host_usable before any configuration is read.
    SoundGaugeUpdate(state, config, engine, nullptr, "");
    SoundGaugeUpdate(state, config, engine, &empty, "");
    EXPECT_FALSE(config.Configured);
}

}  // namespace
}  // namespace lvarsound
