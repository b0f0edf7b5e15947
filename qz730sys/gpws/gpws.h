// Ground proximity warning system.
#pragma once

#include <array>

namespace qz730 {

inline constexpr int kClosureHistorySize = 108;
extern std::array<double, kClosureHistorySize> ClosureHistory;

// One evaluation step, run by every hsi pre-update.
void GpwsUpdate();

}  // namespace qz730
