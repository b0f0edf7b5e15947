// Plans into the INS data file and back out, through the INS's own file, display and geometry code.
#include "sim/plans/ins_route.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "qz730sys/ins/ins_display.h"
#include "qz730sys/ins/ins_file.h"

namespace sim::plans {

namespace {

namespace fs = std::filesystem;

// A position as the keypad stores it: whole tenths with the keypad's nudge, longitudes in [0, 360).
qz730::Position keyed_position(long long lat_tenths, long long lon_tenths) {
    // The remainder keeps the sign of lon_tenths, so a west longitude comes out negative and is
    // lifted by one circle: -1 tenth becomes kTenthsPerCircle - 1, and exactly one circle wraps to
    // 0.
    long long lon = lon_tenths % qz730::kTenthsPerCircle;
    if (lon < 0) lon += qz730::kTenthsPerCircle;
    // The nudge is added to the latitude and subtracted from the longitude after scaling, so its
    // size does not depend on the coordinate.
    return {static_cast<double>(lat_tenths) * qz730::kLatitudeMetresPerTenth + qz730::kWaypointNudge,
            static_cast<double>(lon) * qz730::kLongitudeUnitsPerTenth - qz730::kWaypointNudge};
}

// What the CDU shows for the waypoint in `slot` with WPT selected: "N 47°30.5' W 122°18.3'".
std::string cdu_readout(const qz730::InsState& loaded, unsigned slot) {
    // Works on a copy so the caller's state keeps its own selector and display. The selector,
    // display mode and slot are forced to the waypoint page, and hold and test are cleared, before
    // the display functions are asked.
    qz730::InsState ins = loaded;
    ins.Selector = ins.DisplayMode = qz730::kSelectWpt;
    ins.WptSelect = slot;
    ins.HoldActive = 0;
    ins.TestState = 0;
    // Any glyph outside 0-9 prints as a space, and a lamp frame in neither lit state prints as a
    // space too.
    auto digit = [](int glyph) { return glyph >= 0 && glyph <= 9 ? static_cast<char>('0' + glyph) : ' '; };
    auto lamp = [](int frame, char plus, char minus) {
        return frame == qz730::kLampNorthEast ? plus : frame == qz730::kLampSouthWest ? minus : ' ';
    };
    std::string r;
    r += lamp(qz730::NorthSouthLamp(ins), 'N', 'S');
    r += ' ';
    // Separators go in before left digit 2 and digit 4, giving two degree digits, two minute
    // digits and the tenth; the right side below does the same at 3 and 5 for three degree digits.
    for (int d = 0; d < qz730::kLeftDigits; ++d) {
        if (d == 2) r += "\xC2\xB0";
        if (d == 4) r += '.';
        r += digit(qz730::LeftDigit(ins, d));
    }
    r += "'  ";
    r += lamp(qz730::EastWestLamp(ins), 'E', 'W');
    r += ' ';
    for (int d = 0; d < qz730::kRightDigits; ++d) {
        if (d == 3) r += "\xC2\xB0";
        if (d == 5) r += '.';
        r += digit(qz730::RightDigit(ins, d, 0.0));
    }
    return r + "'";
}

// Right-justifies v in a field of at least width characters with the given decimals; a longer
// number widens the field rather than being cut.
std::string fixed(double v, int decimals, int width) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%*.*f", width, decimals, v);
    return buffer;
}

// Pads on the right only; a longer string is returned whole, so a row can run past its column.
std::string padded(std::string s, std::size_t width) {
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

// A true course as the CDU shows a desired track: three digits and the tenth, truncated.
std::string course_text(double course) {
    char buffer[16];
    // floor truncates to the tenth before printing, so 359.97 shows as 359.9 and never rounds up
    // to 360.0; the zero-padded width 5 turns 5.08 into 005.0.
    std::snprintf(buffer, sizeof buffer, "%05.1f", std::floor(course * 10.0) / 10.0);
    return buffer;
}

// The INS's own great-circle distance and initial true course of the leg.
void leg(const qz730::Position& from, const qz730::Position& to, double& nm, double& course) {
    nm = qz730::GreatCircleDistance(from, to);
    // The bearing comes back in radians and is converted to degrees and brought into range by
    // Normalise360 before display.
    course = qz730::Normalise360(qz730::InitialBearing(from, to, false).angle * qz730::kDegreesPerRadian);
}

// An empty folder means the current directory.
std::string ins_file_in(const std::string& folder) { return (fs::path(folder.empty() ? "." : folder) / qz730::kInsDataFile).string(); }

// Only a regular file (or nothing yet) can be replaced by the new data file.
void check_replaceable(const std::string& path) {
    std::error_code ec;
    // When the path does not resolve, status sets ec but reports not_found; that case passes so a
    // first import can create the file, while any other failure stops the import.
    const fs::file_status status = fs::status(path, ec);
    if (ec && status.type() != fs::file_type::not_found) throw PlanError(path + ": cannot use the INS data file: " + ec.message());
    if (fs::is_directory(status)) throw PlanError(path + ": cannot write the INS data file: it is a folder");
    if (fs::exists(status) && !fs::is_regular_file(status)) throw PlanError(path + ": cannot write the INS data file: not a regular file");
}

// Builds the printout from the state read back from the file. The header counts plan points from
// 0, so importing 9 of 12 points from point 1 reads "points 1-9 of 0-11".
std::string table_of(const ImportResult& r, const qz730::InsState& loaded, const std::string& plan_name) {
    const auto& points = r.plan.points;
    std::string t = fs::path(r.ins_path).filename().string() + ": waypoints 1-" + std::to_string(r.count) + " from " + plan_name +
                    " (" + r.plan.format + ", points " + std::to_string(r.first) + "-" + std::to_string(r.first + r.count - 1) +
                    " of 0-" + std::to_string(points.size() - 1) + ")\n";
    t += "slot  ident         position                   leg nm  course\n";
    double total = 0.0;
    qz730::Position previous{};
    bool have_previous = false;
    if (r.first > 0) {
        // The point before the first slot (the departure by default) starts the first leg; it is not stored.
        const PlanPoint& p = points[static_cast<std::size_t>(r.first - 1)];
        // A fresh state holding only this point in slot 1 lets the same CDU readout show it
        // without the file holding it; its leg starts from keyed_position, not from the loaded
        // file.
        qz730::InsState shown;
        previous = keyed_position(p.lat_tenths, p.lon_tenths);
        shown.Waypoint[1] = previous;
        t += "from  " + padded(p.ident, 14) + cdu_readout(shown, 1) + "\n";
        have_previous = true;
    }
    // Slot s holds plan point first + s - 1. Positions and readouts come from the loaded file, so
    // the legs are measured between the stored, rounded positions.
    for (long long s = 1; s <= r.count; ++s) {
        const PlanPoint& p = points[static_cast<std::size_t>(r.first + s - 1)];
        const qz730::Position& here = loaded.Waypoint[static_cast<std::size_t>(s)];
        std::string row = fixed(static_cast<double>(s), 0, 4) + "  " + padded(p.ident, 14) + cdu_readout(loaded, static_cast<unsigned>(s));
        // Without a point before the first slot (an import from point 0) the first row has no leg,
        // and total sums only the legs printed.
        if (have_previous) {
            double nm = 0.0;
            double course = 0.0;
            leg(previous, here, nm, course);
            total += nm;
            row += fixed(nm, 1, 10) + "   " + course_text(course);
        }
        t += row + "\n";
        previous = here;
        have_previous = true;
    }
    t += "total" + std::string(38, ' ') + fixed(total, 1, 10) + " nm\n";
    // For example, count 8 prints "slot 9 is empty" and count 5 prints "slots 6-9 are empty"; a
    // full route prints neither.
    if (r.count < kRouteSlots) {
        t += r.count + 1 == kRouteSlots ? "slot 9 is empty\n"
                                        : "slots " + std::to_string(r.count + 1) + "-9 are empty\n";
    }
    // import_plan never writes waypoint 0, so whether this note appears depends on the data file
    // that was there before.
    if (qz730::IsEmpty(loaded.Waypoint[0])) {
        t += "waypoint 0 (the present position) is empty: the INS skips the leg 0-1 until the crew enters the\n"
             "present position or starts the leg at the aircraft (WPT CHG 0 1 INSERT)\n";
    }
    // next_from stays -1 unless import_plan left plan points over.
    if (r.next_from >= 0) {
        const PlanPoint& next = points[static_cast<std::size_t>(r.next_from)];
        t += "the plan goes on: import the rest with --from " + std::to_string(r.next_from) + " (point " + std::to_string(r.next_from) +
             (next.ident.empty() ? "" : ", " + next.ident) + ")\n";
    }
    return t;
}

}  // namespace

// Reads and sniffs the file with read_plan_file, then imports the result under the same path for
// messages.
ImportResult import_plan(const std::string& plan_path, const std::string& folder, long long from) {
    return import_plan(read_plan_file(plan_path), plan_path, folder, from);
}

ImportResult import_plan(FlightPlan plan, const std::string& plan_path, const std::string& folder, long long from) {
    ImportResult r;
    r.plan = std::move(plan);
    const long long size = static_cast<long long>(r.plan.points.size());
    // from is checked against the plan before anything on disk is looked at, so a bad start leaves
    // the data file alone.
    if (from < 0 || from >= size) {
        throw PlanError(plan_path + ": the plan has " + std::to_string(size) + " point" + (size == 1 ? "" : "s") + " (0 to " +
                        std::to_string(size - 1) + "); there is no point " + std::to_string(from) + " to start from");
    }
    r.first = from;
    // For example, 12 points from 1 gives count min(9, 11) = 9 and next_from 10; 5 points from 1
    // gives count 4 and no next_from.
    r.count = std::min(kRouteSlots, size - from);
    if (from + r.count < size) r.next_from = from + r.count;
    for (long long i = r.first; i < r.first + r.count; ++i) {
        const PlanPoint& p = r.plan.points[static_cast<std::size_t>(i)];
        // Only the points that will be stored are checked. A zero latitude with a longitude that
        // reduces to zero by the circle (0, or plus or minus kTenthsPerCircle) is refused.
        if (p.lat_tenths == 0 && p.lon_tenths % qz730::kTenthsPerCircle == 0) {
            throw PlanError(plan_path + ": " + p.where + ": a point at 0 degrees 0 in both coordinates cannot be stored: the INS "
                                                        "takes it for an empty slot");
        }
    }

    r.ins_path = ins_file_in(folder);
    // Checked before loading so a folder or device in the file's place stops the import before
    // anything is written.
    check_replaceable(r.ins_path);
    // Waypoint 0 stays as the modules would keep it: loaded by their own loader and saved by their writer.
    qz730::InsState ins;
    qz730::InsLoad(ins, r.ins_path.c_str());
    // All slots from 1 on are cleared first, so a shorter route leaves no waypoints from the
    // previous file behind.
    for (std::size_t s = 1; s < ins.Waypoint.size(); ++s) ins.Waypoint[s] = qz730::Position{};
    for (long long s = 1; s <= r.count; ++s) {
        const PlanPoint& p = r.plan.points[static_cast<std::size_t>(r.first + s - 1)];
        ins.Waypoint[static_cast<std::size_t>(s)] = keyed_position(p.lat_tenths, p.lon_tenths);
    }
    // The selector goes to slot 1 and the active leg to 0 -> 1.
    ins.WptSelect = 1;
    ins.FromWpt = 0;
    ins.ToWpt = 1;
    // errno is cleared so the message reports only a failure from this save, with EIO when the
    // save set none.
    errno = 0;
    if (qz730::InsSave(ins, r.ins_path.c_str()) != 1) {
        throw PlanError(r.ins_path + ": cannot write the INS data file: " + std::strerror(errno != 0 ? errno : EIO) +
                        " (the old file is kept)");
    }

    // The table reads the file back as the modules will, and shows what their CDU will show.
    qz730::InsState loaded;
    // Loaded again from disk so the table shows what the saved file holds rather than the state
    // just built.
    qz730::InsLoad(loaded, r.ins_path.c_str());
    r.table = table_of(r, loaded, fs::path(plan_path).filename().string());
    return r;
}

int export_plan(const std::string& folder, const std::string& gpx_path) {
    const std::string ins_path = ins_file_in(folder);
    std::error_code ec;
    // The error_code form keeps a missing or unreadable path from throwing a filesystem_error;
    // both end as the same PlanError.
    if (!fs::is_regular_file(ins_path, ec)) throw PlanError(ins_path + ": no INS data file to export");
    qz730::InsState ins;
    qz730::InsLoad(ins, ins_path.c_str());
    std::string gpx =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<gpx version=\"1.1\" creator=\"qz730sim\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
        "  <rte>\n    <name>INS waypoints</name>\n";
    int written = 0;
    for (std::size_t s = 0; s < ins.Waypoint.size(); ++s) {
        const qz730::Position& w = ins.Waypoint[s];
        if (qz730::IsEmpty(w)) continue;
        // Longitudes above 180 are turned back into signed degrees for GPX: 237.7 becomes -122.3,
        // while exactly 180 stays east.
        double lon = w.longitude / qz730::kLongitudeUnitsPerDegree;
        if (lon > 180.0) lon -= 360.0;
        char line[160];
        // Each point is named after its slot, so left-out empty slots show as gaps in the
        // numbering (WPT0, WPT2, ...).
        std::snprintf(line, sizeof line, "    <rtept lat=\"%.6f\" lon=\"%.6f\"><name>WPT%zu</name></rtept>\n",
                      w.latitude / qz730::kLatitudeMetresPerDegree, lon, s);
        gpx += line;
        ++written;
    }
    gpx += "  </rte>\n</gpx>\n";
    // Checked after the text is built but before any file is opened, so an all-empty data file
    // leaves gpx_path untouched.
    if (written == 0) throw PlanError(ins_path + ": every waypoint is empty: nothing to export");

    // Written beside the target and moved into its place once complete.
    if (fs::is_directory(gpx_path, ec)) throw PlanError(gpx_path + ": cannot write the GPX file: it is a folder");
    // The temporary sits in the same folder as the target, and an existing gpx_path is replaced
    // only by a complete file.
    const std::string temporary = gpx_path + ".new";
    // errno is cleared so the open's own error is reported, with EACCES when the stream sets none.
    errno = 0;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) throw PlanError(gpx_path + ": cannot write the GPX file: " + std::strerror(errno != 0 ? errno : EACCES));
        out << gpx;
        out.flush();
        // flush brings out a failed write while the stream is still open; the partial temporary is
        // then removed and the target left alone.
        if (!out) {
            const int error = errno != 0 ? errno : EIO;
            out.close();
            fs::remove(temporary, ec);
            throw PlanError(gpx_path + ": cannot write the GPX file: " + std::strerror(error));
        }
    }
    // The stream is closed at the end of its block before the rename, so the moved file is
    // complete.
    fs::rename(temporary, gpx_path, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw PlanError(gpx_path + ": cannot write the GPX file: " + ec.message());
    }
    return written;
}

}  // namespace sim::plans
