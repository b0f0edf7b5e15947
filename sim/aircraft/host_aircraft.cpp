/*
 * Keeps one aircraft model per host and drives it from the host's step hook. switch_on binds
 * lazily, seeds the state from the host, snaps a grounded aircraft to the terrain, applies any
 * handle overrides, trims, and publishes. step splits a host step into pieces no longer than
 * kMaxStepS. Each piece reads the inputs, chooses guidance, advances the model, updates the
 * radios, publishes, and logs touchdown and stop events. A static registry maps hosts to weak
 * pointers, while the hook's lambda holds the owning pointer.
 */
#include "sim/aircraft/host_aircraft.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "sim/host.h"

namespace sim::aircraft {

void HostAircraft::switch_on() {
    if (!binding_.bound()) binding_.bind(host_.aircraft());
    state_ = binding_.initial_state();
    // The terrain uses the radio stations, so the stations must be loaded before switch-on for
    // their ground to count.
    state_.ground_elevation_m = terrain_.elevation(state_.latitude, state_.longitude, radios_.stations);
    if (state_.on_ground) state_.altitude_m = state_.ground_elevation_m;
    // Negative handle values mean keep the flaps and gear as the host held them.
    if (flaps_handle_ >= 0.0) state_.flaps_command = flaps_handle_;
    if (gear_handle_ >= 0.0) state_.gear_command = gear_handle_;
    // Marked as already logged, so an aircraft standing still at switch-on records no stop.
    stopped_logged_ = state_.on_ground && state_.tas_m_s == 0.0;
    binding_.trim(state_, false);
    on_ = true;
    publish_now();
}

// Stored as well as applied, so a later switch_on reapplies it over the host's value.
void HostAircraft::set_flaps_handle(double fraction) {
    flaps_handle_ = std::clamp(fraction, 0.0, 1.0);
    state_.flaps_command = flaps_handle_;
}

void HostAircraft::set_gear_handle(bool down) {
    gear_handle_ = down ? 1.0 : 0.0;
    state_.gear_command = gear_handle_;
}

Binding& HostAircraft::binding() {
    if (!binding_.bound()) binding_.bind(host_.aircraft());
    return binding_;
}

void HostAircraft::publish_now() {
    if (!on_) return;
    binding_.read(inputs_, tuning_);
    // A zero time step refreshes the readings without moving; empty HoldChanges leaves the holds
    // untouched.
    radios_.update(tuning_.frequency, tuning_.obs_mag, state_.latitude, state_.longitude, state_.altitude_m, 0.0);
    binding_.publish(state_, inputs_, yoke_, radios_, HoldChanges{});
}

void HostAircraft::step(double dt_s) {
    // The negated test also rejects NaN.
    if (!on_ || frozen_ || !(dt_s > 0.0)) return;
    // A host step longer than the model's own (a run without frames or timers) is flown in pieces.
    const int pieces = static_cast<int>(std::min(std::ceil(dt_s / kMaxStepS), 1.0e8));
    for (int i = 0; i < pieces; ++i) step_once(dt_s / pieces);
}

void HostAircraft::step_once(double dt_s) {
    binding_.read(inputs_, tuning_);
    inputs_.yoke_x = yoke_.x;
    inputs_.yoke_y = yoke_.y;
    const Guidance guidance = select_guidance(inputs_, radios_);
    const bool was_on_ground = state_.on_ground;
    const World world{&terrain_, &radios_.stations};
    const HoldChanges changes = aircraft::step(state_, inputs_, guidance, turbulence_, world, dt_s);
    // The radios are updated after the step, so they read the new position.
    radios_.update(tuning_.frequency, tuning_.obs_mag, state_.latitude, state_.longitude, state_.altitude_m, dt_s);
    binding_.publish(state_, inputs_, yoke_, radios_, changes);

    // Only the air-to-ground transition logs, with runway set when any station reports the point
    // on its runway.
    if (!was_on_ground && state_.on_ground) {
        bool runway = false;
        for (const auto& s : radios_.stations) runway = runway || radio::on_runway(s, state_.latitude, state_.longitude);
        host_.log().record("aircraft_touchdown", {{"vs_fpm", state_.touchdown_vs_fpm},
                                                   {"latitude", state_.touchdown_latitude},
                                                   {"longitude", state_.touchdown_longitude},
                                                   {"runway", runway ? 1 : 0}});
    }
    // A stop is logged once and again only after the aircraft has moved.
    if (state_.on_ground && state_.tas_m_s == 0.0) {
        if (!stopped_logged_) {
            host_.log().record("aircraft_stop", {{"latitude", state_.latitude}, {"longitude", state_.longitude}});
            stopped_logged_ = true;
        }
    } else {
        stopped_logged_ = false;
    }
}

namespace {

// Weak pointers, so the registry never keeps an aircraft alive.
std::map<const Host*, std::weak_ptr<HostAircraft>>& rooms() {
    static std::map<const Host*, std::weak_ptr<HostAircraft>> r;
    return r;
}

}  // namespace

HostAircraft* find_host_aircraft(const Host& host) {
    const auto it = rooms().find(&host);
    // Null when there is no entry or it has expired; find never inserts.
    return it == rooms().end() ? nullptr : it->second.lock().get();
}

HostAircraft& host_aircraft(Host& host) {
    // One aircraft per host. The host's step hook owns it; the entry here lapses with the host.
    auto& rooms = aircraft::rooms();
    // operator[] inserts an empty weak pointer for a new host, whose lock yields null.
    if (auto existing = rooms[&host].lock()) return *existing;
    auto room = std::make_shared<HostAircraft>(host);
    rooms[&host] = room;
    host.add_step_hook([room](double dt_s) { room->step(dt_s); });
    return *room;
}

}  // namespace sim::aircraft
