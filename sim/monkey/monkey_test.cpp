#include "sim/monkey/monkey.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "sim/host.h"
#include "sim/testing/fixture.h"

namespace sim::monkey {
namespace {

namespace fs = std::filesystem;

Options options_in(const std::string& name) {
    Options o;
    o.module_dir = fs::path(sim::testing::module_path("qz730sys")).parent_path().string();
    o.out_dir = (fs::temp_directory_path() / ("qz730-monkey-test-" + std::to_string(::getpid()) + "-" + name)).string();
    fs::remove_all(o.out_dir);
    return o;
}

std::string read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A short run of the whole cockpit: every check holds, and what it counts is plausible.
TEST(Monkey, ShortRunHoldsEveryCheck) {
    for (std::uint64_t seed : {1u, 2u}) {
        Options o = options_in("short");
        o.seed = seed;
        o.ticks = 800;
        const Outcome out = run(o);
        EXPECT_TRUE(out.ok) << "seed " << seed << ": " << out.failure << " (replay " << out.scenario << ")";
        EXPECT_GE(out.ticks, o.ticks);
        EXPECT_GT(out.peak_heap_bytes, 0u);
        fs::remove_all(o.out_dir);
    }
}

// An output folder given relative to the working folder (as scripts/monkey.sh gives it) is that folder,
// for the run, its files and a failure's replay, though the children work elsewhere.
TEST(Monkey, RelativeOutputFolderIsTheCallersOne) {
    Options o = options_in("relative");
    const fs::path absolute = o.out_dir;
    const fs::path before = fs::current_path();
    fs::create_directories(absolute.parent_path());
    fs::current_path(absolute.parent_path());
    o.out_dir = absolute.filename().string();
    o.seed = 3;
    o.ticks = 300;
    const Outcome ok = run(o);
    EXPECT_TRUE(ok.ok) << ok.failure;
    EXPECT_TRUE(fs::exists(absolute / "monkey_sound.ini"));

    o.extra_check = [](Host&) -> std::string { return "test: always"; };
    const Outcome failed = run(o);
    ASSERT_FALSE(failed.ok);
    EXPECT_EQ(failed.failure.rfind("test: always", 0), 0u) << failed.failure;
    ASSERT_FALSE(failed.scenario.empty());
    EXPECT_TRUE(fs::exists(absolute / fs::path(failed.scenario).filename()));
    Options plain = o;
    plain.extra_check = nullptr;
    EXPECT_EQ(replay(failed.scenario, plain), "") << read(failed.scenario);
    fs::current_path(before);
    fs::remove_all(absolute);
}

// A gauge the monkey installs closed is closed, whether or not it takes parameters ("closed" is never
// taken for a gauge's parameters).
TEST(Monkey, GaugesInstalledClosedAreClosed) {
    Options o = options_in("closed");
    o.seed = 5;
    o.ticks = 3000;
    o.shrink = false;
    o.extra_check = [](Host& host) -> std::string {
        for (const auto& g : host.gauges()) {
            if (g->parameters == "closed") return "test: " + g->label + " took \"closed\" for its parameters";
        }
        return {};
    };
    const Outcome out = run(o);
    EXPECT_TRUE(out.ok) << out.failure;
    fs::remove_all(o.out_dir);
}

// A failure, whether a check that does not hold or a crash, gives the seed's run a short scenario that
// replays it: the step that matters survives the shrinking, and the script runs in the host program.
TEST(Monkey, FailureIsShrunkToAScenarioThatReplaysIt) {
    struct Case {
        const char* name;
        bool crash;
    };
    for (const Case c : {Case{"check", false}, Case{"crash", true}}) {
        Options o = options_in(c.name);
        o.seed = 7;
        o.ticks = 6000;
        const bool crash = c.crash;
        // Fails once the weather radar's display is gone: one "remove radar#1" step makes it so.
        o.extra_check = [crash](Host& host) -> std::string {
            if (host.find_gauge("radar#1") != nullptr) return {};
            if (crash) std::abort();
            return "test: no radar";
        };
        const Outcome out = run(o);
        ASSERT_FALSE(out.ok) << c.name;
        EXPECT_EQ(out.failure.rfind(crash ? "crash" : "test: no radar", 0), 0u) << out.failure;
        ASSERT_FALSE(out.scenario.empty()) << c.name;
        EXPECT_LE(out.scenario_steps, 2u) << read(out.scenario);
        const std::string text = read(out.scenario);
        EXPECT_NE(text.find("remove radar#1"), std::string::npos) << text;
        EXPECT_NE(text.find("seed 7"), std::string::npos) << text;
        EXPECT_FALSE(replay(out.scenario, o).empty()) << text;
        // Every step is an ordinary scenario command: the host program runs the file as it is.
        const std::string command = std::string(QZ730_BINARY_DIR) + "/bin/qz730sim --modules " + o.module_dir + " --workdir " +
                                    o.out_dir + "/sim " + out.scenario + " > /dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << text;
        fs::remove_all(o.out_dir);
    }
}

}  // namespace
}  // namespace sim::monkey
