// Scenario scripts: one command a line, run against a host. A failed expectation names its file and
// line; a bad script (unknown command, bad number, missing module or file) stops with file:line and why.
// The format is documented in docs/scenarios.md.
#pragma once

#include <functional>
#include <iostream>
#include <istream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "sim/host.h"

namespace sim {

// A script error: the message already names file:line.
class ScenarioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ScenarioOptions {
    std::vector<std::string> module_dirs;  // where "load NAME" looks for NAME.so
    std::string base_dir;                  // relative paths in the script (modules, files) start here
};

class ScenarioRunner;

// The words of one command line after the command name, with helpers that throw clear errors.
class Args {
public:
    Args(std::vector<std::string> words, std::string where) : words_(std::move(words)), where_(std::move(where)) {}
    std::size_t size() const { return words_.size(); }
    bool has(std::size_t i) const { return i < words_.size(); }
    const std::string& text(std::size_t i) const;
    double number(std::size_t i) const;
    // A number, or "nan", "inf", "-inf": what a host variable can hold, for the values a script sets.
    double value(std::size_t i) const;
    long long integer(std::size_t i) const;
    // A whole number from `min` to `max`; anything else fails naming `what` and the range.
    long long integer_in(std::size_t i, long long min, long long max, std::string_view what) const;
    // A token number: one outside the token range is an unknown token.
    std::int32_t token(std::size_t i) const;
    // "name" or nothing: the optional word at i, or the fallback.
    std::string text_or(std::size_t i, std::string fallback) const { return has(i) ? words_[i] : fallback; }
    void expect_count(std::size_t min, std::size_t max, std::string_view usage) const;
    [[noreturn]] void fail(std::string_view why) const;
    const std::string& where() const { return where_; }

private:
    std::vector<std::string> words_;
    std::string where_;  // "file:line"
};

using CommandHandler = std::function<void(ScenarioRunner& runner, const Args& args)>;

struct ExpectationFailure {
    std::string where;
    std::string message;
};

class ScenarioRunner {
public:
    ScenarioRunner(Host& host, ScenarioOptions options = {});

    // Adds a command (or replaces one of the same name). `usage` shows in error messages and --help.
    void add_command(std::string name, std::string usage, CommandHandler handler);
    // Adds an expectation kind: "expect NAME ..."
    void add_expectation(std::string name, std::string usage, CommandHandler handler);
    // Adds a view to "print WHAT ...": the handler gets the words after "print".
    void add_print(std::string what, std::string usage, CommandHandler handler);
    // Called before each command with its name (and, after "expect", the expectation's kind), and with
    // empty names when a script ends: a part of the host that finishes a command's work in the background
    // (a picture going to its file) waits for it there before anything that may read what it writes.
    // May throw ScenarioError, for the command that left the work.
    using CommandHook = std::function<void(std::string_view command, std::string_view kind)>;
    void add_command_hook(CommandHook hook);
    // Waits for what the commands so far left running in the background (the hooks with empty names);
    // throws ScenarioError for what failed. run_text does so at its end.
    void settle() { run_hooks({}, {}); }

    // Runs a script; throws ScenarioError for a bad script. Failed expectations are collected.
    void run_file(const std::string& path);
    void run_text(std::string_view text, const std::string& file_name);
    void run_line(std::string_view line, const std::string& where);

    const std::vector<ExpectationFailure>& failures() const { return failures_; }
    // Records a failed expectation at args' place.
    void expectation_failed(const Args& args, std::string message);

    Host& host() { return host_; }
    const ScenarioOptions& options() const { return options_; }
    std::string resolve_path(const std::string& path) const;
    GaugeInstance& gauge(const Args& args, std::size_t i);
    std::string usage() const;
    // Where "print" writes (standard output unless set).
    std::ostream& output() { return *output_; }
    void set_output(std::ostream* stream) { output_ = stream; }

    // Splits a line into words: whitespace separates, "double quotes" make one word (with \" and \\).
    static std::vector<std::string> split(std::string_view line, std::string* error);

private:
    struct Command {
        std::string usage;
        CommandHandler handler;
    };
    void add_builtin_commands();

    Host& host_;
    ScenarioOptions options_;
    std::map<std::string, Command> commands_;
    std::map<std::string, Command> expectations_;
    std::map<std::string, Command> prints_;
    std::vector<ExpectationFailure> failures_;
    std::ostream* output_;
    std::vector<CommandHook> hooks_;
    void run_hooks(std::string_view command, std::string_view kind);
};

// Parses a number the way scripts write them: decimal, negative, or 0x hexadecimal.
bool parse_script_number(std::string_view text, double* out);

}  // namespace sim
