// Scenario commands of the host's aircraft: switching the model on and off, placing it, its configuration,
// the crew's yoke, turbulence, power, and the terrain under it.
#include <cmath>
#include <string>

#include "sim/aircraft/host_aircraft.h"
#include "sim/command_sets.h"
#include "sim/flight.h"
#include "sim/host.h"
#include "sim/scenario.h"

namespace sim {

namespace {

using aircraft::HostAircraft;
using aircraft::host_aircraft;

// Reads argument i as a number and fails unless it lies from -90 to 90 degrees; the value is
// returned unchanged.
double latitude_arg(const Args& a, std::size_t i) {
    const double v = a.number(i);
    if (v < -90.0 || v > 90.0) a.fail("latitude from -90 to 90 degrees");
    return v;
}

// Accepts -180 to 360 degrees and folds anything above 180 into the western half by subtracting
// 360, so 270 becomes -90 while 180 stays 180.
double longitude_arg(const Args& a, std::size_t i) {
    const double v = a.number(i);
    if (v < -180.0 || v > 360.0) a.fail("longitude from -180 to 360 degrees");
    return v > 180.0 ? v - 360.0 : v;
}

// The failure message names the range, so the flaps check reports "flaps from 0 to 16384" with
// both bounds written by EventLog::number.
double range_arg(const Args& a, std::size_t i, double lo, double hi, const char* what) {
    const double v = a.number(i);
    if (v < lo || v > hi) a.fail(std::string(what) + " from " + EventLog::number(lo) + " to " + EventLog::number(hi));
    return v;
}

// Dispatches on the first word; each branch checks the exact argument count before reading any
// argument, and an unknown word fails with the list of accepted words.
void aircraft_command(ScenarioRunner& r, const Args& a) {
    HostAircraft& ac = host_aircraft(r.host());
    const std::string& what = a.text(0);
    if (what == "on") {
        a.expect_count(1, 1, "aircraft on");
        // The model moves the aircraft from now on; a great-circle flight stops.
        flight_path(r.host()).stop();
        ac.switch_on();
    } else if (what == "off") {
        a.expect_count(1, 1, "aircraft off");
        ac.switch_off();
    } else if (what == "at") {
        a.expect_count(6, 6, "aircraft at LAT LON ALTITUDE-FT HEADING-TRUE KNOTS");
        const double lat = latitude_arg(a, 1);
        const double lon = longitude_arg(a, 2);
        // The range is checked in feet and the value then converted to metres: 3000 ft gives 914.4
        // m.
        const double alt_m = range_arg(a, 3, -1500.0, 60000.0, "altitude, feet,") * 0.3048;
        const double heading = range_arg(a, 4, -360.0, 720.0, "heading");
        const double knots = range_arg(a, 5, 0.0, 600.0, "indicated airspeed, knots,");
        // The ground elevation under the new position comes from the aircraft's terrain, given the
        // radios' stations, and is passed to place with the position.
        const double ground = ac.terrain().elevation(lat, lon, ac.radios().stations);
        ac.binding().place(lat, lon, alt_m, heading, knots, ground);
        // After placing, the binding is trimmed from its initial state; a model that is already on
        // is then switched on again.
        ac.binding().trim(ac.binding().initial_state(), true);
        if (ac.is_on()) ac.switch_on();
    } else if (what == "flaps") {
        a.expect_count(2, 2, "aircraft flaps 0..16384");
        // The handle is set as a fraction of 16384, so 8192 gives 0.5.
        ac.set_flaps_handle(range_arg(a, 1, 0.0, 16384.0, "flaps") / 16384.0);
    } else if (what == "gear") {
        a.expect_count(2, 2, "aircraft gear up|down");
        if (a.text(1) != "up" && a.text(1) != "down") a.fail("aircraft gear up|down");
        ac.set_gear_handle(a.text(1) == "down");
    } else if (what == "yoke") {
        a.expect_count(3, 3, "aircraft yoke X Y   (-1..1, right and pull positive)");
        ac.yoke().x = range_arg(a, 1, -1.0, 1.0, "yoke x");
        ac.yoke().y = range_arg(a, 2, -1.0, 1.0, "yoke y");
    } else if (what == "turbulence") {
        // "off" is tested before the count check because the two forms take different numbers of
        // arguments.
        if (a.has(1) && a.text(1) == "off") {
            a.expect_count(2, 2, "aircraft turbulence off");
            ac.turbulence().set(0.0, 0);
            return;
        }
        a.expect_count(3, 3, "aircraft turbulence INTENSITY SEED | aircraft turbulence off");
        const double intensity = range_arg(a, 1, 0.0, 1.0, "turbulence intensity");
        const long long seed = a.integer(2);
        // A negative seed is rejected before the cast to unsigned.
        if (seed < 0) a.fail("seed from 0");
        ac.turbulence().set(intensity, static_cast<std::uint64_t>(seed));
    } else if (what == "power") {
        a.expect_count(2, 2, "aircraft power on|off");
        if (a.text(1) != "on" && a.text(1) != "off") a.fail("aircraft power on|off");
        ac.binding().set_power(a.text(1) == "on");
    } else {
        a.fail("aircraft takes on, off, at, flaps, gear, yoke, turbulence or power");
    }
}

// "flat" sets the base elevation and drops every feature; slope, ridge and wave each append one
// feature on top of what is already there.
void terrain_command(ScenarioRunner& r, const Args& a) {
    HostAircraft& ac = host_aircraft(r.host());
    aircraft::Terrain& t = ac.terrain();
    const std::string& what = a.text(0);
    if (what == "flat") {
        a.expect_count(2, 2, "terrain flat ELEVATION-M");
        t.base_m = range_arg(a, 1, -500.0, 9000.0, "elevation, metres,");
        t.features.clear();
        return;
    }
    aircraft::TerrainFeature f;
    if (what == "slope") {
        a.expect_count(5, 5, "terrain slope LAT LON BEARING GRADE   (metres of rise per metre along the bearing)");
        f.kind = aircraft::TerrainFeature::Kind::Slope;
        // For a slope only field a is set, to the grade; ridge and wave also use b, for the half
        // width and the wavelength.
        f.a = range_arg(a, 4, -1.0, 1.0, "grade");
    } else if (what == "ridge") {
        a.expect_count(6, 6, "terrain ridge LAT LON BEARING HEIGHT-M HALF-WIDTH-M   (a ridge line through the point)");
        f.kind = aircraft::TerrainFeature::Kind::Ridge;
        f.a = range_arg(a, 4, -9000.0, 9000.0, "height, metres,");
        f.b = range_arg(a, 5, 1.0, 1.0e6, "half width, metres,");
    } else if (what == "wave") {
        a.expect_count(6, 6, "terrain wave LAT LON BEARING AMPLITUDE-M WAVELENGTH-M");
        f.kind = aircraft::TerrainFeature::Kind::Wave;
        f.a = range_arg(a, 4, -9000.0, 9000.0, "amplitude, metres,");
        f.b = range_arg(a, 5, 1.0, 1.0e7, "wavelength, metres,");
    } else {
        a.fail("terrain takes flat, slope, ridge or wave");
    }
    // The point shared by all three kinds is read after the kind-specific values; the bearing at
    // 299 has no range check.
    f.latitude = latitude_arg(a, 1);
    f.longitude = longitude_arg(a, 2);
    f.bearing = a.number(3);
    t.features.push_back(f);
}

}  // namespace

// Registers both commands under their names with their usage texts.
void add_aircraft_commands(ScenarioRunner& runner) {
    runner.add_command("aircraft",
                       "aircraft on | off | at LAT LON ALT-FT HEADING KNOTS | flaps 0..16384 | gear up|down | yoke X Y | "
                       "turbulence INTENSITY SEED | turbulence off | power on|off   (the host's flight model)",
                       aircraft_command);
    runner.add_command("terrain",
                       "terrain flat ELEV-M | slope LAT LON BEARING GRADE | ridge LAT LON BEARING HEIGHT-M HALF-WIDTH-M | "
                       "wave LAT LON BEARING AMPLITUDE-M WAVELENGTH-M",
                       terrain_command);
}

}  // namespace sim
