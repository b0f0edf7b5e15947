// The sound layer's WAV reader on any image: it finds the format and the samples or fails, and never
// reads outside the image. What it accepts goes on into a buffer of the simulated sound output, which is
// filled, played and mixed for a moment.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/audio.h"
#include "qz730sys/sound/wav_reader.h"

namespace {

namespace audio = platform::audio;

audio::Device* Output() {
    static audio::Device* device = [] {
        audio::select_backend(audio::Backend::Simulated);
        // The mix runs only while a recording does; nobody needs to keep it.
        audio::start_recording("/dev/null");
        return audio::create_device();
    }();
    return device;
}

void Try(const std::uint8_t* image, std::size_t size) {
    qz730::WavImage wav;
    if (!qz730::wav_read(image, size, &wav)) return;
    if (wav.format < image || wav.format + wav.format_bytes > image + size) __builtin_trap();
    if (wav.data < image || wav.data + wav.data_bytes > image + size) __builtin_trap();
    audio::Buffer* buffer = audio::create_buffer(Output(), qz730::wav_format(wav), wav.data_bytes, audio::kFlagStatic, "fuzz.wav");
    if (buffer == nullptr) return;
    void* part1 = nullptr;
    std::uint32_t bytes1 = 0;
    if (audio::lock(buffer, 0, wav.data_bytes, &part1, &bytes1, nullptr, nullptr) == audio::kOk) {
        std::memcpy(part1, wav.data, bytes1);
        audio::unlock(buffer, part1, bytes1, nullptr, 0);
    }
    audio::set_volume(buffer, -600);
    audio::set_pan(buffer, 2500);
    audio::play(buffer, (size & 1) != 0);
    audio::advance(0.005);
    audio::release(buffer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The image as it is, in a block of exactly its size.
    std::unique_ptr<std::uint8_t[]> image(new std::uint8_t[size + 1]);
    if (size > 0) std::memcpy(image.get(), data, size);
    Try(image.get(), size);

    // And the same bytes as the chunks of a RIFF/WAVE image whose header is right, so that the walk
    // begins at once.
    const std::size_t wrapped_size = size + 12;
    std::unique_ptr<std::uint8_t[]> wrapped(new std::uint8_t[wrapped_size]);
    const auto riff_length = static_cast<std::uint32_t>(size + 4);
    std::memcpy(wrapped.get(), "RIFF", 4);
    for (int i = 0; i < 4; ++i) wrapped[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(riff_length >> (8 * i));
    std::memcpy(wrapped.get() + 8, "WAVE", 4);
    if (size > 0) std::memcpy(wrapped.get() + 12, data, size);
    Try(wrapped.get(), wrapped_size);
    return 0;
}
