// What the autoland and the control-wheel steering read from the host beyond the autopilot's own list
// (ap_host.h), and the calculator code they share.
#pragma once

namespace qz730 {

inline constexpr int kTokenAltitude = 73;             // metres
inline constexpr int kTokenPitchAttitude = 78;        // degrees
inline constexpr int kTokenBankAngle = 80;            // degrees
inline constexpr int kTokenFlapsPosition = 329;       // host units; refreshed by the hsi pre-update
inline constexpr int kTokenGearPosition = 331;        // host units, above 16000 down; refreshed by the hsi pre-update
inline constexpr int kTokenLoadFactor = 351;          // normal load factor x 624
inline constexpr int kTokenRadioHeight = 614;         // metres; refreshed by the hsi pre-update

inline constexpr const char* kPitchModeOff = "0 (>L:AP_PITCH_MODE, enum)";

}  // namespace qz730
