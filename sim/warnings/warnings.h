// Warnings for what is most likely a typo in a script, a panel's calculator code or an INI file: an unknown
// key event, aircraft variable or unit, a parameter a gauge does not take, a gauge that nothing will run, a
// button released that was never pressed. The host carries on as before (an unknown variable reads 0, an
// unknown event does nothing); the warning says so once per name, on standard error with the script line
// that caused it, and as a "warning" line in the event log. The host program's --strict makes each one a
// failure.
//
// A warning costs nothing once given: the checks run where a name is first resolved (a calculator program's
// variables, a script command), never per tick.
#pragma once

#include <cstddef>
#include <ostream>
#include <set>
#include <string>
#include <string_view>

#include "sim/event_log.h"

namespace sim {

class Host;

class Warnings {
public:
    explicit Warnings(EventLog& log);
    Warnings(const Warnings&) = delete;
    Warnings& operator=(const Warnings&) = delete;

    // Where the next warnings come from ("file:line"; empty for nowhere in particular).
    void set_origin(std::string_view where) { origin_.assign(where); }
    // Where warnings are printed: standard error unless set (null: only the event log).
    void set_stream(std::ostream* stream) { stream_ = stream; }
    // Gives the warning unless one with the same key was given already; true when given now.
    bool warn(std::string_view key, std::string_view message);
    // Warnings given so far.
    std::size_t count() const { return count_; }
    // Distinct warnings said and remembered; past this many (endless generated names), further ones are
    // only counted, so that memory stays bounded.
    static constexpr std::size_t kMaxSaid = 1000;

    // The checks, each a warning when it fails.
    void check_variable(std::string_view name, int index);   // an aircraft variable the host knows
    void check_unit(std::string_view unit);                  // a unit the host converts or counts as a number
    void check_event(std::string_view name);                 // a key event the host knows
    // The parameters string of one of the project's own gauges (others are not checked).
    void check_parameters(std::string_view module, std::string_view gauge, std::string_view parameters);
    // The gauges of "qz730sys" live through its hsi gauge: installed without one, nothing runs them.
    void check_gauges(const Host& host);

private:
    EventLog& log_;
    std::set<std::string, std::less<>> given_;
    std::string origin_;
    std::ostream* stream_;
    std::size_t count_ = 0;
};

// Whether the host knows an aircraft variable, named as the store keys it ("PLANE LATITUDE",
// "NAV OBS:1"): one a token shows, one the flight model reads or publishes, or one the host keeps itself.
bool is_known_variable(std::string_view key);
// Of `known`, the one closest to `wanted` in spelling, when it is close enough to be meant; empty otherwise.
std::string closest(std::string_view wanted, const std::set<std::string, std::less<>>& known);

}  // namespace sim
