// A flight-plan reader (the build names which: the simulator's plan file in its XML or its older key = value
// form, GPX routes and waypoints, or the plain text list of points): whatever the bytes, it either throws a
// PlanError or returns at least one point, each on the earth in whole tenths of an arc minute with a
// printable identifier.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sim/plans/plan.h"

#ifndef QZ730_PLAN_READER
#error "QZ730_PLAN_READER names the reader to fuzz (read_gpx, read_pln_xml, read_pln_ini, read_text_plan)"
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const sim::plans::FlightPlan plan = sim::plans::QZ730_PLAN_READER(bytes, "fuzz");
        if (plan.points.empty()) std::abort();
        for (const sim::plans::PlanPoint& p : plan.points) {
            if (p.lat_tenths < -54000 || p.lat_tenths > 54000 || p.lon_tenths < -108000 || p.lon_tenths > 108000) std::abort();
            if (p.ident.size() > sim::plans::kMaxIdent) std::abort();
            for (char c : p.ident) {
                if (c <= 0x20 || c >= 0x7f) std::abort();
            }
        }
    } catch (const sim::plans::PlanError&) {
    }
    return 0;
}
