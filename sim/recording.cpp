#include "sim/recording.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <FLAC/stream_encoder.h>

#include "platform/audio.h"

namespace sim::recording {

namespace {

std::uint32_t u32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24; }
std::uint16_t u16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
struct EncoderDeleter {
    void operator()(FLAC__StreamEncoder* e) const { FLAC__stream_encoder_delete(e); }
};
using Encoder = std::unique_ptr<FLAC__StreamEncoder, EncoderDeleter>;

// An encoder for 16-bit PCM writing `flac`; null, with the reason, when it cannot be set up.
Encoder open_encoder(const std::string& flac, unsigned channels, std::uint32_t rate, std::uint64_t frames_estimate,
                     std::string* error) {
    Encoder encoder(FLAC__stream_encoder_new());
    if (!encoder) {
        if (error) *error = "the FLAC encoder could not be made";
        return nullptr;
    }
    FLAC__StreamEncoder* e = encoder.get();
    FLAC__stream_encoder_set_channels(e, channels);
    FLAC__stream_encoder_set_bits_per_sample(e, 16);
    FLAC__stream_encoder_set_sample_rate(e, rate);
    // The fastest level: a cockpit recording is mostly silence and a few repeated sounds, which it already
    // packs to a few per cent of the WAV file; the higher levels cost twice the time for a smaller file.
    FLAC__stream_encoder_set_compression_level(e, 0);
    if (frames_estimate > 0) FLAC__stream_encoder_set_total_samples_estimate(e, frames_estimate);
    if (FLAC__stream_encoder_init_file(e, flac.c_str(), nullptr, nullptr) != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
        if (error) *error = "cannot write " + flac;
        return nullptr;
    }
    return encoder;
}

std::string encoder_failure(FLAC__StreamEncoder* e) {
    return std::string("the FLAC encoder failed: ") + FLAC__StreamEncoderStateString[FLAC__stream_encoder_get_state(e)];
}

// The FLAC file of a running recording, encoded as the mixer produces the sound: the mixer's thread puts
// each block of 16-bit stereo frames into a bounded queue, and a thread of its own takes them out and
// encodes them, so that the encoding runs beside the simulation instead of after it. Everything it needs is
// allocated when it starts; a full queue holds the mixer back until the encoder has caught up.
class FlacStream {
public:
    static constexpr std::size_t kChannels = 2;
    static constexpr std::size_t kFrameBytes = 2 * kChannels;
    static constexpr std::size_t kQueueFrames = std::size_t{1} << 18;  // about 12 s at 22050 frames a second
    static constexpr std::size_t kBatchFrames = std::size_t{1} << 14;  // what wakes the encoder
    static constexpr std::size_t kEncodeFrames = 4096;                 // one call of the encoder

    FlacStream(Encoder encoder, std::string path)
        : encoder_(std::move(encoder)), path_(std::move(path)), queue_(kQueueFrames * kFrameBytes),
          left_(kEncodeFrames), right_(kEncodeFrames) {
        worker_ = std::thread([this] { run(); });
    }
    ~FlacStream() { finish(nullptr); }
    FlacStream(const FlacStream&) = delete;
    FlacStream& operator=(const FlacStream&) = delete;

    const std::string& path() const { return path_; }

    // The mixer's thread: the frames of one block.
    void push(const std::uint8_t* frames, std::size_t count) {
        while (count > 0) {
            std::unique_lock<std::mutex> lock(mutex_);
            space_.wait(lock, [this] { return filled_ < kQueueFrames; });
            const std::size_t at = (read_ + filled_) % kQueueFrames;
            const std::size_t n = std::min({count, kQueueFrames - filled_, kQueueFrames - at});
            std::memcpy(queue_.data() + at * kFrameBytes, frames, n * kFrameBytes);
            filled_ += n;
            frames += n * kFrameBytes;
            count -= n;
            if (filled_ >= kBatchFrames) data_.notify_one();
        }
    }

    // Encodes what is still queued, ends the encoder's thread and writes the file's last parts; false, with
    // the reason, when the file could not be written in full.
    bool finish(std::string* error) {
        if (!worker_.joinable()) return false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closing_ = true;
        }
        data_.notify_one();
        worker_.join();
        bool ok = failure_.empty();
        if (FLAC__stream_encoder_finish(encoder_.get()) == 0 && ok) {
            ok = false;
            failure_ = "cannot write " + path_ + " in full";
        }
        if (!ok && error != nullptr) *error = failure_;
        return ok;
    }

private:
    // The encoder's thread: takes what the queue holds in batches, encodes it outside the lock.
    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            data_.wait(lock, [this] { return filled_ >= kBatchFrames || closing_; });
            const std::size_t ready = filled_;
            if (ready == 0) return;  // closing, with nothing left
            const std::size_t from = read_;
            lock.unlock();
            encode(from, ready);
            lock.lock();
            read_ = (read_ + ready) % kQueueFrames;
            filled_ -= ready;
            space_.notify_one();
        }
    }

    void encode(std::size_t from, std::size_t frames) {
        while (frames > 0) {
            const std::size_t n = std::min({frames, kEncodeFrames, kQueueFrames - from});
            // After a failure the queue is still emptied, so that the mixer is never held back for good.
            if (failure_.empty()) {
                // One channel after the other, as the encoder keeps them.
                const std::uint8_t* p = queue_.data() + from * kFrameBytes;
                for (std::size_t i = 0; i < n; ++i, p += kFrameBytes) {
                    left_[i] = static_cast<std::int16_t>(u16(p));
                    right_[i] = static_cast<std::int16_t>(u16(p + 2));
                }
                const FLAC__int32* channels[kChannels] = {left_.data(), right_.data()};
                if (FLAC__stream_encoder_process(encoder_.get(), channels, static_cast<unsigned>(n)) == 0) {
                    failure_ = encoder_failure(encoder_.get());
                }
            }
            from = (from + n) % kQueueFrames;
            frames -= n;
        }
    }

    Encoder encoder_;
    std::string path_;
    std::vector<std::uint8_t> queue_;     // kQueueFrames frames, a ring
    std::vector<FLAC__int32> left_, right_;  // the encoder's thread's own
    std::string failure_;                 // written by the encoder's thread, read after it ended
    std::mutex mutex_;
    std::condition_variable data_;   // frames to encode, or the end
    std::condition_variable space_;  // room in the queue
    std::size_t read_ = 0;           // the first queued frame
    std::size_t filled_ = 0;         // frames queued
    bool closing_ = false;
    std::thread worker_;
};

std::unique_ptr<FlacStream> g_flac;
std::string g_wav;  // the WAV file the mixer writes beside a FLAC recording (for the audio checks)

void feed(const std::uint8_t* frames, std::size_t count, std::uint32_t, void* user) {
    static_cast<FlacStream*>(user)->push(frames, count);
}

}  // namespace

bool is_flac(const std::string& path) {
    return path.size() >= 5 && path.compare(path.size() - 5, 5, ".flac") == 0;
}

bool start(const std::string& path) {
    stop();
    if (!is_flac(path)) return platform::audio::start_recording(path);
    // The mixer's own WAV file keeps what the audio checks read back while the recording runs; the FLAC
    // file is encoded beside it from the same blocks and the WAV file goes when the recording stops.
    const std::string wav = path + ".part.wav";
    if (!platform::audio::start_recording(wav)) return false;
    // The FLAC file is made now, so that a folder it cannot be written in is known at once.
    Encoder encoder = open_encoder(path, FlacStream::kChannels, platform::audio::output_rate(), 0, nullptr);
    if (!encoder) {
        platform::audio::stop_recording();
        std::error_code ec;
        std::filesystem::remove(wav, ec);
        return false;
    }
    g_flac = std::make_unique<FlacStream>(std::move(encoder), path);
    g_wav = wav;
    platform::audio::set_recording_tap(&feed, g_flac.get());
    return true;
}

bool stop() {
    // Ending the mixer's recording ends its blocks to the encoder too.
    bool ok = platform::audio::recording() && platform::audio::stop_recording();
    if (!g_flac) return ok;
    const std::unique_ptr<FlacStream> flac = std::move(g_flac);
    const std::string wav = std::move(g_wav);
    g_wav.clear();
    std::string why;
    ok = flac->finish(&why) && ok;
    if (!why.empty()) std::fprintf(stderr, "qz730sim: the recording %s could not be written: %s\n", flac->path().c_str(), why.c_str());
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

    std::string why;
    Encoder encoder = open_encoder(flac, channels, rate, frames, &why);
    if (!encoder) return fail(why);
    FLAC__StreamEncoder* e = encoder.get();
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
        if (!ok && error) *error = encoder_failure(e);
        done += n;
    }
    if (FLAC__stream_encoder_finish(e) == 0 && ok) {
        ok = false;
        if (error) *error = "cannot write " + flac + " in full";
    }
    return ok;
}

}  // namespace sim::recording
