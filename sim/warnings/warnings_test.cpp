// Warnings for likely typos: each said once per name, with the script line, on the warning stream and in the
// event log; none for the modules' own names; --strict turns them into a failed run.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/wait.h>

#include "sim/testing/fixture.h"
#include "sim/warnings/warnings.h"

namespace sim {
namespace {

class WarningsTest : public testing::HostTest {
protected:
    // The host only exists after the base SetUp, and SetUp runs again for each case, so the buffer
    // is cleared and attached to each new host.
    void SetUp() override {
        HostTest::SetUp();
        said.str("");
        host->warnings().set_stream(&said);
    }
    // Counts the event log's lines whose JSON type field is "warning".
    std::size_t log_warnings() const {
        std::size_t n = 0;
        for (const auto& line : host->log().lines()) n += line.find("\"type\":\"warning\"") != std::string::npos;
        return n;
    }
    std::ostringstream said;
};

TEST_F(WarningsTest, EachLikelyTypoIsSaidOnceWithItsLine) {
    struct Case {
        std::string script;
        const char* warning;  // the start of what is said
    } cases[] = {
        {"avar \"PLANE LATTITUDE\" 47",
         "test:1: warning: unknown aircraft variable \"PLANE LATTITUDE\" (did you mean \"PLANE LATITUDE\"?): the host keeps it as "
         "it is written and reads 0 until then"},
        {"calc \"1 (>K:AP_MASTR)\"", "test:1: warning: unknown key event \"AP_MASTR\" (did you mean \"AP_MASTER\"?): sending it does nothing"},
        {"calc \"(A:NAV OBS:3, degrees)\"", "test:1: warning: unknown aircraft variable \"NAV OBS:3\" (did you mean \"NAV OBS:1\"?)"},
        {"calc \"1 (>A:FUEL TOTAL QUANTITY, number)\"", "test:1: warning: unknown aircraft variable \"FUEL TOTAL QUANTITY\": the host"},
        {"calc \"(A:PLANE ALTITUDE, feets)\"", "test:1: warning: unknown unit \"feets\" (did you mean \"feet\"?): the value is taken as a plain number"},
        {"calc \"(L:DH HEIGHT, furlongs)\"", "test:1: warning: unknown unit \"furlongs\": the value is taken as a plain number"},
        {"expect avar \"PLANE ALTITUDE\" 0 fathoms", "test:1: warning: unknown unit \"fathoms\""},
        {"load qz730sys\ninstall qz730sys hsi \"3\"", "test:2: warning: the hsi gauge takes \"1\" (captain) or \"2\" (first officer), not \"3\""},
        {"load qz730sys\ninstall qz730sys gpws \"1\"", "test:2: warning: the gpws gauge takes no parameters, not \"1\""},
        {"load lvarsound\ninstall lvarsound kvt_xml_sound2 \"" + std::string(144, 'x') + "\"",
         "test:2: warning: the kvt_xml_sound2 gauge takes the path of its INI file, at most 143 characters"},
        {"load qz730sys\ninstall qz730sys ins\nrun 1",
         "test:3: warning: ins#1 is installed without an hsi gauge: nothing runs the module's systems timer, so it does nothing "
         "(install qz730sys hsi \"1\" first)"},
        {"load qz730sys\ninstall qz730sys hsi \"1\"\ninstall qz730sys wiperswitch\nrelease wiperswitch",
         "test:4: warning: release wiperswitch#1 with no press before it: the button was not down"},
    };
    // Each case gets a new host and folder, so the once-per-key memory and the count start from
    // zero. rfind at position 0 tests that the output starts with the expected text. The "test:N"
    // origin comes from run_script's name "test" and the script line.
    for (const auto& c : cases) {
        // TearDown first, because the fixture's own SetUp has already run before the test body.
        TearDown();
        SetUp();
        const auto failures = run_script(c.script);
        EXPECT_TRUE(failures.empty()) << c.script;
        const std::string out = said.str();
        EXPECT_EQ(out.rfind(c.warning, 0), 0u) << c.script << "\nsaid: " << out;
        EXPECT_EQ(host->warnings().count(), 1u) << c.script << "\nsaid: " << out;
        EXPECT_EQ(log_warnings(), 1u) << c.script;
    }
}

TEST_F(WarningsTest, OncePerNameHoweverOftenAndHoweverSpelt) {
    // Three spellings of one variable, two cases of one event and two cases of one unit: the fold
    // makes them three warnings in all.
    run_script("avar \"PLANE LATTITUDE\" 47\navar \"plane   lattitude\" 48\nexpect avar \"Plane Lattitude\" 48\n"
               "calc \"1 (>K:AP_MASTR) 1 (>K:ap_mastr)\"\ncalc \"1 (>K:AP_MASTR)\"\n"
               "calc \"(A:PLANE ALTITUDE, FEETS) (A:AIRSPEED INDICATED, feets)\"");
    EXPECT_EQ(host->warnings().count(), 3u) << said.str();
    EXPECT_EQ(log_warnings(), 3u);
    // Still as before: the unknown variable holds what was written, the unknown event does nothing.
    EXPECT_EQ(host->aircraft().get("PLANE LATTITUDE"), 48.0);
}

// The modules' own calculator strings, gauges and parameters are all known: a cockpit with every gauge,
// flown for a while through the host's aircraft, says nothing.
TEST_F(WarningsTest, TheModulesOwnNamesAreKnown) {
    // Installs every gauge of both modules and flies for a while. The release at the end has no
    // press before it and is the one expected warning.
    const auto failures = run_script(R"(load qz730sys
load lvarsound
install qz730sys hsi "1"
install qz730sys hsi "2"
install qz730sys gpws
install qz730sys radar_controls
install qz730sys radar
install qz730sys msu
install qz730sys ins
install qz730sys wiper
install qz730sys wiperswitch
install lvarsound kvt_xml_sound2
aircraft at 47.43 -122.31 0 360 0
aircraft on
avar "GENERAL ENG THROTTLE LEVER POSITION" 100 percent
lvar AUTOPILOT_SELECT 2
lvar AUTOLAND_MODE 1
run 40 s
click wiperswitch 94 57
release wiperswitch
run 2 s
)");
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(host->warnings().count(), 1u) << said.str();  // only the release with no press
    EXPECT_NE(said.str().find("release wiperswitch#1"), std::string::npos) << said.str();
}

// Calculator code from outside (an INI file) may name endless distinct events: what is remembered stays
// bounded, and the rest are only counted.
TEST(WarningsBound, EndlessNamesAreCountedNotKept) {
    // A bare event log with no host: Warnings is exercised on its own.
    EventLog log([] { return 0.0; });
    Warnings warnings(log);
    std::ostringstream said;
    warnings.set_stream(&said);
    // 1500 distinct event names: every one is counted, but only 1000 warning lines and one notice
    // are printed, so 1001 lines.
    const std::size_t n = Warnings::kMaxSaid + 500;
    for (std::size_t i = 0; i < n; ++i) warnings.check_event("NO_SUCH_EVENT_" + std::to_string(i));
    EXPECT_EQ(warnings.count(), n);
    std::size_t lines = 0;
    for (char c : said.str()) lines += c == '\n';
    EXPECT_EQ(lines, Warnings::kMaxSaid + 1);
    EXPECT_NE(said.str().find("warning: more than 1000 warnings: the rest are only counted"), std::string::npos);
}

TEST(KnownNames, SuggestsOnlyWhatIsClose) {
    const std::set<std::string, std::less<>> known{"PLANE LATITUDE", "PLANE LONGITUDE", "AP_MASTER"};
    // Each of the first three is one letter off, within the allowance of 3 that a name of 8
    // letters or more gets. "FUEL" (allowance 1) and "" have nothing that close.
    EXPECT_EQ(closest("PLANE LATTITUDE", known), "PLANE LATITUDE");
    EXPECT_EQ(closest("plane longitud", known), "PLANE LONGITUDE");
    EXPECT_EQ(closest("AP_MASTR", known), "AP_MASTER");
    EXPECT_EQ(closest("FUEL", known), "");
    EXPECT_EQ(closest("", known), "");
    EXPECT_TRUE(is_known_variable("NAV OBS:1"));
    EXPECT_TRUE(is_known_variable("YOKE X INIDICATOR"));  // the simulator's own spelling
    EXPECT_FALSE(is_known_variable("NAV OBS"));
}

// The host program: warnings on standard error with their place; --strict makes them fail the run.
TEST_F(WarningsTest, StrictMakesAWarningAFailure) {
    // Runs the built program in a child process; the working folder is inherited, so the run.jsonl
    // log is written into workdir.
    const std::string program = std::string(QZ730_BINARY_DIR) + "/bin/qz730sim";
    write_file("typo.scn", "lvar A 1\navar \"PLANE LATTITUDE\" 47\nexpect lvar A 1\n");
    write_file("clean.scn", "lvar A 1\nexpect lvar A 1\n");
    auto run = [&](const std::string& args, std::string* output) {
        // 2>&1 sends the warnings on standard error into the captured output.
        const std::string command = program + " --modules " + std::string(QZ730_MODULE_DIR) + " --log run.jsonl " + args + " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        std::array<char, 512> buffer{};
        output->clear();
        while (fgets(buffer.data(), buffer.size(), pipe) != nullptr) *output += buffer.data();
        const int status = pclose(pipe);
        // A child stopped by a signal gives -1, which matches no expected exit code.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    std::string out;
    // Without --strict, a warning leaves the exit status at 0.
    EXPECT_EQ(run("typo.scn", &out), 0) << out;
    EXPECT_NE(out.find("typo.scn:2: warning: unknown aircraft variable \"PLANE LATTITUDE\""), std::string::npos) << out;
    EXPECT_NE(out.find("qz730sim: 1 scenario run, 0 expectations failed, 1 warning\n"), std::string::npos) << out;
    // One warning in one of the two scenarios is enough for --strict to fail the whole run.
    EXPECT_EQ(run("--strict typo.scn clean.scn", &out), 1) << out;
    EXPECT_NE(out.find("qz730sim: 2 scenarios run, 0 expectations failed, 1 warning (failures under --strict)"), std::string::npos) << out;
    std::stringstream log;
    log << std::ifstream(workdir / "run.jsonl").rdbuf();
    EXPECT_NE(log.str().find("\"type\":\"warning\",\"message\":\"unknown aircraft variable \\\"PLANE LATTITUDE\\\""), std::string::npos)
        << log.str();
    EXPECT_EQ(run("--strict clean.scn", &out), 0) << out;
    // -i reads the scenario from standard input, and that input's origin is "stdin". Empty input
    // has no warning, so it passes even under --strict.
    EXPECT_EQ(run("--strict -i </dev/null", &out), 0) << out;
    write_file("stdin.txt", "avar \"PLANE LATTITUDE\" 47\n");
    EXPECT_EQ(run("--strict -i <stdin.txt", &out), 1) << out;
    EXPECT_NE(out.find("stdin:1: warning: unknown aircraft variable"), std::string::npos) << out;
}

}  // namespace
}  // namespace sim
