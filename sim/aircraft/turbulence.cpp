/*
 * Gives reproducible gusts in roll rate and vertical speed. set() clamps the intensity, takes the
 * seed as the generator state and clears both gusts. Each step() then decays the stored gusts and
 * adds Gaussian draws, four uniforms per call, so the same seed and dt sequence repeat exactly.
 */
#include "sim/aircraft/turbulence.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sim::aircraft {

namespace {

constexpr double kMemoryS = 2.0;
constexpr double kRollSigmaDegS = 4.0;   // at intensity 1
constexpr double kVerticalSigmaMS = 3.0;

}  // namespace

void Turbulence::set(double intensity, std::uint64_t seed) {
    intensity_ = std::clamp(intensity, 0.0, 1.0);
    state_ = seed;
    gust_ = {};
}

// splitmix64: small, fast, and the same everywhere.
double Turbulence::normal() {
    auto next = [this] {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        z ^= z >> 31;
        // The added half keeps the value above zero, so the log below stays finite.
        return (static_cast<double>(z >> 11) + 0.5) * (1.0 / 9007199254740992.0);  // (0, 1)
    };
    const double u1 = next();
    const double u2 = next();
    // Box-Muller, cosine branch only; each call uses two fresh uniforms.
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}

Turbulence::Gust Turbulence::step(double dt_s) {
    // When off, or on a zero or negative step, the generator and stored gusts stay untouched.
    if (!on() || dt_s <= 0.0) return {};
    const double a = std::exp(-dt_s / kMemoryS);
    // b = sqrt(1 - a^2) holds the spread at sigma times intensity for any dt: dt 0.1 gives a 0.951
    // and b 0.308.
    const double b = std::sqrt(1.0 - a * a);
    // Roll draws before vertical; swapping them changes every reproduced gust.
    gust_.roll_rate_deg_s = gust_.roll_rate_deg_s * a + b * kRollSigmaDegS * intensity_ * normal();
    gust_.vertical_m_s = gust_.vertical_m_s * a + b * kVerticalSigmaMS * intensity_ * normal();
    return gust_;
}

}  // namespace sim::aircraft
