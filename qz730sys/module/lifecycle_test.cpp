// The hsi gauge callback as the module's lifecycle, through the real host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "platform/platform.h"
#include "qz730sys/module/module_state.h"
#include "sim/testing/fixture.h"

namespace qz730 {
namespace {

// Each test starts from the module loaded into the host fixture, so the gauge table is available
// before any gauge is installed.
class LifecycleTest : public sim::testing::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        load("qz730sys");
    }
    // Counts log lines whose JSON type field is exactly the given type and that also contain the
    // detail; the default empty detail matches every such line, because find of an empty string
    // returns 0.
    int count(std::string_view type, std::string_view detail = "") const {
        return static_cast<int>(std::count_if(host->log().lines().begin(), host->log().lines().end(), [&](const std::string& line) {
            return line.find("\"type\":\"" + std::string(type) + "\"") != std::string::npos &&
                   line.find(detail) != std::string::npos;
        }));
    }
    // The window class and timer id are the module's kMainWindowClass and kSystemsTimerId, so this
    // shows whether Connect's timer is set and Disconnect has not yet stopped it.
    bool timer_running() const { return platform::timer_exists(platform::find_window("FS2KMAIN"), 60); }
};

// ConnectCount goes 0 to 1 on the first install, which runs Connect, then 1 to 2, which only
// counts; removal takes it 2 to 1, which keeps everything, then 1 to 0, which runs Disconnect.
TEST_F(LifecycleTest, TwoHsiInstancesSetUpOnceAndTearDownOnce) {
    auto& captain = host->install_gauge("qz730sys", "hsi", "1");
    EXPECT_TRUE(timer_running());
    EXPECT_EQ(count("timer_start"), 1);
    EXPECT_EQ(count("fsuipc", "open"), 1);
    auto& first_officer = host->install_gauge("qz730sys", "hsi", "2");
    EXPECT_EQ(count("timer_start"), 1) << "the second connect only counts";
    EXPECT_EQ(count("fsuipc", "open"), 1);

    host->run_ticks(10);
    host->remove_gauge(captain);
    EXPECT_TRUE(timer_running()) << "the first disconnect only counts";
    EXPECT_EQ(count("fsuipc", "close"), 0);
    host->remove_gauge(first_officer);
    EXPECT_FALSE(timer_running());
    EXPECT_EQ(count("timer_stop"), 1);
    EXPECT_EQ(count("fsuipc", "close"), 1);
}

// The count is signed and setup runs only when a connect finds it at 0, so an extra disconnect
// takes it to -1 and costs one connect: -1 to 0 does nothing and 0 to 1 sets up.
TEST_F(LifecycleTest, DisconnectBeforeAnyConnectLeavesTheModuleDownForOneConnect) {
    auto& hsi = host->install_gauge("qz730sys", "hsi", "1", false);
    // Take the module back down, then send one more disconnect than there were connects.
    host->send_service(hsi, panel::kServiceDisconnect);
    ASSERT_FALSE(timer_running());
    host->send_service(hsi, panel::kServiceDisconnect);  // count -1: nothing to tear down
    EXPECT_EQ(count("timer_stop"), 1);
    host->send_service(hsi, panel::kServiceConnect);     // back to 0: nothing set up
    EXPECT_FALSE(timer_running());
    EXPECT_EQ(count("timer_start"), 1);
    host->send_service(hsi, panel::kServiceConnect);     // 0 -> 1: set up
    EXPECT_TRUE(timer_running());
    EXPECT_EQ(count("timer_start"), 2);
}

// Connect opens FSUIPC only while FsuipcLinked is 0, and Disconnect always clears it, so a failed
// open is tried again at the next first connect, while the timer is set either way.
TEST_F(LifecycleTest, FsuipcOpenIsRetriedAtTheNextFirstConnect) {
    host->set_fsuipc_present(false);
    auto& hsi = host->install_gauge("qz730sys", "hsi", "1");
    EXPECT_EQ(count("fsuipc", "open"), 0);
    EXPECT_TRUE(timer_running()) << "the other steps run whatever the outcome";
    host->remove_gauge(hsi);
    host->set_fsuipc_present(true);
    host->install_gauge("qz730sys", "hsi", "1");
    EXPECT_EQ(count("fsuipc", "open"), 1);
}

// The pre-install service copies the autopilot altitude and heading into their panel variables and
// sets the decision height to 200, before any frame runs.
TEST_F(LifecycleTest, PreInstallWritesThePanelVariables) {
    host->aircraft().set("AUTOPILOT ALTITUDE LOCK VAR", 0, "feet", 31000);
    host->aircraft().set("AUTOPILOT HEADING LOCK DIR", 0, "degrees", 123);
    host->install_gauge("qz730sys", "hsi", "1");
    EXPECT_EQ(host->lvar("ALTITUDE_SETTING"), 31000);
    EXPECT_EQ(host->lvar("HEADING_BUG"), 123);
    EXPECT_EQ(host->lvar("DH HEIGHT"), 200);
}

TEST_F(LifecycleTest, HeadingBugFollowsTheAutopilotHeading) {
    host->install_gauge("qz730sys", "hsi", "1");
    // A first frame lets PreUpdate bring the bug onto the autopilot heading, so the count taken
    // next starts from a settled state.
    host->frame();
    const std::string follow = "(A:Autopilot heading lock dir, degrees) (>L:HEADING_BUG, number)";
    auto runs_of_follow = [&] {
        return std::count_if(host->log().lines().begin(), host->log().lines().end(),
                             [&](const std::string& l) { return l.find(follow) != std::string::npos; });
    };
    // Equal: no calculator code for the bug.
    const auto before = runs_of_follow();
    // PreUpdate runs the follow code only when the bug differs from token 107 and the INS coupling
    // is 0, so a frame with them equal adds no log line.
    host->frame();
    EXPECT_EQ(runs_of_follow(), before);
    // The crew turns the autopilot heading: the bug follows at the next frame.
    host->aircraft().set("AUTOPILOT HEADING LOCK DIR", 0, "degrees", 45);
    host->frame();
    EXPECT_EQ(runs_of_follow(), before + 1);
    EXPECT_EQ(host->lvar("HEADING_BUG"), 45);
    // A bug moved on the panel is put back on the autopilot heading.
    host->set_lvar("HEADING_BUG", 90);
    host->frame();
    EXPECT_EQ(host->lvar("HEADING_BUG"), 45);
}

// A fresh gauge is installed for each case, so each removal takes ConnectCount from 1 to 0 and
// runs PostKill, which sends only these events.
TEST_F(LifecycleTest, PostKillDisarmsTheAutothrottleOnlyWithoutSpeedHold) {
    struct Case {
        double armed, speed_hold;
        bool disarm;
    } cases[] = {{1, 0, true}, {1, 1, false}, {0, 0, false}, {0, 1, false}};
    for (const auto& c : cases) {
        auto& hsi = host->install_gauge("qz730sys", "hsi", "1");
        host->aircraft().set("AUTOPILOT THROTTLE ARM", c.armed);
        host->aircraft().set("AUTOPILOT AIRSPEED HOLD", c.speed_hold);
        host->set_lvar("ALTITUDE_SETTING", 7000);
        const std::size_t before = host->sent_events().size();
        host->remove_gauge(hsi);
        std::vector<std::pair<std::uint32_t, std::int32_t>> sent;
        for (std::size_t i = before; i < host->sent_events().size(); ++i) sent.emplace_back(host->sent_events()[i].id, host->sent_events()[i].value);
        std::vector<std::pair<std::uint32_t, std::int32_t>> want;
        // 65860 is kAutothrottleArmEvent (0x10144), sent with 0 only when the autothrottle is
        // armed and airspeed hold is off.
        if (c.disarm) want.emplace_back(65860, 0);
        // Always sent last, carrying the ALTITUDE_SETTING value of 7000.
        want.emplace_back(66124, 7000);
        EXPECT_EQ(sent, want) << "armed " << c.armed << " speed hold " << c.speed_hold;
    }
}

// Opening adds a side to the mask, for example 1 with the first officer gives 3; closing gives the
// other side only from 3 and gives 0 from any other value, even from the closing side alone.
TEST(PanelSides, EveryTransition) {
    // {from, open?, first officer?, to}
    struct Case {
        std::uint32_t from;
        bool open, first_officer;
        std::uint32_t to;
    } cases[] = {
        {0, true, false, 1}, {1, true, false, 1}, {2, true, false, 3}, {3, true, false, 1},
        {0, true, true, 2},  {1, true, true, 3},  {2, true, true, 2},  {3, true, true, 2},
        {0, false, false, 0}, {1, false, false, 0}, {2, false, false, 0}, {3, false, false, 2},
        {0, false, true, 0},  {1, false, true, 0},  {2, false, true, 0},  {3, false, true, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PanelSidesAfter(c.from, c.open, c.first_officer), c.to)
            << "from " << c.from << (c.open ? " open " : " close ") << (c.first_officer ? "first officer" : "captain");
    }
}

TEST(PanelSides, SideFromTheParametersString) {
    struct Case {
        const char* parameters;
        bool first_officer;
    } cases[] = {{"1", false}, {"2", true}, {"3", true}, {"0", false}, {"", false}, {"abc", false}, {nullptr, false}, {"-4", false}, {" 2", true},
                 // the value as written, however large: not wrapped into 32 bits
                 {"4294967297", true}, {"99999999999999999999", true}, {"-4294967294", false},
                 // white space, signs and leading zeros as the C library reads them
                 {"\t\n\v\f\r 2", true}, {" \t1", false}, {"   ", false}, {"+2", true}, {"+1", false}, {"+-2", false}, {"-+2", false},
                 {"+", false}, {"-", false}, {"-0", false}, {"-2", false}, {"0002", true}, {"0001", false}, {"00010", true},
                 {"000", false}, {" +10", true}, {"2abc", true}, {"1e5", false}, {"1.9", false}, {"12", true}, {"10", true},
                 {"0x10", false}, {"\xA0" "2", false}, {"2 ", true}, {"1 2", false}, {"-99999999999999999999", false}};
    for (const auto& c : cases) {
        const char* shown = c.parameters ? c.parameters : "(null)";
        EXPECT_EQ(IsFirstOfficerSide(c.parameters), c.first_officer) << shown;
        // The same side as the value the C library reads from the string.
        if (c.parameters != nullptr) {
            // For inputs past 64 bits strtoll saturates to LLONG_MAX or LLONG_MIN, which still
            // land on the same side of 2, so the check holds for every case here.
            EXPECT_EQ(IsFirstOfficerSide(c.parameters), std::strtoll(c.parameters, nullptr, 10) >= 2) << shown;
        }
    }
}

}  // namespace
}  // namespace qz730
