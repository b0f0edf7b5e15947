#include "qz730sys/ins/ins_keypad.h"

namespace qz730 {

namespace {

// Hemisphere keys.
constexpr int kKeyNorth = 2;
constexpr int kKeyWest = 4;
constexpr int kKeyEast = 6;
constexpr int kKeySouth = 8;

// Entry buffer layout: [0] latitude hemisphere, [1..5] latitude digits, [6] longitude hemisphere,
// [7..12] longitude digits. EntryCount is the next slot.
constexpr int kLatitudeHemisphere = 0;
constexpr int kLatitudeFull = 6;
constexpr int kLongitudeHemisphere = 6;
constexpr int kLongitudeFirst = 7;
constexpr int kLongitudeFull = 13;

// Further position updates are refused once the offsets drift apart by more than 3 arc minutes.
constexpr double kUpdateOffsetLimitSquared = 9.0;
constexpr double kEntryDistanceLimitNm = 3.0;

int Slot(const InsState& ins, int i) {
    return i >= 0 && i < kEntryBufferSize ? ins.EntryBuffer[static_cast<std::size_t>(i)] : 0;
}

bool IsLatitudeEntry(const InsState& ins) { return ins.EntryCount <= kLatitudeFull; }

// Right-aligns the keyed digits: the last digit keyed is the tenths of a minute, missing leading digits are
// zeros. Copying from the highest slot downward never overwrites a digit still to be read.
void RightAlignLatitude(InsState& ins) {
    const int n = ins.EntryCount;
    if (n >= kLatitudeFull) return;
    for (int i = 5; i >= 1; --i) ins.EntryBuffer[static_cast<std::size_t>(i)] = i + n > 6 ? Slot(ins, i + n - 6) : 0;
}

void RightAlignLongitude(InsState& ins) {
    const int n = ins.EntryCount;
    if (n >= kLongitudeFull) return;
    for (int i = 12; i >= 7; --i) ins.EntryBuffer[static_cast<std::size_t>(i)] = i + n > 19 ? Slot(ins, i + n - 13) : 0;
}

// The aligned latitude in tenths of an arc minute, negative south.
int LatitudeTenths(const InsState& ins) {
    const int t = 6000 * Slot(ins, 1) + 600 * Slot(ins, 2) + 100 * Slot(ins, 3) + 10 * Slot(ins, 4) + Slot(ins, 5);
    return Slot(ins, kLatitudeHemisphere) == kKeySouth ? -t : t;
}

// The aligned longitude in tenths of an arc minute, west as 360 degrees less the value.
int LongitudeTenths(const InsState& ins) {
    const int t = 60000 * Slot(ins, 7) + 6000 * Slot(ins, 8) + 600 * Slot(ins, 9) + 100 * Slot(ins, 10) + 10 * Slot(ins, 11) +
                  Slot(ins, 12);
    return Slot(ins, kLongitudeHemisphere) == kKeyWest ? kTenthsPerCircle - t : t;
}

void InsertWaypoint(InsState& ins) {
    Position* slot = WaypointSlot(ins, ins.WptSelect);
    if (slot == nullptr) return;
    if (IsLatitudeEntry(ins)) {
        if (LatitudeEntryRefused(ins)) return;
        RightAlignLatitude(ins);
        slot->latitude = LatitudeTenths(ins) * kLatitudeMetresPerTenth + kWaypointNudge;
    } else {
        if (LongitudeEntryRefused(ins)) return;
        RightAlignLongitude(ins);
        slot->longitude = LongitudeTenths(ins) * kLongitudeUnitsPerTenth - kWaypointNudge;
    }
    ins.DisplayMode = ins.Selector;
}

void InsertPresentPosition(InsState& ins, HostPositionReader host_position) {
    if (IsLatitudeEntry(ins)) {
        if (!LatitudeEntryRefused(ins)) {
            RightAlignLatitude(ins);
            ins.EnteredPosition.latitude = LatitudeTenths(ins) * kLatitudeMetresPerTenth;
            ins.DisplayMode = ins.Selector;
            if (ins.PosEntryPending & 1) ins.PosEntryPending -= 1;
        }
    } else if (!LongitudeEntryRefused(ins)) {
        RightAlignLongitude(ins);
        ins.EnteredPosition.longitude = LongitudeTenths(ins) * kLongitudeUnitsPerTenth;
        ins.DisplayMode = ins.Selector;
        if (ins.PosEntryPending > 1) ins.PosEntryPending -= 2;
    }
    if (ins.PosEntryPending != 0) return;
    if (ins.MsuMode == kMsuStandby) {
        // The initial position: the INS position is the aircraft shifted onto the entered position.
        ins.AlignOffsets = OffsetSolve(host_position(), ins.EnteredPosition);
        ins.UpdateOffsets = ins.AlignOffsets;
        const double d = GreatCircleDistance(ins.EnteredPosition, ins.Waypoint[0]);
        ins.DistanceDisplay = d;
        if (d > kEntryDistanceLimitNm) RaiseCode(ins, kCodeEntryDistance);  // a warning only: the position is used
        ins.Waypoint[0].latitude = ins.EnteredPosition.latitude + kWaypointNudge;
        ins.Waypoint[0].longitude = ins.EnteredPosition.longitude - kWaypointNudge;
    } else {
        // ALIGN or NAV: HOLD was latched to start the entry; releasing it applies the update.
        ins.UpdatePending = 1;
    }
}

}  // namespace

bool LatitudeEntryRefused(const InsState& ins) {
    const int n = ins.EntryCount;
    return (n == kLatitudeFull && Slot(ins, 1) == 9) || (n > 3 && Slot(ins, n - 3) > 5);
}

bool LongitudeEntryRefused(const InsState& ins) {
    const int n = ins.EntryCount;
    return (n == kLongitudeFull && (Slot(ins, 7) > 1 || (Slot(ins, 7) == 1 && Slot(ins, 8) > 7))) || (n > 10 && Slot(ins, n - 3) > 5);
}

bool DataSelectorKey(InsState& ins, int position) {
    ins.Selector = position;
    ins.DisplayMode = position;
    if (position != kSelectDstrkSts) ins.RevertArmed = 0;
    if (position != kSelectPos) ins.PosEntryPending = 0;
    return true;
}

bool SwitchingKey(InsState& ins, int auto_switch) {
    ins.AutoSwitch = auto_switch;
    return true;
}

void ThumbwheelKey(InsState& ins, bool next) {
    if (!KeysLive(ins)) return;
    if (next) {
        ins.WptSelect = ins.WptSelect >= 9 ? 0 : ins.WptSelect + 1;
    } else {
        ins.WptSelect = ins.WptSelect == 0 || ins.WptSelect > 9 ? 9 : ins.WptSelect - 1;
    }
}

void DigitKey(InsState& ins, int k) {
    if (!KeysLive(ins) || k < 0 || k > 9) return;
    if (ins.LegChange == 1) {
        ins.CandFrom = static_cast<unsigned>(k);
        ins.LegChange = 2;
        return;
    }
    if (ins.LegChange == 2) {
        ins.CandTo = static_cast<unsigned>(k);
        ins.LegChange = 1;
        return;
    }
    if (k == 1 && ins.DisplayMode == kSelectDstrkSts && ins.NavState == 2) {
        ins.RevertArmed = 1;
        return;
    }
    if (ins.DisplayMode == kEntryMode) {
        // A full latitude stops at 6, a full longitude at 13; further digits are ignored.
        if (ins.EntryCount != kLatitudeFull && ins.EntryCount != kLongitudeFull && ins.EntryCount >= 0 &&
            ins.EntryCount < kEntryBufferSize) {
            ins.EntryBuffer[static_cast<std::size_t>(ins.EntryCount)] = k;
            ++ins.EntryCount;
        }
        return;
    }
    const bool latitude_key = k == kKeyNorth || k == kKeySouth;
    const bool longitude_key = k == kKeyWest || k == kKeyEast;
    if (!latitude_key && !longitude_key) return;
    const bool position_entry = ins.DisplayMode == kSelectPos && (ins.MsuMode == kMsuStandby || ins.HoldActive != 0);
    const bool waypoint_entry = ins.DisplayMode == kSelectWpt && ins.HoldActive == 0 && ins.WptSelect > 0;
    if (!position_entry && !waypoint_entry) return;
    ins.DisplayMode = kEntryMode;
    if (latitude_key) {
        ins.EntryBuffer[kLatitudeHemisphere] = k;
        ins.EntryCount = kLatitudeHemisphere + 1;
    } else {
        ins.EntryBuffer[kLongitudeHemisphere] = k;
        ins.EntryCount = kLongitudeFirst;
    }
    if (ins.PosEntryPending == 0 && ins.Selector == kSelectPos) ins.PosEntryPending = 3;
}

void ClearKey(InsState& ins) {
    if (!KeysLive(ins)) return;
    ins.PosEntryPending = 0;
    if (ins.LegChange > 0) {
        // The candidates fall back to the current leg at the next timer pass.
        ins.LegChange = 0;
    } else if (ins.DisplayMode == kEntryMode) {
        ins.DisplayMode = ins.Selector;
    }
}

void WptChgKey(InsState& ins) {
    if (!KeysLive(ins)) return;
    ins.PosEntryPending = 0;
    ins.DisplayMode = ins.Selector;
    if (ins.LegChange == 0) ins.LegChange = 1;
}

void HoldKey(InsState& ins) {
    if (!KeysLive(ins) || ins.DisplayMode == kEntryMode) return;
    ins.HoldActive = ins.HoldActive != 0 ? 0 : 1;
    if (ins.HoldActive != 0) {
        ins.HeldPosition = ins.TruePosition;
        return;
    }
    if (ins.UpdatePending == 0) return;
    const double da = ins.UpdateOffsets.A - ins.AlignOffsets.A;
    const double db = ins.UpdateOffsets.B - ins.AlignOffsets.B;
    if (da * da + db * db > kUpdateOffsetLimitSquared) RaiseCode(ins, kCodeUpdateOffsets);
    ins.UpdateOffsets = OffsetSolve(ins.HeldPosition, ins.EnteredPosition);
    ins.Waypoint[0] = ins.EnteredPosition;
    ins.UpdatePending = 0;
}

void InsertKey(InsState& ins, HostPositionReader host_position) {
    if (!KeysLive(ins)) return;
    if (ins.RevertArmed != 0 && ins.NavState == 2) {
        // Back to the alignment offsets, discarding the position updates.
        ins.NavState = 1;
        ins.RevertArmed = 0;
        if (HasCode(ins, kCodeUpdateOffsets)) RaiseCode(ins, InsCode{0, 0});
        return;
    }
    if (ins.LegChange > 0) {
        ins.LegChange = 0;
        ins.FromWpt = ins.CandFrom;
        ins.ToWpt = ins.CandTo;
        // A leg from waypoint 0 starts at the aircraft.
        if (ins.FromWpt == 0) ins.Waypoint[0] = host_position();
        ins.AlertState = 0;
        return;
    }
    if (ins.DisplayMode != kEntryMode) return;
    if (ins.Selector == kSelectWpt) {
        InsertWaypoint(ins);
    } else if (ins.Selector == kSelectPos) {
        InsertPresentPosition(ins, host_position);
    }
}

void TestKey(InsState& ins, bool press) {
    if (!KeysLive(ins)) return;
    if (ins.CodeGroup > 0 && press) {
        if (ins.TestState == -1) {
            ins.TestState = 0;  // acknowledge
            if (HasCode(ins, kCodeEntryDistance) || (ins.CodeGroup == 4 && ins.MsuMode == kMsuStandby)) RaiseCode(ins, InsCode{0, 0});
        } else {
            ins.TestState = -1;  // show the code number
        }
        return;
    }
    // The lamp test, while the button is held with no code pending.
    if (ins.CodeGroup == 0) ins.TestState = press ? 1 : 0;
}

}  // namespace qz730
