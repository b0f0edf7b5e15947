// Flight plans into the INS: each reader on plans written for these tests, the data file as the modules
// load it and what their CDU then shows (nothing keyed), bad input, and the host program's options.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sim/plans/ins_route.h"
#include "sim/plans/plan.h"
#include "sim/testing/fixture.h"

namespace sim::plans {
namespace {

// A route in the north-west, with the departure first: positions in degrees, minutes and seconds. ZZBB's
// 27 seconds and ZZDST's 59.99 are halves and near-wholes of a tenth; ZZDST carries into the next degree.
constexpr const char* kPlnXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<SimBase.Document Type="AceXML" version="1,0">
    <Descr>AceXML Document</Descr>
    <FlightPlan.FlightPlan>
        <Title>ZZDEP to ZZDST</Title>
        <FPType>IFR</FPType>
        <DepartureID>ZZDEP</DepartureID>
        <ATCWaypoint id="ZZDEP">
            <ATCWaypointType>Airport</ATCWaypointType>
            <WorldPosition>N47° 26' 56.00",W122° 18' 34.00",+000433.00</WorldPosition>
        </ATCWaypoint>
        <ATCWaypoint id="ZZAA">
            <ATCWaypointType>Intersection</ATCWaypointType>
            <WorldPosition>N47° 50' 30.00",W122° 18' 18.00",+000000.00</WorldPosition>
        </ATCWaypoint>
        <ATCWaypoint id="ZZBB">
            <ATCWaypointType>VOR</ATCWaypointType>
            <WorldPosition>N48° 0' 27.00",W122° 3' 21.00",+000000.00</WorldPosition>
        </ATCWaypoint>
        <ATCWaypoint id="ZZCC">
            <ATCWaypointType>NDB</ATCWaypointType>
            <WorldPosition>N47° 40' 29.99",W121° 48' 17.99",+000000.00</WorldPosition>
        </ATCWaypoint>
        <ATCWaypoint id="ZZDST">
            <ATCWaypointType>Airport</ATCWaypointType>
            <WorldPosition>N47° 59' 59.99",W122° 59' 59.99",+000100.00</WorldPosition>
        </ATCWaypoint>
    </FlightPlan.FlightPlan>
</SimBase.Document>
)";

// The older form, in the south-east: degrees and decimal minutes, '*' for the degree sign.
constexpr const char* kPlnIni = R"([flightplan]
title=ZZSYD to ZZTRE
description=written for the importer's tests
type=IFR
cruising_altitude=31000
departure_id=ZZSYD, S33* 56.77', E151* 10.62', +000021.00
waypoint.0=ZZSYD, A, S33* 56.77', E151* 10.62', +000021.00,
waypoint.1=ZZONE, I, S33* 30.04', E151* 40.96', +000000.00,
waypoint.2=ZZTWO, V, S32* 59.95', E152* 0.00', +000000.00,
waypoint.3=ZZTRE, N, S31* 0.05', E153* 59.96', +000000.00,
)";

// A GPX route from the south-west across the antimeridian; the waypoints outside it are not the route.
constexpr const char* kGpx = R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="qz730 tests" xmlns="http://www.topografix.com/GPX/1/1">
  <wpt lat="10" lon="10"><name>ZZNOT</name></wpt>
  <rte>
    <name>ZZ Pacific</name>
    <rtept lat="-12.0219" lon="-77.1143"><name>ZZLIM</name></rtept>
    <rtept lat="-12.5" lon="-78.25"><name>ZZP1</name></rtept>
    <rtept lat="-17.000000" lon="-179.99"><name>ZZP2</name></rtept>
    <rtept lat="-17.5" lon="179.9"><name>ZZP3</name></rtept>
  </rte>
</gpx>
)";

// A text list across the equator and the prime meridian, both styles, with and without identifiers.
constexpr const char* kText = R"(# Across the equator and the prime meridian
ZZACC   5.6052  -0.1668      # the departure, in decimal degrees
ZZT1    N0300.0 W00030.0
        0.05    0.05
ZZT3    S0130.5 E00100.0
ZZT4, -1.999999, 2.3333333
)";

// One plan file per reader, with what reading and importing it must give. `format` is compared
// only as a prefix of the reader's format name. `idents` and `readouts` skip point 0, the
// departure, so each holds one entry per CDU slot from 1. An empty ident stands for a text line
// given without one.
struct Sample {
    const char* file;
    const char* content;
    const char* format;
    std::vector<std::string> idents;     // points 1 ..
    std::vector<std::string> readouts;   // what the CDU shows for waypoints 1 ..
};

// Built once on the first call and returned by reference, so every loop below shares one table.
// Readouts are rounded to a tenth of a minute: ZZBB's 27" is 0.45' and shows as 00.5', and ZZDST's
// 47° 59' 59.99" is 59.9998', which shows as 48°00.0'.
const std::vector<Sample>& samples() {
    static const std::vector<Sample> all = {
        {"route.pln", kPlnXml, "pln (XML)", {"ZZAA", "ZZBB", "ZZCC", "ZZDST"},
         {"N 47°50.5'  W 122°18.3'", "N 48°00.5'  W 122°03.4'", "N 47°40.5'  W 121°48.3'", "N 48°00.0'  W 123°00.0'"}},
        {"old.pln", kPlnIni, "pln", {"ZZONE", "ZZTWO", "ZZTRE"},
         {"S 33°30.0'  E 151°41.0'", "S 33°00.0'  E 152°00.0'", "S 31°00.1'  E 154°00.0'"}},
        {"pacific.gpx", kGpx, "GPX route", {"ZZP1", "ZZP2", "ZZP3"},
         {"S 12°30.0'  W 078°15.0'", "S 17°00.0'  W 179°59.4'", "S 17°30.0'  E 179°54.0'"}},
        {"route.txt", kText, "text", {"ZZT1", "", "ZZT3", "ZZT4"},
         {"N 03°00.0'  W 000°30.0'", "N 00°03.0'  E 000°03.0'", "S 01°30.5'  E 001°00.0'", "S 02°00.0'  E 002°20.0'"}},
    };
    return all;
}

// ins#1 elements: 4-8 L1-L5, 10 N/S lamp, 11-16 R1-R6, 18 E/W lamp, 23 thumbwheel.
constexpr int kL1 = 4;
// Each lamp element reads 1 for the first letter (N or E) and 2 for the second (S or W); any other
// value shows no letter, as cdu_readouts decodes it.
constexpr int kNorthSouth = 10;
constexpr int kR1 = 11;
constexpr int kEastWest = 18;
// The thumbwheel's value is the slot on display; cdu_readouts expects it to step 1, 2, 3 … as the
// next-waypoint key is pressed.
constexpr int kThumbwheel = 23;

// Runs each test in the fixture's host and working folder. read and path resolve names against
// that folder, and cdu_readouts drives the INS gauge the way a pilot would, to read back what an
// import wrote.
class PlansTest : public sim::testing::HostTest {
protected:
    // Reads the whole file byte for byte; binary mode keeps line ends as written, so data-file
    // contents can be compared exactly.
    std::string read(const std::string& relative) const {
        std::ifstream in(workdir / relative, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string path(const std::string& relative) const { return (workdir / relative).string(); }

    // The modules load the data file at the first connect; WPT selected, the thumbwheel turned to each slot.
    std::vector<std::string> cdu_readouts(std::size_t slots) {
        // The data file must already be in place before this: loading the modules and installing
        // the gauges is what makes them read it.
        load("qz730sys");
        host->install_gauge("qz730sys", "hsi", "1");
        GaugeInstance& ins = host->install_gauge("qz730sys", "ins", "");
        // Twenty ticks let the gauges connect before the first key press; the press and release
        // together make one key stroke.
        host->run_ticks(20);
        host->mouse_press(ins, {77, 228});
        host->mouse_release(ins);
        std::vector<std::string> shown;
        for (std::size_t s = 1; s <= slots; ++s) {
            host->run_ticks(1);
            // Slot s must be on the thumbwheel before its digits are read, so a lost key press
            // fails here rather than showing up as a wrong position.
            EXPECT_EQ(ins.elements.at(kThumbwheel).value, static_cast<double>(s));
            // Elements hold doubles; each digit is read as an int, so a digit 0-9 prints as a
            // single character.
            auto v = [&](int n) { return static_cast<int>(ins.elements.at(static_cast<std::size_t>(n)).value); };
            auto lamp = [&](int n, char plus, char minus) { return v(n) == 1 ? plus : v(n) == 2 ? minus : ' '; };
            std::string r(1, lamp(kNorthSouth, 'N', 'S'));
            r += ' ';
            // Five latitude digits, with the degree sign before the third and the point before the
            // fifth: 4,8,0,0,5 gives 48°00.5.
            for (int d = 0; d < 5; ++d) r += (d == 2 ? "°" : d == 4 ? "." : "") + std::to_string(v(kL1 + d));
            r += std::string("'  ") + lamp(kEastWest, 'E', 'W') + ' ';
            // Six longitude digits, three of them degrees, with leading zeros kept: 0,7,8,1,5,0
            // gives 078°15.0.
            for (int d = 0; d < 6; ++d) r += (d == 3 ? "°" : d == 5 ? "." : "") + std::to_string(v(kR1 + d));
            shown.push_back(r + "'");
            host->mouse_press(ins, {89, 169});  // next waypoint
            host->mouse_release(ins);
        }
        return shown;
    }
};

// Point 0 is the departure, so each plan has one point more than it has idents. ZZNOT, a GPX
// waypoint outside the <rte>, is not counted, and the text sample's third point has an empty
// ident.
TEST_F(PlansTest, EachFormatReadsItsPointsInRouteOrder) {
    for (const Sample& s : samples()) {
        const FlightPlan plan = read_plan_bytes(s.content, s.file);
        // Only the sample's prefix of the format name is compared.
        EXPECT_EQ(plan.format.substr(0, std::string(s.format).size()), s.format) << s.file;
        ASSERT_EQ(plan.points.size(), s.idents.size() + 1) << s.file;
        for (std::size_t i = 0; i < s.idents.size(); ++i) EXPECT_EQ(plan.points[i + 1].ident, s.idents[i]) << s.file;
    }
    // Each reader alone takes its own format.
    EXPECT_EQ(read_pln_xml(kPlnXml, "x").points.size(), 5u);
    EXPECT_EQ(read_pln_ini(kPlnIni, "x").points.size(), 4u);
    EXPECT_EQ(read_gpx(kGpx, "x").points.size(), 4u);
    EXPECT_EQ(read_text_plan(kText, "x").points.size(), 5u);
    // A GPX file without a route: its waypoints.
    const FlightPlan waypoints = read_gpx(R"(<gpx version="1.1"><wpt lat="1.5" lon="-2.25"><name>A</name></wpt>
        <wpt lat="-1.5" lon="2.25"/></gpx>)", "w.gpx");
    EXPECT_EQ(waypoints.format, "GPX waypoints");
    ASSERT_EQ(waypoints.points.size(), 2u);
    // Positions are kept in tenths of a minute: 1.5° is 90' or 900 tenths, and 2.25° is 135' or
    // 1350.
    EXPECT_EQ(waypoints.points[0].lat_tenths, 900);
    EXPECT_EQ(waypoints.points[1].lon_tenths, 1350);
    // Windows tools write UTF-16 or Latin-1 as well: the degree sign reads the same.
    std::string utf16 = "\xFF\xFE";
    std::string latin1;
    // The declaration is changed to ISO-8859-1 so that the Latin-1 copy names its own encoding;
    // the UTF-16 copy carries the same text.
    const std::string utf8 = std::string(kPlnXml).replace(std::string(kPlnXml).find("UTF-8"), 5, "ISO-8859-1");
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        // The only non-ASCII character is °, C2 B0 in UTF-8. Dropping the C2 lead byte leaves B0,
        // the degree sign in Latin-1, and any byte below 256 followed by a zero byte is its
        // UTF-16LE code unit.
        const char c = utf8[i] == '\xC2' ? utf8[++i] : utf8[i];
        utf16 += c;
        utf16 += '\0';
        latin1 += c;
    }
    for (const std::string& encoded : {utf16, latin1}) {
        const FlightPlan plan = read_plan_bytes(encoded, "encoded.pln");
        ASSERT_EQ(plan.points.size(), 5u);
        // ZZDST's 47° 59' 59.99" only rounds up to 48°00.0' if the seconds were read past the
        // re-encoded degree sign. West is negative: -123 × 600 tenths.
        EXPECT_EQ(plan.points[4].lat_tenths, 48 * 600);
        EXPECT_EQ(plan.points[4].lon_tenths, -123 * 600);
    }
    // The older form sorts its points by number.
    const FlightPlan sorted = read_pln_ini("[flightplan]\nwaypoint.1=B, I, N1* 0', E1* 0',\nwaypoint.0=A, I, N0* 30', E0* 30',\n", "s.pln");
    EXPECT_EQ(sorted.points[0].ident, "A");
}

// Nothing keyed: import, let the modules load the file, read their CDU.
TEST_F(PlansTest, TheCduShowsEachPlanPointRoundedToTheTenth) {
    for (const Sample& s : samples()) {
        SCOPED_TRACE(s.file);
        // Each plan gets a fresh host and no data file left from the sample before, so the modules
        // load only what this import writes.
        host.reset();
        std::filesystem::remove(workdir / "qz730data.ins");
        host = std::make_unique<Host>();
        write_file(s.file, s.content);
        // Importing from point 1 fills slots from 1 on; a next_from of -1 means no point was left
        // over.
        const ImportResult result = import_plan(path(s.file), workdir.string(), 1);
        EXPECT_EQ(result.count, static_cast<long long>(s.readouts.size()));
        EXPECT_EQ(result.next_from, -1);
        // The table shows what the CDU will show.
        for (std::size_t i = 0; i < s.readouts.size(); ++i) {
            // Each readout must appear verbatim in the printed table, so the table and the CDU
            // round the same way.
            EXPECT_NE(result.table.find(s.readouts[i]), std::string::npos) << s.readouts[i] << "\n" << result.table;
        }
        EXPECT_EQ(cdu_readouts(s.readouts.size()), s.readouts);
    }
}

TEST_F(PlansTest, TheFileKeepsWaypoint0AndStartsTheLegFromIt) {
    // The file holds seven positions: waypoint 0 at -33.95 and 330 (longitudes here run 0-360
    // east), then six more that the import must clear.
    write_file("qz730data.ins", "5 3 4\n-33.950000\n330.000000\n1.0\n1.0\n2.0\n2.0\n3.0\n3.0\n4.0\n4.0\n5.0\n5.0\n6.0\n6.0\n");
    write_file("route.pln", kPlnXml);
    // Importing from point 2 puts ZZBB, ZZCC and ZZDST in slots 1-3. ZZAA, point 1, appears only
    // as the leg's start in the table.
    const ImportResult result = import_plan(path("route.pln"), workdir.string(), 2);
    // The stored values are the rounded tenths, not the plan's seconds. ZZBB's W 122°03.4' is
    // 122.056667°, written as 360 - 122.056667 = 237.943333. Slots 4-9 are written as zeros,
    // replacing the old 4.0-6.0 pairs.
    EXPECT_EQ(read("qz730data.ins"),
              "1 0 1\n"
              "-33.950000\n330.000000\n"
              "48.008333\n237.943333\n"
              "47.675000\n238.195000\n"
              "48.000000\n237.000000\n"
              "0.000000\n0.000000\n0.000000\n0.000000\n0.000000\n0.000000\n"
              "0.000000\n0.000000\n0.000000\n0.000000\n0.000000\n0.000000\n");
    // A successful write leaves no temporary .new file beside the data file.
    EXPECT_FALSE(std::filesystem::exists(workdir / "qz730data.ins.new"));
    // The table starts the first leg at the point before it, and totals the legs in the INS's geometry.
    EXPECT_EQ(result.table,
              "qz730data.ins: waypoints 1-3 from route.pln (pln (XML), points 2-4 of 0-4)\n"
              "slot  ident         position                   leg nm  course\n"
              "from  ZZAA          N 47°50.5'  W 122°18.3'\n"
              "   1  ZZBB          N 48°00.5'  W 122°03.4'      14.2   044.8\n"
              "   2  ZZCC          N 47°40.5'  W 121°48.3'      22.5   153.0\n"
              "   3  ZZDST         N 48°00.0'  W 123°00.0'      52.2   292.4\n"
              "total                                            88.9 nm\n"
              "slots 4-9 are empty\n");
}

TEST_F(PlansTest, AfterNinePointsTheTableSaysWhereTheNextImportStarts) {
    std::string text;
    // Fourteen points, ZZ0-ZZ13, one minute of latitude apart in the DDMM.M style: i = 3 gives
    // N4713.0.
    for (int i = 0; i < 14; ++i) text += "ZZ" + std::to_string(i) + " N47" + std::to_string(10 + i) + ".0 W12218.0\n";
    write_file("long.txt", text);
    // Nine slots take points 1-9, so point 10, ZZ10, is the first one not written.
    const ImportResult first = import_plan(path("long.txt"), workdir.string(), 1);
    EXPECT_EQ(first.count, 9);
    EXPECT_EQ(first.next_from, 10);
    EXPECT_NE(first.table.find("the plan goes on: import the rest with --from 10 (point 10, ZZ10)"), std::string::npos) << first.table;
    // The second import puts points 10-13 in slots 1-4, starts the leg from ZZ9, and leaves slots
    // 5-9 empty.
    const ImportResult rest = import_plan(path("long.txt"), workdir.string(), 10);
    EXPECT_EQ(rest.count, 4);
    EXPECT_EQ(rest.next_from, -1);
    EXPECT_NE(rest.table.find("from  ZZ9"), std::string::npos);
    EXPECT_NE(rest.table.find("slots 5-9 are empty"), std::string::npos);
}

TEST_F(PlansTest, BadInputIsNamedAndTheDataFileIsUntouched) {
    // A valid data file, which every failing import must leave exactly as it was.
    const std::string kept = "2 1 2\n47.508333\n-122.305000\n47.841667\n237.695000\n";
    std::string truncated = kPlnXml;
    truncated.resize(truncated.find("ZZCC"));
    const struct {
        const char* what;
        const char* file;
        std::string content;
        long long from;
        std::string message;
    } cases[] = {
        {"not a plan", "notes.txt", "Remember to buy milk\n", 1, "notes.txt:1: expected [IDENT] LATITUDE LONGITUDE"},
        {"not a plan either", "hello.txt", "hello world\n", 1, "hello.txt:1: missing hemisphere (N or S) in 'hello'"},
        {"another XML document", "page.pln", "<html><body/></html>", 1, "page.pln: not a flight plan: no <FlightPlan.FlightPlan> element (the root element is <html>)"},
        {"binary", "data.pln", std::string("\x01\x02\0\x03", 4), 1, "data.pln: not a flight plan: the file holds binary data"},
        {"empty file", "empty.txt", "", 1, "empty.txt: empty file"},
        {"truncated XML", "cut.pln", truncated, 1, "cut.pln:20: not a readable XML file"},
        {"latitude out of range", "far.txt", "A 1 1\nB 91.0 10.0\n", 1, "far.txt:2: latitude '91.0' out of range"},
        {"longitude out of range", "far.gpx", "<gpx><rte><rtept lat='1' lon='1'/><rtept lat='1' lon='-181'/></rte></gpx>", 1,
         "far.gpx:1: rtept 2: longitude '-181' out of range"},
        {"missing hemisphere", "nohem.pln", "[flightplan]\nwaypoint.0=A, A, N1* 0', E1* 0',\nwaypoint.1=ZZA, I, 47* 26.93', W122* 18.57', +0,\n", 1,
         "nohem.pln:3: waypoint.1: missing hemisphere (N or S)"},
        {"minutes of 60", "sixty.pln", std::string(kPlnXml).replace(std::string(kPlnXml).find("50' 30.00"), 9, "60' 30.00"), 1,
         "sixty.pln:14: ATCWaypoint 2 (ZZAA): <WorldPosition>: minutes of 60 or more"},
        {"no position", "nopos.pln", "<FlightPlan.FlightPlan><ATCWaypoint id='A'/></FlightPlan.FlightPlan>", 1,
         "nopos.pln:1: ATCWaypoint 1 (A): no <WorldPosition>"},
        {"empty XML route", "none.pln", "<SimBase.Document><FlightPlan.FlightPlan><Title>x</Title></FlightPlan.FlightPlan></SimBase.Document>", 1,
         "none.pln:1: empty route"},
        {"empty GPX route", "none.gpx", "<gpx version='1.1'><rte><name>x</name></rte></gpx>", 1, "none.gpx: empty route"},
        {"empty text", "none.txt", "# nothing\n\n", 1, "none.txt: empty route"},
        {"no flightplan section", "other.pln", "[flightplan\n", 1, "other.pln:1: a section name needs its closing ]"},
        {"a point given twice", "twice.pln", "[flightplan]\nwaypoint.1=A, I, N1* 0', E1* 0',\nwaypoint.1=B, I, N2* 0', E2* 0',\n", 1,
         "twice.pln:3: waypoint.1 is given twice (first on line 2)"},
        {"past the end", "short.txt", "A 1 1\nB 2 2\n", 2, "short.txt: the plan has 2 points (0 to 1); there is no point 2"},
        {"0 degrees 0", "null.txt", "A 1 1\nB 0.0 -0.00001\n", 1, "null.txt: line 2: a point at 0 degrees 0 in both coordinates cannot be stored"},
    };
    for (const auto& c : cases) {
        write_file("qz730data.ins", kept);
        write_file(c.file, c.content);
        try {
            import_plan(path(c.file), workdir.string(), c.from);
            ADD_FAILURE() << c.what << ": imported";
        } catch (const PlanError& e) {
            // path(file) without the file name is the working folder plus its separator, so the
            // message must give the plan's full path followed by the expected text.
            EXPECT_NE(std::string(e.what()).find(path(c.file).substr(0, path(c.file).size() - std::string(c.file).size()) + c.message),
                      std::string::npos)
                << c.what << ": " << e.what();
        }
        // Checked after every case, whether it threw or not.
        EXPECT_EQ(read("qz730data.ins"), kept) << c.what;
    }

    // A folder, a missing file, and one that cannot be read.
    std::filesystem::create_directories(workdir / "folder.pln");
    // A folder named like a plan must be refused with its own message. The catch rethrows, so
    // EXPECT_THROW still sees the PlanError.
    EXPECT_THROW(
        {
            try {
                import_plan(path("folder.pln"), workdir.string(), 1);
            } catch (const PlanError& e) {
                EXPECT_NE(std::string(e.what()).find("folder.pln: cannot read the flight plan: it is a folder"), std::string::npos);
                throw;
            }
        },
        PlanError);
    EXPECT_THROW(import_plan(path("missing.pln"), workdir.string(), 1), PlanError);
    write_file("locked.pln", kPlnXml);
    ::chmod(path("locked.pln").c_str(), 0);
    // Mode 0 does not stop the root user from reading, so this check runs only for other users.
    if (::geteuid() != 0) {
        EXPECT_THROW(import_plan(path("locked.pln"), workdir.string(), 1), PlanError);
    }
    // None of the three failures touched the data file.
    EXPECT_EQ(read("qz730data.ins"), kept);

    // The data file's place taken by a folder: nothing is written, the message says why.
    std::filesystem::remove(workdir / "qz730data.ins");
    // A folder stands where the data file goes, so the import must fail instead of writing.
    std::filesystem::create_directories(workdir / "qz730data.ins");
    write_file("route.pln", kPlnXml);
    try {
        import_plan(path("route.pln"), workdir.string(), 1);
        ADD_FAILURE() << "written into a folder";
    } catch (const PlanError& e) {
        EXPECT_NE(std::string(e.what()).find("qz730data.ins: cannot write the INS data file: it is a folder"), std::string::npos) << e.what();
    }
}

TEST_F(PlansTest, TheScenarioCommandImportsBeforeTheGaugesConnect) {
    write_file("route.pln", kPlnXml);
    // An import-plan line in a script imports from point 2 and prints nothing. The data file then
    // starts with the same header as the direct import from 2.
    EXPECT_TRUE(run_script("import-plan route.pln 2\n").empty());
    EXPECT_EQ(read("qz730data.ins").substr(0, 6), "1 0 1\n");
    try {
        run_script("import-plan nowhere.pln\n");
        ADD_FAILURE() << "a missing plan imported";
    } catch (const ScenarioError& e) {
        // Relative names in a script resolve against the working folder. The message gives the
        // script name and line, then the full path.
        EXPECT_NE(std::string(e.what()).find("test:1: " + path("nowhere.pln") + ": cannot"), std::string::npos) << e.what();
    }
    try {
        run_script("load qz730sys\ninstall qz730sys hsi \"1\"\nimport-plan route.pln\n");
        ADD_FAILURE() << "imported after the INS loaded its file";
    } catch (const ScenarioError& e) {
        EXPECT_NE(std::string(e.what()).find("test:3: import the plan before installing the gauges"), std::string::npos) << e.what();
    }
}

// The host program: the table on standard output and 0; a bad plan on standard error and 2, the data file
// untouched; the export as a GPX route that imports back to the same slots.
TEST_F(PlansTest, HostProgramImportsAndExports) {
    const std::string program = std::string(QZ730_BINARY_DIR) + "/bin/qz730sim";
    // Runs the built host program inside the working folder, with standard error merged into the
    // output. It returns the exit code, or -1 if the program did not exit normally.
    auto run = [&](const std::string& args, std::string* output) {
        const std::string command = "cd " + workdir.string() + " && " + program + " " + args + " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        std::array<char, 512> buffer{};
        output->clear();
        while (fgets(buffer.data(), buffer.size(), pipe) != nullptr) *output += buffer.data();
        const int status = pclose(pipe);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    write_file("route.pln", kPlnXml);
    write_file("bad.txt", "ZZ N4799.0 W12218.0\n");
    std::string out;
    // --workdir names a folder relative to the working folder. Importing without --from puts
    // ZZDST, point 4, in slot 4.
    ASSERT_EQ(run("--import-plan route.pln --workdir cockpit", &out), 0) << out;
    EXPECT_NE(out.find("   4  ZZDST         N 48°00.0'  W 123°00.0'"), std::string::npos) << out;
    const std::string written = read("cockpit/qz730data.ins");
    // N4799.0 has 99 minutes, so the program exits 2, prefixes the message with its own name, and
    // keeps the earlier data file.
    EXPECT_EQ(run("--import-plan bad.txt --workdir cockpit", &out), 2);
    EXPECT_NE(out.find("qz730sim: " + path("bad.txt") + ":1: minutes of 60 or more in 'N4799.0'"), std::string::npos) << out;
    EXPECT_EQ(read("cockpit/qz730data.ins"), written);
    // Usage errors also exit 2: --from without --import-plan, and a --from that is not a number.
    EXPECT_EQ(run("--from 2 route.pln", &out), 2);
    EXPECT_NE(out.find("--from goes with --import-plan"), std::string::npos) << out;
    EXPECT_EQ(run("--import-plan route.pln --from x", &out), 2);

    // Out as GPX and in again: the same file.
    ASSERT_EQ(run("--workdir cockpit --export-plan route.gpx", &out), 0) << out;
    EXPECT_NE(out.find("route.gpx: 4 waypoints of qz730data.ins as a GPX route"), std::string::npos) << out;
    // The exported route is read back through the file reader; it holds the four slots only, with
    // WPT1 first.
    const FlightPlan exported = read_plan_file(path("route.gpx"));
    EXPECT_EQ(exported.format, "GPX route");
    ASSERT_EQ(exported.points.size(), 4u);
    EXPECT_EQ(exported.points[0].ident, "WPT1");
    // Importing from point 0 puts WPT1 back in slot 1, so the data file comes out byte for byte as
    // before.
    ASSERT_EQ(run("--import-plan route.gpx --from 0 --workdir cockpit", &out), 0) << out;
    EXPECT_EQ(read("cockpit/qz730data.ins"), written);
    // A folder with no data file has nothing to export, so the program exits 2.
    EXPECT_EQ(run("--workdir empty --export-plan x.gpx", &out), 2);
    EXPECT_NE(out.find("no INS data file to export"), std::string::npos) << out;
}

}  // namespace
}  // namespace sim::plans
