// The hsi gauge: the navigation source rule on its own, the readout texts, and both instruments through
// the real host (values, readouts, flags, lighting, tooltip).
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "qz730sys/hsi/hsi.h"
#include "sim/testing/fixture.h"

namespace qz730 {
namespace {

// Checks the HSI gauge in two layers. The first tests call NavSourceFor, PrintHeading,
// PrintDistance, PrintGroundSpeed and RelativeAngle directly with tables of cases, comparing the
// printers byte for byte with snprintf. HsiGaugeTest then loads the module into the sim host and
// installs a captain's and a first officer's instrument. It sets host tokens and L variables, runs
// ticks, and reads back element values, texts, image flags and tooltips by chain position. Each
// host test installs first and then calls Run after changing inputs, except where a tooltip reads
// the selectors itself.
TEST(NavSource, EverySideSwitchModeAndValidity) {
    // Each field is one NavSourceFor argument: ins stands for Ins.NavState and gps for the flags
    // token. The cases treat 4 as usable and 0 or 0xFB, which lacks that bit, as not.
    struct Case {
        int side, keep, alternate, mode, ins, gps, source;
    };
    const Case cases[] = {
        // Receivers: each side its own, the alternate switch the other's.
        {0, 0, 0, 0, 2, 4, kSourceVor1}, {0, 0, 1, 0, 2, 4, kSourceVor2},
        {1, 0, 0, 0, 2, 4, kSourceVor2}, {1, 0, 1, 0, 2, 4, kSourceVor1},
        {0, 1, 0, 0, 0, 0, kSourceVor1}, {1, 1, 1, 0, 0, 0, kSourceVor1},
        // INS: shown while it navigates; unusable, kept or falling back to the side's receiver.
        {0, 0, 0, 1, 2, 0, kSourceIns}, {1, 0, 0, 1, 1, 0, kSourceIns},
        {0, 1, 0, 1, 0, 0, kSourceIns}, {0, 0, 0, 1, 0, 4, kSourceVor1},
        {1, 0, 0, 1, 0, 4, kSourceVor2}, {0, 0, 1, 1, 0, 4, kSourceVor2},
        {1, 0, 1, 1, 0, 4, kSourceVor1},
        // GPS: shown while its navigation flag is set; unusable, kept or falling back.
        {0, 0, 0, 2, 0, 4, kSourceGps}, {1, 0, 1, 2, 0, 0xFF, kSourceGps},
        {0, 1, 0, 2, 2, 0, kSourceGps}, {0, 0, 0, 2, 2, 0xFB, kSourceVor1},
        {1, 0, 0, 2, 2, 0, kSourceVor2}, {0, 0, 1, 2, 2, 0, kSourceVor2},
        // A selector value outside its three positions shows the receivers instead of reading past the table.
        {0, 1, 0, 3, 2, 4, kSourceVor1}, {0, 0, 0, -1, 2, 4, kSourceVor1},
        {1, 1, 0, 4, 2, 4, kSourceVor2}, {1, 1, 1, INT_MIN, 2, 4, kSourceVor1},
        {0, 1, 0, INT_MAX, 2, 4, kSourceVor1},
        // A negative alternate value selects the own mode selector, but still the other receiver.
        {0, 0, -1, 0, 2, 4, kSourceVor2},
    };
    // Failures print every input, since the cases carry no names.
    for (const Case& c : cases) {
        EXPECT_EQ(NavSourceFor(c.side, c.keep, c.alternate, c.mode, c.ins, c.gps), c.source)
            << "side " << c.side << " keep " << c.keep << " alternate " << c.alternate << " mode " << c.mode
            << " ins " << c.ins << " gps " << c.gps;
    }
}

TEST(HsiReadouts, TextsStayInsideTheirBuffers) {
    struct Case {
        const char* kind;
        double value;
        std::size_t size;
        const char* text;
    };
    // Headings round to the nearest degree and a rounded 0 reads 360, so 0.2 shows "360". Negative
    // or NaN distances and speeds print as dots, and a speed of 0 does too.
    const Case cases[] = {
        {"heading", 359.6, 4, "360"}, {"heading", 0.2, 4, "360"},      {"heading", 5.4, 4, "005"},
        {"heading", 359.4, 4, "359"}, {"heading", std::nan(""), 4, "360"}, {"heading", 1e12, 4, "214"},
        {"heading", -1e12, 4, "-21"},
        {"distance", 0.0, 5, "00.0"}, {"distance", 7.25, 5, "07.2"}, {"distance", 12.34, 5, "12.3"},
        {"distance", 123.4, 5, "123."}, {"distance", 1e300, 5, "1000"}, {"distance", -1.0, 5, "...."},
        {"distance", std::nan(""), 5, "...."}, {"distance", INFINITY, 5, " inf"},
        {"speed", 0.0, 5, "...."}, {"speed", -3.0, 5, "...."}, {"speed", 7.4, 5, "  7"},
        {"speed", 480.6, 5, "481"}, {"speed", 12345.0, 5, "1234"}, {"speed", std::nan(""), 5, "...."},
        // A buffer of one byte holds only the terminating zero.
        {"distance", 5.0, 1, ""}, {"speed", 5.0, 1, ""},
    };
    for (const Case& c : cases) {
        char buffer[16];
        // Filling with '#' lets the loop below catch any byte written at or past the given size.
        std::memset(buffer, '#', sizeof buffer);
        const std::string kind = c.kind;
        if (kind == "heading") PrintHeading(buffer, c.size, c.value);
        if (kind == "distance") PrintDistance(buffer, c.size, c.value);
        if (kind == "speed") PrintGroundSpeed(buffer, c.size, c.value);
        EXPECT_STREQ(buffer, c.text) << kind << " " << c.value;
        for (std::size_t i = c.size; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], '#') << kind << " " << c.value << " wrote past its end";
    }
    char none[1] = {'#'};
    EXPECT_EQ(PrintHeading(none, 0, 5.4), 5);  // no room: nothing written, the value still comes back
    EXPECT_EQ(none[0], '#');
}

// The readouts format their ordinary values themselves; every text must be the C library's, byte for byte,
// in every buffer size, and nothing may be written past the terminating zero.
TEST(HsiReadouts, TextsAreTheCLibrarysForEveryValue) {
    // Edge values: subnormals, rounding ties at each digit count, integer limits, and infinities
    // and NaNs of both signs.
    std::vector<double> values = {0.0, -0.0, 5e-324, 2.2250738585072014e-308, 1e-300, 0.04999999999999999, 0.05, 0.049,
                                  0.25, 0.5, 0.75, 1.5, 2.5, 3.5, 0.95, 9.95, 9.949999999999999, 99.95, 999.95, 9999.95,
                                  99999.95, 99999.5, 99999.49999999999, 99999.99999999999, 100000.0, 100000.5, 1e6, 1e15,
                                  4503599627370496.5, 1e300, INFINITY, -INFINITY, std::nan(""), -std::nan(""), -1e-300,
                                  -0.04, -0.4, -0.6, -5.0, -999.5, 359.5, 359.49999999999994, 0.4999999999999999,
                                  999.4999999999999, 999.5, -0.5, -1.5, 1e12, -1e12, 2147483647.0, 2147483648.0, -2147483649.0};
    // Halves and twentieths (exact ties among them), hundredths, and their neighbours on either side.
    for (int k = 0; k <= 200000; k += (k < 20000 ? 1 : 37)) {
        for (const double v : {k / 20.0, k / 100.0, k / 2.0}) {
            values.push_back(v);
            values.push_back(std::nextafter(v, 0.0));
            values.push_back(std::nextafter(v, 1e9));
        }
    }
    // A fixed seed keeps the random values the same on every run.
    std::mt19937_64 random(730);
    std::uniform_real_distribution<double> wide(-10.0, 200000.0);
    for (int i = 0; i < 20000; ++i) values.push_back(wide(random));

    // The heading is compared through the integer PrintHeading returns, so this test checks the
    // text, not the rounding to that integer.
    const struct {
        const char* kind;
        const char* format;
    } readouts[] = {{"heading", "%03d"}, {"distance", "%004.1f"}, {"speed", "%3.0f"}};
    int mismatches = 0;
    for (const double v : values) {
        for (const auto& r : readouts) {
            const std::string kind = r.kind;
            // Sizes 1 to 5 cut the three- and four-character texts at every point; 9 leaves room
            // to spare.
            for (const std::size_t size : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{4}, std::size_t{5}, std::size_t{9}}) {
                char got[16];
                char want[16];
                std::memset(got, '#', sizeof got);
                std::memset(want, '#', sizeof want);
                if (kind == "heading") {
                    const int n = PrintHeading(got, size, v);
                    std::snprintf(want, size, r.format, n);
                } else if (kind == "distance") {
                    PrintDistance(got, size, v);
                    // Any distance not at or above zero, NaN included, is expected as dots. -0.0
                    // compares equal to zero and so is formatted.
                    if (v >= 0.0) {
                        std::snprintf(want, size, r.format, v);
                    } else {
                        std::snprintf(want, size, "%s", "....");
                    }
                } else {
                    PrintGroundSpeed(got, size, v);
                    // A speed must be above zero to be formatted, so 0 and -0.0 are expected as
                    // dots.
                    if (v > 0.0) {
                        std::snprintf(want, size, r.format, v);
                    } else {
                        std::snprintf(want, size, "%s", "....");
                    }
                }
                // All 16 bytes are compared, so a write past the terminator counts as a mismatch
                // too. Only the first 20 mismatches are reported.
                if (std::memcmp(got, want, sizeof got) != 0 && ++mismatches <= 20) {
                    ADD_FAILURE() << kind << " " << std::hexfloat << v << std::defaultfloat << " (" << v << ") size " << size << ": \""
                                  << std::string(got, strnlen(got, sizeof got)) << "\" instead of \"" << std::string(want, strnlen(want, sizeof want)) << "\"";
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// The first angle minus the second, brought into [0, 360): 10 - 350 = -340 gives 20.
TEST(HsiAngles, RelativeAngle) {
    EXPECT_EQ(RelativeAngle(10.0, 350.0), 20.0);
    EXPECT_EQ(RelativeAngle(350.0, 10.0), 340.0);
    EXPECT_EQ(RelativeAngle(90.0, 90.0), 0.0);
    EXPECT_EQ(RelativeAngle(0.0, 0.0), 0.0);
}

// ---------------------------------------------------------------------------------------------------------
// Through the host

enum HsiElement : int {
    kLitIndex = 1,
    kCard = 2,
    kLitCard = 3,
    kToFrom = 4,
    kCourse = 5,
    kBar = 6,
    kBug = 7,
    kGlideslope = 8,
    kGlideslopeFlag = 9,
    kNavFlag = 10,
    kHeadingText = 12,
    kDistanceText = 13,
    kSpeedText = 14,
    kAnnunciator = 15,
    kLitBackground = 16,
};

// The hidden image bit as these tests read it.
constexpr std::uint32_t kHidden = 0x40000000;

class HsiGaugeTest : public sim::testing::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        load("qz730sys");
    }
    // Parameters "1" and "2" put the first instrument on the captain's side and the second on the
    // first officer's.
    void Install() {
        captain = &host->install_gauge("qz730sys", "hsi", "1");
        first_officer = &host->install_gauge("qz730sys", "hsi", "2");
    }
    // Fails with the token number when the host refuses the token.
    void Token(int token, double value) { ASSERT_TRUE(host->aircraft().set_token(token, value)) << token; }
    // One tick: the systems timer refreshes its variables, then a frame draws both instruments.
    void Run() { host->run_ticks(1); }
    // Elements are indexed by chain position, and at() fails on a short chain.
    const sim::ElementState& E(sim::GaugeInstance* g, int n) const { return g->elements.at(static_cast<std::size_t>(n)); }
    double Value(sim::GaugeInstance* g, int n) const { return E(g, n).value; }
    const std::string& Text(sim::GaugeInstance* g, int n) const { return E(g, n).text; }
    std::uint32_t Flags(sim::GaugeInstance* g, int n) const { return E(g, n).element->image_flags; }
    bool Shown(sim::GaugeInstance* g, int n) const { return (Flags(g, n) & kHidden) == 0; }
    std::string Tooltip(sim::GaugeInstance* g) { return host->tooltip(*g, {100, 100}).value_or("<none>"); }

    sim::GaugeInstance* captain = nullptr;
    sim::GaugeInstance* first_officer = nullptr;
};

// Compares every record with the table the gauge builds, so the element numbers used below stay
// right.
TEST_F(HsiGaugeTest, ChainAsInstalled) {
    Install();
    ASSERT_EQ(captain->elements.size(), 17u);
    struct Want {
        panel::ElementKind kind;
        std::uint32_t bitmap;
        int x, y;
        std::uint32_t flags;
    };
    using K = panel::ElementKind;
    const Want want[] = {
        {K::StaticImage, 4720, 0, 0, 0x11},   {K::StaticImage, 4736, 27, 32, 0x40004003},
        {K::Needle, 4744, 118, 126, 0x83},    {K::Needle, 4752, 118, 126, 0x40004083},
        {K::Needle, 4816, 118, 126, 0x83},    {K::Needle, 4755, 118, 126, 0x83},
        {K::Sprite, 4759, 39, 47, 0x83},      {K::Needle, 4761, 118, 126, 0x83},
        {K::Slider, 4769, 207, 118, 0x3},     {K::StaticImage, 4771, 206, 46, 0x4002},
        {K::StaticImage, 4772, 56, 49, 0x4003}, {K::StaticImage, 4773, 96, 104, 0x83},
        {K::String, 0, 98, 17, 0x6},          {K::String, 0, 31, 14, 0x6},
        {K::String, 0, 156, 14, 0x6},         {K::Icon, 4800, 16, 51, 0x4003},
        {K::StaticImage, 4784, 0, 0, 0x40006003},
    };
    for (int n = 0; n < 17; ++n) {
        const panel::Element* e = E(captain, n).element;
        EXPECT_EQ(e->kind, want[n].kind) << n;
        EXPECT_EQ(e->resource, want[n].bitmap) << n;
        EXPECT_EQ(e->position.x, want[n].x) << n;
        EXPECT_EQ(e->position.y, want[n].y) << n;
        EXPECT_EQ(e->image_flags, want[n].flags) << n;
        EXPECT_EQ(E(captain, n).depth, n);  // a chain: element n is n steps from the root
    }
    const auto* heading = panel::element_as<panel::StringElement>(E(captain, kHeadingText).element);
    EXPECT_STREQ(heading->font, "Quartz");
    EXPECT_EQ(heading->font_weight, 700);
    EXPECT_EQ(heading->max_chars, 3);
    EXPECT_EQ(heading->text_flags, 0x25u);
    EXPECT_EQ(heading->back_colour, 0x040404u);
    EXPECT_EQ(panel::element_as<panel::StringElement>(E(captain, kDistanceText).element)->max_chars, 4);
    EXPECT_EQ(panel::element_as<panel::IconElement>(E(captain, kAnnunciator).element)->frames, 4);
    const auto* bar = panel::element_as<panel::SpriteElement>(E(captain, kBar).element);
    EXPECT_EQ(bar->x_scale, -0.24);
    EXPECT_EQ(bar->rotation_scale, -1.0);
    EXPECT_EQ(bar->texture_centre.x, 118);
    const auto* card = panel::element_as<panel::NeedleElement>(E(captain, kCard).element);
    ASSERT_NE(card->head.failures, nullptr);
    EXPECT_EQ(card->head.failures[0].key, 20);
    EXPECT_EQ(card->head.failures[0].action, 2);
    EXPECT_EQ(E(captain, kHeadingText).element->failures[0].action, 3);
    EXPECT_EQ(panel::element_as<panel::SliderElement>(E(captain, kGlideslope).element)->y_scale, 0.4);
}

TEST_F(HsiGaugeTest, CardBugAndHeadingReadout) {
    Install();
    struct Case {
        double heading, bug;
        double bug_needle;
        const char* text;
    };
    // Heading 359.6 with bug 0 gives a bug needle of 0.4 and the readout "360"; heading 0.2 also
    // reads "360".
    const Case cases[] = {
        {350.0, 10.0, 20.0, "350"}, {10.0, 350.0, 340.0, "010"}, {359.6, 0.0, 0.4, "360"},
        {0.2, 0.0, 359.8, "360"},    {5.4, 5.4, 0.0, "005"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        // Token 81 is the magnetic heading.
        Token(81, c.heading);
        Token(107, c.bug);  // the bug follows the autopilot heading
        Run();
        Run();
        EXPECT_DOUBLE_EQ(Value(captain, kCard), -c.heading);
        EXPECT_NEAR(Value(captain, kBug), c.bug_needle, 1e-9);
        EXPECT_EQ(Text(captain, kHeadingText), c.text);
        // Both instruments show the same heading, whatever their side.
        EXPECT_EQ(Text(first_officer, kHeadingText), c.text);
    }
}

// A host value that is not a number, or infinite, leaves every needle, the bar and the slider somewhere on
// the dial (at rest, as the heading readout then reads 360), never at an angle no panel can draw.
TEST_F(HsiGaugeTest, HostValuesBeyondNumbersLeaveEveryPointerOnTheDial) {
    Install();
    Token(755, 1);
    // The magnetic variation, both headings, both receiver courses, the bug, both deviations, both
    // glideslopes, and the GPS cross track and track.
    const int tokens[] = {81, 82, 86, 45, 54, 107, 40, 41, 50, 882, 837, 838};
    for (int token : tokens) {
        for (double bad : {std::nan(""), double{INFINITY}, -double{INFINITY}}) {
            SCOPED_TRACE(std::to_string(token) + " " + std::to_string(bad));
            Token(token, bad);
            Run();
            Run();
            for (sim::GaugeInstance* g : {captain, first_officer}) {
                for (const sim::ElementState& e : g->elements) {
                    // Every element's three values are checked, not only the first.
                    EXPECT_TRUE(std::isfinite(e.value) && std::isfinite(e.value2) && std::isfinite(e.value3))
                        << g->label << " element " << e.depth << ": " << e.value << " " << e.value2 << " " << e.value3;
                }
            }
            // Each bad value is cleared before the next, so only one token is bad at a time.
            Token(token, 0);
        }
    }
}

TEST_F(HsiGaugeTest, ToFromPointerTurnsRoundWhenFrom) {
    Install();
    struct Case {
        double course;
        int to_from;
        double pointer;
    };
    // With heading 0 the pointer is the course itself, turned by 180 when to/from is 2: 200 gives
    // 380, then 20.
    for (const Case c : {Case{90.0, 2, 270.0}, Case{200.0, 2, 20.0}, Case{90.0, 1, 90.0}, Case{180.0, 2, 0.0}}) {
        Token(81, 0.0);
        Token(45, c.course);
        Token(43, c.to_from);
        Run();
        EXPECT_DOUBLE_EQ(Value(captain, kToFrom), c.pointer) << c.course;
        EXPECT_DOUBLE_EQ(Value(captain, kCourse), c.course);
        EXPECT_TRUE(Shown(captain, kToFrom));
    }
    // A to/from of 0 hides the pointer.
    Token(43, 0);
    Run();
    EXPECT_FALSE(Shown(captain, kToFrom));
}

TEST_F(HsiGaugeTest, EachSourceOnBothInstrumentsWithTheAlternateSwitches) {
    Install();
    // Magnetic heading 30 and true heading 40. The receiver courses of 100 and 200 then draw at 70
    // and 170, and the GPS track of about 90 at 60.
    Token(81, 30.0);
    Token(86, 40.0);
    Token(45, 100.0);          // receiver 1 course
    Token(54, 200.0);          // receiver 2 course
    Token(838, 1.5707963);     // GPS track 90
    Token(831, 4);
    Token(31, 12.5);
    Token(35, 3.25);
    Token(32, 250.0);
    Token(36, 180.0);
    // 42 nm in metres, read back as "42.0".
    Token(835, 1852.0 * 42.0);
    Token(832, 100.0);         // 194 kt
    Token(40, -200.0);         // receivers pass their deviation unclamped
    Token(50, 60.0);
    // 10000 / 72.91 exceeds 127, so the bar stops at 127.
    Token(837, 10000.0);       // GPS cross track beyond full scale
    struct Case {
        const char* name;
        double capt, fo, altn1, altn2;
        int capt_source, fo_source;
    };
    // The last two cases show an alternate switch reading the other side's selector: the first
    // officer's instrument takes the captain's GPS, and the captain's takes the first officer's
    // INS.
    const Case cases[] = {
        {"receivers", 0, 0, 0, 0, kSourceVor1, kSourceVor2},
        {"alternates", 0, 0, 1, 1, kSourceVor2, kSourceVor1},
        {"gps on the captain's", 2, 0, 0, 0, kSourceGps, kSourceVor2},
        {"first officer follows the captain's GPS", 2, 0, 0, 1, kSourceGps, kSourceGps},
        {"captain follows the first officer's INS", 0, 1, 1, 0, kSourceIns, kSourceIns},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host->set_lvar("NAV_MODE_CAPT", c.capt);
        host->set_lvar("NAV_MODE_FO", c.fo);
        host->set_lvar("HSI_ALTN_1", c.altn1);
        host->set_lvar("HSI_ALTN_2", c.altn2);
        Run();
        EXPECT_EQ(Value(captain, kAnnunciator), c.capt_source);
        EXPECT_EQ(Value(first_officer, kAnnunciator), c.fo_source);
        for (auto [g, source] : {std::pair{captain, c.capt_source}, std::pair{first_officer, c.fo_source}}) {
            switch (source) {
                case kSourceVor1:
                    EXPECT_DOUBLE_EQ(Value(g, kCourse), 70.0);
                    EXPECT_DOUBLE_EQ(Value(g, kBar), -200.0);
                    EXPECT_EQ(Text(g, kDistanceText), "12.5");
                    EXPECT_EQ(Text(g, kSpeedText), "250");
                    break;
                case kSourceVor2:
                    EXPECT_DOUBLE_EQ(Value(g, kCourse), 170.0);
                    EXPECT_DOUBLE_EQ(Value(g, kBar), 60.0);
                    // 3.25 prints as "03.2", as snprintf would print it.
                    EXPECT_EQ(Text(g, kDistanceText), "03.2");
                    EXPECT_EQ(Text(g, kSpeedText), "180");
                    break;
                case kSourceGps:
                    EXPECT_NEAR(Value(g, kCourse), 60.0, 1e-4);
                    EXPECT_DOUBLE_EQ(Value(g, kBar), 127.0);
                    EXPECT_EQ(Text(g, kDistanceText), "42.0");
                    EXPECT_EQ(Text(g, kSpeedText), "194");
                    break;
                default:
                    // A fresh INS navigates an empty leg from the aircraft at N 0 E 0: course and distance 0.
                    EXPECT_EQ(Text(g, kDistanceText), "00.0");
                    break;
            }
            // The bar turns with the course pointer on every source.
            EXPECT_DOUBLE_EQ(E(g, kBar).value2, Value(g, kCourse));
        }
    }
}

// GPS is selected with flags 0. keep 1 holds it for the annunciator, readouts and nav flag, while
// keep 0 gives the course pointer and the tooltip receiver 1's course.
TEST_F(HsiGaugeTest, UnusableGpsShowsDotsAndFallsBackToTheReceiver) {
    Install();
    Token(81, 0.0);
    Token(45, 100.0);
    Token(838, 1.0);
    Token(831, 0);
    Token(49, 1);
    Token(835, 5000.0);
    Token(832, 100.0);
    host->set_lvar("NAV_MODE_CAPT", 2);
    Run();
    EXPECT_EQ(Value(captain, kAnnunciator), kSourceGps);
    EXPECT_EQ(Text(captain, kDistanceText), "....");
    EXPECT_EQ(Text(captain, kSpeedText), "....");
    EXPECT_DOUBLE_EQ(Value(captain, kCourse), 100.0);
    EXPECT_DOUBLE_EQ(E(captain, kBar).value2, 100.0);
    EXPECT_TRUE(Shown(captain, kNavFlag));
    // The bug token is unset here, so the tooltip's heading is 0.
    EXPECT_EQ(Tooltip(captain), "Horizontal Situation Indicator (VOR/ILS 1 course 100\xB0, Heading 0\xB0)");
}

TEST_F(HsiGaugeTest, FlagsFollowPowerAndTheSelectedSource) {
    Install();
    struct Case {
        const char* name;
        double power, nav1, gs1, nav2, gs2, gps;
        double mode;
        bool gs_flag, nav_flag;
    };
    // "no signal" sets receiver 2 and GPS valid as well, showing that the captain's flags, with
    // selector 0, read only receiver 1.
    const Case cases[] = {
        {"ILS 1 received", 1, 1, 1, 0, 0, 0, 0, false, false},
        {"no power", 0, 1, 1, 1, 1, 4, 0, true, true},
        {"glideslope not quite valid", 1, 1, 0.5, 0, 0, 0, 0, true, false},
        {"no signal", 1, 0, 0, 1, 1, 4, 0, true, true},
        {"GPS valid", 1, 0, 1, 0, 0, 4, 2, true, false},
        {"GPS kept while invalid", 1, 1, 1, 0, 0, 0, 2, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Token(755, c.power);
        Token(49, c.nav1);
        Token(44, c.gs1);
        Token(58, c.nav2);
        Token(53, c.gs2);
        Token(831, c.gps);
        host->set_lvar("NAV_MODE_CAPT", c.mode);
        Run();
        EXPECT_EQ(Shown(captain, kGlideslopeFlag), c.gs_flag);
        EXPECT_EQ(Shown(captain, kNavFlag), c.nav_flag);
    }
    // The first officer's instrument reads receiver 2.
    Token(755, 1);
    Token(58, 1);
    Token(53, 1);
    Token(49, 0);
    Token(44, 0);
    Run();
    EXPECT_FALSE(Shown(first_officer, kGlideslopeFlag));
    EXPECT_FALSE(Shown(first_officer, kNavFlag));
    EXPECT_TRUE(Shown(captain, kNavFlag));
}

TEST_F(HsiGaugeTest, LightingComesAndGoesAndEveryElementGetsItsUnlitFlagsBack) {
    Install();
    // Keeps the to/from pointer shown throughout, so its hidden bit is the same at recording and
    // at the final check.
    Token(43, 1);
    Run();
    std::uint32_t unlit[17];
    // The flags after one unlit frame are the baseline the end of the test must return to.
    for (int n = 0; n < 17; ++n) unlit[n] = Flags(captain, n);
    EXPECT_FALSE(Shown(captain, kLitIndex));

    // INS_LITE by day does nothing; at night it lights the instrument.
    host->set_lvar("INS_LITE", 1);
    // Time-of-day enum 1 keeps the instrument dark even with INS_LITE set.
    host->set_time_of_day_enum(1);
    Run();
    EXPECT_FALSE(Shown(captain, kLitIndex));
    host->set_time_of_day_enum(3);
    Run();
    EXPECT_TRUE(Shown(captain, kLitIndex));
    EXPECT_TRUE(Shown(captain, kLitBackground));
    EXPECT_FALSE(Shown(captain, kCard));
    EXPECT_TRUE(Shown(captain, kLitCard));
    for (int n = 4; n <= 15; ++n) {
        // The lit frame must have given elements 4 to 15 this pattern in their lighting bits.
        EXPECT_EQ(Flags(captain, n) & 0x80004000u, 0x4000u) << n;
    }
    // The lit background keeps its installed bits and only loses the hidden one.
    EXPECT_EQ(Flags(captain, kLitBackground), 0x00006003u);
    // The first officer's instrument is lit too: both read the same switch.
    EXPECT_TRUE(Shown(first_officer, kLitIndex));

    // Two lit periods, then off: every element is back where it was, the lit background with its 0x4000.
    host->set_lvar("INS_LITE", 0);
    Run();
    host->set_lvar("INS_LITE", 1);
    Run();
    Run();
    host->set_lvar("INS_LITE", 0);
    Run();
    // Repeated switching leaves every element's flags exactly as first recorded, hidden bits
    // included.
    for (int n = 0; n < 17; ++n) EXPECT_EQ(Flags(captain, n), unlit[n]) << n;
    EXPECT_EQ(Flags(captain, kLitBackground), 0x40006003u);
    host->set_lvar("INS_LITE", 1);
    Run();
    // Lighting again after the restore behaves as it did the first time.
    EXPECT_EQ(Flags(captain, kLitBackground), 0x00006003u);
}

TEST_F(HsiGaugeTest, TooltipNamesTheSourceCourseAndBug) {
    Install();
    Token(45, 90.0);
    // Receiver 2's course of 270.7 shows as 270. The GPS track of 3 rad is 171.89 degrees and
    // shows as 171.
    Token(54, 270.7);
    Token(107, 95.0);
    Token(838, 3.0);
    Token(831, 4);
    Run();
    EXPECT_EQ(Tooltip(captain), "Horizontal Situation Indicator (VOR/ILS 1 course 90\xB0, Heading 95\xB0)");
    EXPECT_EQ(Tooltip(first_officer), "Horizontal Situation Indicator (VOR/ILS 2 course 270\xB0, Heading 95\xB0)");
    host->set_lvar("NAV_MODE_FO", 2);
    // No Run is needed here: the tooltip callbacks read the selectors through CalcInteger when
    // they are asked.
    EXPECT_EQ(Tooltip(first_officer), "Horizontal Situation Indicator (GPS course 171\xB0, Heading 95\xB0)");
    // A selector value the panel should never write still names a source.
    host->set_lvar("NAV_MODE_CAPT", 7);
    Run();
    EXPECT_EQ(Tooltip(captain), "Horizontal Situation Indicator (VOR/ILS 1 course 90\xB0, Heading 95\xB0)");
    EXPECT_EQ(Value(captain, kAnnunciator), kSourceVor1);
}

TEST_F(HsiGaugeTest, InsSourceShowsTheInsLeg) {
    // Leg 0 to 1: from N 47 30.5 W 122 18.3 to 30 nm east of it.
    write_file("qz730data.ins",
               "1 0 1\n47.508333\n-122.305000\n47.508333\n-121.566000\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n");
    host->aircraft().set("PLANE LATITUDE", 0, "degrees", 47.508333);
    host->aircraft().set("PLANE LONGITUDE", 0, "degrees", -122.305);
    Install();
    host->set_lvar("NAV_MODE_CAPT", 1);
    Token(81, 70.0);
    Token(86, 88.0);
    Token(82, 18.0);
    for (int i = 0; i < 5; ++i) Run();
    EXPECT_EQ(Value(captain, kAnnunciator), kSourceIns);
    // About 30 nm east along the parallel gives "30.1".
    EXPECT_EQ(Text(captain, kDistanceText), "30.1");
    // The desired track is a little under 90 true; the course needle turns from the true heading.
    EXPECT_NEAR(Value(captain, kCourse), 1.7, 0.3);
    EXPECT_EQ(Text(captain, kSpeedText), "....");  // standing still
    EXPECT_FALSE(Shown(captain, kNavFlag));
    // The tooltip course is the desired track less the variation of 18, about 71. The unset bug
    // gives "Heading 0".
    EXPECT_EQ(Tooltip(captain), "Horizontal Situation Indicator (INS course 71\xB0, Heading 0\xB0)");
    // The first officer's stays on receiver 2.
    EXPECT_EQ(Value(first_officer, kAnnunciator), kSourceVor2);
}

}  // namespace
}  // namespace qz730
