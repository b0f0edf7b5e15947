// Test fixture: a simulator host in a fresh, empty working folder, with the modules at hand.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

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

// A host test that looks at gauges: their elements by depth-first number, clicks, and the event log.
class GaugeHostTest : public HostTest {
protected:
    static constexpr std::uint32_t kHidden = 0x40000000;

    const ElementState& E(GaugeInstance* g, int n) const { return g->elements.at(static_cast<std::size_t>(n)); }
    bool Shown(GaugeInstance* g, int n) const { return (E(g, n).element->image_flags & kHidden) == 0; }
    double Value(GaugeInstance* g, int n) const { return E(g, n).value; }
    // Presses at (x, y), lets the press repeat that many times, and releases.
    void Click(GaugeInstance* g, int x, int y, int repeats = 0) {
        ASSERT_TRUE(host->mouse_press(*g, {x, y})) << x << "," << y;
        host->mouse_repeat(*g, repeats);
        host->mouse_release(*g);
    }
    // How many event-log lines contain the text.
    int Count(std::string_view text) const {
        return static_cast<int>(std::count_if(host->log().lines().begin(), host->log().lines().end(),
                                              [&](const std::string& l) { return l.find(text) != std::string::npos; }));
    }
};

}  // namespace sim::testing
