// Flight plans as the importer reads them: the host simulator's plan files (XML and the older key = value
// form), GPX routes and waypoints, and a plain text list. Every reader takes the file's bytes, trusts none
// of them, and either returns the points in route order or throws a PlanError naming the file and the line
// or element at fault.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sim::plans {

// A bad plan: the message names the file and the line or element ("route.pln:7: ...").
class PlanError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Positions are kept in whole tenths of an arc minute, as the INS is keyed: the plan's position rounded to
// the nearest tenth (a half away from zero). Latitude negative south, longitude negative west.
struct PlanPoint {
    std::string ident;      // printable, at most kMaxIdent characters; may be empty
    long long lat_tenths = 0;
    long long lon_tenths = 0;
    std::string where;      // "line 7" or "rtept 3, line 12": where the point came from, for messages
};

struct FlightPlan {
    std::string format;     // "pln (XML)", "pln", "GPX route", "GPX waypoints", "text"
    std::vector<PlanPoint> points;
};

inline constexpr std::size_t kMaxIdent = 12;
// A plan file larger than this is not read (a long route is a few hundred kilobytes).
inline constexpr std::size_t kMaxPlanBytes = 4u << 20;
inline constexpr long long kTenthsPerDegree = 600;

// The readers. `name` is the file as messages name it.
FlightPlan read_pln_xml(std::string_view bytes, const std::string& name);
FlightPlan read_pln_ini(std::string_view bytes, const std::string& name);
FlightPlan read_gpx(std::string_view bytes, const std::string& name);
FlightPlan read_text_plan(std::string_view bytes, const std::string& name);
// Chooses the reader from the content: XML by its root element (a flight-plan document or gpx), the
// key = value form by its sections ([flightplan]), anything else as a text list.
FlightPlan read_plan_bytes(std::string_view bytes, const std::string& name);
// Reads a plan file: a regular, readable file of at most kMaxPlanBytes.
FlightPlan read_plan_file(const std::string& path);

// Coordinates, each to whole tenths of an arc minute; on failure they return false with `why` set.
// Degrees, minutes and seconds with a hemisphere letter first: N47° 26' 56.00", N47* 26.93', S 9° 30'.
bool parse_dms(std::string_view text, bool latitude, long long& tenths, std::string& why);
// Signed decimal degrees: 47.45, -122.30.
bool parse_decimal_degrees(std::string_view text, bool latitude, long long& tenths, std::string& why);
// The CDU's own style: N4727.0 (DDMM.M), W12218.0 (DDDMM.M).
bool parse_cdu_style(std::string_view text, bool latitude, long long& tenths, std::string& why);
// A position given in decimal degrees (GPX attributes), range-checked.
bool tenths_from_degrees(double degrees, bool latitude, long long& tenths, std::string& why);

// An identifier fit to print: printable ASCII, at most kMaxIdent characters (others become '?').
std::string clean_ident(std::string_view text);

}  // namespace sim::plans
