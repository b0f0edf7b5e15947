// The scenario command "import-plan" and the host program's import and export options.
#include "sim/plans/plan_commands.h"

#include <cstdio>

#include "sim/command_sets.h"
#include "sim/host.h"
#include "sim/plans/ins_route.h"
#include "sim/scenario.h"

namespace sim {

namespace {

void import_plan_command(ScenarioRunner& r, const Args& a) {
    a.expect_count(1, 2, "import-plan FILE [FROM]");
    const long long from = a.has(1) ? a.integer_in(1, 0, 1000000, "the first plan point") : plans::kFirstSlot;
    // The INS loads its data file when the first hsi connects and saves it at the last disconnect: an
    // import after that would be overwritten unseen.
    for (const auto& g : r.host().gauges()) {
        if (g->source != nullptr && g->source->name != nullptr && std::string_view(g->source->name) == "hsi") {
            a.fail("import the plan before installing the gauges: the INS loaded its data file when " + g->label + " connected");
        }
    }
    try {
        const plans::ImportResult result = plans::import_plan(r.resolve_path(a.text(0)), ".", from);
        r.output() << result.table;
    } catch (const plans::PlanError& e) {
        a.fail(e.what());
    }
}

}  // namespace

void add_plan_commands(ScenarioRunner& runner) {
    runner.add_command("import-plan",
                       "import-plan FILE [FROM]   (a flight plan into qz730data.ins, waypoints 1-9 from plan point FROM, "
                       "default 1; before the gauges are installed)",
                       import_plan_command);
}

namespace plans {

int run_command_line(const std::string& import_path, const std::string& export_path, long long from) {
    try {
        if (!import_path.empty()) {
            const ImportResult result = import_plan(import_path, ".", from);
            std::fputs(result.table.c_str(), stdout);
        }
        if (!export_path.empty()) {
            const int points = export_plan(".", export_path);
            std::printf("%s: %d waypoint%s of %s as a GPX route\n", export_path.c_str(), points, points == 1 ? "" : "s",
                        "qz730data.ins");
        }
    } catch (const PlanError& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "qz730sim: %s\n", e.what());
        return 2;
    }
    return std::fflush(stdout) == 0 ? 0 : 2;
}

}  // namespace plans

}  // namespace sim
