// The wipers' and the ambience's share of the systems timer: one pass of each with the wipers running at
// FULL and both noises playing, on the module's own sound layer. Reports the user-space instructions
// (where the machine lets a program count them; elsewhere run it under callgrind with
// --toggle-collect='*WiperStep*' --toggle-collect='*AmbienceStep*' and divide by the calls) and the heap
// allocations of a pass. Then a whole host
// tick with the same state: every section of the timer plus the host's own work around it.
#include <benchmark/benchmark.h>
#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>

#include "bench/allocation_count.h"
#include "bench/work_folder.h"
#include "platform/audio.h"
#include "qz730sys/wipers/ambience.h"
#include "qz730sys/wipers/wiper_model.h"
#include "qz730sys/wipers/wiper_test_sounds.h"
#include "sim/host.h"
#include "sim/testing/fixture.h"

namespace {

using namespace qz730;

// User-space instructions retired by this thread; -1 when the machine does not let us count them.
class InstructionCounter {
public:
    InstructionCounter() {
        perf_event_attr attr{};
        attr.type = PERF_TYPE_HARDWARE;
        attr.size = sizeof attr;
        attr.config = PERF_COUNT_HW_INSTRUCTIONS;
        attr.disabled = 1;
        attr.exclude_kernel = 1;
        attr.exclude_hv = 1;
        fd_ = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
    }
    ~InstructionCounter() {
        if (fd_ >= 0) close(fd_);
    }
    void start() {
        if (fd_ < 0) return;
        ioctl(fd_, PERF_EVENT_IOC_RESET, 0);
        ioctl(fd_, PERF_EVENT_IOC_ENABLE, 0);
    }
    long long stop() {
        if (fd_ < 0) return -1;
        ioctl(fd_, PERF_EVENT_IOC_DISABLE, 0);
        long long count = 0;
        if (read(fd_, &count, sizeof count) != sizeof count) return -1;
        return count;
    }

private:
    int fd_ = -1;
};

// The working folder of a benchmark, with the sweep and noise sounds in it.
std::filesystem::path WriteBenchSounds() {
    const std::filesystem::path dir = std::filesystem::current_path();
    qz730::testing::WriteSweeps(dir);
    qz730::testing::WriteNoises(dir);
    return dir;
}

void WiperAndAmbiencePass(benchmark::State& state) {
    const qz730::bench::OwnWorkingFolder folder("qz730-wipers-bench");
    const std::filesystem::path dir = WriteBenchSounds();
    sound_device_create(0);
    WiperSounds sweeps{};
    for (int i = 0; i < kWiperSpeedCount; ++i) {
        const auto path = dir / "Sound" / "qz730" / ("wipers" + std::to_string(i + 1) + ".wav");
        sweeps[static_cast<std::size_t>(i)] = sound_load(path.c_str());
    }
    SoundBuffer rolling = sound_load((dir / "Sound" / "qz730" / "gear_rolling.wav").c_str());
    SoundBuffer wind = sound_load((dir / "Sound" / "qz730" / "gear_wind_noise.wav").c_str());
    if (rolling == nullptr || wind == nullptr || sweeps[3] == nullptr) {
        state.SkipWithError("the sounds did not load");
        return;
    }
    WiperState wipers;
    wipers.WiperSwitch = kWiperFull;
    const WiperInputs in;
    // On the runway at 70 kt with the gear down: the rumble below full volume, the wind above its speed.
    AmbienceInputs ambience{1.0, 120.0, 16384.0, true};
    // Past the first passes, so that the sweep plays and pulls the blade.
    for (int i = 0; i < 20; ++i) {
        WiperStep(wipers, in, sweeps);
        AmbienceStep(ambience, rolling, wind);
        platform::audio::advance(0.055);
    }
    ambience.airspeed = 70.0;
    InstructionCounter counter;
    const long long allocations = qz730::bench::allocations();
    long long instructions = 0;
    long long counted = 0;
    for (auto _ : state) {
        counter.start();
        WiperStep(wipers, in, sweeps);
        AmbienceStep(ambience, rolling, wind);
        const long long n = counter.stop();
        if (n >= 0) {
            instructions += n;
            ++counted;
        }
        benchmark::DoNotOptimize(wipers.WiperPhase);
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["allocs_per_pass"] = static_cast<double>(qz730::bench::allocations() - allocations) / iterations;
    state.counters["instructions_per_pass"] = counted > 0 ? static_cast<double>(instructions) / static_cast<double>(counted) : -1.0;
    for (SoundBuffer s : sweeps) sound_release(s);
    sound_release(rolling);
    sound_release(wind);
    sound_device_release();
}
BENCHMARK(WiperAndAmbiencePass);

// One tick of the host (no frames) with the module's timer running every section: the wipers at FULL, the
// aircraft rolling at 70 kt with the gear down. The host's own work (variable lookups, the event log, the
// mixer) is in the figure; the allocations counted are the host's, the module's sections make none.
void HostTickWithWipersAndNoise(benchmark::State& state) {
    const qz730::bench::OwnWorkingFolder folder("qz730-wipers-bench");
    WriteBenchSounds();
    {
        sim::HostOptions options;
        options.frame_period_ms = 0;
        sim::Host host(options);
        host.load_module(sim::testing::module_path("qz730sys"));
        host.install_gauge("qz730sys", "hsi", "1");
        sim::GaugeInstance& wiperswitch = host.install_gauge("qz730sys", "wiperswitch", "");
        for (int i = 0; i < 4; ++i) {
            host.mouse_press(wiperswitch, {94, 57});
            host.mouse_release(wiperswitch);
        }
        host.aircraft().set("AIRSPEED INDICATED", 0, "knots", 70);
        host.aircraft().set_token(332, 16384);
        host.run_ticks(20);
        std::size_t ticks = 0;
        for (auto _ : state) {
            host.run_ticks(1);
            if (++ticks % 1024 == 0) host.log().clear();
        }
    }
}
BENCHMARK(HostTickWithWipersAndNoise);

}  // namespace

BENCHMARK_MAIN();
