/*
 * Finds the ground elevation under a point. Each ILS station's runway rectangle is checked first,
 * and the first one holding the point gives the station's elevation outright. Anywhere else the
 * height is the base plus every feature's contribution. Each feature is measured in a flat
 * north/east frame around its own reference point and rotated onto its bearing.
 */
#include "sim/aircraft/terrain.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sim::aircraft {

namespace {

constexpr double kMetresPerDegree = 111130.555555;
constexpr double kDegToRad = std::numbers::pi / 180.0;

// Metres north and east of a reference point: flat enough for the few tens of kilometres a shape spans.
void local_offset(double lat0, double lon0, double lat, double lon, double* north, double* east) {
    // Wraps the longitude difference into -180..180 so a shape across the antimeridian stays near:
    // lon0 179, lon -179 gives fmod -358, plus 360, so 2 degrees east.
    double dlon = std::fmod(lon - lon0, 360.0);
    if (dlon > 180.0) dlon -= 360.0;
    if (dlon < -180.0) dlon += 360.0;
    *north = (lat - lat0) * kMetresPerDegree;
    *east = dlon * kMetresPerDegree * std::cos(lat0 * kDegToRad);
}

bool near_runway(const radio::Station& s, double lat, double lon) {
    double north = 0.0, east = 0.0;
    local_offset(s.latitude, s.longitude, lat, lon, &north, &east);
    // Magnetic course plus variation gives the true course. Along runs forward from the station's
    // point, and across is positive to the right of the course.
    const double c = (s.course_mag + s.variation) * kDegToRad;
    const double along = north * std::cos(c) + east * std::sin(c);
    const double across = -north * std::sin(c) + east * std::cos(c);
    return along >= -kRunwayApronM && along <= s.runway_length_m + kRunwayApronM && std::fabs(across) <= kRunwayHalfWidthM;
}

}  // namespace

double Terrain::elevation(double latitude, double longitude, const std::vector<radio::Station>& stations) const {
    for (const auto& s : stations) {
        // Point is on the runway: features are ignored.
        if (s.kind == radio::StationKind::Ils && near_runway(s, latitude, longitude)) return s.elevation_m;
    }
    double h = base_m;
    for (const auto& f : features) {
        double north = 0.0, east = 0.0;
        local_offset(f.latitude, f.longitude, latitude, longitude, &north, &east);
        const double b = f.bearing * kDegToRad;
        const double along = north * std::cos(b) + east * std::sin(b);
        switch (f.kind) {
            // Unbounded plane: a = 0.01 at 2000 m along adds 20 m, and behind the reference point
            // it subtracts.
            case TerrainFeature::Kind::Slope: h += f.a * along; break;
            case TerrainFeature::Kind::Ridge: {
                const double across = -north * std::sin(b) + east * std::cos(b);
                // Tent profile: a = 200, b = 1000, 250 m across adds 150 m. A b of zero or less
                // adds nothing rather than dividing by zero.
                if (f.b > 0.0) h += f.a * std::max(0.0, 1.0 - std::fabs(across) / f.b);
                break;
            }
            case TerrainFeature::Kind::Wave:
                // Zero at the reference point, crest a quarter wavelength along.
                if (f.b > 0.0) h += f.a * std::sin(2.0 * std::numbers::pi * along / f.b);
                break;
        }
    }
    return h;
}

}  // namespace sim::aircraft
