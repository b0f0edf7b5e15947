// The live cockpit: what the page may say (and what is refused), the server's safety rules over real
// sockets, and the host thread's handling of pages (with the modules, in a working folder of its own).
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <thread>

#include "platform/audio.h"
#include "sim/globals_module.h"
#include "sim/host.h"
#include "sim/live/assets.h"
#include "sim/live/cockpit.h"
#include "sim/live/protocol.h"
#include "sim/live/server.h"
#include "sim/live/picture.h"
#include "sim/render/renderer.h"

namespace sim::live {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// ---------------------------------------------------------------------------------------------- protocol

TEST(LiveProtocol, AcceptsTheMessagesThePageSends) {
    // One message's expected parse; fields that a kind does not carry are expected to stay zero or
    // empty.
    struct Case {
        const char* text;
        RequestKind kind;
        const char* label;
        int x, y, delta;
        double value;
    };
    const Case cases[] = {
        {"press ins#1 229 170", RequestKind::Press, "ins#1", 229, 170, 0, 0},
        {"release msu#1", RequestKind::Release, "msu#1", 0, 0, 0, 0},
        {"wheel radar_controls#1 0 4095 -1", RequestKind::Wheel, "radar_controls#1", 0, 4095, -1, 0},
        {"wheel hsi#2 5 6 +1", RequestKind::Wheel, "hsi#2", 5, 6, 1, 0},
        {"hover kvt_xml_sound2#1 1 2", RequestKind::Hover, "kvt_xml_sound2#1", 1, 2, 0, 0},
        {"pause 1", RequestKind::Pause, "", 0, 0, 0, 1},
        {"slew 0", RequestKind::Slew, "", 0, 0, 0, 0},
        {"rate 16", RequestKind::Rate, "", 0, 0, 0, 16},
        {"set heading_bug 270", RequestKind::Set, "", 0, 0, 0, 270},
        {"set yoke_x -0.25", RequestKind::Set, "", 0, 0, 0, -0.25},
        {"set nav1_freq 110.30", RequestKind::Set, "", 0, 0, 0, 110.30},
    };
    // ASSERT stops at the first message that fails to parse, printing the parser's reason with it.
    for (const Case& c : cases) {
        std::string why;
        const auto r = parse_request(c.text, &why);
        ASSERT_TRUE(r) << c.text << ": " << why;
        EXPECT_EQ(r->kind, c.kind) << c.text;
        EXPECT_EQ(r->label, c.label) << c.text;
        EXPECT_EQ(r->x, c.x) << c.text;
        EXPECT_EQ(r->y, c.y) << c.text;
        EXPECT_EQ(r->delta, c.delta) << c.text;
        EXPECT_DOUBLE_EQ(r->value, c.value) << c.text;
    }
    // A start is checked by round trip: the parsed index must name the same entry in `starts()`.
    const auto start = parse_request("start ils_12nm", nullptr);
    ASSERT_TRUE(start);
    EXPECT_STREQ(starts()[static_cast<std::size_t>(start->start)].name, "ils_12nm");
    // The largest 32-bit unsigned value is still a valid token; "ping -1" is refused in the next
    // test.
    const auto ping = parse_request("ping 4294967295", nullptr);
    ASSERT_TRUE(ping);
    EXPECT_EQ(ping->token, 4294967295u);
}

TEST(LiveProtocol, RefusesWhatIsMalformedUnknownOrOutOfRange) {
    // A valid press padded with `kMaxRequestBytes` spaces is over the limit whatever that limit
    // is, and its refusal must give exactly this reason.
    const std::string too_long = "press ins#1 1 1" + std::string(kMaxRequestBytes, ' ');
    const char* cases[] = {
        "", " ", "press", "press ins#1 1", "press ins#1 1 2 3", "press  ins#1 1 2", "press ins#1 1 2 ",
        "press ins 1 2", "press #1 1 2", "press ins#x 1 2", "press ../x#1 1 2", "press ins#1 -1 2",
        "press ins#1 4096 2", "press ins#1 1.5 2", "press ins#1 0x10 2", "press ins#1 99999999999999 1",
        "wheel ins#1 1 2 2", "wheel ins#1 1 2 0", "pause 2", "pause", "slew -1", "rate 3", "rate 0",
        "set heading_bug 360", "set heading_bug nan", "set heading_bug inf", "set heading_bug 1e3",
        "set heading_bug", "set no_such 1", "set yoke_x 1.0001", "start nowhere", "ping -1", "ping x",
        "PRESS ins#1 1 2", "press ins#1 1\t2", "press ins#1 1 2\n", "hello", "ping 1 2",
    };
    // A refusal must also come with a non-empty reason, since the cockpit sends that reason back
    // to the page.
    for (const char* text : cases) {
        std::string why;
        EXPECT_FALSE(parse_request(text, &why)) << "'" << text << "'";
        EXPECT_FALSE(why.empty()) << text;
    }
    std::string why;
    EXPECT_FALSE(parse_request(too_long, &why));
    EXPECT_EQ(why, "message too long");
    // The length is given explicitly so that the trailing NUL byte is part of the message; a plain
    // literal would end at it.
    EXPECT_FALSE(parse_request(std::string("press ins#1 1 2\0", 16), &why));
    // The same message with its last number replaced by a byte outside ASCII.
    EXPECT_FALSE(parse_request("press ins#1 1 \xB0", &why));
}

TEST(LiveProtocol, ControlsAndStartsAreNamedOnce) {
    // A name whose lookup lands on another index, or a range whose minimum is not below its
    // maximum, fails here.
    for (std::size_t i = 0; i < controls().size(); ++i) {
        EXPECT_EQ(find_control(controls()[i].name), static_cast<int>(i)) << controls()[i].name;
        EXPECT_LT(controls()[i].min, controls()[i].max) << controls()[i].name;
    }
    for (std::size_t i = 0; i < starts().size(); ++i) EXPECT_EQ(find_start(starts()[i].name), static_cast<int>(i));
}

TEST(LiveProtocol, JsonTextIsAlwaysValid) {
    std::string out;
    append_json_string(out, "a\"b\\c\n\x01 course 90\xB0 \xC3\xA9 \xE2\x82");
    EXPECT_EQ(out, "a\\\"b\\\\c\\u000a\\u0001 course 90\xC2\xB0 \xC3\xA9 \xC3\xA2\xC2\x82");
}

TEST(LiveProtocol, ListenAddresses) {
    std::string address, why;
    std::uint16_t port = 0;
    EXPECT_TRUE(parse_listen("127.0.0.1:8730", &address, &port, &why));
    EXPECT_EQ(address, "127.0.0.1");
    EXPECT_EQ(port, 8730);
    EXPECT_TRUE(parse_listen("[::1]:0", &address, &port, &why));
    EXPECT_EQ(address, "::1");
    EXPECT_TRUE(parse_listen("localhost:9000", &address, &port, &why));
    EXPECT_EQ(address, "127.0.0.1");
    for (const char* bad : {"8730", "127.0.0.1", "127.0.0.1:", ":8730", "127.0.0.1:65536", "127.0.0.1:80x",
                            "example.com:80", "::1:8730", "[::1]8730", "1.2.3.4:-1"}) {
        EXPECT_FALSE(parse_listen(bad, &address, &port, &why)) << bad;
    }
    EXPECT_TRUE(is_loopback("127.0.0.1"));
    EXPECT_FALSE(is_loopback("0.0.0.0"));
}

// Only exact known paths map to an asset, and "/" maps to the index entry. Dot segments, double
// slashes, queries, relative or percent-encoded paths and sub-folders give nullptr.
TEST(LiveAssets, OnlyThePagesOwnFiles) {
    ASSERT_NE(find_asset("/"), nullptr);
    EXPECT_EQ(find_asset("/")->path, "/index.html");
    EXPECT_NE(find_asset("/cockpit.js"), nullptr);
    for (const char* path : {"", "/../index.html", "/./index.html", "//index.html", "/index.html?x", "index.html",
                             "/etc/passwd", "/%2e%2e/etc/passwd", "/assets/index.html"}) {
        EXPECT_EQ(find_asset(path), nullptr) << path;
    }
}

// ---------------------------------------------------------------------------------------------- server

// A server on a free loopback port whose pages' messages are collected.
class ServerTest : public ::testing::Test {
protected:
    // Port 0 lets the system pick a free port, which `own` then names as the Host value the server
    // accepts. The callbacks run on the server's thread, hence the mutex. The rate of 20 sets the
    // flood test's bounds.
    void SetUp() override {
        ServerCallbacks cb;
        cb.message = [this](std::uint64_t page, std::string_view text) {
            std::lock_guard<std::mutex> lock(mutex);
            received.emplace_back(page, std::string(text));
        };
        cb.log = [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex);
            logged.push_back(line);
        };
        ServerOptions o;
        o.port = 0;
        o.messages_per_second = 20;
        server = std::make_unique<Server>(o, cb);
        server->start();
        own = "127.0.0.1:" + std::to_string(server->port());
    }
    void TearDown() override { server->stop(); }

    // One HTTP request; the status, or 0 when the server closed the connection without one.
    int get(const std::string& target, const std::string& host, const std::string& origin = {},
            http::verb verb = http::verb::get, std::string* body = nullptr) {
        // Each request gets a fresh context and connection; the 11 is HTTP/1.1. A read error is
        // taken as the server closing without an answer, and gives 0.
        net::io_context ioc;
        beast::tcp_stream stream(ioc);
        stream.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), server->port()));
        http::request<http::string_body> req{verb, target, 11};
        req.set(http::field::host, host);
        if (!origin.empty()) req.set(http::field::origin, origin);
        http::write(stream, req);
        beast::flat_buffer buffer;
        http::response_parser<http::string_body> parser;
        parser.skip(verb == http::verb::head);  // the answer to HEAD has no body
        beast::error_code ec;
        http::read(stream, buffer, parser, ec);
        if (ec) return 0;
        if (body) *body = parser.get().body();
        return static_cast<int>(parser.get().result_int());
    }

    // Opens the page's socket; throws when the server refuses it.
    std::unique_ptr<websocket::stream<tcp::socket>> open(net::io_context& ioc, const std::string& origin) {
        // The handshake sends `own` as Host with the path /ws. The decorator adds an Origin only
        // when one is given, so "" tests a request with none.
        auto ws = std::make_unique<websocket::stream<tcp::socket>>(ioc);
        ws->next_layer().connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), server->port()));
        ws->set_option(websocket::stream_base::decorator([origin](websocket::request_type& req) {
            if (!origin.empty()) req.set(http::field::origin, origin);
        }));
        ws->handshake(own, "/ws");
        return ws;
    }

    // Messages arrive on the server's thread, so the count is read under the same mutex the
    // callback holds.
    std::size_t received_count() {
        std::lock_guard<std::mutex> lock(mutex);
        return received.size();
    }

    std::unique_ptr<Server> server;
    std::string own;
    std::mutex mutex;
    std::vector<std::pair<std::uint64_t, std::string>> received;
    std::vector<std::string> logged;
};

TEST_F(ServerTest, ServesItsAssetsToItsOwnNamesOnly) {
    std::string body;
    // The index page must name the script it loads.
    EXPECT_EQ(get("/", own, {}, http::verb::get, &body), 200);
    EXPECT_NE(body.find("cockpit.js"), std::string::npos);
    // The `localhost:` form of the port is accepted as Host, together with an Origin of the
    // server's own address.
    EXPECT_EQ(get("/cockpit.js", "localhost:" + std::to_string(server->port()), "http://" + own), 200);
    EXPECT_EQ(get("/cockpit.css", own, {}, http::verb::head), 200);
    // Another name that resolves to us (DNS rebinding), another port, no Host at all.
    EXPECT_EQ(get("/", "evil.example:" + std::to_string(server->port())), 403);
    EXPECT_EQ(get("/", "127.0.0.1:1"), 403);
    EXPECT_EQ(get("/", ""), 403);
    // A page of another site.
    for (const char* origin : {"http://evil.example", "null", "https://127.0.0.1", "http://127.0.0.1"}) {
        EXPECT_EQ(get("/", own, origin), 403) << origin;
    }
    // No path reaches the file system.
    for (const char* path : {"/../../../../etc/passwd", "/%2e%2e/%2e%2e/etc/passwd", "/etc/passwd", "/sim/live/server.cpp",
                             "/assets/cockpit.js", "//cockpit.js", "http://127.0.0.1/cockpit.js", "*"}) {
        // Every path outside the embedded assets, including the server's own source path and an
        // absolute URL, gets 404.
        EXPECT_EQ(get(path, own), 404) << path;
    }
    // Only reading methods are served; POST and PUT get 405 rather than 404.
    EXPECT_EQ(get("/", own, {}, http::verb::post), 405);
    EXPECT_EQ(get("/", own, {}, http::verb::put), 405);
}

TEST_F(ServerTest, RefusesOversizedRequests) {
    net::io_context ioc;
    beast::tcp_stream stream(ioc);
    stream.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), server->port()));
    http::request<http::string_body> req{http::verb::get, "/", 11};
    req.set(http::field::host, own);
    // Twenty headers of 1000 bytes make a header block of about 20 KB. The server may either close
    // the connection or answer 400, and both pass.
    for (int i = 0; i < 20; ++i) req.set("X-Filler-" + std::to_string(i), std::string(1000, 'x'));
    http::write(stream, req);
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    beast::error_code ec;
    http::read(stream, buffer, res, ec);
    EXPECT_TRUE(ec || res.result() == http::status::bad_request);
    // The server still answers.
    EXPECT_EQ(get("/", own), 200);
}

TEST_F(ServerTest, ThePageSocketOnlyFromItsOwnPage) {
    net::io_context ioc;
    // A refused handshake throws from `open`, whether the Origin is foreign or missing.
    EXPECT_THROW(open(ioc, "http://evil.example"), boost::system::system_error);
    EXPECT_THROW(open(ioc, ""), boost::system::system_error);
    auto ws = open(ioc, "http://" + own);
    ws->write(net::buffer(std::string("ping 1")));
    // The callback runs on the server's thread, so the test polls for up to 200 × 5 ms, one
    // second, before asserting.
    for (int i = 0; i < 200 && received_count() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(received_count(), 1u);
    EXPECT_EQ(received[0].second, "ping 1");
}

TEST_F(ServerTest, BinaryOversizedAndFloodedMessagesAreBounded) {
    net::io_context ioc;
    auto ws = open(ioc, "http://" + own);
    // Binary: refused with a reply.
    ws->binary(true);
    ws->write(net::buffer(std::string("ping 1")));
    beast::flat_buffer buffer;
    ws->read(buffer);
    EXPECT_NE(beast::buffers_to_string(buffer.data()).find("binary messages are plan uploads only"), std::string::npos);
    buffer.consume(buffer.size());
    // A flood: the burst (twice the rate) gets through, the rest is dropped with one reply.
    ws->binary(false);
    const auto flood_start = std::chrono::steady_clock::now();
    // 200 pings are written without reading anything in between, so only the server's rate limit
    // decides how many get through.
    for (int i = 0; i < 200; ++i) ws->write(net::buffer(std::string("ping ") + std::to_string(i)));
    ws->read(buffer);
    EXPECT_NE(beast::buffers_to_string(buffer.data()).find("too many messages"), std::string::npos);
    const double flood_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - flood_start).count();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The burst, and what the rate adds while the flood lasts (a slow machine takes longer to send it).
    EXPECT_GE(received_count(), 40u);
    EXPECT_LE(static_cast<double>(received_count()), 41.0 + 20.0 * (flood_s + 0.1));
    EXPECT_LT(received_count(), 200u);
    // Oversized: the socket is closed; the server goes on.
    ws->write(net::buffer(std::string(64 * 1024, 'x')));
    beast::error_code ec;
    ws->read(buffer, ec);
    EXPECT_TRUE(ec);
    EXPECT_EQ(get("/", own), 200);
    EXPECT_GT(server->stats().refused, 0u);
}

// `set_state` keeps the newest value per key, so the second "picture ins#1" replaces the first. A
// page that opens later gets the states in the order their keys were first set: gauges, picture,
// status.
TEST_F(ServerTest, EveryPageGetsTheStateAndTheNewestPicture) {
    server->set_state("gauges", text_message("G"));
    Outgoing pic;
    pic.kind = Outgoing::Kind::Picture;
    pic.key = "ins#1";
    pic.data = text_message("\x01old").data;
    server->set_state("picture ins#1", pic);
    pic.data = text_message("\x01new").data;
    server->set_state("picture ins#1", pic);
    server->set_state("status", text_message("S"));
    net::io_context ioc;
    // Two pages opened one after the other must each get the same three states, unchanged by the
    // first page's reading.
    for (int page = 0; page < 2; ++page) {
        auto ws = open(ioc, "http://" + own);
        std::vector<std::string> got;
        for (int i = 0; i < 3; ++i) {
            beast::flat_buffer buffer;
            ws->read(buffer);
            got.push_back(beast::buffers_to_string(buffer.data()));
        }
        EXPECT_EQ(got, (std::vector<std::string>{"G", "\x01new", "S"})) << page;
    }
}

// ---------------------------------------------------------------------------------------------- cockpit

// What the host thread sent, as a page would see it.
class RecordingOutbox final : public Outbox {
public:
    // Broadcasts and state updates both land in `all`, while `send_to` is kept per page. So
    // `pictures_of` counts every picture, and `texts_to` sees only replies addressed to one page.
    void broadcast(Outgoing m) override { all.push_back(m); }
    void send_to(std::uint64_t page, Outgoing m) override { to[page].push_back(m); }
    void set_state(const std::string& key, Outgoing m) override {
        state[key] = m;
        all.push_back(m);
    }
    // Only the state map is cleared; the history in `all` stays for counting.
    void clear_state() override { state.clear(); }
    std::vector<std::string> texts_to(std::uint64_t page) const {
        std::vector<std::string> out;
        if (auto it = to.find(page); it != to.end()) {
            for (const auto& m : it->second) out.push_back(*m.data);
        }
        return out;
    }
    std::size_t pictures_of(const std::string& label) const {
        std::size_t n = 0;
        // Each matching picture adds the bool as 1.
        for (const auto& m : all) n += m.kind == Outgoing::Kind::Picture && m.key == label;
        return n;
    }
    std::vector<Outgoing> all;
    std::map<std::uint64_t, std::vector<Outgoing>> to;
    std::map<std::string, Outgoing> state;
};

class CockpitTest : public ::testing::Test {
protected:
    // Each process gets its own working folder, emptied first, and the cockpit runs with that
    // folder as the current directory, so files the host writes land there. Unpaced steps do not
    // wait for the wall clock. `begin` sets up the starting state before any step.
    void SetUp() override {
        previous = std::filesystem::current_path();
        work = std::filesystem::temp_directory_path() / ("qz730-live-test-" + std::to_string(::getpid()));
        std::filesystem::remove_all(work);
        std::filesystem::create_directories(work);
        std::filesystem::current_path(work);
        CockpitOptions o;
        o.module_dirs = {QZ730_MODULE_DIR};
        o.paced = false;
        cockpit = std::make_unique<Cockpit>(o, out);
        cockpit->begin();
    }
    // The cockpit is destroyed first, while its folder still exists and is current, and only then
    // is the old directory restored and the folder removed.
    void TearDown() override {
        cockpit.reset();
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(work);
    }
    void steps(int n) {
        for (int i = 0; i < n; ++i) cockpit->step();
    }
    // `at` throws if no status has been sent yet, so callers step at least once first.
    std::string status() { return *out.state.at("status").data; }

    std::filesystem::path previous;
    std::filesystem::path work;
    RecordingOutbox out;
    std::unique_ptr<Cockpit> cockpit;
};

// The replies come back in a different order from the sends. The unknown and oversized messages
// are answered inside `receive`, before any step. The unknown gauge and the out-of-range pixel are
// answered only when the host thread works through the queue.
TEST_F(CockpitTest, RefusedMessagesAreAnsweredAndTheHostRunsOn) {
    steps(2);
    const double before = cockpit->host()->time_s();
    cockpit->receive(3, "press nosuch#1 1 1");
    cockpit->receive(3, "press ins#1 4000 4000");
    cockpit->receive(3, "launch missiles");
    cockpit->receive(3, std::string(5000, 'x'));
    steps(2);
    const auto replies = out.texts_to(3);
    ASSERT_EQ(replies.size(), 4u);
    EXPECT_NE(replies[0].find("unknown message"), std::string::npos);
    EXPECT_NE(replies[1].find("message too long"), std::string::npos);
    EXPECT_NE(replies[2].find("no gauge nosuch#1"), std::string::npos);
    EXPECT_NE(replies[3].find("pixel outside ins#1"), std::string::npos);
    EXPECT_GT(cockpit->host()->time_s(), before);
    // A flood beyond the queue is refused, not queued.
    for (std::size_t i = 0; i < Cockpit::kQueueLimit + 10; ++i) cockpit->receive(4, "ping 1");
    const auto busy = out.texts_to(4);
    EXPECT_EQ(busy.size(), 10u);
    EXPECT_NE(busy[0].find("busy"), std::string::npos);
    steps(1);
    EXPECT_EQ(out.texts_to(4).size(), 10u + Cockpit::kQueueLimit);
}

TEST_F(CockpitTest, OnlyChangedGaugesAreSentAndAClickShowsAtOnce) {
    steps(3);
    const std::size_t hsi = out.pictures_of("hsi#1");
    EXPECT_GE(hsi, 1u);
    // The radar's range knob to 50: its picture goes out in the same step; an HSI that did not change is
    // not sent again.
    cockpit->receive(1, "press radar_controls#1 57 39");
    cockpit->receive(1, "release radar_controls#1");
    const std::size_t radar = out.pictures_of("radar_controls#1");
    steps(1);
    EXPECT_EQ(out.pictures_of("radar_controls#1"), radar + 1);
    // In the starting state nothing moves the HSI, so five more steps add no picture of it.
    steps(5);
    EXPECT_EQ(out.pictures_of("hsi#1"), hsi);
}

// A page as the script keeps it: each gauge's pixels (RGBA), the pictures' rectangles put in place.
struct PageModel {
    // One gauge as the page holds it: its size, and pixels packed R<<24 | G<<16 | B<<8 | A, the
    // same packing `drawn_afresh` uses, so the two compare directly.
    struct Gauge {
        int width = 0;
        int height = 0;
        std::vector<std::uint32_t> rgba;
    };
    std::map<std::string, Gauge> gauges;
    // False for a message the page could not take.
    bool apply(const std::string& m) {
        std::string label;
        std::vector<render::PixelRect> rects;
        std::vector<std::uint8_t> rows;
        if (!decode_patch(m, label, rects, rows)) return false;
        const int count = static_cast<int>(rects.size());
        Gauge& g = gauges[label];
        // A lone rectangle at the origin is taken as a whole picture when the gauge is new or the
        // rectangle covers at least its current size. It then sets the size and zero-fills the
        // pixels before they are written.
        if (count == 1 && rects[0].x == 0 && rects[0].y == 0 && (g.rgba.empty() || (rects[0].width >= g.width && rects[0].height >= g.height))) {
            g.width = rects[0].width;
            g.height = rects[0].height;
            g.rgba.assign(static_cast<std::size_t>(g.width * g.height), 0);
        }
        const std::uint8_t* p = rows.data();
        for (const auto& r : rects) {
            // A rectangle reaching past the gauge's known size is refused, as the page would
            // refuse it.
            if (r.x + r.width > g.width || r.y + r.height > g.height) return false;
            for (int y = r.y; y < r.y + r.height; ++y) {
                for (int x = r.x; x < r.x + r.width; ++x, p += 4) {
                    // `p` walks the decoded bytes in rectangle order, row by row, four bytes per
                    // pixel.
                    g.rgba[static_cast<std::size_t>(y * g.width + x)] = static_cast<std::uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
                }
            }
        }
        return true;
    }
};

// Pictures of our own through the encoder and the page's decoding: every pixel comes back as the page
// takes it (RGBA, not premultiplied), whatever mix of runs, copies from above, small changes and new
// colours the picture is; and what is not a whole message of codes is refused.
TEST(LivePictures, CodesGiveBackEveryPixelAndRefuseWhatIsMalformed) {
    constexpr int kW = 200, kH = 40;
    // Stores a colour as cairo's ARGB32 does, each channel scaled by alpha / 255 with truncation.
    // For example premultiplied(128, 255, 255, 0) gives alpha 128 and red and green 255 × 128 /
    // 255 = 128.
    auto premultiplied = [](std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
        return a << 24 | (r * a / 255) << 16 | (g * a / 255) << 8 | (b * a / 255);
    };
    struct Case {
        const char* what;
        std::function<std::uint32_t(int, int)> pixel;
        std::vector<render::PixelRect> rects;
    };
    const std::vector<Case> cases = {
        {"see-through everywhere: one long run", [](int, int) { return 0u; }, {{0, 0, kW, kH}}},
        {"one opaque colour, runs across the rows", [](int, int) { return 0xFF203040u; }, {{0, 0, kW, kH}}},
        {"a gradient: small changes", [&](int x, int y) { return premultiplied(255, x, (x + y) & 255, 2 * y); }, {{0, 0, kW, kH}}},
        {"larger steps in green", [&](int x, int y) { return premultiplied(255, (7 * x) & 255, (29 * x + y) & 255, (7 * x + 3) & 255); }, {{0, 0, kW, kH}}},
        {"noise, every alpha", [&](int x, int y) {
             // Mixes x and y into one 32-bit value whose top byte serves as alpha, so the picture
             // holds every alpha value.
             const std::uint32_t v = static_cast<std::uint32_t>(x * 2654435761u ^ y * 40503u);
             return premultiplied(v >> 24, (v >> 16) & 255, (v >> 8) & 255, v & 255);
         }, {{0, 0, kW, kH}}},
        {"stripes across, the rows repeating below a changed start", [&](int x, int y) {
             // The first three columns change from row to row, while the rest of each row is the
             // same stripe pattern as the row above.
             return x < 3 ? premultiplied(255, y * 5, 0, 0) : (x / 7 % 2 ? 0xFF000000u : premultiplied(128, 255, 255, 0));
         }, {{0, 0, kW, kH}}},
        {"a few colours again and again (remembered)", [&](int x, int y) {
             // Five colours cycle along and down the picture, so each colour keeps coming back.
             static constexpr std::uint32_t kColours[] = {0xFF102030u, 0x80404000u, 0xFFFFFFFFu, 0x00000000u, 0xFF00FF00u};
             return kColours[(x * 3 + y) % 5];
         }, {{0, 0, kW, kH}}},
        {"rectangles of a picture, one after the other", [&](int x, int y) { return x > 100 ? 0u : premultiplied(200, x, y, 7); },
         {{0, 0, 10, 3}, {95, 5, 20, 30}, {150, 0, 50, 1}, {0, 39, kW, 1}, {199, 0, 1, kH}}},
    };
    for (const Case& c : cases) {
        render::Image image(kW, kH);
        cairo_surface_t* s = image.surface();
        // The surface is flushed before its memory is written and marked dirty after, so cairo and
        // the pixels agree. Rows are addressed by the stride, which may be wider than 4 × width.
        cairo_surface_flush(s);
        for (int y = 0; y < kH; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
            for (int x = 0; x < kW; ++x) row[x] = c.pixel(x, y);
        }
        cairo_surface_mark_dirty(s);
        std::string m;
        ASSERT_TRUE(PatchEncoder().encode("g#1", s, c.rects, m)) << c.what;
        std::string label;
        std::vector<render::PixelRect> rects;
        std::vector<std::uint8_t> rgba;
        ASSERT_TRUE(decode_patch(m, label, rects, rgba)) << c.what;
        EXPECT_EQ(label, "g#1");
        ASSERT_EQ(rects.size(), c.rects.size()) << c.what;
        std::size_t at = 0, wrong = 0, pixels = 0;
        for (const render::PixelRect& r : c.rects) {
            for (int y = r.y; y < r.y + r.height; ++y) {
                // `at` steps four bytes per pixel through the rectangles in order, matching the
                // concatenated RGBA that `decode_patch` gives back.
                for (int x = r.x; x < r.x + r.width; ++x, at += 4, ++pixels) {
                    // The colours un-premultiplied, truncating, as the page takes them.
                    const std::uint32_t p = c.pixel(x, y), a = p >> 24;
                    // Un-premultiplies with truncation; fully clear and fully opaque pixels are
                    // left as they are. For example channel 128 at alpha 200 gives 128 × 255 / 200
                    // = 163.
                    auto un = [&](int shift) { const std::uint32_t k = (p >> shift) & 0xFF; return a == 0 || a == 255 ? k : k * 255 / a; };
                    const std::uint8_t want[4] = {static_cast<std::uint8_t>(un(16)), static_cast<std::uint8_t>(un(8)), static_cast<std::uint8_t>(un(0)),
                                                  static_cast<std::uint8_t>(a)};
                    wrong += std::memcmp(want, &rgba[at], 4) != 0;
                }
            }
        }
        // Every decoded byte was checked: the decoder gave neither more nor fewer pixels than the
        // rectangles hold.
        EXPECT_EQ(at, rgba.size()) << c.what;
        EXPECT_EQ(wrong, 0u) << c.what;
        // 200 × 40 = 8000 clear pixels must fit in under 30 bytes.
        if (std::string(c.what).find("see-through") != std::string::npos) {
            EXPECT_LT(m.size(), 30u) << "a run of " << pixels;
        }

        // Cut short, a byte more, or a code changed into one that does not exist or reaches outside.
        const std::size_t codes = m.size() - (2 + 3 + 2 + 8 * c.rects.size());
        // A message one byte short, or with one byte added, must be refused.
        EXPECT_FALSE(decode_patch(m.substr(0, m.size() - 1), label, rects, rgba)) << c.what;
        EXPECT_FALSE(decode_patch(m + '\x40', label, rects, rgba)) << c.what;
        for (const char bad : {'\xFD', '\xFC', '\xFB'}) {
            std::string broken = m;
            broken[broken.size() - codes] = bad;  // the first code: nothing above it, or a count run off
            broken.resize(broken.size() - codes + 1);
            EXPECT_FALSE(decode_patch(broken, label, rects, rgba)) << c.what << " " << static_cast<int>(static_cast<unsigned char>(bad));
        }
    }
    // A run longer than its rectangle.
    std::string m = std::string("\x01\x01g\x01\x00", 5) + std::string("\x00\x00\x00\x00\x02\x00\x02\x00", 8) + "\xC4";
    std::string label;
    std::vector<render::PixelRect> rects;
    std::vector<std::uint8_t> rgba;
    // This message differs from the accepted one below only in its last byte, so the refusal
    // depends on the run's length alone.
    EXPECT_FALSE(decode_patch(m, label, rects, rgba));
    m.back() = '\xC3';  // four pixels: the rectangle exactly
    EXPECT_TRUE(decode_patch(m, label, rects, rgba));
}

// The encoding thread: what it encodes is what the encoder gives on the host thread, in the order handed
// over, frame after frame; beyond its room a picture is refused (the cockpit encodes it itself), and a
// picture it cannot take is reported as not encoded.
TEST(LivePictures, TheEncodingThreadGivesTheEncodersMessages) {
    render::Image image(64, 48);
    cairo_surface_t* surface = image.surface();
    cairo_surface_flush(surface);
    for (int y = 0; y < 48; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface));
        // Every pixel is opaque, with colours that vary with x and y.
        for (int x = 0; x < 64; ++x) row[x] = 0xFF000000u | static_cast<std::uint32_t>(x * 4 << 16 | y * 5 << 8 | (x ^ y));
    }
    cairo_surface_mark_dirty(surface);
    // A surface of the wrong format, which the worker must refuse at once.
    cairo_surface_t* wrong = cairo_image_surface_create(CAIRO_FORMAT_A8, 8, 8);  // not ARGB32
    PatchWorker worker;
    PatchEncoder here, reference;
    std::vector<std::vector<render::PixelRect>> rects;
    // 70 small rectangle lists at varied places and sizes, more than the worker holds in one
    // frame.
    for (int i = 0; i < 70; ++i) rects.push_back({{i % 50, i % 40, 1 + i % 14, 1 + i % 8}});
    rects[5] = {{60, 0, 10, 1}};  // reaches past the picture
    const std::string label = "g#1";
    // The same worker is used for three frames, so each frame must encode like the first after
    // `finish`.
    for (int frame = 0; frame < 3; ++frame) {
        // One output string per job plus one. The worker writes into these strings, so they must
        // outlive `finish`.
        std::vector<std::string> out(PatchWorker::kMostJobs + 1);
        std::size_t i = 0;
        // The refused surface does not use up a slot: `kMostJobs` submits still succeed after it.
        EXPECT_FALSE(worker.submit(label, wrong, rects[0], out[0]));
        for (; i < PatchWorker::kMostJobs; ++i) ASSERT_TRUE(worker.submit(label, surface, rects[i], out[i])) << i;
        // The job beyond `kMostJobs` is refused, leaving it to the caller to encode.
        EXPECT_FALSE(worker.submit(label, surface, rects[i], out[i]));
        worker.finish(here);
        for (i = 0; i < PatchWorker::kMostJobs; ++i) {
            // Job 5's rectangle starts at x = 60 and is 10 wide, past the 64-pixel picture, so it
            // is reported as not done while every other job is.
            EXPECT_EQ(worker.done(i), i != 5) << i;
            if (i == 5) continue;
            std::string expected;
            // A separate encoder on this thread gives the expected bytes for each job, frame after
            // frame.
            ASSERT_TRUE(reference.encode(label, surface, rects[i], expected));
            EXPECT_EQ(out[i], expected) << "frame " << frame << ", picture " << i;
        }
    }
    cairo_surface_destroy(wrong);
}

// A message of our own holding every code, decoded as the page decodes it (sim/live/codes_test.mjs runs the
// page's own decoder on the same codes): two rectangles, 4 x 3 and 70 x 1.
TEST(LivePictures, PageDecodesEveryCode) {
    const unsigned char head[] = {1, 3, 't', '#', '1', 2, 0, 1, 0, 2, 0, 4, 0, 3, 0, 0, 0, 0, 0, 70, 0, 1, 0};
    const unsigned char codes[] = {0xff, 10, 20, 30, 200, 0x79, 0xa5, 0x5a, 0xc0,  // own pixel, small change, green change, run
                                   0x2c, 0xfc, 0x02,                               // remembered pixel, three from above
                                   0xfe, 1, 2, 3, 0xc2,                            // own pixel without alpha, run
                                   0xff, 0, 0, 0, 0, 0xfb, 0x09};                  // see-through, a long run
    std::string m(reinterpret_cast<const char*>(head), sizeof head);
    m.append(reinterpret_cast<const char*>(codes), sizeof codes);
    std::string label;
    std::vector<render::PixelRect> rects;
    std::vector<std::uint8_t> rgba;
    ASSERT_TRUE(decode_patch(m, label, rects, rgba));
    EXPECT_EQ(label, "t#1");
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0].x, 1);
    EXPECT_EQ(rects[1].width, 70);
    using P = std::array<std::uint8_t, 4>;
    const P p0{10, 20, 30, 200}, p1{11, 20, 29, 200}, p2{13, 25, 36, 200}, p8{1, 2, 3, 200};
    // The first rectangle's 12 pixels, then 70 fully clear pixels for the second.
    std::vector<P> expected{p0, p1, p2, p2, p0, p1, p2, p2, p8, p8, p8, p8};
    expected.resize(12 + 70, P{0, 0, 0, 0});
    ASSERT_EQ(rgba.size(), 4 * expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(std::memcmp(&rgba[4 * i], expected[i].data(), 4), 0) << i;
}

// A gauge drawn from scratch, as RGBA (not premultiplied, as the pictures carry it).
std::vector<std::uint32_t> drawn_afresh(Host& host, const std::string& label, int* width, int* height) {
    // The artwork is shared across calls. The gauge is rendered whole, then un-premultiplied and
    // packed exactly as `PageModel` stores pixels.
    static render::Artwork artwork;
    const render::RenderResult r = render::render_gauge(*host.find_gauge(label), artwork, render::options_for(host));
    cairo_surface_t* s = r.image.surface();
    cairo_surface_flush(s);
    *width = r.image.width();
    *height = r.image.height();
    std::vector<std::uint32_t> out;
    for (int y = 0; y < *height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
        for (int x = 0; x < *width; ++x) {
            const std::uint32_t v = row[x], a = v >> 24;
            auto c = [&](int shift) { const std::uint32_t k = (v >> shift) & 0xFF; return a == 0 || a == 255 ? k : k * 255 / a; };
            out.push_back(c(16) << 24 | c(8) << 16 | c(0) << 8 | a);
        }
    }
    return out;
}

TEST_F(CockpitTest, ChangedRectanglesRebuildWhatTheRendererDraws) {
    // The captain's side alone open (so the wiper draws its blade), power on, the wipers at 1/2, and the
    // mode selector turned: needles, icons and strings change every frame.
    GaugeInstance* fo = cockpit->host()->find_gauge("hsi#2");
    ASSERT_NE(fo, nullptr);
    // With the first officer's HSI panel closed, only the captain's side is open.
    cockpit->host()->close_panel(*fo);
    cockpit->receive(1, "set power 1");
    for (int i = 0; i < 2; ++i) {
        cockpit->receive(1, "press wiperswitch#1 94 57");
        cockpit->receive(1, "release wiperswitch#1");
    }
    cockpit->receive(1, "press msu#1 30 40");
    steps(30);
    cockpit->receive(1, "release msu#1");
    PageModel early, late;
    std::size_t patches = 0;
    // Everything sent so far is applied to the first page model; every message must be one it can
    // take.
    for (const Outgoing& m : out.all) {
        if (m.kind == Outgoing::Kind::Picture) {
            ASSERT_TRUE(early.apply(*m.data)) << m.key;
        }
    }
    for (int i = 0; i < 60; ++i) {
        const std::size_t from = out.all.size();
        // A page that comes at step 40 is sent every picture whole first, and keeps up from there.
        if (i == 40) cockpit->page_opened(9);
        steps(1);
        if (i == 40) {
            ASSERT_FALSE(out.to[9].empty());
            for (const Outgoing& m : out.to[9]) {
                EXPECT_TRUE(m.whole);
                ASSERT_TRUE(late.apply(*m.data)) << m.key;
            }
        }
        for (std::size_t k = from; k < out.all.size(); ++k) {
            const Outgoing& m = out.all[k];
            if (m.kind != Outgoing::Kind::Picture) continue;
            patches += !m.whole;
            ASSERT_TRUE(early.apply(*m.data)) << m.key;
            if (i >= 40) {
                ASSERT_TRUE(late.apply(*m.data)) << m.key;
            }
        }
    }
    EXPECT_GE(patches, 60u);  // the wiper at least, every step
    Host& host = *cockpit->host();
    // Each open gauge is rendered afresh and compared pixel for pixel with both page models.
    // Patches applied since the start, and patches applied after a whole catch-up, must both equal
    // a full draw.
    for (const auto& g : host.gauges()) {
        if (!g->panel_open) continue;
        int w = 0, h = 0;
        const auto expected = drawn_afresh(host, g->label, &w, &h);
        for (PageModel* page : {&early, &late}) {
            const auto& got = page->gauges[g->label];
            ASSERT_EQ(got.width, w) << g->label;
            ASSERT_EQ(got.height, h) << g->label;
            EXPECT_TRUE(got.rgba == expected) << g->label;
        }
    }
}

// In cruise, the autopilot off and the yoke turned, the aircraft turns: the HSIs' cards, course pointers
// and deviation bars turn a little every frame and are drawn again in pieces. The page's picture stays
// the renderer's, checked as it goes.
TEST_F(CockpitTest, TurnedPicturesDrawnInPiecesStayTheRenderersAsTheyTurn) {
    cockpit->receive(1, "start cruise");
    steps(2);
    cockpit->receive(1, "set ap_master 0");
    cockpit->receive(1, "set yoke_x 0.3");
    PageModel page;
    std::size_t seen = 0, patches = 0;
    // `seen` keeps its place in `all`, so each call applies only the messages sent since the last
    // call.
    auto take = [&] {
        for (; seen < out.all.size(); ++seen) {
            const Outgoing& m = out.all[seen];
            if (m.kind != Outgoing::Kind::Picture) continue;
            patches += !m.whole;
            ASSERT_TRUE(page.apply(*m.data)) << m.key;
        }
    };
    // Checks after 15, 30, 45 and 60 steps, so differences that build up over time are caught
    // early.
    for (int round = 0; round < 4; ++round) {
        steps(15);
        take();
        Host& host = *cockpit->host();
        for (const char* label : {"hsi#1", "hsi#2"}) {
            int w = 0, h = 0;
            const auto expected = drawn_afresh(host, label, &w, &h);
            const auto& got = page.gauges[label];
            ASSERT_EQ(got.width, w) << label;
            EXPECT_TRUE(got.rgba == expected) << label << " after " << 15 * (round + 1) << " steps";
        }
    }
    EXPECT_GE(patches, 100u);  // both cards turned every frame: patches, not whole pictures
}

// The INS data file's waypoint latitudes (degrees), 0 the crew's position.
std::vector<double> ins_latitudes(const std::filesystem::path& file) {
    // The three leading integers are read and discarded. Latitude and longitude pairs follow, and
    // reading stops at the first pair that does not parse.
    std::ifstream in(file);
    int select = 0, from = 0, to = 0;
    in >> select >> from >> to;
    std::vector<double> out;
    for (double lat = 0.0, lon = 0.0; in >> lat >> lon;) out.push_back(lat);
    return out;
}

TEST_F(CockpitTest, APlanFromThePageGoesIntoTheInsWithoutTouchingItsName) {
    steps(2);
    // Refused before the host thread sees them: each answered, the host runs on.
    const struct {
        std::string upload;
        const char* reason;
    } refused[] = {
        {"plan 0 route.txt", "starts with the line"},
        {"plan 0 route.txt\n", "is empty"},
        {"plan x route.txt\nKSEA N4727.0 W12218.0\n", "whole number"},
        {"plan 0\nKSEA N4727.0 W12218.0\n", "FROM NAME"},
        {"plan 0 a/\nKSEA N4727.0 W12218.0\n", "no name"},
        {"plan 0 r\x01.txt\nKSEA N4727.0 W12218.0\n", "printable ASCII"},
        {"plan 0 big.txt\n" + std::string(kMaxPlanUploadBytes + 1, '#'), "larger than 1 MiB"},
    };
    // Each malformed upload is refused inside `receive_upload` itself with exactly one reply,
    // naming both the refusal and its reason.
    for (const auto& c : refused) {
        const std::size_t before = out.texts_to(2).size();
        cockpit->receive_upload(2, c.upload);
        const auto replies = out.texts_to(2);
        ASSERT_EQ(replies.size(), before + 1) << c.reason;
        EXPECT_NE(replies.back().find(c.reason), std::string::npos) << replies.back();
        EXPECT_NE(replies.back().find("refused"), std::string::npos) << replies.back();
    }
    // Not a plan the readers take: answered, the INS file left as it was.
    cockpit->receive_upload(2, "plan 0 bad.gpx\n<gpx version=\"1.1\"><rte></rte></gpx>");
    steps(1);
    EXPECT_NE(out.texts_to(2).back().find(R"("type":"plan","ok":false)"), std::string::npos) << out.texts_to(2).back();
    EXPECT_FALSE(std::filesystem::exists(work / "qz730data.ins"));

    // A good one, its name a path that must not be followed; a second waits its turn.
    cockpit->receive_upload(2, "plan 1 ../../x/route.txt\nKSEA N4727.0 W12218.0\nALPHA N4740.0 W12218.0\nBRAVO N4740.0 W12155.0\n");
    // Sent while the first plan still waits for the host thread, so it is refused at once.
    cockpit->receive_upload(2, "plan 0 second.txt\nKSEA N4727.0 W12218.0\n");
    EXPECT_NE(out.texts_to(2).back().find("wait for its answer"), std::string::npos);
    steps(1);
    const std::string answer = out.texts_to(2).back();
    // The answer names only the last part of the uploaded path.
    EXPECT_NE(answer.find(R"("type":"plan","ok":true,"name":"route.txt")"), std::string::npos) << answer;
    EXPECT_NE(answer.find("ALPHA"), std::string::npos) << answer;
    // N4740.0 is 47° 40', and 40 / 60 = 0.6667, so the latitude is 47.666….
    EXPECT_NE(out.state.at("map").data->find(R"("index":2,"latitude":47.666)"), std::string::npos) << *out.state.at("map").data;
    // The INS took them: flown on and closed, it saves them back.
    steps(20);
    cockpit->end();
    const auto lat = ins_latitudes(work / "qz730data.ins");
    ASSERT_GE(lat.size(), 4u);
    // Waypoints 1 and 2 both lie at N4740.0, and the slot after them is empty. Only `end` writes
    // the file, which is why the host is stepped and then ended first.
    EXPECT_NEAR(lat[1], 47.6667, 1e-3);
    EXPECT_NEAR(lat[2], 47.6667, 1e-3);
    EXPECT_EQ(lat[3], 0.0);
    // No file or folder under the working folder takes its name from the upload, so the uploaded
    // path was never used on disk.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(work)) {
        EXPECT_EQ(entry.path().filename().string().find("route"), std::string::npos) << entry.path();
    }
}

TEST_F(CockpitTest, WhenEveryBufferIsHeldMessagesAreDroppedAndPicturesComeBackWhole) {
    steps(2);
    // Pages that keep every buffer: the host thread runs on, sending nothing; the clicked gauge is sent
    // whole once buffers are free again.
    std::vector<Message> held;
    while (Message m = Message::acquire()) held.push_back(std::move(m));
    EXPECT_EQ(Message::in_use(), Message::kPoolSize);
    const std::size_t before = out.all.size();
    cockpit->receive(1, "press radar_controls#1 57 39");
    cockpit->receive(1, "release radar_controls#1");
    steps(3);
    // While the pool is exhausted, every outgoing message is still recorded but carries no data.
    for (std::size_t i = before; i < out.all.size(); ++i) EXPECT_FALSE(out.all[i].data) << i;
    held.clear();
    steps(2);
    bool whole = false;
    // After the buffers are released, the clicked radar must come back as a whole picture with
    // data, not as a patch against one the page never got.
    for (std::size_t i = before; i < out.all.size(); ++i) whole |= out.all[i].key == "radar_controls#1" && out.all[i].whole && out.all[i].data;
    EXPECT_TRUE(whole);
}

TEST_F(CockpitTest, APageThatGoesAwayLetsGoOfItsPress) {
    steps(2);
    cockpit->host()->mark();
    // The selector's areas repeat while held: held from page 5, then page 5 goes.
    cockpit->receive(5, "press msu#1 30 40");
    steps(12);
    GaugeInstance* msu = cockpit->host()->find_gauge("msu#1");
    ASSERT_NE(msu, nullptr);
    EXPECT_NE(msu->pressed_area, nullptr);
    // Closing page 5 releases the press it held, within the next step.
    cockpit->page_closed(5);
    steps(1);
    EXPECT_EQ(msu->pressed_area, nullptr);
    // Another page's release does not let go of a press it does not hold.
    cockpit->receive(6, "press msu#1 30 40");
    // The release from page 7 is ignored because page 6 holds the press; only page 6's own release
    // lets go.
    cockpit->receive(7, "release msu#1");
    steps(1);
    EXPECT_NE(msu->pressed_area, nullptr);
    cockpit->receive(6, "release msu#1");
    steps(1);
    EXPECT_EQ(msu->pressed_area, nullptr);
}

TEST_F(CockpitTest, PauseHoldsSimulatedTimeAndTheAircraft) {
    cockpit->receive(1, "start lined_up");
    steps(1);
    cockpit->receive(1, "set throttle 100");
    steps(40);
    // Reads the number after the seven characters of `"time":` in the status JSON.
    const auto time_of = [&](const std::string& s) { return std::stod(s.substr(s.find("\"time\":") + 7)); };
    Host& host = *cockpit->host();
    cockpit->receive(1, "pause 1");
    steps(2);
    const double t = time_of(status());
    const double lat = host.aircraft().get("PLANE LATITUDE", 0, "degrees");
    steps(40);
    // While paused, the status time and the aircraft's latitude stay exactly equal over 40 steps,
    // and the globals' pause word is 1.
    EXPECT_EQ(time_of(status()), t);
    EXPECT_EQ(host.aircraft().get("PLANE LATITUDE", 0, "degrees"), lat);
    EXPECT_EQ(host.globals().word(GlobalsModule::kPauseWord), 1u);
    EXPECT_NE(status().find("\"paused\":true"), std::string::npos);
    cockpit->receive(1, "pause 0");
    steps(40);
    // After unpausing, time advances and the aircraft moves again.
    EXPECT_GT(time_of(status()), t);
    EXPECT_NE(host.aircraft().get("PLANE LATITUDE", 0, "degrees"), lat);
    EXPECT_EQ(host.globals().word(GlobalsModule::kPauseWord), 0u);
}

TEST_F(CockpitTest, ControlsWriteWhatTheAircraftsGaugesWould) {
    steps(1);
    cockpit->receive(1, "set autopilot_select 2");
    cockpit->receive(1, "set hdg_hold 1");
    cockpit->receive(1, "set heading_bug 270");
    cockpit->receive(1, "set nav1_freq 110.30");
    cockpit->receive(1, "set nav1_course 90");
    steps(4);
    Host& host = *cockpit->host();
    // Each control is written to the variable that the aircraft's own gauges read, and the status
    // echoes it back. The frequency keeps two decimals, so 110.30 reads back as "110.30".
    EXPECT_EQ(host.lvar("AUTOPILOT_SELECT"), 2.0);
    EXPECT_EQ(host.aircraft().get("AUTOPILOT HEADING LOCK", 0, "bool"), 1.0);
    EXPECT_EQ(host.aircraft().get("AUTOPILOT HEADING LOCK DIR", 0, "degrees"), 270.0);
    const std::string s = status();
    EXPECT_NE(s.find("\"autopilot_select\":2"), std::string::npos) << s;
    EXPECT_NE(s.find("\"heading_bug\":270"), std::string::npos) << s;
    EXPECT_NE(s.find("\"nav1_freq\":110.30"), std::string::npos) << s;
    EXPECT_NE(s.find("\"nav1_course\":90"), std::string::npos) << s;
    EXPECT_NE(s.find("\"HDG\""), std::string::npos) << s;
}

TEST_F(CockpitTest, ThePagePlaysWhatTheRecordingHolds) {
    steps(1);
    const std::string wav = (work / "heard.wav").string();
    // Records the host's own sound mix to a WAV file while the page's audio blocks are collected
    // over the same steps.
    ASSERT_TRUE(platform::audio::start_recording(wav));
    const std::size_t from = out.all.size();
    // Power, and the wipers one step faster twice: their sound plays and loops.
    cockpit->receive(1, "set power 1");
    cockpit->receive(1, "press wiperswitch#1 94 57");
    cockpit->receive(1, "release wiperswitch#1");
    cockpit->receive(1, "press wiperswitch#1 94 57");
    cockpit->receive(1, "release wiperswitch#1");
    steps(60);
    ASSERT_TRUE(platform::audio::stop_recording());
    std::string streamed;
    bool started = false;
    for (std::size_t i = from; i < out.all.size(); ++i) {
        const Outgoing& m = out.all[i];
        if (m.kind == Outgoing::Kind::Audio) {
            ASSERT_GT(m.data->size(), 5u);
            // Bytes 1 and 2 of each audio block hold the sample rate, little-endian. The samples
            // after the 5-byte header are appended in order.
            EXPECT_EQ(static_cast<unsigned char>((*m.data)[1]) | (static_cast<unsigned char>((*m.data)[2]) << 8), 22050);
            streamed.append(*m.data, 5);
        } else if (m.kind == Outgoing::Kind::Text && m.data->find(R"("type":"sound")") != std::string::npos &&
                   m.data->find("wipers2") != std::string::npos) {
            started = true;
        }
    }
    EXPECT_TRUE(started);
    std::ifstream in(wav, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(file.size(), 44u);
    // 44 bytes is the size of a canonical WAV header; what follows is the samples alone.
    const std::string recorded = file.substr(44);
    ASSERT_GT(recorded.size(), 22050u);  // more than a quarter of a second of sound
    EXPECT_NE(recorded.find_first_not_of('\0'), std::string::npos);
    ASSERT_GE(streamed.size(), recorded.size());
    // The recorded samples must be exactly the end of what was streamed, so the page plays the
    // same mix the host recorded.
    EXPECT_TRUE(streamed.compare(streamed.size() - recorded.size(), recorded.size(), recorded) == 0);
}

}  // namespace
}  // namespace sim::live
