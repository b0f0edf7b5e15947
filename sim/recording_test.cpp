// Recordings written as FLAC decode to the WAV file's samples exactly.
#include <gtest/gtest.h>

#include <FLAC/stream_decoder.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "sim/recording.h"

namespace sim {
namespace {

void put(std::ofstream& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>(v >> (8 * i) & 0xFF));
}

// A 16-bit PCM WAV file as the mixer writes it.
void write_wav(const std::filesystem::path& path, std::uint32_t rate, const std::vector<std::int16_t>& samples) {
    std::ofstream out(path, std::ios::binary);
    const auto data = static_cast<std::uint32_t>(2 * samples.size());
    out.write("RIFF", 4);
    put(out, 36 + data, 4);
    out.write("WAVEfmt ", 8);
    put(out, 16, 4);
    put(out, 1, 2);
    put(out, 2, 2);
    put(out, rate, 4);
    put(out, rate * 4, 4);
    put(out, 4, 2);
    put(out, 16, 2);
    out.write("data", 4);
    put(out, data, 4);
    for (const auto s : samples) put(out, static_cast<std::uint16_t>(s), 2);
}

struct Decoded {
    std::vector<std::int16_t> samples;
    unsigned rate = 0;
    unsigned channels = 0;
};

std::vector<std::int16_t> decode(const std::filesystem::path& path, unsigned* rate) {
    Decoded out;
    FLAC__StreamDecoder* d = FLAC__stream_decoder_new();
    const auto write = [](const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const buffer[],
                          void* data) -> FLAC__StreamDecoderWriteStatus {
        auto& o = *static_cast<Decoded*>(data);
        o.rate = frame->header.sample_rate;
        o.channels = frame->header.channels;
        for (unsigned i = 0; i < frame->header.blocksize; ++i) {
            for (unsigned c = 0; c < frame->header.channels; ++c) o.samples.push_back(static_cast<std::int16_t>(buffer[c][i]));
        }
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };
    const auto error = [](const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {};
    EXPECT_EQ(FLAC__stream_decoder_init_file(d, path.c_str(), write, nullptr, error, &out), FLAC__STREAM_DECODER_INIT_STATUS_OK);
    EXPECT_TRUE(FLAC__stream_decoder_process_until_end_of_stream(d));
    FLAC__stream_decoder_finish(d);
    FLAC__stream_decoder_delete(d);
    EXPECT_TRUE(out.channels == 2 || out.samples.empty());
    *rate = out.rate;
    return out.samples;
}

TEST(Recording, FlacDecodesToTheWavFilesSamples) {
    const auto dir = std::filesystem::temp_directory_path() / ("qz730-recording-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // Silence, the extremes, a tone, noise, and an odd number of frames.
    std::vector<std::int16_t> samples(2 * 3000, 0);
    samples.insert(samples.end(), {-32768, 32767, 32767, -32768, -1, 1, 0, -32768});
    std::uint32_t seed = 7;
    for (int i = 0; i < 50001; ++i) {
        seed = seed * 1664525u + 1013904223u;
        samples.push_back(static_cast<std::int16_t>(i % 100 < 50 ? 12000 : -12000));
        samples.push_back(static_cast<std::int16_t>(seed >> 16));
    }
    for (const std::uint32_t rate : {22050u, 44100u}) {
        write_wav(dir / "run.wav", rate, samples);
        std::string error;
        ASSERT_TRUE(recording::wav_to_flac((dir / "run.wav").string(), (dir / "run.flac").string(), &error)) << error;
        unsigned got_rate = 0;
        EXPECT_EQ(decode(dir / "run.flac", &got_rate), samples);
        EXPECT_EQ(got_rate, rate);
    }
    // An empty recording is an empty FLAC stream.
    write_wav(dir / "empty.wav", 22050, {});
    std::string error;
    ASSERT_TRUE(recording::wav_to_flac((dir / "empty.wav").string(), (dir / "empty.flac").string(), &error)) << error;
    unsigned rate = 0;
    EXPECT_TRUE(decode(dir / "empty.flac", &rate).empty());
    // What is not the mixer's WAV is refused with the reason.
    std::ofstream(dir / "bad.wav") << "not a wav file at all, but long enough for a header of 44 bytes";
    EXPECT_FALSE(recording::wav_to_flac((dir / "bad.wav").string(), (dir / "bad.flac").string(), &error));
    EXPECT_NE(error.find("is not a PCM WAV file"), std::string::npos) << error;
    EXPECT_FALSE(recording::wav_to_flac((dir / "missing.wav").string(), (dir / "x.flac").string(), &error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace sim
