// Weather radar: the settings the controls make, the sampling of the simulator's weather ahead of the
// aircraft through FSUIPC, the return level at each sample point and the smoothed code of each cell that the
// indicator draws.
//
// The radar builds its picture from the weather itself: every pass of the systems timer asks FSUIPC for the
// weather at one of 71 fixed points of a staggered grid ahead of the aircraft, keeps the last answer for each
// point, and compares the cloud layers of each answer with the altitude at which the beam passes the point.
#pragma once

#include <array>
#include <cstdint>

#include "qz730sys/host/fsuipc.h"

namespace qz730 {

inline constexpr int kSampleCount = 71;
inline constexpr int kFirstSampleNumber = 27;
inline constexpr int kLastSampleNumber = 304;
inline constexpr std::uint32_t kWeatherRecordSize = 1024;
inline constexpr double kNoRequest = -444.0;       // both requested coordinates: nothing asked yet
inline constexpr int kBelowGround = -99;           // return of a point the beam passes under the ground
// An outstanding request that has gone this many passes without an acceptable answer is sent again: an
// exchange lost on the way would otherwise stop the sweep for good.
inline constexpr int kResendPasses = 6;

// FSUIPC's weather-at-a-location area.
inline constexpr std::uint32_t kWeatherResult = 0xCC00;
inline constexpr std::uint32_t kWeatherRequestLat = 0xCC10;
inline constexpr std::uint32_t kWeatherRequestLon = 0xCC18;
inline constexpr std::uint32_t kWeatherRequestIcao = 0xCC08;
inline constexpr std::uint32_t kWeatherRequestZero = 0xCC04;

// Fields of the answer record.
inline constexpr std::uint32_t kRecordLatitude = 0x10;
inline constexpr std::uint32_t kRecordLongitude = 0x18;
inline constexpr std::uint32_t kRecordElevation = 0x20;    // metres x 65536
inline constexpr std::uint32_t kRecordLayers = 0x280;
inline constexpr int kRecordLayerCount = 24;
inline constexpr std::uint32_t kLayerSize = 16;
inline constexpr std::uint32_t kLayerTop = 0;              // unsigned 16-bit, metres
inline constexpr std::uint32_t kLayerCoverage = 6;
inline constexpr std::uint32_t kLayerType = 7;             // types above 3 return
inline constexpr std::uint32_t kLayerRate = 13;            // precipitation rate
static_assert(kRecordLayers + kRecordLayerCount * kLayerSize <= kWeatherRecordSize);

// Host tokens the beam geometry reads.
inline constexpr int kTokenLatitude = 71;
inline constexpr int kTokenLongitude = 72;
inline constexpr int kTokenAltitude = 73;
inline constexpr int kTokenPitch = 77;
inline constexpr int kTokenBank = 79;
inline constexpr int kTokenHeading = 86;

enum RangeSetting : int { kRangeOff = 0, kRangeStandby = 1, kRange20 = 2, kRange50 = 3, kRange150 = 4 };

// The radar settings: written by the radar gauges' mouse handlers, read by the sampling.
struct RadarState {
    int RangeSelector = kRangeOff;   // 0 OFF, 1 STBY, 2 range 20, 3 range 50, 4 range 150
    int RadarOn = 0;                 // RangeSelector != 0, refreshed by the radar gauge
    double RadarRange = 20.0;        // nautical miles, refreshed by the radar gauge
    int AntennaTilt = 0;             // degrees, -15..15, positive up
    int RadarGain = 3;               // 1..4
    int RadarIntensity = 4;          // 0..6
    int RangeLinesIntensity = 4;     // 0..6
};

using WeatherRecord = std::array<std::uint8_t, kWeatherRecordSize>;
// Tables indexed by sample number.
using SampleTable = std::array<int, kLastSampleNumber + 1>;

struct SamplingState {
    std::array<WeatherRecord, kSampleCount> WeatherRing{};  // slot i: last answer for SampleOrder[i]
    int RingCursor = 0;                                     // slot whose request is outstanding
    double RequestedLat = kNoRequest;                       // degrees
    double RequestedLon = kNoRequest;
    SampleTable SampleReturn{};                             // q x 10 + p, or -99 below ground
    SampleTable CellCode{};                                 // tens: heavy level 0..5, units: light level 0..6
    int PassesWaiting = 0;                                  // passes without an acceptable answer since the last send
};

// Sample numbers in the order they are requested: after the two far left corners, column by column from
// left to right, each column from near to far.
inline constexpr std::array<int, kSampleCount> SampleOrder{
    112, 172, 54,  83,  114, 143, 174, 203, 234, 56,  85,  116, 145, 176, 205, 236, 265, 296,
    27,  58,  87,  118, 147, 178, 207, 238, 267, 298, 29,  60,  89,  120, 149, 180, 209, 240,
    269, 300, 31,  62,  91,  122, 151, 182, 211, 242, 271, 302, 33,  64,  93,  124, 153, 184,
    213, 244, 273, 304, 66,  95,  126, 155, 186, 215, 246, 275, 97,  128, 157, 188, 217,
};

// The place of sample n in the grid: forward index W (1, 4, ... 28) and lateral index X (-8..8).
struct SampleGrid {
    int forward = 0;
    int lateral = 0;
};
constexpr SampleGrid DecodeSample(int n) {
    const int r = n / 10;
    const int c = n % 10;
    const bool odd = ((r % 10) + c) % 2 != 0;
    return SampleGrid{odd ? r - 1 : r - 2, odd ? c - 10 : c};
}
constexpr bool IsSampleNumber(int n) { return n >= kFirstSampleNumber && n <= kLastSampleNumber; }

// Forward and lateral distance of sample n at a range, nautical miles (lateral positive to the right).
struct SampleDistances {
    double forward = 0.0;
    double lateral = 0.0;
};
SampleDistances SampleOffsets(double range, int n);

// The aircraft as the beam geometry sees it, in host units (latitude metres, longitude angle units, altitude
// metres, angles degrees).
struct BeamInputs {
    double latitude = 0.0;
    double longitude = 0.0;
    double altitude = 0.0;
    double pitch = 0.0;
    double bank = 0.0;
    double heading = 0.0;
};
// Refreshes and reads the six host tokens.
BeamInputs ReadBeamInputs();

struct SamplePoint {
    double latitude = 0.0;   // degrees
    double longitude = 0.0;  // degrees, -180..180
};
// The point to sample for sample n, along the antenna's axes.
SamplePoint SamplePosition(const RadarState& radar, const BeamInputs& aircraft, int n);
// Altitude in metres at which the beam passes the point of sample n.
double SampleAltitude(const RadarState& radar, const BeamInputs& aircraft, int n);
// Return level q x 10 + p of a weather record at altitude h (metres) with a gain, or -99 below ground.
int LayerReturn(const WeatherRecord& record, double h, int gain);
// The display code of the cell of ring slot i from its return and its six neighbours'.
int SmoothCell(const SamplingState& sampling, int slot);

// One pass: reads the answer to the outstanding request, keeps it when it answers that request, asks for the
// next point, and re-evaluates every return and cell code.
void WeatherSampleStep(SamplingState& sampling, const RadarState& radar, FsuipcLink& link, const BeamInputs& aircraft);

// ---- the indicator

// The pattern of every cell is scrolled with the aircraft's ground position so that it stays fixed to the
// ground.
struct DisplayState {
    double EastWestTravel = 0.0;   // degrees of arc, each longitude step scaled by the cosine of the latitude
    double LastLongitude = 0.0;    // degrees, at the last texture update
};

// Which of the three range-line icons shows, and the image each would show.
enum RangeLinesPlace : int { kRangeLinesHidden = 0, kRangeLinesUnder = 1, kRangeLinesMiddle = 2, kRangeLinesOver = 3 };
RangeLinesPlace RangeLinesShown(const RadarState& radar, bool fsuipc_linked);
int RangeLinesUnderImage(const RadarState& radar);   // also the middle icon's image
int RangeLinesOverImage(const RadarState& radar);

// Whether a cell sprite shows: the first sprite of a pair carries levels 1 to 4, the second 5 and up.
bool CellSpriteShown(const RadarState& radar, bool fsuipc_linked, int level, bool second_of_pair);
// Moves the accumulators on to the aircraft's position (latitude metres, longitude host units) and gives the
// pattern's column 0..63 at the range.
int TextureColumn(DisplayState& display, double latitude, double longitude, double range);
// The x source value of a cell sprite of a level from the pattern's column.
double CellTextureX(int column, int level);
// The y source value of a cell sprite of a level at a latitude (metres).
double CellTextureY(double latitude, double range, int level);

// The module-wide radar.
extern RadarState Radar;
extern SamplingState Sampling;
extern DisplayState RadarDisplay;

// The systems timer's weather section: one pass on the module-wide state (the timer runs it only while
// FSUIPC is linked and the radar is on).
void WeatherStep();

}  // namespace qz730
