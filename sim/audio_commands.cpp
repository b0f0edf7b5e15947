#include "sim/command_sets.h"
#include "sim/scenario.h"

namespace sim {

void add_audio_commands(ScenarioRunner&) {}

}  // namespace sim
