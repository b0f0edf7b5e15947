// The live cockpit's costs: one frame's pictures as the cockpit sends them (the changed rectangles of the
// changed gauges) in cruise and on the approach with the wipers running, every gauge open; the worst
// frame, every gauge drawn and sent whole; drawing and encoding every gauge from scratch with the PNG
// writers (ours and cairo's), for comparison; and one tick of the host thread with everything it sends
// out (the host, the changed pictures, the sound mix, the status). At 1x a tick comes every 55 ms: its
// time over 55 ms is the share of one core.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "bench/allocation_count.h"
#include "bench/work_folder.h"
#include "sim/host.h"
#include "sim/live/cockpit.h"
#include "sim/live/outbox.h"
#include "sim/live/picture.h"
#include "sim/live/server.h"
#include "sim/render/renderer.h"
#include "sim/testing/fixture.h"

namespace {

// Counts what would go out.
class CountingOutbox final : public sim::live::Outbox {
public:
    void broadcast(sim::live::Outgoing m) override {
        bytes += m.data->size();
        pictures += m.kind == sim::live::Outgoing::Kind::Picture;
    }
    void send_to(std::uint64_t, sim::live::Outgoing m) override { bytes += m.data->size(); }
    void set_state(const std::string&, sim::live::Outgoing m) override { bytes += m.data->size(); }
    void clear_state() override {}
    std::size_t bytes = 0;
    std::size_t pictures = 0;
};


struct Live {
    qz730::bench::OwnWorkingFolder scratch{"qz730-live-bench"};
    CountingOutbox out;
    sim::live::Cockpit cockpit;
    explicit Live(const char* start, bool wipers = false, bool turning = false)
        : cockpit([&] {
              sim::live::CockpitOptions o;
              o.module_dirs = {QZ730_MODULE_DIR};
              o.start = start;
              o.paced = false;
              return o;
          }(), out) {
        cockpit.begin();
        if (wipers) {
            // Power on, the wiper switch two steps up: the blades sweep. The wiper gauge shows a blade only
            // while one side's panel alone is open: the first officer's HSI is closed, the captain's blade runs.
            cockpit.receive(1, "set power 1");
            if (sim::GaugeInstance* fo = cockpit.host()->find_gauge("hsi#2")) cockpit.host()->close_panel(*fo);
            for (int i = 0; i < 2; ++i) {
                cockpit.receive(1, "press wiperswitch#1 94 57");
                cockpit.receive(1, "release wiperswitch#1");
            }
        }
        if (turning) {
            // The autopilot off and the yoke turned: the aircraft banks and turns, both HSIs' cards turn
            // every frame.
            cockpit.receive(1, "set ap_master 0");
            cockpit.receive(1, "set yoke_x 0.3");
        }
        for (int i = 0; i < 40; ++i) cockpit.step();
    }
};

// One frame of pictures as the cockpit sends them: after a tick of the host (not timed), what changed is
// drawn and encoded.
void Frame(benchmark::State& state, const char* start, bool wipers, bool turning = false) {
    Live live(start, wipers, turning);
    sim::Host& host = *live.cockpit.host();
    std::size_t bytes = 0, pictures = 0;
    for (auto _ : state) {
        state.PauseTiming();
        host.run_ticks(1);
        const std::size_t b0 = live.out.bytes, p0 = live.out.pictures;
        state.ResumeTiming();
        live.cockpit.draw_pictures();
        bytes += live.out.bytes - b0;
        pictures += live.out.pictures - p0;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["bytes"] = static_cast<double>(bytes) / n;
    state.counters["pictures"] = static_cast<double>(pictures) / n;
}
// The same frames every run (the flight goes on from frame to frame): 400 ticks, 22 s of flight.
constexpr int kFrames = 400;
BENCHMARK_CAPTURE(Frame, cruise, "cruise", false)->Unit(benchmark::kMicrosecond)->Iterations(kFrames);
BENCHMARK_CAPTURE(Frame, cruise_turning, "cruise", false, true)->Unit(benchmark::kMicrosecond)->Iterations(kFrames);
BENCHMARK_CAPTURE(Frame, cruise_wipers, "cruise", true)->Unit(benchmark::kMicrosecond)->Iterations(kFrames);
BENCHMARK_CAPTURE(Frame, approach_wipers, "ils_12nm", true)->Unit(benchmark::kMicrosecond)->Iterations(kFrames);

// The worst frame: every gauge drawn from scratch and sent whole (a page that connects, the panel's light
// changing).
void FrameEverythingChanged(benchmark::State& state) {
    Live live("ils_12nm", true);
    std::size_t bytes = 0;
    for (auto _ : state) {
        live.cockpit.invalidate_pictures();
        const std::size_t b0 = live.out.bytes;
        live.cockpit.draw_pictures();
        bytes += live.out.bytes - b0;
    }
    state.counters["bytes"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}
BENCHMARK(FrameEverythingChanged)->Unit(benchmark::kMicrosecond);

template <bool kCairo>
void AllGaugesRenderAndEncode(benchmark::State& state) {
    Live live("cruise");
    sim::Host& host = *live.cockpit.host();
    sim::render::Artwork artwork;
    sim::live::PngEncoder encoder;
    std::string data;
    std::size_t bytes = 0;
    int pictures = 0;
    for (auto _ : state) {
        bytes = 0;
        pictures = 0;
        const sim::render::RenderOptions ro = sim::render::options_for(host);
        for (const auto& g : host.gauges()) {
            if (!g->panel_open) continue;
            sim::render::RenderResult r = sim::render::render_gauge(*g, artwork, ro);
            data.clear();
            if (kCairo) sim::live::encode_png_cairo(r.image.surface(), data);
            else encoder.encode(r.image.surface(), data);
            bytes += data.size();
            ++pictures;
        }
    }
    state.counters["pictures"] = pictures;
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK_TEMPLATE(AllGaugesRenderAndEncode, false)->Name("AllGaugesRenderAndEncode/fast_png")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(AllGaugesRenderAndEncode, true)->Name("AllGaugesRenderAndEncode/cairo_png")->Unit(benchmark::kMicrosecond);

// Render only, to separate drawing from encoding.
void AllGaugesRenderOnly(benchmark::State& state) {
    Live live("cruise");
    sim::Host& host = *live.cockpit.host();
    sim::render::Artwork artwork;
    for (auto _ : state) {
        const sim::render::RenderOptions ro = sim::render::options_for(host);
        for (const auto& g : host.gauges()) {
            if (!g->panel_open) continue;
            sim::render::RenderResult r = sim::render::render_gauge(*g, artwork, ro);
            benchmark::DoNotOptimize(r.image.surface());
        }
    }
}
BENCHMARK(AllGaugesRenderOnly)->Unit(benchmark::kMicrosecond);

// One tick of the host thread as it runs at 1x (pictures of the gauges that changed, sound, status).
void CockpitTick(benchmark::State& state) {
    Live live("cruise");
    // Buffers reach the size they keep within the first ticks after connect; from then on a tick allocates nothing.
    for (int i = 0; i < 200; ++i) live.cockpit.step();
    const std::size_t before = live.out.bytes;
    const std::uint64_t allocations = qz730::bench::allocations();
    for (auto _ : state) live.cockpit.step();
    state.counters["allocations_per_tick"] = static_cast<double>(qz730::bench::allocations() - allocations) / static_cast<double>(state.iterations());
    state.counters["bytes_per_tick"] = benchmark::Counter(static_cast<double>(live.out.bytes - before) / static_cast<double>(state.iterations()));
    state.counters["share_of_core_at_1x"] = benchmark::Counter(static_cast<double>(state.iterations()) * 0.055, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(CockpitTick)->Unit(benchmark::kMicrosecond);

void HostTickAlone(benchmark::State& state) {
    Live live("cruise");
    const std::uint64_t allocations = qz730::bench::allocations();
    for (auto _ : state) live.cockpit.host()->run_ticks(1);
    state.counters["allocations_per_tick"] = static_cast<double>(qz730::bench::allocations() - allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(HostTickAlone)->Unit(benchmark::kMicrosecond);
void PicturesAlone(benchmark::State& state) {
    Live live("ils_12nm", true);
    std::uint64_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        live.cockpit.host()->run_ticks(1);
        const std::uint64_t a = qz730::bench::allocations();
        state.ResumeTiming();
        live.cockpit.draw_pictures();
        n += qz730::bench::allocations() - a;
    }
    state.counters["allocations_per_frame"] = static_cast<double>(n) / static_cast<double>(state.iterations());
}
BENCHMARK(PicturesAlone)->Unit(benchmark::kMicrosecond);

// A page on a raw socket: the WebSocket handshake, then whatever comes is read and thrown away, so that
// its own thread allocates nothing while the count runs.
class RawPage {
public:
    explicit RawPage(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
        const std::string own = "127.0.0.1:" + std::to_string(port);
        const std::string request = "GET /ws HTTP/1.1\r\nHost: " + own + "\r\nOrigin: http://" + own +
                                    "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
        if (::send(fd_, request.data(), request.size(), 0) != static_cast<ssize_t>(request.size())) return;
        reader_ = std::thread([this] {
            static char buffer[1 << 16];
            for (;;) {
                const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                received_ += static_cast<std::size_t>(n);
            }
        });
    }
    ~RawPage() {
        ::shutdown(fd_, SHUT_RDWR);
        if (reader_.joinable()) reader_.join();
        ::close(fd_);
    }
    std::size_t received() const { return received_.load(); }

private:
    int fd_ = -1;
    std::thread reader_;
    std::atomic<std::size_t> received_{0};
};

// One tick of the cockpit as the program runs it: the real server on its own thread, one page connected
// reading everything, the host thread handing over pictures, sounds and status. The count is of every
// thread's allocations (host, server, page) once the buffers have grown to what they keep.
void ServedTick(benchmark::State& state) {
    qz730::bench::OwnWorkingFolder scratch{"qz730-live-bench-served"};
    std::unique_ptr<sim::live::Cockpit> cockpit;
    sim::live::ServerOptions so;
    so.port = 0;
    sim::live::ServerCallbacks cb;
    cb.message = [&](std::uint64_t page, std::string_view text) { cockpit->receive(page, text); };
    cb.opened = [&](std::uint64_t page) { cockpit->page_opened(page); };
    cb.closed = [&](std::uint64_t page) { cockpit->page_closed(page); };
    sim::live::Server server(so, cb);
    sim::live::CockpitOptions o;
    o.module_dirs = {QZ730_MODULE_DIR};
    o.start = "cruise";
    o.paced = false;
    cockpit = std::make_unique<sim::live::Cockpit>(o, server);
    cockpit->begin();
    server.start();
    std::size_t received = 0;
    {
        RawPage page(server.port());
        for (int i = 0; i < 100 && server.stats().pages_open == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The pooled buffers grow to the sizes they keep while the first frames go out.
        for (int i = 0; i < 1500; ++i) {
            cockpit->step();
            if (i % 20 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const std::size_t before = page.received();
        const std::uint64_t allocations = qz730::bench::allocations();
        for (auto _ : state) cockpit->step();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the server writes out what the ticks sent
        state.counters["allocations_per_tick"] = static_cast<double>(qz730::bench::allocations() - allocations) / static_cast<double>(state.iterations());
        received = page.received() - before;
        state.counters["page_bytes_per_tick"] = static_cast<double>(received) / static_cast<double>(state.iterations());
        state.counters["pages"] = static_cast<double>(server.stats().pages_open);
    }
    cockpit.reset();
    server.stop();
}
BENCHMARK(ServedTick)->Unit(benchmark::kMicrosecond)->Iterations(500);

}  // namespace

BENCHMARK_MAIN();
