#include "bench/day_round.h"

#include <fstream>

#include "sim/testing/fixture.h"

namespace qz730::bench {

namespace {

// The demo flight in two parts: what is done once and the flight from take-off to the stop, without its
// checks, pictures and report.
void read_demo(std::vector<std::string>* once, std::vector<std::string>* round) {
    std::ifstream in(sim::testing::source_path("scenarios/demo_flight.scn"));
    std::string line;
    std::vector<std::string>* into = once;
    while (std::getline(in, line)) {
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        const std::string body = line.substr(first);
        if (body == "phase take-off") into = round;
        if (body == "phase report") break;
        bool kept = true;
        for (const char* skip : {"expect ", "render ", "report ", "phase "}) {
            if (body.rfind(skip, 0) == 0) kept = false;
        }
        if (kept) into->push_back(body);
    }
}

// Back at the threshold: every hold off, the switches as the crew leaves them at the stop.
const char* const kTakeOver[] = {
    "aircraft at 47.45 -122.3 328 360 0",      "lvar AUTOLAND_MODE 0",
    "lvar AUTOPILOT_SELECT 0",                 "lvar \"FLIGHT DIRECTOR SWITCHES\" 0",
    "calc \"1 (>K:AP_APR_HOLD_OFF)\"",         "calc \"1 (>K:AP_LOC_HOLD_OFF)\"",
    "calc \"1 (>K:AP_ALT_HOLD_OFF)\"",         "calc \"1 (>K:AP_HDG_HOLD_OFF)\"",
    "calc \"1 (>K:AP_WING_LEVELER_OFF)\"",     "calc \"1 (>K:AP_AIRSPEED_OFF)\"",
    "aircraft flaps 0",                        "aircraft gear down",
    "run 20",
};

// The INS back on its first leg, from where the aircraft stands to waypoint 1 (WPT CHG 0 1 INSERT), AUTO
// switching, DIS/TIME: the last round left it wherever the approach found it, and a round flown on from
// there takes off toward waypoint 4 instead of 1 and never finds the approach.
const char* const kFirstLeg[] = {
    "click ins#1 177 230", "click ins#1 229 332", "click ins#1 229 170", "run 1",
    "click ins#1 164 108", "click ins#1 140 332", "click ins#1 122 232", "run 20",
};

// A second approach after the landing, from three miles out, that goes around at 70 s (about 100 ft above
// the runway, in the autoland's final descent).
const char* const kApproach[] = {
    "aircraft at 47.4003 -122.3 1330 360 140", "aircraft gear down", "aircraft flaps 16384",
    "lvar \"FLIGHT DIRECTOR SWITCHES\" 3",    "lvar AUTOPILOT_SELECT 3", "avar \"AUTOPILOT AIRSPEED HOLD VAR\" 140 knots",
    "avar \"AUTOPILOT AIRSPEED HOLD\" 1",     "calc \"1 (>K:AP_APR_HOLD_ON)\"", "run 1 s", "lvar AUTOLAND_MODE 1",
    "run 70 s",
};
const char* const kGoAround[] = {"calc \"1 (>K:AUTO_THROTTLE_TO_GA)\"", "run 1", "run 30 s"};

constexpr std::int32_t kOnGround = 60;
constexpr std::int32_t kMaster = 103;
constexpr std::int32_t kGoAroundPower = 124;

}  // namespace

DayFlight::DayFlight(sim::ScenarioRunner& runner) : runner_(runner), host_(runner.host()) { read_demo(&once_, &round_); }

void DayFlight::fly_once() {
    for (const std::string& line : once_) runner_.run_line(line, "day:once");
}

// The toggles of the master and of take-off/go-around power change them whichever way they stand.
void DayFlight::ensure(std::int32_t token, bool on, const char* toggle) {
    if ((host_.aircraft().token_value(token).value_or(0) != 0) != on) runner_.run_line(toggle, "day:switch");
}

DayRound DayFlight::fly_round() {
    DayRound r;
    for (const char* line : kTakeOver) runner_.run_line(line, "day:round");
    ensure(kGoAroundPower, false, "calc \"1 (>K:AUTO_THROTTLE_TO_GA)\"");
    ensure(kMaster, false, "calc \"1 (>K:AP_MASTER)\"");
    for (const char* line : kFirstLeg) runner_.run_line(line, "day:round");
    for (const std::string& line : round_) runner_.run_line(line, "day:round");

    const sim::Aircraft& aircraft = host_.aircraft();
    r.landed = aircraft.token_value(kOnGround).value_or(0) != 0 && aircraft.get("GROUND VELOCITY", 0, "knots") < 1.0;
    r.stop_latitude = aircraft.get("PLANE LATITUDE", 0, "degrees");
    r.stop_longitude = aircraft.get("PLANE LONGITUDE", 0, "degrees");
    r.stop_altitude_ft = aircraft.get("PLANE ALTITUDE", 0, "feet");
    r.stop_speed_kt = aircraft.get("AIRSPEED INDICATED", 0, "knots");

    ensure(kGoAroundPower, false, "calc \"1 (>K:AUTO_THROTTLE_TO_GA)\"");
    ensure(kMaster, true, "calc \"1 (>K:AP_MASTER)\"");  // the autoland left it off at the stop
    for (const char* line : kApproach) runner_.run_line(line, "day:go-around");
    r.go_around_autoland = static_cast<int>(host_.lvar("AUTOLAND_MODE"));
    const double pressed_ft = aircraft.get("PLANE ALTITUDE", 0, "feet");
    for (const char* line : kGoAround) runner_.run_line(line, "day:go-around");
    r.went_around = aircraft.token_value(kOnGround).value_or(0) == 0 && host_.lvar("AUTOLAND_MODE") == 0 &&
                    aircraft.get("PLANE ALTITUDE", 0, "feet") > pressed_ft + 100.0;
    runner_.run_line("mark", "day:round");  // what the host keeps for checks starts again each round
    return r;
}

}  // namespace qz730::bench
