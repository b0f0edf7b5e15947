// The radar indicator as a person sees it: the level of each cell read back from the sprites the radar gauge
// last drew (which of a pair shows, and which quadrant of the pattern its texture offsets pick).
#pragma once

#include <map>
#include <string>

#include "sim/host.h"

namespace sim {

// Sample number -> drawn code (tens: heavy level, units: light level) of every cell the gauge has.
std::map<int, int> radar_codes(const GaugeInstance& radar);
// The codes as a grid, far rows on top, one column per lateral place; "." for a cell that shows nothing.
std::string radar_grid(const GaugeInstance& radar);

}  // namespace sim
