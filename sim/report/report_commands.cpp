// Scenario commands of the flight report: the aircraft's samples in the event log, the INS waypoints and
// the ground stations the map shows, and the report itself, written from the event log.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>

#include "platform/platform.h"
#include "sim/aircraft/host_aircraft.h"
#include "sim/command_sets.h"
#include "sim/host.h"
#include "sim/render/render_commands.h"
#include "sim/report/flight_report.h"
#include "sim/scenario.h"

namespace sim {

namespace {

constexpr const char* kInsDataFile = "qz730data.ins";

// Writes an "aircraft" line to the event log every period of simulated time while it is on.
struct FlightRecorder {
    double period_s = 0.0;     // 0: off
    double next_s = 0.0;
    double last_s = -1.0;      // the time of the last sample
    // From the first "report sample" on, the lines the report reads are kept here for the whole run (the
    // host keeps only the lines since the last mark). Panel variables and key events are kept only when
    // their value changes, so a value sent every tick costs nothing.
    bool collecting = false;
    std::vector<std::string> kept;
    std::map<std::string, std::string, std::less<>> last_value;

    void start_collecting(Host& host) {
        if (collecting) return;
        collecting = true;
        for (const std::string& line : host.log().lines()) keep_line(line);
        host.log().set_tap([this](std::string_view type, std::string_view line) {
            if (type == "aircraft" || type == "ins_waypoint" || type == "ins_leg" || type == "station" ||
                type == "lvar" || type == "key_event" || type == "sound_play" || type == "sound_loop" ||
                type == "phase" || type == "aircraft_touchdown" || type == "aircraft_stop" || type == "expect" ||
                type == "runway" || type == "weather_cell" || type == "weather_line") {
                keep_line(line);
            }
        });
    }
    void keep_line(std::string_view line) {
        const bool lvar = line.find("\"type\":\"lvar\"") != std::string_view::npos;
        const bool key = !lvar && line.find("\"type\":\"key_event\"") != std::string_view::npos;
        if (lvar || key) {
            // The name (or id) and the value, as the line writes them.
            const std::string_view name = field(line, lvar ? "\"name\":" : "\"id\":");
            const std::string_view value = field(line, "\"value\":");
            const auto it = last_value.find(name);
            if (it != last_value.end() && it->second == value) return;
            if (it == last_value.end()) {
                last_value.emplace(std::string(name), std::string(value));
            } else {
                it->second.assign(value);
            }
        }
        kept.emplace_back(line);
    }
    static std::string_view field(std::string_view line, std::string_view key) {
        const auto at = line.find(key);
        if (at == std::string_view::npos) return {};
        const auto begin = at + key.size();
        auto end = begin;
        if (end < line.size() && line[end] == '"') {
            end = line.find('"', end + 1);
            if (end == std::string_view::npos) return line.substr(begin);
            return line.substr(begin, end + 1 - begin);
        }
        while (end < line.size() && line[end] != ',' && line[end] != '}') ++end;
        return line.substr(begin, end - begin);
    }

    void step(Host& host) {
        if (period_s <= 0.0) return;
        const double now = host.time_s();
        if (now + 1e-9 < next_s) return;
        sample(host);
        while (next_s <= now + 1e-9) next_s += period_s;
    }
    // A last sample where the aircraft stands now, unless one was just taken.
    void finish(Host& host) {
        if (period_s > 0.0 && host.time_s() > last_s + 1e-9) sample(host);
    }
    void sample(Host& host) {
        last_s = host.time_s();
        const Aircraft& a = host.aircraft();
        host.log().record("aircraft", {{"lat", a.get("PLANE LATITUDE", 0, "degrees")},
                                       {"lon", a.get("PLANE LONGITUDE", 0, "degrees")},
                                       {"alt_ft", a.get("PLANE ALTITUDE", 0, "feet")},
                                       {"ias_kt", a.get("AIRSPEED INDICATED", 0, "knots")},
                                       {"gs_kt", a.get("GROUND VELOCITY", 0, "knots")},
                                       {"hdg", a.get("PLANE HEADING DEGREES TRUE", 0, "degrees")},
                                       {"on_ground", a.get("SIM ON GROUND")},
                                       {"vs_fpm", a.get("VERTICAL SPEED", 0, "feet per minute")},
                                       {"ra_ft", a.get("PLANE ALT ABOVE GROUND", 0, "feet")}});
    }
};

// The INS data file in the working folder: the leg and the ten waypoints (degrees), as the INS saved them.
bool log_ins_file(Host& host, const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) return false;
    int select = 0, from = 0, to = 0;
    const bool leg = std::fscanf(file, "%d %d %d", &select, &from, &to) == 3;
    if (leg && from >= 0 && from <= 9 && to >= 0 && to <= 9) host.log().record("ins_leg", {{"from", from}, {"to", to}});
    for (int i = 0; i < 10; ++i) {
        double lat = 0.0, lon = 0.0;
        if (std::fscanf(file, "%lf", &lat) != 1 || std::fscanf(file, "%lf", &lon) != 1) break;
        // An empty waypoint is written as two zeros.
        if (lat == 0.0 && lon == 0.0) continue;
        if (!std::isfinite(lat) || !std::isfinite(lon)) continue;
        host.log().record("ins_waypoint", {{"index", i}, {"lat", lat}, {"lon", report::wrap_longitude(lon)}});
    }
    std::fclose(file);
    return true;
}

// The runways of the ILS stations the host's radios know, for the report's map and landing.
void log_runways(Host& host) {
    aircraft::HostAircraft* room = aircraft::find_host_aircraft(host);
    if (room == nullptr) return;
    for (const radio::Station& s : room->radios().stations) {
        if (s.kind != radio::StationKind::Ils) continue;
        double course = std::fmod(s.course_mag + s.variation, 360.0);
        if (course < 0) course += 360.0;
        host.log().record("runway", {{"ident", s.ident}, {"lat", s.latitude}, {"lon", s.longitude}, {"course_true", course},
                                     {"length_m", s.runway_length_m}, {"width_m", s.runway_width_m}});
    }
}

// One recorder a host, however many scenario runners drive it. The host's step hook owns it, so it goes
// with its host; a host made later at the same address gets a new one.
std::shared_ptr<FlightRecorder> recorder_for(Host& host) {
    static std::map<const Host*, std::weak_ptr<FlightRecorder>> recorders;
    if (auto existing = recorders[&host].lock()) return existing;
    auto recorder = std::make_shared<FlightRecorder>();
    host.add_step_hook([recorder, h = &host](double) { recorder->step(*h); });
    recorders[&host] = recorder;
    return recorder;
}


// The progress of a long flight on standard error: the phase it enters, the simulated time, and how much
// faster than real time it runs (measured from the start of the scenario).
struct Progress {
    std::chrono::steady_clock::time_point start_real = std::chrono::steady_clock::now();
    double start_sim = 0.0;
};

}  // namespace

void add_report_commands(ScenarioRunner& runner) {
    const std::shared_ptr<FlightRecorder> recorder = recorder_for(runner.host());
    const auto progress = std::make_shared<Progress>();
    progress->start_sim = runner.host().time_s();
    runner.add_command(
        "phase", "phase NAME   (a new phase of the flight: a progress line on standard error and in the event log)",
        [progress](ScenarioRunner& r, const Args& a) {
            a.expect_count(1, 1, "phase NAME   (a new phase of the flight: a progress line on standard error and in the event log)");
            const double sim_s = r.host().time_s() - progress->start_sim;
            const double real_s =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - progress->start_real).count();
            // Wall time goes only to the terminal: the event log stays the same from run to run.
            if (real_s > 0.001) {
                std::fprintf(stderr, "-- %-12s simulated %7.1f s   real %5.1f s   %5.0fx real time\n", a.text(0).c_str(), sim_s,
                             real_s, sim_s / real_s);
            } else {
                std::fprintf(stderr, "-- %-12s simulated %7.1f s\n", a.text(0).c_str(), sim_s);
            }
            r.host().log().record("phase", {{"name", a.text(0)}});
            render::set_flight_phase(r.host(), a.text(0));
        });
    runner.add_command(
        "report",
        "report FILE.html [SNAPSHOT_DIR] | report sample SECONDS|off | report waypoints [INS_FILE] | report station NAME LAT LON"
        "   (the flight report, written from the event log)",
        [recorder](ScenarioRunner& r, const Args& a) {
            a.expect_count(1, 4, "report FILE.html [SNAPSHOT_DIR] | report sample SECONDS|off | report waypoints [INS_FILE] | report station NAME LAT LON");
            const std::string& what = a.text(0);
            if (what == "sample") {
                a.expect_count(2, 2, "report sample SECONDS|off   (an aircraft line in the event log every SECONDS of simulated time)");
                if (a.text(1) == "off") {
                    recorder->period_s = 0.0;
                    return;
                }
                const double period = a.number(1);
                if (!(period >= 0.055 && period <= 3600.0)) a.fail("a sample period lies from 0.055 to 3600 seconds");
                recorder->start_collecting(r.host());
                recorder->period_s = period;
                recorder->next_s = r.host().time_s();
                recorder->step(r.host());
            } else if (what == "waypoints") {
                a.expect_count(1, 2, "report waypoints [INS_FILE]   (the INS waypoints and leg from its data file, into the event log)");
                const std::string path = platform::native_path(a.text_or(1, kInsDataFile));
                if (!log_ins_file(r.host(), path)) a.fail("cannot read the INS data file " + path);
            } else if (what == "station") {
                a.expect_count(4, 4, "report station NAME LAT LON   (a ground station on the report's map)");
                const double lat = a.number(2);
                const double lon = a.number(3);
                if (lat < -90 || lat > 90 || lon < -180 || lon > 360) a.fail("a station lies at latitude -90..90 and longitude -180..360");
                r.host().log().record("station", {{"name", a.text(1)}, {"lat", lat}, {"lon", lon}});
            } else {
                a.expect_count(1, 2, "report FILE.html [SNAPSHOT_DIR]");
                report::ReportOptions options;
                if (a.has(1)) options.snapshot_dir = platform::native_path(a.text(1));
                const std::string path = platform::native_path(what);
                log_runways(r.host());
                recorder->finish(r.host());
                std::string error;
                const std::vector<std::string> lines = recorder->collecting
                                                           ? recorder->kept
                                                           : std::vector<std::string>(r.host().log().lines().begin(), r.host().log().lines().end());
                if (!report::write_report(path, lines, options, &error)) a.fail(error);
                r.host().log().record("report", {{"file", path}});
            }
        });
}

}  // namespace sim
