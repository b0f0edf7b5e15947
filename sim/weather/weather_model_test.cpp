// The host's weather model and its answers through the FSUIPC server.
#include <gtest/gtest.h>

#include <cstring>

#include "sim/host.h"
#include "sim/weather/weather_model.h"

namespace sim {
namespace {

// Reads the 8-byte double at a record offset; Int does the same for the 4-byte elevation.
double Double(const WeatherAnswer& r, std::size_t at) {
    double v = 0;
    std::memcpy(&v, r.data() + at, 8);
    return v;
}
std::int32_t Int(const WeatherAnswer& r, std::size_t at) {
    std::int32_t v = 0;
    std::memcpy(&v, r.data() + at, 4);
    return v;
}
struct Layer {
    int top, coverage, type, rate;
};
// Entry k starts at 0x280 + 16k, and its top is read as two little-endian bytes.
Layer LayerAt(const WeatherAnswer& r, int k) {
    const std::uint8_t* e = r.data() + 0x280 + 16 * k;
    return {e[0] | (e[1] << 8), e[6], e[7], e[13]};
}

TEST(WeatherModel, CellFallsOffFromItsCoreAndAnswersThePoint) {
    WeatherModel m;
    m.set_flat_ground(350.0);
    // A cell at 10N 20E: radius 6 nm, top 9000 m, coverage 7, type 8, core rate 6.
    m.add_cell({10.0, 20.0, 6.0, {9000, 7, 8, 6}}, 0.0);
    WeatherAnswer r{};
    m.answer(10.0, 20.0, 0.0, r);
    EXPECT_EQ(Double(r, 0x10), 10.0);
    EXPECT_EQ(Double(r, 0x18), 20.0);
    EXPECT_EQ(Int(r, 0x20), 350 * 65536);
    const Layer core = LayerAt(r, 0);
    EXPECT_EQ(core.top, 9000);
    EXPECT_EQ(core.coverage, 7);
    EXPECT_EQ(core.type, 8);
    EXPECT_EQ(core.rate, 6);
    // 3 nm out of 6: half the core rate; 6 nm out: outside, no layer.
    m.answer(10.05, 20.0, 0.0, r);
    EXPECT_EQ(LayerAt(r, 0).rate, 3);
    // 0.11 degree north is 6.6 nm, past the 6 nm edge, so entry 0 stays zeroed and its type reads
    // 0.
    m.answer(10.11, 20.0, 0.0, r);
    EXPECT_EQ(LayerAt(r, 0).type, 0);
}

TEST(WeatherModel, LineCoreRunsAlongItsAxisAndCloudsDriftWithTheWind) {
    WeatherModel m;
    // An east-west line 40 nm long and 8 nm wide.
    m.add_line({0.0, 0.0, 90.0, 40.0, 8.0, {12000, 6, 9, 8}}, 0.0);
    WeatherAnswer r{};
    // 15/60 degree of longitude at the equator is 15 nm east: within the 20 nm half-length and on
    // the axis, so it gets the full rate.
    m.answer(0.0, 15.0 / 60.0, 0.0, r);
    EXPECT_EQ(LayerAt(r, 0).rate, 8);
    // 25 nm east lies 5 nm past the end, beyond the 4 nm half-width.
    m.answer(0.0, 25.0 / 60.0, 0.0, r);
    EXPECT_EQ(LayerAt(r, 0).type, 0) << "beyond the line's end";
    // A 60 kt wind from the south moves it 1 nm north a minute.
    m.set_wind(180.0, 60.0, 0.0);
    // 120 s at 60 kt is 2 nm north, so the line's axis now lies at 2/60 degree of latitude.
    m.answer(2.0 / 60.0, 0.0, 120.0, r);
    EXPECT_EQ(LayerAt(r, 0).rate, 8);
}

TEST(WeatherModel, HillsStayBetweenBaseAndTop) {
    WeatherModel m;
    m.set_hills(1000.0, 2000.0, 20.0);
    // Samples 15 points from latitude 0 to 0.98, with longitude twice the latitude.
    for (double lat = 0; lat < 1; lat += 0.07) {
        const double e = m.ground_elevation(lat, lat * 2);
        EXPECT_GE(e, 1000.0);
        EXPECT_LE(e, 3000.0);
    }
}

// A client block: word 0, requests, end word.
struct Block {
    std::uint8_t bytes[1400]{};
    std::size_t used = 4;
    // A write record is the words 2, offset and size, followed by the data.
    void write(std::uint32_t offset, const void* data, std::uint32_t size) {
        const std::uint32_t head[3] = {2, offset, size};
        std::memcpy(bytes + used, head, 12);
        std::memcpy(bytes + used + 12, data, size);
        used += 12 + size;
    }
    // A read record is 1, offset, size and a zero word, then room for size bytes; the returned
    // index is where the answered bytes land.
    std::size_t read(std::uint32_t offset, std::uint32_t size) {
        const std::uint32_t head[4] = {1, offset, size, 0};
        std::memcpy(bytes + used, head, 16);
        const std::size_t at = used + 16;
        used += 16 + size;
        return at;
    }
    std::intptr_t exchange(FsuipcServer& server) {
        // Zeroes the end word and hands the server everything after word 0; the block is then
        // empty again.
        std::memset(bytes + used, 0, 4);
        const auto answer = server.serve(bytes + 4, used - 4);
        used = 4;
        return answer;
    }
};

TEST(WeatherModel, AnswersThroughTheServerOnALaterExchangeEveryNth) {
    Host host;
    WeatherModel& m = weather_model(host);
    m.set_flat_ground(100.0);
    m.set_every(2);
    const double lat = 1.5;
    const double lon = -3.25;
    Block b;
    b.write(0xCC10, &lat, 8);
    b.write(0xCC18, &lon, 8);
    ASSERT_EQ(b.exchange(host.fsuipc()), 1);
    EXPECT_EQ(m.answers(), 0u) << "not in the exchange that asked";
    EXPECT_EQ(host.log().lines().size() >= 2, true);
    EXPECT_NE(host.log().lines().back().find("\"offset\":\"0xCC18\",\"size\":8"), std::string::npos);
    // Exchange 2 is the second: answered (every 2nd exchange).
    std::size_t at = b.read(0xCC00, 1024);
    b.exchange(host.fsuipc());
    EXPECT_EQ(m.answers(), 1u);
    double got = 0;
    std::memcpy(&got, b.bytes + at + 0x10, 8);
    EXPECT_EQ(got, lat);
    // A misplaced answer lies north of the point asked for.
    m.set_every(1);
    // 1.5 + 0.5 north gives 2.0. The writes go in exchange 3 and the read in exchange 4, which
    // answers them.
    m.set_misplace(0.5);
    b.write(0xCC10, &lat, 8);
    b.write(0xCC18, &lon, 8);
    b.exchange(host.fsuipc());
    at = b.read(0xCC00, 1024);
    b.exchange(host.fsuipc());
    std::memcpy(&got, b.bytes + at + 0x10, 8);
    EXPECT_EQ(got, 2.0);
}

TEST(WeatherModel, ServerWithoutAModelKeepsWhatAScenarioWrote) {
    Host host;
    const double lat = 7.0;
    Block b;
    // weather_model is never called, so the server has no hooks. 0xCC10 is record offset 0x10, so
    // the read shows the latitude as written and a zero elevation.
    b.write(0xCC10, &lat, 8);
    b.exchange(host.fsuipc());
    const std::size_t at = b.read(0xCC00, 1024);
    b.exchange(host.fsuipc());
    double got = 1;
    std::memcpy(&got, b.bytes + at + 0x10, 8);
    EXPECT_EQ(got, 7.0) << "the request area lies inside the record: it reads back as written";
    std::int32_t elevation = 1;
    std::memcpy(&elevation, b.bytes + at + 0x20, 4);
    EXPECT_EQ(elevation, 0) << "nothing answered into the record";
}

}  // namespace
}  // namespace sim
