// The lateral step: the host's lateral holds kept to the lateral source, and INS heading coupling.
#include <limits>

#include "qz730sys/autopilot/ap_test_fixture.h"

namespace qz730::testing {
namespace {

using Strings = std::vector<std::string>;

class LateralTest : public ApTest {
protected:
    // The panel bug (123.6) and the INS command (359.7) truncate to 123 and 359. This lets each
    // case tell which heading reached the host bug.
    void SetUp() override {
        ApTest::SetUp();
        Lvar("HEADING_BUG", 123.6);
        ins.HeadingCommandMag = 359.7;
    }
    // Sets the lateral holds and the GPS-drives-NAV1 state together, in the order of the
    // parameters.
    void Holds(int nav, int heading, int glideslope, int approach, int gps_drives) {
        Token(kTokenNavHold, nav);
        Token(kTokenHeadingHold, heading);
        Token(kTokenGlideslopeHold, glideslope);
        Token(kTokenApproachHold, approach);
        Token(kTokenGpsDrivesNav1, gps_drives);
    }
};

// Coupling 5 means coupled, and 1 to 4 is the release countdown. Uncoupling sets 4 and the same
// step counts down to 3, which is why every uncoupling case ends at 3. A countdown value such as 2
// is not 5, so NAV with the INS selected couples again. The GPS-drives-NAV1 toggle is checked
// before the coupling branches, so its key comes first.
TEST_F(LateralTest, CouplingTransitions) {
    const char* on = "C 1 (>L:USING_INS_HEADING, bool)";
    const char* off = "C 0 (>L:USING_INS_HEADING, bool)";
    const struct {
        const char* what;
        int coupling, source, nav, heading, glideslope, approach, gps_drives;
        Strings effects;
        int coupling_after;
    } cases[] = {
        {"NAV with the INS selected couples", 0, 3, 1, 0, 0, 0, 0,
         {"K 65819 0", on, "K 65807 1", "K 66042 359"}, 5},
        {"NAV during the release countdown couples again", 2, 3, 1, 0, 0, 0, 0,
         {"K 65819 0", on, "K 65807 1", "K 66042 359"}, 5},
        {"NAV again uncouples", 5, 3, 1, 1, 0, 0, 0, {"K 65819 0", off, "K 65815 0"}, 3},
        {"coupled: the host bug follows the INS", 5, 3, 0, 1, 0, 0, 0, {"K 66042 359"}, 5},
        {"heading button while coupled", 5, 3, 0, 0, 0, 0, 0, {"K 66042 123", off, "K 65807 1"}, 3},
        {"radio source selected while coupled", 5, 0, 0, 1, 0, 0, 0,
         {"K 66042 123", off, "K 65815 0", "K 65811 1"}, 3},
        {"GPS selected while coupled", 5, 2, 0, 1, 0, 0, 0,
         {"K 66375 0", "K 66042 123", off, "K 65815 0", "K 65811 1"}, 3},
        {"INS unusable while coupled", 5, 4, 0, 1, 0, 0, 0,
         {"K 66042 123", off, "K 65815 0", "K 65819 0"}, 3},
        {"source lost during an approach", 5, 1, 0, 1, 0, 1, 0, {"K 66042 123", off, "K 65815 0"}, 3},
        {"NAV without a usable source", 0, 4, 1, 0, 0, 0, 0, {"K 65819 0"}, 0},
        {"NAV with the GPS valid", 0, 2, 1, 0, 0, 0, 1, {}, 0},
        {"GPS selected, not driving NAV1", 0, 2, 0, 0, 0, 0, 0, {"K 66375 0"}, 0},
        {"GPS driving NAV1, not selected", 0, 0, 0, 0, 0, 0, 1, {"K 66375 0"}, 0},
        {"GPS not valid and driving NAV1", 0, 4, 1, 0, 0, 0, 1, {"K 66375 0", "K 65819 0"}, 0},
        {"glideslope hold without approach", 0, 0, 1, 0, 1, 0, 0, {"K 65814 0", "K 65811 1"}, 0},
        {"glideslope hold in an approach", 0, 0, 1, 0, 1, 1, 0, {}, 0},
        {"release countdown", 3, 0, 0, 0, 0, 0, 0, {}, 2},
        {"idle", 0, 0, 0, 0, 0, 0, 0, {}, 0},
    };
    // Each case sets every input again, so no state carries over between cases.
    for (const auto& c : cases) {
        InsCoupling = c.coupling;
        ApNavSource = c.source;
        Holds(c.nav, c.heading, c.glideslope, c.approach, c.gps_drives);
        Mark();
        LateralStep(ins);
        EXPECT_EQ(Effects(), c.effects) << c.what;
        EXPECT_EQ(InsCoupling, c.coupling_after) << c.what;
    }
}

TEST_F(LateralTest, CoupledFlightThroughTheHost) {
    ApNavSource = 3;
    Holds(1, 0, 0, 0, 0);
    // The first step couples: the host NAV hold goes off, the heading hold goes on and
    // USING_INS_HEADING is set.
    LateralStep(ins);
    EXPECT_EQ(L("USING_INS_HEADING"), 1);
    EXPECT_EQ(host->aircraft().get("AUTOPILOT NAV1 LOCK"), 0);
    EXPECT_EQ(host->aircraft().get("AUTOPILOT HEADING LOCK"), 1);
    // The INS changes legs: the next tick's command reaches the host's heading bug.
    for (double command : {359.7, 0.4, 47.9}) {
        ins.HeadingCommandMag = command;
        RefreshAll();
        LateralStep(ins);
        // Each step sends the command to the host bug truncated to whole degrees: 359.7 becomes
        // 359, 0.4 becomes 0 and 47.9 becomes 47.
        EXPECT_EQ(host->aircraft().get("AUTOPILOT HEADING LOCK DIR", 0, "degrees"), static_cast<int>(command));
    }
    // NAV pressed again: uncoupled, the host bug keeps the last command; the countdown runs out.
    Token(kTokenNavHold, 1);
    // NAV pressed while coupled switches the heading hold off without restoring the panel bug. The
    // host bug therefore keeps the last command, 47.
    LateralStep(ins);
    EXPECT_EQ(L("USING_INS_HEADING"), 0);
    EXPECT_EQ(host->aircraft().get("AUTOPILOT HEADING LOCK"), 0);
    EXPECT_EQ(host->aircraft().get("AUTOPILOT HEADING LOCK DIR", 0, "degrees"), 47);
    RefreshAll();
    // The uncoupling step left 3, and each later step counts down by one until 0.
    for (int left = 2; left >= 0; --left) {
        LateralStep(ins);
        EXPECT_EQ(InsCoupling, left);
    }
}

// Conversion truncates toward zero (-0.9 becomes 0). A NaN sends 0 and an oversized value is
// clamped to the largest int.
TEST_F(LateralTest, HeadingValuesAreTruncatedSafely) {
    const struct {
        double value;
        const char* key;
    } cases[] = {
        {359.7, "66042 359"},
        {0.4, "66042 0"},
        {-0.9, "66042 0"},
        {std::numeric_limits<double>::quiet_NaN(), "66042 0"},
        {1e12, "66042 2147483647"},
    };
    Holds(0, 1, 0, 0, 0);
    for (const auto& c : cases) {
        InsCoupling = 5;
        ApNavSource = 3;
        ins.HeadingCommandMag = c.value;
        Mark();
        LateralStep(ins);
        EXPECT_EQ(Keys(), (Strings{c.key})) << c.value;
    }
    // The panel bug is sent as read, without normalisation.
    Token(kTokenHeadingHold, 0);
    Lvar("HEADING_BUG", 725.5);
    InsCoupling = 5;
    Mark();
    // With the heading hold off while coupled, the step sends the panel bug as read (725.5 as 725)
    // and then switches the heading hold on.
    LateralStep(ins);
    EXPECT_EQ(Keys(), (Strings{"66042 725", "65807 1"}));
}

TEST_F(LateralTest, LeavingTheRolloutSteeringRestoresAutoCoordination) {
    RolloutSteering = 1;
    AutoCoordWasOn = 1;
    Mark();
    LateralStep(ins);
    // Leaving rollout steering sends the auto-coordination key only when it was on before. The
    // step clears RolloutSteering but keeps AutoCoordWasOn.
    EXPECT_EQ(Effects(), (Strings{"K 65953 1"}));
    EXPECT_EQ(RolloutSteering, 0);
    EXPECT_EQ(AutoCoordWasOn, 1);
    Mark();
    LateralStep(ins);
    // RolloutSteering is already 0, so a second step sends nothing.
    EXPECT_TRUE(Effects().empty());

    RolloutSteering = 1;
    AutoCoordWasOn = 0;
    Mark();
    LateralStep(ins);
    EXPECT_TRUE(Effects().empty());
    EXPECT_EQ(RolloutSteering, 0);
}

}  // namespace
}  // namespace qz730::testing
