// WAV files for the tests, built chunk by chunk so that a test can break any length it likes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lvarsound::testing {

inline void put16(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

inline void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// One chunk: id, stated size (the body's own size unless given), body, pad byte when odd.
inline std::string chunk(const std::string& id, const std::string& body, std::int64_t stated_size = -1) {
    std::string out = id;
    put32(out, static_cast<std::uint32_t>(stated_size >= 0 ? stated_size : static_cast<std::int64_t>(body.size())));
    out += body;
    if (body.size() % 2 == 1) out.push_back('\0');
    return out;
}

// The 16 bytes of a format chunk.
inline std::string format16(std::uint16_t tag = 1, std::uint16_t channels = 1, std::uint32_t rate = 22050,
                            std::uint16_t bits = 16) {
    std::string out;
    const std::uint16_t align = static_cast<std::uint16_t>(channels * bits / 8);
    put16(out, tag);
    put16(out, channels);
    put32(out, rate);
    put32(out, rate * align);
    put16(out, align);
    put16(out, bits);
    return out;
}

// "RIFF" + size + "WAVE" + chunks; the stated RIFF size is the true one unless given.
inline std::string riff(const std::string& chunks, std::int64_t stated_size = -1, const std::string& id = "RIFF",
                        const std::string& form = "WAVE") {
    std::string out = id;
    put32(out, static_cast<std::uint32_t>(stated_size >= 0 ? stated_size : static_cast<std::int64_t>(4 + chunks.size())));
    out += form;
    out += chunks;
    return out;
}

// 16-bit mono PCM samples: a square wave of `samples` samples at `level`.
inline std::string pcm16(std::size_t samples, std::int16_t level = 8000, std::size_t half_period = 25) {
    std::string out;
    for (std::size_t i = 0; i < samples; ++i) {
        const std::int16_t v = ((i / half_period) % 2 == 0) ? level : static_cast<std::int16_t>(-level);
        put16(out, static_cast<std::uint16_t>(v));
    }
    return out;
}

// A plain 16-bit mono PCM file at 22050 Hz of `samples` samples.
inline std::string pcm_wav(std::size_t samples, std::int16_t level = 8000) {
    return riff(chunk("fmt ", format16()) + chunk("data", pcm16(samples, level)));
}

}  // namespace lvarsound::testing
