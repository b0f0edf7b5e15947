// Test fixture: a simulator host in a fresh, empty working folder, with the modules at hand.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "sim/host.h"
#include "sim/scenario.h"

namespace sim::testing {

// The built module file of that name ("qz730sys").
std::string module_path(const std::string& name);
// The project's source folder (scenarios, docs).
std::string source_path(const std::string& relative);

class HostTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Options for the host this test starts; override to change them.
    virtual HostOptions host_options() const { return {}; }

    LoadedModule& load(const std::string& name) { return host->load_module(module_path(name)); }
    // Runs scenario lines against the host; the failures of its expectations come back.
    std::vector<ExpectationFailure> run_script(const std::string& text);
    // Writes a file into the working folder.
    void write_file(const std::string& relative, const std::string& content);

    std::filesystem::path workdir;
    std::filesystem::path previous_dir;
    std::unique_ptr<Host> host;
};

}  // namespace sim::testing
