// Scenario commands that live with the host parts they drive. Each adds its commands to a runner; the
// runner calls every one of them when it starts.
#pragma once

namespace sim {

class ScenarioRunner;

// Moving the aircraft (sim/flight.cpp).
void add_flight_commands(ScenarioRunner& runner);
// Sounds heard and recorded (sim/audio_commands.cpp).
void add_audio_commands(ScenarioRunner& runner);
// Pictures of the gauges and the panel (sim/render/render_commands.cpp).
void add_render_commands(ScenarioRunner& runner);

}  // namespace sim
