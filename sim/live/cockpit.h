// The live cockpit's host thread: one simulator host, paced to the wall clock, that alone calls into the
// modules. The server's thread hands it the pages' messages through a bounded queue (`receive`); it sends
// out the gauges' pictures as they change, the sounds (the host's own mix, block by block, and each start,
// stop, volume and pan), the status strip and the controls' values.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "sim/event_log.h"
#include "sim/live/protocol.h"

namespace sim {
class Host;
class ScenarioRunner;
}  // namespace sim

namespace sim::live {

class Outbox;

struct CockpitOptions {
    std::vector<std::string> module_dirs;
    std::string scenario;          // a scenario to start from (its lines run on while the person flies)
    std::string start = "cold_dark";  // without a scenario: the starting point
    std::uint32_t frame_ms = 55;
    bool paced = true;             // false: as fast as it goes (tests and benchmarks)
    std::ostream* log = nullptr;   // where each host writes its event log (--log)
    EventLog::Level log_level = EventLog::Level::Changes;  // what each host's log records (--log-level)
    std::string log_types;         // the types of line written to the stream (--log-types; empty: all)
};

class Cockpit {
public:
    static constexpr std::size_t kQueueLimit = 256;

    Cockpit(CockpitOptions options, Outbox& out);
    ~Cockpit();
    Cockpit(const Cockpit&) = delete;
    Cockpit& operator=(const Cockpit&) = delete;

    // Any thread (the server's): checks a page's message and queues it for the host thread. A refused or
    // unqueued message is answered to the page and named on standard error.
    void receive(std::uint64_t page, std::string_view text);
    // The same for a flight plan upload (a binary message): checked, and queued when no other plan waits.
    void receive_upload(std::uint64_t page, std::string_view bytes);
    void page_closed(std::uint64_t page);
    // Any thread: a page came (or came back); the host thread sends it the whole picture of every gauge.
    void page_opened(std::uint64_t page);

    // The host thread: sets up the starting state, then runs until `stop` is set; the host is torn down
    // (its gauges disconnected, the INS file saved) before it returns. The count of scenario errors and
    // failed expectations.
    int run(const std::atomic<bool>& stop);

    // Steps of the host thread, for tests and benchmarks (the thread that calls them is the host thread).
    void begin();
    void step();      // one tick: the queue, the scenario's lines, the host, what goes out
    void react();     // between ticks: the queue, and the pictures its input changed
    void end();
    Host* host();
    // Frames: how long drawing and encoding the changed gauges took last (microseconds), and their bytes.
    struct FrameCost {
        std::uint64_t render_us = 0;
        std::uint64_t encode_us = 0;  // on the host thread: handing the pictures over, and waiting for the last
        std::size_t pictures = 0;
        std::size_t bytes = 0;
    };
    const FrameCost& last_frame() const;
    // Forget every picture sent, so that the next step draws and encodes every gauge.
    void invalidate_pictures();
    // Draws and sends what changed in the gauges' pictures since they were last sent (a step does so at
    // most every 50 ms when paced, and at once after a page's input).
    void draw_pictures();

    struct State;

private:
    struct Queued {
        std::uint64_t page;
        Request request;
    };
    CockpitOptions options_;
    Outbox& server_;
    void advance(bool tick);
    void import_plan(std::uint64_t page, const Request& request);
    std::mutex mutex_;
    std::condition_variable wake_;
    void refuse(std::uint64_t page, const std::string& why, std::string_view text);
    // The pages' messages for the host thread, and those it is working through: both hold kQueueLimit
    // from the start and are swapped, so that handing messages over allocates nothing.
    std::vector<Queued> queue_;
    std::vector<Queued> work_;
    bool plan_waiting_ = false;  // one plan at a time waits for the host thread
    std::vector<std::uint64_t> closed_pages_;
    std::vector<std::uint64_t> opened_pages_;
    std::unique_ptr<State> state_;
};

}  // namespace sim::live
