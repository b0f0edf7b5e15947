/*
 * Holds the INS state helpers and the per-pass power and alignment step. While aircraft power or
 * battery remains, InsPowerStep does the following in order: it stores the sim rate, refreshes the
 * leg candidates, and ends rapid alignment outside ALIGN. It then starts navigation in NAV once
 * the status is below 6, decays the alignment status while the aircraft stands, and copies the
 * aircraft position while navigating. BatteryStep counts the battery down on its own, and
 * InsPowered and CduPowered read the tick count it leaves.
 */
#include "qz730sys/ins/ins_state.h"

#include <cmath>

namespace qz730 {

namespace {

// Returned by reference for out-of-range indices; it has static storage, so the reference stays
// valid.
constexpr Position kNoWaypoint{};

// Alignment.
constexpr double kNormalAlignRate = 0.000015;
constexpr int kNormalBatTestPreset = 270;
constexpr double kNavigationStatus = 6.0;      // navigation may start below this status
constexpr double kPositionCheckStatus = 7.0;   // the position check stops the alignment below this status
constexpr double kRestartStatus = 10.0;
constexpr double kLowestStatus = 0.2;
constexpr double kBatTestWindowLow = 8.97;     // the battery test comes as the status passes this window
constexpr double kBatTestWindowHigh = 9.01;
constexpr double kAlignDistanceLimitNm = 3.0;
constexpr double kAlignLatitudeLimitDeg = 80.0;
constexpr double kStationarySpeed = 1.0;       // feet per second

// BatteryStep resets BatteryTicks to this on every powered pass, so it is the number of passes the
// INS lasts after power is lost.
constexpr int kBatteryEndurance = 32400;       // timer passes, about 30 minutes

}  // namespace

const Position& WaypointAt(const InsState& ins, unsigned index) {
    // The index is unsigned, so a wrapped negative value is large and reads the empty point.
    return index < kWaypointCount ? ins.Waypoint[index] : kNoWaypoint;
}

Position* WaypointSlot(InsState& ins, unsigned index) {
    // Out of range gives nullptr, so callers must check before writing.
    return index < kWaypointCount ? &ins.Waypoint[index] : nullptr;
}

void RaiseCode(InsState& ins, InsCode code) {
    // Only one code is held: raising a code overwrites any earlier one.
    ins.CodeGroup = code.group;
    ins.CodeNumber = code.number;
}

bool HasCode(const InsState& ins, InsCode code) { return ins.CodeGroup == code.group && ins.CodeNumber == code.number; }

bool InsPowered(const InsState& ins, double power_input) { return power_input != 0.0 || ins.BatteryTicks > 0; }

bool CduPowered(const InsState& ins, double power_input) {
    // Unlike InsPowered, this also needs the switch out of OFF and ATT.
    return KeysLive(ins) && (power_input != 0.0 || ins.BatteryTicks >= 1);
}

bool KeysLive(const InsState& ins) { return ins.MsuMode != kMsuOff && ins.MsuMode != kMsuAttitude; }

bool AlignmentRuns(const InsState& ins, double forward_speed) {
    // NAV counts as aligning until the status drops below 6, the same threshold at which
    // InsPowerStep starts navigation.
    const bool aligning = ins.MsuMode == kMsuAlign || (ins.MsuMode == kMsuNav && ins.AlignStatus < kNavigationStatus);
    return aligning && std::fabs(forward_speed) < kStationarySpeed;
}

bool InsPowerStep(InsState& ins, const PowerInputs& in) {
    // Without power or battery nothing of the INS changes, not even the rate it last saw.
    if (in.power == 0.0 && ins.BatteryTicks <= 0) return false;
    // Stored only on a running pass, so a frozen INS keeps the last rate it saw.
    ins.SimRate = in.sim_rate;

    // While no leg change is being keyed, the candidates follow the current leg, so a change
    // starts from the present FROM and TO.
    if (ins.LegChange == 0) {
        ins.CandFrom = ins.FromWpt;
        ins.CandTo = ins.ToWpt;
    }
    // Rapid alignment lasts only while ALIGN stays selected.
    if (ins.MsuMode != kMsuAlign) {
        // Restored on every pass outside ALIGN; MsuRapidAlign sets the fast values only in ALIGN,
        // so leaving ALIGN ends them.
        ins.AlignRate = kNormalAlignRate;
        ins.BatTestPreset = kNormalBatTestPreset;
    }
    // Only a state of 0 is promoted, so navigation on AlignOffsets (1) is left as it is.
    if (ins.MsuMode == kMsuNav && ins.AlignStatus < kNavigationStatus && ins.NavState == 0) ins.NavState = 2;

    if (AlignmentRuns(ins, in.forward_speed)) {
        const double d = GreatCircleDistance(in.latitude, in.longitude, ins.Waypoint[0].latitude, ins.Waypoint[0].longitude);
        ins.DistanceDisplay = d;
        // Dividing the latitude in metres by metres per degree gives degrees for the 80-degree
        // check.
        const bool position_bad = d > kAlignDistanceLimitNm || std::fabs(in.latitude) / kLatitudeMetresPerDegree > kAlignLatitudeLimitDeg;
        // The position check acts only in ALIGN and only once the status is under 7. That pass
        // skips the decay, so the status sticks just below 7 until waypoint 0 or the position is
        // corrected; in NAV a bad position does not stop the decay.
        if (position_bad && ins.AlignStatus < kPositionCheckStatus && ins.MsuMode == kMsuAlign) {
            RaiseCode(ins, kCodeAlignPosition);
        } else {
            // Exponential decay by a factor of (1 - rate x sim rate) per pass. For example, at the
            // rapid rate of 0.003, 10 becomes 9.97, and falling from 10 to 6 takes
            // ln(0.6)/ln(0.997), about 170 passes.
            ins.AlignStatus = ins.AlignStatus - ins.AlignStatus * ins.AlignRate * ins.SimRate;
        }
        if (ins.AlignStatus < kLowestStatus) ins.AlignStatus = kLowestStatus;
        // Inside the window the timer is re-preset every pass, so it counts down only after the
        // status leaves the window. At the normal rate the status spends about 296 passes between
        // 9.01 and 8.97.
        if (ins.AlignStatus > kBatTestWindowLow && ins.AlignStatus < kBatTestWindowHigh) {
            ins.BatTestTimer = ins.BatTestPreset;
        } else if (ins.BatTestTimer > 0.0) {
            ins.BatTestTimer = ins.BatTestTimer - ins.SimRate;
        }
    } else if (ins.MsuMode != kMsuNav) {
        // In NAV with the alignment incomplete, or moving, the status simply stays.
        ins.NavState = 0;
        // This branch covers OFF, STBY, ATT, and ALIGN while moving: navigation stops and the
        // alignment restarts from 10.
        ins.AlignStatus = kRestartStatus;
        ins.BatTestTimer = 0.0;
    }

    // At exactly 1 ft/s the alignment does not run, yet no moving code is raised, because both
    // comparisons are strict.
    if (ins.MsuMode == kMsuAlign && std::fabs(in.forward_speed) > kStationarySpeed) RaiseCode(ins, kCodeAlignMoving);
    // The codes are cleared after the checks above, so STBY keeps a raised code while OFF and ATT
    // drop it.
    if (ins.MsuMode == kMsuOff || ins.MsuMode == kMsuAttitude) {
        ins.CodeGroup = 0;
        ins.CodeNumber = 0;
    }
    // The position is followed only while navigating, whatever the mode.
    if (ins.NavState > 0) {
        ins.TruePosition.latitude = in.latitude;
        ins.TruePosition.longitude = in.longitude;
    }
    return true;
}

// BatteryStep runs independently of InsPowerStep. With one tick left and no power, a pass still
// runs, then this drops the count to 0 and the next pass freezes; any powered pass refills the
// count in full.
void BatteryStep(InsState& ins, double power_input) {
    if (power_input == 0.0) {
        if (ins.BatteryTicks > 0) --ins.BatteryTicks;
    } else {
        ins.BatteryTicks = kBatteryEndurance;
    }
}

}  // namespace qz730
