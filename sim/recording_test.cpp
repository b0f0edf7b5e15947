// Recordings written as FLAC decode to the WAV file's samples exactly.
#include <gtest/gtest.h>

#include <FLAC/stream_decoder.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/audio.h"
#include "sim/recording.h"

namespace sim {
namespace {

// Writes v as `bytes` little-endian bytes, lowest first, as WAV fields are stored: 0x0102 with
// bytes 2 writes 0x02 and then 0x01.
void put(std::ofstream& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>(v >> (8 * i) & 0xFF));
}

// A 16-bit PCM WAV file as the mixer writes it.
void write_wav(const std::filesystem::path& path, std::uint32_t rate, const std::vector<std::int16_t>& samples) {
    std::ofstream out(path, std::ios::binary);
    // The data chunk's size in bytes is two per 16-bit value. samples interleaves left and right,
    // so 6 values are 3 frames and 12 bytes.
    const auto data = static_cast<std::uint32_t>(2 * samples.size());
    out.write("RIFF", 4);
    // The RIFF size counts everything after these 8 bytes: "WAVE", the fmt chunk and the data
    // chunk's header (36 bytes), then the data. The header is therefore always 44 bytes.
    put(out, 36 + data, 4);
    out.write("WAVEfmt ", 8);
    // A 16-byte fmt chunk: format 1 (integer PCM), 2 channels, the rate, the byte rate, the block
    // align and 16 bits per sample.
    put(out, 16, 4);
    put(out, 1, 2);
    put(out, 2, 2);
    put(out, rate, 4);
    // The byte rate is the rate times 4 bytes per frame (two channels of two bytes), so 22050
    // gives 88200.
    put(out, rate * 4, 4);
    put(out, 4, 2);
    put(out, 16, 2);
    out.write("data", 4);
    put(out, data, 4);
    // Each sample goes out through uint16, so its two's-complement bits are written unchanged: -1
    // becomes FF FF.
    for (const auto s : samples) put(out, static_cast<std::uint16_t>(s), 2);
}

// What the decoder's write callback fills. rate and channels keep the values of the last frame
// seen and stay 0 when the stream has no frames.
struct Decoded {
    std::vector<std::int16_t> samples;
    unsigned rate = 0;
    unsigned channels = 0;
};

std::vector<std::int16_t> decode(const std::filesystem::path& path, unsigned* rate) {
    Decoded out;
    FLAC__StreamDecoder* d = FLAC__stream_decoder_new();
    // A lambda that captures nothing converts to the plain function pointer the C decoder API
    // takes; its state arrives through the client data pointer, here &out.
    const auto write = [](const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const buffer[],
                          void* data) -> FLAC__StreamDecoderWriteStatus {
        auto& o = *static_cast<Decoded*>(data);
        o.rate = frame->header.sample_rate;
        o.channels = frame->header.channels;
        // Interleaves the frame's channels back into left, right order. The 32-bit decoded values
        // fit in 16 bits because the stream was encoded from 16-bit samples.
        for (unsigned i = 0; i < frame->header.blocksize; ++i) {
            for (unsigned c = 0; c < frame->header.channels; ++c) o.samples.push_back(static_cast<std::int16_t>(buffer[c][i]));
        }
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };
    // Decoding errors are not recorded here; any loss shows up as samples that differ from the
    // WAV's.
    const auto error = [](const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {};
    // No metadata callback is given, so rate and channels come from the frame headers rather than
    // the stream info.
    EXPECT_EQ(FLAC__stream_decoder_init_file(d, path.c_str(), write, nullptr, error, &out), FLAC__STREAM_DECODER_INIT_STATUS_OK);
    EXPECT_TRUE(FLAC__stream_decoder_process_until_end_of_stream(d));
    FLAC__stream_decoder_finish(d);
    FLAC__stream_decoder_delete(d);
    // An empty stream has no frames, so channels stays 0; otherwise every frame must have been
    // stereo.
    EXPECT_TRUE(out.channels == 2 || out.samples.empty());
    *rate = out.rate;
    return out.samples;
}

TEST(Recording, FlacDecodesToTheWavFilesSamples) {
    // The process id in the folder name keeps concurrent runs of the test apart.
    const auto dir = std::filesystem::temp_directory_path() / ("qz730-recording-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // Silence, the extremes, a tone, noise, and an odd number of frames.
    std::vector<std::int16_t> samples(2 * 3000, 0);
    // The extremes take four frames and follow 3000 frames of silence (6000 zero values).
    samples.insert(samples.end(), {-32768, 32767, 32767, -32768, -1, 1, 0, -32768});
    std::uint32_t seed = 7;
    // Adds 50001 frames. Each left value comes from a square wave of period 100 frames at ±12000,
    // each right value from the top 16 bits of a linear congruential sequence. With the 3004
    // frames before, that makes 53005 frames, an odd count.
    for (int i = 0; i < 50001; ++i) {
        seed = seed * 1664525u + 1013904223u;
        samples.push_back(static_cast<std::int16_t>(i % 100 < 50 ? 12000 : -12000));
        samples.push_back(static_cast<std::int16_t>(seed >> 16));
    }
    // The same samples are encoded at two rates, checking that the rate is carried into the stream
    // along with the samples.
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
    // An empty data chunk gives a stream with no frames, so decode returns nothing.
    EXPECT_TRUE(decode(dir / "empty.flac", &rate).empty());
    // What is not the mixer's WAV is refused with the reason.
    std::ofstream(dir / "bad.wav") << "not a wav file at all, but long enough for a header of 44 bytes";
    // bad.wav is longer than a 44-byte header, so it is refused for its contents and not for being
    // short.
    EXPECT_FALSE(recording::wav_to_flac((dir / "bad.wav").string(), (dir / "bad.flac").string(), &error));
    EXPECT_NE(error.find("is not a PCM WAV file"), std::string::npos) << error;
    // missing.wav is never written. The same error string is reused, and the call overwrites it.
    EXPECT_FALSE(recording::wav_to_flac((dir / "missing.wav").string(), (dir / "x.flac").string(), &error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
    std::filesystem::remove_all(dir);
}

// A recording asked for as FLAC is encoded as it is mixed: the same run recorded once as WAV and once as
// FLAC gives the same samples, over sounds, long silences and a queue filled many times over; the mixer's
// WAV file beside the FLAC one is gone when it stops.
TEST(Recording, StreamedFlacHoldsWhatTheWavRecordingHolds) {
    namespace audio = platform::audio;
    const auto dir = std::filesystem::temp_directory_path() / ("qz730-streamed-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    audio::select_backend(audio::Backend::Simulated);
    audio::Device* device = audio::create_device();
    ASSERT_NE(device, nullptr);
    audio::WaveFormat format;  // 16-bit mono at 22050
    // A third of a second at 22050 (7350 samples): a square wave of period 50 samples at ±9000,
    // plus noise from the top 10 bits of the sequence shifted to -512..511.
    std::vector<std::int16_t> tone(22050 / 3);
    std::uint32_t seed = 11;
    for (std::size_t i = 0; i < tone.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        tone[i] = static_cast<std::int16_t>((i % 50 < 25 ? 9000 : -9000) + static_cast<int>(seed >> 22) - 512);
    }
    // The buffer's size is in bytes, two for each 16-bit sample.
    audio::Buffer* b = audio::create_buffer(device, format, static_cast<std::uint32_t>(2 * tone.size()), audio::kFlagStatic, "tone.wav");
    ASSERT_NE(b, nullptr);
    void* p1 = nullptr;
    void* p2 = nullptr;
    std::uint32_t n1 = 0, n2 = 0;
    ASSERT_EQ(audio::lock(b, 0, static_cast<std::uint32_t>(2 * tone.size()), &p1, &n1, &p2, &n2), audio::kOk);
    std::memcpy(p1, tone.data(), n1);
    audio::unlock(b, p1, n1, p2, n2);
    // Both files get the whole run played the same way, so the two recordings must hold the same
    // mix.
    auto run = [&](const std::filesystem::path& file) {
        EXPECT_TRUE(recording::start(file.string()));
        // Forty rounds, each with one of seven volumes, a play and 40 steps of 0.055 s (2.2 s),
        // then a stop and a rewind. Every fourth round then waits 6 s of quiet and the others 0.2
        // s, about 154 s in all.
        for (int i = 0; i < 40; ++i) {
            audio::set_volume(b, -100 * (i % 7));
            audio::play(b, i % 3 == 0);
            for (int step = 0; step < 40; ++step) audio::advance(0.055);
            audio::stop(b);
            audio::set_position(b, 0);
            audio::advance(i % 4 == 0 ? 6.0 : 0.2);
        }
        EXPECT_TRUE(recording::stop());
    };
    run(dir / "run.wav");
    // Recorded second, through the streamed FLAC path, with the same calls in the same order.
    run(dir / "run.flac");
    audio::release_device(device);
    // The mixer's WAV beside the FLAC file, named by appending ".part.wav", must be gone once stop
    // returns.
    EXPECT_FALSE(std::filesystem::exists(dir / "run.flac.part.wav"));
    std::ifstream in(dir / "run.wav", std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 44u);
    // Skips the 44-byte header the mixer writes and reads the rest as 16-bit values.
    std::vector<std::int16_t> wav((bytes.size() - 44) / 2);
    std::memcpy(wav.data(), bytes.data() + 44, 2 * wav.size());
    unsigned rate = 0;
    const std::vector<std::int16_t> flac = decode(dir / "run.flac", &rate);
    EXPECT_EQ(rate, 22050u);
    EXPECT_EQ(flac.size(), wav.size());
    EXPECT_TRUE(flac == wav);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace sim
