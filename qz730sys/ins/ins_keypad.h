// The CDU's controls: data selector, AUTO/MAN, waypoint thumbwheel, keypad, CLEAR, WPT CHG, HOLD, INSERT
// and TEST. Each works on the INS state; the keys that need the INS switched on do nothing in OFF and ATT.
#pragma once

#include "qz730sys/ins/ins_state.h"

namespace qz730 {

// The data selector. Returns true: the knob clicks.
bool DataSelectorKey(InsState& ins, int position);
// AUTO (1) or MAN (0) waypoint switching. Returns true: the switch clicks.
bool SwitchingKey(InsState& ins, int auto_switch);
// The waypoint thumbwheel, one step up (next) or down; it wraps between 9 and 0.
void ThumbwheelKey(InsState& ins, bool next);
// Digit key 0..9 (N, W, E and S on 2, 4, 6 and 8).
void DigitKey(InsState& ins, int digit);
void ClearKey(InsState& ins);
void WptChgKey(InsState& ins);
void HoldKey(InsState& ins);
// Reads the aircraft's position from the host, at the moment INSERT needs it.
using HostPositionReader = Position (*)();
// INSERT. A leg from waypoint 0 and the initial position entry start from the aircraft's position, which is
// read then (and only then).
void InsertKey(InsState& ins, HostPositionReader host_position);
// The TEST button: press (true) and release (false).
void TestKey(InsState& ins, bool press);

// The checks of a keyed coordinate in the entry buffer: a latitude of 90 degrees or more, a longitude of
// 180 or more, or tens of minutes above 5, are refused.
bool LatitudeEntryRefused(const InsState& ins);
bool LongitudeEntryRefused(const InsState& ins);

}  // namespace qz730
