// The host's calculator: reverse-Polish strings with variable reads and writes, key events, arithmetic,
// comparisons and conditional blocks, as gauges and the aircraft's XML panels use them.
//
//   "(L:AUTOPILOT_SELECT, number) s0 2 > if{ l0 2 - (>L:AUTOPILOT_SELECT, number) }"
//
// Programs are compiled once and kept by their text, so running the same string again costs no parsing.
#pragma once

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

    // Compiles (or finds compiled) and runs the program against the context.
    CalcResult run(std::string_view code, CalculatorContext& context);
    // Checks that a program compiles; the error otherwise.
    std::optional<std::string> check(std::string_view code);

    struct Program;

private:
    const Program* compile(std::string_view code, std::string* error);
    std::unordered_map<std::string, std::unique_ptr<Program>> cache_;
    std::unordered_map<std::string, std::string> failed_;
};

// Normalises an angle in degrees to [0, 360).
double degrees_normalised(double degrees);

}  // namespace sim
