#include "qz730sys/hsi/hsi.h"

#include <cstdio>

#include "qz730sys/host/panel_host.h"

namespace qz730 {

namespace {

constexpr const char* kHeadingFormat = "%03d";
constexpr const char* kDistanceFormat = "%004.1f";
constexpr const char* kGroundSpeedFormat = "%3.0f";
constexpr const char* kNoReadout = "....";

// Prints a number with the readout's format into a bounded buffer; a value too wide for it is cut.
void PrintNumber(char* out, std::size_t size, const char* format, double value) {
    if (out == nullptr || size == 0) return;
    std::snprintf(out, size, format, value);
}

void PrintText(char* out, std::size_t size, const char* text) {
    if (out == nullptr || size == 0) return;
    std::snprintf(out, size, "%s", text);
}

}  // namespace

int NavSourceFor(int side, int keep, std::int32_t alternate, std::int32_t mode, int ins_nav_state, std::int32_t gps_flags) {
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

double RelativeAngle(double c, double h) { return h <= c ? c - h : 360.0 - h + c; }

int PrintHeading(char* out, std::size_t size, double heading) {
    int n = TruncateToInt(heading + 0.5);
    if (n == 0) n = 360;
    if (out != nullptr && size > 0) std::snprintf(out, size, kHeadingFormat, n);
    return n;
}

void PrintDistance(char* out, std::size_t size, double distance) {
    if (distance >= 0.0) {
        PrintNumber(out, size, kDistanceFormat, distance);
    } else {
        PrintText(out, size, kNoReadout);
    }
}

void PrintGroundSpeed(char* out, std::size_t size, double speed) {
    if (speed > 0.0) {
        PrintNumber(out, size, kGroundSpeedFormat, speed);
    } else {
        PrintText(out, size, kNoReadout);
    }
}

}  // namespace qz730
