// The plan readers: the host simulator's plan files in both forms, GPX, and the plain text list.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include <pugixml.hpp>

#include "sim/plans/plan.h"

namespace sim::plans {

namespace {

// Strips only spaces, tabs, CR and LF from both ends; other whitespace stays.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
    return s;
}

// Case-insensitive equality for ASCII only: just A-Z are folded, and strings of different length
// never match.
bool same_letters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Always returns at least one part: an empty string gives one empty part, a trailing separator
// gives an empty last part, and "a,,b" gives three parts. The parts are views into s, which must
// outlive them.
std::vector<std::string_view> split(std::string_view s, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = s.find(separator, start);
        parts.push_back(s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

// ---------------------------------------------------------------------------------------------- XML

struct XmlDocument {
    pugi::xml_document doc;
    // A view of the caller's buffer, which must outlive the document while messages are built.
    std::string_view bytes;
    bool utf8 = true;  // offsets count bytes of the file only when it was not converted

    std::string line_of(std::ptrdiff_t offset) const {
        if (!utf8 || offset < 0 || static_cast<std::size_t>(offset) > bytes.size()) return "";
        return std::to_string(1 + std::count(bytes.begin(), bytes.begin() + offset, '\n'));
    }
    // "name:LINE" for a node, or just "name" when the line is not known.
    std::string at(const std::string& name, const pugi::xml_node& node) const {
        const std::string line = line_of(node.offset_debug());
        return line.empty() ? name : name + ":" + line;
    }
};

void load_xml(XmlDocument& x, std::string_view bytes, const std::string& name) {
    x.bytes = bytes;
    // No DTD is read and no entity but the five XML ones is expanded: a file cannot make the parser fetch
    // or grow anything.
    const pugi::xml_parse_result r = x.doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_auto);
    // The encoding is recorded before the result is tested so that the error line below can be
    // computed for a UTF-8 file.
    x.utf8 = r.encoding == pugi::encoding_utf8;
    if (!r) {
        const std::string line = x.line_of(r.offset);
        throw PlanError(name + (line.empty() ? "" : ":" + line) + ": not a readable XML file: " + r.description());
    }
    // A parse can succeed with no element at all, for example a file holding only a declaration or
    // comments.
    if (!x.doc.document_element()) throw PlanError(name + ": not a flight plan: no XML element");
}

// The element's name without a namespace prefix.
std::string_view local_name(const pugi::xml_node& node) {
    // Only the part after the first colon is compared, so gpx:rte and rte both match "rte".
    std::string_view n = node.name();
    const std::size_t colon = n.find(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// Returns the first matching element child only, or a null node; pugixml's null nodes give empty
// values, so calls can be chained without checks, as the ICAO lookup does.
pugi::xml_node child_named(const pugi::xml_node& parent, std::string_view wanted) {
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element && local_name(c) == wanted) return c;
    }
    return {};
}

std::string root_name(const XmlDocument& x) { return std::string(local_name(x.doc.document_element())); }

// ---------------------------------------------------------------------------------------------- pln, XML

constexpr std::string_view kPlanElement = "FlightPlan.FlightPlan";

FlightPlan pln_from_xml(const XmlDocument& x, const std::string& name) {
    const pugi::xml_node root = x.doc.document_element();
    // The plan element is accepted as the root or as a direct child of it; deeper nesting is not
    // searched.
    pugi::xml_node plan = local_name(root) == kPlanElement ? root : child_named(root, kPlanElement);
    if (!plan) throw PlanError(name + ": not a flight plan: no <FlightPlan.FlightPlan> element (the root element is <" + root_name(x) + ">)");
    FlightPlan out;
    out.format = "pln (XML)";
    int index = 0;
    // Only direct ATCWaypoint children count, in document order, and index numbers them from 1 for
    // messages.
    for (pugi::xml_node w = plan.first_child(); w; w = w.next_sibling()) {
        if (w.type() != pugi::node_element || local_name(w) != "ATCWaypoint") continue;
        ++index;
        PlanPoint p;
        p.ident = clean_ident(w.attribute("id").value());
        // The id attribute wins and the nested ICAO/ICAOIdent text is the fallback; both may be
        // empty, leaving an empty ident.
        if (p.ident.empty()) p.ident = clean_ident(child_named(child_named(w, "ICAO"), "ICAOIdent").child_value());
        const std::string element = "ATCWaypoint " + std::to_string(index) + (p.ident.empty() ? "" : " (" + p.ident + ")");
        const pugi::xml_node position = child_named(w, "WorldPosition");
        if (!position) throw PlanError(x.at(name, w) + ": " + element + ": no <WorldPosition>");
        // The first two comma fields are latitude and longitude; any further fields are ignored.
        const std::vector<std::string_view> parts = split(position.child_value(), ',');
        if (parts.size() < 2) throw PlanError(x.at(name, position) + ": " + element + ": <WorldPosition> needs a latitude and a longitude");
        std::string why;
        // The longitude is parsed only once the latitude succeeds, so why names whichever failed
        // first.
        if (!parse_dms(trim(parts[0]), true, p.lat_tenths, why) || !parse_dms(trim(parts[1]), false, p.lon_tenths, why)) {
            throw PlanError(x.at(name, position) + ": " + element + ": <WorldPosition>: " + why);
        }
        // where repeats the element label and adds the line when it is known.
        const std::string line = x.line_of(w.offset_debug());
        p.where = element + (line.empty() ? "" : ", line " + line);
        out.points.push_back(std::move(p));
    }
    if (out.points.empty()) throw PlanError(x.at(name, plan) + ": empty route: <FlightPlan.FlightPlan> holds no <ATCWaypoint>");
    return out;
}

// ---------------------------------------------------------------------------------------------- GPX

FlightPlan gpx_from_xml(const XmlDocument& x, const std::string& name) {
    const pugi::xml_node root = x.doc.document_element();
    if (local_name(root) != "gpx") throw PlanError(name + ": not a GPX file (the root element is <" + root_name(x) + ">)");
    FlightPlan out;
    // The first route with points; without one, the file's waypoints.
    pugi::xml_node route;
    int routes = 0;
    // Every rte element is counted, even an empty one, but only the first with at least one rtept
    // is used.
    for (pugi::xml_node r = root.first_child(); r; r = r.next_sibling()) {
        if (r.type() != pugi::node_element || local_name(r) != "rte") continue;
        ++routes;
        if (!route && child_named(r, "rtept")) route = r;
    }
    // Without a usable route, the wpt children of the root are read instead.
    const pugi::xml_node parent = route ? route : root;
    const std::string_view point_name = route ? "rtept" : "wpt";
    out.format = route ? "GPX route" : "GPX waypoints";
    // The format names the chosen route only when the file has more than one rte.
    if (routes > 1 && route) {
        const std::string route_name = clean_ident(child_named(route, "name").child_value());
        out.format += route_name.empty() ? " (the first of " + std::to_string(routes) + ")"
                                         : " " + route_name + " (the first of " + std::to_string(routes) + ")";
    }
    int index = 0;
    for (pugi::xml_node w = parent.first_child(); w; w = w.next_sibling()) {
        if (w.type() != pugi::node_element || local_name(w) != point_name) continue;
        ++index;
        PlanPoint p;
        p.ident = clean_ident(child_named(w, "name").child_value());
        const std::string element = std::string(point_name) + " " + std::to_string(index) + (p.ident.empty() ? "" : " (" + p.ident + ")");
        // attribute[1] tells "lat" from "lon"; both attributes must be present and are parsed as
        // signed decimal degrees.
        for (const char* attribute : {"lat", "lon"}) {
            const pugi::xml_attribute a = w.attribute(attribute);
            if (!a) throw PlanError(x.at(name, w) + ": " + element + ": no " + attribute + " attribute");
            std::string why;
            const bool latitude = attribute[1] == 'a';
            if (!parse_decimal_degrees(trim(a.value()), latitude, latitude ? p.lat_tenths : p.lon_tenths, why)) {
                throw PlanError(x.at(name, w) + ": " + element + ": " + why);
            }
        }
        const std::string line = x.line_of(w.offset_debug());
        p.where = element + (line.empty() ? "" : ", line " + line);
        out.points.push_back(std::move(p));
    }
    if (out.points.empty()) throw PlanError(name + ": empty route: no route points (<rte>/<rtept>) and no waypoints (<wpt>)");
    return out;
}

// ---------------------------------------------------------------------------------------------- sniffing

std::string_view without_bom(std::string_view bytes) {
    // Drops this three-byte prefix only once and only at the very start.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    return bytes;
}

bool looks_like_xml(std::string_view bytes) {
    // Either two-byte prefix is taken as XML outright, before any trimming; otherwise the first
    // non-blank byte after an optional prefix must be '<'.
    if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF") return true;
    const std::string_view t = trim(without_bom(bytes));
    return !t.empty() && t.front() == '<';
}

bool is_section(std::string_view line, std::string_view section) {
    // Brackets and the name inside are both trimmed and compared ignoring ASCII case, so "[
    // FlightPlan ]" matches "flightplan".
    line = trim(line);
    return line.size() >= 2 && line.front() == '[' && line.back() == ']' && same_letters(trim(line.substr(1, line.size() - 2)), section);
}

// The key = value form has sections; a text list never starts a line with '['.
bool has_sections(std::string_view bytes) {
    // One bracketed line anywhere is enough, even after lines that would read as a text list.
    for (std::string_view line : split(bytes, '\n')) {
        line = trim(line);
        if (!line.empty() && line.front() == '[') return true;
    }
    return false;
}

void refuse_binary(std::string_view bytes, const std::string& name) {
    // Any NUL byte refuses the file; the XML path never calls this, so XML in an encoding with NUL
    // bytes still reaches pugixml.
    if (bytes.find('\0') != std::string_view::npos) throw PlanError(name + ": not a flight plan: the file holds binary data");
}

}  // namespace

// Unlike read_plan_bytes, this reader and read_gpx do not look at the root first; a wrong root
// ends in the chosen reader's own error.
FlightPlan read_pln_xml(std::string_view bytes, const std::string& name) {
    XmlDocument x;
    load_xml(x, bytes, name);
    return pln_from_xml(x, name);
}

FlightPlan read_gpx(std::string_view bytes, const std::string& name) {
    XmlDocument x;
    load_xml(x, bytes, name);
    return gpx_from_xml(x, name);
}

FlightPlan read_pln_ini(std::string_view bytes, const std::string& name) {
    // Binary data is refused before the prefix is dropped and lines are split.
    refuse_binary(bytes, name);
    bytes = without_bom(bytes);
    FlightPlan out;
    out.format = "pln";
    // Keyed by N so points come out in numeric order, not file order: waypoint.10 follows
    // waypoint.2 wherever they stand. The line is kept to report duplicates.
    std::map<long long, std::pair<PlanPoint, std::size_t>> numbered;  // waypoint.N -> point, line
    bool in_plan = false;
    bool seen_plan = false;
    std::size_t line_number = 0;
    for (std::string_view raw : split(bytes, '\n')) {
        ++line_number;
        const std::string where = name + ":" + std::to_string(line_number);
        const std::string_view line = trim(raw);
        // Comments count only at the start of a line; a ; or # later on is part of the value.
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            // in_plan follows the latest section header, so keys are read only inside
            // [flightplan], which may appear more than once; lines in other sections are skipped
            // unread.
            if (line.back() != ']') throw PlanError(where + ": a section name needs its closing ]");
            in_plan = is_section(line, "flightplan");
            seen_plan = seen_plan || in_plan;
            continue;
        }
        if (!in_plan) continue;
        const std::size_t equals = line.find('=');
        // Inside [flightplan] every line must have '='; keys other than waypoint.N are then
        // ignored.
        if (equals == std::string_view::npos) throw PlanError(where + ": not a key=value line in [flightplan]");
        const std::string_view key = trim(line.substr(0, equals));
        const std::string_view value = trim(line.substr(equals + 1));
        // At least ten characters means at least one character after "waypoint.", a prefix
        // compared ignoring case.
        if (key.size() < 10 || !same_letters(key.substr(0, 9), "waypoint.")) continue;  // title, departure_id, ...
        const std::string_view number = key.substr(9);
        // At most six digits keeps stoll far from overflow. Leading zeros are allowed, so
        // waypoint.01 and waypoint.1 both give 1 and clash as duplicates.
        if (number.size() > 6 || number.find_first_not_of("0123456789") != std::string_view::npos) {
            throw PlanError(where + ": '" + clean_ident(key) + "' is not waypoint.N with N a number");
        }
        const long long n = std::stoll(std::string(number));
        const std::vector<std::string_view> fields = split(value, ',');
        // Fields are IDENT, TYPE, LATITUDE, LONGITUDE; TYPE is not read and any fields after the
        // fourth are ignored.
        if (fields.size() < 4) throw PlanError(where + ": waypoint." + std::to_string(n) + " needs IDENT, TYPE, LATITUDE, LONGITUDE");
        PlanPoint p;
        p.ident = clean_ident(fields[0]);
        std::string why;
        if (!parse_dms(trim(fields[2]), true, p.lat_tenths, why) || !parse_dms(trim(fields[3]), false, p.lon_tenths, why)) {
            throw PlanError(where + ": waypoint." + std::to_string(n) + ": " + why);
        }
        p.where = "waypoint." + std::to_string(n) + ", line " + std::to_string(line_number);
        // emplace keeps the first entry on a clash, and its stored line number is named in the
        // message.
        const auto [it, fresh] = numbered.emplace(n, std::make_pair(std::move(p), line_number));
        if (!fresh) {
            throw PlanError(where + ": waypoint." + std::to_string(n) + " is given twice (first on line " + std::to_string(it->second.second) + ")");
        }
    }
    // A file without [flightplan] and an empty [flightplan] get different messages.
    if (!seen_plan) throw PlanError(name + ": not a flight plan: no [flightplan] section");
    if (numbered.empty()) throw PlanError(name + ": empty route: [flightplan] has no waypoint.N lines");
    for (auto& [n, entry] : numbered) out.points.push_back(std::move(entry.first));
    return out;
}

FlightPlan read_text_plan(std::string_view bytes, const std::string& name) {
    refuse_binary(bytes, name);
    bytes = without_bom(bytes);
    FlightPlan out;
    out.format = "text";
    std::size_t line_number = 0;
    for (std::string_view raw : split(bytes, '\n')) {
        ++line_number;
        const std::string where = name + ":" + std::to_string(line_number);
        // A # starts a comment anywhere on the line; the rest is split on spaces, tabs, CR and
        // commas, so "KSEA, 47.45, -122.30" gives three words.
        std::string_view line = raw.substr(0, raw.find('#'));
        std::vector<std::string_view> words;
        std::size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r' || line[i] == ',')) ++i;
            const std::size_t start = i;
            while (i < line.size() && !(line[i] == ' ' || line[i] == '\t' || line[i] == '\r' || line[i] == ',')) ++i;
            if (i > start) words.push_back(line.substr(start, i - start));
        }
        if (words.empty()) continue;
        // Two words are a bare position and three are an ident with one; empty and comment-only
        // lines were skipped above.
        if (words.size() != 2 && words.size() != 3) {
            throw PlanError(where + ": expected [IDENT] LATITUDE LONGITUDE (47.45 -122.30 or N4727.0 W12218.0)");
        }
        PlanPoint p;
        if (words.size() == 3) p.ident = clean_ident(words[0]);
        const std::string_view lat = words[words.size() - 2];
        const std::string_view lon = words[words.size() - 1];
        // Each coordinate is read by its own first character, a letter meaning the CDU style and
        // anything else decimal degrees, so the two may be mixed on one line.
        auto letter = [](std::string_view w) { return !w.empty() && ((w[0] >= 'A' && w[0] <= 'Z') || (w[0] >= 'a' && w[0] <= 'z')); };
        std::string why;
        const bool ok_lat = letter(lat) ? parse_cdu_style(lat, true, p.lat_tenths, why) : parse_decimal_degrees(lat, true, p.lat_tenths, why);
        const bool ok = ok_lat && (letter(lon) ? parse_cdu_style(lon, false, p.lon_tenths, why)
                                               : parse_decimal_degrees(lon, false, p.lon_tenths, why));
        if (!ok) throw PlanError(where + ": " + why);
        p.where = "line " + std::to_string(line_number);
        out.points.push_back(std::move(p));
    }
    if (out.points.empty()) throw PlanError(name + ": empty route: no points (one a line: [IDENT] LATITUDE LONGITUDE)");
    return out;
}

FlightPlan read_plan_bytes(std::string_view bytes, const std::string& name) {
    // Tried in order: empty, XML, binary, sections, then the text list.
    if (bytes.empty()) throw PlanError(name + ": empty file: no flight plan");
    if (looks_like_xml(bytes)) {
        XmlDocument x;
        load_xml(x, bytes, name);
        // Only a gpx root goes to the GPX reader; every other root goes to the plan reader, whose
        // error names the root when no plan element is found.
        if (root_name(x) == "gpx") return gpx_from_xml(x, name);
        return pln_from_xml(x, name);
    }
    refuse_binary(bytes, name);
    // The original bytes are handed on; the key = value and text readers drop the prefix
    // themselves.
    if (has_sections(bytes)) return read_pln_ini(bytes, name);
    return read_text_plan(bytes, name);
}

FlightPlan read_plan_file(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // The error_code form turns a missing path into this message instead of an exception.
    const fs::file_status status = fs::status(path, ec);
    if (ec) throw PlanError(path + ": cannot open the flight plan: " + ec.message());
    if (fs::is_directory(status)) throw PlanError(path + ": cannot read the flight plan: it is a folder");
    if (!fs::is_regular_file(status)) throw PlanError(path + ": cannot read the flight plan: not a regular file");
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) throw PlanError(path + ": cannot read the flight plan: " + ec.message());
    // The size is checked before any bytes are read, so an oversized file is never loaded; the
    // limit is printed in whole MiB.
    if (size > kMaxPlanBytes) throw PlanError(path + ": not a flight plan: larger than " + std::to_string(kMaxPlanBytes >> 20) + " MiB");
    // errno is cleared so the messages below report the stream's own failure, falling back to
    // EACCES or EIO.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw PlanError(path + ": cannot open the flight plan: " + std::strerror(errno != 0 ? errno : EACCES));
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A short count catches a file that shrank after its size was taken; a file that grew is read
    // only up to the old size.
    if (in.bad() || static_cast<std::uintmax_t>(in.gcount()) != size) {
        throw PlanError(path + ": cannot read the flight plan: " + std::strerror(errno != 0 ? errno : EIO));
    }
    // The path is the name in every message from here on.
    return read_plan_bytes(bytes, path);
}

}  // namespace sim::plans
