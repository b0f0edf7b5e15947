/*
 * Spots names that are likely typos and warns about each one once. The known variables, events and
 * units are gathered into sets the first time they are needed. closest picks the nearest of them
 * by edit distance, and only when it is near enough. Each check builds a key that folds the
 * spelling where the host does (a lowercased unit, an uppercased event, the store's form of a
 * variable), so that variant spellings share a single warning. Warnings::warn drops keys already
 * given, records the message in the event log and on the stream after the origin, and stops
 * remembering keys once kMaxSaid have been said.
 */
#include "sim/warnings/warnings.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <iostream>
#include <vector>

#include "sim/aircraft.h"
#include "sim/aircraft/binding.h"
#include "sim/host.h"

namespace sim {

namespace {

std::string upper(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char keeps std::toupper defined for bytes above 127, which would be
    // negative as plain char.
    for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Variables the host keeps itself, besides those a token shows and those the flight model reads or publishes.
constexpr std::array<const char*, 1> kHostVariables{"AUTOPILOT LOCALIZER HOLD"};

// Built once, on the first call, with each name keyed as the store keys it at index 0. The
// transparent std::less<> lets lookups take a string_view without building a string.
const std::set<std::string, std::less<>>& known_variables() {
    static const std::set<std::string, std::less<>> names = [] {
        std::set<std::string, std::less<>> out;
        for (const auto& def : token_table()) out.insert(Aircraft::key(def.variable, 0));
        for (std::string_view name : aircraft::model_variables()) out.insert(Aircraft::key(name, 0));
        for (const char* name : kHostVariables) out.insert(Aircraft::key(name, 0));
        return out;
    }();
    return names;
}

const std::set<std::string, std::less<>>& known_events() {
    static const std::set<std::string, std::less<>> names = [] {
        std::set<std::string, std::less<>> out;
        for (const auto& def : key_event_table()) out.insert(def.name);
        return out;
    }();
    return names;
}

const std::set<std::string, std::less<>>& known_units() {
    static const std::set<std::string, std::less<>> names = [] {
        std::set<std::string, std::less<>> out;
        for (std::string_view unit : unit_names()) out.insert(std::string(unit));
        return out;
    }();
    return names;
}

// Levenshtein distance kept in a single row. Before row j is overwritten, it holds the distance
// from a's first i-1 characters to b's first j, and diagonal holds the previous row's value at
// j-1. Example: "AP_MASTR" against "AP_MASTER" gives 1, for the one missing letter.
std::size_t edit_distance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// An empty string when no name is close enough, so callers can append the result whatever it is.
std::string did_you_mean(std::string_view wanted, const std::set<std::string, std::less<>>& known) {
    const std::string guess = closest(wanted, known);
    return guess.empty() ? std::string() : " (did you mean \"" + guess + "\"?)";
}

// What the project's own gauges take as their parameters string.
struct GaugeParameters {
    const char* module;
    const char* gauge;
    const char* takes;  // for the message
    bool (*accepts)(std::string_view parameters);
};

bool none(std::string_view p) { return p.empty(); }
// An empty string is accepted as well as "1" and "2".
bool side(std::string_view p) { return p.empty() || p == "1" || p == "2"; }
// The sound gauge's INI path fits its 143 characters.
bool ini_path(std::string_view p) { return p.size() <= 143; }

// The module is matched ignoring case and the gauge exactly. A gauge that is not in this table is
// never checked.
constexpr std::array<GaugeParameters, 9> kGaugeParameters{{
    {"qz730sys", "hsi", "\"1\" (captain) or \"2\" (first officer)", side},
    {"qz730sys", "gpws", "no parameters", none},
    {"qz730sys", "radar_controls", "no parameters", none},
    {"qz730sys", "radar", "no parameters", none},
    {"qz730sys", "msu", "no parameters", none},
    {"qz730sys", "ins", "no parameters", none},
    {"qz730sys", "wiper", "no parameters", none},
    {"qz730sys", "wiperswitch", "no parameters", none},
    {"lvarsound", "kvt_xml_sound2", "the path of its INI file, at most 143 characters", ini_path},
}};

}  // namespace

std::string closest(std::string_view wanted, const std::set<std::string, std::less<>>& known) {
    // Both sides are compared uppercased, and the name comes back in its own spelling. Because the
    // comparison is a strict <, a tie keeps the first name in set order. With an empty set, best
    // stays empty and SIZE_MAX is over any allowance, so the result is empty.
    const std::string want = upper(wanted);
    std::string best;
    std::size_t best_distance = SIZE_MAX;
    for (const auto& name : known) {
        const std::size_t d = edit_distance(want, upper(name));
        if (d < best_distance) {
            best_distance = d;
            best = name;
        }
    }
    // A slip of a letter or two, more in a longer name.
    const std::size_t allowed = std::clamp<std::size_t>(want.size() / 4, 1, 3);
    return best_distance <= allowed ? best : std::string();
}

bool is_known_variable(std::string_view key) { return known_variables().count(key) != 0; }

Warnings::Warnings(EventLog& log) : log_(log), stream_(&std::cerr) {}

// A key already given returns false and is not counted. Every other call is counted, even past the
// limit.
bool Warnings::warn(std::string_view key, std::string_view message) {
    if (given_.count(key) != 0) return false;
    ++count_;
    // Past the limit, new keys are not stored, so a key that comes back after that is counted
    // again each time.
    if (given_.size() >= kMaxSaid) {
        // count_ equals given_.size() until the limit is reached, so this is the first warning
        // over it, and the notice is said just once. Example: 1500 distinct names give 1000
        // warnings and one notice.
        if (count_ == kMaxSaid + 1) {
            const std::string more = "more than " + std::to_string(kMaxSaid) + " warnings: the rest are only counted";
            log_.record("warning", {{"message", more}});
            if (stream_ != nullptr) *stream_ << (origin_.empty() ? std::string() : origin_ + ": ") << "warning: " << more << "\n";
        }
        return true;
    }
    given_.emplace(key);
    log_.record("warning", {{"message", message}});
    if (stream_ != nullptr) {
        *stream_ << (origin_.empty() ? std::string() : origin_ + ": ") << "warning: " << message << "\n";
        stream_->flush();
    }
    return true;
}

void Warnings::check_variable(std::string_view name, int index) {
    // The "A:", "unit:" and "K:" prefixes keep a variable, a unit and an event of the same
    // spelling apart in given_.
    const std::string key = Aircraft::key(name, index);  // a copy: the store reuses its buffer for the next key
    if (is_known_variable(key)) return;
    warn("A:" + key, "unknown aircraft variable \"" + key + "\"" + did_you_mean(key, known_variables()) +
                          ": the host keeps it as it is written and reads 0 until then");
}

void Warnings::check_unit(std::string_view unit) {
    if (is_known_unit(unit)) return;
    // The key and the suggestion use the lowercased unit, so "FEETS" and "feets" share one
    // warning. The message shows the unit as it was written.
    warn("unit:" + lower(unit), "unknown unit \"" + std::string(unit) + "\"" + did_you_mean(lower(unit), known_units()) +
                                    ": the value is taken as a plain number");
}

void Warnings::check_event(std::string_view name) {
    if (key_event_id(name)) return;
    // The key is the uppercased name, so "AP_MASTR" and "ap_mastr" are one warning. The lookup
    // itself is left to key_event_id.
    warn("K:" + upper(name), "unknown key event \"" + std::string(name) + "\"" + did_you_mean(name, known_events()) +
                                 ": sending it does nothing");
}

void Warnings::check_parameters(std::string_view module, std::string_view gauge, std::string_view parameters) {
    for (const auto& def : kGaugeParameters) {
        if (lower(module) != def.module || gauge != def.gauge) continue;
        if (def.accepts(parameters)) return;
        // The key includes the parameters, so each distinct rejected string for a gauge is warned
        // about once.
        warn("parameters:" + std::string(gauge) + ":" + std::string(parameters),
             "the " + std::string(gauge) + " gauge takes " + def.takes + ", not \"" + std::string(parameters) + "\"");
        return;
    }
}

void Warnings::check_gauges(const Host& host) {
    // A null module or source counts as not a match, instead of being dereferenced.
    const auto is_system = [](const GaugeInstance& g) { return g.module != nullptr && lower(g.module->name) == "qz730sys"; };
    const auto is_hsi = [](const GaugeInstance& g) { return g.source != nullptr && g.source->name != nullptr && std::string_view(g.source->name) == "hsi"; };
    const auto& gauges = host.gauges();
    // A single qz730sys hsi anywhere is enough to silence the check for every gauge of the module.
    if (std::any_of(gauges.begin(), gauges.end(), [&](const auto& g) { return is_system(*g) && is_hsi(*g); })) return;
    for (const auto& g : gauges) {
        if (!is_system(*g)) continue;
        // Keyed by the instance's label (for example "ins#1"), so each such gauge is warned about
        // once, however often the check runs.
        warn("alone:" + g->label, g->label + " is installed without an hsi gauge: nothing runs the module's systems timer, so it "
                                                "does nothing (install qz730sys hsi \"1\" first)");
    }
}

}  // namespace sim
