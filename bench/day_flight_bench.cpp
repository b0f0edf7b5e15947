// A day in the cockpit: 24 hours of simulated flight with every system at work, round after round of the
// demo flight (INS alignment and route once, then take-off, climb, INS legs, the radar on the storms, the
// wipers in the rain, descent, an ILS approach with the GPWS call-outs and an autoland to a stop), each
// round followed by a second approach that goes around. Not a timed test: it reports what must stay the
// same over the day.
//
//   resident memory and live heap at 1 h and at 24 h (the same within 1 MB);
//   instructions per tick of the first round and of the last (the same phases, so the same work);
//   heap allocations per tick in the last round;
//   the event log's bytes per hour at its default level, and what the host keeps of it in memory.
//
// Instructions are counted by the processor's own counter (perf events, user space only). Where the machine
// does not offer it (the counters then read -1), run it under callgrind with instrumentation off: only the
// first and the last round are instrumented, each dumped on its own ("round first", "round last"), and
// their ticks are printed; instructions per tick = the dump's total / those ticks:
//   valgrind --tool=callgrind --instr-atstart=no build/bench/day_flight_bench
#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <linux/perf_event.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "bench/allocation_count.h"
#include "bench/day_round.h"
#include "bench/work_folder.h"
#include "sim/host.h"
#include "sim/scenario.h"
#include "sim/testing/fixture.h"

namespace {

// Counts what the event log writes, and keeps none of it.
class CountingBuffer : public std::streambuf {
public:
    std::uint64_t bytes = 0;

protected:
    int_type overflow(int_type c) override {
        if (c != traits_type::eof()) ++bytes;
        return c;
    }
    std::streamsize xsputn(const char*, std::streamsize n) override {
        bytes += static_cast<std::uint64_t>(n);
        return n;
    }
};

class InstructionCounter {
public:
    InstructionCounter() {
        perf_event_attr attr{};
        attr.type = PERF_TYPE_HARDWARE;
        attr.size = sizeof attr;
        attr.config = PERF_COUNT_HW_INSTRUCTIONS;
        attr.exclude_kernel = 1;
        attr.exclude_hv = 1;
        fd_ = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
    }
    ~InstructionCounter() {
        if (fd_ >= 0) close(fd_);
    }
    bool available() const { return fd_ >= 0; }
    std::int64_t read_count() const {
        std::uint64_t v = 0;
        if (fd_ < 0 || ::read(fd_, &v, sizeof v) != sizeof v) return -1;
        return static_cast<std::int64_t>(v);
    }

private:
    int fd_ = -1;
};

long resident_kb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long heap_kb() {
    const struct mallinfo2 m = mallinfo2();
    return static_cast<long>((m.uordblks + m.hblkhd) / 1024);
}

constexpr double kHour = 3600.0;

// 24 hours; QZ730_DAY_HOURS=N flies a shorter (or longer) day.
double day_seconds() {
    const char* hours = std::getenv("QZ730_DAY_HOURS");
    const double h = hours != nullptr ? std::atof(hours) : 0.0;
    return (h > 0.0 ? h : 24.0) * kHour;
}

void BM_DayInTheCockpit(benchmark::State& state) {
    for (auto _ : state) {
        qz730::bench::OwnWorkingFolder folder("qz730-day-flight");
        sim::Host host;
        CountingBuffer counted;
        std::ostream log_stream(&counted);
        host.log().set_stream(&log_stream);
        sim::ScenarioOptions options;
        options.module_dirs = {std::filesystem::path(sim::testing::module_path("qz730sys")).parent_path().string()};
        options.base_dir = sim::testing::source_path("scenarios");
        sim::ScenarioRunner runner(host, options);
        std::ostringstream quiet;
        runner.set_output(&quiet);
        qz730::bench::DayFlight day_flight(runner);
        day_flight.fly_once();
        const double start = host.time_s();

        InstructionCounter counter;
        struct Round {
            std::int64_t instructions;
            std::uint64_t ticks;
            std::uint64_t allocations;
            bool landed;
            bool went_around;
            std::uint64_t log_bytes;
        };
        std::vector<Round> rounds;
        long rss_1h = -1, heap_1h = -1;
        std::uint64_t log_1h = 0;
        std::uint64_t chimes_before = 0, callouts_before = 0;
        auto heard = [&](const char* part) {
            std::uint64_t n = 0;
            for (const auto& [name, count] : host.sounds_started()) {
                if (name.find(part) != std::string::npos) n += count;
            }
            return n;
        };
        chimes_before = heard("inswaypoint");
        callouts_before = heard("ZUVO_Boeing");
        const double day = day_seconds();
        while (host.time_s() - start < day) {
            // Under callgrind: the first round and the last (the one that ends the day) are instrumented.
            const bool first_round = rounds.empty();
            const bool last_round = !rounds.empty() && host.time_s() - start + 1.5 * rounds.back().ticks * host.tick_ms() / 1000.0 >= day;
            const bool instrument = RUNNING_ON_VALGRIND && (first_round || last_round);
            if (instrument) {
                CALLGRIND_START_INSTRUMENTATION;
                CALLGRIND_ZERO_STATS;
            }
            // The event log goes to its counter in the first round and the last: formatting every line of the
            // day would cost more than the flight.
            host.log().set_stream(first_round || last_round ? &log_stream : nullptr);
            const std::uint64_t log0 = counted.bytes;
            const std::uint64_t t0 = host.time_ms();
            const std::uint64_t a0 = qz730::bench::allocations();
            const std::int64_t i0 = counter.read_count();
            const qz730::bench::DayRound flown = day_flight.fly_round();
            rounds.push_back({i0 < 0 ? -1 : counter.read_count() - i0, (host.time_ms() - t0) / host.tick_ms(),
                              qz730::bench::allocations() - a0, flown.landed, flown.went_around, counted.bytes - log0});
            if (instrument) {
                CALLGRIND_DUMP_STATS_AT(first_round ? "round first" : "round last");
                CALLGRIND_STOP_INSTRUMENTATION;
                std::fprintf(stderr, "day in the cockpit: round %zu (%s) instrumented, %llu ticks\n", rounds.size(),
                             first_round ? "first" : "last", static_cast<unsigned long long>(rounds.back().ticks));
            }
            if (!flown.landed) {
                std::fprintf(stderr, "day in the cockpit: round %zu did not come to a stop on the runway (%.4f %.4f, %.0f ft, %.0f kt)\n",
                             rounds.size(), flown.stop_latitude, flown.stop_longitude, flown.stop_altitude_ft, flown.stop_speed_kt);
            }
            if (!flown.went_around) {
                std::fprintf(stderr, "day in the cockpit: round %zu did not go around (autoland %d when pressed)\n", rounds.size(),
                             flown.go_around_autoland);
            }
            if (rss_1h < 0 && host.time_s() - start >= kHour) {
                rss_1h = resident_kb();
                heap_1h = heap_kb();
                log_1h = rounds.front().log_bytes;
            }
        }
        const double hours = (host.time_s() - start) / kHour;
        const long rss_24h = resident_kb();
        const long heap_24h = heap_kb();
        int landed = 0, went_around = 0;
        for (const Round& r : rounds) {
            landed += r.landed ? 1 : 0;
            went_around += r.went_around ? 1 : 0;
        }
        const Round& first = rounds.front();
        const Round& last = rounds.back();
        auto per_tick = [](const Round& r) { return r.instructions < 0 ? -1.0 : static_cast<double>(r.instructions) / static_cast<double>(r.ticks); };
        state.counters["hours"] = hours;
        state.counters["rounds"] = static_cast<double>(rounds.size());
        state.counters["rounds_landed"] = landed;
        state.counters["rounds_went_around"] = went_around;
        state.counters["rss_1h_kB"] = static_cast<double>(rss_1h);
        state.counters["rss_24h_kB"] = static_cast<double>(rss_24h);
        state.counters["heap_1h_kB"] = static_cast<double>(heap_1h);
        state.counters["heap_24h_kB"] = static_cast<double>(heap_24h);
        state.counters["instr_per_tick_first"] = per_tick(first);
        state.counters["instr_per_tick_last"] = per_tick(last);
        state.counters["allocs_per_tick_last"] = static_cast<double>(last.allocations) / static_cast<double>(last.ticks);
        auto log_per_hour = [&](const Round& r) { return static_cast<double>(r.log_bytes) * kHour * 1000.0 / static_cast<double>(r.ticks * host.tick_ms()); };
        state.counters["log_bytes_per_hour_first"] = log_per_hour(first);
        state.counters["log_bytes_per_hour_last"] = log_per_hour(last);
        state.counters["log_bytes_first_round"] = static_cast<double>(log_1h);
        state.counters["log_lines_kept"] = static_cast<double>(host.log().lines().size());
        state.counters["waypoint_chimes"] = static_cast<double>(heard("inswaypoint") - chimes_before);
        state.counters["gpws_callouts"] = static_cast<double>(heard("ZUVO_Boeing") - callouts_before);
        std::fprintf(stderr,
                     "day in the cockpit: %.2f h, %zu rounds (%d to a stop, %d went around), resident %ld kB at 1 h and %ld kB at 24 h "
                     "(%+ld kB), heap %ld / %ld kB, instructions per tick %.0f first round / %.0f last round, "
                     "allocations per tick %.3f in the last round, event log %.0f bytes an hour in the first round and %.0f in the last\n",
                     hours, rounds.size(), landed, went_around, rss_1h, rss_24h, rss_24h - rss_1h, heap_1h, heap_24h, per_tick(first),
                     per_tick(last), static_cast<double>(last.allocations) / static_cast<double>(last.ticks),
                     log_per_hour(first), log_per_hour(last));
        host.log().set_stream(nullptr);
    }
}

BENCHMARK(BM_DayInTheCockpit)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
