// Sweep and noise sounds made to measure for the wiper and ambience tests: each sweep is 180 phase degrees
// long at its bytes per degree, 8-bit mono, at the rate that makes it last exactly one blade cycle at its
// speed; the noises are 16-bit mono tones. The files go where the module looks for them.
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>

#include "qz730sys/wipers/wiper_model.h"

namespace qz730::testing {

inline void put_le(std::ofstream& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A PCM WAV file of a steady tone: `frames` samples at `rate`, 8 or 16 bits, full scale times `level`.
inline void WriteToneWav(const std::filesystem::path& path, std::uint32_t rate, int bits, std::uint32_t frames, double hz,
                         double level = 0.5) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::uint32_t bytes_per_sample = static_cast<std::uint32_t>(bits / 8);
    const std::uint32_t data = frames * bytes_per_sample;
    out.write("RIFF", 4);
    put_le(out, 36 + data + (data & 1), 4);
    out.write("WAVEfmt ", 8);
    put_le(out, 16, 4);
    put_le(out, 1, 2);
    put_le(out, 1, 2);
    put_le(out, rate, 4);
    put_le(out, rate * bytes_per_sample, 4);
    put_le(out, bytes_per_sample, 2);
    put_le(out, static_cast<std::uint32_t>(bits), 2);
    out.write("data", 4);
    put_le(out, data, 4);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double s = level * std::sin(2.0 * std::numbers::pi * hz * i / rate);
        if (bits == 8) {
            put_le(out, static_cast<std::uint32_t>(std::lround(128.0 + 127.0 * s)), 1);
        } else {
            put_le(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(32767.0 * s))), 2);
        }
    }
    if (data & 1) out.put(0);
}

// The four sweeps under `dir` ("Sound/qz730/wipers1.wav" ...), and the rate each plays at.
inline std::uint32_t SweepRate(int speed_index) {
    return static_cast<std::uint32_t>(std::lround(kWiperBytesPerDegree[static_cast<std::size_t>(speed_index)] * (speed_index + 1) * 3.6 / 0.055));
}

inline std::uint32_t SweepBytes(int speed_index) {
    return static_cast<std::uint32_t>(std::lround(kWiperBytesPerDegree[static_cast<std::size_t>(speed_index)] * 180.0));
}

inline void WriteSweeps(const std::filesystem::path& dir) {
    for (int i = 0; i < kWiperSpeedCount; ++i) {
        WriteToneWav(dir / "Sound" / "qz730" / ("wipers" + std::to_string(i + 1) + ".wav"), SweepRate(i), 8, SweepBytes(i), 400.0);
    }
}

// Two seconds of rumble and of wind, as steady tones.
inline void WriteNoises(const std::filesystem::path& dir) {
    WriteToneWav(dir / "Sound" / "qz730" / "gear_rolling.wav", 22050, 16, 44100, 110.0);
    WriteToneWav(dir / "Sound" / "qz730" / "gear_wind_noise.wav", 22050, 16, 44100, 700.0);
}

}  // namespace qz730::testing
