// The host's Windows build reads no flight plans (the XML reader it uses is a Linux package): the command
// and the options are understood and refused with a message.
#include <cstdio>
#include <string>

#include "sim/command_sets.h"
#include "sim/plans/plan_commands.h"
#include "sim/scenario.h"

namespace sim {

namespace plans {

int run_command_line(const std::string&, const std::string&, long long) {
    std::fprintf(stderr, "qz730sim: this build reads and writes no flight plans (--import-plan, --export-plan)\n");
    return 2;
}

}  // namespace plans

void add_plan_commands(ScenarioRunner& runner) {
    runner.add_command("import-plan", "import-plan FILE [FROM]   (this build reads no flight plans)",
                       [](ScenarioRunner&, const Args& a) {
                           a.fail("this build reads no flight plans");
                       });
}

}  // namespace sim
