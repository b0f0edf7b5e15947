#include "qz730sys/ins/ins_file.h"

#include <cmath>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace qz730 {

namespace {

// The new content is written here first and then takes the old file's place.
constexpr const char* kNewFileSuffix = ".new";
constexpr std::size_t kMaxPath = 1024;

// Degrees a stored point may have: latitudes up to the poles, longitudes in [0, 360) as keyed or
// signed (west negative) as taken from the aircraft.
constexpr double kMaxLatitudeDeg = 90.0;
constexpr double kMaxLongitudeDeg = 360.0;

bool ValidLatitude(double degrees) { return std::isfinite(degrees) && std::fabs(degrees) <= kMaxLatitudeDeg; }
bool ValidLongitude(double degrees) { return std::isfinite(degrees) && std::fabs(degrees) <= kMaxLongitudeDeg; }

// The file keeps six decimals of a degree: a value read back lies within half a millionth of a degree of
// what was written, which is 0.0003 of a tenth of an arc minute (a little more for the printing's own
// rounding). Keyed points lie on whole tenths, 0.0017 degrees apart.
constexpr double kFileTenthsTolerance = 0.00031;

// A coordinate within the file's precision of a whole tenth of an arc minute is taken as that keyed
// tenth and comes back exactly as the keypad wrote it (with its nudge), so that the display, which
// truncates to tenths, reads the digits the crew keyed. 0 stays 0: the file cannot tell a point keyed at
// 0 degrees 0 from an empty slot. At the ends of the range (a pole, 360 degrees) the nudge would carry the
// point past what a position on earth can be: there the value is taken as written.
double LatitudeFromFile(double degrees) {
    const double tenths = std::nearbyint(degrees * 600.0);
    if (tenths != 0.0 && std::fabs(degrees * 600.0 - tenths) <= kFileTenthsTolerance) {
        const double keyed = tenths * kLatitudeMetresPerTenth + kWaypointNudge;
        if (ValidLatitude(keyed / kLatitudeMetresPerDegree)) return keyed;
    }
    return degrees * kLatitudeMetresPerDegree;
}

double LongitudeFromFile(double degrees) {
    const double tenths = std::nearbyint(degrees * 600.0);
    if (tenths != 0.0 && std::fabs(degrees * 600.0 - tenths) <= kFileTenthsTolerance) {
        const double keyed = tenths * kLongitudeUnitsPerTenth - kWaypointNudge;
        if (ValidLongitude(keyed / kLongitudeUnitsPerDegree)) return keyed;
    }
    return degrees * kLongitudeUnitsPerDegree;
}

// The new file takes the old one's place in one step. The Windows C runtime's rename refuses an existing
// target, so there the system's own replacing move does it, written through before it returns.
bool ReplaceWithNew(const char* new_name, const char* name) {
#if defined(_WIN32)
    return MoveFileExA(new_name, name, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
#else
    return std::rename(new_name, name) == 0;
#endif
}

// An index from the file addresses the waypoint table only when it is one of its slots.
void TakeIndex(unsigned& field, int value) {
    if (value >= 0 && value < kWaypointCount) field = static_cast<unsigned>(value);
}

}  // namespace

void InsLoadFrom(InsState& ins, std::FILE* file) {
    if (file == nullptr) return;
    int indices[3] = {0, 0, 0};
    // A value that cannot be read leaves its field unchanged; the load goes on regardless.
    const int read = std::fscanf(file, "%d %d %d", &indices[0], &indices[1], &indices[2]);
    if (read >= 1) TakeIndex(ins.WptSelect, indices[0]);
    if (read >= 2) TakeIndex(ins.FromWpt, indices[1]);
    if (read >= 3) TakeIndex(ins.ToWpt, indices[2]);

    for (Position& waypoint : ins.Waypoint) {
        double latitude = 0.0;
        if (std::fscanf(file, "%lf", &latitude) != 1) return;
        const bool latitude_ok = ValidLatitude(latitude);
        waypoint.latitude = latitude_ok ? LatitudeFromFile(latitude) : 0.0;
        double longitude = 0.0;
        if (std::fscanf(file, "%lf", &longitude) != 1) {
            if (!latitude_ok) waypoint = Position{};
            return;
        }
        if (latitude_ok && ValidLongitude(longitude)) {
            waypoint.longitude = LongitudeFromFile(longitude);
        } else {
            // A number no position on earth has leaves the point empty rather than poisoning the navigation.
            waypoint = Position{};
        }
    }
}

void InsLoad(InsState& ins, const char* name) {
    if (name == nullptr) return;
    std::FILE* file = std::fopen(name, "r");
    if (file == nullptr) return;
    InsLoadFrom(ins, file);
    std::fclose(file);
}

int InsWrite(const InsState& ins, std::FILE* file) {
    if (file == nullptr) return 0;
    bool ok = std::fprintf(file, "%d %d %d\n", static_cast<int>(ins.WptSelect), static_cast<int>(ins.FromWpt),
                           static_cast<int>(ins.ToWpt)) > 0;
    for (const Position& waypoint : ins.Waypoint) {
        ok = std::fprintf(file, "%f\n", waypoint.latitude / kLatitudeMetresPerDegree) > 0 && ok;
        ok = std::fprintf(file, "%f\n", waypoint.longitude / kLongitudeUnitsPerDegree) > 0 && ok;
    }
    ok = std::fflush(file) == 0 && ok;
    return ok && std::ferror(file) == 0 ? 1 : 0;
}

int InsSave(const InsState& ins, const char* name) {
    if (name == nullptr) return 0;
    char new_name[kMaxPath];
    const int length = std::snprintf(new_name, sizeof new_name, "%s%s", name, kNewFileSuffix);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof new_name) return 0;
    std::FILE* file = std::fopen(new_name, "w");
    if (file == nullptr) return 0;
    int ok = InsWrite(ins, file);
    if (std::fclose(file) != 0) ok = 0;
    if (ok == 0 || !ReplaceWithNew(new_name, name)) {
        std::remove(new_name);
        return 0;
    }
    return 1;
}

}  // namespace qz730
