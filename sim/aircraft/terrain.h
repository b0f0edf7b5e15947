// The ground under the host's aircraft: a base elevation and shapes a scenario adds (a slope, a ridge, a
// wave), flattened to the runway elevation on and around each ILS runway.
#pragma once

#include <vector>

#include "sim/radio/radio.h"

namespace sim::aircraft {

struct TerrainFeature {
    enum class Kind { Slope, Ridge, Wave };
    Kind kind = Kind::Slope;
    double latitude = 0.0;    // reference point, degrees
    double longitude = 0.0;
    double bearing = 0.0;     // slope and wave: the direction the ground rises along; ridge: the ridge line
    double a = 0.0;           // slope: metres per metre; ridge: height, m; wave: amplitude, m
    double b = 0.0;           // ridge: half width at the foot, m; wave: wavelength, m
};

// Around a runway the ground is the runway: this far before its threshold and past its end, and to each side
// of its centre line.
constexpr double kRunwayApronM = 600.0;
constexpr double kRunwayHalfWidthM = 150.0;

struct Terrain {
    double base_m = 0.0;
    std::vector<TerrainFeature> features;

    // Elevation in metres at a point; stations are the ILS runways that flatten the ground.
    double elevation(double latitude, double longitude, const std::vector<radio::Station>& stations) const;
};

}  // namespace sim::aircraft
