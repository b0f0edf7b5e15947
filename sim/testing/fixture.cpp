/*
 * Gives each test a simulator host in its own empty folder under the system's temporary folder.
 * SetUp remembers the current folder, builds a folder name from the process id and the test's
 * name, empties and enters that folder, then starts the host with the subclass's options. TearDown
 * destroys the host before it goes back and deletes the folder. run_script and write_file both
 * work in that folder, so they belong between SetUp and TearDown.
 */
#include "sim/testing/fixture.h"

#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace sim::testing {

std::string module_path(const std::string& name) {
    // A set but empty environment variable counts as unset, so the build-time folder is used.
    const char* dir = std::getenv("QZ730_MODULE_DIR");
    return std::string(dir && *dir ? dir : QZ730_MODULE_DIR) + "/" + name + ".so";
}

std::string source_path(const std::string& relative) { return std::string(QZ730_SOURCE_DIR) + "/" + relative; }

void HostTest::SetUp() {
    previous_dir = std::filesystem::current_path();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // Parameterized test names contain '/', which would otherwise turn the folder name into nested
    // folders.
    for (auto& c : name) {
        if (c == '/') c = '_';
    }
    // The process id keeps test processes running at the same time from sharing a folder.
    workdir = std::filesystem::temp_directory_path() / ("qz730-" + std::to_string(::getpid()) + "-" + name);
    // Clears whatever an earlier run with the same process id and test name left, so each test
    // starts with an empty folder.
    std::filesystem::remove_all(workdir);
    std::filesystem::create_directories(workdir);
    std::filesystem::current_path(workdir);
    host = std::make_unique<Host>(host_options());
}

void HostTest::TearDown() {
    // The host goes first, while the working folder still exists and is still the current one.
    host.reset();
    std::filesystem::current_path(previous_dir);
    std::error_code ec;
    // The error_code overload keeps a failed delete from throwing out of TearDown.
    std::filesystem::remove_all(workdir, ec);
}

std::vector<ExpectationFailure> HostTest::run_script(const std::string& text) {
    ScenarioOptions options;
    // The module name only serves to reach module_path's folder: the scenario loads modules from
    // where the built modules are.
    options.module_dirs = {std::filesystem::path(module_path("x")).parent_path().string()};
    options.base_dir = workdir.string();
    ScenarioRunner runner(*host, options);
    runner.run_text(text, "test");
    return runner.failures();
}

void HostTest::write_file(const std::string& relative, const std::string& content) {
    const auto path = workdir / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << content;
}

}  // namespace sim::testing
