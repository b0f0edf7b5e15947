/*
 * Tests of the CDU key functions, each test building its own InsState and driving it by key calls
 * much as a crew would. Keys turns a string of key names into the DigitKey, InsertKey, ClearKey,
 * HoldKey and WptChgKey calls, and every INSERT it makes reads kAircraft as the host position. The
 * tests cover the coordinate checks and their right-aligned storage, waypoint and present-position
 * entry, position updates under HOLD, leg changes, the TEST button, the OFF and ATT gating, the
 * thumbwheel and how the selector ends an entry.
 */
#include "qz730sys/ins/ins_keypad.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace qz730 {
namespace {

// 47 30.0 N 122 18.0 W; west is negative in longitude units.
constexpr Position kAircraft{47.5 * kLatitudeMetresPerDegree, -122.3 * kLongitudeUnitsPerDegree};

// Keys by their CDU names: digits, N S E W, INSERT, CLEAR, HOLD, WPTCHG.
void Keys(InsState& ins, const std::string& keys) {
    // Keys are split on whitespace, so each must stand alone; an unknown word records a failure
    // and the words after it still run.
    std::istringstream words(keys);
    std::string k;
    while (words >> k) {
        if (k == "N") DigitKey(ins, 2);
        else if (k == "S") DigitKey(ins, 8);
        else if (k == "W") DigitKey(ins, 4);
        else if (k == "E") DigitKey(ins, 6);
        else if (k == "INSERT") InsertKey(ins, [] { return kAircraft; });
        else if (k == "CLEAR") ClearKey(ins);
        else if (k == "HOLD") HoldKey(ins);
        else if (k == "WPTCHG") WptChgKey(ins);
        else if (k.size() == 1 && k[0] >= '0' && k[0] <= '9') DigitKey(ins, k[0] - '0');
        else ADD_FAILURE() << "no key " << k;
    }
}

// Takes off the 1e-7 that stored waypoint latitudes carry before dividing, so a keyed 47 30.5 N
// reads 47*600 + 30*10 + 5 = 28505.
double LatitudeTenths(const Position& p) { return (p.latitude - 1e-7) / kLatitudeMetresPerTenth; }

struct KeyingCase {
    const char* keys;
    bool accepted;
    bool latitude;
    // Ignored for refused cases.
    double tenths;  // the stored coordinate in tenths of an arc minute
};

TEST(InsKeypad, WaypointCoordinatesAreCheckedAndRightAligned) {
    // Digits are right-aligned: the last is tenths, the two before it minutes, the rest degrees; a
    // latitude keeps five digits and a longitude six. West is stored as 216000 (360 degrees in
    // tenths) less the keyed value: 122 18.3 W is 122*600 + 183 = 73383, stored as 216000 - 73383.
    const KeyingCase cases[] = {
        {"N 4 7 3 0 5 INSERT", true, true, 28505},         // 47 30.5 N
        {"N 5 INSERT", true, true, 5},                     // 0 00.5 N: the last digit is the tenths
        {"S 3 3 5 INSERT", true, true, -335},              // 0 33.5 S
        {"N 9 0 0 0 0 INSERT", false, true, 0},            // 90 degrees
        {"N 8 9 5 9 9 INSERT", true, true, 53999},         // 89 59.9 N
        {"N 4 7 6 0 0 INSERT", false, true, 0},            // 60 minutes
        {"N 6 0 0 INSERT", false, true, 0},                // 60.0 minutes in three digits
        {"S 1 2 3 4 5 6 INSERT", true, true, -7545},       // a sixth digit is ignored: 12 34.5 S
        {"E 1 8 0 0 0 0 INSERT", false, false, 0},         // 180 degrees
        {"E 1 9 5 0 0 0 INSERT", false, false, 0},
        {"E 2 0 0 0 0 0 INSERT", false, false, 0},
        {"E 1 7 9 5 9 9 INSERT", true, false, 107999},     // 179 59.9 E
        {"W 6 0 0 INSERT", true, false, 216000 - 600},     // 0 60.0 W: tens of minutes checked from four digits
        {"W 1 6 0 0 INSERT", false, false, 0},           // 1 60.0: tens of minutes 6
        {"W 1 2 2 1 8 3 INSERT", true, false, 216000 - 73383},
        {"E 1 2 3 4 5 6 7 INSERT", true, false, 74256},    // a seventh digit is ignored: 123 45.6 E
        {"E 0 INSERT", true, false, 0},
    };
    for (const KeyingCase& c : cases) {
        InsState ins;
        DataSelectorKey(ins, kSelectWpt);
        // Set directly so that every case writes Waypoint[4].
        ins.WptSelect = 4;
        Keys(ins, c.keys);
        const Position& w = ins.Waypoint[4];
        if (!c.accepted) {
            EXPECT_EQ(ins.DisplayMode, kEntryMode) << c.keys << ": a refused entry stays on the display";
            EXPECT_TRUE(IsEmpty(w)) << c.keys;
            continue;
        }
        EXPECT_EQ(ins.DisplayMode, kSelectWpt) << c.keys;
        if (c.latitude) {
            EXPECT_NEAR(LatitudeTenths(w), c.tenths, 1e-9) << c.keys;
            // Exact equality pins the storing rule: tenths times the unit, plus 1e-7 for latitude
            // and minus 1e-7 for longitude.
            EXPECT_EQ(w.latitude, c.tenths * kLatitudeMetresPerTenth + 1e-7) << c.keys;
            EXPECT_EQ(w.longitude, 0.0) << c.keys;
        } else {
            EXPECT_EQ(w.longitude, c.tenths * kLongitudeUnitsPerTenth - 1e-7) << c.keys;
            EXPECT_EQ(w.latitude, 0.0) << c.keys;
        }
    }
}

TEST(InsKeypad, APointKeyedAt0Degrees0IsNotEmpty) {
    InsState ins;
    DataSelectorKey(ins, kSelectWpt);
    // Waypoint[1] is the default thumbwheel position; keyed at 0 and 0 it holds 1e-7 and -1e-7 by
    // the storing rule, and IsEmpty must not take it for an empty point.
    Keys(ins, "N 0 INSERT E 0 INSERT");
    EXPECT_FALSE(IsEmpty(ins.Waypoint[1]));
}

TEST(InsKeypad, WaypointEntryNeedsWptAPointAbove0AndNoHold) {
    InsState ins;
    DataSelectorKey(ins, kSelectWpt);
    ins.WptSelect = 0;
    Keys(ins, "N");
    EXPECT_EQ(ins.DisplayMode, kSelectWpt);
    ins.WptSelect = 2;
    ins.HoldActive = 1;
    Keys(ins, "N");
    EXPECT_EQ(ins.DisplayMode, kSelectWpt);
    ins.HoldActive = 0;
    Keys(ins, "1 N 4");  // a digit before the hemisphere does nothing
    EXPECT_EQ(ins.DisplayMode, kEntryMode);
    // The hemisphere key counts with the digits: N and 4 make 2, the leading 1 having been
    // dropped.
    EXPECT_EQ(ins.EntryCount, 2);
    // The thumbwheel may move during the entry: INSERT writes the point selected then.
    ThumbwheelKey(ins, true);
    Keys(ins, "INSERT");
    EXPECT_EQ(LatitudeTenths(ins.Waypoint[3]), 4);
    EXPECT_TRUE(IsEmpty(ins.Waypoint[2]));
    // CLEAR abandons an entry.
    Keys(ins, "S 1 CLEAR");
    EXPECT_EQ(ins.DisplayMode, kSelectWpt);
    EXPECT_EQ(LatitudeTenths(ins.Waypoint[3]), 4);
}

TEST(InsKeypad, ThePresentPositionInStandbySetsTheOffsetsAndWaypoint0) {
    InsState ins;
    ins.MsuMode = kMsuStandby;
    DataSelectorKey(ins, kSelectPos);
    Keys(ins, "N 4 7 3 0 5");
    // 3 while nothing of the position is inserted; INSERT of the latitude leaves 2, of both halves
    // 0.
    EXPECT_EQ(ins.PosEntryPending, 3);
    Keys(ins, "INSERT");
    EXPECT_EQ(ins.PosEntryPending, 2);
    EXPECT_EQ(ins.EnteredPosition.latitude, 28505 * kLatitudeMetresPerTenth);
    EXPECT_TRUE(IsEmpty(ins.Waypoint[0]));
    Keys(ins, "W 1 2 2 1 8 3 INSERT");
    EXPECT_EQ(ins.PosEntryPending, 0);
    EXPECT_EQ(ins.EnteredPosition.longitude, (216000 - 73383) * kLongitudeUnitsPerTenth);
    // Waypoint 0 gets the same small offsets as a keyed waypoint, while EnteredPosition itself
    // carries none.
    EXPECT_EQ(ins.Waypoint[0].latitude, ins.EnteredPosition.latitude + 1e-7);
    EXPECT_EQ(ins.Waypoint[0].longitude, ins.EnteredPosition.longitude - 1e-7);
    // The INS position is now the aircraft shifted onto the entered position.
    const OffsetPair expected = OffsetSolve(kAircraft, ins.EnteredPosition);
    EXPECT_EQ(ins.AlignOffsets.A, expected.A);
    EXPECT_EQ(ins.UpdateOffsets.B, expected.B);
    // Stored waypoint 0 was empty, far from it: code 6-41 as a warning.
    EXPECT_TRUE(HasCode(ins, kCodeEntryDistance));
    EXPECT_GT(ins.DistanceDisplay, 3.0);

    // Entered again close to the stored point: no code; the halves may come in either order.
    InsState again = ins;
    // Resets the copy's code so the later CodeGroup check sees only what the second entry raises.
    RaiseCode(again, InsCode{0, 0});
    // Each half is 0.1 arc minute from the stored waypoint 0, longitude first.
    Keys(again, "W 1 2 2 1 8 4 INSERT N 4 7 3 0 6 INSERT");
    EXPECT_EQ(again.CodeGroup, 0);
    EXPECT_LT(again.DistanceDisplay, 3.0);
}

TEST(InsKeypad, APositionUpdateUnderHoldAppliesWhenHoldIsReleased) {
    InsState ins;
    ins.MsuMode = kMsuNav;
    ins.TruePosition = kAircraft;
    DataSelectorKey(ins, kSelectPos);
    Keys(ins, "N");
    EXPECT_EQ(ins.DisplayMode, kSelectPos) << "a position entry in NAV needs HOLD";
    Keys(ins, "HOLD");
    EXPECT_EQ(ins.HeldPosition.latitude, kAircraft.latitude);
    // "W 1 2" leaves a longitude entry open, so the HOLD press that follows arrives mid-entry.
    Keys(ins, "N 4 7 3 4 0 INSERT W 1 2");
    Keys(ins, "HOLD");
    EXPECT_EQ(ins.HoldActive, 1) << "HOLD during an entry does nothing";
    Keys(ins, "2 1 8 0 INSERT");
    EXPECT_EQ(ins.UpdatePending, 1);
    EXPECT_TRUE(IsEmpty(ins.Waypoint[0]));
    Keys(ins, "HOLD");
    EXPECT_EQ(ins.HoldActive, 0);
    EXPECT_EQ(ins.UpdatePending, 0);
    EXPECT_EQ(ins.Waypoint[0].latitude, ins.EnteredPosition.latitude);
    const OffsetPair expected = OffsetSolve(kAircraft, ins.EnteredPosition);
    EXPECT_EQ(ins.UpdateOffsets.A, expected.A);
    // An update under HOLD writes only the update offsets; the alignment offsets stay at zero.
    EXPECT_EQ(ins.AlignOffsets.A, 0.0);
    EXPECT_EQ(ins.CodeGroup, 0);

    // A further update while the offsets already differ by more than 3 arc minutes raises 6-56; reverting
    // in DSTRK/STS (1, INSERT) navigates on the alignment offsets and clears it.
    Keys(ins, "HOLD N 4 7 3 0 0 INSERT W 1 2 2 1 8 0 INSERT HOLD");
    EXPECT_TRUE(HasCode(ins, kCodeUpdateOffsets));
    DataSelectorKey(ins, kSelectDstrkSts);
    Keys(ins, "1");
    EXPECT_EQ(ins.RevertArmed, 1);
    Keys(ins, "INSERT");
    // NavState 1 is what the existing comment calls navigating on the alignment offsets.
    EXPECT_EQ(ins.NavState, 1);
    EXPECT_EQ(ins.RevertArmed, 0);
    EXPECT_EQ(ins.CodeGroup, 0);
}

TEST(InsKeypad, LegChangesAreKeyedWithWptChg) {
    InsState ins;
    DataSelectorKey(ins, kSelectDisTime);
    Keys(ins, "WPTCHG 3 4");
    EXPECT_EQ(ins.LegChange, 1);
    EXPECT_EQ(ins.CandFrom, 3u);
    EXPECT_EQ(ins.CandTo, 4u);
    ins.AlertState = 2;
    // INSERT also clears a flashing alert (AlertState 2).
    Keys(ins, "INSERT");
    EXPECT_EQ(ins.FromWpt, 3u);
    EXPECT_EQ(ins.ToWpt, 4u);
    EXPECT_EQ(ins.LegChange, 0);
    EXPECT_EQ(ins.AlertState, 0);
    EXPECT_TRUE(IsEmpty(ins.Waypoint[0]));

    // A leg from waypoint 0 starts at the aircraft.
    Keys(ins, "WPTCHG 0 5 INSERT");
    EXPECT_EQ(ins.FromWpt, 0u);
    EXPECT_EQ(ins.ToWpt, 5u);
    // A leg from waypoint 0 copies the aircraft position exactly, with none of the 1e-7 offsets of
    // a keyed point.
    EXPECT_EQ(ins.Waypoint[0].latitude, kAircraft.latitude);
    EXPECT_EQ(ins.Waypoint[0].longitude, kAircraft.longitude);

    // Further digits alternate FROM and TO; CLEAR abandons the change.
    Keys(ins, "WPTCHG 1 2 6 7 8");
    EXPECT_EQ(ins.CandFrom, 8u);
    EXPECT_EQ(ins.CandTo, 7u);
    Keys(ins, "CLEAR");
    EXPECT_EQ(ins.LegChange, 0);
    EXPECT_EQ(ins.FromWpt, 0u);
}

TEST(InsKeypad, TestShowsAndAcknowledgesCodesOrTestsTheLamps) {
    InsState ins;
    TestKey(ins, true);
    EXPECT_EQ(ins.TestState, 1);
    TestKey(ins, false);
    EXPECT_EQ(ins.TestState, 0);

    // With a code present, the first press shows it (-1), release keeps it, and a second press
    // acknowledges and returns TestState to 0.
    for (int mode : {kMsuStandby, kMsuAlign}) {
        InsState coded;
        coded.MsuMode = mode;
        RaiseCode(coded, kCodeAlignPosition);
        TestKey(coded, true);
        EXPECT_EQ(coded.TestState, -1);
        TestKey(coded, false);
        EXPECT_EQ(coded.TestState, -1);
        TestKey(coded, true);
        EXPECT_EQ(coded.TestState, 0);
        // Cleared in STBY; in ALIGN the code remains.
        EXPECT_EQ(HasCode(coded, kCodeAlignPosition), mode == kMsuAlign) << mode;
    }
    InsState warned;
    RaiseCode(warned, kCodeEntryDistance);
    TestKey(warned, true);
    // A warning code goes after two presses in the default mode as well.
    TestKey(warned, true);
    EXPECT_EQ(warned.CodeGroup, 0);
}

TEST(InsKeypad, OffAndAttitudeIgnoreTheKeysButNotTheSelectorAndSwitching) {
    for (int mode : {kMsuOff, kMsuAttitude}) {
        InsState ins;
        ins.MsuMode = mode;
        Keys(ins, "WPTCHG 3 4 INSERT HOLD");
        ThumbwheelKey(ins, true);
        TestKey(ins, true);
        EXPECT_EQ(ins.LegChange, 0);
        EXPECT_EQ(ins.FromWpt, 0u);
        EXPECT_EQ(ins.HoldActive, 0);
        // 1 is the default thumbwheel position, so the thumbwheel step was ignored.
        EXPECT_EQ(ins.WptSelect, 1u);
        EXPECT_EQ(ins.TestState, 0);
        EXPECT_TRUE(DataSelectorKey(ins, kSelectWind));
        EXPECT_TRUE(SwitchingKey(ins, 0));
        EXPECT_EQ(ins.Selector, kSelectWind);
        EXPECT_EQ(ins.AutoSwitch, 0);
    }
}

TEST(InsKeypad, TheThumbwheelWrapsAndTheSelectorEndsEntries) {
    InsState ins;
    ins.WptSelect = 9;
    // 9 steps up to 0 and 0 steps down to 9.
    ThumbwheelKey(ins, true);
    EXPECT_EQ(ins.WptSelect, 0u);
    ThumbwheelKey(ins, false);
    EXPECT_EQ(ins.WptSelect, 9u);

    ins.MsuMode = kMsuStandby;
    DataSelectorKey(ins, kSelectPos);
    Keys(ins, "N 4");
    EXPECT_EQ(ins.PosEntryPending, 3);
    // Selecting POS again keeps the pending entry; any other position, as the next call shows,
    // drops it and ends the entry.
    DataSelectorKey(ins, kSelectPos);
    EXPECT_EQ(ins.PosEntryPending, 3) << "POS keeps a pending position";
    DataSelectorKey(ins, kSelectWpt);
    EXPECT_EQ(ins.PosEntryPending, 0);
    EXPECT_EQ(ins.DisplayMode, kSelectWpt);
    ins.RevertArmed = 1;
    // Only DSTRK/STS keeps an armed revert; HDG/DA clears it.
    DataSelectorKey(ins, kSelectDstrkSts);
    EXPECT_EQ(ins.RevertArmed, 1);
    DataSelectorKey(ins, kSelectHdgDa);
    EXPECT_EQ(ins.RevertArmed, 0);
}

}  // namespace
}  // namespace qz730
