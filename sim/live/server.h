// The live cockpit's HTTP and WebSocket server (Boost.Beast over Boost.Asio, one thread of its own).
//
// Why Beast: of the libraries Debian carries (websocketpp with standalone asio, Beast, libwebsockets,
// cpp-httplib), Beast is maintained with Boost itself, speaks both HTTP and WebSocket on one port, lets us
// bound every read (header size, body size, message size) and owns no threads: we run its one io_context
// on one thread and know exactly where each callback runs. websocketpp has not had a release since 2020,
// libwebsockets is a C event loop with its own callback protocol to learn, and cpp-httplib in Debian has no
// WebSocket.
//
// What it serves: the page's own assets, compiled into the program (no request reaches the file system),
// and "/ws", the page's WebSocket. It refuses a request whose Host is not one of its own names (a name
// another site resolves to us) and one whose Origin names another site. What the pages say goes to the
// `message` callback on the server thread; what the host sends goes out to every page (`broadcast`,
// `set_state`) or one (`send_to`), through a bounded queue per page: a newer picture of a gauge replaces
// the one still waiting, sound blocks beyond a few are dropped, and a page that stops reading is closed
// before its queue grows without end. Nothing the server does waits for a page.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "sim/live/outbox.h"

namespace sim::live {

struct ServerOptions {
    std::string address = "127.0.0.1";
    std::uint16_t port = 8730;  // 0: any free port
    std::size_t max_pages = 16;
    std::size_t messages_per_second = 100;  // a page's sustained rate (twice that in a burst)
};

struct ServerCallbacks {
    // On the server thread. `page` numbers pages from 1.
    std::function<void(std::uint64_t page, std::string_view text)> message;
    // A binary message that starts "plan " (a flight plan upload, sim/live/protocol.h); other binary
    // messages are refused.
    std::function<void(std::uint64_t page, std::string_view bytes)> upload;
    std::function<void(std::uint64_t page)> opened;
    std::function<void(std::uint64_t page)> closed;
    // A line for the person at the host (refusals); standard error when unset.
    std::function<void(const std::string& line)> log;
};

struct ServerStats {
    std::uint64_t pages_open = 0;
    std::uint64_t pictures_replaced = 0;
    std::uint64_t audio_dropped = 0;
    std::uint64_t refused = 0;
};

class Server final : public Outbox {
public:
    Server(ServerOptions options, ServerCallbacks callbacks);
    ~Server() override;
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Listens and starts the server thread; throws std::runtime_error saying why it cannot.
    void start();
    void stop();
    std::uint16_t port() const;
    // "http://ADDRESS:PORT/"
    std::string url() const;

    void broadcast(Outgoing message) override;
    void send_to(std::uint64_t page, Outgoing message) override;
    void set_state(const std::string& key, Outgoing message) override;
    void clear_state() override;
    ServerStats stats() const;

    // The checks, for tests: whether a Host or Origin header names this server.
    bool allowed_host(std::string_view host) const;
    bool allowed_origin(std::string_view origin) const;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

// Splits "ADDR:PORT" ("[::1]:8730" for IPv6); false with `why` when it is not one.
bool parse_listen(std::string_view text, std::string* address, std::uint16_t* port, std::string* why);
bool is_loopback(std::string_view address);

}  // namespace sim::live
