// A flight plan into the INS data file, and the file's waypoints back out as a GPX route.
//
// The import writes "qz730data.ins" exactly as the modules write it (their own file code): waypoints 1-9
// take the plan's points from a starting point on, each rounded to the tenth of an arc minute as if keyed
// on the CDU; waypoint 0, the crew's position, is kept; the leg is 0 -> 1 with the selector on 1. The new
// file replaces the old one only once it is complete.
#pragma once

#include <string>

#include "sim/plans/plan.h"

namespace sim::plans {

inline constexpr long long kFirstSlot = 1;
inline constexpr long long kRouteSlots = 9;

struct ImportResult {
    FlightPlan plan;
    std::string ins_path;       // the file written
    long long first = 0;        // plan points first .. first + count - 1 went into slots 1 ..
    long long count = 0;
    long long next_from = -1;   // where the next import starts when points were left over, else -1
    std::string table;          // what the import prints: the slots as the CDU will show them, legs, total
};

// Imports the plan at `plan_path` into the INS data file in `folder`, starting at plan point `from`
// (0 is the departure). Throws PlanError for a bad plan or a file that cannot be written; the existing
// data file is then untouched. This is the one entry for the command line, scenarios and the cockpit.
ImportResult import_plan(const std::string& plan_path, const std::string& folder, long long from);
// The same for a plan already read (an upload: `name` is what messages call it, never a path opened).
ImportResult import_plan(FlightPlan plan, const std::string& name, const std::string& folder, long long from);

// Writes the waypoints of the INS data file in `folder` (0 first, then 1-9; empty slots left out) to
// `gpx_path` as a GPX 1.1 route. Returns the number of points written; throws PlanError.
int export_plan(const std::string& folder, const std::string& gpx_path);

}  // namespace sim::plans
