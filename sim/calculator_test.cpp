// The calculator on the strings the modules run, with the host's aircraft, L:vars and key events behind it.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <numbers>

#include "sim/testing/fixture.h"

namespace sim {
namespace {

using testing::HostTest;

// Fixture that runs code through the host's C-style entry, execute_calculator_code, which returns
// 1 on success, and slices the host's record of sent key events so that each check sees only what
// its own code sent.
class CalculatorTest : public HostTest {
protected:
    // The number starts at -1 so that a call that reports success but never writes the answer
    // shows up as a wrong value.
    double number(const std::string& code) {
        double n = -1;
        EXPECT_EQ(host->execute_calculator_code(code.c_str(), &n, nullptr, nullptr), 1) << code;
        return n;
    }
    // The same as number(), but with only the integer output asked for, so this checks the host's
    // conversion to std::int32_t.
    std::int32_t integer(const std::string& code) {
        std::int32_t i = -1;
        EXPECT_EQ(host->execute_calculator_code(code.c_str(), nullptr, &i, nullptr), 1) << code;
        return i;
    }
    // Copies the id and value of every event sent from index `from` onward. Tests record
    // sent_events().size() before running a string and pass it here.
    std::vector<std::pair<std::uint32_t, std::int32_t>> events_since(std::size_t from) {
        std::vector<std::pair<std::uint32_t, std::int32_t>> out;
        for (std::size_t i = from; i < host->sent_events().size(); ++i) out.emplace_back(host->sent_events()[i].id, host->sent_events()[i].value);
        return out;
    }
};

// Worked cases: "-15 10 min -10 max" gives min -15 and then max -10. "1 2 r -" swaps to 2 1 and
// gives 1. "4 d *" duplicates to give 16. "1 2 p" drops the 2. "-725 dnor" adds 720 to get -5 and
// then 360 to get 355. "5 3 &" is binary 101 & 011 = 1. Division by zero is expected to give 0.
TEST_F(CalculatorTest, ArithmeticComparisonsAndFunctions) {
    struct Case {
        const char* code;
        double want;
    } cases[] = {
        {"1 2 +", 3}, {"10 4 -", 6}, {"3 4 *", 12}, {"9 2 /", 4.5}, {"1 0 /", 0}, {"7 3 %", 1},
        {"2 3 min", 2}, {"2 3 max", 3}, {"-15 10 min -10 max", -10}, {"15 10 min -10 max", 10},
        {"3 2 >", 1}, {"2 3 >", 0}, {"2 2 <", 0}, {"2 2 <=", 1}, {"2 2 ==", 1}, {"2 3 !=", 1},
        {"1 1 &&", 1}, {"1 0 &&", 0}, {"0 1 ||", 1}, {"0 !", 1},
        {"370 dnor", 10}, {"-10 dnor", 350}, {"360 dnor", 0}, {"-725 dnor", 355},
        {"5 3 &", 1}, {"5 2 |", 7}, {"2.7 int", 2}, {"-2.7 int", -2}, {"2.5 near", 3}, {"-3 abs", 3},
        {"1 2 r -", 1}, {"4 d *", 16}, {"1 2 p", 1},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(number(c.code), c.want) << c.code;
}

// "0 if{ 5 }" leaves an empty stack, which answers 0. "7 s0 p l0 l0 +" stores 7 without popping,
// drops it, then loads it twice to give 14. sp1 stores and pops in one word. "1 quit 2" stops
// before the 2 is pushed.
TEST_F(CalculatorTest, ConditionalBlocksNestAndSkip) {
    struct Case {
        const char* code;
        double want;
    } cases[] = {
        {"1 if{ 5 } els{ 6 }", 5},
        {"0 if{ 5 } els{ 6 }", 6},
        {"0 if{ 5 }", 0},
        {"1 if{ 0 if{ 1 } els{ 2 } } els{ 3 }", 2},
        {"0 if{ 0 if{ 1 } els{ 2 } } els{ 3 }", 3},
        {"7 s0 p l0 l0 +", 14},
        {"3 sp1 l1 l1 *", 9},
        {"1 quit 2", 1},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(number(c.code), c.want) << c.code;
}

TEST_F(CalculatorTest, BadProgramsFailCleanly) {
    // Unbalanced blocks, an unclosed variable, an unknown word, an unclosed quote and an unknown
    // variable prefix must each fail. Starting at 99 proves the failing call still writes 0.
    for (const char* code : {"1 if{ 2", "}", "els{ 1 }", "(L:UNCLOSED, number", "1 2 frobnicate", "'open", "(Q:NOTHING, number)"}) {
        double n = 99;
        EXPECT_EQ(host->execute_calculator_code(code, &n, nullptr, nullptr), 0) << code;
        EXPECT_EQ(n, 0.0) << code;
    }
    // A null code pointer is refused with 0 rather than run.
    EXPECT_EQ(host->execute_calculator_code(nullptr, nullptr, nullptr, nullptr), 0);
}

TEST_F(CalculatorTest, TextAndIntegerResults) {
    const char* text = nullptr;
    std::int32_t i = 0;
    double n = 0;
    // A text answer comes back through the text output. The trailing space after the quote must
    // not break parsing.
    ASSERT_EQ(host->execute_calculator_code("'INS' ", &n, &i, &text), 1);
    EXPECT_STREQ(text, "INS");
    // A number answer also fills the text output with its own spelling, and the integer truncates
    // toward zero: -2.9 gives -2.
    ASSERT_EQ(host->execute_calculator_code("-2.9", &n, &i, &text), 1);
    EXPECT_EQ(i, -2);
    EXPECT_STREQ(text, "-2.9");
    // A number beyond the std::int32_t range saturates to its largest value rather than wrapping.
    EXPECT_EQ(integer("1e12"), 2147483647);
}

TEST_F(CalculatorTest, AircraftVariablesInTheirUnits) {
    host->aircraft().set("AUTOPILOT ALTITUDE LOCK VAR", 0, "feet", 12000);
    host->aircraft().set("NAV RADIAL ERROR", 2, "degrees", -3.5);
    host->aircraft().set("PLANE PITCH DEGREES", 0, "degrees", 90);
    // The name matches in any letter case and the value converts between units. 12000 ft times
    // 0.3048 gives 3657.6 m.
    EXPECT_NEAR(number("(A:Autopilot altitude lock var, feet)"), 12000, 1e-9);
    EXPECT_NEAR(number("(A:Autopilot altitude lock var, meters)"), 3657.6, 1e-9);
    // The index follows a colon, and the space after the comma is optional.
    EXPECT_NEAR(number("(A:NAV RADIAL ERROR:2,degrees)"), -3.5, 1e-12);
    EXPECT_NEAR(number("(A:NAV radial error:2, degrees)"), -3.5, 1e-12);
    // 90 degrees read in radians is pi/2.
    EXPECT_NEAR(number("(A:PLANE PITCH DEGREES, radians)"), std::numbers::pi / 2, 1e-12);
    // The token that shows the same variable agrees.
    EXPECT_NEAR(*host->aircraft().token_value(109), 12000, 1e-9);
}

// Every string of the module frame and of the autopilot frame, with its effect.
TEST_F(CalculatorTest, ModuleFrameStrings) {
    host->aircraft().set("AUTOPILOT ALTITUDE LOCK VAR", 0, "feet", 8000);
    host->aircraft().set("AUTOPILOT HEADING LOCK DIR", 0, "degrees", 275);
    // Aircraft values are copied into L:vars, creating them on first write.
    host->execute("(A:Autopilot altitude lock var, feet) (>L:ALTITUDE_SETTING, feet)");
    host->execute("(A:Autopilot heading lock dir, degrees) (>L:HEADING_BUG, number)");
    host->execute("200 (>L:DH HEIGHT, feet)");
    EXPECT_EQ(host->lvar("ALTITUDE_SETTING"), 8000);
    EXPECT_EQ(host->lvar("HEADING_BUG"), 275);
    EXPECT_EQ(host->lvar("DH HEIGHT"), 200);
    EXPECT_EQ(number("(L:HEADING_BUG, number)"), 275);

    host->set_lvar("ALTITUDE_SETTING", 9500);
    const std::size_t before = host->sent_events().size();
    // The L:var's value becomes the event's value. The test then expects the aircraft value the
    // token shows to follow the event.
    host->execute("(L:ALTITUDE_SETTING, feet) (>K:AP_ALT_VAR_SET_ENGLISH)");
    EXPECT_EQ(events_since(before), (std::vector<std::pair<std::uint32_t, std::int32_t>>{{66124, 9500}}));
    EXPECT_NEAR(*host->aircraft().token_value(109), 9500, 1e-9);
}

TEST_F(CalculatorTest, AutopilotFrameStrings) {
    host->aircraft().set("AUTOPILOT MAX BANK", 0, "degrees", 20);
    host->aircraft().set("AIRSPEED TRUE", 0, "knots", 250);
    // A set with no unit, as the panel flags are stored.
    host->aircraft().set("AUTOPILOT NAV SELECTED", 2);
    host->aircraft().set("AUTO COORDINATION", 1);
    EXPECT_EQ(number("(A:AUTOPILOT MAX BANK, degrees)"), 20);
    EXPECT_EQ(number("(A:AIRSPEED TRUE, knots)"), 250);
    EXPECT_EQ(integer("(A:AUTOPILOT NAV SELECTED, number)"), 2);
    EXPECT_EQ(integer("(A:AUTO COORDINATION, bool)"), 1);

    std::size_t before = host->sent_events().size();
    // Each string sends exactly one event, so two strings give two.
    host->execute("1 (>K:AP_MAX_BANK_INC)");
    host->execute("1 (>K:AP_MAX_BANK_DEC)");
    EXPECT_EQ(events_since(before).size(), 2u);

    // Panel variables read as integers.
    for (const char* name : {"AUTOPILOT_SELECT", "AUTOLAND_MODE", "VOR_SELECT_SWITCH", "FLIGHT DIRECTOR SWITCHES", "NAV_MODE_CAPT", "NAV_MODE_FO"}) {
        host->set_lvar(name, 3);
    }
    // The units "number" and "enum" both read the stored 3 back as the integer 3.
    for (const char* code : {"(L:AUTOPILOT_SELECT, number)", "(L:AUTOLAND_MODE, enum)", "(L:VOR_SELECT_SWITCH, number)",
                             "(L:FLIGHT DIRECTOR SWITCHES, enum)", "(L:NAV_MODE_CAPT, number)", "(L:NAV_MODE_FO, number)"}) {
        EXPECT_EQ(integer(code), 3) << code;
    }

    // Conditional writes.
    host->execute("0 (>L:VOR_SELECT_SWITCH, number)");
    EXPECT_EQ(host->lvar("VOR_SELECT_SWITCH"), 0);
    // The write happens only under the branch taken when the variable is nonzero.
    host->execute("(L:NAV_MODE_CAPT, number) 0 != if{ 0 (>L:NAV_MODE_CAPT, number) }");
    host->execute("(L:NAV_MODE_FO, number) 0 != if{ 0 (>L:NAV_MODE_FO, number) }");
    EXPECT_EQ(host->lvar("NAV_MODE_CAPT"), 0);
    EXPECT_EQ(host->lvar("NAV_MODE_FO"), 0);

    // Lowering the channel: 3 -> 1, 2 stays 2.
    host->execute("(L:AUTOPILOT_SELECT, number) s0 2 > if{ l0 2 - (>L:AUTOPILOT_SELECT, number) }");
    // Trace: 3 is kept in register 0, 3 > 2 holds, and l0 2 - writes 1.
    EXPECT_EQ(host->lvar("AUTOPILOT_SELECT"), 1);
    host->set_lvar("AUTOPILOT_SELECT", 2);
    host->execute("(L:AUTOPILOT_SELECT, number) s0 2 > if{ l0 2 - (>L:AUTOPILOT_SELECT, number) }");
    // With 2, the test 2 > 2 fails and nothing is written.
    EXPECT_EQ(host->lvar("AUTOPILOT_SELECT"), 2);

    // Cancelling autoland: altitude hold off only past mode 1; approach and localizer holds off with value 0.
    host->set_lvar("AUTOLAND_MODE", 2);
    host->aircraft().set("AUTOPILOT ALTITUDE LOCK", 1);
    before = host->sent_events().size();
    // Mode 2 passes 1 >, so ALT_HOLD_OFF is sent with 0. The next string writes mode 0 and sends
    // both holds off, each with value 0, as the expected list shows.
    host->execute("(L:AUTOLAND_MODE, enum) 1 > if{ 0 (>K:AP_ALT_HOLD_OFF) }");
    host->execute("(L:AUTOLAND_MODE, enum) 0 != if{ 0 (>L:AUTOLAND_MODE, enum) (>K:AP_APR_HOLD_OFF) (>K:AP_LOC_HOLD_OFF) }");
    EXPECT_EQ(events_since(before), (std::vector<std::pair<std::uint32_t, std::int32_t>>{{65816, 0}, {65814, 0}, {65813, 0}}));
    EXPECT_EQ(host->lvar("AUTOLAND_MODE"), 0);
    // The host's handling of ALT_HOLD_OFF is expected to clear the aircraft's altitude lock.
    EXPECT_EQ(host->aircraft().get("AUTOPILOT ALTITUDE LOCK"), 0);
    before = host->sent_events().size();
    // Mode is now 0, so neither condition holds and no event may be sent.
    host->execute("(L:AUTOLAND_MODE, enum) 1 > if{ 0 (>K:AP_ALT_HOLD_OFF) }");
    host->execute("(L:AUTOLAND_MODE, enum) 0 != if{ 0 (>L:AUTOLAND_MODE, enum) }");
    EXPECT_TRUE(events_since(before).empty());

    // Writing 0 still creates the L:var, as has_lvar then shows.
    for (const char* code : {"1 (>L:GPWS_SOUND, bool)", "0 (>L:USING_INS_HEADING, bool)", "0 (>L:ALTITUDE_HOLD_ARM, bool)"}) {
        EXPECT_TRUE(host->execute(code).ok) << code;
    }
    EXPECT_EQ(host->lvar("GPWS_SOUND"), 1);
    EXPECT_TRUE(host->has_lvar("USING_INS_HEADING"));
    EXPECT_TRUE(host->has_lvar("ALTITUDE_HOLD_ARM"));
}

TEST_F(CalculatorTest, ProgramAndEnvironmentVariables) {
    host->set_simulation_rate(4);
    EXPECT_EQ(number("(P:SIMULATION RATE, number)"), 4);
    host->set_lvar("INS_LITE", 1);
    host->set_time_of_day_enum(3);
    // INS_LITE 1 && (3 != 1) gives 1. With time of day 1, the comparison fails and the answer is
    // 0.
    EXPECT_EQ(integer("(L:INS_LITE,bool) (E:TIME OF DAY, enum) 1 != &&"), 1);
    host->set_time_of_day_enum(1);
    EXPECT_EQ(integer("(L:INS_LITE,bool) (E:TIME OF DAY, enum) 1 != &&"), 0);
}

TEST_F(CalculatorTest, NamedEventsAreTheirNumbers) {
    // Each named entry of the key event table, sent by name, must arrive as that entry's id
    // carrying the pushed 7.
    for (const auto& def : key_event_table()) {
        const std::size_t before = host->sent_events().size();
        host->execute("7 (>K:" + std::string(def.name) + ")");
        ASSERT_EQ(host->sent_events().size(), before + 1) << def.name;
        EXPECT_EQ(host->sent_events().back().id, def.id) << def.name;
        EXPECT_EQ(host->sent_events().back().value, 7) << def.name;
    }
    // An unknown event does nothing but is logged.
    EXPECT_TRUE(host->execute("1 (>K:NO_SUCH_EVENT)").ok);
    EXPECT_NE(host->log().lines().back().find("key_event_unknown"), std::string::npos);
}

TEST_F(CalculatorTest, KeptProgramsAnswerAsAFreshRunWould) {
    // A program resolved before its L:var exists reads 0, and the variable once some code writes it, under
    // any spelling of its name.
    EXPECT_EQ(number("(L:LATE_VARIABLE, number)"), 0);
    host->set_lvar("UNRELATED", 5);
    EXPECT_EQ(number("(L:LATE_VARIABLE, number)"), 0);
    host->execute("7 (>L:late_variable, number)");
    EXPECT_EQ(number("(L:LATE_VARIABLE, number)"), 7);

    // The same place in memory holding another program runs that program.
    host->set_lvar("FIRST", 1);
    host->set_lvar("SECOND", 2);
    // The same buffer is reused with new text. Kept programs are found by their text, so each call
    // answers for what the buffer now says.
    char code[32] = "(L:FIRST, number)";
    EXPECT_EQ(number(code), 1);
    std::snprintf(code, sizeof code, "(L:SECOND, number)");
    EXPECT_EQ(number(code), 2);
    std::snprintf(code, sizeof code, "(L:FIRST, number) 2 *");
    EXPECT_EQ(number(code), 2);

    // Every program gives what the uncached path gives: one read, texts through registers, arithmetic.
    host->aircraft().set("PLANE ALTITUDE", 0, "feet", 1000);
    // Each program is compared with run_uncached. In the last one, 2 - 1 gives 1, 'x' is pushed
    // and r swaps them, so the top is the number 1.
    for (const std::string program : {"(A:PLANE ALTITUDE, meters)", "(A:PLANE ALTITUDE, feet) 2 /", "'abc' s3 p 1 l3",
                                      "(L:SECOND, number) (L:FIRST, number) - 'x' r"}) {
        const CalcResult cached = host->execute(program);
        const CalcResult fresh = host->calculator().run_uncached(program, host->calculator_context());
        EXPECT_TRUE(cached.ok && fresh.ok) << program;
        EXPECT_EQ(cached.top.is_text, fresh.top.is_text) << program;
        EXPECT_EQ(cached.top.number, fresh.top.number) << program;
        EXPECT_EQ(cached.top.text, fresh.top.text) << program;
    }
    // A text stored in register 3 and loaded after other pushes keeps its characters.
    EXPECT_EQ(host->execute("'abc' s3 p 1 l3").top.text, "abc");
}

TEST_F(CalculatorTest, LeanFormDoesWhatTheProgramDoes) {
    // Each program twice from the same variables: through the calculator's words and in its lean form (with
    // its joined words and moved jumps); the same answer to the bit, the same variables written, the same
    // events sent.
    const char* programs[] = {
        "(L:A, number) s0 2 > if{ l0 2 - (>L:A, number) }",
        "(L:B, enum) 1 > if{ 0 (>K:AP_ALT_HOLD_OFF) }",
        "(L:B, enum) 0 != if{ 0 (>L:B, enum) (>K:AP_APR_HOLD_OFF) (>K:AP_LOC_HOLD_OFF) }",
        "(L:A, bool) (E:TIME OF DAY, enum) 1 != &&",
        "(L:A, number) 3 > if{ 1 } els{ 2 if{ 5 } els{ 6 } } 10 *",
        "(L:A, number) 0 < if{ (L:B, number) 2 > if{ 7 } } 1 +",
        "(L:A, number) (L:B, number) < if{ quit } 4 5 6 r p d + sp1 l1 l1 * c 9",
        "+ - p p r d",
        "pi 2 / sin (L:A, number) 0 max 100 min near (>L:C, number) (L:C, number)",
        "(A:PLANE ALTITUDE, feet) 0.5 * 1 + (>A:PLANE ALTITUDE, feet) (A:PLANE ALTITUDE, meters)",
        "(L:A, number) 1 2 if{ 3 } (>L:C, number)",
    };
    std::string error;
    // Four values of A times three of B, so each program takes both sides of its comparisons. For
    // example, A -1 with B 0 reaches quit in the seventh program.
    for (const double a : {-1.0, 0.0, 2.0, 5.0}) {
        for (const double b : {0.0, 1.0, 3.0}) {
            for (const char* code : programs) {
                // Restores every variable a program may touch, so that the word run and the lean
                // run start from the same state.
                auto set = [&] {
                    host->set_lvar("A", a);
                    host->set_lvar("B", b);
                    host->set_lvar("C", -1);
                    host->aircraft().set("PLANE ALTITUDE", 0, "feet", 1000);
                };
                set();
                const std::size_t before = host->sent_events().size();
                const CalcResult words = host->execute(code);
                const auto sent = events_since(before);
                const double written[] = {host->lvar("A"), host->lvar("B"), host->lvar("C"), host->aircraft().get("PLANE ALTITUDE", 0, "feet")};
                set();
                const std::size_t lean_before = host->sent_events().size();
                // prepare finds the program the execute() call above compiled and kept.
                Calculator::Program* program = host->calculator().prepare(code, &error);
                ASSERT_NE(program, nullptr) << code;
                double top = -123.0;
                // run_number must accept every program here: all of them work with numbers only.
                ASSERT_TRUE(host->calculator().run_number(*program, host->calculator_context(), &top)) << code;
                EXPECT_TRUE(words.ok) << code;
                // The bits are compared rather than the values, so 0 and -0, or differing NaNs,
                // would not pass as equal.
                EXPECT_EQ(std::bit_cast<std::uint64_t>(top), std::bit_cast<std::uint64_t>(words.top.number)) << code << " a " << a << " b " << b;
                EXPECT_EQ(events_since(lean_before), sent) << code;
                const double lean_written[] = {host->lvar("A"), host->lvar("B"), host->lvar("C"), host->aircraft().get("PLANE ALTITUDE", 0, "feet")};
                for (int i = 0; i < 4; ++i) EXPECT_EQ(lean_written[i], written[i]) << code << " variable " << i;
            }
        }
    }
    // A program with a text in it has no lean form.
    Calculator::Program* text = host->calculator().prepare("'abc' 1 +", &error);
    double top = 0.0;
    EXPECT_FALSE(host->calculator().run_number(*text, host->calculator_context(), &top));
}

}  // namespace
}  // namespace sim
