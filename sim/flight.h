// The beginning of the host's flight model: the aircraft flies great circles at a set ground speed, without
// wind, on the sphere the host's position units describe (111130.555555 metres of latitude a degree).
// Every host step moves it and sets its latitude, longitude, ground speed, true and magnetic heading and
// forward speed. Deterministic: the same commands on the same clock give the same positions to the bit.
#pragma once

#include <memory>

#include "sim/aircraft.h"

namespace sim {

class Host;

// A point on the sphere, degrees; track in degrees true.
struct GreatCirclePoint {
    double latitude = 0.0;
    double longitude = 0.0;
    double track = 0.0;
};

// The sphere of the host's units, in metres.
double earth_radius_m();
// Initial track (degrees true, [0, 360)) and distance (metres) of the great circle from point 1 to point 2.
double great_circle_track(double lat1, double lon1, double lat2, double lon2);
double great_circle_metres(double lat1, double lon1, double lat2, double lon2);
// The point `metres` along the great circle that leaves (lat, lon) on `track`, with the track there.
GreatCirclePoint great_circle_step(double lat, double lon, double track, double metres);

class FlightPath {
public:
    // Towards a point, and on past it along the same great circle.
    void fly_to(double latitude, double longitude, double knots);
    // Along the great circle that starts on this track.
    void fly_track(double track, double knots);
    // Stands still (ground and forward speed 0).
    void stop();
    bool moving() const { return mode_ != Mode::Stopped; }

    // Moves the aircraft by dt seconds and sets its variables.
    void step(Aircraft& aircraft, double dt_s);

private:
    enum class Mode { Stopped, ToPoint, Track };
    // The variables every step writes, resolved at the first step on an aircraft.
    struct Handles {
        const Aircraft* aircraft = nullptr;
        Aircraft::Handle latitude, longitude, ground_speed, forward_speed, true_heading, magnetic_heading, magvar;
    };
    void resolve(Aircraft& aircraft);
    Handles vars_;
    Mode mode_ = Mode::Stopped;
    bool stop_pending_ = false;
    double knots_ = 0.0;
    double track_ = 0.0;
    double target_latitude_ = 0.0;
    double target_longitude_ = 0.0;
    // Flying to the point: at least this much remains where the last step left the aircraft (-1: not known),
    // and where that was, as read back.
    double beyond_ = -1.0;
    double left_latitude_ = 0.0;
    double left_longitude_ = 0.0;
};

// The flight path of a host, attached to its steps at the first call.
FlightPath& flight_path(Host& host);

}  // namespace sim
