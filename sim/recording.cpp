#include "sim/recording.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include <FLAC/stream_encoder.h>

#include "platform/audio.h"

namespace sim::recording {

namespace {

std::string g_flac;  // the FLAC file the running recording becomes; empty for a WAV recording
std::string g_wav;   // the WAV file the mixer writes for it

std::uint32_t u32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24; }
std::uint16_t u16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
struct EncoderDeleter {
    void operator()(FLAC__StreamEncoder* e) const { FLAC__stream_encoder_delete(e); }
};

}  // namespace

bool is_flac(const std::string& path) {
    return path.size() >= 5 && path.compare(path.size() - 5, 5, ".flac") == 0;
}

bool start(const std::string& path) {
    stop();
    if (!is_flac(path)) return platform::audio::start_recording(path);
    const std::string wav = path + ".part.wav";
    if (!platform::audio::start_recording(wav)) return false;
    // The FLAC file is made now, so that a folder it cannot be written in is known at once.
    std::unique_ptr<std::FILE, Closer> probe(std::fopen(path.c_str(), "wb"));
    if (!probe) {
        platform::audio::stop_recording();
        std::filesystem::remove(wav);
        return false;
    }
    g_flac = path;
    g_wav = wav;
    return true;
}

bool stop() {
    if (!platform::audio::recording()) return false;
    bool ok = platform::audio::stop_recording();
    if (g_flac.empty()) return ok;
    const std::string flac = std::move(g_flac);
    const std::string wav = std::move(g_wav);
    g_flac.clear();
    g_wav.clear();
    std::string why;
    ok = ok && wav_to_flac(wav, flac, &why);
    if (!why.empty()) std::fprintf(stderr, "qz730sim: the recording %s could not be written: %s\n", flac.c_str(), why.c_str());
    std::error_code ec;
    std::filesystem::remove(wav, ec);
    return ok;
}

bool wav_to_flac(const std::string& wav, const std::string& flac, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    std::unique_ptr<std::FILE, Closer> in(std::fopen(wav.c_str(), "rb"));
    if (!in) return fail("cannot read " + wav);
    // The header the mixer writes: RIFF, a 16-byte PCM format chunk, the data chunk.
    std::array<unsigned char, 44> h{};
    if (std::fread(h.data(), 1, h.size(), in.get()) != h.size() || std::memcmp(h.data(), "RIFF", 4) != 0 ||
        std::memcmp(h.data() + 8, "WAVEfmt ", 8) != 0 || u32(&h[16]) != 16 || u16(&h[20]) != 1 ||
        std::memcmp(h.data() + 36, "data", 4) != 0) {
        return fail(wav + " is not a PCM WAV file as the mixer writes it");
    }
    const unsigned channels = u16(&h[22]);
    const std::uint32_t rate = u32(&h[24]);
    const unsigned bits = u16(&h[34]);
    const std::uint32_t data_bytes = u32(&h[40]);
    if (channels < 1 || channels > 8 || bits != 16 || rate == 0) return fail(wav + ": only 16-bit PCM is encoded");
    const std::uint64_t frames = data_bytes / (2 * channels);

    std::unique_ptr<FLAC__StreamEncoder, EncoderDeleter> encoder(FLAC__stream_encoder_new());
    if (!encoder) return fail("the FLAC encoder could not be made");
    FLAC__StreamEncoder* e = encoder.get();
    FLAC__stream_encoder_set_channels(e, channels);
    FLAC__stream_encoder_set_bits_per_sample(e, 16);
    FLAC__stream_encoder_set_sample_rate(e, rate);
    // The fastest level: a cockpit recording is mostly silence and a few repeated sounds, which it already
    // packs to a few per cent of the WAV file; the higher levels cost twice the time for a smaller file.
    FLAC__stream_encoder_set_compression_level(e, 0);
    FLAC__stream_encoder_set_total_samples_estimate(e, frames);
    if (FLAC__stream_encoder_init_file(e, flac.c_str(), nullptr, nullptr) != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
        return fail("cannot write " + flac);
    }
    constexpr std::size_t kFrames = 4096;
    std::vector<unsigned char> bytes(kFrames * 2 * channels);
    std::vector<FLAC__int32> samples(kFrames * channels);
    bool ok = true;
    for (std::uint64_t done = 0; done < frames && ok;) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kFrames, frames - done));
        if (std::fread(bytes.data(), 1, n * 2 * channels, in.get()) != n * 2 * channels) {
            ok = false;
            if (error) *error = wav + " ends before its data does";
            break;
        }
        for (std::size_t i = 0; i < n * channels; ++i) samples[i] = static_cast<std::int16_t>(u16(&bytes[2 * i]));
        ok = FLAC__stream_encoder_process_interleaved(e, samples.data(), static_cast<unsigned>(n)) != 0;
        if (!ok && error) *error = std::string("the FLAC encoder failed: ") +
                                   FLAC__StreamEncoderStateString[FLAC__stream_encoder_get_state(e)];
        done += n;
    }
    if (FLAC__stream_encoder_finish(e) == 0 && ok) {
        ok = false;
        if (error) *error = "cannot write " + flac + " in full";
    }
    return ok;
}

}  // namespace sim::recording
