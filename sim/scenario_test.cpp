// The scenario reader: clear errors with file:line for bad scripts, failed expectations collected with
// their place, and the host program's exit status.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

#include "sim/testing/fixture.h"

namespace sim {
namespace {

using testing::HostTest;

class ScenarioTest : public HostTest {
protected:
    // Returns the ScenarioError message, or an empty string when the script runs to its end;
    // failed expectations are collected rather than thrown, so they also give "", and any other
    // exception type leaves the test.
    std::string error_of(const std::string& script) {
        try {
            run_script(script);
        } catch (const ScenarioError& e) {
            return e.what();
        }
        return "";
    }
};

// Each script must stop with a ScenarioError whose message starts with the given text, naming the
// line where the bad command sits; comment and blank lines still count toward that line number.
TEST_F(ScenarioTest, BadScriptsStopWithPlaceAndReason) {
    // Only a prefix is given where the message goes on with variable detail, such as the list of
    // folders after "not found in ".
    struct Case {
        const char* script;
        const char* error;
    } cases[] = {
        {"frobnicate", "test:1: unknown command 'frobnicate'"},
        {"\n# comment\n  lvar X abc", "test:3: bad number 'abc'"},
        {"load nosuchmodule", "test:1: module 'nosuchmodule' not found in "},
        {"install qz730sys hsi", "test:1: module not loaded: qz730sys"},
        {"expect", "test:1: 'expect' needs what to check"},
        {"expect sunshine", "test:1: unknown expectation 'expect sunshine'"},
        {"expect lvar X", "test:1: usage: expect lvar NAME VALUE [TOLERANCE]"},
        {"run -1", "test:1: run needs a count of 0 or more"},
        {"run 2.9", "test:1: run counts whole ticks, got '2.9'"},
        {"run 2.5 ms", "test:1: run counts whole ms, got '2.5'"},
        {"run 1e9 s", "test:1: run asks for at most 100 hours (360000 s) of simulated time at a time, got 1e9 s"},
        {"run 360001 s", "test:1: run asks for at most 100 hours"},
        {"run 6545455 ticks", "test:1: run asks for at most 100 hours"},
        {"run 1e12 ms", "test:1: run asks for at most 100 hours"},
        {"run 5 fortnights", "test:1: unknown unit 'fortnights'"},
        {"lvar \"unclosed 1", "test:1: unclosed quotation mark"},
        {"press nosuch 1 2", "test:1: no gauge 'nosuch' is installed"},
        {"calc \"1 if{\"", "test:1: calculator: block opened with 'if{' or 'els{' is never closed"},
        {"token 9999 1", "test:1: unknown token 9999"},
        {"avar \"X\" 1 parsecs", "test:1: unknown unit 'parsecs'"},
        {"load qz730sys\ninstall qz730sys nosuch", "test:2: module qz730sys has no gauge 'nosuch' (it has: hsi, gpws, radar_controls, radar, msu, ins, wiper, wiperswitch)"},
        {"load qz730sys\nload qz730sys", "test:2: module already loaded: qz730sys"},
        {"globals 0x2000 1", "test:1: offset beyond the GLOBAL.DLL block"},
        {"fsuipc 0xFFFE 4 1", "test:1: offset beyond the FSUIPC space"},
        {"timeofday 7", "test:1: time of day is 0 (dawn), 1 (day), 2 (dusk) or 3 (night)"},
        // Numbers beyond what their argument can hold are refused, never wrapped.
        {"token 4294967369 1000", "test:1: unknown token 4294967369"},
        {"token -4294967223 1000", "test:1: unknown token -4294967223"},
        {"expect token 4294967369 0", "test:1: unknown token 4294967369"},
        {"globals 0x10 4294967296", "test:1: a 32-bit word from -2147483648 to 4294967295, got '4294967296'"},
        {"fsuipc 0x10 1 256", "test:1: a value of 1 bytes from -128 to 255, got '256'"},
        {"fsuipc 0x10 2 -32769", "test:1: a value of 2 bytes from -32768 to 65535, got '-32769'"},
        {"fsuipc answer 4294967296", "test:1: the answer from -2147483648 to 4294967295"},
        {"load qz730sys\ninstall qz730sys hsi \"1\"\nservice hsi 4294967296", "test:3: a service id from 0 to 4294967295"},
        {"load qz730sys\ninstall qz730sys hsi \"1\"\npress hsi 4294967306 10", "test:3: a pixel coordinate from -2147483648 to 2147483647"},
        {"load blink\ninstall blink blink\nexpect flags blink 0 -1", "test:3: element flags from 0 to 4294967295"},
        {"load blink\ninstall blink blink\nexpect hidden blink 4294967296", "test:3: blink#1 has elements 0 to 1"},
        {"expect key 65580 2147483648", "test:1: a key event value from -2147483648 to 2147483647"},
        {"expect timer FS2KMAIN -1 running", "test:1: a timer id from 0 to 4294967295"},
        {"print log -5", "test:1: a line count from 0 to 4294967295"},
    };
    // Each case gets a fresh host, so a module loaded by one case (qz730sys) cannot make a later
    // "load qz730sys" fail as already loaded.
    for (const auto& c : cases) {
        // Resetting first destroys the old host before the new one is built, so the two never
        // exist at once.
        host.reset();
        host = std::make_unique<Host>();
        const std::string error = error_of(c.script);
        // Comparing only the first size-of-expected characters lets the expectation be a prefix;
        // an empty or shorter error is compared whole and so fails, reporting the script.
        EXPECT_EQ(error.substr(0, std::string(c.error).size()), c.error) << c.script;
    }
}

// What a host variable can hold, not-a-number and the infinities included, and a press beside every area.
TEST_F(ScenarioTest, ValuesBeyondNumbersAndPressesAnywhere) {
    // The hsi gauge is installed with parameter "1" so that "hsi#1" below names an instance to
    // press.
    load("qz730sys");
    host->install_gauge("qz730sys", "hsi", "1");
    // nan, inf and -inf go through the value parser, which accepts them for tokens, L: variables
    // and aircraft variables with a unit; "-0" must keep its sign.
    run_script("token 81 nan\nlvar X inf\navar \"AIRSPEED TRUE\" -inf knots\nlvar Y -0");
    EXPECT_TRUE(std::isnan(*host->aircraft().token_value(81)));
    EXPECT_EQ(host->lvar("X"), INFINITY);
    EXPECT_EQ(host->aircraft().get("AIRSPEED TRUE", 0, "knots"), -INFINITY);
    // -0 compares equal to 0, so only signbit shows the sign survived.
    EXPECT_TRUE(std::signbit(host->lvar("Y")));
    // At -5,-5 the press lies outside every area; "anywhere" lets it through, and without that
    // word the same press is a script error.
    EXPECT_NO_THROW(run_script("press hsi#1 -5 -5 anywhere\nrelease hsi#1"));
    EXPECT_NE(error_of("press hsi#1 -5 -5"), "");
    EXPECT_EQ(error_of("press hsi#1 -5 -5 somewhere"), "test:1: press takes 'anywhere' after the pixel, got 'somewhere'");
    // Run counts use the plain number parser, which refuses nan, so "run nan" is a bad number and
    // not a value.
    EXPECT_EQ(error_of("run nan"), "test:1: bad number 'nan'") << "counts stay numbers";
}

TEST_F(ScenarioTest, FailedExpectationsAreCollectedWithTheirPlace) {
    const auto failures = run_script(
        "lvar SPEED 250\n"
        "expect lvar SPEED 250\n"
        "expect lvar SPEED 251\n"
        "expect lvar NEVER 0\n"
        "calc \"3 (>K:AP_NAV_SELECT_SET)\"\n"
        "expect key AP_NAV_SELECT_SET 3\n"
        "expect key 66502 2\n"
        "mark\n"
        "expect no-key 66502\n");
    // ASSERT stops the test on a wrong count, so the indexing below never reads past the end.
    ASSERT_EQ(failures.size(), 3u);
    EXPECT_EQ(failures[0].where, "test:3");
    EXPECT_EQ(failures[0].message, "L:SPEED is 250, expected 251");
    EXPECT_EQ(failures[1].where, "test:4");
    // An L: variable never set reports "never written" instead of comparing its value.
    EXPECT_EQ(failures[1].message, "L:NEVER was never written (expected 0)");
    // Only the place is checked for the key failure; its wording is not pinned here.
    EXPECT_EQ(failures[2].where, "test:7");
}

TEST_F(ScenarioTest, WordsAndNumbers) {
    std::string error;
    // Runs of spaces and tabs separate words alike, and an unquoted # ends the line.
    EXPECT_EQ(ScenarioRunner::split("press  ins#1 10\t20 # a comment", &error),
              (std::vector<std::string>{"press", "ins#1", "10", "20"}));
    // Inside quotes \" yields a literal quote and # is ordinary text, so the last word keeps both.
    EXPECT_EQ(ScenarioRunner::split(R"(expect string ins#1 3 "N 4\"7 # not a comment")", &error),
              (std::vector<std::string>{"expect", "string", "ins#1", "3", "N 4\"7 # not a comment"}));
    double v = 0;
    EXPECT_TRUE(parse_script_number("0x10", &v));
    EXPECT_EQ(v, 16);
    EXPECT_TRUE(parse_script_number("-2.5", &v));
    EXPECT_EQ(v, -2.5);
    // Unlike Args::value, parse_script_number refuses nan and inf, and it refuses a bare "0x",
    // trailing letters, a second decimal point and a doubled sign.
    for (const char* bad : {"", "abc", "1.2.3", "0x", "12abc", "nan", "inf", "--1"}) EXPECT_FALSE(parse_script_number(bad, &v)) << bad;
}

TEST_F(ScenarioTest, PrintShowsElementsAndWhereToClick) {
    ScenarioOptions options;
    options.module_dirs = {std::string(QZ730_MODULE_DIR)};
    // A runner of its own, not run_script, so its print output can be redirected and captured.
    ScenarioRunner runner(*host, options);
    std::ostringstream out;
    // Everything "print" writes goes to this stream instead of standard output.
    runner.set_output(&out);
    // run_text throws ScenarioError for a bad script, which would end this test as an uncaught
    // exception.
    runner.run_text("load qz730sys\ninstall qz730sys hsi \"1\"\ninstall qz730sys msu\nlvar PED_LITE 1\nrun 1\n"
                    "print gauge msu\nprint areas msu\nprint lvars\nprint gauges\n",
                    "test");
    const std::string text = out.str();
    // Each wanted line is looked for anywhere in the output, so the order and any other lines
    // printed do not matter.
    for (const char* want : {"  1 icon bitmap 27136 at 22,1 flags 0x00000003 value 3", "      3 static bitmap 26880 at 0,0 flags 0x00004003\n",
                             "  parent 22,1 120x80 (centre 82,41) \"INS MSU Mode Selector\"",
                             "    area 282,0 36x36 (centre 300,18) flags 0x20000000 cursor 5", "L:PED_LITE = 1",
                             "msu#1  module qz730sys, parameters \"\", panel open, 4 elements"}) {
        EXPECT_NE(text.find(want), std::string::npos) << want << "\nin:\n" << text;
    }
}

TEST_F(ScenarioTest, AScenariosOwnFilesAreCopiedFromBesideIt) {
    write_file("scn/cabin.ini", "[Config]\nLvar=cabin\n");
    ScenarioOptions options;
    // Script paths start at scn/, while the copies land under the working folder.
    options.base_dir = (workdir / "scn").string();
    ScenarioRunner runner(*host, options);
    // With one word the file keeps its name; with two the second is the destination, whose conf/
    // folder is created by the copy.
    runner.run_text("copy cabin.ini\ncopy cabin.ini conf/other.ini\n", "test");
    EXPECT_TRUE(std::filesystem::is_regular_file(workdir / "cabin.ini"));
    EXPECT_TRUE(std::filesystem::is_regular_file(workdir / "conf" / "other.ini"));
    try {
        runner.run_text("copy missing.ini", "test");
        ADD_FAILURE() << "a missing file was copied";
    } catch (const ScenarioError& e) {
        // The message names the source path resolved against base_dir; find is used since text may
        // follow it.
        EXPECT_NE(std::string(e.what()).find("test:1: cannot copy " + (workdir / "scn" / "missing.ini").string()), std::string::npos) << e.what();
    }
}

// The host program: 0 when every expectation holds, 1 when one fails, 2 for a bad script or command line.
TEST_F(ScenarioTest, HostProgramExitStatus) {
    // Runs the built host program as a separate process, with stderr merged into what is read
    // back.
    const std::string program = std::string(QZ730_BINARY_DIR) + "/bin/qz730sim";
    auto run = [&](const std::string& args, std::string* output) {
        const std::string command = program + " --modules " + std::string(QZ730_MODULE_DIR) + " " + args + " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        std::array<char, 512> buffer{};
        output->clear();
        while (fgets(buffer.data(), buffer.size(), pipe) != nullptr) *output += buffer.data();
        const int status = pclose(pipe);
        // A program ended by a signal has no exit status and yields -1, which never matches 0, 1
        // or 2.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    write_file("good.scn", "load qz730sys\ninstall qz730sys hsi \"1\"\nrun 3\nexpect lvar \"DH HEIGHT\" 200\n");
    write_file("failing.scn", "lvar A 1\nexpect lvar A 2\n");
    write_file("bad.scn", "lvar A\n");
    std::string out;
    EXPECT_EQ(run("good.scn", &out), 0) << out;
    // A failed expectation gives 1 and prints its file:line with the message.
    EXPECT_EQ(run("failing.scn", &out), 1);
    EXPECT_NE(out.find("failing.scn:2: expectation failed: L:A is 1, expected 2"), std::string::npos) << out;
    // A script error gives 2, above the 1 for failures.
    EXPECT_EQ(run("bad.scn", &out), 2);
    EXPECT_NE(out.find("bad.scn:1: usage: lvar NAME VALUE"), std::string::npos) << out;
    EXPECT_EQ(run("missing.scn", &out), 2);
    EXPECT_NE(out.find("missing.scn: cannot open the scenario file"), std::string::npos) << out;
    // A value that is not a number for --frame-ms is a command-line error, also 2.
    EXPECT_EQ(run("--frame-ms x good.scn", &out), 2);
    EXPECT_EQ(run("--bogus", &out), 2);
    EXPECT_NE(out.find("unknown option --bogus"), std::string::npos) << out;
}

// What the host program says and its exit status, for command lines a newcomer might type.
TEST_F(ScenarioTest, HostProgramRefusesBadInputAndReportsEverything) {
    const std::string program = std::string(QZ730_BINARY_DIR) + "/bin/qz730sim";
    write_file("good.scn", "lvar A 1\nexpect lvar A 1\n");
    write_file("failing.scn", "lvar A 1\nexpect lvar A 2\n");
    write_file("bad.scn", "lvar A\n");
    // The first line fails an expectation and the second is a script error, so one run shows how
    // both are reported.
    write_file("failing_then_bad.scn", "expect lvar X 1\nnonsense\n");
    std::filesystem::create_directories(workdir / "scenarios");
    struct Case {
        const char* what;
        std::string args;
        std::string input;  // standard input
        int status;
        std::vector<std::string> output;  // each appears in what the program prints
    } cases[] = {
        {"-i with a failing scenario", "-i failing.scn", "", 1, {"failing.scn:2: expectation failed"}},
        {"-i with a bad scenario", "-i bad.scn", "", 2, {"bad.scn:1: usage: lvar NAME VALUE"}},
        {"-i with a missing scenario", "-i missing.scn", "", 2, {"missing.scn: cannot open the scenario file"}},
        {"-i with a good scenario", "-i good.scn", "", 0, {}},
        {"-i, a failing typed line", "-i", "lvar B 1\nexpect lvar B 3\n", 1, {"stdin:2: expectation failed: L:B is 1, expected 3"}},
        {"-i, a bad typed line", "-i", "nonsense\n", 2, {"stdin:1: unknown command 'nonsense'"}},
        {"-i, help and quit", "-i", "help\nquit\nnonsense\n", 0, {"run N [ticks|ms|s]", "quit "}},
        {"empty --log", "--log '' good.scn", "", 2, {"--log needs a path", "try qz730sim --help"}},
        {"empty --modules", "--modules '' good.scn", "", 2, {"--modules needs a path"}},
        {"empty --audio-out", "--audio-out '' good.scn", "", 2, {"--audio-out needs a path"}},
        {"empty --workdir", "--workdir '' good.scn", "", 2, {"--workdir needs a path"}},
        {"empty scenario", "''", "", 2, {"a scenario is named by a path"}},
        {"a script error after a failed expectation", "failing_then_bad.scn good.scn failing.scn", "", 2,
         {"failing_then_bad.scn:1: expectation failed: L:X was never written", "failing_then_bad.scn:2: unknown command 'nonsense'",
          "not run after the script error: " + (workdir / "good.scn").string() + ", " + (workdir / "failing.scn").string(),
          "qz730sim: 1 scenario run, 1 expectation failed, stopped by a script error"}},
        {"an event log that cannot be written", "--log /dev/full good.scn", "", 2,
         {"qz730sim: cannot write the event log /dev/full: No space left on device"}},
        {"an event log that cannot be opened", "--log /nonexistent/dir/run.jsonl good.scn", "", 2,
         {"cannot write the event log /nonexistent/dir/run.jsonl: No such file or directory"}},
        {"a recording that cannot be written", "--audio-out /dev/full good.scn", "", 2,
         {"qz730sim: the audio file /dev/full could not be written in full"}},
        {"a recording that cannot be opened", "--audio-out /nonexistent/dir/run.wav good.scn", "", 2,
         {"cannot write the audio file /nonexistent/dir/run.wav: No such file or directory"}},
        {"--help names the gauges and the bounds", "--help", "", 0,
         {"hsi (parameters \"1\" or \"2\"), gpws, radar_controls, radar, msu, ins, wiper, wiperswitch", "kvt_xml_sound2",
          "--frame-ms N", "--commands", "at most 100 hours", "default: the modules"}},
        {"print modules", "-i", "load qz730sys\nprint modules\n", 0, {"  gauges: hsi gpws radar_controls radar msu ins wiper wiperswitch"}},
        {"a sound that cannot be written says why", "-i", "make-wav /dev/full/x.wav 10\n", 2,
         {"stdin:1: cannot write /dev/full/x.wav: Not a directory"}},
        {"a folder as the scenario", "scenarios", "", 2, {"scenarios: cannot read the scenario: it is a folder"}},
        {"a missing scenario says why", "missing.scn", "", 2, {"missing.scn: cannot open the scenario file: No such file or directory"}},
        {"a missing scenario is not a scenario run", "missing.scn good.scn", "", 2,
         {"qz730sim: 0 scenarios run, 0 expectations failed, stopped by a script error"}},
        {"load names each folder it tried once", "--modules /nonexistent --modules /nonexistent/ -i", "load nosuch\n", 2,
         {"stdin:1: module 'nosuch' not found in " + std::string(QZ730_MODULE_DIR) + ", /nonexistent\n"}},
        {"a picture that cannot be written says why", "-i", "render panel /dev/full\n", 2,
         {"stdin:1: cannot write /dev/full: No space left on device"}},
    };
    // Standard input always comes from stdin.txt, rewritten for every case, empty where no input
    // is given.
    for (const auto& c : cases) {
        write_file("stdin.txt", c.input);
        // Every command gets --modules with the build's module folder first, which is why that
        // folder leads the list in the "load nosuch" message.
        const std::string command = program + " --modules " + std::string(QZ730_MODULE_DIR) + " " + c.args + " <stdin.txt 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        std::array<char, 512> buffer{};
        std::string out;
        while (fgets(buffer.data(), buffer.size(), pipe) != nullptr) out += buffer.data();
        const int status = pclose(pipe);
        // The status is checked first, then each wanted piece of output appears somewhere in it,
        // in any order.
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.status) << c.what << "\n" << out;
        for (const auto& want : c.output) EXPECT_NE(out.find(want), std::string::npos) << c.what << ": " << want << "\nin:\n" << out;
    }
}

// The program's --help and docs/scenarios.md tell the same: every option, the gauges' parameters, the exit
// status for warnings.
TEST_F(ScenarioTest, HelpAndTheScenarioDocsAgree) {
    // The help text is read in full; its exit status is not checked here.
    const std::string program = std::string(QZ730_BINARY_DIR) + "/bin/qz730sim --help";
    FILE* pipe = popen(program.c_str(), "r");
    std::array<char, 512> buffer{};
    std::string help;
    while (fgets(buffer.data(), buffer.size(), pipe) != nullptr) help += buffer.data();
    pclose(pipe);
    std::ifstream in(testing::source_path("docs/scenarios.md"));
    std::stringstream docs;
    docs << in.rdbuf();
    // An option counts as documented only where the character after it is neither a letter, a
    // digit nor '-', so "--log" would not be satisfied by a longer option that starts with it; at
    // the end of the docs a space stands in for that character.
    const auto documented = [&](const std::string& option) {
        for (std::size_t at = docs.str().find(option); at != std::string::npos; at = docs.str().find(option, at + 1)) {
            const char next = at + option.size() < docs.str().size() ? docs.str()[at + option.size()] : ' ';
            if (!std::isalnum(static_cast<unsigned char>(next)) && next != '-') return true;
        }
        return false;
    };
    std::istringstream lines(help);
    std::size_t options = 0;
    for (std::string line; std::getline(lines, line);) {
        // Only lines starting with exactly two spaces and then "--" are taken as option lines.
        if (line.rfind("  --", 0) != 0) continue;
        // The option ends at the first space or comma from column 2: "  --modules DIR" has a space
        // at index 11, giving substr(2, 9) = "--modules".
        const std::string option = line.substr(2, line.find_first_of(" ,", 2) - 2);
        ++options;
        EXPECT_TRUE(documented(option)) << option << " is not in docs/scenarios.md";
    }
    // Requiring at least 10 options keeps the check from passing on an empty or failed --help
    // output, where the loop would test nothing.
    EXPECT_GE(options, 10u);
    // These phrases must appear in both the help text and the docs.
    for (const char* both : {"Gauges/kvt_xml_sound.ini", "relative to the working folder", "--strict"}) {
        EXPECT_NE(help.find(both), std::string::npos) << both;
        EXPECT_NE(docs.str().find(both), std::string::npos) << both;
    }
}

}  // namespace
}  // namespace sim
