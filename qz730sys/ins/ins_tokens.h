// The host variables the INS reads, by token.
#pragma once

namespace qz730 {

inline constexpr int kTokenTick = 1;                  // the host's 18 Hz tick
inline constexpr int kTokenPanelLights = 10;
inline constexpr int kTokenMach = 64;                 // Mach x 20480
inline constexpr int kTokenLatitude = 71;             // metres north of the equator
inline constexpr int kTokenLongitude = 72;            // host angle units
inline constexpr int kTokenMagneticVariation = 82;    // degrees, subtracted from true
inline constexpr int kTokenHeading = 86;              // true heading, degrees
inline constexpr int kTokenTemperature = 341;         // outside air, degrees Celsius
inline constexpr int kTokenWindSpeed = 343;           // knots
inline constexpr int kTokenWindDirection = 344;       // degrees true
inline constexpr int kTokenForwardSpeed = 551;        // feet per second
inline constexpr int kTokenTimeOfDay = 557;           // seconds
inline constexpr int kTokenInsPower = 753;            // non-zero while the aircraft powers the INS
inline constexpr int kTokenGroundSpeed = 832;         // metres per second

}  // namespace qz730
