// A cockpit in flight for the host's speed and allocation checks: both HSIs, the msu and the ins, the INS
// aligned and navigating the legs keyed in the INS flight scenario, the aircraft flying on.
#pragma once

#include <string>

namespace sim::testing {

// Scenario lines (without expectations) that set the cockpit up and start the flight.
std::string ins_navigating_setup();

}  // namespace sim::testing
