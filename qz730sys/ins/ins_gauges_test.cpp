// The msu and ins gauges and the INS data file, through the real host.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "sim/testing/fixture.h"

namespace qz730 {
namespace {

// Elements of an ins instance, numbered depth-first from the background.
enum InsElementNumber : int {
    // The background is 0 and the knob 1; knob children follow at their CduElement place + 2, and
    // the lit thumbwheel at 24 shifts later ones by 3. So kRemote = 0 + 2 and kFrom = 22 + 3 = 25.
    kKnob = 1,
    kRemote = 2,
    kInsertLamp = 3,
    kL1 = 4,
    kMark1 = 9,
    kNorthSouth = 10,
    kR1 = 11,
    kEastWest = 18,
    kMark3 = 19,
    kThumbwheel = 23,
    kLitThumbwheel = 24,
    kFrom = 25,
    kTo = 26,
    kWptChg = 27,
    kAlert = 29,
    kBattery = 30,
    kSwitching = 31,
    kWarning = 32,
    kHold = 33,
};

// The same bit the gauge uses as kImageBright.
constexpr std::uint32_t kBright = 0x4;

// The fixture loads the module; Install installs hsi, msu and ins in that order, and the data-file
// test relies on hsi being removed last.
class InsGaugesTest : public sim::testing::GaugeHostTest {
protected:
    void SetUp() override {
        GaugeHostTest::SetUp();
        load("qz730sys");
    }
    void Install() {
        hsi = &host->install_gauge("qz730sys", "hsi", "1");
        msu = &host->install_gauge("qz730sys", "msu", "");
        ins = &host->install_gauge("qz730sys", "ins", "");
    }
    // Reads the whole file from the work directory in binary; a missing file gives an empty
    // string.
    std::string ReadFile(const std::string& name) const {
        std::ifstream in(workdir / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    sim::GaugeInstance* hsi = nullptr;
    sim::GaugeInstance* msu = nullptr;
    sim::GaugeInstance* ins = nullptr;
};

// msu and ins are the fifth and sixth gauges in the module's list.
TEST_F(InsGaugesTest, GaugeHeadersAndTooltips) {
    const sim::LoadedModule* module = host->find_module("qz730sys");
    ASSERT_NE(module, nullptr);
    ASSERT_GE(module->gauges.size(), 6u);
    EXPECT_STREQ(module->gauges[4]->name, "msu");
    EXPECT_EQ(module->gauges[4]->default_width_mm, 191u);
    EXPECT_STREQ(module->gauges[5]->name, "ins");
    EXPECT_EQ(module->gauges[5]->default_width_mm, 368u);

    Install();
    const struct {
        sim::GaugeInstance* gauge;
        int x, y;
        const char* text;
    } tips[] = {
        {msu, 30, 40, "INS MSU Mode Selector"},  {msu, 300, 18, "INS Rapid Alignment"},
        {ins, 100, 40, "INS LED display"},       {ins, 38, 229, "INS Mode Switch"},
        {ins, 40, 327, "INS Mode Switch"},       {ins, 47, 108, "Hold key"},
        {ins, 99, 108, "Remote Transfer (not used)"}, {ins, 164, 108, "Insert Data"},
        {ins, 229, 108, "Alert Light"},          {ins, 284, 108, "Battery Light"},
        {ins, 336, 108, "INS Warning Light"},    {ins, 43, 169, "Previous Waypoint"},
        {ins, 89, 169, "Next Waypoint"},         {ins, 177, 230, "Change Leg"},
        {ins, 316, 332, "INS Computer Keypad"},  {ins, 140, 332, "Automatic Waypoint Switching"},
        {ins, 180, 332, "Manual Waypoint Switching"}, {ins, 180, 370, "INS Test Button"},
    };
    // Each point falls inside one parent; for example (47, 108) lies in the Hold parent, 46 x 48
    // at (24, 84).
    for (const auto& t : tips) {
        const auto got = host->tooltip(*t.gauge, {t.x, t.y});
        ASSERT_TRUE(got.has_value()) << t.text;
        EXPECT_EQ(*got, t.text);
    }
    // The TEST parent is larger than its button.
    EXPECT_FALSE(host->mouse_press(*ins, {180, 370}));
}

// The selector needs two repeats: one leaves the value at 3 and plays no sound, two move it to 4
// and play one click.
TEST_F(InsGaugesTest, TheSelectorSwitchClicksAndHoldsItsDetent) {
    run_script("make-wav Sound/qz730/click2.wav 20 2000");
    Install();
    host->run_ticks(2);
    EXPECT_EQ(Value(msu, 1), 3);
    Click(msu, 120, 40, 1);  // ATT with one repeat: not yet
    host->run_ticks(1);
    EXPECT_EQ(Value(msu, 1), 3);
    EXPECT_EQ(Count("\"sound_play\",\"detail\":\"Sound/qz730/click2.wav\""), 0);
    Click(msu, 120, 40, 2);
    host->run_ticks(1);
    EXPECT_EQ(Value(msu, 1), 4);
    EXPECT_EQ(Count("\"sound_play\",\"detail\":\"Sound/qz730/click2.wav\""), 1);
    // In ATT the CDU is dark, BAT too; the selector still clicks.
    EXPECT_FALSE(Shown(ins, kL1));
    EXPECT_FALSE(Shown(ins, kFrom));
    EXPECT_FALSE(Shown(ins, kBattery));
    EXPECT_FALSE(Shown(ins, kMark3));
    // (122, 258) is (122, 48) inside the mode-switch parent at (0, 210), which falls in the WIND
    // area at (94, 36), 56 x 24.
    Click(ins, 122, 258);  // WIND
    host->run_ticks(1);
    EXPECT_EQ(Value(ins, kKnob), 5);
    EXPECT_EQ(Count("\"sound_play\",\"detail\":\"Sound/qz730/click2.wav\""), 2);
}

// msu element 3 stays hidden until PED_LITE is set; the flag value is checked as the host reports
// it.
TEST_F(InsGaugesTest, ReadyNavAndThePedestalLights) {
    Install();
    host->run_ticks(2);
    EXPECT_FALSE(Shown(msu, 3));
    host->set_lvar("PED_LITE", 1);
    host->run_ticks(1);
    EXPECT_EQ(E(msu, 3).element->image_flags, 0x4003u);
    // NAV to ALIGN directly, then rapid alignment: READY NAV under status 6.
    Click(msu, 80, 14);
    Click(msu, 300, 18);
    host->run_ticks(2);
    EXPECT_EQ(Value(msu, 1), 2);
    EXPECT_TRUE(Shown(msu, 2)) << "the module starts aligned at status 3";
}

// With both lights on, the lit thumbwheel replaces the plain one, and every checked element has
// kBright set with 0x80000000 clear so the host redraws it. Dropping PED_LITE alone restores the
// plain look.
TEST_F(InsGaugesTest, TheCduLightsByItselfUnderPedestalAndPanelLights) {
    Install();
    host->run_ticks(2);
    EXPECT_TRUE(Shown(ins, kThumbwheel));
    EXPECT_FALSE(Shown(ins, kLitThumbwheel));
    EXPECT_EQ(E(ins, kL1).element->image_flags & kBright, 0u);
    EXPECT_EQ(E(ins, kMark1).element->image_flags & kBright, 0u);
    host->set_lvar("PED_LITE", 1);
    host->aircraft().set("LIGHT PANEL", 1);
    host->run_ticks(1);
    EXPECT_FALSE(Shown(ins, kThumbwheel));
    EXPECT_TRUE(Shown(ins, kLitThumbwheel));
    for (int n : {kL1, kNorthSouth, kR1, kEastWest, kFrom, kTo, kMark1, kMark3}) {
        EXPECT_EQ(E(ins, n).element->image_flags & (kBright | 0x80000000u), kBright) << n;
    }
    host->set_lvar("PED_LITE", 0);
    host->run_ticks(1);
    EXPECT_TRUE(Shown(ins, kThumbwheel));
    EXPECT_EQ(E(ins, kL1).element->image_flags & kBright, 0u);
    EXPECT_EQ(E(ins, kMark3).element->image_flags & kBright, 0u);
}

// (150, 356) is (20, 12) in the TEST parent, inside its 40 x 24 button; all values are read while
// the button is held.
TEST_F(InsGaugesTest, TheTestButtonTestsTheLampsWhileHeld) {
    Install();
    host->run_ticks(2);
    EXPECT_FALSE(Shown(ins, kRemote));
    ASSERT_TRUE(host->mouse_press(*ins, {150, 356}));
    host->frame();
    for (int n = kL1; n <= kL1 + 4; ++n) EXPECT_EQ(Value(ins, n), 8) << n;
    for (int n = kR1; n <= kR1 + 5; ++n) EXPECT_EQ(Value(ins, n), 8) << n;
    EXPECT_EQ(Value(ins, kNorthSouth), 3);
    EXPECT_EQ(Value(ins, kEastWest), 3);
    EXPECT_EQ(Value(ins, kFrom), 8);
    EXPECT_EQ(Value(ins, kTo), 8);
    for (int n : {kRemote, kInsertLamp, kWptChg, kAlert, kBattery, kWarning, kHold, kMark1, kMark3}) EXPECT_TRUE(Shown(ins, n)) << n;
    EXPECT_EQ(Value(ins, kThumbwheel), 1) << "the thumbwheel, knob and switch stay as they are";
    EXPECT_EQ(Value(ins, kSwitching), 1);
    host->mouse_release(*ins);
    host->frame();
    EXPECT_FALSE(Shown(ins, kRemote));
    EXPECT_FALSE(Shown(ins, kWptChg));
}

// With INS POWER at 0 the digits stay shown and BAT lights; setting it to 1 turns BAT off.
TEST_F(InsGaugesTest, OnBatteryTheCduStaysLitWithBat) {
    Install();
    host->aircraft().set("INS POWER", 0);
    host->run_ticks(2);
    EXPECT_TRUE(Shown(ins, kL1));
    EXPECT_TRUE(Shown(ins, kBattery));
    host->aircraft().set("INS POWER", 1);
    host->run_ticks(1);
    EXPECT_FALSE(Shown(ins, kBattery));
}

// The file stays as written after ins and msu are removed and is rewritten only when hsi, the last
// gauge, goes.
TEST_F(InsGaugesTest, TheDataFileIsLoadedAtTheFirstConnectAndSavedAtTheLast) {
    const std::string stored =
        "2 1 2\n"
        "0.000000\n0.000000\n"
        "47.508333\n237.695000\n"
        "-33.861000\n151.211000\n";
    write_file("qz730data.ins", stored);
    Install();
    Click(ins, 77, 228);  // WPT
    host->run_ticks(1);
    EXPECT_EQ(Value(ins, kThumbwheel), 2);
    // -33.861 degrees: 0.861 x 60 = 51.66 minutes, shown as 51.6. 151.211: 0.211 x 60 = 12.66,
    // shown as 012.6 after 151.
    const int south_33_51_6[] = {3, 3, 5, 1, 6};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Value(ins, kL1 + i), south_33_51_6[i]) << i;
    const int east_151_12_6[] = {1, 5, 1, 1, 2, 6};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Value(ins, kR1 + i), east_151_12_6[i]) << i;
    // As in the readout below, 2 shows south or west and 1 north or east.
    EXPECT_EQ(Value(ins, kNorthSouth), 2);
    EXPECT_EQ(Value(ins, kEastWest), 1);

    // Waypoint 3 keyed: N 1 0 INSERT.
    Click(ins, 89, 169);
    // In the keypad at (206, 146), (281, 170) is (75, 24), key 2; (229, 170) is key 1 and (229,
    // 332) key 0. (164, 108) is INSERT.
    for (auto [x, y] : {std::pair{281, 170}, {229, 170}, {229, 332}, {164, 108}}) Click(ins, x, y);
    host->remove_gauge(*ins);
    host->remove_gauge(*msu);
    EXPECT_EQ(ReadFile("qz730data.ins"), stored) << "saved only at the last disconnect";
    host->remove_gauge(*hsi);
    const std::string saved = ReadFile("qz730data.ins");
    EXPECT_EQ(saved.substr(0, 6), "3 1 2\n");
    EXPECT_NE(saved.find("\n-33.861000\n151.211000\n0.016667\n0.000000\n"), std::string::npos) << saved;
}

// Read back through the host: a hand-written file on whole tenths, and a waypoint keyed
// on the CDU in the south and west, read on the CDU at once and after the gauges disconnect and reconnect.
TEST_F(InsGaugesTest, PositionsReadTheirTenthsAfterKeyingSavingAndLoading) {
    // Formats the readout as "S 33 51.6 E 151 12.6": hemisphere, then degrees, minutes and tenths,
    // with blanks and the point placed by digit index.
    auto readout = [&] {
        std::string r = Value(ins, kNorthSouth) == 2 ? "S " : Value(ins, kNorthSouth) == 1 ? "N " : "- ";
        for (int i = 0; i < 5; ++i) r += (i == 2 ? " " : i == 4 ? "." : "") + std::to_string(static_cast<int>(Value(ins, kL1 + i)));
        r += Value(ins, kEastWest) == 2 ? " W " : Value(ins, kEastWest) == 1 ? " E " : " - ";
        for (int i = 0; i < 6; ++i) r += (i == 3 ? " " : i == 5 ? "." : "") + std::to_string(static_cast<int>(Value(ins, kR1 + i)));
        return r;
    };
    // 330 degrees reads W 030; -33.95 degrees reads 0.95 x 60 = 57.0 minutes.
    write_file("qz730data.ins", "1 0 1\n0 0\n-17.000000\n330.000000\n-33.950000\n8.000000\n");
    Install();
    Click(ins, 77, 228);  // WPT, on waypoint 1
    host->run_ticks(1);
    EXPECT_EQ(readout(), "S 17 00.0 W 030 00.0");
    Click(ins, 89, 169);
    host->run_ticks(1);
    EXPECT_EQ(readout(), "S 33 57.0 E 008 00.0");

    // Waypoint 3 keyed: S 0 9 5 9 4 INSERT W 0 3 0 0 0 0 INSERT.
    Click(ins, 89, 169);
    // By the keypad layout, S is keyed on 8 and W on 4. For example (281, 278) is (75, 132), key
    // 8, and (229, 224) is (23, 78), key 4.
    const std::pair<int, int> keys[] = {{281, 278}, {229, 332}, {333, 278}, {281, 224}, {333, 278}, {229, 224}, {164, 108},
                                        {229, 224}, {229, 332}, {333, 170}, {229, 332}, {229, 332}, {229, 332}, {229, 332}, {164, 108}};
    for (auto [x, y] : keys) Click(ins, x, y);
    host->run_ticks(1);
    EXPECT_EQ(readout(), "S 09 59.4 W 030 00.0");

    host->remove_gauge(*ins);
    host->remove_gauge(*msu);
    host->remove_gauge(*hsi);
    Install();
    Click(ins, 77, 228);
    host->run_ticks(1);
    ASSERT_EQ(Value(ins, kThumbwheel), 3);
    EXPECT_EQ(readout(), "S 09 59.4 W 030 00.0");
}

TEST_F(InsGaugesTest, TheAircraftPositionIsReadAgainOnlyWhereTheInsUsesIt) {
    constexpr int kLatitudeToken = 71;
    hsi = &host->install_gauge("qz730sys", "hsi", "1");
    // Every pass the timer frame reads the position; the alignment (NAV below status 6, standing) reads it
    // again, and nothing else in the pass does.
    host->run_ticks(10);
    // Two reads per pass over ten passes make 20; once the aircraft moves the alignment stops
    // reading, so ten more passes add only 10.
    EXPECT_EQ(host->lookup_count(kLatitudeToken), 20u);
    host->aircraft().set("VELOCITY BODY Z", 0, "knots", 100);
    host->run_ticks(10);
    EXPECT_EQ(host->lookup_count(kLatitudeToken), 30u);

    // INSERT reads the aircraft position only for a leg from waypoint 0 (or an initial position in STBY).
    ins = &host->install_gauge("qz730sys", "ins", "");
    const std::uint64_t before = host->lookup_count(kLatitudeToken);
    Click(ins, 77, 228);  // WPT, N 1 INSERT
    for (auto [x, y] : {std::pair{281, 170}, {229, 170}, {164, 108}}) Click(ins, x, y);
    EXPECT_EQ(host->lookup_count(kLatitudeToken), before);
    for (auto [x, y] : {std::pair{177, 230}, {229, 332}, {229, 170}, {164, 108}}) Click(ins, x, y);  // WPT CHG 0 1 INSERT
    // Only the leg from waypoint 0 makes INSERT read the position, exactly once.
    EXPECT_EQ(host->lookup_count(kLatitudeToken), before + 1);
}

TEST_F(InsGaugesTest, TheInsFollowsTheAircraftInTheTimer) {
    Install();
    // 12 degrees 34.55 minutes south shows 12 34.5, and 98 degrees 7.65 minutes east shows 098
    // 07.6.
    host->aircraft().set("PLANE LATITUDE", 0, "degrees", -(12 + 34.55 / 60));
    host->aircraft().set("PLANE LONGITUDE", 0, "degrees", 98 + 7.65 / 60);
    host->run_ticks(2);
    const int lat[] = {1, 2, 3, 4, 5};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Value(ins, kL1 + i), lat[i]) << i;
    const int lon[] = {0, 9, 8, 0, 7, 6};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Value(ins, kR1 + i), lon[i]) << i;
    EXPECT_EQ(Value(ins, kNorthSouth), 2);
    EXPECT_EQ(Value(ins, kEastWest), 1);
}

}  // namespace
}  // namespace qz730
