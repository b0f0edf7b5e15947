// The simulator host itself: loading modules, its variables and clock, frames, and the stand-ins it
// provides (main window, "GLOBAL.DLL", the FSUIPC server).
#include <gtest/gtest.h>

#include <cstring>

#include "sim/testing/fixture.h"

namespace sim {
namespace {

using testing::HostTest;

std::string load_error(Host& host, const std::string& path) {
    try {
        host.load_module(path);
    } catch (const HostError& e) {
        return e.what();
    }
    return "";
}

TEST_F(HostTest, MissingOrForeignLibrariesAreClearErrors) {
    EXPECT_EQ(load_error(*host, "/nonexistent/qz730sys.so"), "module not found: /nonexistent/qz730sys.so");
    write_file("garbage.so", "this is not a shared library");
    EXPECT_NE(load_error(*host, (workdir / "garbage.so").string()).find("cannot load module"), std::string::npos);
    // A real shared library that is no gauge module: the platform library itself.
    const std::string platform_lib = std::string(QZ730_BINARY_DIR) + "/lib/libqz730platform.so";
    EXPECT_EQ(load_error(*host, platform_lib), "not a gauge module (no ImportTable and Linkage exports): " + platform_lib);
    EXPECT_EQ(host->find_module("qz730platform"), nullptr);
}

TEST_F(HostTest, LoadingWritesTheFunctionTableAndReadsTheGaugeTable) {
    LoadedModule& m = load("qz730sys");
    EXPECT_EQ(m.import_table->panels.id, 0x0Fu);
    EXPECT_EQ(m.import_table->panels.table, &host->functions());
    EXPECT_EQ(m.import_table->end.id, 0u);
    EXPECT_EQ(m.import_table->end.table, nullptr);
    EXPECT_EQ(m.linkage->module_id, 0x13u);
    EXPECT_EQ(m.linkage->module_version, 0x900u);
    EXPECT_EQ(m.linkage->flags, 0u);
    EXPECT_EQ(m.linkage->status, 0u);
    struct Gauge {
        const char* name;
        std::uint32_t width;
        bool callback;
    } gauges[] = {{"hsi", 100, true},   {"gpws", 100, true}, {"radar_controls", 300, false}, {"radar", 386, true},
                  {"msu", 191, true},   {"ins", 368, true},  {"wiper", 1024, true},          {"wiperswitch", 100, false}};
    ASSERT_EQ(m.gauges.size(), std::size(gauges));
    for (std::size_t i = 0; i < m.gauges.size(); ++i) {
        EXPECT_STREQ(m.gauges[i]->name, gauges[i].name);
        EXPECT_EQ(m.gauges[i]->default_width_mm, gauges[i].width) << gauges[i].name;
        EXPECT_EQ(m.gauges[i]->callback != nullptr, gauges[i].callback) << gauges[i].name;
        EXPECT_EQ(m.gauges[i]->header_version, 0x320u) << gauges[i].name;
        // All eight share one set of routines.
        EXPECT_EQ(m.gauges[i]->query, m.gauges[0]->query);
        EXPECT_EQ(m.gauges[i]->install, m.gauges[0]->install);
        EXPECT_EQ(m.gauges[i]->kill, m.gauges[0]->kill);
        EXPECT_EQ(m.gauges[i]->parameters, nullptr) << "the host fills the parameters of its own copies";
    }
    EXPECT_EQ(m.linkage->gauges[8], nullptr);

    LoadedModule& sound = load("lvarsound");
    ASSERT_EQ(sound.gauges.size(), 1u);
    EXPECT_STREQ(sound.gauges[0]->name, "kvt_xml_sound2");
}

TEST_F(HostTest, EveryInstanceHasItsOwnParametersAndElements) {
    load("qz730sys");
    auto& a = host->install_gauge("qz730sys", "hsi", "1");
    auto& b = host->install_gauge("qz730sys", "hsi", "2");
    EXPECT_EQ(a.label, "hsi#1");
    EXPECT_EQ(b.label, "hsi#2");
    EXPECT_STREQ(a.header.parameters, "1");
    EXPECT_STREQ(b.header.parameters, "2");
    EXPECT_EQ(host->find_gauge("hsi"), &a);
    EXPECT_EQ(host->find_gauge("hsi#2"), &b);
    for (std::size_t i = 0; i < a.elements.size() && i < b.elements.size(); ++i) {
        EXPECT_NE(a.elements[i].element, b.elements[i].element);
        EXPECT_EQ(a.elements[i].element->gauge, &a.header);
    }
}

// A gauge installed again after an earlier instance went keeps a label no other instance has, so that
// scripts can still name each one.
TEST_F(HostTest, LabelsStayUniqueWhenGaugesComeAndGo) {
    load("qz730sys");
    host->install_gauge("qz730sys", "hsi", "1");
    auto& second = host->install_gauge("qz730sys", "hsi", "2");
    host->remove_gauge(*host->find_gauge("hsi#1"));
    auto& third = host->install_gauge("qz730sys", "hsi", "1");
    EXPECT_EQ(second.label, "hsi#2");
    EXPECT_EQ(third.label, "hsi#3");
    EXPECT_EQ(host->find_gauge("hsi#2"), &second);
    EXPECT_EQ(host->find_gauge("hsi#3"), &third);
}

// Calculator code sends a key event with a number; one beyond 32 bits goes clamped, and is counted.
TEST_F(HostTest, KeyValuesBeyondThirtyTwoBitsAreClampedAndCounted) {
    const struct {
        const char* code;
        std::int32_t sent;
        std::uint64_t counted;
    } cases[] = {
        {"2147483647 (>K:HEADING_BUG_SET)", 2147483647, 0},
        {"-2147483648.9 (>K:HEADING_BUG_SET)", -2147483647 - 1, 0},
        {"2147483648 (>K:HEADING_BUG_SET)", 2147483647, 1},
        {"1e300 (>L:A) (L:A) (>K:HEADING_BUG_SET)", 2147483647, 1},
        {"1e300 1e300 * (>K:HEADING_BUG_SET)", 0, 1},
    };
    for (const auto& c : cases) {
        const std::uint64_t before = host->key_values_out_of_range();
        host->mark();
        ASSERT_TRUE(host->execute(c.code).ok) << c.code;
        ASSERT_EQ(host->sent_events().size(), 1u) << c.code;
        EXPECT_EQ(host->sent_events()[0].value, c.sent) << c.code;
        EXPECT_EQ(host->key_values_out_of_range() - before, c.counted) << c.code;
    }
}

TEST_F(HostTest, EveryGaugeRoutineHandsOverTheHsiRoot) {
    LoadedModule& m = load("qz730sys");
    const panel::Element* hsi_root = m.gauges[0]->elements ? m.gauges[0]->elements[0] : nullptr;
    const panel::Element* msu_root = m.gauges[4]->elements ? m.gauges[4]->elements[0] : nullptr;
    auto& msu = host->install_gauge("qz730sys", "msu", "");
    host->frame();
    host->remove_gauge(msu);
    // Install, initialize and query once; update, generate and plot each frame; kill once.
    for (const char* op : {"query", "install", "initialize", "update", "generate", "plot", "kill"}) {
        EXPECT_EQ(host->element_list_calls(op, hsi_root), 1u) << op;
        if (msu_root != hsi_root) {
            EXPECT_EQ(host->element_list_calls(op, msu_root), 0u) << op;
        }
    }
}

TEST_F(HostTest, AnElementThatHidItselfComesBackFromItsOwnCallback) {
    load("blink");
    host->set_lvar("blink_calls", 0);
    host->set_lvar("blink_lamp", 0);
    GaugeInstance& g = host->install_gauge("blink", "blink", "");
    ASSERT_EQ(g.elements.size(), 2u);
    host->frame();
    EXPECT_TRUE(g.elements[1].element->image_flags & panel::kImageHidden);
    EXPECT_FALSE(g.elements[1].drawn);
    host->set_lvar("blink_lamp", 1);
    host->frame();
    EXPECT_FALSE(g.elements[1].element->image_flags & panel::kImageHidden);
    EXPECT_TRUE(g.elements[1].drawn);
    EXPECT_EQ(g.elements[1].value, 1.0);
    // Hidden again: its callback still runs every frame; the value kept is the one last drawn.
    host->set_lvar("blink_lamp", 0);
    host->frame();
    host->frame();
    EXPECT_EQ(host->lvar("blink_calls"), 4.0);
    EXPECT_EQ(g.elements[1].value, 1.0);
}

TEST_F(HostTest, ClockVariables) {
    host->run_ms(1000);
    EXPECT_EQ(*host->aircraft().token_value(1), 18);
    host->run_ms(500);
    EXPECT_EQ(*host->aircraft().token_value(1), 27);
    EXPECT_DOUBLE_EQ(*host->aircraft().token_value(557), 12 * 3600 + 1.5);
    EXPECT_EQ(host->time_ms(), 1500u);
}

TEST_F(HostTest, LookupFillsDoublesAndIntegers) {
    panel::SimVar altitude{};
    altitude.token = 73;
    host->aircraft().set_token(73, 1234.5);
    host->lookup_var(&altitude);
    EXPECT_EQ(altitude.value.number, 1234.5);
    host->aircraft().set_token(73, 10);
    host->lookup_var(&altitude);
    EXPECT_EQ(altitude.previous.number, 1234.5);
    EXPECT_EQ(altitude.value.number, 10);

    panel::SimVar flags{};
    flags.token = 831;
    flags.value.number = 99.0;
    host->aircraft().set_token(831, 4);
    host->lookup_var(&flags);
    EXPECT_EQ(flags.value.integer, 4);
    std::int32_t high = -1;
    std::memcpy(&high, flags.value.bytes + 4, 4);
    EXPECT_EQ(high, 0) << "an integer token fills only its first 4 bytes; the rest is clear";

    panel::SimVar unknown{};
    unknown.token = 9999;
    unknown.value.number = 5;
    host->lookup_var(&unknown);
    EXPECT_EQ(unknown.value.number, 0);
}

TEST_F(HostTest, TokensAndAircraftVariablesAreOneState) {
    host->aircraft().set("PLANE LATITUDE", 0, "degrees", 1.0);
    EXPECT_NEAR(*host->aircraft().token_value(71), 111130.555555, 1e-6);
    host->aircraft().set_token(72, 781875100000.0 * -2.5);
    EXPECT_NEAR(host->aircraft().get("PLANE LONGITUDE", 0, "degrees"), -2.5, 1e-12);
    host->aircraft().set_token(64, 0.8 * 20480);
    EXPECT_NEAR(host->aircraft().get("AIRSPEED MACH", 0, "mach"), 0.8, 1e-12);
    host->aircraft().set("VERTICAL SPEED", 0, "feet per minute", 1000);
    EXPECT_NEAR(*host->aircraft().token_value(65) / 1.30048, 1000, 0.1);
}

TEST_F(HostTest, NamedVariablesOnlyForVariablesThatExist) {
    EXPECT_EQ(host->named_variable_id("kvt_xml_sound_id"), -1);
    EXPECT_EQ(host->named_variable_get(-1), 0.0);
    host->named_variable_set(-1, 5);
    EXPECT_FALSE(host->has_lvar("kvt_xml_sound_id"));
    host->set_lvar("kvt_xml_sound_id", 260);
    const std::int32_t id = host->named_variable_id("KVT_XML_SOUND_ID");
    ASSERT_GE(id, 0);
    EXPECT_EQ(host->named_variable_get(id), 260);
    host->named_variable_set(id, 3);
    EXPECT_EQ(host->lvar("kvt_xml_sound_id"), 3);
    EXPECT_EQ(host->named_variable_get(id + 1000), 0.0);
}

TEST_F(HostTest, KeyEventsMoveTheHostAutopilot) {
    struct Case {
        std::uint32_t id;
        std::int32_t value;
        std::int32_t token;
        double want;
    } cases[] = {
        {65807, 1, 106, 1}, {65815, 0, 106, 0}, {65808, 1, 108, 1}, {65816, 0, 108, 0}, {65809, 1, 104, 1},
        {65817, 0, 104, 0}, {65811, 1, 105, 1}, {65819, 0, 105, 0}, {65806, 1, 112, 1}, {65814, 0, 112, 0},
        {66042, 370, 107, 10}, {66124, 5000, 109, 5000}, {66036, -700, 120, -700}, {65580, 0, 103, 1},
        {65580, 0, 103, 0}, {66375, 0, 848, 1},
    };
    for (const auto& c : cases) {
        host->trigger_key_event(c.id, c.value);
        EXPECT_NEAR(*host->aircraft().token_value(c.token), c.want, 1e-9) << c.id << " " << c.value;
    }
    host->trigger_key_event(66502, 2);
    EXPECT_EQ(host->aircraft().get("AUTOPILOT NAV SELECTED"), 2);
    host->trigger_key_event(66502, 7);
    EXPECT_EQ(host->aircraft().get("AUTOPILOT NAV SELECTED"), 2) << "only receiver 1 or 2";
}

TEST_F(HostTest, MainWindowGlobalsAndFsuipcPresence) {
    EXPECT_NE(platform::find_window("FS2KMAIN"), nullptr);
    EXPECT_NE(platform::find_window("FS98MAIN"), nullptr);
    EXPECT_NE(platform::find_window("UIPCMAIN"), nullptr);
    auto* globals = platform::find_module("global.dll");
    ASSERT_NE(globals, nullptr);
    const auto* block = static_cast<const std::uint8_t*>(platform::find_export(globals, "Linkage"));
    ASSERT_NE(block, nullptr);
    host->globals().set_word(0xD48, 0x12);
    std::uint32_t word = 0;
    std::memcpy(&word, block + 0xD48, 4);
    EXPECT_EQ(word, 0x12u);

    host->set_globals_present(false);
    host->set_fsuipc_present(false);
    EXPECT_EQ(platform::find_module("GLOBAL.DLL"), nullptr);
    EXPECT_EQ(platform::find_window("UIPCMAIN"), nullptr);
    EXPECT_EQ(platform::find_export(globals, "Linkage"), nullptr) << "a stale handle finds nothing";
}

class FrameRateTest : public HostTest {
protected:
    HostOptions host_options() const override {
        HostOptions o;
        o.frame_period_ms = 110;
        return o;
    }
};

TEST_F(FrameRateTest, FramesAtTheirOwnPeriodTimersAtTheirs) {
    load("qz730sys");
    host->install_gauge("qz730sys", "hsi", "1");
    host->run_ms(1100);
    // The hsi pre-update refreshes token 755 (only it does); the timer refreshes token 120 (only it does).
    EXPECT_EQ(host->lookup_count(755), 10u);
    EXPECT_EQ(host->lookup_count(120), 20u);
}

}  // namespace
}  // namespace sim

namespace sim {
namespace {

// How many lines kept since the last mark hold the text.
std::size_t lines_holding(Host& host, std::string_view text) {
    std::size_t n = 0;
    for (const auto& line : host.log().lines()) n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
}

TEST_F(HostTest, TheDefaultLogKeepsWhatChangedAndTheLevelAllEveryCall) {
    const std::string read = "\"code\":\"(L:NAV_MODE_CAPT, number)\"";
    const std::string write = "\"code\":\"(A:Autopilot heading lock dir, degrees) (>L:HEADING_BUG, number)\"";
    const std::string bug = "\"type\":\"lvar\",\"name\":\"HEADING_BUG\"";
    const std::string same = "\"code\":\"0 (>L:GPWS_SOUND, bool)\"";  // written every pass
    const std::string gpws = "\"type\":\"lvar\",\"name\":\"GPWS_SOUND\"";
    load("qz730sys");
    host->aircraft().set("AUTOPILOT HEADING LOCK DIR", 0, "degrees", 270.0);
    host->install_gauge("qz730sys", "hsi", "1");
    host->run_ticks(5);
    // The first answer, once at each call site: one where the build merges the module's equal literals,
    // one a literal where it does not (an unoptimised build); never once a call.
    const std::size_t sites = lines_holding(*host, read);
    EXPECT_GE(sites, 1u) << "the first answer";
    EXPECT_LE(sites, 4u) << "the first answer, once a call site";
    EXPECT_EQ(lines_holding(*host, bug + ",\"value\":270"), 1u) << "the first write";
    // The same answers and the same values written again: nothing but the key event each tick.
    host->mark();
    host->run_ticks(20);
    EXPECT_EQ(lines_holding(*host, read), 0u);
    EXPECT_EQ(lines_holding(*host, write), 0u);
    EXPECT_EQ(lines_holding(*host, bug), 0u);
    EXPECT_EQ(lines_holding(*host, same), 0u);
    EXPECT_EQ(lines_holding(*host, gpws), 0u);
    EXPECT_EQ(lines_holding(*host, "\"type\":\"key_event\""), 20u);
    // A changed answer is logged once; a write that changes the variable with its code first (a computed
    // value and a number written alike).
    host->set_lvar("NAV_MODE_CAPT", 2);
    host->aircraft().set("AUTOPILOT HEADING LOCK DIR", 0, "degrees", 95.0);
    host->set_lvar("GPWS_SOUND", 1);
    host->mark();
    host->run_ticks(20);
    EXPECT_EQ(lines_holding(*host, read), sites);
    ASSERT_EQ(lines_holding(*host, write), 1u);
    ASSERT_EQ(lines_holding(*host, bug + ",\"value\":95"), 1u);
    ASSERT_EQ(lines_holding(*host, same), 1u);
    ASSERT_EQ(lines_holding(*host, gpws + ",\"value\":0"), 1u);
    const auto& lines = host->log().lines();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find(bug) != std::string::npos) {
            ASSERT_GT(i, 0u);
            EXPECT_NE(lines[i - 1].find(write), std::string::npos);
        }
        if (lines[i].find(gpws) != std::string::npos) {
            ASSERT_GT(i, 0u);
            EXPECT_NE(lines[i - 1].find(same), std::string::npos);
        }
    }
    // Every call and every write at the level all.
    host->log().set_level(EventLog::Level::All);
    host->mark();
    host->run_ticks(20);
    EXPECT_GE(lines_holding(*host, read), 20u);
    EXPECT_GE(lines_holding(*host, same), 20u);
    EXPECT_EQ(lines_holding(*host, gpws), lines_holding(*host, same));
}

TEST_F(HostTest, ProgramsAnsweredWithoutRunningStillSeeEveryChange) {
    // The module's programs run tick after tick; those whose answer is kept must act again as soon as what
    // they read changes: the selector folded back ("s0 2 > if{ l0 2 - ...}"), a number written again to a
    // variable changed behind it, a lone read of a variable that comes into being, the HSI lighting read
    // from a panel variable and the time of day.
    load("qz730sys");
    host->install_gauge("qz730sys", "hsi", "1");
    host->run_ticks(20);
    host->set_lvar("AUTOPILOT_SELECT", 3);
    host->set_lvar("GPWS_SOUND", 1);
    host->run_ticks(2);
    EXPECT_EQ(host->lvar("AUTOPILOT_SELECT"), 1.0);
    EXPECT_EQ(host->lvar("GPWS_SOUND"), 0.0);
    GaugeInstance& hsi = *host->find_gauge("hsi#1");
    auto lit = [&] { return (hsi.elements[1].element->image_flags & panel::kImageHidden) == 0; };
    const bool before = lit();
    host->set_lvar("INS_LITE", before ? 0 : 1);
    host->set_time_of_day_enum(3);
    host->run_ticks(2);
    EXPECT_NE(lit(), before);
    host->set_lvar("INS_LITE", before ? 1 : 0);
    host->run_ticks(2);
    EXPECT_EQ(lit(), before);
}

TEST_F(HostTest, CalculatorSlotsDoNotGrowWithProgramsNamingTheSameTerms) {
    // Scenario code and panels run ever new texts over the same few variables: each term gets one slot.
    host->set_lvar("FLAPS_SET", 2);
    ASSERT_TRUE(host->execute("(L:FLAPS_SET, number) (A:AIRSPEED TRUE, knots) + (>L:SUM, number)").ok);
    const std::size_t slots = host->calc_slot_count();
    EXPECT_EQ(slots, 3u);
    for (int i = 0; i < 2000; ++i) {
        const std::string code = "(L:FLAPS_SET, number) " + std::to_string(i) + " + (A:AIRSPEED TRUE, knots) + (>L:SUM, number)";
        ASSERT_TRUE(host->execute(code).ok) << code;
    }
    EXPECT_EQ(host->calc_slot_count(), slots);
    EXPECT_EQ(host->lvar("SUM"), 2.0 + 1999.0 + host->aircraft().get("AIRSPEED TRUE", 0, "knots"));
    // The same name in another unit or case is a term of its own, read and written as by name.
    ASSERT_TRUE(host->execute("(L:flaps_set, bool) (>L:Sum, number)").ok);
    EXPECT_EQ(host->calc_slot_count(), slots + 2);
    EXPECT_EQ(host->lvar("SUM"), 2.0);
}

TEST_F(HostTest, KeyEventsStayFoundWhileTheLatestAreBounded) {
    // One event a tick for hours: the latest are kept, and every different event since the mark is found.
    host->trigger_key_event(65580, 1);  // AP_MASTER
    for (std::uint32_t i = 0; i < 10 * Host::kKeptEvents; ++i) host->trigger_key_event(66036, static_cast<std::int32_t>(i % 7));
    EXPECT_LE(host->sent_events().size(), 2 * Host::kKeptEvents);
    EXPECT_GE(host->sent_events().size(), Host::kKeptEvents);
    EXPECT_EQ(host->sent_events().back().value, static_cast<std::int32_t>((10 * Host::kKeptEvents - 1) % 7));
    std::int32_t first = -1;
    EXPECT_TRUE(host->key_sent(65580, 1, &first));
    EXPECT_TRUE(host->key_sent(65580, std::nullopt, &first));
    EXPECT_EQ(first, 1);
    EXPECT_TRUE(host->key_sent(66036, 6));
    EXPECT_FALSE(host->key_sent(66036, 7));
    EXPECT_FALSE(host->key_sent(65580, 0));
    EXPECT_EQ(host->key_sent(66036, std::nullopt, &first), true);
    EXPECT_EQ(first, 0);
    host->mark();
    EXPECT_FALSE(host->key_sent(65580, std::nullopt));
    EXPECT_TRUE(host->sent_events().empty());
    // Past the room for different events, the latest still answer.
    for (std::uint32_t i = 0; i < Host::kDistinctEvents + 10; ++i) host->trigger_key_event(66036, static_cast<std::int32_t>(i));
    EXPECT_TRUE(host->key_sent(66036, static_cast<std::int32_t>(Host::kDistinctEvents + 9)));
    EXPECT_TRUE(host->key_sent(66036, 0));
}

}  // namespace
}  // namespace sim
