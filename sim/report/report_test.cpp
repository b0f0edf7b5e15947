// The flight report: written by a scenario from a short flight, it is one HTML file that needs nothing
// else, its map and charts hold every sample, its timeline the mode changes, key events and sounds, and
// its snapshots are embedded; the log reader and the encoders on their own.
#include <gtest/gtest.h>

#include <algorithm>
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

    // One file: no scripts, style sheets, frames or pictures from elsewhere.
    EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(html.find("</html>"), std::string::npos);
    for (const char* outside : {"<script", "<link", "<iframe", "http://", "https://", "src=\"file", "url("}) {
        EXPECT_EQ(html.find(outside), std::string::npos) << outside;
    }

    // A sample every simulated second from the `report sample` line to the report: t = 0 .. 6.
    const auto path = PolylinePoints(html, "flight-path");
    EXPECT_EQ(path.size(), 7u);
    EXPECT_EQ(PolylinePoints(html, "series").size(), 7u);  // the altitude
    EXPECT_EQ(Count(html, "<svg"), 3);
    // Flying north: the path climbs up the map.
    ASSERT_GE(path.size(), 2u);
    const auto y = [](const std::string& point) { return std::stod(point.substr(point.find(',') + 1)); };
    EXPECT_LT(y(path.back()), y(path.front()));
    EXPECT_NE(html.find("SEA"), std::string::npos);
    EXPECT_NE(html.find("Highest</td><td>3000 ft"), std::string::npos);

    // The timeline: a mode variable when it changes (twice, not three times), the key event, the click; the
    // heading bug is no mode.
    EXPECT_EQ(Count(html, "AP_PITCH_MODE = "), 2);
    EXPECT_NE(html.find("AP_PITCH_MODE = 3"), std::string::npos);
    EXPECT_NE(html.find("AP_MASTER 1"), std::string::npos);
    EXPECT_NE(html.find("<td class=\"sound\">sound</td><td>click2</td>"), std::string::npos);
    EXPECT_EQ(html.find("HEADING_BUG"), std::string::npos);
    // Mode change, key event and sound in the order they happened.
    EXPECT_LT(html.find("AP_PITCH_MODE = 2"), html.find("AP_MASTER 1"));
    EXPECT_LT(html.find("AP_MASTER 1"), html.find("click2</td>"));

    // The two PNG files embedded in name order; the text file and the false PNG left out.
    EXPECT_EQ(Count(html, "src=\"data:image/png;base64,"), 2);
    EXPECT_LT(html.find("01-takeoff"), html.find("02-cruise"));
    EXPECT_NE(html.find(base64(kPng)), std::string::npos);
    EXPECT_EQ(html.find("notes"), std::string::npos);
    EXPECT_EQ(html.find("03-fake"), std::string::npos);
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
    EXPECT_NE(html.find("AP_VOR_MODE = 1"), std::string::npos);
    EXPECT_NE(html.find("<td class=\"aircraft\">aircraft</td><td>touchdown</td>"), std::string::npos);
}

TEST(FlightReportLog, KeyEventsRepeatedEveryTickShowOnceInAWhile) {
    std::vector<std::string> log;
    for (int tick = 0; tick < 400; ++tick) {
        char line[160];
        std::snprintf(line, sizeof line, R"({"t":%.3f,"type":"key_event","id":66042,"name":"HEADING_BUG_SET","value":%d})",
                      tick * 0.055, 90 + tick / 10);
        log.emplace_back(line);
    }
    log.emplace_back(R"({"t":30.000,"type":"key_event","id":65580,"name":"AP_MASTER","value":0})");
    log.emplace_back(R"({"t":30.100,"type":"key_event","id":65580,"name":"AP_MASTER","value":0})");
    log.emplace_back(R"({"t":45.000,"type":"key_event","id":65580,"name":"AP_MASTER","value":0})");
    const std::string html = render_report(log, {});
    // 22 s of steering: at 0, 10 and 20 s.
    EXPECT_EQ(Count(html, "HEADING_BUG_SET "), 3);
    EXPECT_EQ(Count(html, "AP_MASTER 0"), 2);  // pressed twice at once, and again later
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
