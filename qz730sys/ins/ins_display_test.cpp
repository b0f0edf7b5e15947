/*
 * Tests of the CDU readouts, lamps and frame step. Most tests start from Base(), change a few
 * fields through a lambda or a loop, and compare the result with an expected row. Readouts are
 * compared as strings built by Show, so a failing case prints every glyph and both lamp frames,
 * not just the first digit that differs. The cases are worked examples of the digit arithmetic in
 * ins_display.cpp: truncation, the +0.5 and +0.05 offsets, the limits, and the blanking of leading
 * zeros. Other tests check that bad numbers still give valid glyphs and lamp frames, and when the
 * blink phase, hemisphere thresholds and settling tick change what is shown.
 */
#include "qz730sys/ins/ins_display.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "qz730sys/ins/ins_keypad.h"

namespace qz730 {
namespace {

// Short names, so the expected arrays line up like the digit strip.
constexpr int _ = kGlyphBlank;
constexpr int L = kGlyphLeft;
constexpr int R = kGlyphRight;

// Degrees to the state's units through the per-degree constants; a negative latitude is south and
// a negative longitude is west.
double Lat(double degrees) { return degrees * kLatitudeMetresPerDegree; }
double Lon(double degrees) { return degrees * kLongitudeUnitsPerDegree; }

// One frame of both LED readouts and both hemisphere lamps; the array sizes match kLeftDigits and
// kRightDigits.
struct Readout {
    std::array<int, 5> left;
    std::array<int, 6> right;
    int north_south;
    int east_west;
};

// The wind speed is used only by RightDigit, for the WIND readout when no HOLD is active.
Readout Read(const InsState& ins, double wind_speed) {
    Readout r{};
    for (int i = 0; i < 5; ++i) r.left[static_cast<std::size_t>(i)] = LeftDigit(ins, i);
    for (int i = 0; i < 6; ++i) r.right[static_cast<std::size_t>(i)] = RightDigit(ins, i, wind_speed);
    r.north_south = NorthSouthLamp(ins);
    r.east_west = EastWestLamp(ins);
    return r;
}

// For example, the POS row of Base comes out as "4 7 3 0 5 | 1 2 2 1 8 3 | 1 2".
std::string Show(const Readout& r) {
    std::string s;
    for (int v : r.left) s += std::to_string(v) + " ";
    s += "| ";
    for (int v : r.right) s += std::to_string(v) + " ";
    return s + "| " + std::to_string(r.north_south) + " " + std::to_string(r.east_west);
}

// The name tags a failure; set changes a fresh Base state before it is read.
struct ReadoutCase {
    const char* name;
    std::function<void(InsState&)> set;
    double wind_speed;
    Readout expected;
};

// A navigating INS at N 47 30.55 W 122 18.35 with zero offsets.
InsState Base() {
    InsState ins;
    ins.MsuMode = kMsuNav;
    // With NavState nonzero, DisplayedPosition takes InsPosition in POS.
    ins.NavState = 2;
    // Half a tenth of a minute beyond the digits shown, clear of rounding.
    ins.TruePosition = {28505.5 * kLatitudeMetresPerTenth, -73383.5 * kLongitudeUnitsPerTenth};
    return ins;
}

// The selector is changed through the keypad's own entry, so each case sees whatever Selector and
// DisplayMode that entry leaves.
void Select(InsState& ins, int position) { DataSelectorKey(ins, position); }

TEST(InsDisplay, ReadoutsByDataSelectorPosition) {
    const std::vector<ReadoutCase> cases{
        {"POS, the INS position", [](InsState& s) { Select(s, kSelectPos); }, 0,
         {{4, 7, 3, 0, 5}, {1, 2, 2, 1, 8, 3}, kLampNorthEast, kLampSouthWest}},
        {"POS, not navigating: waypoint 0",
         [](InsState& s) {
             Select(s, kSelectPos);
             s.NavState = 0;
             // 51.65 minutes is 516.5 tenths, which truncates to 516, so the row reads 3 3 5 1 6.
             // In the POS view the latitude is below -0.001 metres, so S lights.
             s.Waypoint[0] = {Lat(-(33 + 51.65 / 60)), Lon(151 + 12.65 / 60)};
         },
         0, {{3, 3, 5, 1, 6}, {1, 5, 1, 1, 2, 6}, kLampSouthWest, kLampNorthEast}},
        {"POS, latitude keyed, longitude pending: the entered latitude",
         [](InsState& s) {
             Select(s, kSelectPos);
             s.PosEntryPending = 2;
             // 30.25 minutes is 302.5 tenths, so the row reads 1 2 3 0 2; the longitude still
             // comes from the INS.
             s.EnteredPosition.latitude = Lat(12.5 + 0.25 / 60);
         },
         0, {{1, 2, 3, 0, 2}, {1, 2, 2, 1, 8, 3}, kLampNorthEast, kLampSouthWest}},
        {"WPT, a stored point west as 360 less",
         [](InsState& s) {
             Select(s, kSelectWpt);
             s.WptSelect = 3;
             // 1234.5 tenths is 2 degrees 3.45 minutes. The longitude is 0.85 minutes short of
             // 360, so it is folded back to 000 00.8. Because it is above 180.00001 degrees, it
             // lights W.
             s.Waypoint[3] = {1234.5 * kLatitudeMetresPerTenth, (216000 - 8.5) * kLongitudeUnitsPerTenth};
         },
         0, {{0, 2, 0, 3, 4}, {0, 0, 0, 0, 0, 8}, kLampNorthEast, kLampSouthWest}},
        {"WPT, an empty point", [](InsState& s) { Select(s, kSelectWpt); }, 0,
         {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, kLampDark, kLampDark}},
        {"TK/GS",
         [](InsState& s) {
             Select(s, kSelectTkGs);
             // 123.45 gives the hundreds, tens, units and tenths 1 2 3 4. Ground speed 456.7
             // truncates to 456 in R4 to R6.
             s.InsTrack = 123.45;
             s.InsGroundSpeed = 456.7;
         },
         0, {{_, 1, 2, 3, 4}, {_, _, _, 4, 5, 6}, kLampDark, kLampDark}},
        {"TK/GS with HOLD: the ground-speed rate",
         [](InsState& s) {
             Select(s, kSelectTkGs);
             s.HoldActive = 1;
             // In HOLD the track is blank and the absolute rate, 12.3, shows as 0 1 2. N lights
             // because the rate is below 0.5.
             s.GsRate = -12.3;
         },
         0, {{_, _, _, _, _}, {_, _, _, 0, 1, 2}, kLampNorthEast, kLampDark}},
        {"HDG/DA, drift right",
         [](InsState& s) {
             Select(s, kSelectHdgDa);
             s.InsHeading = 87.65;
             // 87.65 reads 0 8 7 6. The drift becomes 3.2 + 0.5 = 3.7: the tens are blank because
             // 3.7 is below 10, and R6 shows R because the drift is negative.
             s.DriftAngle = -3.2;
         },
         0, {{_, 0, 8, 7, 6}, {_, _, _, _, 3, R}, kLampDark, kLampDark}},
        {"HDG/DA, drift left",
         [](InsState& s) {
             Select(s, kSelectHdgDa);
             // 14.6 + 0.5 = 15.1, which shows as 1 5 with L. The heading, left at its default,
             // reads 0 0 0 0.
             s.DriftAngle = 14.6;
         },
         0, {{_, 0, 0, 0, 0}, {_, _, _, 1, 5, L}, kLampDark, kLampDark}},
        {"DIS/TIME",
         [](InsState& s) {
             Select(s, kSelectDisTime);
             s.DistanceDisplay = 1234.5;
             // 12.34 minutes gives 0 1 2 in R3 to R5, and R6 takes the units of 123.4, which is 3.
             s.TimeToGo = 12.34;
         },
         0, {{_, 1, 2, 3, 4}, {_, _, 0, 1, 2, 3}, kLampDark, kLampDark}},
        {"DIS/TIME, short and slow: 999.9",
         [](InsState& s) {
             Select(s, kSelectDisTime);
             s.DistanceDisplay = 5.9;
             // A distance of 5.9 blanks every place above the units. The time is capped at 999.9
             // and its tenths at 9999, so R3 to R6 read 9 9 9 9.
             s.TimeToGo = 100000;
         },
         0, {{_, _, _, _, 5}, {_, _, 9, 9, 9, 9}, kLampDark, kLampDark}},
        {"WIND in flight",
         [](InsState& s) {
             Select(s, kSelectWind);
             s.TrueAirspeedKt = 300;
             s.InsGroundSpeed = 280;
             // The wind is valid: 300 kt is inside 115 to 606 and 280 kt is at least 75. 45.2 +
             // 0.5 reads 4 5, and 37.4 + 0.5 reads 3 7.
             s.WindDirection = 45.2;
         },
         37.4, {{_, _, _, 4, 5}, {_, _, _, _, 3, 7}, kLampDark, kLampDark}},
        {"WIND on the ground",
         [](InsState& s) {
             Select(s, kSelectWind);
             // Below 115 kt true airspeed, direction and speed are both 0: only the units place
             // shows a digit, and it is 0.
             s.TrueAirspeedKt = 100;
             s.InsGroundSpeed = 280;
             s.WindDirection = 245.2;
         },
         37.4, {{_, _, _, _, 0}, {_, _, _, _, _, 0}, kLampDark, kLampDark}},
        {"WIND with HOLD: the headwind",
         [](InsState& s) {
             Select(s, kSelectWind);
             s.HoldActive = 1;
             // The absolute headwind component, 123.4, reads 1 2 3. N/S shows S because the
             // component is negative.
             s.HeadwindComponent = -123.4;
         },
         37.4, {{_, _, _, _, _}, {_, _, _, 1, 2, 3}, kLampSouthWest, kLampDark}},
        {"XTK/TKE, 0.02 nm left",
         [](InsState& s) {
             Select(s, kSelectXtkTke);
             // 0.02 + 0.05 = 0.07 reads 0 0 with L. The track angle error becomes 12.3 + 0.5 =
             // 12.8, which reads 1 2 with R.
             s.CrossTrack = 0.02;
             s.TrackAngleError = -12.3;
         },
         0, {{_, _, 0, 0, L}, {_, _, _, 1, 2, R}, kLampDark, kLampDark}},
        {"XTK/TKE, 123.46 nm right, on track",
         [](InsState& s) {
             Select(s, kSelectXtkTke);
             // 123.46 + 0.05 = 123.51 reads 1 2 3 5 with R. A zero error becomes 0.5, so R5 is 0,
             // and R6 is 0 because LeftRight of 0 is 0.
             s.CrossTrack = -123.46;
         },
         0, {{1, 2, 3, 5, R}, {_, _, _, _, 0, 0}, kLampDark, kLampDark}},
        {"DSTRK/STS navigating",
         [](InsState& s) {
             Select(s, kSelectDstrkSts);
             s.DesiredTrack = 270.55;
             // 270.55 reads 2 7 0 5. R1 is 1 because the INS is navigating, R5 is the truncated
             // status 0, and R6 is 4 because NavState is 2. With no code raised, R2 and R3 stay
             // blank.
             s.AlignStatus = 0.2;
         },
         0, {{_, 2, 7, 0, 5}, {1, _, _, _, 0, 4}, kLampDark, kLampDark}},
        {"DSTRK/STS in ALIGN, stopped at 6.9 with 4-45",
         [](InsState& s) {
             Select(s, kSelectDstrkSts);
             s.MsuMode = kMsuAlign;
             s.NavState = 0;
             s.AlignStatus = 6.9;
             // By the expected row, the raised code sets group 4, shown in R3 after a 0. R5
             // truncates 6.9 to 6, and R6 shows 5 because the INS is not in NavState 2.
             RaiseCode(s, kCodeAlignPosition);
         },
         0, {{_, 0, 0, 0, 0}, {0, 0, 4, _, 6, 5}, kLampDark, kLampDark}},
        {"DSTRK/STS, the code number after TEST",
         [](InsState& s) {
             Select(s, kSelectDstrkSts);
             s.NavState = 1;
             s.AlignStatus = 12.0;
             RaiseCode(s, kCodeAlignPosition);
             // With TestState -1, R2 and R3 show the code number's last two digits, 4 5, instead
             // of the group. A status of 12 is capped at 9.
             s.TestState = -1;
         },
         0, {{_, 0, 0, 0, 0}, {1, 4, 5, _, 9, 5}, kLampDark, kLampDark}},
        {"DSTRK/STS with HOLD and revert armed",
         [](InsState& s) {
             Select(s, kSelectDstrkSts);
             s.HoldActive = 1;
             // Revert armed overrides every other field: the right readout shows 0 0 0 0 0 1. The
             // left readout shows the fixed HOLD pattern.
             s.RevertArmed = 1;
         },
         0, {{1, _, _, 1, 7}, {0, 0, 0, 0, 0, 1}, kLampDark, kLampDark}},
        {"lamp test", [](InsState& s) { s.TestState = 1; }, 0, {{8, 8, 8, 8, 8}, {8, 8, 8, 8, 8, 8}, kLampBoth, kLampBoth}},
        {"latitude entry, three digits keyed",
         [](InsState& s) {
             s.MsuMode = kMsuStandby;
             Select(s, kSelectPos);
             DigitKey(s, 8);
             DigitKey(s, 4);
             // The first key, 8, is counted and selects S. With three keys, L4 and L5 read buffer
             // slots 1 and 2, and L1 to L3 pad with zeros.
             DigitKey(s, 7);
         },
         0, {{0, 0, 0, 4, 7}, {1, 2, 2, 1, 8, 3}, kLampSouthWest, kLampSouthWest}},
        {"longitude entry, one digit keyed",
         [](InsState& s) {
             s.MsuMode = kMsuStandby;
             Select(s, kSelectPos);
             DigitKey(s, 6);
             // By the expected row, these keys put the entry on the longitude side. The left falls
             // back to the INS latitude, and E lights because buffer slot 6 holds no 4.
             DigitKey(s, 1);
         },
         0, {{4, 7, 3, 0, 5}, {0, 0, 0, 0, 0, 1}, kLampNorthEast, kLampNorthEast}},
    };
    for (const ReadoutCase& c : cases) {
        InsState ins = Base();
        c.set(ins);
        const Readout got = Read(ins, c.wind_speed);
        EXPECT_EQ(Show(got), Show(c.expected)) << c.name;
    }
}

TEST(InsDisplay, EveryDigitIsAGlyphWhateverTheStateHolds) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // NaN, the infinities and 1e300 fail WholeOf's range test and blank the digit. -5 reaches
    // Glyph's range check instead.
    for (double bad : {nan, inf, -inf, 1.0e300, -1.0e300, -5.0}) {
        InsState ins = Base();
        ins.TruePosition = {bad, bad};
        ins.Waypoint[1] = {bad, bad};
        ins.EnteredPosition = {bad, bad};
        for (double* v : {&ins.InsTrack, &ins.InsHeading, &ins.DriftAngle, &ins.DistanceDisplay, &ins.TimeToGo, &ins.WindDirection,
                          &ins.CrossTrack, &ins.TrackAngleError, &ins.DesiredTrack, &ins.InsGroundSpeed, &ins.GsRate,
                          &ins.HeadwindComponent, &ins.AlignStatus, &ins.TrueAirspeedKt}) {
            *v = bad;
        }
        ins.CodeGroup = 77;
        ins.CodeNumber = -1234;
        for (int hold : {0, 1}) {
            for (int test : {0, -1}) {
                for (int mode = 0; mode <= 9; ++mode) {
                    ins.HoldActive = hold;
                    ins.TestState = test;
                    // DisplayMode runs over 0 to 9. In entry mode the selector is set to WPT, so
                    // the position falls back through the waypoint branch.
                    ins.Selector = mode == kEntryMode ? kSelectWpt : mode;
                    ins.DisplayMode = mode;
                    // 13 fills both sides of the entry, so every keyed digit slot is read from the
                    // buffer.
                    ins.EntryCount = mode == kEntryMode ? 13 : 0;
                    const Readout r = Read(ins, bad);
                    for (int v : r.left) EXPECT_TRUE(v >= -1 && v <= 13) << bad << " mode " << mode << " " << v;
                    for (int v : r.right) EXPECT_TRUE(v >= -1 && v <= 13) << bad << " mode " << mode << " " << v;
                    EXPECT_TRUE(r.north_south >= 0 && r.north_south <= 3);
                    EXPECT_TRUE(r.east_west >= 0 && r.east_west <= 3);
                    for (double tick : {bad, 3.0}) {
                        EXPECT_GE(FromDigit(ins, tick), -1);
                        EXPECT_LE(FromDigit(ins, tick), 9);
                        EXPECT_GE(ToDigit(ins, tick), -1);
                    }
                }
            }
        }
    }
}

TEST(InsDisplay, FromAndToDigitsBlinkForZeroCoordinates) {
    InsState ins = Base();
    ins.FromWpt = 2;
    ins.ToWpt = 3;
    ins.Waypoint[2] = {Lat(10.0), Lon(20.0)};
    ins.Waypoint[3] = {Lat(11.0), 0.0};  // on the prime meridian: not empty, but it blinks
    // A tick of 3 falls in the dark half of the cycle, because 3 % 8 is below 4. Ticks 4 and 12
    // both have phase 4, in the lit half.
    EXPECT_EQ(FromDigit(ins, 3.0), _);
    EXPECT_EQ(ToDigit(ins, 3.0), _);
    EXPECT_EQ(FromDigit(ins, 4.0), 2);
    EXPECT_EQ(ToDigit(ins, 12.0), 3);
    ins.Waypoint[3].longitude = Lon(21.0);
    EXPECT_EQ(FromDigit(ins, 3.0), 2);
    EXPECT_EQ(ToDigit(ins, 3.0), 3);
    // Keying a leg change shows the candidates.
    ins.LegChange = 2;
    ins.CandFrom = 7;
    ins.CandTo = 0;
    EXPECT_EQ(FromDigit(ins, 3.0), 7);
    EXPECT_EQ(ToDigit(ins, 3.0), 0);
    // In WPT the FROM digit shows the selected point, blinking when it is on the leg; TO is dark.
    ins.LegChange = 0;
    ins.Selector = kSelectWpt;
    ins.WptSelect = 3;
    // Waypoint 3 is the TO point, so it blinks; waypoint 5 is off the leg and stays lit at any
    // phase.
    EXPECT_EQ(FromDigit(ins, 1.0), _);
    EXPECT_EQ(FromDigit(ins, 5.0), 3);
    EXPECT_EQ(ToDigit(ins, 5.0), _);
    ins.WptSelect = 5;
    EXPECT_EQ(FromDigit(ins, 1.0), 5);
}

TEST(InsDisplay, HemisphereLampsFollowTheCoordinatesThresholds) {
    InsState ins = Base();
    Select(ins, kSelectWpt);
    ins.WptSelect = 1;
    // In WPT the thresholds are 0.000001 degree for latitude and 0.00001 for longitude. A
    // longitude of 179.999995 is within 0.00001 of 180, so E/W goes dark.
    const struct {
        double lat_deg, lon_deg;
        int ns, ew;
    } cases[] = {
        {0.0000005, 0.000005, kLampDark, kLampDark},
        {0.000002, 0.00002, kLampNorthEast, kLampNorthEast},
        {-0.000002, -0.00002, kLampSouthWest, kLampSouthWest},
        {10.0, 179.999995, kLampNorthEast, kLampDark},
        {10.0, 180.00002, kLampNorthEast, kLampSouthWest},
        {10.0, 359.9, kLampNorthEast, kLampSouthWest},
    };
    for (const auto& c : cases) {
        ins.Waypoint[1] = {Lat(c.lat_deg), Lon(c.lon_deg)};
        EXPECT_EQ(NorthSouthLamp(ins), c.ns) << c.lat_deg;
        EXPECT_EQ(EastWestLamp(ins), c.ew) << c.lon_deg;
    }
    // The present-position view counts metres.
    Select(ins, kSelectPos);
    ins.NavState = 0;
    // The POS view compares metres against 0.001: 0.0005 m is dark, and -0.002 m is south.
    ins.Waypoint[0] = {0.0005, Lon(1.0)};
    EXPECT_EQ(NorthSouthLamp(ins), kLampDark);
    ins.Waypoint[0].latitude = -0.002;
    EXPECT_EQ(NorthSouthLamp(ins), kLampSouthWest);
}

struct LampCase {
    const char* name;
    std::function<void(InsState&)> set;
    double power;
    double tick;
    // digits, degree marks, M1, M2, P1, P2, P3, INSERT, WPT CHG, ALRT, BAT, WARN, HOLD, REMOTE
    std::array<bool, 14> lit;
};

std::array<bool, 14> Lit(const CduLamps& l) {
    return {l.digits, l.degree_marks, l.mark1, l.mark2, l.point1, l.point2, l.point3,
            l.insert, l.wpt_chg, l.alert, l.battery, l.warning, l.hold, l.remote};
}

TEST(InsDisplay, LampsMarksAndPoints) {
    const std::vector<LampCase> cases{
        {"POS", [](InsState& s) { Select(s, kSelectPos); }, 1, 0,
         {true, true, false, false, true, true, false, false, false, false, false, false, false, false}},
        {"TK/GS", [](InsState& s) { Select(s, kSelectTkGs); }, 1, 0,
         {true, false, true, false, true, false, false, false, false, false, false, false, false, false}},
        {"TK/GS with HOLD",
         [](InsState& s) {
             Select(s, kSelectTkGs);
             s.HoldActive = 1;
         },
         1, 0, {true, false, false, false, false, false, false, false, false, false, false, false, true, false}},
        {"HDG/DA", [](InsState& s) { Select(s, kSelectHdgDa); }, 1, 0,
         {true, false, true, true, true, false, false, false, false, false, false, false, false, false}},
        {"DIS/TIME", [](InsState& s) { Select(s, kSelectDisTime); }, 1, 0,
         {true, false, false, false, false, true, false, false, false, false, false, false, false, false}},
        {"XTK/TKE, code 4-45", [](InsState& s) {
             Select(s, kSelectXtkTke);
             RaiseCode(s, kCodeAlignPosition);
         },
         1, 0, {true, false, false, true, false, false, true, false, false, false, false, true, false, false}},
        {"DSTRK/STS, a leg being keyed", [](InsState& s) {
             Select(s, kSelectDstrkSts);
             s.LegChange = 1;
         },
         1, 0, {true, false, true, false, true, false, false, true, true, false, false, false, false, false}},
        {"steady alert, battery test", [](InsState& s) {
             s.AlertState = 1;
             // A running battery test lights BAT even with the power input present.
             s.BatTestTimer = 3;
         },
         1, 0, {true, true, false, false, true, true, false, false, false, true, true, false, false, false}},
        {"flashing alert, dark phase", [](InsState& s) { s.AlertState = 2; }, 1, 3,
         {true, true, false, false, true, true, false, false, false, false, false, false, false, false}},
        {"flashing alert, lit phase", [](InsState& s) { s.AlertState = 2; }, 1, 12,
         {true, true, false, false, true, true, false, false, false, true, false, false, false, false}},
        {"on battery", [](InsState& s) { s.PosEntryPending = 1; }, 0, 0,
         {true, true, false, false, true, true, false, true, false, false, true, false, false, false}},
        {"battery exhausted", [](InsState& s) { s.BatteryTicks = 0; }, 0, 0,
         {false, false, false, false, false, false, false, false, false, false, false, false, false, false}},
        {"lamp test", [](InsState& s) { s.TestState = 1; }, 1, 0,
         {true, true, true, true, true, true, true, true, true, true, true, true, true, true}},
        {"OFF, even with the lamp test and a code", [](InsState& s) {
             // By the expected row, the OFF mode darkens everything, including the lamp test and
             // WARN.
             s.MsuMode = kMsuOff;
             s.TestState = 1;
             RaiseCode(s, kCodeAlignPosition);
         },
         0, 0, {false, false, false, false, false, false, false, false, false, false, false, false, false, false}},
        {"ATT", [](InsState& s) { s.MsuMode = kMsuAttitude; }, 1, 0,
         {false, false, false, false, false, false, false, false, false, false, false, false, false, false}},
        {"code group 3 leaves WARN dark", [](InsState& s) { RaiseCode(s, InsCode{3, 1}); }, 1, 0,
         {true, true, false, false, true, true, false, false, false, false, false, false, false, false}},
    };
    for (const LampCase& c : cases) {
        InsState ins = Base();
        c.set(ins);
        EXPECT_EQ(Lit(CduLampStates(ins, c.power, c.tick)), c.lit) << c.name;
    }
}

TEST(InsDisplay, TheDisplayReturnsToTheSelectorOnceTheHostHasRun) {
    InsState ins;
    ins.Selector = kSelectWind;
    ins.DisplayMode = kSelectPos;
    // The settle test is strictly greater than 18 ticks, so the display switches to the selector
    // at 19 but not at 18.
    CduFrameStep(ins, 18.0);
    EXPECT_EQ(ins.DisplayMode, kSelectPos);
    CduFrameStep(ins, 19.0);
    EXPECT_EQ(ins.DisplayMode, kSelectWind);
    ins.DisplayMode = kEntryMode;
    // An entry in progress keeps its mode at any tick, until the entry itself leaves it.
    CduFrameStep(ins, 100.0);
    EXPECT_EQ(ins.DisplayMode, kEntryMode);
}

}  // namespace
}  // namespace qz730
