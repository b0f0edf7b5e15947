// The INS state record, its power and battery logic, and the alignment.
//
// There is exactly one INS, however many msu or ins gauges the panel shows. Its state is one record whose
// member initialisers are the values it has when the module is loaded: the INS starts in NAV, aligned and
// navigating on zero offsets. Only the waypoints, the current leg and the waypoint selector outlive the
// module, in the INS data file.
#pragma once

#include <array>
#include <cstdint>

#include "qz730sys/ins/ins_geometry.h"

namespace qz730 {

// Mode selector unit positions (`MsuMode`).
enum MsuPosition : int {
    kMsuOff = 0,
    kMsuStandby = 1,
    kMsuAlign = 2,
    kMsuNav = 3,
    kMsuAttitude = 4,
};

// CDU data selector positions (`Selector`); `DisplayMode` is one of them or kEntryMode.
enum DataSelector : int {
    kSelectPos = 0,
    kSelectWpt = 1,
    kSelectTkGs = 2,
    kSelectHdgDa = 3,
    kSelectDisTime = 4,
    kSelectWind = 5,
    kSelectXtkTke = 6,
    kSelectDstrkSts = 7,
};
inline constexpr int kEntryMode = 8;

inline constexpr int kWaypointCount = 10;
inline constexpr int kEntryBufferSize = 13;
inline constexpr int kDriftRingSize = 100;

// Action and malfunction codes, group-number.
struct InsCode {
    int group;
    int number;
};
inline constexpr InsCode kCodeAlignPosition{4, 45};   // waypoint 0 too far, or latitude beyond 80 degrees
inline constexpr InsCode kCodeAlignMoving{4, 57};     // aircraft moving in ALIGN
inline constexpr InsCode kCodeEntryDistance{6, 41};   // initial position far from stored waypoint 0
inline constexpr InsCode kCodeUpdateOffsets{6, 56};   // update while the offsets already differ

// Recent wind-correction angles of the heading command.
struct DriftRingBuffer {
    std::array<double, kDriftRingSize> slots{};
    int count = 0;  // entries filled, up to 100
    int index = 0;  // next slot
};

struct InsState {
    // Mode selector unit and alignment.
    int MsuMode = kMsuNav;
    int KnobRepeatCount = 0;     // mouse events counted while the switch is held, 0..5
    int NavState = 2;            // 0 not navigating; 1 on AlignOffsets; 2 on UpdateOffsets
    double AlignStatus = 3.0;    // 10 at restart, decays, never below 0.2
    double AlignRate = 0.003;    // decay factor per pass
    int BatTestPreset = 270;     // battery-test duration in passes
    double BatTestTimer = 0.0;   // the BAT lamp is lit while positive
    int BatteryTicks = 32400;    // remaining battery endurance in timer passes
    double SimRate = 1.0;

    // Positions and offsets.
    Position TruePosition{};     // the aircraft position, copied every pass while navigating
    Position HeldPosition{};     // TruePosition frozen by HOLD
    OffsetPair AlignOffsets{};
    OffsetPair UpdateOffsets{};

    // Waypoints and leg. Point 0 is the present-position entry.
    std::array<Position, kWaypointCount> Waypoint{};
    unsigned FromWpt = 0;
    unsigned ToWpt = 1;
    unsigned WptSelect = 1;      // thumbwheel
    int LegChange = 0;           // 0 none; 1 next digit is FROM; 2 next digit is TO
    unsigned CandFrom = 0;
    unsigned CandTo = 0;
    int AutoSwitch = 1;          // 1 AUTO, 0 MAN
    int AlertState = 0;          // 0 none, 1 steady, 2 flashing
    int CodeGroup = 0;
    int CodeNumber = 0;
    int SkipLatch = 0;

    // CDU.
    int Selector = kSelectPos;
    int DisplayMode = kSelectPos;
    std::array<int, kEntryBufferSize> EntryBuffer{};
    int EntryCount = 0;
    int PosEntryPending = 0;     // bit 0 latitude, bit 1 longitude still to insert
    Position EnteredPosition{};
    int HoldActive = 0;
    int UpdatePending = 0;
    int RevertArmed = 0;
    int TestState = 0;           // 1 lamp test; 0 normal; -1 code number shown

    // Navigation outputs.
    double BearingToTo = 0.0;
    double CrossTrack = 0.0;
    double DistanceDisplay = 0.0;
    double DistanceToTo = 0.0;
    double TimeToGo = 0.0;
    double DesiredTrack = 0.0;
    double CommandTrack = 0.0;
    double HeadingCommandTrue = 0.0;
    double HeadingCommandMag = 0.0;
    double InsGroundSpeed = 0.0;
    double TrueAirspeedKt = 0.0;
    double InsHeading = 0.0;
    double DriftAngle = 0.0;
    double InsTrack = 0.0;
    double TrackAngleError = 0.0;
    double HeadwindComponent = 0.0;
    double WindDirection = 0.0;
    double GsRate = 0.0;
    DriftRingBuffer DriftRing{};
    int LastSecond = 0;
    double LastGs = 0.0;
};

// The waypoint at an index; an index outside 0..9 reaches no slot (it reads as the empty point 0,0).
const Position& WaypointAt(const InsState& ins, unsigned index);
Position* WaypointSlot(InsState& ins, unsigned index);

void RaiseCode(InsState& ins, InsCode code);
bool HasCode(const InsState& ins, InsCode code);

// The INS runs while the aircraft powers it or its battery lasts.
bool InsPowered(const InsState& ins, double power_input);
// The CDU is lit and takes keys: switched on (not OFF or ATT) and powered, the battery with one pass left.
bool CduPowered(const InsState& ins, double power_input);
// Keys that need the INS switched on do nothing in OFF and ATT.
bool KeysLive(const InsState& ins);
// The alignment advances this pass: ALIGN, or NAV before the status is below 6, with the aircraft standing
// (forward speed below 1 ft/s in magnitude). It reads the aircraft position afresh.
bool AlignmentRuns(const InsState& ins, double forward_speed);

// Host inputs of the power and alignment step.
struct PowerInputs {
    double power = 0.0;          // INS power input; non-zero while the aircraft powers the INS
    double sim_rate = 1.0;       // host simulation rate
    double latitude = 0.0;       // aircraft position, host units
    double longitude = 0.0;
    double forward_speed = 0.0;  // feet per second; the alignment needs it below 1 in magnitude
};

// The first part of the INS step of every timer pass: power, alignment, start of navigation, position.
// Returns false when the INS has neither aircraft power nor battery: the pass ends there and nothing changes.
bool InsPowerStep(InsState& ins, const PowerInputs& in);

// The battery countdown, once per pass whether or not the INS runs.
void BatteryStep(InsState& ins, double power_input);

}  // namespace qz730
