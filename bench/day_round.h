// One round of the day in the cockpit: the demo flight from take-off to the stop on the runway, then a
// second approach that goes around. What is done once (sounds, stations, weather, gauges, alignment,
// route) comes first; each round then starts as a crew takes the aircraft over at the threshold: the
// switches left as the last crew left them are set straight, and the INS is put back on its first leg.
// The day flight benchmark flies it round after round; its test flies two rounds in a row.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/host.h"
#include "sim/scenario.h"

namespace qz730::bench {

struct DayRound {
    bool landed = false;           // at a stop on the ground at the end of the demo flight
    double stop_latitude = 0.0;    // where it stopped (or was, if it did not), degrees
    double stop_longitude = 0.0;
    double stop_altitude_ft = 0.0;
    double stop_speed_kt = 0.0;
    int go_around_autoland = 0;    // the autoland's state when take-off/go-around power was pressed
    bool went_around = false;      // climbing away in the air, autoland off, 30 s after it
};

class DayFlight {
public:
    // The runner's base folder holds the demo flight (scenarios/demo_flight.scn).
    explicit DayFlight(sim::ScenarioRunner& runner);

    // Sounds, stations, weather, gauges, alignment and the route.
    void fly_once();
    // From the threshold to the stop, then the approach that goes around.
    DayRound fly_round();

private:
    void ensure(std::int32_t token, bool on, const char* toggle);

    sim::ScenarioRunner& runner_;
    sim::Host& host_;
    std::vector<std::string> once_;
    std::vector<std::string> round_;
};

}  // namespace qz730::bench
