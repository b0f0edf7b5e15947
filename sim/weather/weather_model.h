// The host's weather: ground elevation and cloud cells and lines that can drift with a wind, answering the
// FSUIPC weather-at-a-location request. A point written at 0xCC10 (latitude) and 0xCC18 (longitude) is
// answered on a later exchange, one request an exchange, in the 1024-byte record at 0xCC00: the answered
// point, the ground elevation (metres x 65536) and one layer entry (top, coverage, type, precipitation rate)
// for each cloud over the point, up to 24.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace sim {

class FsuipcServer;
class Host;

inline constexpr std::uint32_t kWeatherRecordOffset = 0xCC00;
inline constexpr std::uint32_t kWeatherRecordBytes = 1024;
inline constexpr std::uint32_t kWeatherRequestLatitude = 0xCC10;
inline constexpr std::uint32_t kWeatherRequestLongitude = 0xCC18;
inline constexpr int kWeatherMaxLayers = 24;

// What a cloud puts into a layer entry. The precipitation rate is the one at the cloud's core; it falls off
// linearly to 0 at the cloud's edge, so the heavy returns sit inside the cores.
struct CloudLayer {
    int top_m = 0;       // 0..65535
    int coverage = 0;    // 0..255, the level reported (oktas, usually)
    int type = 0;        // 0..255; the radar sees types above 3
    int rate = 0;        // 0..255
};

// A round cell: centre and radius.
struct CloudCell {
    double latitude = 0.0;    // degrees
    double longitude = 0.0;
    double radius_nm = 1.0;
    CloudLayer layer;
};

// A line: centre, the bearing of its axis, its length and its width; the core runs along the axis.
struct CloudLine {
    double latitude = 0.0;
    double longitude = 0.0;
    double bearing = 0.0;     // degrees true
    double length_nm = 1.0;
    double width_nm = 1.0;
    CloudLayer layer;
};

using WeatherAnswer = std::array<std::uint8_t, kWeatherRecordBytes>;

class WeatherModel {
public:
    // Flat ground, or rolling hills: base + amplitude x (1 + sin x sin y) / 2 with x and y the east and north
    // distances in wavelengths.
    void set_flat_ground(double metres);
    void set_hills(double base_m, double amplitude_m, double wavelength_nm);
    double ground_elevation(double latitude, double longitude) const;

    void add_cell(const CloudCell& cell, double now_s);
    void add_line(const CloudLine& line, double now_s);
    // Clouds drift with the wind (direction it blows from, degrees true; knots) from now on.
    void set_wind(double from_deg, double knots, double now_s);
    // Removes the clouds and the wind; the ground stays.
    void clear_clouds();
    // The clouds as placed (before any drift), for a map of them.
    const std::vector<CloudCell>& cells() const { return cells_; }
    const std::vector<CloudLine>& lines() const { return lines_; }

    // The record answering a point at a time.
    void answer(double latitude, double longitude, double now_s, WeatherAnswer& out) const;

    // How the server answers: every Nth exchange only (1: every one), and a point shifted north by this many
    // degrees in place of the one asked for.
    void set_every(int n) { every_ = n < 1 ? 1 : n; }
    void set_misplace(double degrees) { misplace_deg_ = degrees; }

    // Answers through a server from now on; the clock gives the time of each answer.
    void attach(FsuipcServer& server, std::function<double()> clock);
    // The server's hooks: a write stored, an exchange starting.
    void request_written(std::uint32_t offset, std::uint32_t size);
    void exchange_started();
    std::uint64_t answers() const { return answers_; }

    // For pictures of the weather: the clouds where they lie at a time (drifted), and the strongest rain
    // falling at a point below a cloud's top (0: none).
    void clouds_at(double now_s, std::vector<CloudCell>* cells, std::vector<CloudLine>* lines) const;
    int rain_at(double latitude, double longitude, double altitude_m, double now_s) const;

private:
    struct Drift {
        double north_kt = 0.0;
        double east_kt = 0.0;
    };
    // Where a cloud placed at (lat, lon) at `since_s` is at `now_s`.
    void drifted(double& latitude, double& longitude, double since_s, double now_s) const;
    void rebase(double now_s);

    bool hills_ = false;
    double ground_m_ = 0.0;
    double amplitude_m_ = 0.0;
    double wavelength_nm_ = 1.0;
    std::vector<CloudCell> cells_;
    std::vector<CloudLine> lines_;
    std::vector<double> cell_since_;
    std::vector<double> line_since_;
    Drift wind_;
    int every_ = 1;
    double misplace_deg_ = 0.0;

    FsuipcServer* server_ = nullptr;
    std::function<double()> clock_;
    bool pending_ = false;
    double pending_latitude_ = 0.0;
    double pending_longitude_ = 0.0;
    std::uint64_t exchanges_ = 0;
    std::uint64_t answers_ = 0;
    WeatherAnswer record_{};
};

// The weather model of a host, answering through its FSUIPC server from the first call on.
WeatherModel& weather_model(Host& host);
// The host's weather model when it has one (the pictures look, and make none).
const WeatherModel* find_weather_model(const Host& host);

}  // namespace sim
