// Horizontal situation indicator: the captain's and the first officer's hsi gauges.
#pragma once

#include <cstddef>
#include <cstdint>

#include "panel/panel.h"

namespace qz730 {

// Navigation sources an instrument shows.
enum HsiSource : int {
    kSourceVor1 = 0,
    kSourceVor2 = 1,
    kSourceGps = 2,
    kSourceIns = 3,
};
inline constexpr int kSourceCount = 4;

// Mode selector positions ("(L:NAV_MODE_CAPT, number)", "(L:NAV_MODE_FO, number)").
inline constexpr int kNavModeReceiver = 0;
inline constexpr int kNavModeIns = 1;
inline constexpr int kNavModeGps = 2;

// GPS flags (token 831): navigation valid.
inline constexpr std::int32_t kGpsNavValid = 4;

// The source an instrument shows, from its side (0 captain, 1 first officer), whether an unusable INS or
// GPS selection is kept (1) or falls back to the receivers (0), the alternate switch of its side, the mode
// selector it follows, the INS navigation state and the GPS flags. A mode selector value outside its three
// positions counts as the receivers.
inline int NavSourceFor(int side, int keep, std::int32_t alternate, std::int32_t mode, int ins_nav_state, std::int32_t gps_flags) {
    // Only the three selector positions name a source; anything else shows the receivers.
    if (mode < kNavModeReceiver || mode > kNavModeGps) mode = kNavModeReceiver;
    if (keep == 0) {
        if (mode == kNavModeIns && ins_nav_state <= 0) mode = kNavModeReceiver;
        if (mode == kNavModeGps && (gps_flags & kGpsNavValid) == 0) mode = kNavModeReceiver;
    }
    if (mode == kNavModeReceiver) {
        // With the alternate switch set, each side shows the other side's receiver.
        if (side == 0) return alternate != 0 ? kSourceVor2 : kSourceVor1;
        return alternate != 0 ? kSourceVor1 : kSourceVor2;
    }
    return 4 - mode;
}

// The angle of course c seen from heading h, clockwise in [0, 360) for angles in [0, 360).
inline double RelativeAngle(double c, double h) { return h <= c ? c - h : 360.0 - h + c; }

// Readout texts, written into `out` (at most size - 1 characters and the terminating zero).
// Heading: the whole degrees rounded, 0 reading 360; the value shown comes back.
int PrintHeading(char* out, std::size_t size, double heading);
// Distance in nautical miles; a negative value (no usable source) shows dots.
void PrintDistance(char* out, std::size_t size, double distance);
// Ground speed in knots; zero or less (no usable source) shows dots.
void PrintGroundSpeed(char* out, std::size_t size, double speed);

// Lighting, navigation source and flags of one hsi instance, run by its pre-update.
void HsiPreUpdate(panel::GaugeHeader* gauge);

}  // namespace qz730
