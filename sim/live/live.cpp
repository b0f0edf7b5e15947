/*
 * Runs the browser cockpit from the command line's options. It checks the listen address (warning
 * on a non-loopback one), copies the live options into the cockpit's options, and builds the
 * server and the cockpit. The server's callbacks forward each page's messages, uploads, openings
 * and closings to the cockpit. Once the server has started, SIGINT and SIGTERM only set an atomic
 * flag; the cockpit's host loop runs on this thread until it sees that flag, and then the server
 * is stopped.
 */
#include "sim/live/live.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <exception>

#include "sim/live/cockpit.h"
#include "sim/live/server.h"

namespace sim::live {

namespace {

// Shared between the signal handler and the host loop in `run`, so it is an atomic and not a plain
// bool.
std::atomic<bool> g_stop{false};

// The handler does nothing but store the flag; the host loop notices it between its own steps.
extern "C" void on_signal(int) { g_stop.store(true); }

}  // namespace

int run_live(const LiveOptions& options) {
    ServerOptions so;
    std::string why;
    if (!parse_listen(options.listen, &so.address, &so.port, &why)) {
        std::fprintf(stderr, "qz730sim: %s\n", why.c_str());
        return 2;
    }
    if (!is_loopback(so.address)) {
        std::fprintf(stderr,
                     "qz730sim: warning: listening on %s: anyone who can reach this address can fly the cockpit and "
                     "hear it (it has no login)\n",
                     options.listen.c_str());
    }
    CockpitOptions co;
    co.module_dirs = options.module_dirs;
    co.scenario = options.scenario;
    co.frame_ms = options.frame_ms;
    co.log = options.log;
    co.log_level = options.log_level;
    co.log_types = options.log_types;

    // The server takes its callbacks when it is built, and the cockpit needs the built server as
    // its outbox. The callbacks therefore reach the cockpit through this pointer, which is filled
    // in after both exist and before `server.start()`.
    Cockpit* cockpit_ptr = nullptr;
    ServerCallbacks callbacks;
    callbacks.message = [&cockpit_ptr](std::uint64_t page, std::string_view text) { cockpit_ptr->receive(page, text); };
    callbacks.upload = [&cockpit_ptr](std::uint64_t page, std::string_view bytes) { cockpit_ptr->receive_upload(page, bytes); };
    callbacks.opened = [&cockpit_ptr](std::uint64_t page) { cockpit_ptr->page_opened(page); };
    callbacks.closed = [&cockpit_ptr](std::uint64_t page) { cockpit_ptr->page_closed(page); };
    Server server(so, callbacks);
    Cockpit cockpit(co, server);
    cockpit_ptr = &cockpit;
    try {
        server.start();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qz730sim: %s\n", e.what());
        return 2;
    }
    struct sigaction action {};
    action.sa_handler = &on_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    std::printf("cockpit: %s\n", server.url().c_str());
    std::fflush(stdout);
    int status = 0;
    try {
        // `run` returns the count of scenario errors and failed expectations. Any count above zero
        // gives status 1; an exception gives 2.
        status = cockpit.run(g_stop) > 0 ? 1 : 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qz730sim: %s\n", e.what());
        status = 2;
    }
    // Reached both after a normal return and after an exception, so the listener always closes
    // before the closing line is printed.
    server.stop();
    std::fprintf(stderr, "qz730sim: the cockpit is closed\n");
    return status;
}

}  // namespace sim::live
