// The host's aircraft as a room of the host: the model, its terrain, turbulence and radios, attached to a
// host's steps. Switched off it does nothing, and every value a script sets stays as set; switched on it
// takes the aircraft from what the host holds and moves it every host step.
#pragma once

#include "sim/aircraft/binding.h"
#include "sim/aircraft/model.h"
#include "sim/aircraft/terrain.h"
#include "sim/aircraft/turbulence.h"
#include "sim/radio/radio.h"

namespace sim {

class Host;

namespace aircraft {

class HostAircraft {
public:
    explicit HostAircraft(Host& host) : host_(host) {}

    // Takes over the aircraft as the host holds it now; off leaves every variable as it last was.
    void switch_on();
    void switch_off() { on_ = false; }
    bool is_on() const { return on_; }
    // Held where it is (the simulator paused or slewing): host steps leave it as it stands.
    void set_frozen(bool frozen) { frozen_ = frozen; }
    bool frozen() const { return frozen_; }

    // One host step.
    void step(double dt_s);

    State& state() { return state_; }
    // The flap handle (0..1) and the gear handle (down 1): the model's surfaces travel toward them.
    void set_flaps_handle(double fraction);
    void set_gear_handle(bool down);
    Terrain& terrain() { return terrain_; }
    radio::Radios& radios() { return radios_; }
    Turbulence& turbulence() { return turbulence_; }
    Yoke& yoke() { return yoke_; }
    // The receivers and GPS published now, without moving (after a station or tuning changes).
    void publish_now();
    // The host's variables, through the one binding.
    Binding& binding();

private:
    static constexpr double kMaxStepS = 0.1;
    void step_once(double dt_s);

    Host& host_;
    bool on_ = false;
    bool frozen_ = false;
    State state_;
    Inputs inputs_;
    Tuning tuning_;
    Terrain terrain_;
    radio::Radios radios_;
    Turbulence turbulence_;
    Yoke yoke_;
    Binding binding_;
    bool stopped_logged_ = false;
    double flaps_handle_ = -1.0;  // negative: as the host held them at switch-on
    double gear_handle_ = -1.0;
};

// The aircraft of a host, attached to its steps at the first call.
HostAircraft& host_aircraft(Host& host);
// The aircraft of a host when it has one (pictures and reports look, and attach none).
HostAircraft* find_host_aircraft(const Host& host);

}  // namespace aircraft
}  // namespace sim
