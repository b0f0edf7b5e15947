// qz730sim: the simulator host program. Loads the gauge modules, runs scenario scripts on simulated time,
// writes the event log, and says which expectations failed.
#include <cerrno>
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
#include "sim/plans/plan_commands.h"
#include "sim/process_memory.h"
#include "sim/live/live.h"
#include "sim/log_file.h"
#include "sim/recording.h"
#include "sim/render/render_commands.h"
#include "sim/scenario.h"

namespace {

// Printed as it stands by --help, which then exits with status 0.
constexpr const char* kUsage = R"(usage: qz730sim [options] SCENARIO...

Runs scenario scripts against the gauge modules on simulated time.

options:
  --modules DIR     look for modules (NAME.so) in DIR; may be given more than once (default: the modules
                    folder beside the program's own folder, then the build's modules folder)
  --workdir DIR     the simulator's working folder (Sound\..., qz730data.ins); default: the current folder
  --log FILE        write the event log (one JSON object a line) to FILE; "-" for standard output (print
                    then writes to standard error); FILE.zst or FILE.gz is written compressed
  --log-level L     what the event log records: "changes" (the default: key events, panel variable writes
                    that change the value, calculator code that writes, calculator reads whose answer
                    changed, and every other kind of line) or "all" (every calculator call and write)
  --log-types LIST  the types of line written to the log file: "key_event,lvar" only those, "-calc" all
                    but those (what expectations and the report read is not chosen)
  --frame-ms N      one frame every N ms of simulated time (default 55; 0 for no frames)
  --snapshots DIR   write a picture of the panel into DIR at every render command and at the end of each
                    scenario (NNN-NAME.png)
  --audio-out FILE  record everything the cockpit plays to FILE (16-bit stereo, 22050 Hz): a WAV file, or
                    lossless FLAC when FILE ends in .flac
  --realtime        hold simulated time to real time (--live-audio does so too)
  --live-audio      play the sounds on this machine's sound device, with simulated time kept to real
                    time (no device: the run goes on silently)
  --interactive, -i after the scenarios (if any), read commands from standard input, one a line, in the
                    same simulator; errors and failed expectations are reported and the session goes on
                    ('help' lists the commands, 'quit' ends); the exit status counts them as below
  --import-plan FILE  write the flight plan FILE (.pln, GPX, or a text list) into qz730data.ins in the
                    working folder, waypoints 1-9 from plan point N (--from N, default 1: the first point
                    after the departure), and print the table written; no scenario is run
  --export-plan FILE.gpx  write the waypoints of qz730data.ins in the working folder as a GPX route
  --strict          make every warning a failure (exit status 1): an unknown key event, aircraft
                    variable or unit (in a script or in calculator code), a parameter a gauge does not
                    take, a qz730sys gauge installed without an hsi gauge, a release with no press.
                    Warnings go to standard error and the event log ("warning"), once per name
  --live [SCENARIO] the cockpit in the browser: serves the page (cockpit: http://127.0.0.1:8730/) and flies
                    the panel in real time until Ctrl-C; the scenario, when given, sets the starting state and
                    its lines run on while you fly (docs/live.md)
  --listen ADDR:PORT  where --live listens (default 127.0.0.1:8730; another address is reachable by others)
  --commands        list the scenario commands
  --help            this text

Gauges (install MODULE GAUGE; 'print modules' in a scenario lists what a loaded module offers):
  qz730sys   hsi (parameters "1" or "2"), gpws, radar_controls, radar, msu, ins, wiper, wiperswitch
  lvarsound  kvt_xml_sound2 (parameters: the INI file, relative to the working folder; default
             Gauges/kvt_xml_sound.ini there)

A run command lets at most 100 hours of simulated time pass (run N [ticks|ms|s]; whole ticks and ms).

exit status: 0 every expectation held; 1 an expectation failed (or, with --strict, a warning was given);
2 a bad command line or script, or an event log or recording that could not be written.
With --import-plan or --export-plan: 0 written; 2 a bad plan or a file that could not be written (the
old qz730data.ins is then kept).
)";

// Filled by parse; every path it holds except workdir is made absolute there.
struct Options {
    std::vector<std::string> module_dirs;
    std::string workdir;
    // Empty means no event log; "-" means standard output; otherwise it is an absolute path,
    // written compressed according to its ending.
    std::string log_path;
    sim::EventLog::Level log_level = sim::EventLog::Level::Changes;
    // Empty means the log's default types; a bad list is already rejected during parse.
    std::string log_types;
    std::uint32_t frame_ms = 55;
    bool list_commands = false;
    bool interactive = false;
    std::string audio_out;
    std::string snapshots;
    bool live_audio = false;
    bool realtime = false;
    bool strict = false;  // a warning fails the run
    bool live = false;
    std::string listen = "127.0.0.1:8730";
    // Absolute paths, in the order given; run_scenarios stops at the first script error.
    std::vector<std::string> scenarios;
    std::string import_plan;
    std::string export_plan;
    // Used only with --import-plan. plan_from_given records an explicit --from so that parse can
    // reject it when no import is asked for.
    long long plan_from = 1;
    bool plan_from_given = false;
};

// Every command-line or setup error ends the program here with status 2.
[[noreturn]] void usage_error(const std::string& why) {
    std::fprintf(stderr, "qz730sim: %s\n(try qz730sim --help)\n", why.c_str());
    std::exit(2);
}

// One pass over the words, so options and scenarios may come in any order; combinations of options
// are checked after the loop.
Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next word whatever it is, so "--log --help" names a log file called --help.
        auto value = [&](const char* name) -> std::string {
            if (i + 1 >= argc) usage_error(std::string(name) + " needs a value");
            return argv[++i];
        };
        // A path option given an empty word names nothing.
        auto path = [&](const char* name) -> std::string {
            std::string v = value(name);
            if (v.empty()) usage_error(std::string(name) + " needs a path, not an empty word");
            return v;
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (arg == "--modules") {
            // Made absolute now because main may change the current folder for --workdir after
            // parsing; relative names therefore stay relative to where the program was started.
            o.module_dirs.push_back(std::filesystem::absolute(path("--modules")).string());
        } else if (arg == "--workdir") {
            o.workdir = path("--workdir");
        } else if (arg == "--log") {
            o.log_path = path("--log");
            // Files named on the command line are relative to where the program was started.
            if (o.log_path != "-") o.log_path = std::filesystem::absolute(o.log_path).string();
        } else if (arg == "--log-level") {
            const auto level = sim::EventLog::parse_level(value("--log-level"));
            if (!level) usage_error("--log-level takes changes or all");
            o.log_level = *level;
        } else if (arg == "--log-types") {
            o.log_types = value("--log-types");
            // An event log with no stream checks the list, so a bad list fails before any file is
            // opened.
            sim::EventLog probe(nullptr);
            if (const std::string why = probe.set_stream_types(o.log_types); !why.empty()) usage_error("--log-types: " + why);
        } else if (arg == "--frame-ms") {
            const std::string v = value("--frame-ms");
            char* end = nullptr;
            const long n = std::strtol(v.c_str(), &end, 10);
            // The whole word must be a number: an empty word (end at the start) or "55ms" (end at
            // 'm') is refused.
            if (end == v.c_str() || *end != '\0' || n < 0 || n > 60000) usage_error("--frame-ms takes 0 to 60000");
            o.frame_ms = static_cast<std::uint32_t>(n);
        } else if (arg == "--snapshots") {
            o.snapshots = std::filesystem::absolute(path("--snapshots")).string();
        } else if (arg == "--audio-out") {
            o.audio_out = std::filesystem::absolute(path("--audio-out")).string();
        } else if (arg == "--realtime") {
            o.realtime = true;
        } else if (arg == "--live-audio") {
            o.live_audio = true;
        } else if (arg == "--interactive" || arg == "-i") {
            o.interactive = true;
        } else if (arg == "--import-plan") {
            o.import_plan = std::filesystem::absolute(path("--import-plan")).string();
        } else if (arg == "--export-plan") {
            o.export_plan = std::filesystem::absolute(path("--export-plan")).string();
        } else if (arg == "--from") {
            const std::string v = value("--from");
            char* end = nullptr;
            const long long n = std::strtoll(v.c_str(), &end, 10);
            if (end == v.c_str() || *end != '\0' || n < 0 || n > 1000000) usage_error("--from takes a plan point number, 0 or more");
            o.plan_from = n;
            o.plan_from_given = true;
        } else if (arg == "--live") {
            o.live = true;
        } else if (arg == "--listen") {
            o.listen = value("--listen");
        } else if (arg == "--commands") {
            o.list_commands = true;
        } else if (arg == "--strict") {
            o.strict = true;
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            usage_error("unknown option " + arg);
        } else if (arg.empty()) {
            usage_error("a scenario is named by a path, not an empty word");
        } else {
            o.scenarios.push_back(std::filesystem::absolute(arg).string());
        }
    }
    if (o.plan_from_given && o.import_plan.empty()) usage_error("--from goes with --import-plan");
    // Plan commands run alone; main returns their status before any host is made.
    if ((!o.import_plan.empty() || !o.export_plan.empty()) && (!o.scenarios.empty() || o.interactive)) {
        usage_error("--import-plan and --export-plan run no scenario; import in a scenario with import-plan");
    }
    if (o.live_audio && !o.audio_out.empty()) {
        usage_error("--audio-out records the simulated sound output; it does not go with --live-audio");
    }
    if (o.live && (o.scenarios.size() > 1 || o.interactive || o.live_audio)) {
        usage_error("--live takes at most one scenario, and goes without --interactive and --live-audio");
    }
    // With no --modules, the folder beside the program comes first: /opt/q/bin/qz730sim gives
    // /opt/q/modules. If /proc/self/exe cannot be read, only the second folder is searched.
    if (o.module_dirs.empty()) {
        // The folder beside the program, then the build's module folder.
        std::error_code ec;
        const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (!ec) o.module_dirs.push_back((self.parent_path().parent_path() / "modules").string());
        o.module_dirs.push_back(QZ730_DEFAULT_MODULE_DIR);
    }
    return o;
}

// The host's event log as the options ask: its level, its stream and the types it takes; print writes
// to standard error when the log goes to standard output.
void attach_log(sim::Host& host, sim::ScenarioRunner* runner, const Options& options, std::ostream* log_file) {
    // Level and types are set before the stream. A log path of "-" and an open log file never
    // occur together, so at most one stream is set; with neither, none is set here.
    host.log().set_level(options.log_level);
    if (!options.log_types.empty()) host.log().set_stream_types(options.log_types);
    if (options.log_path == "-") host.log().set_stream(&std::cout);
    if (log_file) host.log().set_stream(log_file);
    // print moves to standard error only when the log holds standard output, so its text does not
    // mix into the JSON lines. The interactive host's first call passes no runner.
    if (runner != nullptr && options.log_path == "-") runner->set_output(&std::cerr);
}

// With the machine's sound device (or on request), simulated time is held to real time so that the sounds
// are heard as they play; a host that fell behind (waiting for typed commands) starts afresh from now.
void keep_real_time(sim::Host& host, const Options& options) {
    if (!options.live_audio && !options.realtime) return;
    using Clock = std::chrono::steady_clock;
    // due starts at the zero time point. On the first step, or when real time is more than 200 ms
    // past due, it restarts from now, so after a long wait the host does not rush to catch up.
    // Each step adds its simulated length and sleeps until then: steps of 0.055 s end 55 ms, then
    // 110 ms, after the start, whatever each step's work took.
    host.add_step_hook([due = Clock::time_point{}](double dt_s) mutable {
        const auto now = Clock::now();
        if (due == Clock::time_point{} || now - due > std::chrono::milliseconds(200)) due = now;
        due += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(dt_s));
        std::this_thread::sleep_until(due);
    });
}

// The recording of the whole run. It is finished and checked before the exit status is decided (a failure
// counts as a failed "record stop" in a script does: status 2); the destructor only covers an early end.
struct AudioRecording {
    // An empty path leaves the recording inactive. errno is cleared so that a start failure which
    // set none reads as EACCES; a failure exits with status 2.
    explicit AudioRecording(const std::string& file) : path(file), active(!file.empty()) {
        errno = 0;
        if (active && !sim::recording::start(path)) {
            usage_error("cannot write the audio file " + path + ": " + std::strerror(errno != 0 ? errno : EACCES));
        }
    }
    ~AudioRecording() { finish(); }
    AudioRecording(const AudioRecording&) = delete;
    AudioRecording& operator=(const AudioRecording&) = delete;
    // active is cleared first, so the destructor does nothing after an explicit finish.
    bool finish() {
        if (!active) return true;
        active = false;
        errno = 0;
        // When platform::audio::recording() reports false, nothing is stopped and the call
        // succeeds; otherwise the answer is that of sim::recording::stop().
        if (!platform::audio::recording() || sim::recording::stop()) return true;
        std::fprintf(stderr, "qz730sim: the audio file %s could not be written in full: %s\n", path.c_str(),
                     errno != 0 ? std::strerror(errno) : "write failed");
        return false;
    }
    std::string path;
    bool active;
};

// Only for --live-audio: the live backend is chosen, and one device is made and released at once,
// just to warn when there is none.
void choose_sound_output(const Options& options) {
    if (!options.live_audio) return;
    platform::audio::select_backend(platform::audio::Backend::Live);
    platform::audio::Device* probe = platform::audio::create_device();
    if (probe == nullptr) std::fprintf(stderr, "qz730sim: no sound device; the run goes on silently\n");
    platform::audio::release_device(probe);
}

constexpr const char* kInteractiveHelp = R"(  help                   this list
  quit                   ends the session (as does the end of the input)
)";

// One simulator for the scenario files given and then for the commands typed. The exit status follows the
// same rules as a run without -i: 2 when a scenario file or a typed line was a bad script, else 1 when an
// expectation failed, else 0.
int interactive(const Options& options, const sim::HostOptions& host_options, sim::ScenarioOptions scenario_options,
                std::ostream* log_file) {
    sim::Host host(host_options);
    keep_real_time(host, options);
    attach_log(host, nullptr, options, log_file);
    bool bad_script = false;
    std::size_t failed = 0;
    // reported is kept per runner, so each of its failures is printed and counted once; failed
    // sums them over all runners.
    auto report = [&](const sim::ScenarioRunner& runner, std::size_t& reported) {
        for (; reported < runner.failures().size(); ++reported) {
            const auto& f = runner.failures()[reported];
            std::fprintf(stderr, "%s: expectation failed: %s\n", f.where.c_str(), f.message.c_str());
            ++failed;
        }
    };
    // Every scenario and the typed session share one host, so the state a script leaves carries
    // into the next one and into the typed commands. Each gets its own runner.
    for (const auto& path : options.scenarios) {
        // Paths in a script are relative to its own folder; typed lines use the current folder.
        scenario_options.base_dir = std::filesystem::path(path).parent_path().string();
        sim::ScenarioRunner runner(host, scenario_options);
        attach_log(host, &runner, options, log_file);
        try {
            runner.run_file(path);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            // A bad script does not stop the session; it only makes the exit status 2.
            bad_script = true;
        }
        // The end picture is written even after a script error.
        sim::render::write_snapshot(host, std::filesystem::path(path).stem().string() + "-end");
        std::size_t reported = 0;
        report(runner, reported);
    }
    scenario_options.base_dir = std::filesystem::current_path().string();
    sim::ScenarioRunner runner(host, scenario_options);
    attach_log(host, &runner, options, log_file);
    std::size_t reported = 0;
    // The greeting and the prompt appear only when standard input is a terminal, so piped commands
    // give clean output.
    const bool tty = isatty(0) != 0;
    std::string line;
    std::size_t number = 0;
    if (tty) std::fputs("qz730sim: type scenario commands ('help' lists them, 'quit' or Ctrl-D ends)\n", stdout);
    for (;;) {
        if (tty) {
            std::fputs("qz730> ", stdout);
            std::fflush(stdout);
        }
        if (!std::getline(std::cin, line)) break;
        ++number;
        std::string error;
        const auto words = sim::ScenarioRunner::split(line, &error);
        // quit and help count only as a whole line that splits without error. Anything else,
        // including a line that failed to split, goes to run_line.
        if (error.empty() && words.size() == 1 && words[0] == "quit") break;
        if (error.empty() && words.size() == 1 && words[0] == "help") {
            std::fputs("scenario commands:\n", stdout);
            std::fputs(runner.usage().c_str(), stdout);
            std::fputs(kInteractiveHelp, stdout);
            std::fflush(stdout);
            continue;
        }
        try {
            runner.run_line(line, "stdin:" + std::to_string(number));
            runner.settle();  // what the line wrote is whole before the next prompt
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            bad_script = true;
        }
        report(runner, reported);
        std::fflush(stdout);
    }
    // Warnings are counted once, at the end, over the one host.
    const bool warned = options.strict && host.warnings().count() > 0;
    return bad_script ? 2 : (failed > 0 || warned ? 1 : 0);
}

// Runs every scenario, each in a freshly started simulator; a script error stops the run.
int run_scenarios(const Options& options, const sim::HostOptions& host_options, sim::ScenarioOptions scenario_options,
                  std::ostream* log_file) {
    std::size_t failed = 0;
    std::size_t checked_files = 0;
    std::size_t warnings = 0;
    bool bad_script = false;
    for (std::size_t i = 0; i < options.scenarios.size(); ++i) {
        const std::string& path = options.scenarios[i];
        // Every scenario starts from a freshly started simulator.
        sim::Host host(host_options);
        keep_real_time(host, options);
        scenario_options.base_dir = std::filesystem::path(path).parent_path().string();
        sim::ScenarioRunner runner(host, scenario_options);
        attach_log(host, &runner, options, log_file);
        std::string error;
        // A file that cannot be read is a script error, not a scenario run.
        std::error_code ec;
        // Checked before running. An unreadable file is still given to run_file so that its error
        // is reported, but it gets no snapshot and is not counted as run.
        const bool readable = std::filesystem::is_regular_file(path, ec) && std::ifstream(path).good();
        try {
            runner.run_file(path);
        } catch (const sim::ScenarioError& e) {
            // A ScenarioError's message is printed as it is; other exceptions get the scenario's
            // path in front.
            error = e.what();
        } catch (const std::exception& e) {
            error = path + ": " + e.what();
        }
        if (readable) {
            sim::render::write_snapshot(host, std::filesystem::path(path).stem().string() + "-end");
            ++checked_files;
        }
        // Warnings are summed over the hosts, each scenario's host counted once.
        warnings += host.warnings().count();
        // The expectations that failed before a script error are reported all the same.
        for (const auto& f : runner.failures()) std::fprintf(stderr, "%s: expectation failed: %s\n", f.where.c_str(), f.message.c_str());
        failed += runner.failures().size();
        if (!error.empty()) {
            std::fprintf(stderr, "%s\n", error.c_str());
            bad_script = true;
            // A bad script stops the run; the scenarios not run are named.
            std::string skipped;
            // For three scenarios with an error in the first, the second and third are named,
            // joined by commas.
            for (std::size_t j = i + 1; j < options.scenarios.size(); ++j) skipped += (skipped.empty() ? "" : ", ") + options.scenarios[j];
            if (!skipped.empty()) std::fprintf(stderr, "qz730sim: not run after the script error: %s\n", skipped.c_str());
            break;
        }
    }
    std::string warned;
    if (warnings > 0) {
        warned = ", " + std::to_string(warnings) + " warning" + (warnings == 1 ? "" : "s") + (options.strict ? " (failures under --strict)" : "");
    }
    // For example: "qz730sim: 2 scenarios run, 1 expectation failed, 3 warnings (failures under
    // --strict)".
    std::fprintf(stderr, "qz730sim: %zu scenario%s run, %zu expectation%s failed%s%s\n", checked_files,
                 checked_files == 1 ? "" : "s", failed, failed == 1 ? "" : "s", warned.c_str(),
                 bad_script ? ", stopped by a script error" : "");
    // A script error gives 2 whatever else happened. Otherwise any failed expectation, or any
    // warning under --strict, gives 1.
    return bad_script ? 2 : (failed == 0 && !(options.strict && warnings > 0) ? 0 : 1);
}

// The event log is flushed and closed before the exit status is decided: a write that failed anywhere in
// the run (a full disk) is reported here and makes the status 2.
int finish_log(sim::LogFile* file, const Options& options, int status) {
    // errno is cleared so the message cites only what the close set. With neither a file nor "-",
    // ok stays true.
    errno = 0;
    bool ok = true;
    if (file != nullptr) {
        ok = file->close();
    } else if (options.log_path == "-") {
        std::cout.flush();
        ok = static_cast<bool>(std::cout);
    }
    if (ok) return status;
    std::fprintf(stderr, "qz730sim: cannot write the event log %s: %s\n", options.log_path.c_str(),
                 errno != 0 ? std::strerror(errno) : "write failed");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    sim::prepare_process_memory();
    Options options = parse(argc, argv);

    // The folder is made if missing and then entered. The command-line paths are already absolute,
    // so they are unaffected.
    if (!options.workdir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(options.workdir, ec);
        std::filesystem::current_path(options.workdir, ec);
        if (ec) usage_error("cannot use working folder " + options.workdir + ": " + ec.message());
    }

    // Plan import and export return their own status before any log, host or recording is set up.
    if (!options.import_plan.empty() || !options.export_plan.empty()) {
        return sim::plans::run_command_line(options.import_plan, options.export_plan, options.plan_from);
    }

    std::unique_ptr<sim::LogFile> log_file;
    // The log file is opened before anything runs, so a path that cannot be written stops the
    // program at once with status 2.
    if (options.log_path != "-" && !options.log_path.empty()) {
        std::string why;
        log_file = sim::LogFile::open(options.log_path, &why);
        if (!log_file) usage_error("cannot write the event log " + options.log_path + ": " + why);
    }
    std::ostream* log_stream = log_file ? &log_file->stream() : nullptr;
    if (!options.snapshots.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(options.snapshots, ec);
        if (ec) usage_error("cannot make the snapshot folder " + options.snapshots + ": " + ec.message());
        sim::render::set_snapshot_folder(options.snapshots);
    }
    int status = 0;
    try {
        sim::HostOptions host_options;
        host_options.frame_period_ms = options.frame_ms;
        sim::ScenarioOptions scenario_options;
        scenario_options.module_dirs = options.module_dirs;
        // Listing needs a host and a runner only to ask for the usage text.
        if (options.list_commands) {
            sim::Host host(host_options);
            sim::ScenarioRunner runner(host, scenario_options);
            std::fputs("scenario commands:\n", stdout);
            std::fputs(runner.usage().c_str(), stdout);
            return 0;
        }
        // parse refuses --live together with --live-audio, so the sound output is chosen only for
        // scenario and interactive runs.
        if (options.interactive || !options.scenarios.empty()) choose_sound_output(options);
        // Records only when something runs; otherwise the empty path makes the recording inactive.
        // It is made inside the try, so an exception still finishes it through the destructor.
        AudioRecording audio_out(options.interactive || options.live || !options.scenarios.empty() ? options.audio_out : std::string());
        if (options.live) {
            sim::live::LiveOptions live;
            live.module_dirs = options.module_dirs;
            live.scenario = options.scenarios.empty() ? std::string() : options.scenarios.front();
            live.listen = options.listen;
            live.frame_ms = options.frame_ms;
            // The live session gets standard output for "-", and otherwise the file's stream or
            // null.
            live.log = options.log_path == "-" ? &std::cout : log_stream;
            live.log_level = options.log_level;
            live.log_types = options.log_types;
            status = sim::live::run_live(live);
        } else if (options.interactive) {
            status = interactive(options, host_options, scenario_options, log_stream);
        } else {
            if (options.scenarios.empty()) usage_error("no scenario given");
            status = run_scenarios(options, host_options, scenario_options, log_stream);
        }
        // The recording is finished before the log is closed; if it fails, the status becomes 2
        // whatever it was.
        if (!audio_out.finish()) status = 2;
    } catch (const sim::HostError& e) {
        std::fprintf(stderr, "qz730sim: %s\n", e.what());
        status = 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qz730sim: %s\n", e.what());
        status = 2;
    }
    // The log is closed last, so a write that failed at any point turns the status into 2.
    return finish_log(log_file.get(), options, status);
}
