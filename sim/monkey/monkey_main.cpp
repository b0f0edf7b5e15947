// qz730monkey: the monkey run of the whole cockpit (sim/monkey/monkey.h), or a replay of what it found.
//   qz730monkey [--seed S] [--seeds N] [--ticks N] [--modules DIR] [--out DIR] [--no-shrink]
//   qz730monkey --replay FILE.scn [--modules DIR]
// Exit status: 0 when every check held, 1 when one failed (the seed and the scenario are printed), 2 for a
// bad command line.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "sim/monkey/monkey.h"

namespace {

// Prints the reason and both usage forms to stderr, then exits with status 2, the bad-command-line
// status; being [[noreturn]], it lets number() and the value lambda end a path without returning
// anything.
[[noreturn]] void usage(const std::string& why) {
    std::cerr << "qz730monkey: " << why << "\n"
              << "usage: qz730monkey [--seed S] [--seeds N] [--ticks N] [--modules DIR] [--out DIR] [--no-shrink]\n"
              << "       qz730monkey --replay FILE.scn [--modules DIR]\n";
    std::exit(2);
}

// Reads a base-10 whole number for a flag and rejects empty text, trailing characters and
// overflow. A leading '-' is refused because strtoull would otherwise accept it and wrap it to a
// huge value.
std::uint64_t number(const std::string& flag, const char* text) {
    char* end = nullptr;
    // errno is cleared first so that an ERANGE seen afterwards comes from this strtoull call
    // alone.
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || text[0] == '-') usage(flag + " takes a whole number, got '" + text + "'");
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    sim::monkey::Options options;
    options.module_dir = QZ730_DEFAULT_MODULE_DIR;
    options.progress = &std::cerr;
    std::uint64_t seeds = 1;
    std::string replay;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Returns the next argument as the flag's value and moves i past it, so the loop never
        // reads that value as an option. When the flag is the last argument, it exits through
        // usage.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) usage(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--seed") options.seed = number(arg, value());
        else if (arg == "--seeds") seeds = number(arg, value());
        else if (arg == "--ticks") options.ticks = number(arg, value());
        else if (arg == "--modules") options.module_dir = value();
        else if (arg == "--out") options.out_dir = value();
        else if (arg == "--no-shrink") options.shrink = false;
        else if (arg == "--replay") replay = value();
        else if (arg == "-h" || arg == "--help") usage("the monkey run of the whole cockpit");
        else usage("unknown option '" + arg + "'");
    }
    // Both modes need the module folder, so it is checked before the replay branch and before any
    // seed runs.
    if (!std::filesystem::exists(std::filesystem::path(options.module_dir) / "qz730sys.so")) {
        usage("no qz730sys.so in " + options.module_dir + " (--modules DIR)");
    }
    // Made absolute so that the module folder still names the same place if the working folder
    // changes later.
    options.module_dir = std::filesystem::absolute(options.module_dir).string();
    // Replay mode runs only the given scenario and exits with 0 or 1; the seed options play no
    // part in it.
    if (!replay.empty()) {
        // A replay finds the files its scenario copies beside the scenario, unless --out says otherwise.
        const std::string why = sim::monkey::replay(replay, options);
        if (why.empty()) {
            std::cout << replay << ": every check held\n";
            return 0;
        }
        std::cout << replay << ": " << why << "\n";
        return 1;
    }
    // Only seed runs get a default output folder; a replay keeps an empty out_dir.
    if (options.out_dir.empty()) options.out_dir = "monkey-out";
    std::uint64_t total = 0;
    const auto start = std::chrono::steady_clock::now();
    // Seeds run one after another from the first: --seed 5 --seeds 3 runs seeds 5, 6 and 7.
    const std::uint64_t first = options.seed;
    for (std::uint64_t s = 0; s < seeds; ++s) {
        options.seed = first + s;
        const sim::monkey::Outcome o = sim::monkey::run(options);
        // Ticks and elapsed seconds add up over all seeds so far, both measured from one start
        // time.
        total += o.ticks;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The first failing seed ends the program with status 1, and the later seeds are not run.
        if (!o.ok) {
            std::cout << "seed " << options.seed << ": FAILED after " << o.ticks << " ticks: " << o.failure << "\n";
            // The replay line appears only when a scenario file was written; the header notes that
            // a failure past max_replay_steps gets only its seed and tick.
            if (!o.scenario.empty()) std::cout << "  replay: " << o.scenario << " (" << o.scenario_steps << " steps)\n";
            std::cout << "ticks run: " << total << " in " << seconds << " s\n";
            return 1;
        }
        // Heap figures are shown in whole kB by integer division, and std::endl flushes each
        // seed's line as soon as it finishes.
        std::cout << "seed " << options.seed << ": " << o.ticks << " ticks, every check held (heap peak "
                  << o.peak_heap_bytes / 1024 << " kB, after warm-up " << o.heap_after_warmup / 1024 << " kB, " << o.clamped_key_values
                  << " calculator key values clamped); total "
                  << total << " ticks in " << seconds << " s" << std::endl;
    }
    return 0;
}
