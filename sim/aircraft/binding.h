// The one place where the aircraft model meets the host's variable store: what it reads each step (the host
// autopilot's switches and targets, the flight controls, the receivers' tuning, the wind) and what it
// publishes (the flight path, the attitude, speeds, gear and flaps, the yoke, the receivers and the GPS), in
// the units the tokens and the modules' calculator strings use.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/aircraft.h"
#include "sim/aircraft/model.h"
#include "sim/radio/radio.h"

namespace sim::aircraft {

struct Tuning {
    std::int32_t frequency[2] = {0, 0};
    double obs_mag[2] = {0.0, 0.0};
};

// The crew's own yoke, -1..1.
struct Yoke {
    double x = 0.0;
    double y = 0.0;
};

class Binding {
public:
    // Resolves the variables once, when the model is switched on.
    void bind(Aircraft& aircraft);
    bool bound() const { return aircraft_ != nullptr; }

    // The model state taken from what the host holds now: where the aircraft is, how fast, how configured.
    State initial_state() const;
    // Sets the elevator and throttle that hold level flight at the state's speed, where the host has none
    // (or always, when `force`), and the autothrottle's speed target.
    void trim(const State& s, bool force);
    void read(Inputs& in, Tuning& tuning) const;
    // Puts the aircraft somewhere in the host's variables: wings level, level flight (or standing), heading
    // true, speed indicated; ground_m is the elevation of the ground there.
    void place(double latitude, double longitude, double altitude_m, double heading_true, double ias_kt, double ground_m);
    // Electrical power to the instruments (INS and HSI inputs).
    void set_power(bool powered);
    void set_frequency(int receiver, double mhz, bool set_obs, double obs_mag);
    void publish(const State& s, const Inputs& in, const Yoke& yoke, const radio::Radios& radios, const HoldChanges& changes);

private:
    double get(int slot) const;
    void put(int slot, double value);
    bool on(int slot) const { return get(slot) != 0.0; }

    Aircraft* aircraft_ = nullptr;
    std::vector<Aircraft::Handle> handles_;  // one a variable, resolved at bind
};

// Every variable the model reads or publishes ("PLANE LATITUDE", "NAV OBS:1").
std::vector<std::string_view> model_variables();

// The receiver and GPS guidance the host autopilot follows: receiver 2 when it is selected, the GPS when it
// drives receiver 1, else receiver 1.
Guidance select_guidance(const Inputs& in, const radio::Radios& radios);

}  // namespace sim::aircraft
