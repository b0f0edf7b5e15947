// qz730sim: the simulator host program. Loads the gauge modules, runs scenario scripts on simulated time,
// writes the event log, and says which expectations failed.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

#include "sim/host.h"
#include "sim/scenario.h"

namespace {

constexpr const char* kUsage = R"(usage: qz730sim [options] SCENARIO...

Runs scenario scripts against the gauge modules on simulated time.

options:
  --modules DIR     look for modules (NAME.so) in DIR; may be given more than once
  --workdir DIR     the simulator's working folder (Sound\..., qz730data.ins); default: the current folder
  --log FILE        write the event log (one JSON object a line) to FILE; "-" for standard output
  --frame-ms N      one frame every N ms of simulated time (default 55; 0 for no frames)
  --interactive, -i after the scenarios (if any), read commands from standard input, one a line, in the
                    same simulator; errors and failed expectations are reported and the session goes on
  --commands        list the scenario commands
  --help            this text

exit status: 0 every expectation held; 1 an expectation failed; 2 a bad command line or script.
)";

struct Options {
    std::vector<std::string> module_dirs;
    std::string workdir;
    std::string log_path;
    std::uint32_t frame_ms = 55;
    bool list_commands = false;
    bool interactive = false;
    std::vector<std::string> scenarios;
};

[[noreturn]] void usage_error(const std::string& why) {
    std::fprintf(stderr, "qz730sim: %s\n(try qz730sim --help)\n", why.c_str());
    std::exit(2);
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](const char* name) -> std::string {
            if (i + 1 >= argc) usage_error(std::string(name) + " needs a value");
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (arg == "--modules") {
            o.module_dirs.push_back(std::filesystem::absolute(value("--modules")).string());
        } else if (arg == "--workdir") {
            o.workdir = value("--workdir");
        } else if (arg == "--log") {
            o.log_path = value("--log");
        } else if (arg == "--frame-ms") {
            const std::string v = value("--frame-ms");
            char* end = nullptr;
            const long n = std::strtol(v.c_str(), &end, 10);
            if (end == v.c_str() || *end != '\0' || n < 0 || n > 60000) usage_error("--frame-ms takes 0 to 60000");
            o.frame_ms = static_cast<std::uint32_t>(n);
        } else if (arg == "--interactive" || arg == "-i") {
            o.interactive = true;
        } else if (arg == "--commands") {
            o.list_commands = true;
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            usage_error("unknown option " + arg);
        } else {
            o.scenarios.push_back(std::filesystem::absolute(arg).string());
        }
    }
    if (o.module_dirs.empty()) {
        // The folder beside the program, then the build's module folder.
        std::error_code ec;
        const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (!ec) o.module_dirs.push_back((self.parent_path().parent_path() / "modules").string());
        o.module_dirs.push_back(QZ730_DEFAULT_MODULE_DIR);
    }
    return o;
}

// One simulator for the scenario files given and then for the commands typed.
int interactive(const Options& options, const sim::HostOptions& host_options, sim::ScenarioOptions scenario_options,
                std::ostream* log_file) {
    sim::Host host(host_options);
    if (options.log_path == "-") host.log().set_stream(&std::cout);
    if (log_file) host.log().set_stream(log_file);
    std::size_t reported = 0;
    auto report = [&](const sim::ScenarioRunner& runner) {
        for (; reported < runner.failures().size(); ++reported) {
            const auto& f = runner.failures()[reported];
            std::fprintf(stderr, "%s: expectation failed: %s\n", f.where.c_str(), f.message.c_str());
        }
    };
    for (const auto& path : options.scenarios) {
        scenario_options.base_dir = std::filesystem::path(path).parent_path().string();
        sim::ScenarioRunner runner(host, scenario_options);
        try {
            runner.run_file(path);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
        }
        reported = 0;
        report(runner);
    }
    scenario_options.base_dir = std::filesystem::current_path().string();
    sim::ScenarioRunner runner(host, scenario_options);
    reported = 0;
    const bool tty = isatty(0) != 0;
    std::string line;
    std::size_t number = 0;
    if (tty) std::fputs("qz730sim: type scenario commands (qz730sim --commands lists them); end with Ctrl-D\n", stdout);
    for (;;) {
        if (tty) {
            std::fputs("qz730> ", stdout);
            std::fflush(stdout);
        }
        if (!std::getline(std::cin, line)) break;
        ++number;
        try {
            runner.run_line(line, "stdin:" + std::to_string(number));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
        }
        report(runner);
        std::fflush(stdout);
    }
    return runner.failures().empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options options = parse(argc, argv);

    if (!options.workdir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(options.workdir, ec);
        std::filesystem::current_path(options.workdir, ec);
        if (ec) usage_error("cannot use working folder " + options.workdir + ": " + ec.message());
    }

    std::unique_ptr<std::ofstream> log_file;
    if (options.log_path != "-" && !options.log_path.empty()) {
        log_file = std::make_unique<std::ofstream>(options.log_path, std::ios::binary | std::ios::trunc);
        if (!*log_file) usage_error("cannot write the event log " + options.log_path);
    }
    try {
        sim::HostOptions host_options;
        host_options.frame_period_ms = options.frame_ms;
        sim::ScenarioOptions scenario_options;
        scenario_options.module_dirs = options.module_dirs;
        if (options.list_commands) {
            sim::Host host(host_options);
            sim::ScenarioRunner runner(host, scenario_options);
            std::fputs("scenario commands:\n", stdout);
            std::fputs(runner.usage().c_str(), stdout);
            return 0;
        }
        if (options.interactive) return interactive(options, host_options, scenario_options, log_file.get());
        if (options.scenarios.empty()) usage_error("no scenario given");

        std::size_t failed = 0;
        std::size_t checked_files = 0;
        for (const auto& path : options.scenarios) {
            // Every scenario starts from a freshly started simulator.
            sim::Host host(host_options);
            if (options.log_path == "-") host.log().set_stream(&std::cout);
            if (log_file) host.log().set_stream(log_file.get());
            scenario_options.base_dir = std::filesystem::path(path).parent_path().string();
            sim::ScenarioRunner runner(host, scenario_options);
            runner.run_file(path);
            ++checked_files;
            for (const auto& f : runner.failures()) std::fprintf(stderr, "%s: expectation failed: %s\n", f.where.c_str(), f.message.c_str());
            failed += runner.failures().size();
        }
        std::fprintf(stderr, "qz730sim: %zu scenario%s run, %zu expectation%s failed\n", checked_files,
                     checked_files == 1 ? "" : "s", failed, failed == 1 ? "" : "s");
        return failed == 0 ? 0 : 1;
    } catch (const sim::ScenarioError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    } catch (const sim::HostError& e) {
        std::fprintf(stderr, "qz730sim: %s\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qz730sim: %s\n", e.what());
        return 2;
    }
}
