#include "qz730sys/ins/ins_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qz730sys/ins/ins_display.h"
#include "qz730sys/ins/ins_keypad.h"

namespace qz730 {
namespace {

namespace fs = std::filesystem;

class InsFile : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() / ("qz730-insfile-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        path = (dir / kInsDataFile).string();
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void Write(const std::string& content) { std::ofstream(path, std::ios::binary) << content; }
    std::string Read() const {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    InsState Loaded(const std::string& content) {
        Write(content);
        InsState ins;
        InsLoad(ins, path.c_str());
        return ins;
    }

    fs::path dir;
    std::string path;
};

void Key(InsState& ins, std::initializer_list<int> digits) {
    for (int d : digits) {
        if (d < 0) {
            InsertKey(ins, [] { return Position{}; });
        } else {
            DigitKey(ins, d);
        }
    }
}

constexpr int kInsert = -1;

TEST_F(InsFile, KeyedWaypointsSurviveSaveAndLoad) {
    InsState ins;
    DataSelectorKey(ins, kSelectWpt);
    // 1: N 47 30.5 W 122 18.3; 2: S 33 51.6 E 151 12.6; 3: N 0 00.0 E 0 00.0 (keyed, so not empty).
    Key(ins, {2, 4, 7, 3, 0, 5, kInsert, 4, 1, 2, 2, 1, 8, 3, kInsert});
    ThumbwheelKey(ins, true);
    Key(ins, {8, 3, 3, 5, 1, 6, kInsert, 6, 1, 5, 1, 1, 2, 6, kInsert});
    ThumbwheelKey(ins, true);
    Key(ins, {2, 0, kInsert, 6, 0, kInsert});
    ins.FromWpt = 2;
    ins.ToWpt = 3;
    ASSERT_FALSE(IsEmpty(ins.Waypoint[3]));
    ins.Waypoint[0] = {-10.0 * kLatitudeMetresPerDegree, -122.5 * kLongitudeUnitsPerDegree};  // from a leg change

    ASSERT_EQ(InsSave(ins, path.c_str()), 1);
    EXPECT_EQ(Read(),
              "3 2 3\n"
              "-10.000000\n-122.500000\n"
              "47.508333\n237.695000\n"
              "-33.860000\n151.210000\n"
              "0.000000\n-0.000000\n"
              "0.000000\n0.000000\n0.000000\n0.000000\n0.000000\n0.000000\n"
              "0.000000\n0.000000\n0.000000\n0.000000\n0.000000\n0.000000\n");
    EXPECT_FALSE(fs::exists(path + ".new"));

    InsState back;
    InsLoad(back, path.c_str());
    EXPECT_EQ(back.WptSelect, 3u);
    EXPECT_EQ(back.FromWpt, 2u);
    EXPECT_EQ(back.ToWpt, 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(back.Waypoint[static_cast<std::size_t>(i)].latitude / kLatitudeMetresPerDegree,
                    ins.Waypoint[static_cast<std::size_t>(i)].latitude / kLatitudeMetresPerDegree, 0.0000005);
        EXPECT_NEAR(back.Waypoint[static_cast<std::size_t>(i)].longitude / kLongitudeUnitsPerDegree,
                    ins.Waypoint[static_cast<std::size_t>(i)].longitude / kLongitudeUnitsPerDegree, 0.0000005);
    }
    // Keyed as 0 degrees 0 in both coordinates, the point is written as zeros and comes back empty.
    EXPECT_TRUE(IsEmpty(back.Waypoint[3]));
}

TEST_F(InsFile, KeyedWaypointsReadTheSameDigitsAfterSaveAndLoad) {
    // Each point keyed as hemisphere key, degrees and minutes digits (latitude), then the same for the
    // longitude; several sit where six decimals of a degree fall just below the keyed tenth.
    const std::vector<std::vector<int>> keyed = {
        {2, 4, 7, 3, 0, 5, kInsert, 4, 1, 2, 2, 1, 8, 3, kInsert},   // N 47 30.5 W 122 18.3
        {8, 3, 3, 5, 1, 6, kInsert, 6, 1, 5, 1, 1, 2, 6, kInsert},   // S 33 51.6 E 151 12.6
        {2, 1, 0, 0, 0, 1, kInsert, 6, 0, 0, 0, 0, 0, 1, kInsert},   // N 10 00.1 E 0 00.1
        {8, 8, 9, 5, 9, 9, kInsert, 4, 1, 7, 9, 5, 9, 9, kInsert},   // S 89 59.9 W 179 59.9
        {2, 5, 1, 2, 8, 7, kInsert, 4, 0, 0, 0, 4, 1, 3, kInsert},   // N 51 28.7 W 0 41.3
        {2, 0, 1, 3, kInsert, 6, 1, 0, 3, 4, 7, kInsert},            // N 0 01.3 E 10 34.7 (short entries)
    };
    InsState ins;
    DataSelectorKey(ins, kSelectWpt);
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        if (i > 0) ThumbwheelKey(ins, true);
        for (int k : keyed[i]) Key(ins, {k});
    }
    ASSERT_EQ(InsSave(ins, path.c_str()), 1);
    InsState back;
    InsLoad(back, path.c_str());
    for (unsigned w = 1; w <= keyed.size(); ++w) {
        EXPECT_EQ(back.Waypoint[w].latitude, ins.Waypoint[w].latitude) << w;
        EXPECT_EQ(back.Waypoint[w].longitude, ins.Waypoint[w].longitude) << w;
        InsState shown = ins;
        InsState shown_back = back;
        for (InsState* s : {&shown, &shown_back}) {
            s->WptSelect = w;
            s->DisplayMode = kSelectWpt;
            s->Selector = kSelectWpt;
        }
        for (int d = 0; d < kLeftDigits; ++d) EXPECT_EQ(LeftDigit(shown_back, d), LeftDigit(shown, d)) << w << " L" << d + 1;
        for (int d = 0; d < kRightDigits; ++d) EXPECT_EQ(RightDigit(shown_back, d, 0.0), RightDigit(shown, d, 0.0)) << w << " R" << d + 1;
    }
}

// What the CDU reads for a waypoint (the thumbwheel on it, WPT selected): "S 09 59.4 W 030 00.0".
std::string WaypointReadout(InsState ins, unsigned slot) {
    ins.Selector = ins.DisplayMode = kSelectWpt;
    ins.WptSelect = slot;
    ins.HoldActive = 0;
    std::string r = NorthSouthLamp(ins) == kLampSouthWest ? "S " : NorthSouthLamp(ins) == kLampNorthEast ? "N " : "- ";
    for (int d = 0; d < kLeftDigits; ++d) r += (d == 2 ? " " : d == 4 ? "." : "") + std::to_string(LeftDigit(ins, d));
    r += EastWestLamp(ins) == kLampSouthWest ? " W " : EastWestLamp(ins) == kLampNorthEast ? " E " : " - ";
    for (int d = 0; d < kRightDigits; ++d) r += (d == 3 ? " " : d == 5 ? "." : "") + std::to_string(RightDigit(ins, d, 0.0));
    return r;
}

// A coordinate as the CDU keys it: "S0959.4" is S, then 0 9 5 9 4.
std::vector<int> CoordinateKeys(const std::string& c) {
    std::vector<int> keys{c[0] == 'N' ? 2 : c[0] == 'S' ? 8 : c[0] == 'W' ? 4 : 6};
    for (char ch : c.substr(1)) {
        if (ch != '.') keys.push_back(ch - '0');
    }
    keys.push_back(kInsert);
    return keys;
}

// The same as the readout shows it: "S0959.4" reads "S 09 59.4".
std::string AsShown(const std::string& c) {
    const std::size_t degrees = c.size() - 5;  // 2 for a latitude, 3 for a longitude
    return c.substr(0, 1) + " " + c.substr(1, degrees) + " " + c.substr(1 + degrees);
}

// A restart: the last disconnect saves, the next first connect clears the waypoints and loads.
InsState SavedAndLoaded(const InsState& ins, const std::string& path) {
    EXPECT_EQ(InsSave(ins, path.c_str()), 1);
    InsState back;
    InsLoad(back, path.c_str());
    return back;
}

TEST_F(InsFile, APositionKeyedByAnyRouteReadsTheKeyedDigitsAtOnceAndAfterARestart) {
    // One point in each hemisphere pair, each where truncating a hair below the keyed tenth once read the
    // tenth before (the south latitudes, the west longitudes folded from 360, 47 00.0 stored unnudged).
    const std::vector<std::pair<std::string, std::string>> points = {
        {"N4700.0", "E00800.0"}, {"N0000.5", "W03000.0"}, {"S3357.0", "E15112.6"}, {"S0959.4", "W17959.9"}};
    const Position aircraft{47.0 * kLatitudeMetresPerDegree, 8.0 * kLongitudeUnitsPerDegree};
    for (const auto& [lat, lon] : points) {
        const std::string keyed = AsShown(lat) + " " + AsShown(lon);
        std::vector<int> keys = CoordinateKeys(lat);
        for (int k : CoordinateKeys(lon)) keys.push_back(k);

        // The initial position in STBY: waypoint 0, also what POS shows before navigation starts.
        InsState standby;
        standby.MsuMode = kMsuStandby;
        standby.NavState = 0;
        DataSelectorKey(standby, kSelectPos);
        for (int k : keys) Key(standby, {k});
        // A position update in NAV under HOLD: waypoint 0 once HOLD is released.
        InsState update;
        update.TruePosition = update.HeldPosition = aircraft;
        DataSelectorKey(update, kSelectPos);
        HoldKey(update);
        for (int k : keys) Key(update, {k});
        HoldKey(update);
        // A waypoint keyed in WPT.
        InsState waypoint;
        DataSelectorKey(waypoint, kSelectWpt);
        ThumbwheelKey(waypoint, true);
        ThumbwheelKey(waypoint, true);
        for (int k : keys) Key(waypoint, {k});

        const struct {
            const char* route;
            const InsState& ins;
            unsigned slot;
        } routes[] = {{"STBY", standby, 0}, {"HOLD", update, 0}, {"WPT", waypoint, 3}};
        for (const auto& r : routes) {
            ASSERT_EQ(r.ins.UpdatePending, 0) << r.route;
            EXPECT_EQ(WaypointReadout(r.ins, r.slot), keyed) << r.route << " at once";
            EXPECT_EQ(WaypointReadout(SavedAndLoaded(r.ins, path), r.slot), keyed) << r.route << " after a restart";
        }
        // POS in STBY, not navigating, reads waypoint 0 too.
        std::string shown = NorthSouthLamp(standby) == kLampSouthWest ? "S " : "N ";
        for (int d = 0; d < kLeftDigits; ++d) shown += (d == 2 ? " " : d == 4 ? "." : "") + std::to_string(LeftDigit(standby, d));
        EXPECT_EQ(shown, AsShown(lat)) << "POS in STBY";
    }
}

TEST_F(InsFile, ACoordinateWrittenOnAWholeTenthReadsThatTenthInEveryHemisphere) {
    const struct {
        const char* file;  // latitude and longitude as a tool or a person writes them
        const char* shown;
    } cases[] = {
        {"-17.000000 330.000000", "S 17 00.0 W 030 00.0"},
        {"-33.950000 -151.000000", "S 33 57.0 W 151 00.0"},
        {"47.008333 -0.008333", "N 47 00.5 W 000 00.5"},
        {"-9.990000 350.008333", "S 09 59.4 W 009 59.5"},
        {"0.001667 179.998333", "N 00 00.1 E 179 59.9"},
        {"-89.998333 180.001667", "S 89 59.9 W 179 59.9"},
        // Off the tenths, the readout truncates as it always has.
        {"12.345678 237.654321", "N 12 20.7 W 122 20.7"},
        {"-47.008300 8.008300", "S 47 00.4 E 008 00.4"},
    };
    for (const auto& c : cases) {
        const InsState ins = Loaded(std::string("1 0 1\n0 0\n") + c.file + "\n");
        EXPECT_EQ(WaypointReadout(ins, 1), c.shown) << c.file;
        EXPECT_EQ(WaypointReadout(SavedAndLoaded(ins, path), 1), c.shown) << c.file << " saved and loaded again";
    }
}

TEST_F(InsFile, ShortFilesLoadWhatTheyHold) {
    // Only the three numbers: the leg and the selector, every waypoint empty.
    const InsState indices = Loaded("3 2 3");
    EXPECT_EQ(indices.WptSelect, 3u);
    EXPECT_EQ(indices.FromWpt, 2u);
    EXPECT_EQ(indices.ToWpt, 3u);
    for (const Position& w : indices.Waypoint) EXPECT_TRUE(IsEmpty(w));

    // Ending after a latitude: that latitude, its longitude 0. Line breaks play no part.
    const InsState cut = Loaded("1 0 1 10.5 20.25 11.5");
    // (Values on whole tenths of an arc minute come back as keyed, a hair off degrees x the unit.)
    EXPECT_NEAR(cut.Waypoint[0].latitude / kLatitudeMetresPerDegree, 10.5, 1e-9);
    EXPECT_NEAR(cut.Waypoint[0].longitude / kLongitudeUnitsPerDegree, 20.25, 1e-9);
    EXPECT_NEAR(cut.Waypoint[1].latitude / kLatitudeMetresPerDegree, 11.5, 1e-9);
    EXPECT_EQ(cut.Waypoint[1].longitude, 0.0);
    EXPECT_TRUE(IsEmpty(cut.Waypoint[2]));

    // An unreadable first index leaves all three; the load goes on at the same place and stops there.
    const InsState words = Loaded("x 4 5 1.0 2.0");
    EXPECT_EQ(words.WptSelect, 1u);
    EXPECT_EQ(words.FromWpt, 0u);
    EXPECT_EQ(words.ToWpt, 1u);
    EXPECT_TRUE(IsEmpty(words.Waypoint[0]));

    // Two indices, then the waypoints.
    const InsState two = Loaded("7 8\n");
    EXPECT_EQ(two.WptSelect, 7u);
    EXPECT_EQ(two.FromWpt, 8u);
    EXPECT_EQ(two.ToWpt, 1u);

    // No file at all: nothing changes.
    InsState none;
    none.Waypoint[4] = {1.0, 2.0};
    InsLoad(none, (dir / "absent.ins").string().c_str());
    EXPECT_EQ(none.Waypoint[4].latitude, 1.0);
    EXPECT_EQ(none.WptSelect, 1u);
}

TEST_F(InsFile, LineEndsOfEitherSystemLoadTheSame) {
    // Windows' text mode writes CRLF; a file carried between systems keeps whichever it has.
    const std::string lf = "3 2 3\n51.470000\n359.545000\n-33.946100\n151.177200\n";
    std::string crlf;
    for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const InsState a = Loaded(lf);
    const InsState b = Loaded(crlf);
    EXPECT_EQ(b.WptSelect, 3u);
    EXPECT_EQ(b.ToWpt, 3u);
    for (std::size_t i = 0; i < a.Waypoint.size(); ++i) {
        EXPECT_EQ(a.Waypoint[i].latitude, b.Waypoint[i].latitude) << i;
        EXPECT_EQ(a.Waypoint[i].longitude, b.Waypoint[i].longitude) << i;
    }
    EXPECT_NEAR(b.Waypoint[1].longitude / kLongitudeUnitsPerDegree, 151.1772, 1e-9);
}

TEST_F(InsFile, CorruptNumbersNeverReachTheTables) {
    // Indices outside 0..9 keep the previous values.
    const InsState indices = Loaded("10 -1 2147483647\n");
    EXPECT_EQ(indices.WptSelect, 1u);
    EXPECT_EQ(indices.FromWpt, 0u);
    EXPECT_EQ(indices.ToWpt, 1u);

    // Not finite or beyond any position on earth: that waypoint stays empty, the others load.
    const InsState points = Loaded(
        "2 1 2\n"
        "nan\n10.0\n"
        "45.0\ninf\n"
        "91.0\n10.0\n"
        "45.0\n361.0\n"
        "-90.0\n-360.0\n"
        "1e308\n1e308\n"
        "12.0\n-13.0\n"
        "-inf\n");
    for (int i : {0, 1, 2, 3, 5, 7}) EXPECT_TRUE(IsEmpty(points.Waypoint[static_cast<std::size_t>(i)])) << i;
    EXPECT_NEAR(points.Waypoint[4].latitude / kLatitudeMetresPerDegree, -90.0, 1e-9);
    EXPECT_NEAR(points.Waypoint[4].longitude / kLongitudeUnitsPerDegree, -360.0, 1e-9);
    // At the ends of the range a keyed tenth's nudge never carries the point off the earth.
    EXPECT_LE(std::fabs(points.Waypoint[4].latitude / kLatitudeMetresPerDegree), 90.0);
    EXPECT_LE(std::fabs(points.Waypoint[4].longitude / kLongitudeUnitsPerDegree), 360.0);
    const InsState pole = Loaded("0 0 1\n90.0\n360.0\n");
    EXPECT_LE(std::fabs(pole.Waypoint[0].latitude / kLatitudeMetresPerDegree), 90.0);
    EXPECT_LE(std::fabs(pole.Waypoint[0].longitude / kLongitudeUnitsPerDegree), 360.0);
    EXPECT_NEAR(points.Waypoint[6].latitude / kLatitudeMetresPerDegree, 12.0, 1e-9);
    EXPECT_NEAR(points.Waypoint[6].longitude / kLongitudeUnitsPerDegree, -13.0, 1e-9);
    EXPECT_EQ(points.WptSelect, 2u);
}

TEST_F(InsFile, AFailedSaveLeavesThePreviousFile) {
    Write("5 4 5\n1.000000\n2.000000\n");
    InsState ins;
    ins.Waypoint[1] = {3.0 * kLatitudeMetresPerDegree, 4.0 * kLongitudeUnitsPerDegree};
    // The new content cannot be written beside the old file.
    fs::create_directories(path + ".new");
    EXPECT_EQ(InsSave(ins, path.c_str()), 0);
    EXPECT_EQ(Read(), "5 4 5\n1.000000\n2.000000\n");
    // Once it can, the new content replaces the old.
    fs::remove_all(path + ".new");
    EXPECT_EQ(InsSave(ins, path.c_str()), 1);
    EXPECT_EQ(Read().substr(0, 6), "1 0 1\n");

    // A full disk fails the write itself: nothing replaces anything.
    if (std::FILE* full = std::fopen("/dev/full", "w")) {
        EXPECT_EQ(InsWrite(ins, full), 0);
        std::fclose(full);
    }
}

}  // namespace
}  // namespace qz730
