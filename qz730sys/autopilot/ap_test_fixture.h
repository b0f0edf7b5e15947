// Tests of the autopilot steps: the steps run in the test program against the real simulator host, whose
// panel function table is handed to the test program's copy of the module code. Every test starts from a
// fresh host and fresh autopilot and INS state.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qz730sys/autopilot/ap_host.h"
#include "qz730sys/autopilot/ap_steps.h"
#include "qz730sys/host/panel_host.h"
#include "qz730sys/module/module_state.h"
#include "sim/testing/fixture.h"

namespace qz730::testing {

class ApTest : public sim::testing::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        host->log().set_level(sim::EventLog::Level::All);  // the checks compare call by call
        ::ImportTable.panels.table = &host->functions();
        InsCoupling = 0;
        ApNavSource = 0;
        RolloutSteering = 0;
        AutoCoordWasOn = 0;
        Module.OpenPanelSides = 1;
        // A navigating INS on a leg from waypoint 0 to waypoint 1.
        ins.Waypoint[0] = Position{47.5 * kLatitudeMetresPerDegree, -122.3 * kLongitudeUnitsPerDegree};
        ins.Waypoint[1] = Position{47.8 * kLatitudeMetresPerDegree, -122.3 * kLongitudeUnitsPerDegree};
        RefreshAll();
    }
    void TearDown() override {
        ::ImportTable.panels.table = nullptr;
        HostTest::TearDown();
    }

    // Sets a module variable in its own unit and refreshes the module's record of it.
    void Token(int token, double value) {
        ASSERT_TRUE(host->aircraft().set_token(token, value)) << token;
        Refresh(token);
    }
    void Lvar(const char* name, double value) { host->set_lvar(name, value); }
    void Avar(const char* name, int index, const char* unit, double value) {
        host->aircraft().set(name, index, unit, value);
    }
    double L(const char* name) const { return host->lvar(name); }
    // Refreshes every token the host knows, as the timer frame and the hsi pre-update do between them.
    void RefreshAll() {
        for (const auto& def : sim::token_table()) Refresh(def.token);
    }

    // Later checks see only what happens after this.
    void Mark() { mark_ = host->log().size(); }
    // Key events ("K 66042 359") and the calculator code that writes or sends something ("C 0 (>L:...)"),
    // in the order the module sent them since the mark.
    std::vector<std::string> Effects() const;
    // Key events only, "66042 359".
    std::vector<std::string> Keys() const;
    // Every calculator string run since the mark, reads included.
    std::vector<std::string> Calcs() const;

    AutopilotState ap;
    InsState ins;
    ApTick tick;

private:
    std::size_t mark_ = 0;
};

}  // namespace qz730::testing
