/*
 * Turns the aircraft's position and attitude, together with the antenna tilt, range and gain, into
 * radar cell codes by fetching one weather record per pass over FSUIPC. Each WeatherStep reads the
 * last answer. When the answer matches the requested point, it is stored in a ring of kSampleCount
 * records, the cursor moves on, and the point for the next slot is computed and requested. Every
 * pass then re-evaluates all stored records against the beam altitude at their samples and smooths
 * each cell with its neighbours into CellCode. The globals Radar and Sampling carry this state
 * from pass to pass.
 */
#include <array>
#include <cmath>
#include <cstring>

#include "qz730sys/host/panel_host.h"
#include "qz730sys/module/module_state.h"
#include "qz730sys/radar/radar.h"

namespace qz730 {

// Radar supplies tilt, range and gain; Sampling holds the request in flight, the ring and the
// per-sample results.
RadarState Radar;
SamplingState Sampling;

namespace {

constexpr double kTiltRadiansPerDegree = 0.01745329277777778;
constexpr double kPi = 3.1415927;
constexpr double kHalfCircleLatitudeMetres = 20003499.9999;
constexpr double kLongitudeUnitsPerDegree = 781875100000.0;
constexpr double kDegreesPerRadian = 57.29577866666166;
constexpr double kMetresPerMile = 1852.5;
constexpr double kEarthRadiusMiles = 3437.7;
constexpr double kAcceptDegrees = 0.001;
constexpr char kNoStation[4] = {' ', ' ', ' ', ' '};

// The slots of each slot's neighbours (sample numbers 2, 29 or 31 apart), found once at compile time.
struct Neighbours {
    int count = 0;
    int slot[6]{};
};
// Compares every pair of slots by their sample numbers; a difference of 0 never matches, so no
// slot is its own neighbour.
constexpr std::array<Neighbours, kSampleCount> MakeNeighbours() {
    std::array<Neighbours, kSampleCount> out{};
    for (int i = 0; i < kSampleCount; ++i) {
        for (int j = 0; j < kSampleCount; ++j) {
            int d = SampleOrder[i] - SampleOrder[j];
            if (d < 0) d = -d;
            if (d == 2 || d == 29 || d == 31) out[i].slot[out[i].count++] = j;
        }
    }
    return out;
}
constexpr std::array<Neighbours, kSampleCount> kNeighbours = MakeNeighbours();

constexpr bool EveryCellHasAtMostSixNeighbours() {
    for (int i = 0; i < kSampleCount; ++i) {
        if (kNeighbours[i].count > 6 || kNeighbours[i].count < 1) return false;
    }
    return true;
}
// Fails the build if a cell has no neighbour or more than slot[] can hold.
static_assert(EveryCellHasAtMostSixNeighbours());

// memcpy reads the field at any byte offset regardless of alignment, in the machine's byte order.
double RecordDouble(const WeatherRecord& record, std::uint32_t offset) {
    double v = 0.0;
    std::memcpy(&v, record.data() + offset, sizeof v);
    return v;
}

std::int32_t RecordInt(const WeatherRecord& record, std::uint32_t offset) {
    std::int32_t v = 0;
    std::memcpy(&v, record.data() + offset, sizeof v);
    return v;
}

// The beam's angles and the aircraft's distance from the earth's centre.
struct Beam {
    double theta = 0.0;   // elevation, radians
    double sinTheta = 0.0;
    double cosTheta = 0.0;
    double sinP = 0.0;    // bank term
    double cosP = 0.0;
    double rr = 0.0;      // nautical miles from the earth's centre
};

Beam BeamOf(const RadarState& radar, const BeamInputs& aircraft) {
    Beam b;
    b.theta = (radar.AntennaTilt - aircraft.pitch) * kTiltRadiansPerDegree;
    const double p = -aircraft.bank * kPi / 180;
    b.sinTheta = std::sin(b.theta);
    b.cosTheta = std::cos(b.theta);
    b.sinP = std::sin(p);
    b.cosP = std::cos(p);
    // Altitude in metres divided by 1852.5, plus the earth radius: 3000 m gives about 1.62 +
    // 3437.7.
    b.rr = aircraft.altitude / kMetresPerMile + kEarthRadiusMiles;
    return b;
}

// Into -180..180. Any finite longitude comes back in range without looping for ever.
double WrapLongitude(double lon) {
    if (!std::isfinite(lon)) return lon;
    // After fmod the loops run at most once; without it they run at most twice, for example 700 to
    // 340 to -20.
    if (std::fabs(lon) > 720.0) lon = std::fmod(lon, 360.0);
    while (lon > 180) lon -= 360;
    while (lon < -180) lon += 360;
    return lon;
}

double AltitudeOnBeam(const Beam& b, double range, int n) {
    const SampleDistances d = SampleOffsets(range, n);
    const double f = d.forward;
    const double l = d.lateral;
    // Squared distance from the earth's centre to the beam point f ahead and l aside, whose radial
    // part is f sinθ - l sinP cosθ; with f = l = 0 the result is the aircraft altitude again.
    return (std::sqrt(2 * b.rr * (f * b.sinTheta - l * b.sinP * b.cosTheta) + b.rr * b.rr + l * l + f * f) -
            kEarthRadiusMiles) * kMetresPerMile;
}

void WriteRequest(FsuipcLink& link, const SamplingState& s) {
    static constexpr std::uint32_t kZero = 0;
    std::uint32_t result = 0;
    fsuipc_write(link, kWeatherRequestLat, 8, &s.RequestedLat, &result);
    fsuipc_write(link, kWeatherRequestLon, 8, &s.RequestedLon, &result);
    fsuipc_write(link, kWeatherRequestIcao, 4, kNoStation, &result);
    fsuipc_write(link, kWeatherRequestZero, 4, &kZero, &result);
    fsuipc_process(link, &result);
}

}  // namespace

SampleDistances SampleOffsets(double range, int n) {
    const SampleGrid g = DecodeSample(n);
    // Forward in thirtieths and lateral in sixteenths of the range: at range 20, forward 28 gives
    // about 18.67 and lateral 4 gives 5.
    return SampleDistances{range / 30 * g.forward, range / 16 * g.lateral};
}

BeamInputs ReadBeamInputs() {
    Refresh(std::array<int, 6>{kTokenLatitude, kTokenLongitude, kTokenAltitude, kTokenPitch, kTokenBank, kTokenHeading});
    BeamInputs in;
    in.latitude = VarValue(kTokenLatitude);
    in.longitude = VarValue(kTokenLongitude);
    in.altitude = VarValue(kTokenAltitude);
    in.pitch = VarValue(kTokenPitch);
    in.bank = VarValue(kTokenBank);
    in.heading = VarValue(kTokenHeading);
    return in;
}

SamplePoint SamplePosition(const RadarState& radar, const BeamInputs& aircraft, int n) {
    const Beam b = BeamOf(radar, aircraft);
    const double heading = aircraft.heading * kPi / 180;
    // Latitude is in units where kHalfCircleLatitudeMetres spans pi radians; longitude is in
    // kLongitudeUnitsPerDegree per degree.
    const double phi = aircraft.latitude * kPi / kHalfCircleLatitudeMetres;
    const SampleDistances d = SampleOffsets(radar.RadarRange, n);
    const double f = d.forward;
    const double l = d.lateral;
    const double sinB = std::sin(heading);
    const double cosB = std::cos(heading);
    // The bank term of N carries no sin(theta); that of E does.
    const double u = b.rr + f * b.sinTheta - l * b.sinP * b.cosTheta;
    const double north = cosB * (f * b.cosTheta + l * b.sinP) - sinB * l * b.cosP;
    const double east = sinB * (f * b.cosTheta + l * b.sinTheta * b.sinP) + cosB * l * b.cosP;
    // Rotates by latitude into earth-centred axes with x and z in the aircraft's meridian plane,
    // so atan2(y, x) is the longitude offset from the aircraft.
    const double x = u * std::cos(phi) - north * std::sin(phi);
    const double z = u * std::sin(phi) + north * std::cos(phi);
    const double y = east;
    SamplePoint p;
    p.latitude = std::asin(z / std::sqrt(x * x + y * y + z * z)) * kDegreesPerRadian;
    p.longitude = WrapLongitude(aircraft.longitude / kLongitudeUnitsPerDegree + std::atan2(y, x) * kDegreesPerRadian);
    return p;
}

double SampleAltitude(const RadarState& radar, const BeamInputs& aircraft, int n) {
    return AltitudeOnBeam(BeamOf(radar, aircraft), radar.RadarRange, n);
}

int LayerReturn(const WeatherRecord& record, double h, int gain) {
    // At gain 3, t1 is 2 and t2 is 4. For any gain of 0 or more, t2 is never below t1, so a layer
    // counted as heavy also counts as light.
    const int t1 = 5 - gain;
    const int t2 = 5 - gain / 2;
    // A fixed-point value with 16 fraction bits; only its integer part is compared with h.
    const int elevation = RecordInt(record, kRecordElevation) / 65536;
    if (elevation > h) return kBelowGround;
    int p = 0;
    int q = 0;
    // Layers are not tested against their base: precipitation below a cloud returns as well.
    for (int k = 0; k < kRecordLayerCount; ++k) {
        const std::uint8_t* layer = record.data() + kRecordLayers + kLayerSize * k;
        // Most entries are empty or not precipitating: their type settles them first.
        if (layer[kLayerType] <= 3) continue;
        const int top = layer[kLayerTop] | (layer[kLayerTop + 1] << 8);
        // Written as a negated comparison, so a NaN altitude skips the layer too.
        if (!(top > h)) continue;
        const int coverage = layer[kLayerCoverage];
        const int rate = layer[kLayerRate];
        if (rate >= t1 && coverage > p) p = coverage;
        if (rate >= t2 && coverage > q) q = coverage;
    }
    // Example: at gain 3, one layer of rate 3 and coverage 6 gives p 6 and q 0, so the result is
    // 6.
    return q * 10 + p;
}

int SmoothCell(const SamplingState& s, int slot) {
    if (slot < 0 || slot >= kSampleCount) return 0;
    int v = s.SampleReturn[SampleOrder[slot]];
    int below = 0;
    if (v < 0) {
        v = 0;
        below = 1;
    }
    // The cell itself counts twice in the sums.
    int count = 1;
    int divisor = 2;
    int sumLight = (v % 10) * 2;
    int sumHeavy = (v / 10) * 2;
    const Neighbours& around = kNeighbours[slot];
    for (int i = 0; i < around.count; ++i) {
        ++divisor;
        ++count;
        const int w = s.SampleReturn[SampleOrder[around.slot[i]]];
        if (w > 0) {
            sumLight += w % 10;
            sumHeavy += w / 10;
        } else if (w < 0) {
            ++below;
        }
    }
    // With six neighbours the divisor is 8: the cell's double weight plus one for each neighbour.
    double light = static_cast<double>(sumLight) / divisor;
    double heavy = static_cast<double>(sumHeavy) / divisor;
    // Ground clutter: most at half the neighbourhood below ground, none when all or nothing is.
    int b = 2 * below;
    // With seven cells, 3 below gives b 6, 4 below gives 14 - 8 = 6, and 7 below gives 0.
    if (b > count) b = 2 * count - b;
    light += b * 4.0 / count;
    heavy += b * 4.0 / count;
    if (light > 8) light = 8;
    if (heavy > 8) heavy = 8;
    // Capped at 8, light maps to at most 6 and heavy to at most 5, so light stays a single digit
    // beneath heavy times 10.
    return static_cast<int>(light * 0.8 + 0.5) + static_cast<int>(heavy * 0.6 + 0.5) * 10;
}

void WeatherSampleStep(SamplingState& s, const RadarState& radar, FsuipcLink& link, const BeamInputs& aircraft) {
    const Beam beam = BeamOf(radar, aircraft);
    WeatherRecord answer{};
    std::uint32_t result = 0;
    const bool queued = fsuipc_read(link, kWeatherResult, kWeatherRecordSize, answer.data(), &result) != 0;
    // A failed exchange leaves the record unanswered: nothing in it is tested, not even the first time.
    const bool exchanged = fsuipc_process(link, &result) != 0 && queued;
    bool accepted = false;
    if (exchanged) {
        const bool none_yet = s.RequestedLat == kNoRequest && s.RequestedLon == kNoRequest;
        // The first answer is taken unchecked because nothing was requested yet; later answers
        // must lie within 0.001 degrees of the request in both latitude and longitude.
        accepted = none_yet || (std::fabs(RecordDouble(answer, kRecordLatitude) - s.RequestedLat) < kAcceptDegrees &&
                                std::fabs(RecordDouble(answer, kRecordLongitude) - s.RequestedLon) < kAcceptDegrees);
    }
    if (accepted) {
        s.WeatherRing[s.RingCursor] = answer;
        if (++s.RingCursor >= kSampleCount) s.RingCursor -= kSampleCount;
        const int n = SampleOrder[s.RingCursor];
        const SamplePoint next = SamplePosition(radar, aircraft, n);
        s.RequestedLat = next.latitude;
        s.RequestedLon = next.longitude;
        WriteRequest(link, s);
        s.PassesWaiting = 0;
        // This slot still holds the answer of the previous sweep.
        s.SampleReturn[n] = LayerReturn(s.WeatherRing[s.RingCursor], AltitudeOnBeam(beam, radar.RadarRange, n), radar.RadarGain);
    } else if (s.RequestedLat != kNoRequest || s.RequestedLon != kNoRequest) {
        // The request may have been lost on the way: ask for the same point again.
        if (++s.PassesWaiting >= kResendPasses) {
            WriteRequest(link, s);
            s.PassesWaiting = 0;
        }
    }
    // Re-evaluating every stored record with the current beam lets tilt, attitude, range and gain
    // changes take effect at once; the cursor slot keeps the return set when the cursor reached
    // it.
    for (int j = 0; j < kSampleCount; ++j) {
        if (j == s.RingCursor) continue;
        const int n = SampleOrder[j];
        s.SampleReturn[n] = LayerReturn(s.WeatherRing[j], AltitudeOnBeam(beam, radar.RadarRange, n), radar.RadarGain);
    }
    // Smoothing waits until every return is current, because each cell reads its neighbours'
    // returns.
    for (int j = 0; j < kSampleCount; ++j) s.CellCode[SampleOrder[j]] = SmoothCell(s, j);
}

void WeatherStep() { WeatherSampleStep(Sampling, Radar, Fsuipc, ReadBeamInputs()); }

}  // namespace qz730
