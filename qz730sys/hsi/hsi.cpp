#include "qz730sys/hsi/hsi.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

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

// Copies a formatted text of `length` characters as snprintf would: at most size - 1 of them, then the
// terminating zero. `size` is at least 1.
void PutText(char* out, std::size_t size, const char* text, std::size_t length) {
    const std::size_t n = length < size - 1 ? length : size - 1;
    for (std::size_t i = 0; i < n; ++i) out[i] = text[i];
    out[n] = '\0';
}

void PrintText(char* out, std::size_t size, const char* text) {
    if (out == nullptr || size == 0) return;
    PutText(out, size, text, std::strlen(text));
}

// The readouts are printed every frame, so their ordinary values are formatted here, byte for byte as the
// C library prints them; snprintf keeps everything else (negative, very large, not a number).

// The values the fast formatting takes: not negative (nor minus zero) and below this.
constexpr double kFastLimit = 100000.0;

// value * scale (1 or 10) rounded to an integer the way printf rounds the exact binary value in the default
// rounding mode: to nearest, an exact half to the even neighbour. `value` is in [+0, kFastLimit).
std::uint64_t RoundScaled(double value, std::uint64_t scale) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const auto biased = static_cast<int>(bits >> 52);  // the sign bit is clear
    std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    int shift = 1074;  // value = mantissa * 2^-shift
    if (biased != 0) {
        mantissa |= std::uint64_t{1} << 52;
        shift = 1075 - biased;
    }
    // Below kFastLimit the exponent is negative: shift > 35. mantissa * scale < 2^57.
    const std::uint64_t scaled = mantissa * scale;
    if (shift > 57) return 0;  // value * scale < 1/2
    const std::uint64_t whole = scaled >> shift;
    const std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    return whole + ((rest > half || (rest == half && (whole & 1) != 0)) ? 1 : 0);
}

bool FastValue(double value) { return value >= 0.0 && value < kFastLimit && !std::signbit(value); }

// Writes the decimal digits of n ending just before `end`; returns the first of them.
char* Digits(char* end, std::uint64_t n) {
    do {
        *--end = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    return end;
}

// "%004.1f": one decimal, zero-padded to four characters.
void PrintOneDecimal(char* out, std::size_t size, double value) {
    const std::uint64_t tenths = RoundScaled(value, 10);
    char text[24];
    char* end = text + sizeof text;
    *--end = static_cast<char>('0' + tenths % 10);
    *--end = '.';
    char* first = Digits(end, tenths / 10);
    while (end + 2 - first < 4) *--first = '0';
    PutText(out, size, first, static_cast<std::size_t>(text + sizeof text - first));
}

// "%3.0f": no decimals, space-padded to three characters.
void PrintWhole(char* out, std::size_t size, double value) {
    char text[24];
    char* end = text + sizeof text;
    char* first = Digits(end, RoundScaled(value, 1));
    while (end - first < 3) *--first = ' ';
    PutText(out, size, first, static_cast<std::size_t>(end - first));
}

}  // namespace

int PrintHeading(char* out, std::size_t size, double heading) {
    int n = TruncateToInt(heading + 0.5);
    if (n == 0) n = 360;
    if (out == nullptr || size == 0) return n;
    if (n >= 0 && n <= 999) {
        // "%03d"
        const char text[3] = {static_cast<char>('0' + n / 100), static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)};
        PutText(out, size, text, sizeof text);
    } else {
        std::snprintf(out, size, kHeadingFormat, n);
    }
    return n;
}

void PrintDistance(char* out, std::size_t size, double distance) {
    if (FastValue(distance)) {
        if (out != nullptr && size > 0) PrintOneDecimal(out, size, distance);
    } else if (distance >= 0.0) {
        PrintNumber(out, size, kDistanceFormat, distance);
    } else {
        PrintText(out, size, kNoReadout);
    }
}

void PrintGroundSpeed(char* out, std::size_t size, double speed) {
    if (speed > 0.0 && FastValue(speed)) {
        if (out != nullptr && size > 0) PrintWhole(out, size, speed);
    } else if (speed > 0.0) {
        PrintNumber(out, size, kGroundSpeedFormat, speed);
    } else {
        PrintText(out, size, kNoReadout);
    }
}

}  // namespace qz730
