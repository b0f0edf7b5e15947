// The flight report: one self-contained HTML file written from the host's event log (JSON lines) and a
// folder of panel snapshots. It shows the flight path over the INS route, the stations, the runways and the
// clouds the radar saw, with a scale bar, a north arrow and a legend; the landing (sink rate, touchdown
// point, stopping distance, the autoland's states) beside the expectations that check it; every expectation
// with its outcome; altitude, speeds, vertical speed and radio height against time; a timeline of the
// phases, the mode changes by name, the key events (a run of one event as one row) and the sounds, with
// filters; and the snapshots, embedded, each opening at full size on a click.
//
// What it reads of the log:
//   aircraft       lat, lon (degrees), alt_ft, ias_kt, gs_kt, hdg, on_ground, vs_fpm, ra_ft  (the recorder)
//   ins_waypoint   index, lat, lon; ins_leg from, to                           (`report waypoints`)
//   station        name, lat, lon                                              (`report station`)
//   runway         ident, lat, lon, course_true, length_m, width_m             (`report FILE.html`)
//   weather_cell, weather_line   the clouds at a picture                       (`render`)
//   expect         line, check, held, why                                      (every expectation)
//   phase          name                                                        (`phase`)
//   lvar           name, value        the autopilot's mode variables, when their value changes
//   key_event      name, value
//   sound_play, sound_loop  detail    a sound started (`inswaypoint`: a leg change)
//   aircraft_*                        what the host's aircraft reports of itself (a touchdown, a stop)
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sim::report {

// One event-log line read back: a flat JSON object of strings and numbers.
class LogLine {
public:
    // Nullopt for a line that is not such an object.
    static std::optional<LogLine> parse(std::string_view line);
    double t() const { return number("t").value_or(0.0); }
    std::string type() const { return text("type").value_or(""); }
    std::optional<double> number(const std::string& key) const;
    std::optional<std::string> text(const std::string& key) const;

private:
    std::map<std::string, std::variant<double, std::string>> fields_;
};

struct ReportOptions {
    std::string title = "qz730 flight report";
    // PNG files (sorted by name) embedded as pictures; a folder that is missing gives a report without them.
    std::string snapshot_dir;
    // At most this many timeline entries; the count of those left out is shown.
    std::size_t max_timeline = 2000;
};

// The report as HTML text.
std::string render_report(const std::vector<std::string>& log_lines, const ReportOptions& options);

// Writes it to a file; false (with the reason) when the file cannot be written.
bool write_report(const std::string& path, const std::vector<std::string>& log_lines, const ReportOptions& options,
                  std::string* error);

// Standard base64 of bytes.
std::string base64(std::string_view bytes);
// Text made safe inside HTML elements and attributes.
std::string html_escape(std::string_view text);
// A longitude in degrees as the log gives it, -180 (west) to 180 (east): a keyed INS waypoint is stored
// 0..360.
double wrap_longitude(double lon);

}  // namespace sim::report
