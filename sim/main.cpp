// qz730sim: the simulator host program. Loads the gauge modules, runs scenario scripts on simulated time,
// writes the event log, and says which expectations failed.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

#include "platform/audio.h"

#include "sim/host.h"
#include "sim/render/render_commands.h"
#include "sim/scenario.h"

namespace {

constexpr const char* kUsage = R"(usage: qz730sim [options] SCENARIO...

Runs scenario scripts against the gauge modules on simulated time.

options:
  --modules DIR     look for modules (NAME.so) in DIR; may be given more than once
  --workdir DIR     the simulator's working folder (Sound\..., qz730data.ins); default: the current folder
  --log FILE        write the event log (one JSON object a line) to FILE; "-" for standard output
  --frame-ms N      one frame every N ms of simulated time (default 55; 0 for no frames)
  --snapshots DIR   write a picture of the panel into DIR at every render command and at the end of each
                    scenario (NNN-NAME.png)
  --audio-out FILE  record everything the cockpit plays to FILE (a 16-bit stereo WAV file, 22050 Hz)
  --realtime        hold simulated time to real time (--live-audio does so too)
  --live-audio      play the sounds on this machine's sound device, with simulated time kept to real
                    time (no device: the run goes on silently)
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
    std::string audio_out;
    std::string snapshots;
    bool live_audio = false;
    bool realtime = false;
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
            // Files named on the command line are relative to where the program was started.
            if (o.log_path != "-") o.log_path = std::filesystem::absolute(o.log_path).string();
        } else if (arg == "--frame-ms") {
            const std::string v = value("--frame-ms");
            char* end = nullptr;
            const long n = std::strtol(v.c_str(), &end, 10);
            if (end == v.c_str() || *end != '\0' || n < 0 || n > 60000) usage_error("--frame-ms takes 0 to 60000");
            o.frame_ms = static_cast<std::uint32_t>(n);
        } else if (arg == "--snapshots") {
            o.snapshots = std::filesystem::absolute(value("--snapshots")).string();
        } else if (arg == "--audio-out") {
            o.audio_out = std::filesystem::absolute(value("--audio-out")).string();
        } else if (arg == "--realtime") {
            o.realtime = true;
        } else if (arg == "--live-audio") {
            o.live_audio = true;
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
    if (o.live_audio && !o.audio_out.empty()) {
        usage_error("--audio-out records the simulated sound output; it does not go with --live-audio");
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

// With the machine's sound device (or on request), simulated time is held to real time so that the sounds
// are heard as they play; a host that fell behind (waiting for typed commands) starts afresh from now.
void keep_real_time(sim::Host& host, const Options& options) {
    if (!options.live_audio && !options.realtime) return;
    using Clock = std::chrono::steady_clock;
    host.add_step_hook([due = Clock::time_point{}](double dt_s) mutable {
        const auto now = Clock::now();
        if (due == Clock::time_point{} || now - due > std::chrono::milliseconds(200)) due = now;
        due += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(dt_s));
        std::this_thread::sleep_until(due);
    });
}

// The recording of the whole run, finished however the run ends.
struct AudioRecording {
    explicit AudioRecording(const std::string& path) : active(!path.empty()) {
        if (active && !platform::audio::start_recording(path)) usage_error("cannot write the audio file " + path);
    }
    ~AudioRecording() {
        if (active && platform::audio::recording() && !platform::audio::stop_recording()) {
            std::fprintf(stderr, "qz730sim: the audio file could not be written in full\n");
        }
    }
    AudioRecording(const AudioRecording&) = delete;
    AudioRecording& operator=(const AudioRecording&) = delete;
    bool active;
};

void choose_sound_output(const Options& options) {
    if (!options.live_audio) return;
    platform::audio::select_backend(platform::audio::Backend::Live);
    platform::audio::Device* probe = platform::audio::create_device();
    if (probe == nullptr) std::fprintf(stderr, "qz730sim: no sound device; the run goes on silently\n");
    platform::audio::release_device(probe);
}

// One simulator for the scenario files given and then for the commands typed.
int interactive(const Options& options, const sim::HostOptions& host_options, sim::ScenarioOptions scenario_options,
                std::ostream* log_file) {
    sim::Host host(host_options);
    keep_real_time(host, options);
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
        sim::render::write_snapshot(host, std::filesystem::path(path).stem().string() + "-end");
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
    if (!options.snapshots.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(options.snapshots, ec);
        if (ec) usage_error("cannot make the snapshot folder " + options.snapshots + ": " + ec.message());
        sim::render::set_snapshot_folder(options.snapshots);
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
        if (options.interactive || !options.scenarios.empty()) choose_sound_output(options);
        const AudioRecording audio_out(options.interactive || !options.scenarios.empty() ? options.audio_out : std::string());
        if (options.interactive) return interactive(options, host_options, scenario_options, log_file.get());
        if (options.scenarios.empty()) usage_error("no scenario given");

        std::size_t failed = 0;
        std::size_t checked_files = 0;
        for (const auto& path : options.scenarios) {
            // Every scenario starts from a freshly started simulator.
            sim::Host host(host_options);
            keep_real_time(host, options);
            if (options.log_path == "-") host.log().set_stream(&std::cout);
            if (log_file) host.log().set_stream(log_file.get());
            scenario_options.base_dir = std::filesystem::path(path).parent_path().string();
            sim::ScenarioRunner runner(host, scenario_options);
            runner.run_file(path);
            sim::render::write_snapshot(host, std::filesystem::path(path).stem().string() + "-end");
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
