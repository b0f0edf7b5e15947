/*
 * Converts the host's latitude metres and longitude units to radians on the INS sphere. From those
 * it works great-circle distances, initial bearings, distances off a leg, and the arc-minute
 * offset pairs that shift a base position. SpherePoint and SphereSpan carry their sines and
 * cosines, so one pair of them serves both a distance and a bearing. Sines, cosines and arc
 * tangents taken through SinCos and Atan2 are kept in two 64-place tables shared by every caller.
 */
#include "qz730sys/ins/ins_geometry.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "qz730sys/ins/ins_state.h"

namespace qz730 {

namespace {

// The angles of a leg come round every tick: its waypoints' latitudes, the longitude between them, its
// courses and the offsets' cross angle stay while the aircraft moves. The sines, cosines and arc tangents
// met lately are kept by their arguments' bits, so an argument met again gives the very same value
// without a second evaluation.
std::uint64_t BitsOf(double x) {
    // memcpy reads the bit pattern without breaking aliasing rules; +0.0 and -0.0 get different
    // keys.
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

// Where a value is kept: its bits well mixed (nearby angles differ only in their low bits), 64 places.
std::uint64_t Mixed(std::uint64_t bits) {
    bits ^= bits >> 30;
    bits *= 0xBF58476D1CE4E5B9ull;
    bits ^= bits >> 27;
    bits *= 0x94D049BB133111EBull;
    return bits;
}
// The top six bits of the mixed value pick a place from 0 to 63.
std::size_t KeptPlace(std::uint64_t bits) { return static_cast<std::size_t>(Mixed(bits) >> 58); }

struct KeptSinCos {
    std::uint64_t bits = 0;
    bool used = false;
    double s = 0.0;
    double c = 0.0;
};
// A newer argument on the same place replaces the older one. The full bits are compared, so a
// collision costs a recomputation, never a wrong value.
std::array<KeptSinCos, 64> SinCosKept{};

// The reference stays valid only until a call lands on the same place, so callers copy s and c
// before their next lookup.
const KeptSinCos& SinCos(double x) {
    const std::uint64_t bits = BitsOf(x);
    KeptSinCos& k = SinCosKept[KeptPlace(bits)];
    if (!k.used || k.bits != bits) {
        k.bits = bits;
        k.used = true;
        k.s = std::sin(x);
        k.c = std::cos(x);
    }
    return k;
}

struct KeptAtan2 {
    std::uint64_t y = 0;
    std::uint64_t x = 0;
    bool used = false;
    double angle = 0.0;
};
std::array<KeptAtan2, 64> Atan2Kept{};

double Atan2(double y, double x) {
    const std::uint64_t by = BitsOf(y);
    const std::uint64_t bx = BitsOf(x);
    // y's raw bits with x's mixed bits pick the place; both raw patterns are stored and compared.
    KeptAtan2& k = Atan2Kept[KeptPlace(by ^ Mixed(bx))];
    if (!k.used || k.y != by || k.x != bx) {
        k.y = by;
        k.x = bx;
        k.used = true;
        k.angle = std::atan2(y, x);
    }
    return k.angle;
}

}  // namespace

// The divisor is 180 times the metres per degree, so 45 degrees, about 5000875 metres, gives pi/4.
double LatitudeRadians(double latitude_metres) { return latitude_metres * kInsPi / kLatitudeMetresPerPi; }

double LongitudeRadians(double longitude_units) { return longitude_units * kInsPi / kLongitudeUnitsPerPi; }

SpherePoint SpherePointOf(double latitude, double longitude) {
    SpherePoint p;
    p.phi = LatitudeRadians(latitude);
    p.lambda = LongitudeRadians(longitude);
    const KeptSinCos& t = SinCos(p.phi);
    p.sin_phi = t.s;
    p.cos_phi = t.c;
    return p;
}

SpherePoint SpherePointOf(const Position& p) { return SpherePointOf(p.latitude, p.longitude); }

SphereSpan SpanOf(const SpherePoint& from, const SpherePoint& to) {
    SphereSpan s;
    s.dlambda = to.lambda - from.lambda;
    const KeptSinCos& t = SinCos(s.dlambda);
    s.sin_dlambda = t.s;
    s.cos_dlambda = t.c;
    return s;
}

double GreatCircleDistance(const SpherePoint& from, const SpherePoint& to, const SphereSpan& span) {
    // The cosine rule rearranged, with the cosine of the latitude difference first.
    double q = std::cos(from.phi - to.phi) - (1.0 - span.cos_dlambda) * from.cos_phi * to.cos_phi;
    // Rounding can carry q just past -1 or 1, where acos gives NaN; the clamps give identical
    // points exactly 0 and antipodes 10850.04 nm. On the equator 90 degrees apart, q = 1 - 1 x 1 x
    // 1 = 0, so the distance is pi/2 x 3453.67 = 5425.02 nm.
    if (q < -1.0) q = -1.0;
    if (q >= 1.0) q = 1.0;
    return std::acos(q) * kNauticalMilesPerRadian;
}

double GreatCircleDistance(double lat1, double lon1, double lat2, double lon2) {
    const SpherePoint from = SpherePointOf(lat1, lon1);
    const SpherePoint to = SpherePointOf(lat2, lon2);
    return GreatCircleDistance(from, to, SpanOf(from, to));
}

double GreatCircleDistance(const Position& from, const Position& to) {
    return GreatCircleDistance(from.latitude, from.longitude, to.latitude, to.longitude);
}

Bearing InitialBearing(const SpherePoint& from, const SpherePoint& to, const SphereSpan& span, bool zero_guard) {
    Bearing b;
    // y and x are the sine of the distance times the sine and cosine of the bearing. atan2 needs
    // only their ratio, but CrossTrackDistance uses their size too.
    b.y = span.sin_dlambda * to.cos_phi;
    b.x = from.cos_phi * to.sin_phi - from.sin_phi * to.cos_phi * span.cos_dlambda;
    // Coincident points give both components exactly zero, where atan2 gives 0; the guard makes
    // the bearing pi/2.
    if (zero_guard && b.y == 0.0 && b.x == 0.0) b.y = 0.001;
    b.angle = Atan2(b.y, b.x);
    return b;
}

Bearing InitialBearing(double lat1, double lon1, double lat2, double lon2, bool zero_guard) {
    const SpherePoint from = SpherePointOf(lat1, lon1);
    const SpherePoint to = SpherePointOf(lat2, lon2);
    return InitialBearing(from, to, SpanOf(from, to), zero_guard);
}

Bearing InitialBearing(const Position& from, const Position& to, bool zero_guard) {
    return InitialBearing(from.latitude, from.longitude, to.latitude, to.longitude, zero_guard);
}

double CrossTrackDistance(double course, double y, double x) {
    const KeptSinCos& t = SinCos(course);
    // With course c, sin c x - cos c y equals the sine of the point's distance times sin(c - its
    // bearing). asin of it is the point's arc off the leg, positive when its bearing is less than
    // the course.
    return std::asin(t.s * x - t.c * y) * kNauticalMilesPerRadian;
}

Position OffsetTransform(double base_lat, double base_lon, const OffsetPair& offsets) {
    const double phi = LatitudeRadians(base_lat) + offsets.A * kRadiansPerArcMinute;
    const double b = offsets.B * kRadiansPerArcMinute;
    Position p;
    const KeptSinCos& tb = SinCos(b);
    // Copied before the next lookup, which may land on tb's place and overwrite it.
    const double sin_b = tb.s;
    const double cos_b = tb.c;
    const KeptSinCos& tp = SinCos(phi);
    // The latitude is that of a point b along a great circle leaving the meridian at phi at right
    // angles. With B zero the atan2 is exactly 0, so the longitude equals base_lon; the sum is
    // never wrapped.
    p.latitude = std::asin(tp.s * cos_b) * kLatitudeMetresPerRadian;
    p.longitude = std::atan2(tp.c * sin_b, cos_b) * kLongitudeUnitsPerRadian + base_lon;
    return p;
}

Position OffsetTransform(const Position& base, const OffsetPair& offsets) {
    return OffsetTransform(base.latitude, base.longitude, offsets);
}

OffsetPair OffsetSolve(double base_lat, double base_lon, double lat, double lon) {
    const double dlambda = (lon - base_lon) * kInsPi / kLongitudeUnitsPerPi;
    const double phi_e = LatitudeRadians(lat);
    OffsetPair o;
    // A is the latitude where the great circle through the target, square to the base meridian,
    // meets that meridian, less the base latitude in minutes (base_lat x 60 / metres per degree).
    // B is the target's arc off the base meridian.
    o.A = std::atan2(std::tan(phi_e), std::cos(dlambda)) * kArcMinutesPerRadian - base_lat * 60.0 / kLatitudeMetresPerDegree;
    o.B = std::asin(std::sin(dlambda) * std::cos(phi_e)) * kArcMinutesPerRadian;
    return o;
}

OffsetPair OffsetSolve(const Position& base, const Position& target) {
    return OffsetSolve(base.latitude, base.longitude, target.latitude, target.longitude);
}

double Normalise360(double degrees) {
    // Whole turns off in loops, as the INS always did; a value from a broken input (not finite, or so
    // large that subtracting a turn no longer changes it) must not hang the timer.
    if (!std::isfinite(degrees)) return degrees;
    // Past ten turns, fmod removes whole turns first and keeps the sign: -3725 gives -125, which
    // the loop below brings to 235.
    if (std::fabs(degrees) >= 3600.0) degrees = std::fmod(degrees, 360.0);
    while (degrees >= 360.0) degrees -= 360.0;
    while (degrees < 0.0) degrees += 360.0;
    return degrees;
}

const OffsetPair& SelectedOffsets(const InsState& ins) {
    return ins.NavState == 2 ? ins.UpdateOffsets : ins.AlignOffsets;
}

// Each accessor runs a full transform for one coordinate; InsPosition gets both from one.
double TrueLatitudeAligned(const InsState& ins) { return OffsetTransform(ins.TruePosition, ins.AlignOffsets).latitude; }
double TrueLongitudeAligned(const InsState& ins) { return OffsetTransform(ins.TruePosition, ins.AlignOffsets).longitude; }
double TrueLatitudeSelected(const InsState& ins) { return OffsetTransform(ins.TruePosition, SelectedOffsets(ins)).latitude; }
double TrueLongitudeSelected(const InsState& ins) { return OffsetTransform(ins.TruePosition, SelectedOffsets(ins)).longitude; }
double HeldLatitudeAligned(const InsState& ins) { return OffsetTransform(ins.HeldPosition, ins.AlignOffsets).latitude; }
double HeldLongitudeAligned(const InsState& ins) { return OffsetTransform(ins.HeldPosition, ins.AlignOffsets).longitude; }
double HeldLatitudeSelected(const InsState& ins) { return OffsetTransform(ins.HeldPosition, SelectedOffsets(ins)).latitude; }
double HeldLongitudeSelected(const InsState& ins) { return OffsetTransform(ins.HeldPosition, SelectedOffsets(ins)).longitude; }

Position InsPosition(const InsState& ins) { return OffsetTransform(ins.TruePosition, SelectedOffsets(ins)); }

}  // namespace qz730
