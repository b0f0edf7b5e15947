/*
 * Reads scenario scripts line by line and drives a host through them. Each line is split into
 * words; its first word picks a handler from the command table, or, after "expect", its second
 * word picks one from the expectation table. Handlers read their words through Args, whose
 * accessors throw a ScenarioError carrying the line's place on any missing or bad word, and that
 * stops the script. Failed expectations are gathered in failures_ instead, so the script goes on
 * past them, and each expectation's outcome is also recorded in the host's event log. run_file
 * reads a whole file and hands it to run_text, which runs every line in order and then calls
 * settle.
 */
#include "sim/scenario.h"

#include "sim/command_sets.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>

namespace sim {

namespace {

// Numbers in failure messages are formatted by EventLog::number, so they read the same way as
// numbers written by that class.
std::string format_number(double v) { return EventLog::number(v); }

// A key event named in a script by its number or its name.
std::uint32_t event_id(const Args& a, std::size_t i) {
    double number = 0;
    // A word that parses as a number is taken as an id. It must be whole and within 0 to
    // 4294967295, so "12" gives 12 and "0x10" gives 16, while "-1" or "3.5" fail.
    if (parse_script_number(a.text(i), &number)) {
        if (number < 0 || number > 4294967295.0 || number != std::trunc(number)) a.fail("bad key event number '" + a.text(i) + "'");
        return static_cast<std::uint32_t>(number);
    }
    // Any other word is looked up as a key event name. fail throws, so control never reaches the
    // end of the function without a value.
    if (auto named = key_event_id(a.text(i))) return *named;
    a.fail("unknown key event '" + a.text(i) + "'");
}

// These are bounds for script integers that go into 32-bit fields. Pairing kMinI32 with kMaxU32
// admits a word written either signed or unsigned.
constexpr long long kMinI32 = -2147483648LL;
constexpr long long kMaxI32 = 2147483647LL;
constexpr long long kMaxU32 = 4294967295LL;
// The most simulated time one run command may ask for: 100 hours.
constexpr std::uint64_t kMaxRunMs = 100ull * 3600 * 1000;

// A gauge pixel named by two words from i on.
panel::Point pixel(const Args& a, std::size_t i) {
    // Words i and i+1 are X then Y. Each must be a whole number within the int32 range, or
    // integer_in stops the script.
    return {static_cast<std::int32_t>(a.integer_in(i, kMinI32, kMaxI32, "a pixel coordinate")),
            static_cast<std::int32_t>(a.integer_in(i + 1, kMinI32, kMaxI32, "a pixel coordinate"))};
}

bool near(double a, double b, double tolerance) {
    // A NaN on either side matches only a NaN on the other. Otherwise the difference must be
    // within the tolerance, inclusive.
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::fabs(a - b) <= tolerance;
}

}  // namespace

bool parse_script_number(std::string_view text, double* out) {
    // The text must be one optional sign, then either 0x/0X hex digits or a decimal that
    // from_chars reads to the end, with a finite result. So "-0x1F" gives -31 and "+2.5" gives
    // 2.5, while "--1", "0x", "1e999" and " 1" are all refused.
    if (text.empty()) return false;
    bool negative = false;
    std::string_view body = text;
    // The sign is stripped by hand because from_chars takes no leading '+' and hex digits must
    // follow the prefix. A second sign is refused, so "+-1" does not pass.
    if (body.front() == '-' || body.front() == '+') {
        negative = body.front() == '-';
        body.remove_prefix(1);
        if (body.empty() || body.front() == '-' || body.front() == '+') return false;
    }
    if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) {
        // Hex is read into an unsigned 64-bit integer and then converted to double. A value beyond
        // 64 bits makes from_chars report an error, and the word is refused.
        std::uint64_t v = 0;
        auto [end, ec] = std::from_chars(body.data() + 2, body.data() + body.size(), v, 16);
        // Trailing characters, as in "0x1G", refuse the whole word rather than yielding a prefix.
        if (ec != std::errc() || end != body.data() + body.size()) return false;
        *out = negative ? -static_cast<double>(v) : static_cast<double>(v);
        return true;
    }
    double v = 0;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
    // from_chars can read "inf" and "nan", so the isfinite test is what keeps them out.
    // Args::value accepts those words itself before calling number.
    if (ec != std::errc() || end != body.data() + body.size() || !std::isfinite(v)) return false;
    *out = negative ? -v : v;
    return true;
}

// ---------------------------------------------------------------------------------------------------------

const std::string& Args::text(std::size_t i) const {
    // Every accessor reaches its word through text, so a missing word throws naming its 1-based
    // position. For example, index 2 gives "missing argument 3".
    if (i >= words_.size()) fail("missing argument " + std::to_string(i + 1));
    return words_[i];
}

double Args::number(std::size_t i) const {
    double v = 0;
    // words_[i] is in range here, because text(i) has already thrown otherwise.
    if (!parse_script_number(text(i), &v)) fail("bad number '" + words_[i] + "'");
    return v;
}

double Args::value(std::size_t i) const {
    const std::string& word = text(i);
    // Only the exact words nan, inf, +inf and -inf give non-finite values. Every other word goes
    // through number, which refuses them.
    if (word == "nan") return std::numeric_limits<double>::quiet_NaN();
    if (word == "inf" || word == "+inf") return std::numeric_limits<double>::infinity();
    if (word == "-inf") return -std::numeric_limits<double>::infinity();
    return number(i);
}

long long Args::integer(std::size_t i) const {
    const double v = number(i);
    // The 9e15 bound keeps the value below 2^53, where every whole number is exact in a double, so
    // the cast to long long loses nothing.
    if (v != std::trunc(v) || std::fabs(v) > 9.0e15) fail("expected a whole number, got '" + words_[i] + "'");
    return static_cast<long long>(v);
}

long long Args::integer_in(std::size_t i, long long min, long long max, std::string_view what) const {
    const long long v = integer(i);
    // For example, integer_in(1, 0, 100000, "repeat count") on the word "200000" fails with
    // "repeat count from 0 to 100000, got '200000'".
    if (v < min || v > max) {
        fail(std::string(what) + " from " + std::to_string(min) + " to " + std::to_string(max) + ", got '" + words_[i] + "'");
    }
    return v;
}

std::int32_t Args::token(std::size_t i) const {
    double v = 0;
    // A token must parse as a whole number within int32 and be known to find_token. Every failure,
    // including a parse error, gives the same "unknown token" message.
    if (!parse_script_number(text(i), &v) || v != std::trunc(v) || v < -2147483648.0 || v > 2147483647.0 ||
        find_token(static_cast<std::int32_t>(v)) == nullptr) {
        fail("unknown token " + words_[i]);
    }
    return static_cast<std::int32_t>(v);
}

void Args::expect_count(std::size_t min, std::size_t max, std::string_view usage) const {
    // min and max count only the words after the command name, or after "expect KIND", because
    // run_line removes those before building Args.
    if (words_.size() < min || words_.size() > max) fail("usage: " + std::string(usage));
}

// Every argument error ends here as a ScenarioError prefixed with the line's place, such as
// "file.txt:12: ...". run_line rethrows it unchanged.
void Args::fail(std::string_view why) const { throw ScenarioError(where_ + ": " + std::string(why)); }

// ---------------------------------------------------------------------------------------------------------

std::vector<std::string> ScenarioRunner::split(std::string_view line, std::string* error) {
    // Words are separated by spaces, tabs and carriage returns. A quoted word may hold those and
    // keeps backslash escapes: \n becomes a newline and any other escaped character stands for
    // itself, so "a\"b" gives a"b.
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        // '#' starts a comment only where a word would start. Inside a bare word such as a#b, or
        // inside quotes, it is kept as text.
        if (c == '#') break;  // comment to the end of the line
        if (c == '"') {
            std::string word;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                // A backslash with nothing after it is taken literally, and the quote is then left
                // unclosed.
                if (line[i] == '\\' && i + 1 < line.size()) {
                    const char next = line[i + 1];
                    word.push_back(next == 'n' ? '\n' : next);
                    i += 2;
                    continue;
                }
                if (line[i] == '"') {
                    closed = true;
                    ++i;
                    break;
                }
                word.push_back(line[i++]);
            }
            if (!closed) {
                // An unclosed quote discards every word of the line and reports through error.
                // run_line treats any non-empty error as fatal for the script.
                if (error) *error = "unclosed quotation mark";
                return {};
            }
            words.push_back(std::move(word));
            continue;
        }
        // A bare word ends only at whitespace, so a quote inside it, as in ab"c, is part of the
        // word.
        std::size_t end = i;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') ++end;
        words.emplace_back(line.substr(i, end - i));
        i = end;
    }
    return words;
}

ScenarioRunner::ScenarioRunner(Host& host, ScenarioOptions options)
    : host_(host), options_(std::move(options)), output_(&std::cout) {
    // Built-ins are registered before the command sets. A set that registers an existing name
    // replaces the earlier entry, because add_command assigns into the map.
    add_builtin_commands();
    add_flight_commands(*this);
    add_aircraft_commands(*this);
    add_radio_commands(*this);
    add_audio_commands(*this);
    add_weather_commands(*this);
    add_report_commands(*this);
    add_render_commands(*this);
    add_plan_commands(*this);
}

void ScenarioRunner::add_command(std::string name, std::string usage, CommandHandler handler) {
    // The tables are maps keyed by name, so they keep one entry per name and iterate in name
    // order, which is the order usage lists them in.
    commands_[std::move(name)] = Command{std::move(usage), std::move(handler)};
}

void ScenarioRunner::add_expectation(std::string name, std::string usage, CommandHandler handler) {
    expectations_[std::move(name)] = Command{std::move(usage), std::move(handler)};
}

void ScenarioRunner::add_print(std::string what, std::string usage, CommandHandler handler) {
    prints_[std::move(what)] = Command{std::move(usage), std::move(handler)};
}

std::string ScenarioRunner::usage() const {
    std::string out;
    // Commands come first, then print views, then expectations, each group in alphabetical order
    // of name.
    for (const auto& [name, command] : commands_) out += "  " + command.usage + "\n";
    for (const auto& [name, command] : prints_) out += "  " + command.usage + "\n";
    for (const auto& [name, command] : expectations_) out += "  " + command.usage + "\n";
    return out;
}

void ScenarioRunner::expectation_failed(const Args& args, std::string message) {
    // A failed expectation is recorded with its line's place and the script continues. Only thrown
    // ScenarioErrors stop it.
    failures_.push_back({args.where(), std::move(message)});
}

std::string ScenarioRunner::resolve_path(const std::string& path) const {
    namespace fs = std::filesystem;
    // An empty or absolute path, or a runner with no base folder, uses the path as written.
    // Otherwise the path is taken relative to base_dir, so base "tests" and "a.png" give
    // "tests/a.png".
    if (path.empty() || fs::path(path).is_absolute() || options_.base_dir.empty()) return path;
    return (fs::path(options_.base_dir) / path).string();
}

GaugeInstance& ScenarioRunner::gauge(const Args& args, std::size_t i) {
    const std::string& label = args.text(i);
    GaugeInstance* g = host_.find_gauge(label);
    if (g == nullptr) {
        std::string known;
        for (const auto& each : host_.gauges()) known += (known.empty() ? "" : ", ") + each->label;
        // The error lists the installed labels, comma-separated, so a mistyped label can be
        // corrected. fail throws, so g is never null at the return.
        args.fail("no gauge '" + label + "' is installed" + (known.empty() ? "" : " (installed: " + known + ")"));
    }
    return *g;
}

void ScenarioRunner::run_file(const std::string& path) {
    // Only a regular file is a scenario: a folder would read as nothing, a FIFO could block.
    std::error_code ec;
    // The error_code overload of status does not throw. Any error it reports becomes a
    // ScenarioError that names the path.
    const auto status = std::filesystem::status(path, ec);
    if (ec) throw ScenarioError(path + ": cannot open the scenario file: " + ec.message());
    if (std::filesystem::is_directory(status)) throw ScenarioError(path + ": cannot read the scenario: it is a folder");
    if (!std::filesystem::is_regular_file(status)) throw ScenarioError(path + ": cannot read the scenario: not a regular file");
    // errno is cleared so the message after a failed open names the system's reason when the
    // stream left one, and falls back to EACCES when it did not.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ScenarioError(path + ": cannot open the scenario file: " + std::strerror(errno != 0 ? errno : EACCES));
    std::stringstream buffer;
    // The whole file is read into memory before any line runs.
    buffer << in.rdbuf();
    if (in.bad()) throw ScenarioError(path + ": cannot read the scenario: " + std::strerror(errno != 0 ? errno : EIO));
    // The path itself becomes the place prefix, so errors read as "PATH:LINE: ...".
    run_text(buffer.str(), path);
}

void ScenarioRunner::run_text(std::string_view text, const std::string& file_name) {
    std::size_t line_number = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        ++line_number;
        run_line(text.substr(start, end - start), file_name + ":" + std::to_string(line_number));
        if (end == text.size()) break;
        start = end + 1;
    }
    // settle runs once, after the last line, and only when no line threw.
    settle();
}

void ScenarioRunner::add_command_hook(CommandHook hook) { hooks_.push_back(std::move(hook)); }

void ScenarioRunner::run_hooks(std::string_view command, std::string_view kind) {
    // Hooks run in the order they were added, for every recognised line, before its handler runs.
    for (const CommandHook& hook : hooks_) hook(command, kind);
}

void ScenarioRunner::run_line(std::string_view line, const std::string& where) {
    std::string error;
    std::vector<std::string> words = split(line, &error);
    if (!error.empty()) throw ScenarioError(where + ": " + error);
    // Blank lines and comment-only lines yield no words and do nothing.
    if (words.empty()) return;
    const std::string name = words.front();
    words.erase(words.begin());
    const std::map<std::string, Command>* table = &commands_;
    std::string kind = name;
    // "expect KIND ..." is looked up by KIND in the expectation table. Any other first word is
    // looked up as a command.
    if (name == "expect") {
        if (words.empty()) throw ScenarioError(where + ": 'expect' needs what to check");
        kind = words.front();
        words.erase(words.begin());
        table = &expectations_;
    }
    const auto it = table->find(kind);
    if (it == table->end()) {
        throw ScenarioError(where + ": unknown " + (table == &commands_ ? "command '" : "expectation 'expect ") + kind + "'");
    }
    Args args(std::move(words), where);
    // Hooks get the command name, plus the kind for expectations only; a command's hook sees an
    // empty kind. They run before the handler, so a line whose handler then fails has still been
    // seen.
    run_hooks(name, table == &expectations_ ? std::string_view(kind) : std::string_view{});
    // The failure count taken before the handler tells afterwards whether this expectation added a
    // failure.
    const std::size_t failed_before = failures_.size();
    host_.warnings().set_origin(where);  // what this line causes is told with its place
    try {
        it->second.handler(*this, args);
    } catch (const ScenarioError&) {
        throw;
    } catch (const std::exception& e) {
        throw ScenarioError(where + ": " + e.what());
    }
    if (table == &expectations_) {
        // Each expectation's outcome goes into the event log, for the flight report.
        std::string_view check = line.substr(line.find("expect") + 6);
        const auto first = check.find_first_not_of(" \t");
        check = first == std::string_view::npos ? std::string_view{} : check.substr(first);
        while (!check.empty() && (check.back() == ' ' || check.back() == '\t' || check.back() == '\r')) check.remove_suffix(1);
        // held is true exactly when the handler recorded no new failure. "why" is then empty;
        // otherwise it is the newest failure's message.
        const bool held = failures_.size() == failed_before;
        host_.log().record("expect", {{"line", where}, {"check", check}, {"held", held ? 1 : 0},
                                      {"why", held ? std::string_view{} : std::string_view(failures_.back().message)}});
    }
}

// ---------------------------------------------------------------------------------------------------------

void ScenarioRunner::add_builtin_commands() {
    // ---- modules and gauges
    add_command("load", "load MODULE            (a name looked up in the module folders, or a path)",
                [](ScenarioRunner& r, const Args& a) {
                    a.expect_count(1, 1, "load MODULE");
                    namespace fs = std::filesystem;
                    const std::string& name = a.text(0);
                    std::string path;
                    // A name containing a slash or ending in .so is treated as a path, resolved
                    // against the scenario folder. Any other name is searched for in the module
                    // folders.
                    if (name.find('/') != std::string::npos || name.ends_with(".so")) {
                        path = r.resolve_path(name);
                    } else {
                        // Folders are tried in order, and within each folder NAME.so comes before
                        // libNAME.so. The first candidate that exists wins, because later matches
                        // are ignored once path is set.
                        for (const auto& dir : r.options().module_dirs) {
                            for (const std::string& file : {name + ".so", "lib" + name + ".so"}) {
                                const fs::path candidate = fs::path(dir) / file;
                                std::error_code ec;
                                if (path.empty() && fs::exists(candidate, ec)) path = candidate.string();
                            }
                        }
                        if (path.empty()) {
                            // Each folder tried is named once, however often the options list it.
                            std::string dirs;
                            std::vector<fs::path> named;
                            for (const auto& dir : r.options().module_dirs) {
                                std::error_code ec;
                                fs::path same = fs::weakly_canonical(dir, ec).lexically_normal();
                                if (same.has_relative_path() && !same.has_filename()) same = same.parent_path();
                                if (std::find(named.begin(), named.end(), same) != named.end()) continue;
                                named.push_back(same);
                                dirs += (dirs.empty() ? "" : ", ") + dir;
                            }
                            a.fail("module '" + name + "' not found in " + (dirs.empty() ? "(no module folders)" : dirs));
                        }
                    }
                    // load_module receives the path chosen above. A slash-or-.so name is not
                    // checked for existence in this handler.
                    r.host().load_module(path);
                });
    add_command("copy", "copy FILE [TO]         (a file beside the scenario into the working folder)",
                [](ScenarioRunner& r, const Args& a) {
                    a.expect_count(1, 2, "copy FILE [TO]");
                    namespace fs = std::filesystem;
                    const fs::path from = r.resolve_path(a.text(0));
                    // TO is converted by platform::native_path. Without it, the copy keeps the
                    // source's file name and lands in the current working folder.
                    const fs::path to = a.has(1) ? fs::path(platform::native_path(a.text(1))) : from.filename();
                    // An empty TO word, or a source path with no file name (one ending in a
                    // separator), leaves nothing to copy to.
                    if (to.empty()) a.fail("copy needs a file name to copy to");
                    std::error_code ec;
                    if (!fs::is_regular_file(from, ec)) a.fail("cannot copy " + from.string() + ": " + (ec ? ec.message() : "not a file"));
                    // Missing parent folders of TO are created first.
                    if (to.has_parent_path()) fs::create_directories(to.parent_path(), ec);
                    // An existing file at TO is overwritten.
                    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
                    if (ec) a.fail("cannot copy " + from.string() + " to " + to.string() + ": " + ec.message());
                });
    add_command("unload", "unload MODULE", [](ScenarioRunner& r, const Args& a) {
        a.expect_count(1, 1, "unload MODULE");
        r.host().unload_module(a.text(0));
    });
    add_command("install", "install MODULE GAUGE [PARAMETERS] [closed]   (labels: GAUGE#1, GAUGE#2 ...)",
                [](ScenarioRunner& r, const Args& a) {
                    a.expect_count(2, 4, "install MODULE GAUGE [PARAMETERS] [closed]");
                    // A fourth word must be exactly "closed", which passes false as the last
                    // argument. Without it the gauge is installed with true. PARAMETERS defaults
                    // to an empty string.
                    const bool closed = a.size() == 4 && a.text(3) == "closed";
                    if (a.size() == 4 && !closed) a.fail("the fourth word of install can only be 'closed'");
                    r.host().install_gauge(a.text(0), a.text(1), a.text_or(2, ""), !closed);
                });
    add_command("remove", "remove LABEL", [](ScenarioRunner& r, const Args& a) {
        a.expect_count(1, 1, "remove LABEL");
        r.host().remove_gauge(r.gauge(a, 0));
    });
    add_command("open", "open LABEL             (panel open)", [](ScenarioRunner& r, const Args& a) {
        a.expect_count(1, 1, "open LABEL");
        r.host().open_panel(r.gauge(a, 0));
    });
    add_command("close", "close LABEL            (panel close)", [](ScenarioRunner& r, const Args& a) {
        a.expect_count(1, 1, "close LABEL");
        r.host().close_panel(r.gauge(a, 0));
    });
    add_command("service", "service LABEL ID       (sends one service to the gauge callback)",
                [](ScenarioRunner& r, const Args& a) {
                    a.expect_count(2, 2, "service LABEL ID");
                    // The service id must be a whole number from 0 to 4294967295 to fit its 32-bit
                    // type.
                    r.host().send_service(r.gauge(a, 0), static_cast<std::uint32_t>(a.integer_in(1, 0, kMaxU32, "a service id")));
                });

    // ---- time
    add_command("run", "run N [ticks|ms|s]     (simulated time; a tick is 55 ms; at most 100 hours a run)",
                [](ScenarioRunner& r, const Args& a) {
                    a.expect_count(1, 2, "run N [ticks|ms|s]");
                    // N may be fractional only in seconds. "run 2 s" is 2000 ms and "run 1.0004 s"
                    // rounds to 1000 ms; with a 55 ms tick, "run 3" is 165 ms.
                    const double n = a.number(0);
                    if (n < 0) a.fail("run needs a count of 0 or more");
                    const std::string unit = a.text_or(1, "ticks");
                    double ms = 0;
                    if (unit == "ticks" || unit == "tick" || unit == "ms") {
                        // Ticks and milliseconds are counted whole: "run 2.9" would otherwise run 2 ticks.
                        if (n != std::trunc(n)) a.fail("run counts whole " + unit + ", got '" + a.text(0) + "'");
                        ms = unit == "ms" ? n : n * static_cast<double>(r.host().tick_ms());
                    } else if (unit == "s") {
                        ms = std::round(n * 1000.0);
                    } else {
                        a.fail("unknown unit '" + unit + "' (ticks, ms or s)");
                    }
                    // The bound applies to the simulated time asked for, whatever its unit.
                    if (ms > static_cast<double>(kMaxRunMs)) {
                        a.fail("run asks for at most 100 hours (360000 s) of simulated time at a time, got " + a.text(0) + " " + unit);
                    }
                    r.host().warnings().check_gauges(r.host());
                    r.host().run_ms(static_cast<std::uint64_t>(ms));
                });
    add_command("frame", "frame                  (draws one frame now)", [](ScenarioRunner& r, const Args& a) {
        a.expect_count(0, 0, "frame");
        r.host().frame();
    });

    // ---- state
    add_command("token", "token N VALUE          (in the token's own unit)", [](ScenarioRunner& r, const Args& a) {
        a.expect_count(2, 2, "token N VALUE");
        // The token number must be known. The value may be nan, inf or -inf, because it is read
        // with value, not number.
        r.host().aircraft().set_token(a.token(0), a.value(1));
    });
    add_command("avar", "avar \"NAME\" VALUE [UNIT]", [](ScenarioRunner& r, const Args& a) {
        a.expect_count(2, 3, "avar \"NAME\" VALUE [UNIT]");
        const std::string unit = a.text_or(2, "number");
        // The unit defaults to "number" and must be known before the variable is checked or set.
        // Index 0 is passed for both calls.
        if (!is_known_unit(unit)) a.fail("unknown unit '" + unit + "'");
        r.host().warnings().check_variable(a.text(0), 0);
        r.host().aircraft().set(a.text(0), 0, unit, a.value(1));
    });
    add_command("lvar", "lvar NAME VALUE", [](ScenarioRunner& r, const Args& a) {
        a.expect_count(2, 2, "lvar NAME VALUE");
        r.host().set_lvar(a.text(0), a.value(1));
    });
    add_command("calc", "calc \"CODE\"            (runs calculator code as a gauge would)",
                [](ScenarioRunner& r, const Args& a) {
                    a.expect_count(1, 1, "calc \"CODE\"");
                    // A calculator error stops the script; it does not count as a failed
                    // expectation.
                    const CalcResult result = r.host().execute(a.text(0));
                    if (!result.ok) a.fail("calculator: " + result.error);
                });
    add_command("simrate", "simrate RATE", [](ScenarioRunner& r, const Args& a) {
        a.expect_count(1, 1, "simrate RATE");
        const double rate = a.number(0);
        // The rate must lie in (0, 128]: 0.25 and 128 pass, while 0 and 256 fail.
        if (rate <= 0 || rate > 128) a.fail("simulation rate must be above 0 and at most 128");
        r.host().set_simulation_rate(rate);
    });
    add_command("timeofday", "timeofday 0|1|2|3      (dawn, day, dusk, night)", [](ScenarioRunner& r, const Args& a) {
        a.expect_count(1, 1, "timeofday 0|1|2|3");
        const long long v = a.integer(0);
        if (v < 0 || v > 3) a.fail("time of day is 0 (dawn), 1 (day), 2 (dusk) or 3 (night)");
        r.host().set_time_of_day_enum(static_cast<int>(v));
    });
    add_command("globals", "globals OFFSET VALUE | globals present|absent|no-export",
                [](ScenarioRunner& r, const Args& a) {
                    a.expect_count(1, 2, "globals OFFSET VALUE | globals present|absent|no-export");
                    // One word switches the block's presence mode. Two words write a 32-bit word
                    // at OFFSET.
                    if (a.size() == 1) {
                        const std::string& what = a.text(0);
                        if (what == "present") r.host().set_globals_present(true);
                        else if (what == "absent") r.host().set_globals_present(false);
                        else if (what == "no-export") r.host().globals().set_present_without_export();
                        else a.fail("globals takes present, absent, no-export, or OFFSET VALUE");
                        return;
                    }
                    const long long offset = a.integer(0);
                    // OFFSET must leave four bytes inside the block, so it runs from 0 to kSize -
                    // 4.
                    if (offset < 0 || offset > static_cast<long long>(GlobalsModule::kSize) - 4) a.fail("offset beyond the GLOBAL.DLL block");
                    // The word may be written signed or unsigned, from -2147483648 to 4294967295.
                    // The cast keeps its low 32 bits, so -1 stores 0xFFFFFFFF.
                    r.host().globals().set_word(static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(a.integer_in(1, kMinI32, kMaxU32, "a 32-bit word")));
                });
    add_command("fsuipc", "fsuipc OFFSET SIZE VALUE | fsuipc present|absent | fsuipc answer N",
                [](ScenarioRunner& r, const Args& a) {
                    a.expect_count(1, 3, "fsuipc OFFSET SIZE VALUE | fsuipc present|absent | fsuipc answer N");
                    const std::string& what = a.text(0);
                    if (a.size() == 1) {
                        if (what == "present") r.host().set_fsuipc_present(true);
                        else if (what == "absent") r.host().set_fsuipc_present(false);
                        else a.fail("fsuipc takes present, absent, answer N, or OFFSET SIZE VALUE");
                        return;
                    }
                    // "answer N" takes exactly two words. N is a signed or unsigned 32-bit value,
                    // stored as intptr_t.
                    if (what == "answer") {
                        a.expect_count(2, 2, "fsuipc answer N");
                        r.host().fsuipc().set_answer(static_cast<std::intptr_t>(a.integer_in(1, kMinI32, kMaxU32, "the answer")));
                        return;
                    }
                    a.expect_count(3, 3, "fsuipc OFFSET SIZE VALUE");
                    const long long offset = a.integer(0);
                    const long long size = a.integer(1);
                    if (size != 1 && size != 2 && size != 4 && size != 8) a.fail("size is 1, 2, 4 or 8 bytes");
                    // All SIZE bytes must lie inside the space, so offset + size must not exceed
                    // kSpace.
                    if (offset < 0 || offset + size > static_cast<long long>(FsuipcServer::kSpace)) a.fail("offset beyond the FSUIPC space");
                    // The value fits its bytes, signed or unsigned.
                    const long long bits = 8 * size;
                    // The ranges are: 1 byte takes -128 to 255, 2 bytes take -32768 to 65535, and
                    // 4 bytes take -2147483648 to 4294967295. 8 bytes take the full long long
                    // range, because 1 << 64 would overflow.
                    const long long most = bits >= 64 ? std::numeric_limits<long long>::max() : (1LL << bits) - 1;
                    const long long least = bits >= 64 ? std::numeric_limits<long long>::min() : -(1LL << (bits - 1));
                    // The value sits in a 64-bit integer and its first SIZE bytes in memory are
                    // copied. On a little-endian machine those are its low bytes.
                    const std::uint64_t value = static_cast<std::uint64_t>(a.integer_in(2, least, most, "a value of " + a.text(1) + " bytes"));
                    r.host().fsuipc().set_bytes(static_cast<std::uint32_t>(offset), &value, static_cast<std::size_t>(size));
                });

    // ---- mouse
    add_command("press", "press LABEL X Y [anywhere]   (left button down at a gauge pixel)", [](ScenarioRunner& r, const Args& a) {
        a.expect_count(3, 4, "press LABEL X Y [anywhere]");
        // Only "anywhere" is accepted as a fourth word.
        if (a.has(3) && a.text(3) != "anywhere") a.fail("press takes 'anywhere' after the pixel, got '" + a.text(3) + "'");
        auto& g = r.gauge(a, 0);
        // "anywhere": a press that no area takes is a clumsy hand, not a wrong pixel.
        if (!r.host().mouse_press(g, pixel(a, 1)) && !a.has(3)) {
            a.fail("no mouse area takes a press at " + a.text(1) + "," + a.text(2) + " on " + g.label);
        }
    });
    add_command("repeat", "repeat LABEL N         (N repeat events while the button is held)",
                [](ScenarioRunner& r, const Args& a) {
                    a.expect_count(2, 2, "repeat LABEL N");
                    // The count is bounded from 0 to 100000 before it is narrowed to int.
                    const long long n = a.integer_in(1, 0, 100000, "repeat count");
                    r.host().mouse_repeat(r.gauge(a, 0), static_cast<int>(n));
                });
    add_command("release", "release LABEL", [](ScenarioRunner& r, const Args& a) {
        a.expect_count(1, 1, "release LABEL");
        GaugeInstance& g = r.gauge(a, 0);
        if (g.pressed_area == nullptr) {
            // A release with no press before it is a warning keyed by the gauge's label, not an
            // error, and the release is still sent.
            r.host().warnings().warn("release:" + g.label, "release " + g.label + " with no press before it: the button was not down");
        }
        r.host().mouse_release(g);
    });
    add_command("click", "click LABEL X Y [REPEATS]   (press, repeats, release)", [](ScenarioRunner& r, const Args& a) {
        a.expect_count(3, 4, "click LABEL X Y [REPEATS]");
        auto& g = r.gauge(a, 0);
        const long long n = a.has(3) ? a.integer(3) : 0;
        if (n < 0 || n > 100000) a.fail("repeat count from 0 to 100000");
        // click has no "anywhere". A pixel that no area takes stops the script, and the repeats
        // and release are then not sent.
        if (!r.host().mouse_press(g, pixel(a, 1))) {
            a.fail("no mouse area takes a press at " + a.text(1) + "," + a.text(2) + " on " + g.label);
        }
        r.host().mouse_repeat(g, static_cast<int>(n));
        r.host().mouse_release(g);
    });
    add_command("mark", "mark                   (later 'expect key', 'expect no-key' and 'expect log' look only at what follows)",
                [](ScenarioRunner& r, const Args& a) {
                    a.expect_count(0, 0, "mark");
                    r.host().mark();
                });

    // ---- expectations
    auto tolerance = [](const Args& a, std::size_t i) { return a.has(i) ? a.number(i) : 1e-9; };
    add_expectation("lvar", "expect lvar NAME VALUE [TOLERANCE]", [tolerance](ScenarioRunner& r, const Args& a) {
        a.expect_count(2, 3, "expect lvar NAME VALUE [TOLERANCE]");
        const double want = a.number(1);
        // An L variable that was never written fails with its own message instead of being read as
        // some default.
        if (!r.host().has_lvar(a.text(0))) {
            r.expectation_failed(a, "L:" + a.text(0) + " was never written (expected " + format_number(want) + ")");
            return;
        }
        const double got = r.host().lvar(a.text(0));
        if (!near(got, want, tolerance(a, 2))) {
            r.expectation_failed(a, "L:" + a.text(0) + " is " + format_number(got) + ", expected " + format_number(want));
        }
    });
    add_expectation("token", "expect token N VALUE [TOLERANCE]", [tolerance](ScenarioRunner& r, const Args& a) {
        a.expect_count(2, 3, "expect token N VALUE [TOLERANCE]");
        const auto got = r.host().aircraft().token_value(a.token(0));
        const double want = a.number(1);
        if (!near(*got, want, tolerance(a, 2))) {
            r.expectation_failed(a, "token " + a.text(0) + " is " + format_number(*got) + ", expected " + format_number(want));
        }
    });
    add_expectation("avar", "expect avar \"NAME\" VALUE [UNIT] [TOLERANCE]", [](ScenarioRunner& r, const Args& a) {
        a.expect_count(2, 4, "expect avar \"NAME\" VALUE [UNIT] [TOLERANCE]");
        const std::string unit = a.text_or(2, "number");
        // The variable name and the unit are both passed to the warnings before the value is read.
        // Here the unit is not refused when unknown, as the avar command does.
        r.host().warnings().check_variable(a.text(0), 0);
        r.host().warnings().check_unit(unit);
        const double got = r.host().aircraft().get(a.text(0), 0, unit);
        const double want = a.number(1);
        // The tolerance is the fourth word, after UNIT, so giving a tolerance requires writing
        // UNIT too.
        if (!near(got, want, a.has(3) ? a.number(3) : 1e-9)) {
            r.expectation_failed(a, "A:" + a.text(0) + " is " + format_number(got) + " " + unit + ", expected " + format_number(want));
        }
    });
    add_expectation("key", "expect key EVENT VALUE  (sent since the last mark; EVENT by name or number)",
                    [](ScenarioRunner& r, const Args& a) {
                        a.expect_count(2, 2, "expect key EVENT VALUE");
                        const std::uint32_t id = event_id(a, 0);
                        // The value must fit int32, while EVENT goes through event_id, by name or
                        // by number.
                        const auto value = static_cast<std::int32_t>(a.integer_in(1, kMinI32, kMaxI32, "a key event value"));
                        // Per the mark command's usage, only events sent since the last mark
                        // count.
                        if (r.host().key_sent(id, value)) return;
                        r.expectation_failed(a, "key event " + a.text(0) + " with value " + a.text(1) + " was not sent");
                    });
    add_expectation("no-key", "expect no-key EVENT     (not sent since the last mark)", [](ScenarioRunner& r, const Args& a) {
        a.expect_count(1, 1, "expect no-key EVENT");
        const std::uint32_t id = event_id(a, 0);
        std::int32_t value = 0;
        // With no value to match, key_sent reports any send of the event. The value it was sent
        // with is filled in for the failure message.
        if (r.host().key_sent(id, std::nullopt, &value)) {
            r.expectation_failed(a, "key event " + a.text(0) + " was sent with value " + std::to_string(value));
        }
    });
    // ELEMENT must run from 0 to elements.size() - 1. A gauge with no elements reports "has
    // elements 0 to -1", so every index fails.
    auto element = [](ScenarioRunner& r, const Args& a) -> ElementState& {
        GaugeInstance& g = r.gauge(a, 0);
        const long long index = a.integer(1);
        if (index < 0 || static_cast<std::size_t>(index) >= g.elements.size()) {
            a.fail(g.label + " has elements 0 to " + std::to_string(static_cast<long long>(g.elements.size()) - 1));
        }
        return g.elements[static_cast<std::size_t>(index)];
    };
    add_expectation("hidden", "expect hidden LABEL ELEMENT", [element](ScenarioRunner& r, const Args& a) {
        a.expect_count(2, 2, "expect hidden LABEL ELEMENT");
        if (!(element(r, a).element->image_flags & panel::kImageHidden)) r.expectation_failed(a, "element " + a.text(1) + " of " + a.text(0) + " is shown");
    });
    add_expectation("shown", "expect shown LABEL ELEMENT", [element](ScenarioRunner& r, const Args& a) {
        a.expect_count(2, 2, "expect shown LABEL ELEMENT");
        if (element(r, a).element->image_flags & panel::kImageHidden) r.expectation_failed(a, "element " + a.text(1) + " of " + a.text(0) + " is hidden");
    });
    add_expectation("flags", "expect flags LABEL ELEMENT VALUE", [element](ScenarioRunner& r, const Args& a) {
        a.expect_count(3, 3, "expect flags LABEL ELEMENT VALUE");
        const std::uint32_t got = element(r, a).element->image_flags;
        // Flags are compared as a whole 32-bit word, and hex works through parse_script_number, as
        // in "expect flags G#1 3 0x10".
        const auto want = static_cast<std::uint32_t>(a.integer_in(2, 0, kMaxU32, "element flags"));
        if (got != want) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "0x%X, expected 0x%X", got, want);
            r.expectation_failed(a, "flags of element " + a.text(1) + " of " + a.text(0) + " are " + buf);
        }
    });
    add_expectation("value", "expect value LABEL ELEMENT VALUE [TOLERANCE]   (as last drawn)",
                    [element, tolerance](ScenarioRunner& r, const Args& a) {
                        a.expect_count(3, 4, "expect value LABEL ELEMENT VALUE [TOLERANCE]");
                        const ElementState& s = element(r, a);
                        // The element's value as last drawn is compared within the tolerance. The
                        // message repeats VALUE as the script wrote it.
                        if (!near(s.value, a.number(2), tolerance(a, 3))) {
                            r.expectation_failed(a, "element " + a.text(1) + " of " + a.text(0) + " shows " + format_number(s.value) +
                                                        ", expected " + a.text(2));
                        }
                    });
    add_expectation("string", "expect string LABEL ELEMENT \"TEXT\"   (as last drawn)",
                    [element](ScenarioRunner& r, const Args& a) {
                        a.expect_count(3, 3, "expect string LABEL ELEMENT \"TEXT\"");
                        const ElementState& s = element(r, a);
                        // The text must match exactly, with no tolerance for case or spacing.
                        if (s.text != a.text(2)) {
                            r.expectation_failed(a, "element " + a.text(1) + " of " + a.text(0) + " reads \"" + s.text +
                                                        "\", expected \"" + a.text(2) + "\"");
                        }
                    });
    add_expectation("tooltip", "expect tooltip LABEL X Y \"TEXT\"", [](ScenarioRunner& r, const Args& a) {
        a.expect_count(4, 4, "expect tooltip LABEL X Y \"TEXT\"");
        auto& g = r.gauge(a, 0);
        const auto got = r.host().tooltip(g, pixel(a, 1));
        // A pixel with no tooltip gives no value and fails with "none".
        if (!got || *got != a.text(3)) {
            r.expectation_failed(a, "tooltip at " + a.text(1) + "," + a.text(2) + " is " + (got ? "\"" + *got + "\"" : "none") +
                                        ", expected \"" + a.text(3) + "\"");
        }
    });
    add_expectation("timer", "expect timer WINDOW-CLASS ID running|stopped", [](ScenarioRunner& r, const Args& a) {
        a.expect_count(3, 3, "expect timer WINDOW-CLASS ID running|stopped");
        const bool want = a.text(2) == "running";
        // Any state word other than running or stopped stops the script instead of counting as a
        // failed expectation.
        if (!want && a.text(2) != "stopped") a.fail("timer state is running or stopped");
        // The timer is looked up by window class and id through the platform layer, and the id
        // must fit 32 bits.
        const bool got = platform::timer_exists(platform::find_window(a.text(0)), static_cast<std::uintptr_t>(a.integer_in(1, 0, kMaxU32, "a timer id")));
        if (got != want) r.expectation_failed(a, "timer " + a.text(1) + " on " + a.text(0) + " is " + (got ? "running" : "stopped"));
    });
    add_expectation("log", "expect log \"TEXT\"       (some event log line holds TEXT)", [](ScenarioRunner& r, const Args& a) {
        a.expect_count(1, 1, "expect log \"TEXT\"");
        if (r.host().log().holds(a.text(0))) return;
        // When the log has dropped lines, the failure says how many, since the wanted text may
        // have been among them.
        const std::uint64_t dropped = r.host().log().dropped();
        r.expectation_failed(a, "no event log line holds \"" + a.text(0) + "\"" +
                                    (dropped > 0 ? " (the oldest " + std::to_string(dropped) +
                                                       " frequent lines since the last mark are no longer kept: mark closer to the check)"
                                                 : std::string()));
    });
    // ---- looking around (for people at the host; output goes to the runner's stream)
    add_command("print", "print lvars | tokens | modules | gauges | gauge LABEL | areas LABEL | log [N]   (shows the state)",
                [](ScenarioRunner& r, const Args& a) {
                    a.expect_count(1, 2, "print lvars | tokens | modules | gauges | gauge LABEL | areas LABEL | log [N]");
                    std::ostream& out = r.output();
                    const std::string& what = a.text(0);
                    if (what == "lvars") {
                        for (const auto& [name, value] : r.host().lvars()) out << "L:" << name << " = " << format_number(value) << "\n";
                    } else if (what == "tokens") {
                        for (const auto& def : token_table()) {
                            out << "token " << def.token << " = " << format_number(*r.host().aircraft().token_value(def.token)) << "  ("
                                << def.meaning << ")\n";
                        }
                    } else if (what == "modules") {
                        for (const auto& m : r.host().modules()) {
                            out << m->name << "  " << m->path << "\n  gauges:";
                            for (const auto* g : m->gauges) out << " " << (g->name ? g->name : "?");
                            out << "\n";
                        }
                    } else if (what == "gauges") {
                        for (const auto& g : r.host().gauges()) {
                            out << g->label << "  module " << g->module->name << ", parameters \"" << g->parameters << "\", panel "
                                << (g->panel_open ? "open" : "closed") << ", " << g->elements.size() << " elements\n";
                        }
                    } else if (what == "gauge") {
                        GaugeInstance& g = r.gauge(a, 1);
                        // kKinds is indexed by the element kind's numeric value. A kind of 8 or
                        // above prints "?".
                        static constexpr const char* kKinds[] = {"?", "static", "icon", "needle", "slider", "sprite", "moving", "string"};
                        for (std::size_t i = 0; i < g.elements.size(); ++i) {
                            const ElementState& s = g.elements[i];
                            const auto kind = static_cast<std::size_t>(s.element->kind);
                            char flags[16];
                            std::snprintf(flags, sizeof flags, "0x%08X", s.element->image_flags);
                            // Each element is indented two spaces per depth level, so nesting
                            // shows in the listing.
                            out << std::string(static_cast<std::size_t>(s.depth) * 2, ' ') << i << " " << (kind < 8 ? kKinds[kind] : "?")
                                << " bitmap " << s.element->resource << " at " << s.element->position.x << "," << s.element->position.y
                                << " flags " << flags << ((s.element->image_flags & panel::kImageHidden) ? " hidden" : "");
                            if (s.element->kind == panel::ElementKind::String) {
                                out << " \"" << s.text << "\"";
                            } else if (s.element->kind == panel::ElementKind::Sprite) {
                                // The source values and the texture offsets they give (value x scale).
                                const auto* sprite = panel::element_as<const panel::SpriteElement>(s.element);
                                // A sprite shows value as x, value3 as y and value2 as rotation.
                                // Its texture offsets are x times x_scale and y times y_scale, so
                                // x 2 with x_scale 0.5 gives 1.
                                out << " x " << format_number(s.value) << " y " << format_number(s.value3) << " rotation "
                                    << format_number(s.value2) << " texture " << format_number(s.value * sprite->x_scale) << ","
                                    << format_number(s.value3 * sprite->y_scale);
                            } else if (s.element->kind != panel::ElementKind::StaticImage) {
                                out << " value " << format_number(s.value);
                            }
                            out << "\n";
                        }
                    } else if (what == "areas") {
                        // Every mouse area with its rectangle in gauge pixels, so that a writer can find where to click.
                        GaugeInstance& g = r.gauge(a, 1);
                        const panel::MouseArea* areas = g.header.mouse_areas;
                        // origins is a stack of absolute parent positions, starting at the gauge's
                        // {0,0}. A Parent entry pushes its position, and EndParent pops one but
                        // never the base.
                        std::vector<panel::Point> origins{{0, 0}};
                        // Entries are read until an End marker, and at most 4096 of them are read.
                        for (std::size_t i = 0; areas != nullptr && i < 4096 && areas[i].kind != panel::MouseAreaKind::End; ++i) {
                            const panel::MouseArea& m = areas[i];
                            if (m.kind == panel::MouseAreaKind::EndParent) {
                                if (origins.size() > 1) origins.pop_back();
                                continue;
                            }
                            // A child's position is relative to its enclosing parent. A parent at
                            // 10,20 with a child at 5,5 prints the child at 15,25.
                            const panel::Point at{origins.back().x + m.position.x, origins.back().y + m.position.y};
                            char flags[16];
                            std::snprintf(flags, sizeof flags, "0x%08X", m.mouse_flags);
                            out << std::string((origins.size() - 1) * 2, ' ') << (m.kind == panel::MouseAreaKind::Parent ? "parent " : "area ")
                                << at.x << "," << at.y << " " << m.size.width << "x" << m.size.height;
                            // The centre uses integer halves, so an area at 10,20 of size 7x4
                            // gives 13,22.
                            if (m.size.width > 0 || m.size.height > 0) out << " (centre " << at.x + m.size.width / 2 << "," << at.y + m.size.height / 2 << ")";
                            if (m.handler) out << " flags " << flags << " cursor " << m.cursor;
                            // The live tooltip at the area's top-left pixel is preferred, and the
                            // area's own tooltip text is the fallback.
                            if (m.tooltip) out << " \"" << r.host().tooltip(g, at).value_or(m.tooltip) << "\"";
                            out << "\n";
                            if (m.kind == panel::MouseAreaKind::Parent) origins.push_back(at);
                        }
                    } else if (what == "log") {
                        const auto& lines = r.host().log().lines();
                        // Shows the last N lines, 20 by default. An N larger than the log shows
                        // every line.
                        const std::size_t n = a.has(1) ? static_cast<std::size_t>(a.integer_in(1, 0, kMaxU32, "a line count")) : 20;
                        for (std::size_t i = lines.size() > n ? lines.size() - n : 0; i < lines.size(); ++i) out << lines[i] << "\n";
                    } else if (const auto view = r.prints_.find(what); view != r.prints_.end()) {
                        view->second.handler(r, a);
                    } else {
                        std::string more;
                        for (const auto& [name, command] : r.prints_) more += ", " + name;
                        // The error lists the built-in views, then each registered view in name
                        // order.
                        a.fail("print takes lvars, tokens, modules, gauges, gauge LABEL, areas LABEL, log [N]" + more);
                    }
                });

    add_expectation("file", "expect file PATH [\"TEXT\"]   (exists, and holds TEXT)", [](ScenarioRunner& r, const Args& a) {
        a.expect_count(1, 2, "expect file PATH [\"TEXT\"]");
        // Read as text: a text file ends its lines as its system does (CRLF on Windows).
        std::ifstream in(platform::native_path(a.text(0)));
        // A file that cannot be opened counts as missing, whatever the reason.
        if (!in) {
            r.expectation_failed(a, "file " + a.text(0) + " does not exist");
            return;
        }
        if (!a.has(1)) return;
        std::stringstream buffer;
        buffer << in.rdbuf();
        // TEXT is searched as a substring of the whole file, so it may span several lines.
        if (buffer.str().find(a.text(1)) == std::string::npos) {
            r.expectation_failed(a, "file " + a.text(0) + " does not hold \"" + a.text(1) + "\"");
        }
    });
}

}  // namespace sim
