// Weather sampling: the sample grid, the beam geometry, the returns, the smoothing, and the sampling pass
// against the host's FSUIPC server.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "qz730sys/module/module_state.h"
#include "qz730sys/radar/radar.h"
#include "sim/testing/fixture.h"
#include "sim/weather/weather_model.h"

namespace qz730 {
namespace {

constexpr double kLongitudeUnitsPerDegree = 781875100000.0;
constexpr double kLatitudeMetresPerDegree = 20003499.9999 / 180;

int SlotOf(int n) {
    const auto it = std::find(SampleOrder.begin(), SampleOrder.end(), n);
    return it == SampleOrder.end() ? -1 : static_cast<int>(it - SampleOrder.begin());
}

std::vector<int> NeighboursOf(int n) {
    std::vector<int> out;
    for (int m : SampleOrder) {
        const int d = std::abs(n - m);
        if (d == 2 || d == 29 || d == 31) out.push_back(m);
    }
    return out;
}

// A record with a ground elevation and layers {top, coverage, type, rate}.
struct LayerSpec {
    int top, coverage, type, rate;
};
WeatherRecord Record(std::int32_t elevation_raw, std::initializer_list<LayerSpec> layers) {
    WeatherRecord r{};
    std::memcpy(r.data() + kRecordElevation, &elevation_raw, 4);
    int k = 0;
    for (const LayerSpec& l : layers) {
        std::uint8_t* e = r.data() + kRecordLayers + kLayerSize * k++;
        e[kLayerTop] = static_cast<std::uint8_t>(l.top & 0xFF);
        e[kLayerTop + 1] = static_cast<std::uint8_t>(l.top >> 8);
        e[kLayerCoverage] = static_cast<std::uint8_t>(l.coverage);
        e[kLayerType] = static_cast<std::uint8_t>(l.type);
        e[kLayerRate] = static_cast<std::uint8_t>(l.rate);
    }
    return r;
}

TEST(RadarGrid, SampleNumbersDecodeToTenStaggeredRows) {
    struct Case {
        int n, forward, lateral;
    };
    for (const Case& c : {Case{27, 1, -3}, Case{60, 4, 0}, Case{304, 28, 4}, Case{112, 10, -8}, Case{217, 19, 7}, Case{29, 1, -1}}) {
        EXPECT_EQ(DecodeSample(c.n).forward, c.forward) << c.n;
        EXPECT_EQ(DecodeSample(c.n).lateral, c.lateral) << c.n;
    }
    const SampleDistances d = SampleOffsets(20.0, 27);
    EXPECT_DOUBLE_EQ(d.forward, 20.0 / 30);
    EXPECT_DOUBLE_EQ(d.lateral, -3 * 20.0 / 16);

    // Rows from near to far hold 4, 7, 8, 9, 8, 9, 8, 7, 6 and 5 samples, offset by half a cell row to row.
    std::map<int, int> rows;
    for (int n : SampleOrder) {
        const SampleGrid g = DecodeSample(n);
        ++rows[g.forward];
        EXPECT_EQ((g.forward - 1) % 3, 0) << n;
        EXPECT_LE(std::abs(g.lateral), 8) << n;
        EXPECT_EQ(std::abs(g.lateral) % 2, ((g.forward - 1) / 3) % 2 == 0 ? 1 : 0) << n;
    }
    const std::map<int, int> want{{1, 4}, {4, 7}, {7, 8}, {10, 9}, {13, 8}, {16, 9}, {19, 8}, {22, 7}, {25, 6}, {28, 5}};
    EXPECT_EQ(rows, want);
    std::vector<int> sorted(SampleOrder.begin(), SampleOrder.end());
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "each sample once";
}

BeamInputs Level(double lat_deg, double lon_deg, double heading, double altitude = 0.0) {
    BeamInputs in;
    in.latitude = lat_deg * kLatitudeMetresPerDegree;
    in.longitude = lon_deg * kLongitudeUnitsPerDegree;
    in.altitude = altitude;
    in.heading = heading;
    return in;
}

TEST(RadarGeometry, SamplePointsLieAlongTheAntennaAxes) {
    RadarState radar;
    // Sample 60 at range 20: 2.667 nm straight ahead.
    SamplePoint p = SamplePosition(radar, Level(0, 10, 0), 60);
    EXPECT_NEAR(p.latitude, 0.0444, 0.0001);
    EXPECT_NEAR(p.longitude, 10.0, 1e-9);
    // Heading east, the same sample lies east; sample 27 (3 places left) then lies north of the track.
    p = SamplePosition(radar, Level(0, 10, 90), 60);
    EXPECT_NEAR(p.latitude, 0.0, 1e-6);
    EXPECT_NEAR(p.longitude, 10.0444, 0.0001);
    p = SamplePosition(radar, Level(0, 10, 90), 27);
    EXPECT_NEAR(p.latitude, 3 * 20.0 / 16 / 60, 0.001) << p.longitude;
    // Longitude comes back into -180..180 across the date line.
    p = SamplePosition(radar, Level(0, 179.99, 90), 304);
    EXPECT_LT(p.longitude, -179.0);
    // A position the host cannot give never loops or reads out of range.
    BeamInputs bad = Level(0, 0, 0);
    bad.longitude = std::nan("");
    p = SamplePosition(radar, bad, 60);
    EXPECT_TRUE(std::isnan(p.longitude));
    bad.longitude = 1e300;
    p = SamplePosition(radar, bad, 60);
    EXPECT_FALSE(std::isnan(p.latitude));
}

TEST(RadarGeometry, BankTermsOfTheNorthAndEastAxesDiffer) {
    // Banked 30 right with the antenna tilted up 10, sample 27 (forward 1, three places left) at range 50
    // from 3000 m over 0/0. The bank term of the north axis carries no sine of the beam elevation, that of
    // the east axis does: heading north the lateral offset moves the point 0.1056 degrees north (0.0410
    // with the sine), heading east it moves it 0.0410 degrees east (0.1056 without it).
    struct Case {
        double heading, latitude, longitude;
    };
    RadarState radar;
    radar.AntennaTilt = 10;
    radar.RadarRange = 50.0;
    for (const Case& c : {Case{0, 0.105564931568, -0.135424712603}, Case{90, 0.135424675557, 0.040954842412}}) {
        BeamInputs in = Level(0, 0, c.heading, 3000);
        in.bank = 30;
        const SamplePoint p = SamplePosition(radar, in, 27);
        EXPECT_NEAR(p.latitude, c.latitude, 1e-9) << "heading " << c.heading;
        EXPECT_NEAR(p.longitude, c.longitude, 1e-9) << "heading " << c.heading;
    }
}

TEST(RadarGeometry, TiltRaisesAndLowersTheBeam) {
    RadarState radar;
    const BeamInputs at5000 = Level(0, 0, 0, 5000);
    // Level beam: only the earth's curve, a little higher the farther.
    EXPECT_NEAR(SampleAltitude(radar, at5000, 60), 5000.0, 10.0);
    EXPECT_GT(SampleAltitude(radar, at5000, 304), SampleAltitude(radar, at5000, 60));
    radar.AntennaTilt = 5;
    const double near5 = SampleAltitude(radar, at5000, 60);
    const double far5 = SampleAltitude(radar, at5000, 304);
    EXPECT_NEAR(near5, 5000 + 4 * 20.0 / 30 * 1852.5 * std::sin(5 * 3.14159265 / 180), 20.0);
    EXPECT_GT(far5, near5 + 2000);
    // Pitching up by the tilt brings the beam back to level (the elevation is tilt minus pitch).
    BeamInputs pitched = at5000;
    pitched.pitch = 5;
    EXPECT_NEAR(SampleAltitude(radar, pitched, 60), SampleAltitude(RadarState{}, at5000, 60), 1e-6);
    // Tilt down 15: the far samples fall below a 1000 m ground, the near ones do not.
    radar.AntennaTilt = -15;
    const WeatherRecord ground = Record(1000 * 65536, {});
    EXPECT_EQ(LayerReturn(ground, SampleAltitude(radar, at5000, 304), 3), kBelowGround);
    EXPECT_EQ(LayerReturn(ground, SampleAltitude(radar, at5000, 60), 3), 0);
}

TEST(RadarReturns, GainSetsTheRatesThatReturn) {
    // Rate needed for the light level (p) and the heavy level (q) at gains 1 to 4: 4/5, 3/4, 2/4, 1/3.
    struct Case {
        int gain, rate, want;
    };
    const Case cases[] = {
        {1, 3, 0}, {1, 4, 7}, {1, 5, 77},
        {2, 2, 0}, {2, 3, 7}, {2, 4, 77},
        {3, 1, 0}, {3, 2, 7}, {3, 4, 77},
        {4, 0, 0}, {4, 1, 7}, {4, 2, 7}, {4, 3, 77},
    };
    for (const Case& c : cases) {
        const WeatherRecord r = Record(0, {{3000, 7, 8, c.rate}});
        EXPECT_EQ(LayerReturn(r, 1000.0, c.gain), c.want) << "gain " << c.gain << " rate " << c.rate;
    }
}

TEST(RadarReturns, LayersCountByTypeTopAndTheHighestCoverage) {
    // Type 3 and below never return; a top at or below the beam does not; each level keeps its highest
    // coverage; precipitation below the cloud returns (no base test).
    const WeatherRecord r = Record(0, {{3000, 9, 3, 9}, {900, 8, 8, 9}, {1000, 7, 8, 9}, {5000, 2, 9, 5}, {4000, 5, 9, 2}});
    EXPECT_EQ(LayerReturn(r, 1000.0, 3), 2 * 10 + 5);
    // All 24 entries are read, the last one included.
    WeatherRecord last{};
    std::uint8_t* e = last.data() + kRecordLayers + kLayerSize * 23;
    e[kLayerTop + 1] = 0x10;
    e[kLayerCoverage] = 3;
    e[kLayerType] = 4;
    e[kLayerRate] = 9;
    EXPECT_EQ(LayerReturn(last, 100.0, 3), 33);
    // Ground: elevation (metres x 65536, truncated) above the beam gives -99; any 32-bit value is safe.
    EXPECT_EQ(LayerReturn(Record(1001 * 65536, {}), 1000.0, 3), kBelowGround);
    EXPECT_EQ(LayerReturn(Record(1000 * 65536 + 65535, {}), 1000.0, 3), 0);
    EXPECT_EQ(LayerReturn(Record(INT32_MIN, {}), 1000.0, 3), 0);
    EXPECT_EQ(LayerReturn(Record(INT32_MAX, {}), 1000.0, 3), kBelowGround);
    EXPECT_EQ(LayerReturn(r, std::nan(""), 3), 0);
}

TEST(RadarSmoothing, NeighboursAndGroundClutter) {
    // A cell with six neighbours.
    int n = 0;
    for (int m : SampleOrder) {
        if (NeighboursOf(m).size() == 6) {
            n = m;
            break;
        }
    }
    ASSERT_NE(n, 0);
    const int slot = SlotOf(n);
    SamplingState s;
    for (int m : NeighboursOf(n)) s.SampleReturn[m] = 33;
    // 3 x 6 / 8 = 2.25: light 2, heavy 2.25 x 0.6 -> 1.
    EXPECT_EQ(SmoothCell(s, slot), 12);

    // Three neighbours below ground and no returns: 4 x 6 / 7 added to both levels.
    s = SamplingState{};
    const auto around = NeighboursOf(n);
    for (int i = 0; i < 3; ++i) s.SampleReturn[around[i]] = kBelowGround;
    const double clutter = 4.0 * 6 / 7;
    EXPECT_EQ(SmoothCell(s, slot), static_cast<int>(clutter * 0.8 + 0.5) + 10 * static_cast<int>(clutter * 0.6 + 0.5));
    // All below ground, the cell included: no clutter.
    for (int m : around) s.SampleReturn[m] = kBelowGround;
    s.SampleReturn[n] = kBelowGround;
    EXPECT_EQ(SmoothCell(s, slot), 0);

    // The cell counts twice; strong returns clamp to light 6 and heavy 5.
    s = SamplingState{};
    s.SampleReturn[n] = 99;
    EXPECT_EQ(SmoothCell(s, slot), static_cast<int>(9.0 * 2 / 8 * 0.8 + 0.5) + 10 * static_cast<int>(9.0 * 2 / 8 * 0.6 + 0.5));
    for (int m : around) s.SampleReturn[m] = 98;
    s.SampleReturn[n] = 98;
    EXPECT_EQ(SmoothCell(s, slot), 56);
    EXPECT_EQ(SmoothCell(s, -1), 0);
    EXPECT_EQ(SmoothCell(s, kSampleCount), 0);
}

// ---- the sampling pass against the host's FSUIPC server

class RadarSamplingTest : public sim::testing::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        std::uint32_t result = 0;
        ASSERT_EQ(fsuipc_open(link, 0, block.data(), static_cast<std::uint32_t>(block.size()), &result), 1) << result;
        radar.RangeSelector = kRange20;
        radar.RadarOn = 1;
        aircraft = Level(0, 0, 0, 3000);
    }
    void TearDown() override {
        fsuipc_close(link);
        HostTest::TearDown();
    }
    void Pass() { WeatherSampleStep(sampling, radar, link, aircraft); }
    // The log's weather requests: the offsets written, in order.
    std::vector<std::string> Writes() const {
        std::vector<std::string> out;
        for (const auto& line : host->log().lines()) {
            const auto at = line.find("\"type\":\"fsuipc_write\",\"offset\":\"");
            if (at != std::string::npos) out.push_back(line.substr(at + 32, 6));
        }
        return out;
    }
    // Puts an answer for a point into the server's record.
    void Answer(double lat, double lon, std::int32_t elevation_raw = 0) {
        host->fsuipc().set_bytes(kWeatherResult + kRecordLatitude, &lat, 8);
        host->fsuipc().set_bytes(kWeatherResult + kRecordLongitude, &lon, 8);
        host->fsuipc().set_bytes(kWeatherResult + kRecordElevation, &elevation_raw, 4);
    }

    std::array<std::uint8_t, kFsuipcBlockSize> block{};
    FsuipcLink link;
    RadarState radar;
    SamplingState sampling;
    BeamInputs aircraft;
};

TEST_F(RadarSamplingTest, FirstAnswerIsTakenWhateverItDescribesAndTheNextPointIsAskedInOrder) {
    Answer(45.0, 45.0, 77 * 65536);
    Pass();
    EXPECT_EQ(sampling.RingCursor, 1);
    std::int32_t elevation = 0;
    std::memcpy(&elevation, sampling.WeatherRing[0].data() + kRecordElevation, 4);
    EXPECT_EQ(elevation, 77 * 65536);
    const SamplePoint want = SamplePosition(radar, aircraft, SampleOrder[1]);
    EXPECT_EQ(sampling.RequestedLat, want.latitude);
    EXPECT_EQ(sampling.RequestedLon, want.longitude);
    EXPECT_EQ(Writes(), (std::vector<std::string>{"0x330A", "0xCC10", "0xCC18", "0xCC08", "0xCC04"}));
    EXPECT_NE(host->log().lines().back().find("\"value\":\"0x0\""), std::string::npos);
    // The request area lies inside the record: a server without weather echoes the point, which is accepted.
    Pass();
    EXPECT_EQ(sampling.RingCursor, 2);
}

TEST_F(RadarSamplingTest, AnAnswerForAnotherPointIsIgnoredAndTheRequestStaysOutstanding) {
    Pass();
    ASSERT_EQ(sampling.RingCursor, 1);
    const double lat = sampling.RequestedLat;
    const double lon = sampling.RequestedLon;
    Answer(lat + 0.001, lon);
    Pass();
    EXPECT_EQ(sampling.RingCursor, 1);
    EXPECT_EQ(sampling.RequestedLat, lat);
    Answer(lat, lon - 0.0011);
    Pass();
    EXPECT_EQ(sampling.RingCursor, 1);
    Answer(lat + 0.0009, lon - 0.0009);
    Pass();
    EXPECT_EQ(sampling.RingCursor, 2);
}

TEST_F(RadarSamplingTest, TheOutstandingSlotWaitsForItsAnswerAndTheNextOneKeepsTheLastSweeps) {
    Pass();
    ASSERT_EQ(sampling.RingCursor, 1);
    const int outstanding = SampleOrder[1];
    const int next = SampleOrder[2];
    // The next slot still holds an answer from the last sweep: ground at 5000 m, above the beam at 3000.
    const std::int32_t high_ground = 5000 * 65536;
    std::memcpy(sampling.WeatherRing[2].data() + kRecordElevation, &high_ground, 4);
    sampling.SampleReturn[outstanding] = 77;
    sampling.SampleReturn[SampleOrder[0]] = 77;
    // An answer for another point: every slot but the outstanding one is evaluated again.
    Answer(sampling.RequestedLat + 1, sampling.RequestedLon);
    Pass();
    EXPECT_EQ(sampling.SampleReturn[outstanding], 77);
    EXPECT_EQ(sampling.SampleReturn[SampleOrder[0]], 0);
    EXPECT_EQ(sampling.SampleReturn[next], kBelowGround);
    // Its answer (ground at 4000 m) lands in its slot; the slot now outstanding is evaluated from the answer
    // it kept.
    sampling.SampleReturn[next] = 77;
    Answer(sampling.RequestedLat, sampling.RequestedLon, 4000 * 65536);
    Pass();
    ASSERT_EQ(sampling.RingCursor, 2);
    EXPECT_EQ(sampling.SampleReturn[outstanding], kBelowGround);
    EXPECT_EQ(sampling.SampleReturn[next], kBelowGround);
}

TEST_F(RadarSamplingTest, AFailedExchangeIsNeverTakenForAnAnswer) {
    host->fsuipc().set_answer(0);
    Answer(1.0, 1.0, 500 * 65536);
    Pass();
    // Not even the first one: the record is not there to be read.
    EXPECT_EQ(sampling.RingCursor, 0);
    EXPECT_EQ(sampling.RequestedLat, kNoRequest);
    EXPECT_EQ(sampling.WeatherRing[0][kRecordElevation + 1], 0);
    host->fsuipc().set_answer(1);
    Pass();
    EXPECT_EQ(sampling.RingCursor, 1);
    // Once a request is out, a failed exchange leaves it outstanding; the cells are still re-evaluated.
    host->fsuipc().set_answer(0);
    sampling.CellCode.fill(-1);
    Pass();
    EXPECT_EQ(sampling.RingCursor, 1);
    EXPECT_EQ(sampling.CellCode[SampleOrder[0]], 0);
}

TEST_F(RadarSamplingTest, AnUnansweredRequestIsSentAgainAfterSixPasses) {
    Pass();
    const double lat = sampling.RequestedLat;
    // The server keeps answering another point.
    const auto wrong_pass = [&] {
        Answer(lat + 1, 0);
        Pass();
    };
    const auto requests = [&] {
        const auto w = Writes();
        return std::count(w.begin(), w.end(), "0xCC10");
    };
    EXPECT_EQ(requests(), 1);
    for (int i = 0; i < 5; ++i) wrong_pass();
    EXPECT_EQ(requests(), 1);
    wrong_pass();
    EXPECT_EQ(requests(), 2) << "sixth pass without an answer";
    EXPECT_EQ(sampling.RequestedLat, lat);
    EXPECT_EQ(sampling.RingCursor, 1);
    for (int i = 0; i < 6; ++i) wrong_pass();
    EXPECT_EQ(requests(), 3);
    // Answered at last: the sweep goes on.
    Answer(lat, sampling.RequestedLon);
    Pass();
    EXPECT_EQ(sampling.RingCursor, 2);
}

TEST_F(RadarSamplingTest, AWholeSweepThroughTheWeatherModelFillsTheCells) {
    sim::WeatherModel& weather = sim::weather_model(*host);
    weather.set_flat_ground(0.0);
    // A storm 8 nm ahead, 4 nm across.
    weather.add_cell({8.0 / 60, 0.0, 4.0, {9000, 5, 8, 6}}, 0.0);
    for (int i = 0; i < 2 * kSampleCount + 2; ++i) Pass();
    // Sample 180 (W 16, X 0) lies 10.7 nm ahead, inside the storm; 60 (2.7 nm) and 304 (18.7 nm) outside.
    EXPECT_GT(sampling.SampleReturn[180], 0);
    EXPECT_EQ(sampling.SampleReturn[60], 0);
    EXPECT_EQ(sampling.SampleReturn[304], 0);
    EXPECT_GT(sampling.CellCode[180] % 10, 0);
    // The answers keep coming one a pass: two sweeps and a little more, no request repeated.
    EXPECT_GE(weather.answers(), 2u * kSampleCount);
}

}  // namespace
}  // namespace qz730
