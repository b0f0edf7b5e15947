// Scenario commands for the weather the FSUIPC server answers, and views of the radar as drawn.
#include <cmath>

#include "sim/command_sets.h"
#include "sim/scenario.h"
#include "sim/weather/radar_view.h"
#include "sim/weather/weather_model.h"

namespace sim {

namespace {

// Shown when the first word is unknown; the word counts checked below include that first word, so
// weather ground hills BASE AMPLITUDE WAVELENGTH_NM counts as five.
constexpr const char* kUsage =
    "weather ground METRES | weather ground hills BASE AMPLITUDE WAVELENGTH_NM | "
    "weather cell LAT LON RADIUS_NM TOP_M COVERAGE TYPE RATE | "
    "weather line LAT LON BEARING LENGTH_NM WIDTH_NM TOP_M COVERAGE TYPE RATE | "
    "weather wind FROM_DEG KNOTS | weather every N | weather misplace DEGREES | weather clear";

double latitude(const Args& a, std::size_t i) {
    const double v = a.number(i);
    if (v < -90 || v > 90) a.fail("latitude from -90 to 90 degrees");
    return v;
}

double longitude(const Args& a, std::size_t i) {
    const double v = a.number(i);
    if (v < -180 || v > 180) a.fail("longitude from -180 to 180 degrees");
    return v;
}

// The negated test also turns away NaN, which fails every comparison, and zero, since the model
// divides by a radius, half a width and a wavelength.
double miles(const Args& a, std::size_t i, const char* what) {
    const double v = a.number(i);
    if (!(v > 0) || v > 10000) a.fail(std::string(what) + " above 0 and at most 10000 nm");
    return v;
}

// The bounds are judged on the full 64-bit value, before it is narrowed to int.
int whole(const Args& a, std::size_t i, long long low, long long high, const char* what) {
    const long long v = a.integer(i);
    if (v < low || v > high) a.fail(std::string(what) + " from " + std::to_string(low) + " to " + std::to_string(high));
    return static_cast<int>(v);
}

// TOP COVERAGE TYPE RATE from word i on.
CloudLayer layer(const Args& a, std::size_t i) {
    CloudLayer l;
    l.top_m = whole(a, i, 0, 65535, "a cloud top (metres)");
    l.coverage = whole(a, i + 1, 0, 255, "coverage");
    l.type = whole(a, i + 2, 0, 255, "a layer type");
    l.rate = whole(a, i + 3, 0, 255, "a precipitation rate");
    return l;
}

GaugeInstance& radar_gauge(ScenarioRunner& r, const Args& a) {
    GaugeInstance* g = r.host().find_gauge("radar");
    if (g == nullptr) a.fail("no radar gauge is installed");
    return *g;
}

}  // namespace

// Registers the weather command, the radar printout and the radar expectation on the runner.
void add_weather_commands(ScenarioRunner& runner) {
    runner.add_command("weather", kUsage, [](ScenarioRunner& r, const Args& a) {
        const std::string& what = a.text(0);
        // The first use creates the host's model and hooks it to the FSUIPC server, so any weather
        // command starts the server answering requests.
        WeatherModel& model = weather_model(r.host());
        // Clouds added now are stamped with this time, and a new wind takes effect from it.
        const double now = r.host().time_s();
        if (what == "ground") {
            // Two words mean flat ground; anything else must be the five-word hills form.
            if (a.size() == 2) {
                const double m = a.number(1);
                if (m < -500 || m > 9000) a.fail("ground elevation from -500 to 9000 metres");
                model.set_flat_ground(m);
                return;
            }
            a.expect_count(5, 5, "weather ground METRES | weather ground hills BASE AMPLITUDE WAVELENGTH_NM");
            if (a.text(1) != "hills") a.fail("weather ground takes METRES or hills BASE AMPLITUDE WAVELENGTH_NM");
            const double base = a.number(2);
            const double amplitude = a.number(3);
            // The hills span BASE to BASE + AMPLITUDE, so both ends are checked: BASE 1000 with
            // AMPLITUDE 9000 is refused because its top reaches 10000.
            if (base < -500 || base > 9000 || amplitude < 0 || base + amplitude > 9000) {
                a.fail("hills lie between -500 and 9000 metres (BASE, BASE + AMPLITUDE)");
            }
            model.set_hills(base, amplitude, miles(a, 4, "a wavelength"));
        } else if (what == "cell") {
            a.expect_count(8, 8, "weather cell LAT LON RADIUS_NM TOP_M COVERAGE TYPE RATE");
            CloudCell c;
            c.latitude = latitude(a, 1);
            c.longitude = longitude(a, 2);
            c.radius_nm = miles(a, 3, "a radius");
            c.layer = layer(a, 4);
            model.add_cell(c, now);
        } else if (what == "line") {
            a.expect_count(10, 10, "weather line LAT LON BEARING LENGTH_NM WIDTH_NM TOP_M COVERAGE TYPE RATE");
            CloudLine l;
            l.latitude = latitude(a, 1);
            l.longitude = longitude(a, 2);
            l.bearing = a.number(3);
            if (l.bearing < 0 || l.bearing > 360) a.fail("bearing from 0 to 360 degrees");
            l.length_nm = miles(a, 4, "a length");
            l.width_nm = miles(a, 5, "a width");
            l.layer = layer(a, 6);
            model.add_line(l, now);
        } else if (what == "wind") {
            a.expect_count(3, 3, "weather wind FROM_DEG KNOTS");
            const double from = a.number(1);
            const double knots = a.number(2);
            if (from < 0 || from > 360) a.fail("wind direction from 0 to 360 degrees");
            if (knots < 0 || knots > 500) a.fail("wind speed from 0 to 500 knots");
            model.set_wind(from, knots, now);
        } else if (what == "every") {
            a.expect_count(2, 2, "weather every N");
            // N counts exchanges between answers: 1 answers at every exchange, 3 at every third.
            model.set_every(whole(a, 1, 1, 1000, "every N exchanges, N"));
        } else if (what == "misplace") {
            a.expect_count(2, 2, "weather misplace DEGREES");
            const double d = a.number(1);
            // Shifts latitude only; the answer is for a point this many degrees north, or south
            // when negative.
            if (std::fabs(d) > 10) a.fail("a misplacement from -10 to 10 degrees of latitude");
            model.set_misplace(d);
        } else if (what == "clear") {
            a.expect_count(1, 1, "weather clear");
            model.clear_clouds();
        } else {
            a.fail(std::string("usage: ") + kUsage);
        }
    });

    runner.add_print("radar", "print radar            (the radar's 71 cells as drawn, far rows on top: tens heavy, units light)",
                     [](ScenarioRunner& r, const Args& a) {
                         a.expect_count(1, 1, "print radar");
                         // radar_gauge reports a missing gauge through a.fail before the grid is
                         // built.
                         r.output() << radar_grid(radar_gauge(r, a));
                     });

    runner.add_expectation("radar", "expect radar SAMPLE CODE | expect radar lit|heavy MIN [MAX]   (cells as drawn)",
                           [](ScenarioRunner& r, const Args& a) {
                               a.expect_count(2, 3, "expect radar SAMPLE CODE | expect radar lit|heavy MIN [MAX]");
                               // The codes include undrawn cells at 0, so the counts below see
                               // every cell the gauge has.
                               const auto codes = radar_codes(radar_gauge(r, a));
                               const std::string& what = a.text(0);
                               if (what == "lit" || what == "heavy") {
                                   const long long min = a.integer(1);
                                   // Without MAX the upper bound is 1000, which no count can
                                   // reach, since samples lie between 27 and 304.
                                   const long long max = a.has(2) ? a.integer(2) : 1000;
                                   long long count = 0;
                                   // A cell is lit when any layer shows, so its code is not 0. It
                                   // is heavy when its tens, the heavy level, are set. Code 3 is
                                   // lit only, and 70 is both.
                                   for (const auto& [n, code] : codes) count += what == "lit" ? code != 0 : code >= 10;
                                   if (count < min || count > max) {
                                       r.expectation_failed(a, std::to_string(count) + " radar cells are " + what + ", expected " +
                                                                   a.text(1) + (a.has(2) ? " to " + a.text(2) : " or more"));
                                   }
                                   return;
                               }
                               // Only the SAMPLE CODE form remains, and it takes exactly two
                               // words.
                               a.expect_count(2, 2, "expect radar SAMPLE CODE");
                               const auto it = codes.find(static_cast<int>(a.integer(0)));
                               if (it == codes.end()) a.fail("the radar has no cell " + a.text(0));
                               // CODE is compared as drawn: 23 means heavy level 2 over light
                               // level 3.
                               if (it->second != a.integer(1)) {
                                   r.expectation_failed(a, "radar cell " + a.text(0) + " shows " + std::to_string(it->second) +
                                                               ", expected " + a.text(1));
                               }
                           });
}

}  // namespace sim
