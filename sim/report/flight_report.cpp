#include "sim/report/flight_report.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>

#include "sim/event_log.h"

namespace sim::report {

// ---------------------------------------------------------------------------------------------------------
// Reading the log back

namespace {

class Reader {
public:
    explicit Reader(std::string_view s) : s_(s) {}
    void skip_space() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r' || s_[i_] == '\n')) ++i_;
    }
    bool eat(char c) {
        skip_space();
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    bool at_end() {
        skip_space();
        return i_ == s_.size();
    }
    bool string(std::string* out) {
        if (!eat('"')) return false;
        out->clear();
        while (i_ < s_.size()) {
            const char c = s_[i_++];
            if (c == '"') return true;
            if (c != '\\') {
                out->push_back(c);
                continue;
            }
            if (i_ >= s_.size()) return false;
            const char e = s_[i_++];
            switch (e) {
                case '"': out->push_back('"'); break;
                case '\\': out->push_back('\\'); break;
                case '/': out->push_back('/'); break;
                case 'n': out->push_back('\n'); break;
                case 'r': out->push_back('\r'); break;
                case 't': out->push_back('\t'); break;
                case 'b': out->push_back('\b'); break;
                case 'f': out->push_back('\f'); break;
                case 'u': {
                    if (i_ + 4 > s_.size()) return false;
                    unsigned code = 0;
                    for (int k = 0; k < 4; ++k) {
                        const char h = s_[i_++];
                        code <<= 4;
                        if (h >= '0' && h <= '9') code |= static_cast<unsigned>(h - '0');
                        else if (h >= 'a' && h <= 'f') code |= static_cast<unsigned>(h - 'a' + 10);
                        else if (h >= 'A' && h <= 'F') code |= static_cast<unsigned>(h - 'A' + 10);
                        else return false;
                    }
                    // The log escapes single bytes this way; wider characters are not ours to show.
                    out->push_back(code < 0x100 ? static_cast<char>(code) : '?');
                    break;
                }
                default: return false;
            }
        }
        return false;
    }
    bool value(std::variant<double, std::string>* out) {
        skip_space();
        if (i_ >= s_.size()) return false;
        if (s_[i_] == '"') {
            std::string text;
            if (!string(&text)) return false;
            *out = std::move(text);
            return true;
        }
        for (std::string_view word : {"null", "true", "false"}) {
            if (s_.substr(i_, word.size()) == word) {
                i_ += word.size();
                *out = word == "true" ? 1.0 : word == "false" ? 0.0 : std::nan("");
                return true;
            }
        }
        const std::size_t start = i_;
        while (i_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[i_])) || s_[i_] == '-' || s_[i_] == '+' ||
                                  s_[i_] == '.' || s_[i_] == 'e' || s_[i_] == 'E')) {
            ++i_;
        }
        if (i_ == start) return false;
        const std::string number(s_.substr(start, i_ - start));
        char* end = nullptr;
        const double v = std::strtod(number.c_str(), &end);
        if (end != number.c_str() + number.size()) return false;
        *out = v;
        return true;
    }

private:
    std::string_view s_;
    std::size_t i_ = 0;
};

}  // namespace

std::optional<LogLine> LogLine::parse(std::string_view line) {
    Reader r(line);
    LogLine out;
    if (!r.eat('{')) return std::nullopt;
    if (!r.eat('}')) {
        do {
            std::string key;
            std::variant<double, std::string> value;
            if (!r.string(&key) || !r.eat(':') || !r.value(&value)) return std::nullopt;
            out.fields_[std::move(key)] = std::move(value);
        } while (r.eat(','));
        if (!r.eat('}')) return std::nullopt;
    }
    if (!r.at_end()) return std::nullopt;
    return out;
}

std::optional<double> LogLine::number(const std::string& key) const {
    const auto it = fields_.find(key);
    if (it == fields_.end()) return std::nullopt;
    if (const double* d = std::get_if<double>(&it->second)) return *d;
    return std::nullopt;
}

std::optional<std::string> LogLine::text(const std::string& key) const {
    const auto it = fields_.find(key);
    if (it == fields_.end()) return std::nullopt;
    if (const std::string* s = std::get_if<std::string>(&it->second)) return *s;
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------------------
// Helpers

std::string base64(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const auto n = (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16) |
                       (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8) |
                       static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 2]));
        out.push_back(kAlphabet[(n >> 18) & 63]);
        out.push_back(kAlphabet[(n >> 12) & 63]);
        out.push_back(kAlphabet[(n >> 6) & 63]);
        out.push_back(kAlphabet[n & 63]);
    }
    if (i < bytes.size()) {
        const bool two = i + 1 < bytes.size();
        const auto n = (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16) |
                       (two ? static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 : 0u);
        out.push_back(kAlphabet[(n >> 18) & 63]);
        out.push_back(kAlphabet[(n >> 12) & 63]);
        out.push_back(two ? kAlphabet[(n >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

std::string html_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') {
                    out += ' ';
                } else {
                    out.push_back(c);
                }
        }
    }
    return out;
}

double wrap_longitude(double lon) {
    if (!std::isfinite(lon)) return 0.0;
    lon = std::fmod(lon, 360.0);
    if (lon > 180.0) lon -= 360.0;
    if (lon <= -180.0) lon += 360.0;
    return lon;
}

namespace {

std::string fixed(double v, int decimals = 1) {
    if (!std::isfinite(v)) return "0";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

std::string clock_text(double t) {
    if (!std::isfinite(t) || t < 0) t = 0;
    const auto whole = static_cast<long long>(t);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%04.1f", whole / 3600, (whole / 60) % 60, t - static_cast<double>(whole / 60 * 60));
    return buf;
}


struct Sample {
    double t, lat, lon, alt_ft, ias_kt, gs_kt;
    bool on_ground;
};

struct MapPoint {
    std::string label;
    double lat, lon;
};

struct TimelineEntry {
    double t;
    std::string kind;  // "phase", "mode", "key", "sound", "aircraft"
    std::string what;
};

// The autopilot's and the flight director's panel variables whose changes make the mode timeline.
bool is_mode_variable(const std::string& name) {
    static constexpr std::array<std::string_view, 13> kNames{
        "AP_", "AUTOPILOT_SELECT", "AUTOLAND_MODE", "USING_INS_HEADING", "ALTITUDE_HOLD_ARM", "PITCH_HOLD_",
        "NAV_MODE_", "VOR_SELECT_SWITCH", "FLIGHT DIRECTOR SWITCHES", "ATS_WARNING_SET", "CMD_WARNING_SET",
        "GPWS_SOUND", "AUTOPILOT_",
    };
    return std::any_of(kNames.begin(), kNames.end(), [&](std::string_view p) { return name.rfind(p, 0) == 0; });
}

std::string sound_name(const std::string& detail) {
    const std::string file = std::filesystem::path(detail).filename().string();
    const auto dot = file.rfind('.');
    return dot == std::string::npos ? file : file.substr(0, dot);
}

struct Flight {
    std::vector<Sample> samples;
    std::map<int, MapPoint> waypoints;  // by index
    std::optional<std::pair<int, int>> leg;
    std::vector<MapPoint> stations;
    std::vector<TimelineEntry> timeline;
    std::size_t timeline_dropped = 0;
    double end_t = 0.0;
};

// Seconds within which a key event sent again is folded into the one shown.
constexpr double kKeyRepeatFold = 10.0;

Flight read_flight(const std::vector<std::string>& lines, std::size_t max_timeline) {
    Flight f;
    std::map<std::string, double> last_lvar;
    std::map<std::string, double> last_key;  // when each event was last shown
    auto add = [&](double t, std::string kind, std::string what) {
        if (f.timeline.size() >= max_timeline) {
            ++f.timeline_dropped;
            return;
        }
        f.timeline.push_back({t, std::move(kind), std::move(what)});
    };
    for (const std::string& raw : lines) {
        const auto line = LogLine::parse(raw);
        if (!line) continue;
        const double t = line->t();
        f.end_t = std::max(f.end_t, t);
        const std::string type = line->type();
        if (type == "aircraft") {
            const auto lat = line->number("lat");
            const auto lon = line->number("lon");
            if (!lat || !lon || !std::isfinite(*lat) || !std::isfinite(*lon)) continue;
            f.samples.push_back({t, *lat, wrap_longitude(*lon), line->number("alt_ft").value_or(0.0),
                                 line->number("ias_kt").value_or(0.0), line->number("gs_kt").value_or(0.0),
                                 line->number("on_ground").value_or(0.0) != 0.0});
        } else if (type == "ins_waypoint") {
            const auto index = line->number("index");
            const auto lat = line->number("lat");
            const auto lon = line->number("lon");
            if (!index || !lat || !lon || *index < 0 || *index > 9) continue;
            f.waypoints[static_cast<int>(*index)] = {std::to_string(static_cast<int>(*index)), *lat, wrap_longitude(*lon)};
        } else if (type == "ins_leg") {
            const auto from = line->number("from");
            const auto to = line->number("to");
            if (from && to && *from >= 0 && *from <= 9 && *to >= 0 && *to <= 9) f.leg = {static_cast<int>(*from), static_cast<int>(*to)};
        } else if (type == "station") {
            const auto lat = line->number("lat");
            const auto lon = line->number("lon");
            if (!lat || !lon) continue;
            f.stations.push_back({line->text("name").value_or("?"), *lat, wrap_longitude(*lon)});
        } else if (type == "lvar") {
            const std::string name = line->text("name").value_or("");
            const double value = line->number("value").value_or(0.0);
            if (!is_mode_variable(name)) continue;
            const auto it = last_lvar.find(name);
            if (it != last_lvar.end() && (it->second == value || (std::isnan(it->second) && std::isnan(value)))) continue;
            last_lvar[name] = value;
            add(t, "mode", name + " = " + EventLog::number(value));
        } else if (type == "key_event") {
            const std::string name = line->text("name").value_or("");
            const std::string shown = name.empty() ? "#" + fixed(line->number("id").value_or(0.0), 0) : name;
            const double value = line->number("value").value_or(0.0);
            // An event the modules repeat (a heading they steer by, every tick) shows once in a while.
            const auto it = last_key.find(shown);
            if (it != last_key.end() && t - it->second < kKeyRepeatFold) continue;
            last_key[shown] = t;
            add(t, "key", shown + " " + fixed(value, 0));
        } else if (type == "phase") {
            add(t, "phase", line->text("name").value_or(""));
        } else if (type.rfind("aircraft_", 0) == 0) {
            // What the host's aircraft reports of itself (a touchdown, a stop).
            add(t, "aircraft", type.substr(9));
        } else if (type == "sound_play" || type == "sound_loop") {
            add(t, "sound", sound_name(line->text("detail").value_or("")) + (type == "sound_loop" ? " (looping)" : ""));
        }
    }
    return f;
}

// ---------------------------------------------------------------------------------------------------------
// Pictures

constexpr double kMapWidth = 760.0;
constexpr double kMapHeight = 480.0;
constexpr double kMargin = 30.0;

struct Projection {
    double min_x = 0, max_x = 1, min_y = 0, max_y = 1, scale = 1, x0 = 0, y0 = 0, coslat = 1;
    double x(double lon) const { return x0 + (lon * coslat - min_x) * scale; }
    double y(double lat) const { return y0 + (max_y - lat) * scale; }
};

Projection project(const Flight& f) {
    std::vector<std::pair<double, double>> points;  // lat, lon
    for (const Sample& s : f.samples) points.emplace_back(s.lat, s.lon);
    for (const auto& [i, w] : f.waypoints) points.emplace_back(w.lat, w.lon);
    for (const MapPoint& s : f.stations) points.emplace_back(s.lat, s.lon);
    Projection p;
    if (points.empty()) return p;
    double lat_sum = 0;
    for (const auto& [lat, lon] : points) lat_sum += lat;
    p.coslat = std::max(0.05, std::cos((lat_sum / static_cast<double>(points.size())) * std::numbers::pi / 180.0));
    p.min_x = p.max_x = points[0].second * p.coslat;
    p.min_y = p.max_y = points[0].first;
    for (const auto& [lat, lon] : points) {
        p.min_x = std::min(p.min_x, lon * p.coslat);
        p.max_x = std::max(p.max_x, lon * p.coslat);
        p.min_y = std::min(p.min_y, lat);
        p.max_y = std::max(p.max_y, lat);
    }
    const double w = std::max(p.max_x - p.min_x, 1e-4);
    const double h = std::max(p.max_y - p.min_y, 1e-4);
    p.scale = std::min((kMapWidth - 2 * kMargin) / w, (kMapHeight - 2 * kMargin) / h);
    p.x0 = kMargin + ((kMapWidth - 2 * kMargin) - (p.max_x - p.min_x) * p.scale) / 2;
    p.y0 = kMargin + ((kMapHeight - 2 * kMargin) - (p.max_y - p.min_y) * p.scale) / 2;
    return p;
}

std::string map_svg(const Flight& f) {
    const Projection p = project(f);
    std::ostringstream svg;
    svg << "<svg class=\"map\" viewBox=\"0 0 " << kMapWidth << ' ' << kMapHeight << "\" width=\"" << kMapWidth << "\" height=\""
        << kMapHeight << "\" role=\"img\" aria-label=\"flight path\">\n";
    svg << "<rect width=\"100%\" height=\"100%\" fill=\"#0d1b2a\"/>\n";
    // The INS route through its waypoints, the active leg drawn bright.
    std::vector<const MapPoint*> route;
    for (const auto& [i, w] : f.waypoints) {
        if (i >= 1) route.push_back(&w);
    }
    if (route.size() >= 2) {
        svg << "<polyline class=\"ins-route\" fill=\"none\" stroke=\"#5fa8d3\" stroke-width=\"1.5\" stroke-dasharray=\"6 4\" points=\"";
        for (const MapPoint* w : route) svg << fixed(p.x(w->lon)) << ',' << fixed(p.y(w->lat)) << ' ';
        svg << "\"/>\n";
    }
    if (f.leg && f.waypoints.count(f.leg->first) && f.waypoints.count(f.leg->second)) {
        const MapPoint& a = f.waypoints.at(f.leg->first);
        const MapPoint& b = f.waypoints.at(f.leg->second);
        svg << "<line class=\"ins-leg\" stroke=\"#ffd166\" stroke-width=\"2.5\" x1=\"" << fixed(p.x(a.lon)) << "\" y1=\"" << fixed(p.y(a.lat))
            << "\" x2=\"" << fixed(p.x(b.lon)) << "\" y2=\"" << fixed(p.y(b.lat)) << "\"/>\n";
    }
    for (const auto& [i, w] : f.waypoints) {
        svg << "<g class=\"waypoint\"><circle cx=\"" << fixed(p.x(w.lon)) << "\" cy=\"" << fixed(p.y(w.lat))
            << "\" r=\"5\" fill=\"none\" stroke=\"#5fa8d3\" stroke-width=\"2\"/><text x=\"" << fixed(p.x(w.lon) + 8) << "\" y=\""
            << fixed(p.y(w.lat) - 8) << "\" fill=\"#5fa8d3\" font-size=\"12\">WPT " << html_escape(w.label) << "</text></g>\n";
    }
    for (const MapPoint& s : f.stations) {
        const double x = p.x(s.lon);
        const double y = p.y(s.lat);
        svg << "<g class=\"station\"><path d=\"M" << fixed(x) << ',' << fixed(y - 7) << " L" << fixed(x + 6) << ',' << fixed(y + 5) << " L"
            << fixed(x - 6) << ',' << fixed(y + 5) << " Z\" fill=\"#ef476f\"/><text x=\"" << fixed(x + 9) << "\" y=\"" << fixed(y + 4)
            << "\" fill=\"#ef476f\" font-size=\"12\">" << html_escape(s.label) << "</text></g>\n";
    }
    if (!f.samples.empty()) {
        svg << "<polyline class=\"flight-path\" fill=\"none\" stroke=\"#06d6a0\" stroke-width=\"2\" points=\"";
        for (const Sample& s : f.samples) svg << fixed(p.x(s.lon)) << ',' << fixed(p.y(s.lat)) << ' ';
        svg << "\"/>\n";
        const Sample& last = f.samples.back();
        svg << "<circle class=\"aircraft\" cx=\"" << fixed(p.x(last.lon)) << "\" cy=\"" << fixed(p.y(last.lat))
            << "\" r=\"4\" fill=\"#ffffff\"/>\n";
    } else {
        svg << "<text x=\"20\" y=\"40\" fill=\"#cccccc\" font-size=\"14\">No aircraft positions in the log.</text>\n";
    }
    svg << "</svg>\n";
    return svg.str();
}

// A line chart of one or two series against time.
std::string chart_svg(const std::string& css_class, const std::string& unit, const std::vector<Sample>& samples, double Sample::*first,
                      const char* first_name, double Sample::*second, const char* second_name) {
    constexpr double kW = 760, kH = 220, kLeft = 60, kRight = 15, kTop = 15, kBottom = 30;
    std::ostringstream svg;
    svg << "<svg class=\"" << css_class << "\" viewBox=\"0 0 " << kW << ' ' << kH << "\" width=\"" << kW << "\" height=\"" << kH
        << "\" role=\"img\" aria-label=\"" << html_escape(first_name) << " against time\">\n";
    svg << "<rect width=\"100%\" height=\"100%\" fill=\"#fbfbfb\" stroke=\"#cccccc\"/>\n";
    if (samples.empty()) {
        svg << "<text x=\"20\" y=\"40\" font-size=\"14\" fill=\"#666\">No aircraft samples in the log.</text></svg>\n";
        return svg.str();
    }
    double t0 = samples.front().t, t1 = samples.back().t;
    double lo = samples.front().*first, hi = lo;
    for (const Sample& s : samples) {
        lo = std::min(lo, s.*first);
        hi = std::max(hi, s.*first);
        if (second) {
            lo = std::min(lo, s.*second);
            hi = std::max(hi, s.*second);
        }
    }
    lo = std::min(lo, 0.0);
    if (hi - lo < 1e-9) hi = lo + 1;
    if (t1 - t0 < 1e-9) t1 = t0 + 1;
    const auto x = [&](double t) { return kLeft + (t - t0) / (t1 - t0) * (kW - kLeft - kRight); };
    const auto y = [&](double v) { return kTop + (hi - v) / (hi - lo) * (kH - kTop - kBottom); };
    for (int i = 0; i <= 4; ++i) {
        const double v = lo + (hi - lo) * i / 4;
        svg << "<line x1=\"" << kLeft << "\" x2=\"" << kW - kRight << "\" y1=\"" << fixed(y(v)) << "\" y2=\"" << fixed(y(v))
            << "\" stroke=\"#e3e3e3\"/><text x=\"" << kLeft - 6 << "\" y=\"" << fixed(y(v) + 4) << "\" font-size=\"11\" text-anchor=\"end\" fill=\"#555\">"
            << fixed(v, 0) << "</text>\n";
    }
    svg << "<text x=\"" << kLeft << "\" y=\"" << kH - 8 << "\" font-size=\"11\" fill=\"#555\">" << clock_text(t0) << "</text>";
    svg << "<text x=\"" << kW - kRight << "\" y=\"" << kH - 8 << "\" font-size=\"11\" fill=\"#555\" text-anchor=\"end\">" << clock_text(t1)
        << "</text>";
    svg << "<text x=\"" << (kW / 2) << "\" y=\"" << kH - 8 << "\" font-size=\"11\" fill=\"#555\" text-anchor=\"middle\">" << html_escape(unit)
        << "</text>\n";
    auto series = [&](double Sample::*field, const char* name, const char* colour, const char* dash) {
        svg << "<polyline class=\"series\" data-name=\"" << html_escape(name) << "\" fill=\"none\" stroke=\"" << colour
            << "\" stroke-width=\"2\"" << dash << " points=\"";
        for (const Sample& s : samples) svg << fixed(x(s.t)) << ',' << fixed(y(s.*field)) << ' ';
        svg << "\"/>\n";
    };
    series(first, first_name, "#118ab2", "");
    if (second) series(second, second_name, "#ef476f", " stroke-dasharray=\"5 3\"");
    svg << "</svg>\n";
    return svg.str();
}

bool is_png(const std::string& bytes) { return bytes.size() >= 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0; }

std::string snapshots_html(const std::string& dir) {
    if (dir.empty()) return "";
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) return "<p class=\"note\">No snapshots: the folder " + html_escape(dir) + " is not there.</p>\n";
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        std::string ext = entry.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (ext == ".png" && entry.is_regular_file(ec)) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    std::ostringstream out;
    int shown = 0;
    for (const auto& path : files) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        const std::string data = bytes.str();
        if (!is_png(data)) continue;
        out << "<figure class=\"snapshot\"><img alt=\"" << html_escape(path.filename().string()) << "\" src=\"data:image/png;base64,"
            << base64(data) << "\"/><figcaption>" << html_escape(path.stem().string()) << "</figcaption></figure>\n";
        ++shown;
    }
    if (shown == 0) return "<p class=\"note\">No snapshots in " + html_escape(dir) + ".</p>\n";
    return out.str();
}

}  // namespace

std::string render_report(const std::vector<std::string>& log_lines, const ReportOptions& options) {
    const Flight f = read_flight(log_lines, options.max_timeline);
    std::ostringstream html;
    html << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" << html_escape(options.title) << "</title>\n";
    html << "<style>\n"
            "body{font-family:sans-serif;margin:24px;color:#222;max-width:1000px}\n"
            "h1{font-size:22px}h2{font-size:17px;margin-top:28px;border-bottom:1px solid #ddd}\n"
            "table.timeline{border-collapse:collapse;font-size:13px}\n"
            "table.timeline td{padding:2px 10px;border-bottom:1px solid #eee}\n"
            "td.mode{color:#118ab2}td.key{color:#8a5a00}td.sound{color:#c0392b}td.aircraft{color:#2d6a4f}td.phase{color:#2d6a4f;font-weight:bold}\n"
            "figure.snapshot{display:inline-block;margin:8px}figure.snapshot img{max-width:460px;border:1px solid #ccc}\n"
            ".note{color:#666}.summary td{padding:1px 12px 1px 0}\n"
            "</style>\n</head>\n<body>\n";
    html << "<h1>" << html_escape(options.title) << "</h1>\n";
    html << "<table class=\"summary\">";
    html << "<tr><td>Simulated time</td><td>" << clock_text(f.end_t) << "</td></tr>";
    html << "<tr><td>Aircraft samples</td><td>" << f.samples.size() << "</td></tr>";
    if (!f.samples.empty()) {
        double top = f.samples.front().alt_ft, fastest = f.samples.front().ias_kt;
        for (const Sample& s : f.samples) {
            top = std::max(top, s.alt_ft);
            fastest = std::max(fastest, s.ias_kt);
        }
        html << "<tr><td>Highest</td><td>" << fixed(top, 0) << " ft</td></tr><tr><td>Fastest</td><td>" << fixed(fastest, 0)
             << " kt indicated</td></tr>";
    }
    html << "<tr><td>INS waypoints</td><td>" << f.waypoints.size() << "</td></tr><tr><td>Stations</td><td>" << f.stations.size() << "</td></tr>";
    html << "</table>\n";

    html << "<h2>Flight path</h2>\n" << map_svg(f);
    html << "<h2>Altitude</h2>\n" << chart_svg("altitude", "altitude, feet", f.samples, &Sample::alt_ft, "altitude", nullptr, "");
    html << "<h2>Speed</h2>\n"
         << chart_svg("speed", "knots: indicated (solid), ground (dashed)", f.samples, &Sample::ias_kt, "indicated airspeed", &Sample::gs_kt,
                      "ground speed");

    html << "<h2>Timeline</h2>\n";
    if (f.timeline.empty()) {
        html << "<p class=\"note\">No mode changes, key events or sounds in the log.</p>\n";
    } else {
        html << "<table class=\"timeline\">\n";
        for (const TimelineEntry& e : f.timeline) {
            html << "<tr class=\"event\"><td>" << clock_text(e.t) << "</td><td class=\"" << e.kind << "\">" << e.kind << "</td><td>"
                 << html_escape(e.what) << "</td></tr>\n";
        }
        html << "</table>\n";
        if (f.timeline_dropped > 0) html << "<p class=\"note\">" << f.timeline_dropped << " later entries left out.</p>\n";
    }

    if (!options.snapshot_dir.empty()) html << "<h2>Snapshots</h2>\n" << snapshots_html(options.snapshot_dir);
    html << "</body>\n</html>\n";
    return html.str();
}

bool write_report(const std::string& path, const std::vector<std::string>& log_lines, const ReportOptions& options, std::string* error) {
    const std::string html = render_report(log_lines, options);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        if (error) *error = "cannot write the report " + path;
        return false;
    }
    out << html;
    out.flush();
    if (!out) {
        if (error) *error = "the report " + path + " could not be written in full";
        return false;
    }
    return true;
}

}  // namespace sim::report
