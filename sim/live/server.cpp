/*
 * Runs the cockpit's HTTP and WebSocket server on a thread of its own, between a host thread and
 * the browser pages. Each accepted connection becomes an HttpSession, which either serves assets
 * after Host and Origin checks or upgrades on /ws into a PageSession. A PageSession reads messages
 * under a rate limit, passes them to the callbacks, and writes its queue back one message at a
 * time. Host-thread calls (broadcast, send_to, set_state, clear_state) only push into a locked
 * ring and poke an eventfd; the server thread swaps the ring out and delivers each item. pages,
 * connections and the replayed state live on the server thread only, while stats is shared under
 * its own mutex.
 */
#include "sim/live/server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "sim/live/assets.h"
#include "sim/live/protocol.h"

namespace sim::live {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// The header parse stops at 8 KiB and a body over 1 KiB is a read error, answered with 400.
constexpr std::size_t kHeaderLimit = 8 * 1024;
constexpr std::size_t kBodyLimit = 1024;
constexpr std::size_t kMessageLimit = 4 * 1024;     // a page's text message; longer closes the socket
// A binary message: a flight plan upload, its first line and the file.
constexpr std::size_t kUploadLimit = kMaxPlanUploadBytes + kMaxRequestBytes + 1;
// The count includes the block being written; an audio block past it is dropped, not queued.
constexpr std::size_t kAudioQueued = 8;              // sound blocks waiting for one page (about 0.4 s)
constexpr std::size_t kQueueBytesLimit = 32u << 20;  // a page that lets this much wait is closed
// Each HTTP request must be fully read within this time; an upgraded page's stream drops this
// deadline and uses the WebSocket timeouts instead.
constexpr auto kHttpTimeout = std::chrono::seconds(30);
// What the host thread hands over waits in a ring of this many: every message holds a buffer of the pool
// while it waits, so the ring has room for all of them (and for the few that carry none).
constexpr std::size_t kHandOver = 2 * Message::kPoolSize;
// A page's own queue of messages: as many as the pool has buffers.
constexpr std::size_t kPageQueue = Message::kPoolSize;

// A queue of fixed room, made once: pushing and taking move what is there, nothing allocates.
template <typename T, std::size_t N>
class Ring {
public:
    // All N slots are built here, so pushing and popping only move values and the vector never
    // grows.
    Ring() : items_(N) {}
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    bool full() const { return count_ == N; }
    T& operator[](std::size_t i) { return items_[(head_ + i) % N]; }
    T& front() { return items_[head_]; }
    // When full, the item, already taken by value, is destroyed and false is returned.
    bool push_back(T item) {
        if (full()) return false;
        items_[(head_ + count_) % N] = std::move(item);
        ++count_;
        return true;
    }
    // Precondition: not empty. Resetting the slot to T{} releases what the item owns now, not when
    // the slot is reused.
    void pop_front() {
        items_[head_] = T{};
        head_ = (head_ + 1) % N;
        --count_;
    }
    // Removes the item at `i`, those after it moving up.
    void erase(std::size_t i) {
        // Example: items A B C D with i 1. B takes C, C takes D, and the last slot is reset,
        // leaving A C D.
        for (std::size_t k = i; k + 1 < count_; ++k) (*this)[k] = std::move((*this)[k + 1]);
        (*this)[count_ - 1] = T{};
        --count_;
    }
    void clear() {
        while (!empty()) pop_front();
    }

private:
    std::vector<T> items_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

// Memory for the handlers of one socket's operations (a write and the operations it is made of, a read),
// reused from one operation to the next: the server thread writes a frame's messages without allocating.
// Used on the server thread only; what does not fit comes from the heap.
class HandlerMemory {
public:
    HandlerMemory() = default;
    HandlerMemory(const HandlerMemory&) = delete;
    HandlerMemory& operator=(const HandlerMemory&) = delete;
    // First fit among the eight blocks for sizes up to kBlockSize. A larger request, or one made
    // while every block is in use, goes to operator new.
    void* allocate(std::size_t size) {
        if (size <= kBlockSize) {
            for (std::size_t i = 0; i < kBlocks; ++i) {
                if (!used_[i]) {
                    used_[i] = true;
                    return blocks_[i].bytes;
                }
            }
        }
        return ::operator new(size);
    }
    // A pointer is told apart by its address: a block's address frees that slot, and any other
    // pointer came from operator new.
    void deallocate(void* p) {
        for (std::size_t i = 0; i < kBlocks; ++i) {
            if (p == blocks_[i].bytes) {
                used_[i] = false;
                return;
            }
        }
        ::operator delete(p);
    }

private:
    static constexpr std::size_t kBlocks = 8;
    static constexpr std::size_t kBlockSize = 4096;
    struct Block {
        alignas(std::max_align_t) unsigned char bytes[kBlockSize];
    };
    std::array<Block, kBlocks> blocks_{};
    std::array<bool, kBlocks> used_{};
};

// Every copy, rebound to any type, points at the same HandlerMemory, and two allocators compare
// equal exactly when they share it.
template <typename T>
struct HandlerAllocator {
    using value_type = T;
    HandlerMemory* memory;
    explicit HandlerAllocator(HandlerMemory* m) noexcept : memory(m) {}
    template <typename U>
    HandlerAllocator(const HandlerAllocator<U>& other) noexcept : memory(other.memory) {}
    T* allocate(std::size_t n) { return static_cast<T*>(memory->allocate(sizeof(T) * n)); }
    void deallocate(T* p, std::size_t) { memory->deallocate(p); }
    template <typename U>
    bool operator==(const HandlerAllocator<U>& other) const noexcept { return memory == other.memory; }
    template <typename U>
    bool operator!=(const HandlerAllocator<U>& other) const noexcept { return memory != other.memory; }
};

// A completion handler whose operations take their memory from a HandlerMemory.
template <typename Handler>
struct WithMemory {
    using allocator_type = HandlerAllocator<Handler>;
    HandlerMemory* memory;
    Handler handler;
    // Asio looks up allocator_type and get_allocator on a completion handler to place its
    // operation state; this sends that state into `memory`.
    allocator_type get_allocator() const noexcept { return allocator_type(memory); }
    template <typename... Args>
    void operator()(Args&&... args) {
        handler(std::forward<Args>(args)...);
    }
};
// The handler is stored by value. The HandlerMemory must outlive the operation, which holds here
// because each owner keeps itself alive through its handlers.
template <typename Handler>
WithMemory<std::decay_t<Handler>> with_memory(HandlerMemory& memory, Handler&& handler) {
    return {&memory, std::forward<Handler>(handler)};
}

// What the host thread asks of the server thread.
struct HandedOver {
    // Broadcast goes to every open page and SendTo only to `page`. SetState stores `message` under
    // `key` and sends it to open pages. ClearState forgets every stored message.
    enum class Op { Broadcast, SendTo, SetState, ClearState };
    Op op = Op::Broadcast;
    std::uint64_t page = 0;
    std::string key;  // SetState (short names: kept in the string itself)
    Outgoing message;
};

std::string lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool is_ip_literal(std::string_view host) {
    if (host.empty()) return false;
    if (host.front() == '[') return host.back() == ']';
    for (char c : host) {
        if (!((c >= '0' && c <= '9') || c == '.')) return false;
    }
    return true;
}

}  // namespace

bool is_loopback(std::string_view address) {
    return address == "127.0.0.1" || address == "::1" || address == "localhost" ||
           (address.size() > 4 && address.substr(0, 4) == "127.");
}

// Writes address and port only on success; on failure, `why` is filled when given.
bool parse_listen(std::string_view text, std::string* address, std::uint16_t* port, std::string* why) {
    auto fail = [&](const char* reason) {
        if (why) *why = reason;
        return false;
    };
    std::string_view host;
    std::string_view port_text;
    // "[::1]:8080" gives host "::1" and port text "8080". A ']' not followed by ':' and at least
    // one character is refused.
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') return fail("--listen takes ADDR:PORT ([ADDR]:PORT for IPv6)");
        host = text.substr(1, close - 1);
        port_text = text.substr(close + 2);
    } else {
        const std::size_t colon = text.rfind(':');
        // Without brackets the text must hold exactly one colon, so "::1:8080" is refused.
        if (colon == std::string_view::npos || text.find(':') != colon) return fail("--listen takes ADDR:PORT ([ADDR]:PORT for IPv6)");
        host = text.substr(0, colon);
        port_text = text.substr(colon + 1);
    }
    if (host.empty() || host.size() > 64) return fail("--listen needs an address before the port");
    // At most five digits, so the loop cannot overflow; 99999 is caught by the range check. Port 0
    // passes, and start() reads back the port the system chose.
    if (port_text.empty() || port_text.size() > 5) return fail("the port is a number from 0 to 65535");
    unsigned long p = 0;
    for (char c : port_text) {
        if (c < '0' || c > '9') return fail("the port is a number from 0 to 65535");
        p = p * 10 + static_cast<unsigned long>(c - '0');
    }
    if (p > 65535) return fail("the port is a number from 0 to 65535");
    boost::system::error_code ec;
    net::ip::make_address(std::string(host), ec);
    // "localhost" is the one name let through, and it is stored as 127.0.0.1.
    if (ec && host != "localhost") return fail("the address is an IP address (or localhost)");
    *address = host == "localhost" ? "127.0.0.1" : std::string(host);
    *port = static_cast<std::uint16_t>(p);
    return true;
}

// ------------------------------------------------------------------------------------------------- pages

class PageSession;
class HttpSession;

// Shared by the public Server, the sessions and every pending handler through shared_ptr, so it
// stays alive while any of them still runs.
struct Server::Impl : std::enable_shared_from_this<Server::Impl> {
    ServerOptions options;
    ServerCallbacks callbacks;
    // Concurrency hint of one: only `thread` runs this, which lets the members marked
    // server-thread-only go unlocked.
    net::io_context ioc{1};
    tcp::acceptor acceptor{ioc};
    std::thread thread;
    // The bound port, read back after listen; it is 0 until start().
    std::uint16_t port = 0;
    std::uint64_t next_page = 1;
    std::map<std::uint64_t, std::shared_ptr<PageSession>> pages;       // server thread only
    // Weak, so a finished connection frees itself. accept() prunes expired entries and stop()
    // closes the live ones.
    std::vector<std::weak_ptr<HttpSession>> connections;               // server thread only
    std::atomic<bool> finished{false};
    // Sent to each new page on opening, in the order their keys first appeared.
    std::vector<std::pair<std::string, Outgoing>> state;               // server thread only
    mutable std::mutex stats_mutex;
    ServerStats stats;
    bool running = false;
    // The host thread's messages: written into `handed` under its lock; an eventfd wakes the server
    // thread, which swaps the ring with `taking` and works through it.
    std::mutex handed_mutex;
    // Two rings let the host thread fill one while the server thread empties the other; they are
    // swapped as pointers, so neither is reallocated.
    std::unique_ptr<Ring<HandedOver, kHandOver>> handed = std::make_unique<Ring<HandedOver, kHandOver>>();
    std::unique_ptr<Ring<HandedOver, kHandOver>> taking = std::make_unique<Ring<HandedOver, kHandOver>>();
    // -1 while no eventfd is open; atomic because hand_over reads it on the host thread.
    std::atomic<int> wake_fd{-1};
    net::posix::stream_descriptor wake{ioc};
    // An eventfd read returns the number of writes since the last read and resets it, so one read
    // covers any number of wake-ups.
    std::uint64_t wake_count = 0;  // what the eventfd read into
    HandlerMemory wake_memory;

    void hand_over(HandedOver item);
    void wait_for_hand_over();
    void take_handed_over();

    void log(const std::string& line) {
        if (callbacks.log) callbacks.log(line);
        else std::fprintf(stderr, "%s\n", line.c_str());
    }
    void count_refused() {
        std::lock_guard<std::mutex> lock(stats_mutex);
        ++stats.refused;
    }
    bool allowed_host(std::string_view host_header) const;
    bool allowed_origin(std::string_view origin) const;
    void accept();
    void opened(const std::shared_ptr<PageSession>& page);
    void closed(std::uint64_t id);
};

// One page's WebSocket. Reads flow through on_read to the callbacks; writes flow through a bounded
// queue with at most one write in flight. Each handler holds a shared_ptr to the session.
class PageSession : public std::enable_shared_from_this<PageSession> {
public:
    PageSession(std::shared_ptr<Server::Impl> server, beast::tcp_stream stream, std::uint64_t id)
        : server_(std::move(server)), ws_(std::move(stream)), id_(id) {}

    std::uint64_t id() const { return id_; }

    void start(http::request<http::string_body> request) {
        // The token bucket starts full, at twice messages_per_second, so a page may send its first
        // burst at once.
        tokens_ = 2.0 * static_cast<double>(server_->options.messages_per_second);
        ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        // Frames up to a plan upload's size are read; on_read then holds text messages to
        // kMessageLimit.
        ws_.read_message_max(kUploadLimit);
        // The handshake answers the request HttpSession already parsed. Only on success is the
        // page registered, its state replayed and reading begun.
        ws_.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
            if (ec) return;
            self->server_->opened(self);
            self->read();
        });
    }

    // Server thread only. A message without data, or any message once closing, is ignored.
    void send(const Outgoing& m) {
        if (closing_ || !m.data) return;
        if (m.kind == Outgoing::Kind::Picture && m.whole && !m.key.empty()) {
            // A whole picture of a gauge takes the place of the first of its pictures still waiting (not the
            // one being written), and the later ones go: it holds all they would change.
            bool placed = false;
            // Starting at 1 while writing_ leaves queue_[0] untouched, since async_write is still
            // reading its buffer. Example: [P(g) in flight, T, P(g), P(g)] plus a whole P(g)
            // becomes [P(g), T, new]; slot 2 is replaced and slot 3 erased.
            for (std::size_t i = writing_ ? 1 : 0; i < queue_.size();) {
                if (queue_[i].kind == Outgoing::Kind::Picture && queue_[i].key == m.key) {
                    queued_bytes_ -= queue_[i].data->size();
                    std::lock_guard<std::mutex> lock(server_->stats_mutex);
                    ++server_->stats.pictures_replaced;
                    if (!placed) {
                        queue_[i] = m;
                        queued_bytes_ += m.data->size();
                        placed = true;
                        // Only a replaced slot advances `i`; an erase moves the next item into
                        // slot i, which the loop checks next.
                        ++i;
                    } else {
                        queue_.erase(i);
                    }
                } else {
                    ++i;
                }
            }
            if (placed) return;
        }
        // Audio past the limit is counted and discarded rather than closing the page.
        if (m.kind == Outgoing::Kind::Audio && audio_queued_ >= kAudioQueued) {
            std::lock_guard<std::mutex> lock(server_->stats_mutex);
            ++server_->stats.audio_dropped;
            return;
        }
        // A page whose waiting bytes or entries would pass either limit is closed instead of
        // buffered without bound.
        if (queued_bytes_ + m.data->size() > kQueueBytesLimit || queue_.full()) {
            server_->log("live: page " + std::to_string(id_) + " does not keep up; closing it (it may reconnect)");
            close();
            return;
        }
        queued_bytes_ += m.data->size();
        if (m.kind == Outgoing::Kind::Audio) ++audio_queued_;
        queue_.push_back(m);
        // Starts a write chain only if none is running; a running chain reaches the new item on
        // its own.
        if (!writing_) write();
    }

    // Idempotent. Cancelling the socket aborts pending operations, and the read's handler then
    // reports the page through closed().
    void close() {
        if (closing_) return;
        closing_ = true;
        queue_.clear();
        beast::get_lowest_layer(ws_).cancel();
        ws_.async_close(websocket::close_code::going_away, [self = shared_from_this()](beast::error_code) {});
    }

private:
    void read() {
        // One read at a time: on_read re-arms it last, so messages reach the callbacks in arrival
        // order.
        ws_.async_read(buffer_, with_memory(read_memory_, [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); }));
    }

    void on_read(beast::error_code ec) {
        if (ec) {
            // A frame over read_message_max ends the read with this error; the page is dropped
            // without a reply.
            if (ec == websocket::error::message_too_big) {
                server_->count_refused();
                server_->log("live: refused a message from page " + std::to_string(id_) + ": longer than " + std::to_string(kUploadLimit) + " bytes; closing it");
            }
            server_->closed(id_);
            return;
        }
        // Text reaches this point at up to kUploadLimit bytes, so the smaller text limit is
        // applied now.
        if (ws_.got_text() && buffer_.size() > kMessageLimit) {
            server_->count_refused();
            server_->log("live: refused a message from page " + std::to_string(id_) + ": longer than " + std::to_string(kMessageLimit) + " bytes; closing it");
            buffer_.consume(buffer_.size());
            // closed() unregisters the page and close() ends the socket; the read is not re-armed
            // on this path.
            server_->closed(id_);
            close();
            return;
        }
        // The message is copied out and the buffer emptied before the callbacks run, so each
        // callback gets a string of its own.
        const std::string text = beast::buffers_to_string(buffer_.data());
        buffer_.consume(buffer_.size());
        // A plan upload may make the buffer large: it is not kept.
        if (buffer_.capacity() > kMessageLimit) buffer_.shrink_to_fit();
        // A sustained rate, twice that in a burst; beyond it messages are dropped, with a reply at most once a second.
        const auto now = std::chrono::steady_clock::now();
        const double rate = static_cast<double>(server_->options.messages_per_second);
        // Refills rate tokens per second since the last message, capped at 2×rate. With rate 20
        // the cap is 40, and 0.1 s after the last message 2 tokens come back.
        tokens_ = std::min(2.0 * rate, tokens_ + rate * std::chrono::duration<double>(now - refilled_).count());
        refilled_ = now;
        // A binary message counts as an upload only when it starts with "plan " and an upload
        // callback is set. Any other binary message is refused without spending a token.
        if (!ws_.got_text() && (text.compare(0, 5, "plan ") != 0 || !server_->callbacks.upload)) {
            refuse("binary messages are plan uploads only", text.substr(0, 60));
        } else if (tokens_ < 1.0) {
            server_->count_refused();
            // Each dropped message is counted, but the page is told at most once a second.
            // last_flood_reply_ starts at the clock's epoch, so the first flood is answered.
            if (now - last_flood_reply_ > std::chrono::seconds(1)) {
                last_flood_reply_ = now;
                refuse("too many messages: some were dropped", text);
            }
        } else {
            tokens_ -= 1.0;
            // Callbacks run on the server thread. A text message with no message callback set
            // still spends its token.
            if (!ws_.got_text()) server_->callbacks.upload(id_, text);
            else if (server_->callbacks.message) server_->callbacks.message(id_, text);
        }
        read();
    }

    // The reply quotes at most the message's first 60 bytes, escaped for JSON. It goes through
    // send(), so the queue limits apply to it too.
    void refuse(const std::string& why, const std::string& text) {
        server_->count_refused();
        server_->log("live: refused a message from page " + std::to_string(id_) + ": " + why);
        std::string reply = R"({"type":"refused","reason":")";
        append_json_string(reply, why);
        reply += R"(","message":")";
        append_json_string(reply, std::string_view(text).substr(0, 60));
        reply += "\"}";
        send(text_message(std::move(reply)));
    }

    void write() {
        writing_ = true;
        const Outgoing& m = queue_.front();
        // Text messages go out as text frames and every other kind as binary.
        ws_.text(m.kind == Outgoing::Kind::Text);
        ws_.async_write(net::buffer(*m.data), with_memory(write_memory_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            self->writing_ = false;
            // On an error no further write starts and the queue stays as it is. An empty queue
            // here means close() cleared it.
            if (ec || self->queue_.empty()) return;
            const Outgoing& done = self->queue_.front();
            self->queued_bytes_ -= done.data->size();
            if (done.kind == Outgoing::Kind::Audio) --self->audio_queued_;
            self->queue_.pop_front();
            if (!self->queue_.empty() && !self->closing_) self->write();
        }));
    }

    std::shared_ptr<Server::Impl> server_;
    websocket::stream<beast::tcp_stream> ws_;
    beast::flat_buffer buffer_;
    std::uint64_t id_;
    Ring<Outgoing, kPageQueue> queue_;
    HandlerMemory read_memory_;
    HandlerMemory write_memory_;
    // Bytes of every queued message, the one in flight included; checked against kQueueBytesLimit.
    std::size_t queued_bytes_ = 0;
    std::size_t audio_queued_ = 0;
    // True while an async_write is in flight; it keeps send() from replacing queue_[0].
    bool writing_ = false;
    bool closing_ = false;
    // refilled_ marks when tokens_ was last topped up.
    double tokens_ = 0.0;
    std::chrono::steady_clock::time_point refilled_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point last_flood_reply_{};
};

// One HTTP connection: the assets, or the upgrade to a page's WebSocket.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(std::shared_ptr<Server::Impl> server, tcp::socket socket) : server_(std::move(server)), stream_(std::move(socket)) {}

    // Ends the connection (the server stops).
    void close() {
        // Closing the socket aborts a pending read or write, and the session ends when those
        // handlers run.
        beast::error_code ec;
        stream_.socket().close(ec);
    }

    void read() {
        // A request_parser reads one message only, so each request on a kept-alive connection gets
        // a fresh one.
        parser_.emplace();
        parser_->header_limit(kHeaderLimit);
        parser_->body_limit(kBodyLimit);
        stream_.expires_after(kHttpTimeout);
        http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
    }

private:
    void on_read(beast::error_code ec) {
        // The client closed its side between requests, so ours is half-closed and the session
        // stops.
        if (ec == http::error::end_of_stream) {
            stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
            return;
        }
        if (ec) {
            // Aborted and timed-out reads get no answer. Other failures, such as a header or body
            // over its limit, get a 400 and the connection is shut after it.
            if (ec != net::error::operation_aborted && ec != beast::error::timeout) {
                server_->count_refused();
                respond_error(http::status::bad_request, "bad request: " + ec.message(), false);
            }
            return;
        }
        http::request<http::string_body> req = parser_->release();
        const std::string host(req[http::field::host]);
        const bool has_origin = req.find(http::field::origin) != req.end();
        const std::string origin(req[http::field::origin]);
        // Host is checked first, so a request naming another host is refused whatever it asks for.
        if (!server_->allowed_host(host)) {
            server_->count_refused();
            server_->log("live: refused a request for Host \"" + host.substr(0, 80) + "\"");
            return respond_error(http::status::forbidden, "this server answers only to its own address", req.keep_alive());
        }
        // Origin is checked only when present; a request without one may still fetch assets.
        if (has_origin && !server_->allowed_origin(origin)) {
            server_->count_refused();
            server_->log("live: refused a request from Origin \"" + origin.substr(0, 80) + "\"");
            return respond_error(http::status::forbidden, "requests from other sites are refused", req.keep_alive());
        }
        if (websocket::is_upgrade(req)) {
            // The upgrade needs /ws and an Origin, which has already passed allowed_origin above.
            if (req.target() != "/ws" || !has_origin) {
                server_->count_refused();
                return respond_error(http::status::forbidden, "the cockpit's socket is /ws, opened by its own page", false);
            }
            // pages counts only sessions whose handshake has completed.
            if (server_->pages.size() >= server_->options.max_pages) {
                server_->count_refused();
                return respond_error(http::status::service_unavailable, "too many pages are open", false);
            }
            // The HTTP deadline is lifted before the stream moves to the page. After the move,
            // this session starts no further read and ends when this handler returns.
            stream_.expires_never();
            auto page = std::make_shared<PageSession>(server_, std::move(stream_), server_->next_page++);
            page->start(std::move(req));
            return;
        }
        if (req.method() != http::verb::get && req.method() != http::verb::head) {
            server_->count_refused();
            return respond_error(http::status::method_not_allowed, "only GET and HEAD", req.keep_alive());
        }
        const Asset* asset = find_asset(req.target());
        if (asset == nullptr) {
            server_->count_refused();
            return respond_error(http::status::not_found, "no such page", req.keep_alive());
        }
        auto res = std::make_shared<http::response<http::string_body>>(http::status::ok, req.version());
        res->set(http::field::server, "qz730sim");
        res->set(http::field::content_type, asset->type);
        res->set(http::field::cache_control, "no-store");
        res->set("X-Content-Type-Options", "nosniff");
        res->set("Content-Security-Policy",
                 "default-src 'self'; img-src 'self' blob: data:; connect-src 'self' ws://" + host + "; frame-ancestors 'none'");
        res->keep_alive(req.keep_alive());
        if (req.method() == http::verb::get) res->body().assign(asset->body);
        res->prepare_payload();
        // prepare_payload set a length of 0 for the empty HEAD body, so the asset's real size is
        // set after it, in that order.
        if (req.method() == http::verb::head) res->content_length(asset->body.size());
        send(res);
    }

    void respond_error(http::status status, const std::string& why, bool keep_alive) {
        // Errors are answered as HTTP/1.1 with a plain text body, whatever the request's version.
        auto res = std::make_shared<http::response<http::string_body>>(status, 11);
        res->set(http::field::server, "qz730sim");
        res->set(http::field::content_type, "text/plain; charset=utf-8");
        res->keep_alive(keep_alive);
        res->body() = why + "\n";
        res->prepare_payload();
        send(res);
    }

    void send(const std::shared_ptr<http::response<http::string_body>>& res) {
        // The captured shared_ptr keeps the response alive until the write finishes. Afterward, a
        // non-keep-alive response half-closes; otherwise the next request is read.
        http::async_write(stream_, *res, [self = shared_from_this(), res](beast::error_code ec, std::size_t) {
            if (ec) return;
            if (!res->keep_alive()) {
                self->stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
                return;
            }
            self->read();
        });
    }

    std::shared_ptr<Server::Impl> server_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
};

bool Server::Impl::allowed_host(std::string_view host_header) const {
    const std::string h = lower(host_header);
    const std::string suffix = ":" + std::to_string(port);
    if (h.size() <= suffix.size() || h.compare(h.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
    const std::string name = h.substr(0, h.size() - suffix.size());
    // An IPv6 listening address is compared in its bracketed Host form, so "::1" is matched as
    // "[::1]".
    const std::string own = options.address.find(':') != std::string::npos ? "[" + lower(options.address) + "]" : lower(options.address);
    if (name == own) return true;
    const bool loopback = is_loopback(options.address) || options.address == "0.0.0.0" || options.address == "::";
    if (loopback && (name == "127.0.0.1" || name == "localhost" || name == "[::1]")) return true;
    // Listening on every address: any address literal of this machine, never a name (which another site's
    // DNS could point at us).
    if (options.address == "0.0.0.0" || options.address == "::") return is_ip_literal(name);
    return false;
}

bool Server::Impl::allowed_origin(std::string_view origin) const {
    const std::string o = lower(origin);
    constexpr std::string_view kScheme = "http://";
    if (o.size() <= kScheme.size() || o.compare(0, kScheme.size(), kScheme) != 0) return false;
    return allowed_host(std::string_view(o).substr(kScheme.size()));
}

// Re-arms after every outcome except an abort or a closed acceptor, both caused by stop(). Other
// accept errors are skipped and accepting goes on.
void Server::Impl::accept() {
    // One thread runs the io_context: no strand is needed, and the plain executor is copied without allocating.
    acceptor.async_accept(ioc, [self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
        if (ec) {
            if (ec == net::error::operation_aborted || !self->acceptor.is_open()) return;
        } else {
            auto connection = std::make_shared<HttpSession>(self, std::move(socket));
            std::erase_if(self->connections, [](const auto& c) { return c.expired(); });
            self->connections.push_back(connection);
            connection->read();
        }
        self->accept();
    });
}

void Server::Impl::opened(const std::shared_ptr<PageSession>& page) {
    // Registered only after the handshake, so handed-over messages never reach a page that is
    // still opening.
    pages[page->id()] = page;
    {
        std::lock_guard<std::mutex> lock(stats_mutex);
        stats.pages_open = pages.size();
    }
    if (callbacks.opened) callbacks.opened(page->id());
    // The stored state follows the opened callback, in replay order.
    for (const auto& [key, m] : state) page->send(m);
}

void Server::Impl::closed(std::uint64_t id) {
    // A page already removed returns 0 here, so the closed callback runs at most once per page.
    if (pages.erase(id) == 0) return;
    {
        std::lock_guard<std::mutex> lock(stats_mutex);
        stats.pages_open = pages.size();
    }
    if (callbacks.closed) callbacks.closed(id);
}

// ------------------------------------------------------------------------------------------------- server

Server::Server(ServerOptions options, ServerCallbacks callbacks) : impl_(std::make_shared<Impl>()) {
    impl_->options = std::move(options);
    impl_->callbacks = std::move(callbacks);
    // The host thread's wake-up call to the server thread: a write to an eventfd (no allocation, unlike
    // posting a handler). What is handed over before the server starts waits for it.
    const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // Without an eventfd, wake_fd stays -1 and start() throws. A descriptor the stream cannot take
    // is closed here.
    if (fd >= 0) {
        boost::system::error_code ec;
        impl_->wake.assign(fd, ec);
        if (ec) ::close(fd);
        else impl_->wake_fd = fd;
    }
}

Server::~Server() { stop(); }

// Throws when the address is not an IP address, the listener cannot be set up, or no eventfd
// exists; each setup step runs only if the one before succeeded.
void Server::start() {
    Impl& s = *impl_;
    boost::system::error_code ec;
    const auto address = net::ip::make_address(s.options.address, ec);
    if (ec) throw std::runtime_error("cannot listen on " + s.options.address + ": not an IP address");
    const tcp::endpoint endpoint(address, s.options.port);
    s.acceptor.open(endpoint.protocol(), ec);
    if (!ec) s.acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) s.acceptor.bind(endpoint, ec);
    if (!ec) s.acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        throw std::runtime_error("cannot listen on " + s.options.address + ":" + std::to_string(s.options.port) + ": " + ec.message());
    }
    if (s.wake_fd < 0) throw std::runtime_error("cannot start the server: no eventfd for the host thread's messages");
    // Read back from the socket, so with port 0 this is the port the system picked.
    s.port = s.acceptor.local_endpoint().port();
    s.running = true;
    // Both operations are armed before the thread starts, so run() has work and does not return at
    // once.
    s.accept();
    s.wait_for_hand_over();
    s.thread = std::thread([impl = impl_] {
        impl->ioc.run();
        impl->finished = true;
    });
}

// Does nothing unless started. The teardown is posted because pages and connections may be touched
// only on the server thread.
void Server::stop() {
    Impl& s = *impl_;
    if (!s.running) return;
    s.running = false;
    net::post(s.ioc, [impl = impl_] {
        boost::system::error_code ec;
        impl->acceptor.close(ec);
        // The wake-up read ends (the eventfd stays open while the server lives: a message handed over
        // after this waits in vain, harmlessly).
        impl->wake.cancel(ec);
        // Each page starts its closing handshake. Clearing the map drops the server's references,
        // and the pending handlers keep each page alive until they end.
        for (auto& [id, page] : impl->pages) page->close();
        impl->pages.clear();
        for (auto& c : impl->connections) {
            if (auto connection = c.lock()) connection->close();
        }
        impl->connections.clear();
    });
    // Everything closed, the server thread runs out of work (the pages' closing handshakes go out); a page
    // that does not answer is not waited for beyond a second.
    for (int i = 0; i < 100 && !s.finished; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // After at most a second (100 waits of 10 ms), the io_context is stopped whether or not its
    // work ran out, and the thread is joined.
    s.ioc.stop();
    if (s.thread.joinable()) s.thread.join();
}

std::uint16_t Server::port() const { return impl_->port; }

std::string Server::url() const {
    const std::string& a = impl_->options.address;
    const std::string shown = a == "0.0.0.0" ? "127.0.0.1" : a == "::" ? "[::1]" : a.find(':') != std::string::npos ? "[" + a + "]" : a;
    return "http://" + shown + ":" + std::to_string(impl_->port) + "/";
}

// Runs on the host thread; it takes only handed_mutex and at most one eventfd write.
void Server::Impl::hand_over(HandedOver item) {
    // A message the pool had no buffer for carries nothing: the pages would skip it.
    if (item.op != HandedOver::Op::ClearState && !item.message.data) return;
    bool wake_now = false;
    {
        std::lock_guard<std::mutex> lock(handed_mutex);
        // Never full in practice: each waiting message holds a buffer of the pool, and the ring has room for
        // twice as many.
        if (handed->full()) return;
        // Only a push into an empty ring wakes the server thread. Later items ride on that wake-up
        // until the swap, and after the swap the ring is empty again, so the next push writes.
        wake_now = handed->empty();
        handed->push_back(std::move(item));
    }
    if (const int fd = wake_fd.load(); wake_now && fd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
    }
}

// Completes when the eventfd counter is non-zero, which also clears it. Each completion takes the
// whole batch and re-arms; stop()'s cancel ends the loop.
void Server::Impl::wait_for_hand_over() {
    wake.async_read_some(net::buffer(&wake_count, sizeof wake_count), with_memory(wake_memory, [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (ec) return;  // closed: the server stops
        self->take_handed_over();
        self->wait_for_hand_over();
    }));
}

void Server::Impl::take_handed_over() {
    {
        std::lock_guard<std::mutex> lock(handed_mutex);
        // Swapping under the lock and delivering outside it keeps hand_over from waiting on page
        // sends.
        std::swap(handed, taking);
    }
    // Items go out in hand-over order, and pop_front releases each message after its delivery.
    for (; !taking->empty(); taking->pop_front()) {
        HandedOver& h = taking->front();
        switch (h.op) {
            case HandedOver::Op::Broadcast:
                for (auto& [id, page] : pages) page->send(h.message);
                break;
            case HandedOver::Op::SendTo:
                // A page that has closed since then is skipped silently.
                if (auto it = pages.find(h.page); it != pages.end()) it->second->send(h.message);
                break;
            case HandedOver::Op::SetState: {
                bool found = false;
                // An existing key is replaced in place and keeps its replay position; a new key is
                // appended.
                for (auto& [k, v] : state) {
                    if (k == h.key) {
                        v = h.message;
                        found = true;
                        break;
                    }
                }
                if (!found) state.emplace_back(h.key, h.message);
                for (auto& [id, page] : pages) page->send(h.message);
                break;
            }
            case HandedOver::Op::ClearState:
                // Only the stored list is cleared; open pages are sent nothing.
                state.clear();
                break;
        }
    }
}

void Server::broadcast(Outgoing message) {
    HandedOver h;
    h.op = HandedOver::Op::Broadcast;
    h.message = std::move(message);
    impl_->hand_over(std::move(h));
}

void Server::send_to(std::uint64_t page, Outgoing message) {
    HandedOver h;
    h.op = HandedOver::Op::SendTo;
    h.page = page;
    h.message = std::move(message);
    impl_->hand_over(std::move(h));
}

void Server::set_state(const std::string& key, Outgoing message) {
    HandedOver h;
    h.op = HandedOver::Op::SetState;
    h.key = key;
    h.message = std::move(message);
    impl_->hand_over(std::move(h));
}

// Carries no message, which is why hand_over lets ClearState through without data.
void Server::clear_state() {
    HandedOver h;
    h.op = HandedOver::Op::ClearState;
    impl_->hand_over(std::move(h));
}

// A copy taken under stats_mutex, so any thread may call this.
ServerStats Server::stats() const {
    std::lock_guard<std::mutex> lock(impl_->stats_mutex);
    return impl_->stats;
}

bool Server::allowed_host(std::string_view host) const { return impl_->allowed_host(host); }
bool Server::allowed_origin(std::string_view origin) const { return impl_->allowed_origin(origin); }

}  // namespace sim::live
