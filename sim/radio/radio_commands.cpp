// Scenario commands of the host's radios: ground stations, the receivers' tuning and the GPS leg.
#include <string>

#include "sim/aircraft/host_aircraft.h"
#include "sim/command_sets.h"
#include "sim/host.h"
#include "sim/scenario.h"

namespace sim {

namespace {

// Reads argument i as a number and reports, through a.fail, a message naming both bounds when it
// lies outside them. Both lo and hi themselves are accepted.
double number_in(const Args& a, std::size_t i, double lo, double hi, const char* what) {
    const double v = a.number(i);
    if (v < lo || v > hi) a.fail(std::string(what) + " from " + EventLog::number(lo) + " to " + EventLog::number(hi));
    return v;
}

double latitude_arg(const Args& a, std::size_t i) { return number_in(a, i, -90.0, 90.0, "latitude"); }
// Longitudes up to 360 are accepted and folded into -180..180, so 270 becomes -90, while 180
// itself stays 180.
double longitude_arg(const Args& a, std::size_t i) {
    const double v = number_in(a, i, -180.0, 360.0, "longitude");
    return v > 180.0 ? v - 360.0 : v;
}
// 108.00 to 117.95 MHz.
double frequency_arg(const Args& a, std::size_t i) { return number_in(a, i, 108.0, 117.95, "frequency, MHz,"); }

// Only the kind's own optional fields are read inside the branches. Ident, frequency and position
// sit at arguments 1 to 4 for both kinds and are read after them. The station then goes to place,
// which replaces one with the same ident, and is published at once.
void station_command(ScenarioRunner& r, const Args& a) {
    auto& ac = aircraft::host_aircraft(r.host());
    radio::Station s;
    const std::string& kind = a.text(0);
    if (kind == "vor") {
        a.expect_count(5, 8, "station vor IDENT MHZ LAT LON [ELEVATION-M] [VARIATION-EAST] [RANGE-NM]");
        s.kind = radio::StationKind::Vor;
        if (a.has(5)) s.elevation_m = number_in(a, 5, -500.0, 9000.0, "elevation, metres,");
        if (a.has(6)) s.variation = number_in(a, 6, -180.0, 180.0, "variation");
        if (a.has(7)) s.range_nm = number_in(a, 7, 1.0, 500.0, "range, nm,");
    } else if (kind == "ils") {
        // For an ILS the elevation and course are required. The variation comes last, so giving it
        // needs the glideslope angle and length before it.
        a.expect_count(7, 10, "station ils IDENT MHZ THRESHOLD-LAT THRESHOLD-LON ELEVATION-M COURSE-MAG [GLIDESLOPE-DEG] [LENGTH-M] [VARIATION-EAST]");
        s.kind = radio::StationKind::Ils;
        s.elevation_m = number_in(a, 5, -500.0, 9000.0, "elevation, metres,");
        s.course_mag = number_in(a, 6, 0.0, 360.0, "course");
        if (a.has(7)) s.glideslope_deg = number_in(a, 7, 1.0, 10.0, "glideslope angle");
        if (a.has(8)) s.runway_length_m = number_in(a, 8, 500.0, 6000.0, "runway length, metres,");
        if (a.has(9)) s.variation = number_in(a, 9, -180.0, 180.0, "variation");
    } else {
        a.fail("station takes vor or ils");
    }
    s.ident = a.text(1);
    // frequency_arg yields MHz, and frequency_code stores it as MHz x 100, so 110.30 becomes
    // 11030.
    s.frequency = radio::frequency_code(frequency_arg(a, 2));
    s.latitude = latitude_arg(a, 3);
    s.longitude = longitude_arg(a, 4);
    ac.radios().place(s);
    ac.publish_now();
}

void tune_command(ScenarioRunner& r, const Args& a) {
    a.expect_count(2, 3, "tune 1|2 MHZ [COURSE-MAG]");
    const long long receiver = a.integer(0);
    // Only receivers 1 and 2 exist, so tune 3 fails here.
    if (receiver != 1 && receiver != 2) a.fail("receiver 1 or 2");
    auto& ac = aircraft::host_aircraft(r.host());
    // Without a course argument obs is 0, and a.has(2) tells set_frequency that no course was
    // given.
    const double obs = a.has(2) ? number_in(a, 2, 0.0, 360.0, "course") : 0.0;
    ac.binding().set_frequency(static_cast<int>(receiver), frequency_arg(a, 1), a.has(2), obs);
    ac.publish_now();
}

void gps_command(ScenarioRunner& r, const Args& a) {
    auto& ac = aircraft::host_aircraft(r.host());
    const std::string& what = a.text(0);
    radio::GpsLeg& leg = ac.radios().gps_leg;
    // Off clears only the active flag and keeps the leg's points.
    if (what == "off") {
        a.expect_count(1, 1, "gps off");
        leg.active = false;
    } else if (what == "leg") {
        a.expect_count(5, 5, "gps leg FROM-LAT FROM-LON TO-LAT TO-LON");
        // The braces fill active, then the FROM point, then the TO point, in GpsLeg's field order.
        leg = {true, latitude_arg(a, 1), longitude_arg(a, 2), latitude_arg(a, 3), longitude_arg(a, 4)};
    } else {
        a.fail("gps takes leg FROM-LAT FROM-LON TO-LAT TO-LON, or off");
    }
    ac.publish_now();
}

}  // namespace

// Each command is registered with its usage text and the handler that parses it.
void add_radio_commands(ScenarioRunner& runner) {
    runner.add_command("station",
                       "station vor IDENT MHZ LAT LON [ELEV-M] [VAR-EAST] [RANGE-NM] | station ils IDENT MHZ LAT LON ELEV-M "
                       "COURSE-MAG [GS-DEG] [LENGTH-M] [VAR-EAST]   (a ground station; an ILS brings its runway)",
                       station_command);
    runner.add_command("tune", "tune 1|2 MHZ [COURSE-MAG]   (a receiver's frequency and selected course)", tune_command);
    runner.add_command("gps", "gps leg FROM-LAT FROM-LON TO-LAT TO-LON | gps off", gps_command);
}

}  // namespace sim
