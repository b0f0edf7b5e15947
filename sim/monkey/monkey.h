// The monkey: a clumsy crew in a hostile world. It drives the real host with every gauge of both modules
// installed and, tick after tick, makes seeded random choices: presses, holds and releases on every mouse
// area (and beside them), token and L:var values from plain to absurd (edges, huge, -0, NaN, infinities),
// the FSUIPC server coming, going, slow or wrong, pause, slew and simulation rate, gauges removed and
// installed again, panels opened and closed, the aircraft on, off, on the ground, in turbulence, and the
// INS file replaced by junk between connects.
//
// Every choice is a scenario command (docs/scenarios.md), so whatever breaks can be replayed by qz730sim.
// After every tick it checks what must always hold (invariants below). Runs happen in child processes, so
// a crash or a sanitizer report is caught like any other failure; the parent then shrinks the steps that
// led there (dropping steps while the same failure holds) and writes the shortest scenario it found.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace sim {
class Host;
}

namespace sim::monkey {

// One monkey step: scenario lines ending with a "run".
using Step = std::vector<std::string>;

struct Options {
    std::uint64_t seed = 1;
    std::uint64_t ticks = 1000;          // host ticks (55 ms) to run
    std::string module_dir;              // where qz730sys.so and lvarsound.so lie
    std::string out_dir;                 // the run's files (sound INI, junk INS files) and a failure's scenario
    bool shrink = true;
    // The longest history (in steps) the shrinker regenerates; a failure later than this is reported with
    // its seed and tick only.
    std::uint64_t max_replay_steps = 400000;
    // Heap growth (bytes) beyond the high-water mark of the warm-up that counts as memory not flat.
    std::uint64_t memory_slack_bytes = 16u << 20;
    std::uint64_t memory_warmup_ticks = 20000;
    // Another invariant, checked after every step along with the built-in ones (empty string: holds).
    std::function<std::string(Host&)> extra_check;
    std::ostream* progress = nullptr;    // a line every so often, and the failure
};

struct Outcome {
    bool ok = true;
    std::uint64_t ticks = 0;             // host ticks run (up to the failure)
    std::uint64_t steps = 0;
    std::string failure;                 // what broke, as the failing run said it
    std::string scenario;                // the file replaying it (empty when none was written)
    std::size_t scenario_steps = 0;      // steps left in it after shrinking
    std::uint64_t peak_heap_bytes = 0;   // the heap's live bytes at their highest
    std::uint64_t heap_after_warmup = 0; // the high-water mark at the end of the warm-up
    // Key events sent through calculator code with a value beyond 32 bits (crew variables passed through
    // as they are), which the host's calculator clamped.
    std::uint64_t clamped_key_values = 0;
};

Outcome run(const Options& options);

// Replays a scenario (a monkey's or any other) step by step with the same checks after every "run";
// an empty string when every check held, else what failed.
std::string replay(const std::string& scenario_path, const Options& options);

// What the heap holds now, in bytes, as its allocator counts it (the sanitizer's under ASan).
std::uint64_t heap_live_bytes();

}  // namespace sim::monkey
