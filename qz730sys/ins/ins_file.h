// The INS data file: the ten waypoints, the current leg and the waypoint selector between flights.
//
//   line 1      "%d %d %d"   WptSelect FromWpt ToWpt
//   lines 2-21  "%f"         latitude then longitude of waypoints 0..9, in degrees (0 0 for an empty point)
//
// Any whitespace separates the values on reading; a short file loads the waypoints up to the first missing
// number.
#pragma once

#include <cstdio>

#include "qz730sys/ins/ins_state.h"

namespace qz730 {

inline constexpr const char* kInsDataFile = "qz730data.ins";

// Loads the file over the state's waypoints (which the caller has cleared). A missing file changes nothing.
// An index outside 0..9 keeps the previous value; a waypoint whose numbers are not finite or lie beyond
// any position on earth stays empty.
void InsLoad(InsState& ins, const char* name);
void InsLoadFrom(InsState& ins, std::FILE* file);

// Saves the waypoints, leg and selector. The content goes to a file beside the old one, which it replaces
// only once it is complete: a failed save leaves the previous file as it was. Returns 1 when saved.
int InsSave(const InsState& ins, const char* name);
// Writes the content to an open file; returns 1 when every write succeeded.
int InsWrite(const InsState& ins, std::FILE* file);

}  // namespace qz730
