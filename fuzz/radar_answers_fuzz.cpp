// The radar's reading of weather answers: whatever record a server hands back (any elevation, any layer
// bytes, any answered point) and whatever the aircraft's position reads, the returns, the smoothed codes and
// the pattern placement stay within their tables and ranges.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "qz730sys/radar/radar.h"

namespace {

double Take(const std::uint8_t*& data, std::size_t& size) {
    double v = 0.0;
    if (size >= 8) {
        std::memcpy(&v, data, 8);
        data += 8;
        size -= 8;
    }
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qz730;
    static SamplingState sampling;
    RadarState radar;
    if (size < 1) return 0;
    radar.RadarGain = 1 + data[0] % 4;
    radar.AntennaTilt = static_cast<int>(data[0] >> 2) % 31 - 15;
    radar.RadarRange = (data[0] & 0x80) ? 150.0 : 20.0;
    ++data;
    --size;
    BeamInputs aircraft;
    aircraft.latitude = Take(data, size);
    aircraft.longitude = Take(data, size);
    aircraft.altitude = Take(data, size);
    aircraft.pitch = Take(data, size);
    aircraft.bank = Take(data, size);
    aircraft.heading = Take(data, size);
    // The rest fills the ring slot by slot, one record after another.
    for (int slot = 0; slot < kSampleCount && size > 0; ++slot) {
        const std::size_t n = size < kWeatherRecordSize ? size : kWeatherRecordSize;
        std::memcpy(sampling.WeatherRing[slot].data(), data, n);
        data += n;
        size -= n;
    }
    for (int j = 0; j < kSampleCount; ++j) {
        const int n = SampleOrder[j];
        const SamplePoint p = SamplePosition(radar, aircraft, n);
        if (std::isfinite(p.longitude) && (p.longitude < -180 || p.longitude > 180)) std::abort();
        const int level = LayerReturn(sampling.WeatherRing[j], SampleAltitude(radar, aircraft, n), radar.RadarGain);
        if (level != kBelowGround && (level < 0 || level > 2805)) std::abort();
        sampling.SampleReturn[n] = level;
    }
    for (int j = 0; j < kSampleCount; ++j) {
        const int code = SmoothCell(sampling, j);
        if (code < 0 || code % 10 > 6 || code / 10 > 5) std::abort();
    }
    DisplayState display;
    const int column = TextureColumn(display, aircraft.latitude, aircraft.longitude, radar.RadarRange);
    if (column < 0 || column > 63) std::abort();
    const double y = CellTextureY(aircraft.latitude, radar.RadarRange, 3);
    if (!(y >= -96 && y <= 96)) std::abort();
    return 0;
}
