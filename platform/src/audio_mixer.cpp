// The simulated back end: a software mixer driven by the host's clock. Every buffer of a simulated device
// that plays has its cursor moved by exactly the frames its own rate gives for the time advanced; while a
// recording runs, what plays is mixed to 16-bit stereo at the recording's rate and written to the file.
// Long silences are skipped over in the file (the file system fills them with zeros), short ones written.
//
// Same run, same bytes: time is counted in whole microseconds, cursors in whole frames plus a fraction in
// millionths, and the mix visits buffers in creation order. Mixing works in a fixed block and
// allocates nothing.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

#include "audio_internal.h"
#include "platform/platform.h"

namespace platform::audio {

namespace {

constexpr std::uint32_t kDefaultRate = 22050;
constexpr std::uint32_t kMinRecordingRate = 8000;
constexpr std::uint32_t kMaxRecordingRate = 192000;
constexpr std::uint64_t kMicroseconds = 1000000;
constexpr std::size_t kBlockFrames = 1024;
constexpr std::uint32_t kHeaderBytes = 44;
static_assert(kWavMaxDataBytes == 0xFFFFFFFFull - kHeaderBytes);

struct Mixer {
    std::uint64_t clock_us = 0;      // simulated time advanced since the process started
    std::uint32_t rate = kDefaultRate;
    std::uint64_t origin_us = 0;     // where frame counting at this rate began
    std::uint64_t frames_done = 0;   // frames rendered since origin_us

    std::FILE* file = nullptr;       // the recording, when one runs (it starts at origin_us)
    std::uint64_t data_bytes = 0;
    // Silence at the end of what was recorded, not yet in the file: long runs of it are left as a gap the
    // file system fills with zeros (a cockpit is silent most of the time), short ones written out.
    std::uint64_t zero_bytes = 0;
    std::uint64_t max_data_bytes = kWavMaxDataBytes;  // a RIFF file cannot say more than 4 GiB
    bool write_failed = false;
    bool limit_reached = false;
};

Mixer g_mixer;
MixTap g_tap = nullptr;
void* g_tap_user = nullptr;
MixTap g_recording_tap = nullptr;
void* g_recording_tap_user = nullptr;
std::array<float, 2 * kBlockFrames> g_mix{};
std::array<std::uint8_t, 4 * kBlockFrames> g_out{};
const std::array<std::uint8_t, 4 * kBlockFrames> g_zeros{};
// Silence shorter than this is written as zeros; longer, it is skipped over (a seek costs the stream's buffer).
constexpr std::uint64_t kSkipZeroBytes = 1 << 16;

// Puts the silence the recording owes into its file: the file then holds every byte counted.
bool put_zeros(Mixer& m) {
    if (m.zero_bytes == 0) return true;
    bool ok = true;
    if (m.zero_bytes < kSkipZeroBytes) {
        for (std::uint64_t left = m.zero_bytes; left > 0 && ok;) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, g_zeros.size()));
            ok = std::fwrite(g_zeros.data(), 1, n, m.file) == n;
            left -= n;
        }
    } else {
        // Past the end (in steps a 32-bit offset takes) and one zero byte written there: the gap reads as zeros.
        constexpr std::uint64_t kStep = 1u << 30;
        for (std::uint64_t left = m.zero_bytes - 1; left > 0 && ok;) {
            const std::uint64_t n = std::min(left, kStep);
            ok = std::fseek(m.file, static_cast<long>(n), SEEK_CUR) == 0;
            left -= n;
        }
        ok = ok && std::fputc(0, m.file) == 0;
    }
    m.zero_bytes = 0;
    if (!ok) m.write_failed = true;
    return ok;
}

bool simulated(const Buffer& b) { return b.device->backend == Backend::Simulated; }

// One channel of one frame as the mixer hears it: 8-bit samples are unsigned around 128, 16-bit ones signed.
template <unsigned Bits>
float sample_at(const std::uint8_t* p) {
    if constexpr (Bits == 8) {
        return (static_cast<float>(p[0]) - 128.0f) * 256.0f;
    } else {
        return static_cast<float>(static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8))));
    }
}

// Moves a cursor on by whole frames; a buffer played once stops at its end and its cursor comes back
// to the start.
void step_cursor(Buffer& b, std::uint64_t whole_frames) {
    const std::uint64_t next = b.frame + whole_frames;
    if (next < b.frames) {
        b.frame = static_cast<std::uint32_t>(next);
    } else if (b.looping) {
        b.frame = static_cast<std::uint32_t>(next % b.frames);
    } else {
        b.frame = 0;
        b.fraction = 0;
        b.playing = false;
    }
}

// The cursor after `us` microseconds of play.
void move_cursor(Buffer& b, std::uint64_t us) {
    const std::uint64_t total = b.fraction + us * b.format.samples_per_second;
    b.fraction = total % kMicroseconds;
    step_cursor(b, total / kMicroseconds);
}

// Mixes `frames` output frames of one buffer into the block, walking the mixer's copy of its cursor; one
// loop for each sample size and channel count.
template <unsigned Bits, bool Stereo>
void mix_frames(Buffer& b, std::size_t frames, std::uint32_t rate) {
    constexpr std::size_t kSampleBytes = Bits / 8;
    const std::uint8_t* data = b.data.data();
    const std::size_t align = b.format.block_align;
    const std::uint32_t step = b.format.samples_per_second;
    const float scale = 1.0f / static_cast<float>(rate);
    const float gain_left = b.gain_left;
    const float gain_right = b.gain_right;
    float* out = g_mix.data();
    for (std::size_t i = 0; i < frames; ++i) {
        const std::uint32_t at = b.mix_frame;
        const std::uint32_t next = at + 1 < b.frames ? at + 1 : (b.looping ? 0 : at);
        const std::uint8_t* p0 = data + static_cast<std::size_t>(at) * align;
        const std::uint8_t* p1 = data + static_cast<std::size_t>(next) * align;
        const float t = static_cast<float>(b.mix_fraction) * scale;
        const float l0 = sample_at<Bits>(p0);
        const float left = l0 + (sample_at<Bits>(p1) - l0) * t;
        float right = left;
        if constexpr (Stereo) {
            const float r0 = sample_at<Bits>(p0 + kSampleBytes);
            right = r0 + (sample_at<Bits>(p1 + kSampleBytes) - r0) * t;
        }
        out[2 * i] += left * gain_left;
        out[2 * i + 1] += right * gain_right;
        b.mix_fraction += step;
        if (b.mix_fraction >= rate) {
            const std::uint64_t ahead = b.mix_frame + b.mix_fraction / rate;
            b.mix_fraction %= rate;
            if (ahead < b.frames) {
                b.mix_frame = static_cast<std::uint32_t>(ahead);
            } else if (b.looping) {
                b.mix_frame = static_cast<std::uint32_t>(ahead % b.frames);
            } else {
                b.mix_playing = false;
                return;
            }
        }
    }
}

void mix_buffer(Buffer& b, std::size_t frames, std::uint32_t rate) {
    const bool stereo = b.format.channels == 2;
    if (b.format.bits_per_sample == 8) {
        stereo ? mix_frames<8, true>(b, frames, rate) : mix_frames<8, false>(b, frames, rate);
    } else {
        stereo ? mix_frames<16, true>(b, frames, rate) : mix_frames<16, false>(b, frames, rate);
    }
}

// The mix rounded to the nearest integer (halves to even) and held to 16 bits.
std::int16_t to_pcm16(float v) {
    // Inside the 16-bit range, adding and taking away 1.5 x 2^23 leaves the sum with no fraction bits, so
    // it is rounded exactly as the rounding mode rounds (to nearest, halves to even): the same as
    // nearbyint, without the library call.
    if (v > -32768.5f && v < 32767.5f) {
        constexpr float kRound = 12582912.0f;
        return static_cast<std::int16_t>((v + kRound) - kRound);
    }
    const float r = std::nearbyint(v);
    return static_cast<std::int16_t>(std::clamp(r, -32768.0f, 32767.0f));
}

// Turns the block's mix into 16-bit samples and passes them on; a block nothing played in is all zero.
void write_block(std::size_t frames, bool silent) {
    Mixer& m = g_mixer;
    if (silent) {
        std::fill(g_out.begin(), g_out.begin() + static_cast<std::ptrdiff_t>(4 * frames), std::uint8_t{0});
    } else {
        for (std::size_t i = 0; i < 2 * frames; ++i) {
            const auto v = static_cast<std::uint16_t>(to_pcm16(g_mix[i]));
            g_out[2 * i] = static_cast<std::uint8_t>(v & 0xFF);
            g_out[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
        }
    }
    const std::size_t bytes = 4 * frames;
    if (g_tap != nullptr) g_tap(g_out.data(), frames, m.rate, g_tap_user);
    if (m.file == nullptr || m.write_failed) return;
    if (m.data_bytes + bytes > m.max_data_bytes) {
        // The recording stops growing here; never silently.
        if (!m.limit_reached) {
            m.limit_reached = true;
            char detail[160];
            std::snprintf(detail, sizeof detail,
                          "the recording reached its size limit (a WAV file holds at most 4 GiB) after %.3f s; what plays from now on is not recorded",
                          static_cast<double>(m.data_bytes / 4) / m.rate);
            std::fprintf(stderr, "warning: %s\n", detail);
            platform::note_event("recording_limit", detail);
        }
        return;
    }
    if (g_recording_tap != nullptr) g_recording_tap(g_out.data(), frames, m.rate, g_recording_tap_user);
    if (silent) {
        m.zero_bytes += bytes;
        m.data_bytes += bytes;
        return;
    }
    if (!put_zeros(m) || std::fwrite(g_out.data(), 1, bytes, m.file) != bytes) {
        m.write_failed = true;
        return;
    }
    m.data_bytes += bytes;
}

// Renders `frames` output frames of what plays now into the recording.
void render(std::uint64_t frames) {
    Mixer& m = g_mixer;
    auto& all = buffers();
    for (auto& b : all) {
        // A buffer being filled is not heard until it is unlocked.
        b->mix_playing = simulated(*b) && b->playing && !b->lost && !b->locked;
        b->mix_frame = b->frame;
        b->mix_fraction = b->fraction * m.rate / kMicroseconds;
    }
    while (frames > 0) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(frames, kBlockFrames));
        bool silent = true;
        for (auto& b : all) {
            if (!b->mix_playing) continue;
            if (silent) std::fill(g_mix.begin(), g_mix.begin() + static_cast<std::ptrdiff_t>(2 * n), 0.0f);
            silent = false;
            mix_buffer(*b, n, m.rate);
        }
        write_block(n, silent);
        frames -= n;
    }
}

// Starts counting output frames afresh at `rate` from now.
void set_rate(std::uint32_t rate) {
    Mixer& m = g_mixer;
    m.rate = rate;
    m.origin_us = m.clock_us;
    m.frames_done = 0;
}

void put_u32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void put_u16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v & 0xFF);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

std::array<std::uint8_t, kHeaderBytes> wav_header(std::uint32_t rate, std::uint32_t data_bytes) {
    std::array<std::uint8_t, kHeaderBytes> h{};
    auto* p = h.data();
    std::copy_n("RIFF", 4, p);
    put_u32(p + 4, 36 + data_bytes);
    std::copy_n("WAVEfmt ", 8, p + 8);
    put_u32(p + 16, 16);
    put_u16(p + 20, 1);          // PCM
    put_u16(p + 22, 2);          // stereo
    put_u32(p + 24, rate);
    put_u32(p + 28, rate * 4);   // bytes per second
    put_u16(p + 32, 4);          // block
    put_u16(p + 34, 16);         // bits
    std::copy_n("data", 4, p + 36);
    put_u32(p + 40, data_bytes);
    return h;
}

}  // namespace

void advance(double seconds) {
    if (!(seconds > 0.0) || !std::isfinite(seconds)) return;
    Mixer& m = g_mixer;
    // A day at most at a time keeps the frame arithmetic far from overflow.
    const auto us = static_cast<std::uint64_t>(std::llround(std::min(seconds, 86400.0) * 1.0e6));
    m.clock_us += us;
    const std::uint64_t target = (m.clock_us - m.origin_us) * m.rate / kMicroseconds;
    if ((m.file != nullptr || g_tap != nullptr) && target > m.frames_done) render(target - m.frames_done);
    m.frames_done = target;
    // The cursors follow the time itself; the mix above walked them on its own frame clock.
    for (auto& b : buffers()) {
        if (simulated(*b) && b->playing && !b->lost) move_cursor(*b, us);
    }
}

void set_mix_tap(MixTap tap, void* user) {
    g_tap = tap;
    g_tap_user = user;
}

void set_recording_tap(MixTap tap, void* user) {
    g_recording_tap = tap;
    g_recording_tap_user = user;
}

double mixer_time_s() { return static_cast<double>(g_mixer.clock_us) / 1.0e6; }
std::uint32_t output_rate() { return g_mixer.rate; }
bool recording() { return g_mixer.file != nullptr; }

bool start_recording(const std::string& path, std::uint32_t sample_rate, std::uint64_t max_data_bytes) {
    if (sample_rate < kMinRecordingRate || sample_rate > kMaxRecordingRate) return false;
    stop_recording();
    std::FILE* file = std::fopen(path.c_str(), "w+b");
    if (file == nullptr) return false;
    // A recording grows by megabytes a simulated minute: written in large pieces, not a block at a time.
    std::setvbuf(file, nullptr, _IOFBF, 1 << 18);
    const auto header = wav_header(sample_rate, 0);
    if (std::fwrite(header.data(), 1, header.size(), file) != header.size()) {
        std::fclose(file);
        return false;
    }
    Mixer& m = g_mixer;
    set_rate(sample_rate);
    m.file = file;
    m.data_bytes = 0;
    m.zero_bytes = 0;
    m.max_data_bytes = std::min(max_data_bytes, kWavMaxDataBytes);
    m.write_failed = false;
    m.limit_reached = false;
    return true;
}

bool stop_recording() {
    Mixer& m = g_mixer;
    if (m.file == nullptr) return false;
    set_recording_tap(nullptr, nullptr);
    put_zeros(m);
    bool ok = !m.write_failed;
    const auto header = wav_header(m.rate, static_cast<std::uint32_t>(m.data_bytes));
    ok = ok && std::fseek(m.file, 0, SEEK_SET) == 0 && std::fwrite(header.data(), 1, header.size(), m.file) == header.size();
    ok = (std::fclose(m.file) == 0) && ok;
    m.file = nullptr;
    m.data_bytes = 0;
    m.zero_bytes = 0;
    set_rate(kDefaultRate);
    return ok;
}

int recorded_peak(double from_s, double to_s) {
    Mixer& m = g_mixer;
    if (m.file == nullptr || !std::isfinite(from_s) || !std::isfinite(to_s) || from_s > to_s) return -1;
    const double origin_s = static_cast<double>(m.origin_us) / 1.0e6;
    if (from_s < origin_s) return -1;
    const auto frame_at = [&](double t) { return static_cast<std::uint64_t>(std::floor((t - origin_s) * m.rate + 1e-6)); };
    const std::uint64_t first = frame_at(from_s);
    const std::uint64_t last = frame_at(to_s);  // exclusive
    const std::uint64_t held = m.data_bytes / 4;
    if (last > held) return -1;
    if (!put_zeros(m) || std::fflush(m.file) != 0) return -1;
    int peak = 0;
    std::array<std::uint8_t, 4 * kBlockFrames> chunk{};
    for (std::uint64_t f = first; f < last;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(last - f, kBlockFrames));
        const long offset = static_cast<long>(kHeaderBytes + 4 * f);
        if (std::fseek(m.file, offset, SEEK_SET) != 0 || std::fread(chunk.data(), 1, 4 * n, m.file) != 4 * n) {
            std::fseek(m.file, 0, SEEK_END);
            return -1;
        }
        for (std::size_t i = 0; i < 2 * n; ++i) {
            const auto v = static_cast<std::int16_t>(static_cast<std::uint16_t>(chunk[2 * i] | (chunk[2 * i + 1] << 8)));
            peak = std::max(peak, std::min(32767, std::abs(static_cast<int>(v))));
        }
        f += n;
    }
    std::fseek(m.file, 0, SEEK_END);
    return peak;
}

}  // namespace platform::audio
