// Scenario commands that live with the host parts they drive. Each adds its commands to a runner; the
// runner calls every one of them when it starts.
#pragma once

namespace sim {

class ScenarioRunner;

// Moving the aircraft (sim/flight.cpp).
void add_flight_commands(ScenarioRunner& runner);
// The host's flight model, its terrain (sim/aircraft/aircraft_commands.cpp).
void add_aircraft_commands(ScenarioRunner& runner);
// Ground stations, the receivers and the GPS (sim/radio/radio_commands.cpp).
void add_radio_commands(ScenarioRunner& runner);
// Sounds heard and recorded (sim/audio_commands.cpp).
void add_audio_commands(ScenarioRunner& runner);
// The weather the FSUIPC server answers, and the radar as drawn (sim/weather/).
void add_weather_commands(ScenarioRunner& runner);
// The flight report and what it reads of the log (sim/report/report_commands.cpp).
void add_report_commands(ScenarioRunner& runner);
// Pictures of the gauges and the panel (sim/render/render_commands.cpp).
void add_render_commands(ScenarioRunner& runner);
// Flight plans into the INS data file (sim/plans/plan_commands.cpp).
void add_plan_commands(ScenarioRunner& runner);

}  // namespace sim
