// Ground proximity warning system.
#pragma once

#include <array>

namespace qz730 {

inline constexpr int kClosureHistorySize = 108;
extern std::array<double, kClosureHistorySize> ClosureHistory;
// The active warning mode, 0 none, 1..7; published to "GPWS_SOUND" by the autopilot step every tick.
extern int GpwsMode;

// One evaluation step, run by every hsi pre-update.
void GpwsUpdate();

}  // namespace qz730
