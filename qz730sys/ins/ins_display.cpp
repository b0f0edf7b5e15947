#include "qz730sys/ins/ins_display.h"

#include <cmath>

namespace qz730 {

namespace {

constexpr int kTickBlinkCycle = 8;
constexpr int kTickBlinkShown = 4;   // shown from the fourth tick of every eight
constexpr double kSettleTicks = 18;  // the display follows the selector once the host has run a second

// The wind readouts are valid only in flight within the air data's range.
constexpr double kWindMinTasKt = 115.0;
constexpr double kWindMaxTasKt = 606.0;
constexpr double kWindMinGroundSpeedKt = 75.0;

// The whole part of a value toward zero, when it has one a digit can come from.
bool WholeOf(double v, long long& out) {
    if (!(std::fabs(v) < 1.0e15)) return false;
    out = static_cast<long long>(v);
    return true;
}

// A value from the tables, or blank when it is no glyph (a negative or broken number).
int Glyph(long long v) { return v >= kGlyphBlank && v <= kGlyphRight ? static_cast<int>(v) : kGlyphBlank; }

// The digit of v at a place (1, 10, 100 ...).
int DigitAt(double v, long long place) {
    long long w = 0;
    if (!WholeOf(v, w)) return kGlyphBlank;
    return Glyph((w / place) % 10);
}

// The same digit, blank while the value is below the place (no leading zeros).
int DigitOrBlank(double v, long long place) {
    if (!(v >= static_cast<double>(place))) return kGlyphBlank;
    return DigitAt(v, place);
}

// Tenths of an angle: (int)((t - (int)t) x 10).
int TenthsOf(double v) {
    long long w = 0;
    if (!WholeOf(v, w)) return kGlyphBlank;
    long long tenths = 0;
    if (!WholeOf((v - static_cast<double>(w)) * 10.0, tenths)) return kGlyphBlank;
    return Glyph(tenths);
}

double Limit(double v, double most) { return v > most ? most : v; }

int LeftRight(double v) {
    if (v < 0.0) return kGlyphRight;
    if (v > 0.0) return kGlyphLeft;
    return 0;
}

int TickPhase(double tick) {
    long long t = 0;
    if (!WholeOf(tick, t)) return 0;
    return static_cast<int>(t % kTickBlinkCycle);
}

bool WindValid(const InsState& ins) {
    return ins.TrueAirspeedKt >= kWindMinTasKt && ins.TrueAirspeedKt <= kWindMaxTasKt && ins.InsGroundSpeed >= kWindMinGroundSpeedKt &&
           ins.NavState != 0;
}

bool LatitudeEntry(const InsState& ins) { return ins.DisplayMode == kEntryMode && ins.EntryCount <= 6; }
bool LongitudeEntry(const InsState& ins) { return ins.DisplayMode == kEntryMode && ins.EntryCount >= 7; }

int Entry(const InsState& ins, int slot) {
    return slot >= 0 && slot < kEntryBufferSize ? Glyph(ins.EntryBuffer[static_cast<std::size_t>(slot)]) : kGlyphBlank;
}

// A keyed or loaded coordinate is a whole number of tenths of an arc minute, but a tenth in host units is
// no exact binary fraction, the keypad's nudge lowers a south latitude, and a west longitude is folded back
// from 360: such a value lands a hair below its tenth, where truncating would read the tenth before (a keyed
// S 09 59.4 as 59.3, W 030 00.0 as 029 59.9). A value within this much of a whole tenth reads as that
// tenth. It is about 0.02 mm on the ground, far below anything the readout or the navigation tells apart,
// and far above the arithmetic's error on a keyed value (a few billionths of a tenth).
constexpr double kTenthSnap = 1.0e-6;  // tenths of an arc minute

// Whole degrees and tenths of an arc minute (0..599) of an angle of 0 or more, truncated as the readouts
// truncate.
bool DegreesAndTenths(double degrees, long long& whole, long long& tenths) {
    if (!WholeOf(degrees, whole)) return false;
    const double t = (degrees - static_cast<double>(whole)) * 600.0;
    if (!WholeOf(t, tenths)) return false;
    if (t - static_cast<double>(tenths) >= 1.0 - kTenthSnap) ++tenths;
    // A whole degree reached (the product of a fraction a hair below 1 can round up to 600 itself).
    if (tenths >= 600) {
        tenths = 0;
        ++whole;
    }
    return true;
}

// DD MM.M of a latitude in metres.
int LatitudeDigit(double latitude, int i) {
    long long whole = 0;
    long long tenths = 0;
    if (!DegreesAndTenths(std::fabs(latitude) / kLatitudeMetresPerDegree, whole, tenths)) return kGlyphBlank;
    switch (i) {
        case 0: return Glyph(whole / 10 % 10);
        case 1: return Glyph(whole % 10);
        case 2: return Glyph(tenths / 100);
        case 3: return Glyph(tenths / 10 % 10);
        case 4: return Glyph(tenths % 10);
        default: return kGlyphBlank;
    }
}

// DDD MM.M of a longitude in host units, west longitudes folded back from 360.
int LongitudeDigit(double longitude, int i) {
    double c = std::fabs(longitude) / kLongitudeUnitsPerDegree;
    if (c > 180.0) c = 360.0 - c;
    long long whole = 0;
    long long tenths = 0;
    if (!DegreesAndTenths(c, whole, tenths)) return kGlyphBlank;
    switch (i) {
        case 0: return Glyph(whole / 100);
        case 1: return Glyph(whole / 10 % 10);
        case 2: return Glyph(whole % 10);
        case 3: return Glyph(tenths / 100);
        case 4: return Glyph(tenths / 10 % 10);
        case 5: return Glyph(tenths % 10);
        default: return kGlyphBlank;
    }
}

// The keyed digits right-aligned with zeros in front.
int LatitudeEntryDigit(const InsState& ins, int i) {
    const int n = ins.EntryCount;
    // L1 needs 6 slots filled, L2 5 ... L5 2.
    const int needed = 6 - i;
    return n >= needed ? Entry(ins, n - 5 + i) : 0;
}

int LongitudeEntryDigit(const InsState& ins, int i) {
    const int n = ins.EntryCount;
    // R1 needs 13, R2 12 ... R6 8.
    const int needed = 13 - i;
    return n >= needed ? Entry(ins, n - 6 + i) : 0;
}

// An angle as hundreds, tens, units and tenths (digits 1..4 of the left display).
int AngleDigit(double t, int i) {
    switch (i) {
        case 1: return DigitAt(t, 100);
        case 2: return DigitAt(t, 10);
        case 3: return DigitAt(t, 1);
        case 4: return TenthsOf(t);
        default: return kGlyphBlank;
    }
}

int PositionLamp(const InsState& ins) {
    const double latitude = DisplayedPosition(ins).latitude;
    if (ins.Selector == kSelectWpt) {
        const double degrees = latitude / kLatitudeMetresPerDegree;
        if (degrees < -0.000001) return kLampSouthWest;
        if (degrees > 0.000001) return kLampNorthEast;
        return kLampDark;
    }
    if (latitude < -0.001) return kLampSouthWest;
    if (latitude > 0.001) return kLampNorthEast;
    return kLampDark;
}

int PositionEastWest(const InsState& ins) {
    const double c = DisplayedPosition(ins).longitude / kLongitudeUnitsPerDegree;
    if (c < -0.00001 || c > 180.00001) return kLampSouthWest;
    if (c > 0.00001 && c < 179.99999) return kLampNorthEast;
    return kLampDark;
}

bool LegBlinks(const InsState& ins, int k) {
    if (k >= kTickBlinkShown) return false;
    const Position& from = WaypointAt(ins, ins.FromWpt);
    const Position& to = WaypointAt(ins, ins.ToWpt);
    // Any single zero coordinate blinks, though only both make a point empty.
    return from.latitude == 0.0 || from.longitude == 0.0 || to.latitude == 0.0 || to.longitude == 0.0;
}

}  // namespace

Position DisplayedPosition(const InsState& ins) {
    if (ins.Selector == kSelectWpt) {
        if (ins.HoldActive != 0) return Position{HeldLatitudeAligned(ins), HeldLongitudeAligned(ins)};
        return WaypointAt(ins, ins.WptSelect);
    }
    Position p;
    if (ins.PosEntryPending == 2) {
        p.latitude = ins.EnteredPosition.latitude;
    } else if (ins.NavState == 0) {
        p.latitude = ins.Waypoint[0].latitude;
    } else {
        p.latitude = ins.HoldActive != 0 ? HeldLatitudeSelected(ins) : InsPosition(ins).latitude;
    }
    if (ins.PosEntryPending == 1) {
        p.longitude = ins.EnteredPosition.longitude;
    } else if (ins.NavState == 0) {
        p.longitude = ins.Waypoint[0].longitude;
    } else {
        p.longitude = ins.HoldActive != 0 ? HeldLongitudeSelected(ins) : InsPosition(ins).longitude;
    }
    return p;
}

int LeftDigit(const InsState& ins, int i) {
    if (i < 0 || i >= kLeftDigits) return kGlyphBlank;
    if (ins.TestState > 0) return kGlyphTest;
    const bool hold = ins.HoldActive != 0;
    switch (ins.DisplayMode) {
        case kSelectPos:
        case kSelectWpt:
            return LatitudeDigit(DisplayedPosition(ins).latitude, i);
        case kEntryMode:
            return LatitudeEntry(ins) ? LatitudeEntryDigit(ins, i) : LatitudeDigit(DisplayedPosition(ins).latitude, i);
        case kSelectTkGs:
            return hold ? kGlyphBlank : AngleDigit(ins.InsTrack, i);
        case kSelectHdgDa:
            return AngleDigit(ins.InsHeading, i);
        case kSelectDisTime: {
            const double d = Limit(ins.DistanceDisplay, 9999.0);
            switch (i) {
                case 1: return DigitOrBlank(d, 1000);
                case 2: return DigitOrBlank(d, 100);
                case 3: return DigitOrBlank(d, 10);
                case 4: return DigitAt(d, 1);
                default: return kGlyphBlank;
            }
        }
        case kSelectWind: {
            if (hold) return kGlyphBlank;
            const double w = Limit(WindValid(ins) ? ins.WindDirection + 0.5 : 0.0, 999.0);
            switch (i) {
                case 2: return DigitOrBlank(w, 100);
                case 3: return DigitOrBlank(w, 10);
                case 4: return DigitAt(w, 1);
                default: return kGlyphBlank;
            }
        }
        case kSelectXtkTke: {
            const double x = Limit(std::fabs(ins.CrossTrack) + 0.05, 999.9);
            switch (i) {
                case 0: return DigitOrBlank(x, 100);
                case 1: return DigitOrBlank(x, 10);
                case 2: return DigitAt(x, 1);
                case 3: return DigitAt(x * 10.0, 1);
                case 4: return LeftRight(ins.CrossTrack);
                default: return kGlyphBlank;
            }
        }
        case kSelectDstrkSts: {
            if (hold) {
                static constexpr int kHeld[kLeftDigits] = {1, kGlyphBlank, kGlyphBlank, 1, 7};
                return kHeld[i];
            }
            return AngleDigit(ins.DesiredTrack, i);
        }
        default:
            return kGlyphBlank;
    }
}

int RightDigit(const InsState& ins, int i, double wind_speed) {
    if (i < 0 || i >= kRightDigits) return kGlyphBlank;
    if (ins.TestState > 0) return kGlyphTest;
    const bool hold = ins.HoldActive != 0;
    switch (ins.DisplayMode) {
        case kSelectPos:
        case kSelectWpt:
            return LongitudeDigit(DisplayedPosition(ins).longitude, i);
        case kEntryMode:
            return LongitudeEntry(ins) ? LongitudeEntryDigit(ins, i) : LongitudeDigit(DisplayedPosition(ins).longitude, i);
        case kSelectTkGs: {
            const double g = hold ? std::fabs(ins.GsRate) : ins.InsGroundSpeed;
            switch (i) {
                case 3: return DigitAt(g, 100);
                case 4: return DigitAt(g, 10);
                case 5: return DigitAt(g, 1);
                default: return kGlyphBlank;
            }
        }
        case kSelectHdgDa:
        case kSelectXtkTke: {
            const double angle = ins.DisplayMode == kSelectHdgDa ? ins.DriftAngle : ins.TrackAngleError;
            const double v = std::fabs(angle) + 0.5;
            switch (i) {
                case 3: return DigitOrBlank(v, 10);
                case 4: return v == 0.0 ? kGlyphBlank : DigitAt(v, 1);
                case 5: return LeftRight(angle);
                default: return kGlyphBlank;
            }
        }
        case kSelectDisTime: {
            const double m = Limit(ins.TimeToGo, 999.9);
            switch (i) {
                case 2: return DigitAt(m, 100);
                case 3: return DigitAt(m, 10);
                case 4: return DigitAt(m, 1);
                case 5: return DigitAt(Limit(ins.TimeToGo * 10.0, 9999.0), 1);
                default: return kGlyphBlank;
            }
        }
        case kSelectWind: {
            const double s = Limit(hold ? std::fabs(ins.HeadwindComponent) : (WindValid(ins) ? wind_speed + 0.5 : 0.0), 999.0);
            switch (i) {
                case 3: return DigitOrBlank(s, 100);
                case 4: return DigitOrBlank(s, 10);
                case 5: return DigitAt(s, 1);
                default: return kGlyphBlank;
            }
        }
        case kSelectDstrkSts: {
            if (ins.RevertArmed != 0) return i == 5 ? 1 : 0;
            switch (i) {
                case 0: return ins.NavState != 0 ? 1 : 0;
                case 1:
                case 2:
                    if (ins.CodeGroup < 1) return kGlyphBlank;
                    if (ins.TestState == 0) return i == 1 ? 0 : Glyph(ins.CodeGroup);
                    if (ins.TestState == -1) return i == 1 ? Glyph(ins.CodeNumber / 10 % 10) : Glyph(ins.CodeNumber % 10);
                    return kGlyphBlank;
                case 3: return kGlyphBlank;
                case 4: {
                    long long status = 0;
                    if (!WholeOf(ins.AlignStatus, status)) return kGlyphBlank;
                    return Glyph(status < 9 ? status : 9);
                }
                case 5: return ins.NavState == 2 ? 4 : 5;
                default: return kGlyphBlank;
            }
        }
        default:
            return kGlyphBlank;
    }
}

int NorthSouthLamp(const InsState& ins) {
    if (ins.TestState > 0) return kLampBoth;
    const bool hold = ins.HoldActive != 0;
    switch (ins.DisplayMode) {
        case kSelectPos:
        case kSelectWpt:
            return PositionLamp(ins);
        case kEntryMode:
            if (LatitudeEntry(ins)) return ins.EntryBuffer[0] == 8 ? kLampSouthWest : kLampNorthEast;
            return PositionLamp(ins);
        case kSelectWind:
            if (hold) return ins.HeadwindComponent >= 0.0 ? kLampNorthEast : kLampSouthWest;
            return kLampDark;
        case kSelectTkGs:
            if (hold) return ins.GsRate < 0.5 ? kLampNorthEast : kLampDark;
            return kLampDark;
        default:
            return kLampDark;
    }
}

int EastWestLamp(const InsState& ins) {
    if (ins.TestState > 0) return kLampBoth;
    switch (ins.DisplayMode) {
        case kSelectPos:
        case kSelectWpt:
            return PositionEastWest(ins);
        case kEntryMode:
            if (LongitudeEntry(ins)) return ins.EntryBuffer[6] == 4 ? kLampSouthWest : kLampNorthEast;
            return PositionEastWest(ins);
        default:
            return kLampDark;
    }
}

int FromDigit(const InsState& ins, double tick) {
    if (ins.TestState > 0) return kGlyphTest;
    if (ins.LegChange > 0) return Glyph(ins.CandFrom);
    const int k = TickPhase(tick);
    if (ins.Selector == kSelectWpt) {
        const bool on_leg = ins.WptSelect == ins.FromWpt || ins.WptSelect == ins.ToWpt;
        return k < kTickBlinkShown && on_leg ? kGlyphBlank : Glyph(ins.WptSelect);
    }
    return LegBlinks(ins, k) ? kGlyphBlank : Glyph(ins.FromWpt);
}

int ToDigit(const InsState& ins, double tick) {
    if (ins.TestState > 0) return kGlyphTest;
    if (ins.LegChange > 0) return Glyph(ins.CandTo);
    if (ins.Selector == kSelectWpt) return kGlyphBlank;
    return LegBlinks(ins, TickPhase(tick)) ? kGlyphBlank : Glyph(ins.ToWpt);
}

void CduFrameStep(InsState& ins, double tick) {
    if (tick > kSettleTicks && ins.DisplayMode != kEntryMode) ins.DisplayMode = ins.Selector;
}

CduLamps CduLampStates(const InsState& ins, double power_input, double tick) {
    const bool p = CduPowered(ins, power_input);
    const int t = ins.TestState;
    const int mode = ins.DisplayMode;
    const bool hold = ins.HoldActive != 0;
    const int k = TickPhase(tick);
    CduLamps l;
    l.digits = p;
    l.degree_marks = p && (t > 0 || mode == kSelectPos || mode == kSelectWpt || mode == kEntryMode);
    l.point1 = p && !(t < 1 && (mode == kSelectDisTime || mode == kSelectWind || mode == kSelectXtkTke ||
                                (hold && (mode == kSelectTkGs || mode == kSelectDstrkSts))));
    l.point2 = p && !(t < 1 && (mode == kSelectTkGs || mode == kSelectHdgDa || mode == kSelectWind || mode == kSelectXtkTke ||
                                mode == kSelectDstrkSts));
    l.insert = p && (ins.LegChange != 0 || mode == kEntryMode || t > 0 || ins.PosEntryPending > 0);
    l.mark1 = p && (t > 0 || mode == kSelectHdgDa ||
                    (!hold && (mode == kSelectTkGs || mode == kSelectWind || mode == kSelectDstrkSts)));
    l.mark2 = p && (t > 0 || mode == kSelectHdgDa || mode == kSelectXtkTke);
    l.wpt_chg = p && (ins.LegChange != 0 || t > 0);
    l.point3 = p && (mode == kSelectXtkTke || t > 0);
    l.alert = p && (ins.AlertState == 1 || (ins.AlertState == 2 && k >= kTickBlinkShown) || t > 0);
    l.battery = !((power_input != 0.0 && t < 1 && ins.BatTestTimer <= 0.0) || ins.BatteryTicks < 1 || !KeysLive(ins));
    l.warning = p && ((ins.CodeGroup != 0 && ins.CodeGroup != 3) || t > 0);
    l.hold = p && (hold || t > 0);
    l.remote = p && t > 0;
    return l;
}

}  // namespace qz730
