// The scenario reader on any text: every line is run or refused with a clear error, nothing faults.
// Loading modules and long runs are left out: they open files and take time, not parse input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/host.h"
#include "sim/scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    sim::Host host;
    sim::ScenarioRunner runner(host);
    auto refuse = [](sim::ScenarioRunner&, const sim::Args& a) { a.fail("not while fuzzing"); };
    runner.add_command("load", "load", refuse);
    runner.add_command("unload", "unload", refuse);
    runner.add_command("run", "run N", [](sim::ScenarioRunner& r, const sim::Args& a) {
        const double n = a.number(0);
        if (n >= 0 && n <= 20) r.host().run_ticks(static_cast<std::uint64_t>(n));
    });
    try {
        runner.run_text(text, "fuzz");
    } catch (const sim::ScenarioError&) {
    } catch (const sim::HostError&) {
    }
    return 0;
}
