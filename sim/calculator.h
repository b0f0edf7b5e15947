// The host's calculator: reverse-Polish strings with variable reads and writes, key events, arithmetic,
// comparisons and conditional blocks, as gauges and the aircraft's XML panels use them.
//
//   "(L:AUTOPILOT_SELECT, number) s0 2 > if{ l0 2 - (>L:AUTOPILOT_SELECT, number) }"
//
// Programs are compiled once and kept by their text, so running the same string again costs no parsing.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sim {

// What a program reads and writes. The host implements it over its aircraft, L:vars and key events.
class CalculatorContext {
public:
    virtual ~CalculatorContext() = default;
    // (A:name, unit) and (A:name:index, unit); index 0 when none is given.
    virtual double read_aircraft(std::string_view name, int index, std::string_view unit) = 0;
    virtual void write_aircraft(std::string_view name, int index, std::string_view unit, double value) = 0;
    virtual double read_local(std::string_view name, std::string_view unit) = 0;
    virtual void write_local(std::string_view name, std::string_view unit, double value) = 0;
    // (E:name, unit): environment (time of day, absolute time ...).
    virtual double read_environment(std::string_view name, std::string_view unit) = 0;
    // (P:name, unit): program state (simulation rate ...).
    virtual double read_program(std::string_view name, std::string_view unit) = 0;
    // (>K:EVENT) with the value popped from the stack (0 on an empty stack). False for an unknown event.
    virtual bool send_event(std::string_view name, double value) = 0;

    // Resolved variables: a context may hand out a slot for a variable term when a program is first run
    // against it, and the program then reads, writes and sends through the slot, with no name work.
    // A slot must behave exactly as the by-name call with the same term. -1: no slot, use the names.
    enum class Term { Aircraft, Local, Environment, Program, Event };
    virtual int resolve(Term, std::string_view /*name*/, int /*index*/, std::string_view /*unit*/) { return -1; }
    virtual double read_slot(int /*slot*/) { return 0.0; }
    virtual void write_slot(int /*slot*/, double /*value*/) {}
    virtual bool send_slot(int /*slot*/, double /*value*/) { return false; }
};

struct CalcValue {
    bool is_text = false;
    double number = 0.0;
    std::string text;
};

struct CalcResult {
    bool ok = false;
    std::string error;      // why it failed, with the word at fault
    CalcValue top;          // top of the stack at the end (0 on an empty stack)
};

class Calculator {
public:
    Calculator();
    ~Calculator();
    Calculator(const Calculator&) = delete;
    Calculator& operator=(const Calculator&) = delete;

    // Compiles (or finds compiled) and runs the program against the context. A program is compiled once and
    // its variables resolved once per context; running it again allocates nothing.
    CalcResult run(std::string_view code, CalculatorContext& context);
    // The same into an outcome the caller keeps: once its texts have the room, running allocates nothing.
    void run(std::string_view code, CalculatorContext& context, CalcResult& result);
    // The same without the cache: compiles afresh and reaches every variable by name (the first call's path).
    CalcResult run_uncached(std::string_view code, CalculatorContext& context);
    // Checks that a program compiles; the error otherwise.
    std::optional<std::string> check(std::string_view code);

    struct Program;
    // The compiled program for a text (null and the error when it does not compile), and running such a
    // program. A program stays valid while generation() is unchanged: a calculator fed endless distinct
    // programs starts its cache afresh now and then.
    Program* prepare(std::string_view code, std::string* error);
    void run(Program& program, CalculatorContext& context, CalcResult& result);
    std::uint64_t generation() const { return generation_; }
    // Runs a program that works with numbers only (no text) and names every term through the context's
    // slots, as run() would, with its answer in `top` (0 when the stack is left empty); false, having done
    // nothing, for another program. Allocates nothing once the program has run against the context.
    bool run_number(Program& program, CalculatorContext& context, double* top);
    // What such a run read, in order (the first kTracedReads of them), and whether it wrote or sent anything.
    // The words are pure arithmetic on what the program reads: a later run that reads the same values in the
    // same order takes the same path to the same answer, with no more effect than this one had.
    struct NumberTrace {
        static constexpr int kTracedReads = 4;
        std::array<int, kTracedReads> slots{};
        std::array<double, kTracedReads> values{};
        int reads = 0;
        bool effects = false;
    };
    bool run_number(Program& program, CalculatorContext& context, double* top, NumberTrace* trace);
    // Whether run_number() runs the program against the context (once it has run there).
    static bool is_lean(const Program& program, const CalculatorContext& context);
    // The context's slot a program reads and gives as it is, when that is all it does (its variables resolved
    // against the context); -1 otherwise.
    static int lone_read(const Program& program, const CalculatorContext& context);
    // The context's slot a program writes a number to, when that is all it does ("0 (>L:X, bool)"), with the
    // number; -1 otherwise. Such a program leaves an empty stack: its answer is 0.
    static int constant_write(const Program& program, const CalculatorContext& context, double* value);

private:
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    template <typename T>
    using TextMap = std::unordered_map<std::string, T, TextHash, std::equal_to<>>;

    Program* compile(std::string_view code, std::string* error);
    static void resolve(Program& program, CalculatorContext& context);
    void execute(const Program& program, CalculatorContext& context, bool resolved, CalcResult& result);
    TextMap<std::unique_ptr<Program>> cache_;
    TextMap<std::string> failed_;
    // A value on the running program's stack or in a register: a number, or a text of the program's own.
    struct Value {
        double number = 0.0;
        const std::string* text = nullptr;
    };
    // The stack and registers of the running program, kept between runs (a program run from inside
    // another, through the context, gets its own).
    std::vector<Value> stack_;
    std::array<Value, 50> registers_{};   // cleared at each run, only those the last run wrote
    std::uint64_t written_registers_ = 0;
    int depth_ = 0;
    std::uint64_t generation_ = 0;
};

// Normalises an angle in degrees to [0, 360).
double degrees_normalised(double degrees);

}  // namespace sim
