// Ground proximity warning system: altitude call-outs, the seven warning modes and the gpws light.
#pragma once

#include <array>
#include <cstdint>

namespace qz730 {

inline constexpr int kClosureHistorySize = 108;
extern std::array<double, kClosureHistorySize> ClosureHistory;
// The active warning mode, 0 none, 1..7; published to "GPWS_SOUND" by the autopilot step every tick.
extern int GpwsMode;

// Warning modes, in the order the step tries them (pull up may also come from terrain closure).
enum GpwsModeId : int {
    kGpwsNone = 0,
    kGpwsPullUp = 1,
    kGpwsSinkRate = 2,
    kGpwsTerrain = 3,
    kGpwsDontSink = 4,
    kGpwsTooLowTerrain = 5,
    kGpwsTooLowGear = 6,
    kGpwsTooLowFlaps = 7,
};
inline constexpr int kGpwsModeCount = 7;

// Twelve height call-outs (2500 ft first, 10 ft last) and the decision height.
inline constexpr int kCalloutHeights = 12;
inline constexpr int kCalloutDecisionHeight = 12;
inline constexpr int kCalloutCount = 13;
// Thresholds in metres of radio height, 2500 ft to 10 ft.
inline constexpr std::array<double, kCalloutHeights> kCalloutThresholds{
    766.0, 309.0, 157.0, 126.4, 95.8, 65.1, 34.5, 19.25, 15.2, 13.15, 10.1, 7.05,
};

// A spoken call-out re-arms only once the radio height is clearly above its threshold again: by 5 % of the
// threshold and at least 3 m. Without it, a radio height that wobbles across a threshold during a slow
// descent (uneven ground, a gusty approach) says the same call-out over and over.
inline constexpr double kCalloutRearmFraction = 0.05;
inline constexpr double kCalloutRearmMinimum = 3.0;
double CalloutRearmHeight(double threshold);

// Everything the GPWS keeps from step to step, with its initial values (the mode and the closure history
// are module-wide of their own: the autopilot reads the one, the first connect clears the other).
struct GpwsState {
    std::array<int, kCalloutCount> CalloutLatch{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};  // 1: spoken
    std::uint16_t BlinkCounter = 0;   // 0..16, once per step; drives the light
    std::int32_t TerrainCount = 0;    // steps spent in terrain, up to 36
    int Mode3Armed = 0;               // altitude loss after take-off
    double PeakAltitude = 0.0;        // metres, highest altitude since mode 3 armed
    int Mode4Armed = 0;               // terrain clearance
    double SpeedFactor = 0.0;         // 1 at Mach 0.35 and below, 0 at Mach 0.45 and above
    double TerrainLimit = 0.0;        // metres; terrain closure warns below it
    double ClosureRate = 0.0;         // sum of the history / 3, about the height rate in 1/256 m/s
    double PreviousHeight = -9999.0;  // metres; at or below -900: none yet
    // The history's sum as last worked out, while no entry has changed since and ClosureRate still holds
    // it (code that clears or writes the history outside the step clears ClosureSumKnown).
    bool ClosureSumKnown = false;
    const double* ClosureSumOf = nullptr;
    double ClosureSum = 0.0;
};

// The inputs of one step, in the host's units.
struct GpwsInputs {
    double height = 0.0;          // token 614, radio height, metres
    double vertical_speed = 0.0;  // token 65, 1/256 m/s, positive climbing
    double airspeed = 0.0;        // token 61, knots
    double on_ground = 0.0;       // token 60
    double flaps = 0.0;           // token 329, out of 16384
    double gear = 0.0;            // token 331, out of 16384
    double altitude = 0.0;        // token 73, metres
    double tick = 0.0;            // token 1
    double mach = 0.0;            // token 64, Mach x 20480
    double decision_height_ft = 0.0;  // "(L:DH HEIGHT, feet)", needed only while call-outs are live
    int sim_live = 0;
    int terrain_playing = 0;      // the terrain message is still being spoken
};

// What a step does to a warning sound.
enum class WarningSound : std::uint8_t {
    Leave,       // nothing
    Loop,        // play looping (a sound already looping carries on)
    PlayOnce,    // play once
    StopRewind,  // stop and rewind to the start
};

struct GpwsSounds {
    std::array<bool, kCalloutCount> callout{};           // call-outs to play once, in table order
    std::array<WarningSound, kGpwsModeCount> warning{};  // by mode - 1, applied in mode order
};

// Call-outs speak only while the simulation is live and the aircraft moves faster than 10 kt.
bool CalloutsLive(const GpwsInputs& in);

// One evaluation step: call-outs and decision height, blink counter, arming, terrain-closure limit and
// history, mode selection, and what to do with every sound.
void GpwsStep(GpwsState& gpws, int& mode, std::array<double, kClosureHistorySize>& history, const GpwsInputs& in,
              GpwsSounds& sounds);

// Whether the light is on for this mode and blink counter: twice per 17-step cycle while a mode is active.
bool GpwsLightOn(int mode, std::uint16_t blink_counter);

// The GPWS steps once per frame, whatever the number of hsi instances whose pre-update runs it: the
// instance that stepped it last keeps stepping it; another one takes over when it sees a second frame of
// its own go by without a step (the stepping instance is gone or no longer updated).
struct FrameGate {
    const void* stepper = nullptr;    // the instance that steps the GPWS
    const void* candidate = nullptr;  // the first other instance seen since the last step
};
bool FrameGateDue(FrameGate& gate, const void* instance);
// An instance going away hands the stepping on at once.
void FrameGateRelease(FrameGate& gate, const void* instance);

// The module's GPWS and its frame gate.
extern GpwsState Gpws;
extern FrameGate GpwsGate;

// One step of the module's GPWS from the host variables the hsi pre-update refreshed; plays the sounds.
void GpwsUpdate();

}  // namespace qz730
