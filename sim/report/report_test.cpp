// The flight report: written by a scenario from a short flight, it is one HTML file that needs nothing
// else, its map and charts hold every sample, its timeline the mode changes, key events and sounds, and
// its snapshots are embedded; the log reader and the encoders on their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "sim/report/flight_report.h"
#include "sim/testing/fixture.h"

namespace sim::report {
namespace {

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// The points of the first polyline with this class.
std::vector<std::string> PolylinePoints(const std::string& html, const std::string& css_class) {
    const std::string tag = "<polyline class=\"" + css_class + "\"";
    const auto at = html.find(tag);
    if (at == std::string::npos) return {};
    const auto begin = html.find("points=\"", at) + 8;
    const auto end = html.find('"', begin);
    std::istringstream words(html.substr(begin, end - begin));
    std::vector<std::string> points;
    for (std::string p; words >> p;) points.push_back(p);
    return points;
}

// A PNG file's first bytes and a little more: enough for the report, which embeds what it finds.
constexpr char kPngBytes[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0";
const std::string kPng(kPngBytes, sizeof kPngBytes - 1);

class FlightReportTest : public sim::testing::HostTest {};

TEST_F(FlightReportTest, AShortFlightMakesOneSelfContainedReport) {
    write_file("snaps/01-takeoff.png", kPng);
    write_file("snaps/02-cruise.png", kPng + "more");
    write_file("snaps/notes.txt", "not a picture");
    write_file("snaps/03-fake.png", "not a PNG at all");
    const auto failures = run_script(R"SCN(
make-wav Sound/qz730/click2.wav 50 2000
avar "PLANE LATITUDE" 47.5 degrees
avar "PLANE LONGITUDE" -122.3 degrees
load qz730sys
install qz730sys hsi "1"
install qz730sys wiperswitch
report station SEA 47.435 -122.31
report sample 1
avar "PLANE ALTITUDE" 1000 feet
avar "AIRSPEED INDICATED" 180 knots
fly to 47.6 -122.3 180
run 3 s
lvar AP_PITCH_MODE 2
lvar AP_PITCH_MODE 2
calc "1 (>K:AP_MASTER)"
click wiperswitch 94 57
avar "PLANE ALTITUDE" 3000 feet
run 2 s
lvar AP_PITCH_MODE 3
lvar HEADING_BUG 90
run 1 s
remove hsi#1
report waypoints
report flight.html snaps
expect file flight.html "<!DOCTYPE html>"
)SCN");
    ASSERT_TRUE(failures.empty()) << failures.front().where << ": " << failures.front().message;
    const std::string html = ReadFile(workdir / "flight.html");

    // One file: no scripts, style sheets, frames or pictures from elsewhere (its one script is inline).
    EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(html.find("</html>"), std::string::npos);
    for (const char* outside : {"<script src", "<link", "<iframe", "http://", "https://", "src=\"file", "url("}) {
        EXPECT_EQ(html.find(outside), std::string::npos) << outside;
    }

    // A sample every simulated second from the `report sample` line to the report: t = 0 .. 6.
    const auto path = PolylinePoints(html, "flight-path");
    EXPECT_EQ(path.size(), 7u);
    EXPECT_EQ(PolylinePoints(html, "series").size(), 7u);  // the altitude
    EXPECT_EQ(Count(html, "<svg class=\"map\""), 1);
    for (const char* chart : {"altitude", "speed", "vertical-speed", "radio-height"}) {
        EXPECT_EQ(Count(html, std::string("<svg class=\"chart ") + chart + "\""), 1) << chart;
    }
    // Flying north: the path climbs up the map.
    ASSERT_GE(path.size(), 2u);
    const auto y = [](const std::string& point) { return std::stod(point.substr(point.find(',') + 1)); };
    EXPECT_LT(y(path.back()), y(path.front()));
    EXPECT_NE(html.find("SEA"), std::string::npos);
    EXPECT_NE(html.find("Highest</td><td>3000 ft"), std::string::npos);

    // The timeline: a mode variable by name when it changes (twice, not three times), the key event, the
    // click; the heading bug is no mode.
    EXPECT_EQ(Count(html, "<td>AP_PITCH_MODE "), 2);
    EXPECT_NE(html.find("<td>AP_PITCH_MODE MACH ON PITCH</td><td class=\"dim\">= 3</td>"), std::string::npos);
    EXPECT_NE(html.find("AP_MASTER 1"), std::string::npos);
    EXPECT_NE(html.find("<td class=\"sound\">sound</td><td>click2</td>"), std::string::npos);
    EXPECT_EQ(html.find("HEADING_BUG"), std::string::npos);
    // Mode change, key event and sound in the order they happened.
    EXPECT_LT(html.find("AP_PITCH_MODE AIRSPEED ON PITCH"), html.find("AP_MASTER 1"));
    EXPECT_LT(html.find("AP_MASTER 1"), html.find("click2</td>"));

    // The two PNG files embedded in name order; the text file and the false PNG left out.
    EXPECT_EQ(Count(html, "src=\"data:image/png;base64,"), 2);
    EXPECT_LT(html.find("01-takeoff"), html.find("02-cruise"));
    EXPECT_NE(html.find(base64(kPng)), std::string::npos);
    EXPECT_EQ(html.find("notes"), std::string::npos);
    EXPECT_EQ(html.find("03-fake"), std::string::npos);
}

TEST_F(FlightReportTest, EveryExpectationReachesTheReportWithItsOutcome) {
    const auto failures = run_script(R"(
lvar X 1
expect lvar X 1
expect lvar X 2
expect log "no such line"
expect log "no such line"
report out.html
)");
    // The second look for the text is not answered by the record of the first one, which quotes it.
    ASSERT_EQ(failures.size(), 3u);
    const std::string html = ReadFile(workdir / "out.html");
    EXPECT_NE(html.find("data-count=\"4\" data-held=\"1\""), std::string::npos);
    EXPECT_NE(html.find("1 of 4 held, 3 failed."), std::string::npos);
    EXPECT_NE(html.find("<code>lvar X 2</code><div class=\"why\">L:X is 1, expected 2</div></td><td class=\"where\">"), std::string::npos);
    EXPECT_EQ(Count(html, "<code>log &quot;no such line&quot;</code><div class=\"why\">"), 2);
}

TEST_F(FlightReportTest, WithoutSnapshotsOrSamplesStillAReport) {
    const auto failures = run_script(R"(
report bare.html
report nofolder.html missing-folder
)");
    ASSERT_TRUE(failures.empty());
    const std::string bare = ReadFile(workdir / "bare.html");
    EXPECT_NE(bare.find("No aircraft positions in the log."), std::string::npos);
    EXPECT_EQ(bare.find("Snapshots"), std::string::npos);
    const std::string missing = ReadFile(workdir / "nofolder.html");
    EXPECT_NE(missing.find("No snapshots"), std::string::npos);
    EXPECT_EQ(missing.find("data:image"), std::string::npos);
}

TEST_F(FlightReportTest, BadCommandsSayWhy) {
    struct Case {
        const char* line;
        const char* says;
    };
    const Case cases[] = {
        {"report", "usage"},
        {"report sample 0", "sample period"},
        {"report sample fast", "bad number"},
        {"report waypoints", "cannot read the INS data file"},
        {"report station X 95 0", "latitude"},
        {"report no-such-folder/out.html", "cannot write the report"},
    };
    for (const Case& c : cases) {
        try {
            run_script(c.line);
            ADD_FAILURE() << c.line << " ran";
        } catch (const ScenarioError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.line << ": " << e.what();
        }
    }
}

// The waypoints come into the log as every other position does: south and west negative, whether the file
// holds a keyed longitude (0..360) or a negative one.
TEST_F(FlightReportTest, WaypointsInTheLogAreSignedSouthAndWest) {
    write_file("qz730data.ins", "1 0 1\n-17.000000\n330.000000\n-33.950000\n-122.500000\n47.500000\n8.250000\n");
    const auto failures = run_script(R"(report waypoints
expect log "\"type\":\"ins_waypoint\",\"index\":0,\"lat\":-17,\"lon\":-30}"
expect log "\"type\":\"ins_waypoint\",\"index\":1,\"lat\":-33.95,\"lon\":-122.5}"
expect log "\"type\":\"ins_waypoint\",\"index\":2,\"lat\":47.5,\"lon\":8.25}"
)");
    for (const auto& f : failures) ADD_FAILURE() << f.where << ": " << f.message;
}

TEST(FlightReportLog, TheInsLegsAndTheirWaypointsFromTheLog) {
    const std::vector<std::string> log = {
        R"({"t":0.000,"type":"ins_leg","from":1,"to":2})",
        R"({"t":0.000,"type":"ins_waypoint","index":1,"lat":47.5,"lon":237.7})",   // keyed: 0..360
        R"({"t":0.000,"type":"ins_waypoint","index":2,"lat":47.8,"lon":-122.0})",
        R"({"t":0.000,"type":"ins_waypoint","index":12,"lat":1,"lon":1})",          // no such waypoint
        R"({"t":1.000,"type":"aircraft","lat":47.5,"lon":-122.3,"alt_ft":0,"ias_kt":0,"gs_kt":0,"on_ground":1})",
        R"({"t":2.000,"type":"aircraft","lat":47.6,"lon":-122.2,"alt_ft":2000,"ias_kt":200,"gs_kt":210,"on_ground":0})",
        R"(not json)",
        R"({"t":3.000,"type":"aircraft","lat":null,"lon":-122.2})",
        R"({"t":3.000,"type":"lvar","name":"AP_VOR_MODE","value":1,"extra":"a \"quoted\" <b>"})",
        R"({"t":4.000,"type":"aircraft_touchdown","runway":1})",
    };
    const std::string html = render_report(log, {});
    EXPECT_EQ(Count(html, "class=\"waypoint\""), 2);
    EXPECT_NE(html.find("class=\"ins-leg\""), std::string::npos);
    EXPECT_EQ(PolylinePoints(html, "flight-path").size(), 2u);
    EXPECT_EQ(PolylinePoints(html, "ins-route").size(), 2u);
    // Waypoint 1 keyed as 237.7 east lies at 122.3 west, beside the aircraft, not across the world.
    const auto route = PolylinePoints(html, "ins-route");
    const auto path = PolylinePoints(html, "flight-path");
    const auto x = [](const std::string& point) { return std::stod(point.substr(0, point.find(','))); };
    EXPECT_NEAR(x(route[0]), x(path[0]), 1.0);
    EXPECT_NE(html.find("AP_VOR_MODE ARMED"), std::string::npos);
    EXPECT_NE(html.find("<td class=\"aircraft\">aircraft</td><td>touchdown</td>"), std::string::npos);
}

TEST(FlightReportLog, TimelineFoldsSteeringNamesModesAndEndsWithTheLastPhase) {
    std::vector<std::string> log;
    log.emplace_back(R"({"t":0.000,"type":"phase","name":"cruise"})");
    // A heading steered every tick for 22 s: one row, its first and last value and their count.
    for (int tick = 0; tick < 400; ++tick) {
        char line[160];
        std::snprintf(line, sizeof line, R"({"t":%.3f,"type":"key_event","id":66042,"name":"HEADING_BUG_SET","value":%d})",
                      tick * 0.055, 90 + tick / 10);
        log.emplace_back(line);
    }
    // The same event 30 s later begins a run of its own.
    log.emplace_back(R"({"t":51.000,"type":"key_event","id":66042,"name":"HEADING_BUG_SET","value":200})");
    log.emplace_back(R"({"t":52.000,"type":"lvar","name":"AUTOLAND_MODE","value":3})");
    log.emplace_back(R"({"t":53.000,"type":"lvar","name":"AP_GLIDESLOPE_MODE","value":2})");
    log.emplace_back(R"({"t":54.000,"type":"lvar","name":"AP_GLIDESLOPE_MODE","value":7})");  // no name for it
    log.emplace_back(R"({"t":60.000,"type":"phase","name":"report"})");
    log.emplace_back(R"({"t":60.000,"type":"sound_play","detail":"Sound/qz730/click2.wav"})");
    log.emplace_back(R"({"t":60.000,"type":"lvar","name":"AUTOLAND_MODE","value":0})");
    const std::string html = render_report(log, {});
    EXPECT_EQ(Count(html, "<td>HEADING_BUG_SET "), 2);
    EXPECT_NE(html.find("<td>HEADING_BUG_SET 90 \u2192 129</td><td class=\"dim\">400 values, 0:00:00.0 to 0:00:21.9</td>"), std::string::npos);
    EXPECT_NE(html.find("<td>HEADING_BUG_SET 200</td>"), std::string::npos);
    EXPECT_NE(html.find("<td>AUTOLAND_MODE FLARE</td><td class=\"dim\">= 3</td>"), std::string::npos);
    EXPECT_NE(html.find("<td>AP_GLIDESLOPE_MODE CAPTURED</td>"), std::string::npos);
    EXPECT_NE(html.find("<td>AP_GLIDESLOPE_MODE 7</td>"), std::string::npos);
    // After the last phase began, only the phase itself.
    EXPECT_NE(html.find("<td class=\"phase\">phase</td><td>report</td>"), std::string::npos);
    EXPECT_EQ(html.find("click2"), std::string::npos);
    EXPECT_EQ(html.find("AUTOLAND_MODE OFF"), std::string::npos);
    // Every kind has its filter.
    for (const char* kind : {"phase", "mode", "key", "sound", "aircraft"}) {
        EXPECT_NE(html.find(std::string("<input type=\"checkbox\" value=\"") + kind + "\" checked>"), std::string::npos) << kind;
    }
}

// Where a point lies, metres north and east of another, in degrees.
std::pair<double, double> Offset(double lat, double lon, double north_m, double east_m) {
    return {lat + north_m / 111120.0, lon + east_m / (111120.0 * std::cos(lat * 3.141592653589793 / 180))};
}

TEST(FlightReportLog, LandingBoxMeasuresFromTheRunwayAndNamesTheExpectations) {
    // Runway 36 from 47.45 N 122.3 W, 3000 m; touchdown 500 m past the threshold, 4 m right; stopped
    // 1700 m past it, 2 m left.
    const auto [td_lat, td_lon] = Offset(47.45, -122.3, 500, 4);
    const auto [stop_lat, stop_lon] = Offset(47.45, -122.3, 1700, -2);
    char touchdown[200], stop[200];
    std::snprintf(touchdown, sizeof touchdown, R"({"t":100.000,"type":"aircraft_touchdown","vs_fpm":-212.4,"latitude":%.9f,"longitude":%.9f,"runway":1})", td_lat, td_lon);
    std::snprintf(stop, sizeof stop, R"({"t":125.500,"type":"aircraft_stop","latitude":%.9f,"longitude":%.9f})", stop_lat, stop_lon);
    const std::vector<std::string> log = {
        R"({"t":0.000,"type":"runway","ident":"ISEA","lat":47.45,"lon":-122.3,"course_true":360,"length_m":3000,"width_m":45})",
        R"({"t":10.000,"type":"expect","line":"/x/flight.scn:10","check":"lvar AUTOLAND_MODE 1","held":1,"why":""})",
        R"({"t":60.000,"type":"lvar","name":"AUTOLAND_MODE","value":1})",
        R"({"t":80.000,"type":"lvar","name":"AUTOLAND_MODE","value":2})",
        R"({"t":95.000,"type":"lvar","name":"AUTOLAND_MODE","value":3})",
        touchdown,
        R"({"t":101.000,"type":"expect","line":"/x/flight.scn:20","check":"log \"vs_fpm\":-21","held":1,"why":""})",
        stop,
        R"({"t":130.000,"type":"lvar","name":"AUTOLAND_MODE","value":0})",
        R"({"t":131.000,"type":"expect","line":"/x/flight.scn:30","check":"avar \"PLANE LONGITUDE\" -122.3 degrees 0.00001","held":0,"why":"A:PLANE LONGITUDE is -122.30003, expected -122.3"})",
        R"({"t":131.000,"type":"expect","line":"/x/flight.scn:31","check":"lvar AUTOLAND_MODE 0","held":1,"why":""})",
    };
    const std::string html = render_report(log, {});
    EXPECT_NE(html.find("<td>sink rate</td><td class=\"figure\">212 ft/min</td><td class=\"limits\"><div class=\"held\"><span class=\"verdict\">held</span> <code>log &quot;vs_fpm&quot;:-21</code> <span class=\"where\">flight.scn:20</span>"),
              std::string::npos);
    EXPECT_NE(html.find("<span class=\"figure\">500 m</span> past the threshold, <span class=\"figure\">4.0 m</span> right of the centre line"), std::string::npos);
    EXPECT_NE(html.find("<td class=\"figure\">1200 m in 25.5 s</td>"), std::string::npos);
    EXPECT_NE(html.find("<span class=\"figure\">1700 m</span> past the threshold (1300 m of runway left), <span class=\"figure\">2.0 m</span> left of the centre line</td><td class=\"limits\"><div class=\"failed\"><span class=\"verdict\">FAILED</span> <code>avar &quot;PLANE LONGITUDE&quot; -122.3 degrees 0.00001</code>"),
              std::string::npos);
    // The autoland's states with their times and how long each lasted; the check of state 1 came before
    // the touchdown and belongs to the expectations only.
    EXPECT_NE(html.find("<li>0:01:00.0 ARMED <span class=\"dim\">(20.0 s)</span></li><li>0:01:20.0 FINAL DESCENT"), std::string::npos);
    EXPECT_NE(html.find("<li>0:02:10.0 OFF</li></ol></td><td class=\"limits\"><div class=\"held\"><span class=\"verdict\">held</span> <code>lvar AUTOLAND_MODE 0</code>"),
              std::string::npos);
    // The expectations: all four, one failed with why; the runway and the touchdown on the map.
    EXPECT_NE(html.find("data-count=\"4\" data-held=\"3\""), std::string::npos);
    EXPECT_NE(html.find("3 of 4 held, 1 failed."), std::string::npos);
    EXPECT_NE(html.find("<div class=\"why\">A:PLANE LONGITUDE is -122.30003, expected -122.3</div>"), std::string::npos);
    EXPECT_NE(html.find("<g class=\"runway\" data-ident=\"ISEA\">"), std::string::npos);
    EXPECT_NE(html.find("<circle class=\"touchdown\""), std::string::npos);
    EXPECT_NE(html.find("<g class=\"scale\""), std::string::npos);
}

TEST(FlightReportLog, MapShowsTheCloudsTheRadarSaw) {
    const std::vector<std::string> log = {
        R"({"t":1.000,"type":"aircraft","lat":47.5,"lon":-122.3,"alt_ft":0,"ias_kt":0,"gs_kt":0,"on_ground":1})",
        R"({"t":2.000,"type":"aircraft","lat":47.7,"lon":-122.0,"alt_ft":2000,"ias_kt":200,"gs_kt":210,"on_ground":0})",
        R"({"t":5.000,"type":"weather_cell","picture":"01-before","radar":0,"lat":47.6,"lon":-122.1,"radius_nm":3,"top_m":9000,"rate":9})",
        R"({"t":9.000,"type":"weather_cell","picture":"02-radar","radar":1,"lat":47.6,"lon":-122.2,"radius_nm":3,"top_m":9000,"rate":9})",
        R"({"t":9.000,"type":"weather_line","picture":"02-radar","radar":1,"lat":47.6,"lon":-122.2,"bearing":90,"length_nm":20,"width_nm":4,"top_m":9000,"rate":2})",
        R"({"t":12.000,"type":"weather_cell","picture":"03-after","radar":1,"lat":47.6,"lon":-122.0,"radius_nm":3,"top_m":9000,"rate":9})",
        R"({"t":13.000,"type":"weather_cell","picture":"04-bad","radar":1,"lat":47.6,"lon":-122.0,"radius_nm":1e300,"top_m":9000,"rate":9})",
    };
    const std::string html = render_report(log, {});
    EXPECT_NE(html.find("<g class=\"clouds\" data-time=\"0:00:09.0\">"), std::string::npos);
    EXPECT_EQ(Count(html, "class=\"cloud-cell\""), 1);
    EXPECT_EQ(Count(html, "class=\"cloud-line\""), 1);
    EXPECT_NE(html.find("the clouds at 0:00:09.0 (02-radar)"), std::string::npos);
}

TEST(FlightReportLog, OutlandishValuesStayOffThePage) {
    // Times and values no run has: the report leaves them out instead of drawing (or looping over) them.
    const std::vector<std::string> log = {
        R"({"t":1.000,"type":"aircraft","lat":47.5,"lon":-122.3,"alt_ft":1000,"ias_kt":150,"gs_kt":150,"vs_fpm":1e300,"ra_ft":-1e300,"on_ground":0})",
        R"({"t":2.000,"type":"aircraft","lat":47.6,"lon":-122.3,"alt_ft":1e308,"ias_kt":150,"gs_kt":150,"vs_fpm":500,"ra_ft":900,"on_ground":0})",
        R"({"t":1e300,"type":"aircraft","lat":47.7,"lon":-122.3,"alt_ft":1000,"ias_kt":150,"gs_kt":150,"on_ground":0})",
        R"({"t":-5,"type":"phase","name":"before time"})",
        R"({"t":3.000,"type":"runway","ident":"X","lat":47.5,"lon":-122.3,"course_true":1e300,"length_m":1e300,"width_m":-1})",
        R"({"t":3.000,"type":"aircraft_touchdown","vs_fpm":-100,"latitude":47.5,"longitude":-122.3,"runway":1})",
    };
    const std::string html = render_report(log, {});
    EXPECT_EQ(PolylinePoints(html, "flight-path").size(), 2u);
    EXPECT_EQ(html.find("before time"), std::string::npos);
    EXPECT_EQ(html.find("e+"), std::string::npos) << "no number in exponent form reached the page";
    EXPECT_NE(html.find("Simulated time</td><td>0:00:03.0"), std::string::npos);
}

TEST(FlightReportLog, LinesReadBack) {
    const auto line = LogLine::parse(R"({"t":1.5,"type":"calc","code":"1 (>L:X, \"bool\")\\n\u0041","n":-2.5e3,"z":null})");
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->t(), 1.5);
    EXPECT_EQ(line->type(), "calc");
    EXPECT_EQ(line->text("code").value_or(""), "1 (>L:X, \"bool\")\\nA");
    EXPECT_EQ(line->number("n").value_or(0), -2500.0);
    EXPECT_FALSE(line->number("code").has_value());
    EXPECT_FALSE(line->text("missing").has_value());
    for (const char* bad : {"", "{", "{\"a\":}", "{\"a\":1,}", "{\"a\":1} x", "[1]", "{\"a\":\"\\q\"}", "{\"a\":\"\\u00\"}", "{\"a\":1e}"}) {
        EXPECT_FALSE(LogLine::parse(bad).has_value()) << bad;
    }
}

TEST(FlightReportLog, Encoders) {
    EXPECT_EQ(base64(""), "");
    EXPECT_EQ(base64("f"), "Zg==");
    EXPECT_EQ(base64("fo"), "Zm8=");
    EXPECT_EQ(base64("foo"), "Zm9v");
    EXPECT_EQ(base64("foobar"), "Zm9vYmFy");
    EXPECT_EQ(base64(std::string("\xff\x00\x80", 3)), "/wCA");
    EXPECT_EQ(html_escape("<a href=\"x\">&'</a>"), "&lt;a href=&quot;x&quot;&gt;&amp;&#39;&lt;/a&gt;");
}

}  // namespace
}  // namespace sim::report
