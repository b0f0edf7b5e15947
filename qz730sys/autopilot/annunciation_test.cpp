// The VOR, localizer and glideslope annunciators.
#include "qz730sys/autopilot/ap_test_fixture.h"

namespace qz730::testing {
namespace {

using Strings = std::vector<std::string>;

// The two receivers' frequencies differ, so a step that reads receiver 2 while LastNavFrequency
// still holds kFrequency1 sees a retune; AnnunciationStep compares them only for inequality.
constexpr int kFrequency1 = 11030;
constexpr int kFrequency2 = 10970;

// Each test starts from receiver 1 with both signals valid and zero errors, every hold off, and
// LastNavFrequency equal to receiver 1's frequency, so no case sees a retune unless it sets one.
class AnnunciationTest : public ApTest {
protected:
    void SetUp() override {
        ApTest::SetUp();
        Token(kTokenNav1Frequency, kFrequency1);
        Token(kTokenNav2Frequency, kFrequency2);
        // Left at 0, the first step would see a retune and demote a captured annunciator, as
        // TheFirstRunAfterLoadingSeesARetune shows.
        ap.LastNavFrequency = kFrequency1;
        Receiver(1, 1, 0, 0);
        Holds(0, 0, 0, 0, 0);
    }
    // Sets only receiver 1's tokens and index-1 variables; a test that switches to receiver 2 sets
    // those itself.
    void Receiver(int signal, int gs_signal, double radial_error, double gs_error) {
        Token(kTokenNav1Signal, signal);
        Token(kTokenNav1GsSignal, gs_signal);
        Avar("NAV RADIAL ERROR", 1, "degrees", radial_error);
        Avar("NAV GLIDE SLOPE ERROR", 1, "degrees", gs_error);
    }
    void Holds(int nav, int approach, int glideslope, int heading, int altitude) {
        Token(kTokenNavHold, nav);
        Token(kTokenApproachHold, approach);
        Token(kTokenGlideslopeHold, glideslope);
        Token(kTokenHeadingHold, heading);
        Token(kTokenAltitudeHold, altitude);
    }
    void Modes(int vor, int loc, int gs) {
        Lvar("AP_VOR_MODE", vor);
        Lvar("AP_LOCALIZER_MODE", loc);
        Lvar("AP_GLIDESLOPE_MODE", gs);
    }
    // Returns only the key events and the writing calculator code logged by this one step; Effects
    // leaves out the mode and error reads.
    Strings Step() {
        Mark();
        AnnunciationStep(ap, tick);
        return Effects();
    }
};

// Worked: "armed at 5.05 degrees" stays 1 because capture needs fabs(error) strictly below 5.05,
// while -5.04 captures. With the heading hold on, an armed VOR stays 1, since demotion acts only
// on mode 2 and capture needs the heading hold off. ApNavSource 2 and 3 count the NAV hold as not
// engaged, so the VOR goes off.
TEST_F(AnnunciationTest, VorAnnunciator) {
    const struct {
        const char* what;
        int mode, nav, source, heading, signal;
        double radial_error;
        bool retune;
        int after;
    } cases[] = {
        {"NAV hold engaged far from the radial", 0, 1, 0, 0, 1, 10, false, 1},
        {"NAV hold engaged on the radial", 0, 1, 1, 0, 1, 3, false, 2},
        {"armed at 5.05 degrees", 1, 1, 0, 0, 1, 5.05, false, 1},
        {"captured at 5.04 degrees", 1, 1, 0, 0, 1, -5.04, false, 2},
        {"captured, heading hold engaged", 2, 1, 0, 1, 1, 0, false, 1},
        {"armed, heading hold on: no recapture", 1, 1, 0, 1, 1, 0, false, 1},
        {"captured, retuned", 2, 1, 0, 0, 1, 0, true, 1},
        {"captured, signal lost", 2, 1, 0, 0, 0, 0, false, 1},
        {"armed, no signal", 1, 1, 0, 0, 0, 0, false, 1},
        {"captured and holding", 2, 1, 0, 0, 1, 8, false, 2},
        {"NAV hold on GPS", 2, 1, 2, 0, 1, 0, false, 0},
        {"NAV hold on INS", 1, 1, 3, 0, 1, 0, false, 0},
        {"NAV hold off", 2, 0, 0, 0, 1, 0, false, 0},
        {"off and staying off", 0, 0, 0, 0, 1, 0, false, 0},
    };
    // Indexed by the mode after the step; an unchanged mode expects no write because Update calls
    // Calc only on a transition.
    const char* writes[] = {"C 0 (>L:AP_VOR_MODE, enum)", "C 1 (>L:AP_VOR_MODE, enum)", "C 2 (>L:AP_VOR_MODE, enum)"};
    for (const auto& c : cases) {
        Modes(c.mode, 0, 0);
        Holds(c.nav, 0, 0, c.heading, 0);
        ApNavSource = c.source;
        Receiver(c.signal, 1, c.radial_error, 0);
        // A retune case stores the other receiver's frequency; whatever was stored, the step
        // stores receiver 1's back, as the last check of each case expects.
        ap.LastNavFrequency = c.retune ? kFrequency2 : kFrequency1;
        const Strings effects = Step();
        EXPECT_EQ(effects, c.after == c.mode ? Strings{} : Strings{writes[c.after]}) << c.what;
        EXPECT_EQ(tick.VorMode, c.after) << c.what;
        EXPECT_EQ(L("AP_VOR_MODE"), c.after) << c.what;
        EXPECT_EQ(ap.LastNavFrequency, kFrequency1) << c.what;
    }
}

// ApNavSource 3 is set in every case, yet the localizer still follows the approach hold alone.
// Worked: at -0.12 the glideslope only arms, since 0.12 is not below kGlideslopeCapture, while the
// localizer at 1 degree captures. The expected writes list the localizer before the glideslope,
// the order in which AnnunciationStep runs them.
TEST_F(AnnunciationTest, LocalizerAndGlideslopeAnnunciators) {
    const struct {
        const char* what;
        int loc, gs, approach, glideslope, heading, altitude, signal, gs_signal;
        double radial_error, gs_error;
        Strings effects;
    } cases[] = {
        {"approach engaged, both beams held", 0, 0, 1, 1, 0, 0, 1, 1, 1, 0.1,
         {"C 2 (>L:AP_LOCALIZER_MODE, enum)", "C 2 (>L:AP_GLIDESLOPE_MODE, enum)"}},
        {"approach engaged, glideslope at 0.12", 0, 0, 1, 1, 0, 0, 1, 1, 1, -0.12,
         {"C 2 (>L:AP_LOCALIZER_MODE, enum)", "C 1 (>L:AP_GLIDESLOPE_MODE, enum)"}},
        {"localizer captured regardless of the source", 1, 1, 1, 1, 0, 1, 1, 1, 1, 0,
         {"C 2 (>L:AP_LOCALIZER_MODE, enum)"}},
        {"glideslope captured, altitude hold engaged", 2, 2, 1, 1, 0, 1, 1, 1, 1, 0,
         {"C 1 (>L:AP_GLIDESLOPE_MODE, enum)"}},
        {"glideslope captured, glideslope signal lost", 2, 2, 1, 1, 0, 0, 1, 0, 1, 0,
         {"C 1 (>L:AP_GLIDESLOPE_MODE, enum)"}},
        {"armed glideslope without its signal", 2, 1, 1, 1, 0, 0, 1, 0, 1, 0, {}},
        {"localizer captured, heading hold engaged", 2, 2, 1, 1, 1, 0, 1, 1, 1, 0,
         {"C 1 (>L:AP_LOCALIZER_MODE, enum)"}},
        {"approach off", 2, 2, 0, 0, 0, 0, 1, 1, 1, 0,
         {"C 0 (>L:AP_LOCALIZER_MODE, enum)", "C 0 (>L:AP_GLIDESLOPE_MODE, enum)"}},
    };
    for (const auto& c : cases) {
        Modes(0, c.loc, c.gs);
        Holds(0, c.approach, c.glideslope, c.heading, c.altitude);
        ApNavSource = 3;
        Receiver(c.signal, c.gs_signal, c.radial_error, c.gs_error);
        EXPECT_EQ(Step(), c.effects) << c.what;
    }
}

TEST_F(AnnunciationTest, ReadsTheAutopilotsReceiverAndSeesAChangeOfReceiverAsARetune) {
    Modes(2, 0, 0);
    Holds(1, 0, 0, 0, 0);
    Mark();
    AnnunciationStep(ap, tick);
    // Only these five reads go through the calculator; signals, the frequency and the holds are
    // read as tokens.
    EXPECT_EQ(Calcs(), (Strings{"(L:AP_VOR_MODE, enum)", "(L:AP_LOCALIZER_MODE, enum)",
                                "(L:AP_GLIDESLOPE_MODE, enum)", "(A:NAV RADIAL ERROR:1,degrees)",
                                "(A:NAV GLIDE SLOPE ERROR:1,degrees)"}));
    EXPECT_EQ(tick.VorMode, 2);

    // The autopilot changes to receiver 2, which has a valid signal and the radial.
    tick.UseNav2 = 1;
    // Receiver 2's frequency token already differs from the stored kFrequency1, so this step sees
    // a retune and demotes the captured VOR to armed.
    Token(kTokenNav2Signal, 1);
    Avar("NAV RADIAL ERROR", 2, "degrees", 1.0);
    // The step must look up receiver 2's frequency token exactly once, through the Refresh before
    // VarInt.
    const std::uint64_t lookups = host->lookup_count(kTokenNav2Frequency);
    Mark();
    AnnunciationStep(ap, tick);
    EXPECT_EQ(host->lookup_count(kTokenNav2Frequency), lookups + 1);
    EXPECT_EQ(Effects(), (Strings{"C 1 (>L:AP_VOR_MODE, enum)"}));
    EXPECT_EQ(ap.LastNavFrequency, kFrequency2);
    const Strings calcs = Calcs();
    EXPECT_EQ(calcs.at(3), "(A:NAV RADIAL ERROR:2,degrees)");
    EXPECT_EQ(calcs.at(4), "(A:NAV GLIDE SLOPE ERROR:2,degrees)");
    // Recaptured in the next tick.
    Mark();
    // There is no retune now and 1.0 is below 5.05, so the VOR recaptures.
    AnnunciationStep(ap, tick);
    EXPECT_EQ(Effects(), (Strings{"C 2 (>L:AP_VOR_MODE, enum)"}));
}

// A default AutopilotState has LastNavFrequency 0, unlike receiver 1's token, so the first step
// after loading demotes a captured VOR.
TEST_F(AnnunciationTest, TheFirstRunAfterLoadingSeesARetune) {
    AutopilotState fresh;
    Modes(2, 0, 0);
    Holds(1, 0, 0, 0, 0);
    Mark();
    AnnunciationStep(fresh, tick);
    EXPECT_EQ(Effects(), (Strings{"C 1 (>L:AP_VOR_MODE, enum)"}));
}

}  // namespace
}  // namespace qz730::testing
