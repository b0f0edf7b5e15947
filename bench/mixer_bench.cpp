// The simulated sound output: one 55 ms step of the host with the module's sounds playing, mixed into a
// recording (the work of --audio-out), and the same step with nobody listening (cursors only).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "platform/audio.h"

namespace {

namespace audio = platform::audio;

struct Sounds {
    explicit Sounds(int count) {
        audio::select_backend(audio::Backend::Simulated);
        device = audio::create_device();
        for (int i = 0; i < count; ++i) {
            audio::WaveFormat f;
            // Half 16-bit mono at 22050 Hz, half 8-bit mono at the wipers' odd rate.
            const bool wide = i % 2 == 0;
            f.bits_per_sample = wide ? 16 : 8;
            f.samples_per_second = wide ? 22050 : 13363;
            f.block_align = wide ? 2 : 1;
            f.average_bytes_per_second = f.samples_per_second * f.block_align;
            audio::Buffer* b = audio::create_buffer(device, f, 40000, audio::kFlagStatic, "bench.wav");
            audio::set_volume(b, -500);
            audio::play(b, true);
        }
    }
    ~Sounds() { audio::release_device(device); }
    audio::Device* device = nullptr;
};

void BM_MixStepRecorded(benchmark::State& state) {
    Sounds sounds(static_cast<int>(state.range(0)));
    audio::start_recording("/dev/null");
    for (auto _ : state) audio::advance(0.055);
    audio::stop_recording();
    state.SetItemsProcessed(state.iterations() * 1213);  // output frames per step
}
BENCHMARK(BM_MixStepRecorded)->Arg(1)->Arg(4)->Arg(29);

void BM_MixStepUnheard(benchmark::State& state) {
    Sounds sounds(static_cast<int>(state.range(0)));
    for (auto _ : state) audio::advance(0.055);
}
BENCHMARK(BM_MixStepUnheard)->Arg(29);

}  // namespace

BENCHMARK_MAIN();
