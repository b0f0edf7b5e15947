#include "sim/flight.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <numbers>

#include "sim/command_sets.h"
#include "sim/host.h"
#include "sim/scenario.h"

namespace sim {

namespace {

constexpr double kMetresPerDegreeLatitude = 111130.555555;
constexpr double kMetresPerNauticalMile = 1852.0;
constexpr double kSecondsPerHour = 3600.0;
constexpr double kMaxKnots = 5000.0;
constexpr double kSureMetres = 1.0;  // far more than a distance or a step's length can be off by in doubles

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }
double degrees(double radians) { return radians * 180.0 / std::numbers::pi; }

double normalise_track(double t) {
    // fmod gives back an angle already within a turn exactly as it is: only others need it.
    if (!(t > -360.0 && t < 360.0)) t = std::fmod(t, 360.0);
    if (t < 0.0) t += 360.0;
    return t >= 360.0 ? 0.0 : t;
}

// Longitudes as the aircraft reports them, (-180, 180].
double normalise_longitude(double lon) {
    if (!(lon > -360.0 && lon < 360.0)) lon = std::fmod(lon, 360.0);
    if (lon > 180.0) lon -= 360.0;
    if (lon <= -180.0) lon += 360.0;
    return lon;
}

double magnetic(double true_track, double variation) { return normalise_track(true_track - variation); }

// The sines and cosines a step needs come round again: the aircraft's latitude in the distance, the track
// and the step, the target's latitude and the step's length every step. Those met lately are kept by their
// angle's bits, so an angle met again costs no second evaluation and gives the very same values.
struct SinCos {
    double s = 0.0;
    double c = 0.0;
};

class Trig {
public:
    const SinCos& operator()(double x) {
        std::uint64_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        // Nearby angles differ only in their low bits: mixed well, into 64 places.
        std::uint64_t h = bits ^ (bits >> 30);
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 27;
        h *= 0x94D049BB133111EBull;
        Entry& e = entries_[static_cast<std::size_t>(h >> 58)];
        if (!e.used || e.bits != bits) {
            e.bits = bits;
            e.used = true;
            e.value.s = std::sin(x);
            e.value.c = std::cos(x);
        }
        return e.value;
    }

private:
    struct Entry {
        std::uint64_t bits = 0;
        bool used = false;
        SinCos value;
    };
    std::array<Entry, 64> entries_{};
};

thread_local Trig trig;

}  // namespace

double earth_radius_m() { return kMetresPerDegreeLatitude * 180.0 / std::numbers::pi; }

double great_circle_track(double lat1, double lon1, double lat2, double lon2) {
    const double p1 = radians(lat1);
    const double p2 = radians(lat2);
    const double dl = radians(lon2 - lon1);
    const SinCos t1 = trig(p1), t2 = trig(p2), tl = trig(dl);
    const double y = tl.s * t2.c;
    const double x = t1.c * t2.s - t1.s * t2.c * tl.c;
    return normalise_track(degrees(std::atan2(y, x)));
}

double great_circle_metres(double lat1, double lon1, double lat2, double lon2) {
    // Haversine: exact enough down to the centimetre the steps need.
    const double p1 = radians(lat1);
    const double p2 = radians(lat2);
    const double dp = p2 - p1;
    const double dl = radians(lon2 - lon1);
    const SinCos t1 = trig(p1), t2 = trig(p2), tp = trig(dp / 2), tl = trig(dl / 2);
    const double h = tp.s * tp.s + t1.c * t2.c * tl.s * tl.s;
    return 2.0 * earth_radius_m() * std::asin(std::sqrt(std::fmin(1.0, h)));
}

GreatCirclePoint great_circle_step(double lat, double lon, double track, double metres) {
    const double p1 = radians(lat);
    const double l1 = radians(lon);
    const double t = radians(track);
    const double d = metres / earth_radius_m();
    const SinCos t1 = trig(p1), td = trig(d), tt = trig(t);
    const double p2 = std::asin(t1.s * td.c + t1.c * td.s * tt.c);
    const double l2 = l1 + std::atan2(tt.s * td.s * t1.c, td.c - t1.s * std::sin(p2));
    GreatCirclePoint out;
    out.latitude = degrees(p2);
    out.longitude = normalise_longitude(degrees(l2));
    // The track at the new point: the way back, turned round.
    out.track = metres > 0.0 ? normalise_track(great_circle_track(out.latitude, out.longitude, lat, lon) + 180.0) : normalise_track(track);
    return out;
}

void FlightPath::fly_to(double latitude, double longitude, double knots) {
    mode_ = Mode::ToPoint;
    beyond_ = -1.0;
    target_latitude_ = latitude;
    target_longitude_ = longitude;
    knots_ = knots;
}

void FlightPath::fly_track(double track, double knots) {
    mode_ = Mode::Track;
    track_ = normalise_track(track);
    knots_ = knots;
}

void FlightPath::stop() {
    if (mode_ != Mode::Stopped) stop_pending_ = true;
    mode_ = Mode::Stopped;
    knots_ = 0.0;
}

void FlightPath::resolve(Aircraft& aircraft) {
    if (vars_.aircraft == &aircraft) return;
    vars_.aircraft = &aircraft;
    beyond_ = -1.0;  // another aircraft: nothing known of its distance
    vars_.latitude = aircraft.resolve("PLANE LATITUDE", 0, "degrees");
    vars_.longitude = aircraft.resolve("PLANE LONGITUDE", 0, "degrees");
    vars_.ground_speed = aircraft.resolve("GROUND VELOCITY", 0, "knots");
    vars_.forward_speed = aircraft.resolve("VELOCITY BODY Z", 0, "knots");
    vars_.true_heading = aircraft.resolve("PLANE HEADING DEGREES TRUE", 0, "degrees");
    vars_.magnetic_heading = aircraft.resolve("PLANE HEADING DEGREES MAGNETIC", 0, "degrees");
    vars_.magvar = aircraft.resolve("MAGVAR", 0, "degrees");
}

void FlightPath::step(Aircraft& aircraft, double dt_s) {
    if (mode_ == Mode::Stopped) {
        if (stop_pending_) {
            aircraft.set("GROUND VELOCITY", 0, "knots", 0.0);
            aircraft.set("VELOCITY BODY Z", 0, "knots", 0.0);
            stop_pending_ = false;
        }
        return;
    }
    resolve(aircraft);
    const double lat = aircraft.get(vars_.latitude);
    const double lon = aircraft.get(vars_.longitude);
    double metres = knots_ * kMetresPerNauticalMile / kSecondsPerHour * dt_s;
    GreatCirclePoint at{lat, lon, track_};
    if (mode_ == Mode::ToPoint) {
        // Still far from the point, as the distance last worked out less what was flown since shows (the
        // aircraft where this path left it): the distance need not be worked out again to know it.
        const bool left_here = std::memcmp(&lat, &left_latitude_, sizeof lat) == 0 && std::memcmp(&lon, &left_longitude_, sizeof lon) == 0;
        const bool far = left_here && beyond_ > metres;
        const double remaining = far ? beyond_ : great_circle_metres(lat, lon, target_latitude_, target_longitude_);
        // What is sure to remain after this step (a metre less, far more than the sums can be off by).
        beyond_ = (far ? remaining : remaining - kSureMetres) - metres;
        at.track = great_circle_track(lat, lon, target_latitude_, target_longitude_);
        if (remaining <= metres) {
            // Over the point: on along the same great circle.
            const GreatCirclePoint over = great_circle_step(lat, lon, at.track, remaining);
            at = GreatCirclePoint{target_latitude_, target_longitude_, over.track};
            metres -= remaining;
            mode_ = Mode::Track;
        }
    }
    if (metres > 0.0) at = great_circle_step(at.latitude, at.longitude, at.track, metres);
    track_ = at.track;
    aircraft.set(vars_.latitude, at.latitude);
    aircraft.set(vars_.longitude, at.longitude);
    left_latitude_ = aircraft.get(vars_.latitude);  // as the next step reads it back
    left_longitude_ = aircraft.get(vars_.longitude);
    aircraft.set(vars_.ground_speed, knots_);
    aircraft.set(vars_.forward_speed, knots_);
    aircraft.set(vars_.true_heading, at.track);
    aircraft.set(vars_.magnetic_heading, magnetic(at.track, aircraft.get(vars_.magvar)));
}

FlightPath& flight_path(Host& host) {
    // One path per host. The host's step hook owns it; the entry here lapses with the host.
    static std::map<const Host*, std::weak_ptr<FlightPath>> paths;
    if (auto existing = paths[&host].lock()) return *existing;
    auto path = std::make_shared<FlightPath>();
    paths[&host] = path;
    Host* h = &host;
    host.add_step_hook([path, h](double dt_s) { path->step(h->aircraft(), dt_s); });
    return *path;
}

void add_flight_commands(ScenarioRunner& runner) {
    runner.add_command(
        "fly",
        "fly to LAT LON KNOTS | fly track DEGREES KNOTS | fly stop   (great circles at a ground speed; degrees, west and south negative)",
        [](ScenarioRunner& r, const Args& a) {
            const std::string& how = a.text(0);
            auto knots = [&](std::size_t i) {
                const double v = a.number(i);
                if (v < 0.0 || v > kMaxKnots) a.fail("ground speed from 0 to 5000 knots");
                return v;
            };
            if (how == "to") {
                a.expect_count(4, 4, "fly to LAT LON KNOTS");
                const double lat = a.number(1);
                const double lon = a.number(2);
                if (lat < -90.0 || lat > 90.0) a.fail("latitude from -90 to 90 degrees");
                if (lon < -180.0 || lon > 360.0) a.fail("longitude from -180 to 360 degrees");
                flight_path(r.host()).fly_to(lat, normalise_longitude(lon), knots(3));
            } else if (how == "track") {
                a.expect_count(3, 3, "fly track DEGREES KNOTS");
                flight_path(r.host()).fly_track(a.number(1), knots(2));
            } else if (how == "stop") {
                a.expect_count(1, 1, "fly stop");
                flight_path(r.host()).stop();
            } else {
                a.fail("fly takes to LAT LON KNOTS, track DEGREES KNOTS, or stop");
            }
        });
}

}  // namespace sim
