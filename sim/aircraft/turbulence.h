// Turbulence: gusts in roll and in vertical speed from a seeded generator, so that the same seed on the same
// steps gives the same gusts to the bit. Each gust is a first-order random process (a two-second memory).
#pragma once

#include <cstdint>

namespace sim::aircraft {

class Turbulence {
public:
    struct Gust {
        double roll_rate_deg_s = 0.0;  // positive rolls right
        double vertical_m_s = 0.0;     // positive lifts
    };

    // Intensity 0..1 (0.3 light, 0.6 moderate, 1 severe); 0 switches it off.
    void set(double intensity, std::uint64_t seed);
    bool on() const { return intensity_ > 0.0; }
    Gust step(double dt_s);

private:
    double normal();
    std::uint64_t state_ = 0;
    double intensity_ = 0.0;
    Gust gust_;
};

}  // namespace sim::aircraft
