// The WAV reader of the sound layer: finds the format and the sample data of a RIFF/WAVE image in memory.
// It walks the chunks from byte 12 (each an identifier, a length and the data, padded to an even length),
// takes the first "fmt " (at least 14 bytes) and the first "data" in either order, walking the chunks
// that start before the RIFF end. It reads nothing outside the image: a RIFF length beyond the image, or
// a chunk (a data chunk among them) longer than what remains of the image, makes it fail.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/audio.h"

namespace qz730 {

struct WavImage {
    const std::uint8_t* format = nullptr;  // the format chunk's data as stored
    std::uint32_t format_bytes = 0;
    const std::uint8_t* data = nullptr;    // the samples
    std::uint32_t data_bytes = 0;
};

inline constexpr std::uint32_t kWavMinFormatBytes = 14;

// True when the image holds both chunks; `out` then points into the image.
bool wav_read(const std::uint8_t* image, std::size_t size, WavImage* out);

// The wave format a format chunk describes. A 14-byte chunk has no bits-per-sample field: it is worked
// out from the block size and the channel count.
platform::audio::WaveFormat wav_format(const WavImage& wav);

}  // namespace qz730
