/*
 * Finds the format and data chunks of a RIFF/WAVE image in memory. wav_read walks the chunks with
 * every bound checked in 64 bits, and it keeps pointers into the caller's image, so the image must
 * outlive the WavImage. wav_format then decodes the little-endian fields those pointers lead to.
 */
#include "qz730sys/sound/wav_reader.h"

#include <cstring>

namespace qz730 {

namespace {

std::uint32_t u32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// Only the four identifier bytes are compared. The literal's closing zero is not.
bool is(const std::uint8_t* p, const char (&id)[5]) { return std::memcmp(p, id, 4) == 0; }

}  // namespace

bool wav_read(const std::uint8_t* image, std::size_t size, WavImage* out) {
    if (out == nullptr) return false;
    *out = WavImage{};
    // `out` is already cleared, so every false return from here on leaves it empty.
    if (image == nullptr || size < 12 || !is(image, "RIFF") || !is(image + 8, "WAVE")) return false;
    // The chunks end where the RIFF length says; a length that claims more than the image is a broken
    // or truncated file.
    const std::uint64_t end = 8 + static_cast<std::uint64_t>(u32(image + 4));
    if (end > size) return false;

    WavImage found;
    std::uint64_t at = 12;
    // Chunks are walked while they start before the RIFF end; each one walked must lie inside the image.
    while (at < end) {
        if (at + 8 > size) return false;
        const std::uint8_t* chunk = image + at;
        const std::uint32_t n = u32(chunk + 4);
        // at is 64-bit, so even n = 0xFFFFFFFF cannot wrap this sum past the size check.
        if (at + 8 + n > size) return false;
        if (is(chunk, "fmt ")) {
            if (found.format == nullptr) {
                // A first format chunk under 14 bytes fails the whole read, even when good data
                // follows.
                if (n < kWavMinFormatBytes) return false;
                found.format = chunk + 8;
                found.format_bytes = n;
                if (found.data != nullptr) break;
            }
        } else if (is(chunk, "data")) {
            if (found.data == nullptr) {
                found.data = chunk + 8;
                found.data_bytes = n;
                if (found.format != nullptr) break;
            }
        }
        // Odd lengths skip their pad byte: a 3-byte chunk moves the walk on 8 + 3 + 1 = 12 bytes.
        at += 8 + static_cast<std::uint64_t>(n) + (n & 1u);
    }
    if (found.format == nullptr || found.data == nullptr) return false;
    *out = found;
    return true;
}

platform::audio::WaveFormat wav_format(const WavImage& wav) {
    platform::audio::WaveFormat f;
    if (wav.format == nullptr || wav.format_bytes < kWavMinFormatBytes) return f;
    const std::uint8_t* p = wav.format;
    f.format_tag = u16(p);
    f.channels = u16(p + 2);
    f.samples_per_second = u32(p + 4);
    f.average_bytes_per_second = u32(p + 8);
    f.block_align = u16(p + 12);
    if (wav.format_bytes >= 16) {
        f.bits_per_sample = u16(p + 14);
    } else {
        // Without the field, bits are block align x 8 / channels: stereo with align 4 gives 16.
        // Zero channels give 0 instead of dividing by zero.
        f.bits_per_sample = f.channels != 0 ? static_cast<std::uint16_t>(f.block_align * 8 / f.channels) : 0;
    }
    return f;
}

}  // namespace qz730
