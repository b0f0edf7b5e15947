/*
 * Holds a host's ground and clouds and answers the FSUIPC weather-at-a-point request from them.
 * Each cloud keeps the position and time it was placed at, and is drifted by the current wind only
 * when read, so set_wind first rebases the clouds to now. request_written records a point once a
 * write overlaps the request latitude or longitude. exchange_started then builds the record with
 * answer and copies it into the server on every Nth exchange. weather_model makes one model per
 * host and wires those two as the server's hooks.
 */
#include "sim/weather/weather_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <numbers>

#include "sim/fsuipc_server.h"
#include "sim/host.h"

namespace sim {

namespace {

constexpr double kMinutesPerDegree = 60.0;   // nautical miles of latitude a degree
constexpr double kSecondsPerHour = 3600.0;

// Record fields.
constexpr std::size_t kLatitudeField = 0x10;
constexpr std::size_t kLongitudeField = 0x18;
constexpr std::size_t kElevationField = 0x20;
// Each of up to 24 layer entries starts at 0x280 + 16 x index, so entry 23 ends exactly at 0x400,
// the record's 1024 bytes.
constexpr std::size_t kLayersField = 0x280;
constexpr std::size_t kLayerBytes = 16;
constexpr std::size_t kTopField = 0;
constexpr std::size_t kCoverageField = 6;
constexpr std::size_t kTypeField = 7;
constexpr std::size_t kRateField = 13;

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// Brings a longitude into (-180, 180]: 190 becomes -170, and -190, which fmod leaves as is,
// becomes 170.
double wrap_longitude(double lon) {
    lon = std::fmod(lon, 360.0);
    if (lon > 180.0) lon -= 360.0;
    if (lon <= -180.0) lon += 360.0;
    return lon;
}

// East and north nautical miles from (lat0, lon0) to (lat, lon) on a local flat chart.
void chart(double lat0, double lon0, double lat, double lon, double& east, double& north) {
    north = (lat - lat0) * kMinutesPerDegree;
    east = wrap_longitude(lon - lon0) * kMinutesPerDegree * std::cos(radians(lat0));
}

std::uint8_t byte_of(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// The rate at a fraction of the way from the core (0) to the edge (1).
int rate_at(int core_rate, double fraction) {
    return static_cast<int>(std::floor(core_rate * (1.0 - fraction) + 0.5));
}

// The top is copied from a uint16 into two bytes; coverage, type and rate are each clamped to one
// byte.
void put_layer(WeatherAnswer& out, int index, const CloudLayer& layer, int rate) {
    std::uint8_t* entry = out.data() + kLayersField + kLayerBytes * static_cast<std::size_t>(index);
    const auto top = static_cast<std::uint16_t>(std::clamp(layer.top_m, 0, 65535));
    std::memcpy(entry + kTopField, &top, 2);
    entry[kCoverageField] = byte_of(layer.coverage);
    entry[kTypeField] = byte_of(layer.type);
    entry[kRateField] = byte_of(rate);
}

}  // namespace

void WeatherModel::set_flat_ground(double metres) {
    hills_ = false;
    ground_m_ = metres;
}

void WeatherModel::set_hills(double base_m, double amplitude_m, double wavelength_nm) {
    hills_ = true;
    ground_m_ = base_m;
    amplitude_m_ = amplitude_m;
    wavelength_nm_ = wavelength_nm > 0 ? wavelength_nm : 1.0;
}

double WeatherModel::ground_elevation(double latitude, double longitude) const {
    if (!hills_) return ground_m_;
    const double north = latitude * kMinutesPerDegree;
    const double east = longitude * kMinutesPerDegree * std::cos(radians(latitude));
    const double k = 2.0 * std::numbers::pi / wavelength_nm_;
    // (1 + sin x sin y) / 2 lies in 0..1, so the ground stays between base and base + amplitude;
    // distances are measured from latitude and longitude 0.
    return ground_m_ + amplitude_m_ * (1.0 + std::sin(k * east) * std::sin(k * north)) / 2.0;
}

void WeatherModel::add_cell(const CloudCell& cell, double now_s) {
    cells_.push_back(cell);
    cell_since_.push_back(now_s);
}

void WeatherModel::add_line(const CloudLine& line, double now_s) {
    lines_.push_back(line);
    line_since_.push_back(now_s);
}

// Moves the point by wind x elapsed hours: 60 kt north for 120 s is 2 nm, or 2/60 degree. The
// cosine is floored so a pole never divides by zero.
void WeatherModel::drifted(double& latitude, double& longitude, double since_s, double now_s) const {
    const double hours = (now_s - since_s) / kSecondsPerHour;
    const double north = wind_.north_kt * hours;
    const double east = wind_.east_kt * hours;
    const double cos_lat = std::max(1e-6, std::cos(radians(latitude)));
    latitude += north / kMinutesPerDegree;
    longitude = wrap_longitude(longitude + east / (kMinutesPerDegree * cos_lat));
}

// Folds the drift under the current wind into each stored position and restamps it. Without this,
// a new wind would apply back to each cloud's placing.
void WeatherModel::rebase(double now_s) {
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        drifted(cells_[i].latitude, cells_[i].longitude, cell_since_[i], now_s);
        cell_since_[i] = now_s;
    }
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        drifted(lines_[i].latitude, lines_[i].longitude, line_since_[i], now_s);
        line_since_[i] = now_s;
    }
}

void WeatherModel::set_wind(double from_deg, double knots, double now_s) {
    rebase(now_s);
    // The clouds go where the wind blows to.
    const double to = radians(from_deg + 180.0);
    wind_.north_kt = knots * std::cos(to);
    wind_.east_kt = knots * std::sin(to);
}

void WeatherModel::clear_clouds() {
    cells_.clear();
    lines_.clear();
    cell_since_.clear();
    line_since_.clear();
    wind_ = Drift{};
}

void WeatherModel::answer(double latitude, double longitude, double now_s, WeatherAnswer& out) const {
    out.fill(0);
    std::memcpy(out.data() + kLatitudeField, &latitude, 8);
    std::memcpy(out.data() + kLongitudeField, &longitude, 8);
    // Elevation is in metres x 65536, clamped into int32 and written as 0 when not finite: 350 m
    // becomes 22937600.
    const double elevation = ground_elevation(latitude, longitude) * 65536.0;
    const auto raw = static_cast<std::int32_t>(std::isfinite(elevation) ? std::clamp(elevation, -2147483648.0, 2147483647.0) : 0.0);
    std::memcpy(out.data() + kElevationField, &raw, 4);
    if (!std::isfinite(latitude) || !std::isfinite(longitude)) return;

    int layers = 0;
    // Cells fill entries before lines, each in the order added, until 24 are used; any cloud past
    // that is left out.
    for (std::size_t i = 0; i < cells_.size() && layers < kWeatherMaxLayers; ++i) {
        const CloudCell& c = cells_[i];
        double lat = c.latitude;
        double lon = c.longitude;
        drifted(lat, lon, cell_since_[i], now_s);
        double east = 0;
        double north = 0;
        chart(lat, lon, latitude, longitude, east, north);
        const double fraction = std::hypot(east, north) / c.radius_nm;
        if (fraction >= 1.0) continue;
        put_layer(out, layers++, c.layer, rate_at(c.layer.rate, fraction));
    }
    for (std::size_t i = 0; i < lines_.size() && layers < kWeatherMaxLayers; ++i) {
        const CloudLine& l = lines_[i];
        double lat = l.latitude;
        double lon = l.longitude;
        drifted(lat, lon, line_since_[i], now_s);
        double east = 0;
        double north = 0;
        chart(lat, lon, latitude, longitude, east, north);
        const double ax = std::sin(radians(l.bearing));
        const double ay = std::cos(radians(l.bearing));
        // Projects the offset on the axis (sine and cosine of the bearing as east and north) and
        // clamps it to the half-length, so past an end the distance runs from the end point.
        // Bearing 90, a point 25 nm east, half-length 20 and half-width 4 give 5 / 4: outside.
        const double along = std::clamp(east * ax + north * ay, -l.length_nm / 2, l.length_nm / 2);
        const double fraction = std::hypot(east - along * ax, north - along * ay) / (l.width_nm / 2);
        if (fraction >= 1.0) continue;
        put_layer(out, layers++, l.layer, rate_at(l.layer.rate, fraction));
    }
}

void WeatherModel::attach(FsuipcServer& server, std::function<double()> clock) {
    server_ = &server;
    clock_ = std::move(clock);
}

void WeatherModel::request_written(std::uint32_t offset, std::uint32_t size) {
    // A request is complete when its coordinates are written; it is answered on a later exchange.
    const auto touches = [&](std::uint32_t field) { return offset < field + 8 && offset + static_cast<std::uint64_t>(size) > field; };
    if (server_ == nullptr || !(touches(kWeatherRequestLatitude) || touches(kWeatherRequestLongitude))) return;
    // Both fields are read from the server each time, so a write to one keeps the other, and a
    // newer point replaces one still pending.
    std::memcpy(&pending_latitude_, server_->space() + kWeatherRequestLatitude, 8);
    std::memcpy(&pending_longitude_, server_->space() + kWeatherRequestLongitude, 8);
    pending_ = true;
}

void WeatherModel::exchange_started() {
    ++exchanges_;
    // Counts every exchange, pending or not, and answers only when the count is a multiple of
    // every_; a point written during an exchange waits for a later start.
    if (server_ == nullptr || !pending_ || exchanges_ % static_cast<std::uint64_t>(every_) != 0) return;
    pending_ = false;
    answer(pending_latitude_ + misplace_deg_, pending_longitude_, clock_ ? clock_() : 0.0, record_);
    server_->set_bytes(kWeatherRecordOffset, record_.data(), record_.size());
    ++answers_;
}

void WeatherModel::clouds_at(double now_s, std::vector<CloudCell>* cells, std::vector<CloudLine>* lines) const {
    cells->clear();
    lines->clear();
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        cells->push_back(cells_[i]);
        drifted(cells->back().latitude, cells->back().longitude, cell_since_[i], now_s);
    }
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        lines->push_back(lines_[i]);
        drifted(lines->back().latitude, lines->back().longitude, line_since_[i], now_s);
    }
}

// Builds a full record and takes the highest rate among entries whose top lies above the altitude;
// the zeroed unused entries add nothing.
int WeatherModel::rain_at(double latitude, double longitude, double altitude_m, double now_s) const {
    WeatherAnswer record;
    answer(latitude, longitude, now_s, record);
    int rain = 0;
    for (int i = 0; i < kWeatherMaxLayers; ++i) {
        const std::uint8_t* entry = record.data() + kLayersField + kLayerBytes * static_cast<std::size_t>(i);
        std::uint16_t top = 0;
        std::memcpy(&top, entry + kTopField, 2);
        if (altitude_m < top) rain = std::max(rain, static_cast<int>(entry[kRateField]));
    }
    return rain;
}

namespace {

std::map<const Host*, std::weak_ptr<WeatherModel>>& models() {
    static std::map<const Host*, std::weak_ptr<WeatherModel>> m;
    return m;
}

}  // namespace

const WeatherModel* find_weather_model(const Host& host) {
    const auto it = models().find(&host);
    return it == models().end() ? nullptr : it->second.lock().get();
}

WeatherModel& weather_model(Host& host) {
    // One model per host. The host's FSUIPC server owns it through its hooks; the entry here lapses with it.
    auto& models = sim::models();
    // operator[] inserts an empty weak pointer for a new host, which locks to null, so a model is
    // created.
    if (auto existing = models[&host].lock()) return *existing;
    auto model = std::make_shared<WeatherModel>();
    models[&host] = model;
    Host* h = &host;
    FsuipcServer& server = host.fsuipc();
    model->attach(server, [h] { return h->time_s(); });
    // Once model goes out of scope, these hooks hold the only shared pointers, so replacing both
    // releases the model and lets its entry expire.
    server.on_write = [model](std::uint32_t offset, std::uint32_t size) { model->request_written(offset, size); };
    server.on_exchange = [model] { model->exchange_started(); };
    return *model;
}

}  // namespace sim
