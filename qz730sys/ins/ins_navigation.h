// Leg navigation, steering and the waypoint alert: the second part of the INS step of every timer pass.
#pragma once

#include "qz730sys/ins/ins_state.h"

namespace qz730 {

// Host inputs of the navigation step.
struct NavInputs {
    double ground_speed = 0.0;        // metres per second
    double temperature = 0.0;         // outside air, degrees Celsius
    double mach = 0.0;                // Mach number x 20480
    double wind_speed = 0.0;          // knots
    double wind_direction = 0.0;      // degrees true
    double magnetic_variation = 0.0;  // degrees, subtracted from true
    double heading = 0.0;             // true heading, degrees
    double time_of_day = 0.0;         // seconds
    double tick = 0.0;                // the host's 18 Hz tick as last refreshed
};

// What the step asks of the outside: the waypoint alert sound, played once at an automatic leg change.
struct NavEvents {
    bool waypoint_alert = false;
};

// Bearings, cross track, distances, speeds, time to go, desired track, intercept, automatic leg change and
// alert, heading command, empty-leg skip, and the heading, drift, track and ground-speed-rate readouts.
NavEvents NavStep(InsState& ins, const NavInputs& in);

}  // namespace qz730
