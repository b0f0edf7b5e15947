// qz730sim --live: the cockpit in the browser. Starts the server, prints the page's address, and flies the
// host in real time until Ctrl-C (or SIGTERM); then the gauges are disconnected as the simulator does when
// it closes (the INS file is saved).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "sim/event_log.h"

namespace sim::live {

struct LiveOptions {
    std::vector<std::string> module_dirs;
    std::string scenario;                  // optional
    std::string listen = "127.0.0.1:8730";
    std::uint32_t frame_ms = 55;
    std::ostream* log = nullptr;           // the event log (--log), when one is written
    EventLog::Level log_level = EventLog::Level::Changes;  // --log-level
    std::string log_types;                 // --log-types (empty: every type)
};

// The exit status: 0, 1 when the scenario's expectations failed, 2 for a bad command line, scenario or a
// server that cannot listen.
int run_live(const LiveOptions& options);

}  // namespace sim::live
