// What the radar control panel's knobs do to the radar settings.
#pragma once

#include "qz730sys/radar/radar.h"

namespace qz730 {

// Sets the range selector (0 OFF .. 4 range 150); true when the selector click sounds (always, for a
// position that exists).
bool RangeSelectorClick(RadarState& radar, int position);
// One step of gain down (step < 0) or up, within 1..4; silent.
void GainClick(RadarState& radar, int step);
// One step of tilt up (step > 0) or down, within -15..15; true when the knob is then in the detent at 0.
bool TiltClick(RadarState& radar, int step);
// Back to the detent; true when it moved.
bool TiltReset(RadarState& radar);

}  // namespace qz730
