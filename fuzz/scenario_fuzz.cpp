// The scenario reader on any text: every line is run or refused with a clear error, nothing faults.
// Loading modules is left out (it opens files, not parses input), and each input runs at most
// kTicksPerInput host ticks.
//
// A host is costly to make (its event log's history is sized and touched up front), so one host serves
// kInputsPerHost inputs in a row, each through a fresh scenario runner, before a fresh host replaces it:
// what one input leaves in the host (variables, aircraft, servers) is where the next starts, as in a
// longer script (a finding that needs what an earlier input left may not replay from its input alone).
// For the same reason libFuzzer's leak check after each input is off unless asked for (-detect_leaks=1):
// the host keeps what an input made, so the check would scan the whole heap after most inputs. A leak
// still shows: after each host is deleted, the leak sanitizer looks once (and at exit, as always).
// Files a script writes land in a folder of this process's own, removed at exit.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define QZ730_LEAK_CHECK 1
#endif
#endif

#include "sim/host.h"
#include "sim/scenario.h"

namespace {

constexpr int kInputsPerHost = 1000;
constexpr std::uint64_t kTicksPerInput = 100;

std::filesystem::path g_folder;
// Never destroyed at exit: the platform layer it uses may be gone by then.
sim::Host* g_host = nullptr;
int g_inputs = 0;

void remove_folder() {
    std::error_code ec;
    std::filesystem::current_path(std::filesystem::temp_directory_path(), ec);
    std::filesystem::remove_all(g_folder, ec);
}

// The process works in a folder of its own, so every path on its command line is made absolute first: the
// corpus folders, the file names and the artifact prefix. It moves there only when it runs its first input:
// libFuzzer starts the program again by its own name for a merge, from where it was started.
std::string absolute_argument(std::string_view arg) {
    static constexpr std::string_view kPathFlags[] = {"-artifact_prefix=", "-exact_artifact_path=", "-dict=",
                                                      "-merge_control_file=", "-features_dir=", "-seed_inputs="};
    std::string_view prefix;
    if (!arg.empty() && arg[0] == '-') {
        for (std::string_view flag : kPathFlags) {
            if (arg.substr(0, flag.size()) == flag) prefix = flag;
        }
        if (prefix.empty()) return std::string(arg);  // a flag without a path
    }
    const std::string_view path = arg.substr(prefix.size());
    if (path.empty() || path[0] == '/') return std::string(arg);
    std::error_code ec;
    std::string absolute = std::filesystem::absolute(std::filesystem::path(path), ec).string();
    if (ec) return std::string(arg);
    // A prefix ending in '/' names a folder and must keep its slash.
    if (path.back() == '/' && (absolute.empty() || absolute.back() != '/')) absolute += '/';
    return std::string(prefix) + absolute;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    bool asked = false;
    for (int i = 1; i < *argc; ++i) asked = asked || std::string_view((*argv)[i]).rfind("-detect_leaks=", 0) == 0;
    static std::vector<std::string> texts;
    texts.clear();
    if (!asked) texts.emplace_back("-detect_leaks=0");  // before the corpus folders, as flags go
    for (int i = 1; i < *argc; ++i) texts.push_back(absolute_argument((*argv)[i]));
    static std::vector<char*> args;
    args.assign(1, (*argv)[0]);  // libFuzzer wants its own name back untouched
    for (std::string& text : texts) args.push_back(text.data());
    *argc = static_cast<int>(args.size());
    args.push_back(nullptr);
    *argv = args.data();
    g_folder = std::filesystem::temp_directory_path() / ("qz730-scenario-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(g_folder);
    std::atexit(remove_folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool moved = (std::filesystem::current_path(g_folder), true);
    (void)moved;
    if (g_host == nullptr || g_inputs >= kInputsPerHost) {
        if (g_host != nullptr) {
            delete g_host;  // one host at a time
            g_host = nullptr;
#ifdef QZ730_LEAK_CHECK
            if (__lsan_do_recoverable_leak_check() != 0) __builtin_trap();
#endif
        }
        g_host = new sim::Host();
        g_inputs = 0;
    }
    ++g_inputs;

    const std::string text(reinterpret_cast<const char*>(data), size);
    sim::ScenarioOptions options;
    options.base_dir = g_folder.string();
    sim::ScenarioRunner runner(*g_host, options);
    std::ostringstream sink;  // what "print" shows
    runner.set_output(&sink);
    auto refuse = [](sim::ScenarioRunner&, const sim::Args& a) { a.fail("not while fuzzing"); };
    runner.add_command("load", "load", refuse);
    runner.add_command("unload", "unload", refuse);
    std::uint64_t ticks_left = kTicksPerInput;
    runner.add_command("run", "run N", [&ticks_left](sim::ScenarioRunner& r, const sim::Args& a) {
        const double n = a.number(0);
        if (!(n >= 0 && n <= 20)) return;
        const std::uint64_t ticks = std::min<std::uint64_t>(static_cast<std::uint64_t>(n), ticks_left);
        ticks_left -= ticks;
        r.host().run_ticks(ticks);
    });
    try {
        runner.run_text(text, "fuzz");
    } catch (const sim::ScenarioError&) {
    } catch (const sim::HostError&) {
    }
    return 0;
}
