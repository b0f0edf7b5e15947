// The simulated sound output: cursors that follow simulated time, the status a module sees, and the mix
// written to a recording, sample for sample.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <tuple>
#include <vector>

#include "platform/audio.h"
#include "platform/platform.h"

namespace audio = platform::audio;

namespace {

// pcm derives block_align as channels * bits / 8 and the byte rate as rate * block_align; stereo
// 16-bit at 22050 Hz gives 4 and 88200.
audio::WaveFormat pcm(std::uint16_t channels, std::uint16_t bits, std::uint32_t rate) {
    audio::WaveFormat f;
    f.channels = channels;
    f.bits_per_sample = bits;
    f.samples_per_second = rate;
    f.block_align = static_cast<std::uint16_t>(channels * bits / 8);
    f.average_bytes_per_second = rate * f.block_align;
    return f;
}

class AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The simulated backend is selected before the device is made, so cursors and the mix move
        // only when a test calls advance.
        audio::select_backend(audio::Backend::Simulated);
        device = audio::create_device();
        ASSERT_NE(device, nullptr);
        // The gtest random seed and the test name both go into the file name, so each test writes
        // its own file in the temp directory and TearDown can remove it.
        path = std::filesystem::temp_directory_path() /
               ("qz730-audio-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".wav");
    }
    void TearDown() override {
        // A recording still running is stopped first, so its file is closed before the buffers go
        // and before the file is removed. std::filesystem::remove simply returns false when no
        // file was ever written.
        audio::stop_recording();
        audio::release_device(device);
        EXPECT_EQ(audio::buffer_count(), 0u);
        std::filesystem::remove(path);
    }

    audio::Buffer* make(const audio::WaveFormat& format, const std::vector<std::uint8_t>& bytes, std::string_view name = "test.wav") {
        // make is filled with both lock regions passed back to unlock. Its name defaults to
        // "test.wav" and is the name that mute and sound_named match against.
        audio::Buffer* b = audio::create_buffer(device, format, static_cast<std::uint32_t>(bytes.size()), audio::kFlagStatic, name);
        if (b == nullptr) return nullptr;
        void* p1 = nullptr;
        void* p2 = nullptr;
        std::uint32_t n1 = 0;
        std::uint32_t n2 = 0;
        EXPECT_EQ(audio::lock(b, 0, static_cast<std::uint32_t>(bytes.size()), &p1, &n1, &p2, &n2), audio::kOk);
        std::copy(bytes.begin(), bytes.end(), static_cast<std::uint8_t*>(p1));
        EXPECT_EQ(audio::unlock(b, p1, n1, p2, n2), audio::kOk);
        return b;
    }

    static std::uint32_t position(audio::Buffer* b) {
        // The start value is the uint32 maximum, so a get_position that fails without writing
        // cannot pass for any position a test expects.
        std::uint32_t p = 0xFFFFFFFF;
        EXPECT_EQ(audio::get_position(b, &p), audio::kOk);
        return p;
    }
    static bool playing(audio::Buffer* b) {
        std::uint32_t s = 0;
        // The result of get_status is not checked, so a failed call leaves s at 0 and reads as not
        // playing.
        audio::get_status(b, &s);
        return (s & audio::kStatusPlaying) != 0;
    }
    // The recorded samples (left, right interleaved) after the 44-byte header.
    std::vector<std::int16_t> recorded() const {
        std::ifstream in(path, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::int16_t> out;
        // Bytes are read as little-endian 16-bit pairs from offset 44. The i + 1 bound drops a
        // trailing odd byte, and a missing file gives an empty vector.
        for (std::size_t i = 44; i + 1 < bytes.size(); i += 2) {
            out.push_back(static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[i]) | (static_cast<std::uint8_t>(bytes[i + 1]) << 8)));
        }
        return out;
    }

    audio::Device* device = nullptr;
    std::filesystem::path path;
};

std::vector<std::uint8_t> pcm16(std::initializer_list<int> samples) {
    std::vector<std::uint8_t> out;
    for (int s : samples) {
        // Going through int16 keeps the sign bits, so -2000 becomes 63536 (0xF830) and is stored
        // low byte first as 0x30, 0xF8.
        const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(s));
        out.push_back(static_cast<std::uint8_t>(v & 0xFF));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    return out;
}

TEST_F(AudioTest, RejectsBuffersItCannotPlay) {
    // Each call changes one thing from a valid format: null device, zero size, 12 bits, three
    // channels, zero rate, format tag 2, and a block_align of 2 where stereo 16-bit needs 4.
    EXPECT_EQ(audio::create_buffer(nullptr, pcm(1, 16, 22050), 100, 0, "x"), nullptr);
    EXPECT_EQ(audio::create_buffer(device, pcm(1, 16, 22050), 0, 0, "x"), nullptr);
    EXPECT_EQ(audio::create_buffer(device, pcm(1, 12, 22050), 100, 0, "x"), nullptr);
    EXPECT_EQ(audio::create_buffer(device, pcm(3, 16, 22050), 100, 0, "x"), nullptr);
    EXPECT_EQ(audio::create_buffer(device, pcm(1, 16, 0), 100, 0, "x"), nullptr);
    auto adpcm = pcm(1, 16, 22050);
    adpcm.format_tag = 2;
    EXPECT_EQ(audio::create_buffer(device, adpcm, 100, 0, "x"), nullptr);
    auto bad_align = pcm(2, 16, 22050);
    bad_align.block_align = 2;
    EXPECT_EQ(audio::create_buffer(device, bad_align, 100, 0, "x"), nullptr);
}

TEST_F(AudioTest, LockWrapsRoundAndRejectsRangesOutside) {
    audio::Buffer* b = audio::create_buffer(device, pcm(1, 8, 8000), 100, 0, "x");
    ASSERT_NE(b, nullptr);
    void* p1 = nullptr;
    void* p2 = nullptr;
    std::uint32_t n1 = 0;
    std::uint32_t n2 = 0;
    // In a 100-byte buffer, offset 100 starts past the end and 101 bytes is more than the buffer
    // holds.
    EXPECT_EQ(audio::lock(b, 100, 1, &p1, &n1, &p2, &n2), audio::kInvalidParameter);
    EXPECT_EQ(audio::lock(b, 0, 101, &p1, &n1, &p2, &n2), audio::kInvalidParameter);
    // Locking 20 bytes from offset 90 wraps: p1 covers the last 10 bytes and p2 the first 10. So
    // p1 lies 90 bytes past p2, which is the buffer start.
    ASSERT_EQ(audio::lock(b, 90, 20, &p1, &n1, &p2, &n2), audio::kOk);
    EXPECT_EQ(n1, 10u);
    EXPECT_EQ(n2, 10u);
    EXPECT_EQ(static_cast<std::uint8_t*>(p1) - static_cast<std::uint8_t*>(p2), 90);
    EXPECT_EQ(audio::lock(b, 0, 10, &p1, &n1, &p2, &n2), audio::kInvalidParameter) << "already locked";
    EXPECT_EQ(audio::unlock(b, p2, 200, nullptr, 0), audio::kInvalidParameter) << "past the end";
    EXPECT_EQ(audio::unlock(b, p1, n1, p2, n2), audio::kOk);
}

TEST_F(AudioTest, CursorFollowsSimulatedTime) {
    // One second of 8-bit mono at 8000 Hz.
    audio::Buffer* b = make(pcm(1, 8, 8000), std::vector<std::uint8_t>(8000, 0x80));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(audio::play(b, false), audio::kOk);
    // At 8000 Hz with one byte per frame, 0.25 s is 2000 bytes.
    audio::advance(0.25);
    EXPECT_EQ(position(b), 2000u);
    EXPECT_TRUE(playing(b));

    // Stopped, the cursor stays; played again, it goes on from there.
    audio::stop(b);
    audio::advance(0.5);
    EXPECT_EQ(position(b), 2000u);
    EXPECT_FALSE(playing(b));
    audio::play(b, false);
    audio::advance(0.5);
    // The cursor goes on from the stopped 2000: 2000 + 0.5 * 8000 = 6000.
    EXPECT_EQ(position(b), 6000u);

    // Played once to the end: stopped and back at the start.
    audio::advance(0.3);
    EXPECT_FALSE(playing(b));
    EXPECT_EQ(position(b), 0u);

    // Looping wraps round and goes on.
    audio::set_position(b, 7000);
    audio::play(b, true);
    audio::advance(0.25);
    EXPECT_TRUE(playing(b));
    // 7000 + 2000 = 9000 wraps round the 8000-byte buffer to 1000.
    EXPECT_EQ(position(b), 1000u);
}

TEST_F(AudioTest, PlayingALoopingBufferAgainDoesNotRestartIt) {
    audio::Buffer* b = make(pcm(1, 16, 11025), std::vector<std::uint8_t>(22050, 0));
    ASSERT_NE(b, nullptr);
    audio::play(b, true);
    audio::advance(0.2);
    const std::uint32_t before = position(b);
    // 0.2 s at 11025 Hz is 2205 frames of two bytes each, 4410 bytes.
    EXPECT_EQ(before, 2u * 2205u);
    audio::play(b, true);
    EXPECT_EQ(position(b), before);
    audio::advance(0.1);
    // 0.3 * 11025 = 3307.5 frames, counted as 3307 whole frames, which is 6614 bytes. The second
    // play left the cursor where it was.
    EXPECT_EQ(position(b), 2u * 3307u);  // 0.3 s of 11025 Hz from the start
    std::uint32_t status = 0;
    audio::get_status(b, &status);
    EXPECT_EQ(status, audio::kStatusPlaying | audio::kStatusLooping);
}

TEST_F(AudioTest, CursorAtOddRatesAddsUpOverManySteps) {
    // 13363 Hz advanced in 55 ms steps for 10 s lands where 10 s of 13363 frames lands.
    audio::Buffer* b = make(pcm(1, 8, 13363), std::vector<std::uint8_t>(200000, 0x80));
    ASSERT_NE(b, nullptr);
    audio::play(b, false);
    // Each 0.05 s step is 668.15 frames. Dropping the fraction at every step would give 668 * 200
    // = 133600, so the expected 133630 needs the fractions carried from step to step. The
    // 200000-byte buffer never reaches its end.
    for (int i = 0; i < 200; ++i) audio::advance(0.05);
    EXPECT_EQ(position(b), 133630u);
}

TEST_F(AudioTest, VolumeAndPanRangesAreChecked) {
    audio::Buffer* b = make(pcm(1, 16, 22050), pcm16({0, 0}));
    ASSERT_NE(b, nullptr);
    std::int32_t v = 1;
    // Volume is accepted only in -10000..0, so 1 and -10001 are both rejected.
    EXPECT_EQ(audio::set_volume(b, 1), audio::kInvalidParameter);
    EXPECT_EQ(audio::set_volume(b, -10001), audio::kInvalidParameter);
    EXPECT_EQ(audio::set_volume(b, -500), audio::kOk);
    audio::get_volume(b, &v);
    EXPECT_EQ(v, -500);
    EXPECT_EQ(audio::set_pan(b, 10001), audio::kInvalidParameter);
    EXPECT_EQ(audio::set_pan(b, -10000), audio::kOk);
    audio::get_pan(b, &v);
    EXPECT_EQ(v, -10000);
    // pcm16({0, 0}) is 4 bytes, so a position equal to the size counts as beyond the buffer.
    EXPECT_EQ(audio::set_position(b, 4), audio::kInvalidParameter) << "beyond the buffer";
}

TEST_F(AudioTest, OperationsOnNullOrReleasedBuffersFail) {
    audio::Buffer* b = make(pcm(1, 16, 22050), pcm16({1, 2}));
    audio::release(b);
    const std::uint64_t dead_before = audio::dead_handle_uses();
    // b was released at the start, so the release at the end of the loop releases it a second
    // time. That call fails quietly but is counted like the others.
    for (audio::Buffer* gone : {static_cast<audio::Buffer*>(nullptr), b}) {
        std::uint32_t u = 0;
        std::int32_t i = 0;
        EXPECT_EQ(audio::play(gone, true), audio::kInvalidParameter);
        EXPECT_EQ(audio::stop(gone), audio::kInvalidParameter);
        EXPECT_EQ(audio::set_position(gone, 0), audio::kInvalidParameter);
        EXPECT_EQ(audio::get_position(gone, &u), audio::kInvalidParameter);
        EXPECT_EQ(audio::set_volume(gone, 0), audio::kInvalidParameter);
        EXPECT_EQ(audio::get_pan(gone, &i), audio::kInvalidParameter);
        EXPECT_EQ(audio::get_status(gone, &u), audio::kInvalidParameter);
        EXPECT_EQ(audio::restore(gone), audio::kInvalidParameter);
        audio::release(gone);
    }
    // The null handle is no handle at all; each of the nine calls on the released one is seen.
    EXPECT_EQ(audio::dead_handle_uses() - dead_before, 9u);
}

TEST_F(AudioTest, LostBuffersStopAndComeBackEmpty) {
    audio::Buffer* b = make(pcm(1, 16, 22050), pcm16({100, 200, 300, 400}));
    ASSERT_NE(b, nullptr);
    audio::play(b, true);
    // Losing the buffers stops the looping play: the status holds only the lost bit, with neither
    // playing nor looping.
    audio::lose_buffers(true);
    std::uint32_t status = 0;
    audio::get_status(b, &status);
    EXPECT_EQ(status, audio::kStatusLost);
    EXPECT_EQ(audio::play(b, true), audio::kBufferLost);
    EXPECT_EQ(audio::restore(b), audio::kBufferLost) << "the device is away";
    audio::lose_buffers(false);
    // A restore succeeds only once lose_buffers(false) has brought the device back. The lock below
    // shows the restored buffer holds zeros, not the samples it had.
    EXPECT_EQ(audio::restore(b), audio::kOk);
    void* p1 = nullptr;
    std::uint32_t n1 = 0;
    ASSERT_EQ(audio::lock(b, 0, 8, &p1, &n1, nullptr, nullptr), audio::kOk);
    EXPECT_EQ(std::vector<std::uint8_t>(static_cast<std::uint8_t*>(p1), static_cast<std::uint8_t*>(p1) + 8), pcm16({0, 0, 0, 0}));
    audio::unlock(b, p1, n1, nullptr, 0);
    EXPECT_EQ(audio::play(b, false), audio::kOk);
}

TEST_F(AudioTest, RecordingHoldsTheMixSampleForSample) {
    // At the mixer's own rate every output frame is one source frame.
    ASSERT_TRUE(audio::start_recording(path.string(), 8000));
    audio::Buffer* mono = make(pcm(1, 16, 8000), pcm16({1000, -2000, 3000, 32767}));
    // 8-bit samples are unsigned around 0x80 and scaled by 256 into the 16-bit mix, so 0x80 + 10
    // adds 2560.
    audio::Buffer* stereo = make(pcm(2, 8, 8000), {0x80 + 10, 0x80 - 10, 0x80 + 20, 0x80 - 20});
    ASSERT_NE(mono, nullptr);
    ASSERT_NE(stereo, nullptr);
    audio::set_volume(mono, -2000);  // a tenth
    audio::set_pan(mono, 2000);      // left side down by 20 dB more
    // The silence before any play gives 8 stereo frames, which is why want starts with 16 zero
    // samples.
    audio::advance(0.001);           // 8 frames of silence
    audio::play(mono, false);
    audio::play(stereo, true);
    audio::advance(0.001);           // 8 frames: the mono buffer ends after 4, the stereo one loops
    ASSERT_TRUE(audio::stop_recording());

    const std::vector<std::int16_t> got = recorded();
    std::vector<std::int16_t> want(16, 0);
    // Volume and pan are in hundredths of a decibel: -2000 is a factor of 0.1 and the left side
    // gets 0.01. So 32767 gives 327.67, rounded to 328, on the left and 3276.7, rounded to 3277,
    // on the right.
    const int mono_left[] = {10, -20, 30, 328};    // a hundredth, rounded
    const int mono_right[] = {100, -200, 300, 3277};  // a tenth
    for (int i = 0; i < 8; ++i) {
        // The stereo buffer holds two frames and loops, so even frames add (10, -10) * 256 and odd
        // frames add (20, -20) * 256.
        const int st_left = (i % 2 == 0 ? 10 : 20) * 256;
        const int st_right = (i % 2 == 0 ? -10 : -20) * 256;
        want.push_back(static_cast<std::int16_t>((i < 4 ? mono_left[i] : 0) + st_left));
        want.push_back(static_cast<std::int16_t>((i < 4 ? mono_right[i] : 0) + st_right));
    }
    EXPECT_EQ(got, want);

    // The file says what it holds.
    std::ifstream in(path, std::ios::binary);
    char header[44];
    in.read(header, 44);
    EXPECT_EQ(std::string(header, 4), "RIFF");
    EXPECT_EQ(std::string(header + 8, 8), "WAVEfmt ");
    // Byte 40 is the low byte of the data size: 16 frames of 4 bytes each is 64.
    EXPECT_EQ(static_cast<std::uint8_t>(header[40]), 16u * 4u);
}

TEST_F(AudioTest, ARecordingAtItsSizeLimitStopsWithAWarning) {
    // A limit of 40 frames stands in for the format's 4 GiB.
    struct Heard : platform::Observer {
        std::string events;
        void event(std::string_view kind, std::string_view detail) override {
            events += std::string(kind) + ": " + std::string(detail) + "\n";
        }
    } heard;
    platform::set_observer(&heard);
    // The limit of 160 bytes is 40 stereo 16-bit frames of 4 bytes.
    ASSERT_TRUE(audio::start_recording(path.string(), 8000, 160));
    audio::Buffer* b = make(pcm(1, 16, 8000), pcm16({1000, 1000, 1000, 1000}));
    audio::play(b, true);
    ::testing::internal::CaptureStderr();
    audio::advance(0.004);  // 32 frames: inside the limit
    audio::advance(0.004);  // 32 more do not fit
    audio::advance(0.004);
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(audio::stop_recording());
    // The second block of 32 frames would take the data to 256 bytes, past 160. None of it is
    // written, so the file keeps 32 frames, 64 samples, and the warning reports 0.004 s.
    EXPECT_EQ(recorded().size(), 64u);
    EXPECT_NE(said.find("warning: the recording reached its size limit (a WAV file holds at most 4 GiB) after 0.004 s"), std::string::npos) << said;
    // Once, not at every block; the host's event log hears it too.
    EXPECT_EQ(said.find("warning", 1), std::string::npos) << said;
    platform::set_observer(nullptr);
    EXPECT_NE(heard.events.find("recording_limit: the recording reached its size limit"), std::string::npos) << heard.events;
}

// A cockpit is silent most of the time: long silences are skipped over in the file and read back as zeros,
// in the middle of a recording (where the peak check reads them) and at its end; the recording's tap gets
// every byte the file holds, in order.
TEST_F(AudioTest, SilencesInARecordingReadBackAsZeros) {
    struct Tap {
        std::vector<std::uint8_t> bytes;
        // Each frame the tap receives is 4 bytes, two 16-bit channels, appended in the order the
        // mixer hands them over. user is the Tap passed with set_recording_tap.
        static void take(const std::uint8_t* frames, std::size_t count, std::uint32_t rate, void* user) {
            EXPECT_EQ(rate, 8000u);
            auto& t = *static_cast<Tap*>(user);
            t.bytes.insert(t.bytes.end(), frames, frames + 4 * count);
        }
    } tap;
    ASSERT_TRUE(audio::start_recording(path.string(), 8000));
    audio::set_recording_tap(&Tap::take, &tap);
    // start is taken after the recording begins, so the times given to recorded_peak count from
    // the recording's first frame.
    const double start = audio::mixer_time_s();
    audio::Buffer* b = make(pcm(1, 16, 8000), pcm16({1000, -1000}));
    std::vector<std::int16_t> want;
    auto sound = [&](double s) {
        audio::play(b, true);
        audio::advance(s);
        audio::stop(b);
        // A mono sound at full volume is heard alike on both channels, so each frame adds the same
        // sample twice. 0.25 s is 2000 frames, an even count, and the rewind below makes every
        // burst start again at 1000.
        for (int i = 0; i < static_cast<int>(std::lround(s * 8000)); ++i) want.insert(want.end(), 2, static_cast<std::int16_t>(i % 2 == 0 ? 1000 : -1000));
        audio::set_position(b, 0);
    };
    auto silence = [&](double s) {
        audio::advance(s);
        want.insert(want.end(), static_cast<std::size_t>(std::lround(s * 8000)) * 2, 0);
    };
    sound(0.25);
    silence(0.125);  // a short one
    sound(0.25);
    silence(10.0);   // a long one, then checked while the recording runs
    // The bursts and gaps add up to 0.625 s before the 10 s silence, which ends at 10.625. The
    // window from 0.375 to 0.625 is the second burst.
    EXPECT_EQ(audio::recorded_peak(start + 0.625, start + 10.625), 0);
    EXPECT_EQ(audio::recorded_peak(start + 0.375, start + 0.625), 1000);
    sound(0.25);
    silence(5.0);    // and at the end
    ASSERT_TRUE(audio::stop_recording());
    // The file size counts the header plus two bytes for every expected sample, skipped silences
    // included.
    EXPECT_EQ(std::filesystem::file_size(path), 44 + 2 * want.size());
    EXPECT_EQ(recorded(), want);
    const std::vector<std::int16_t> tapped(reinterpret_cast<const std::int16_t*>(tap.bytes.data()),
                                           reinterpret_cast<const std::int16_t*>(tap.bytes.data() + tap.bytes.size()));
    EXPECT_EQ(tapped, want);
    // The tap ends with the recording.
    audio::play(b, true);
    audio::advance(0.1);
    // After stop_recording, playing on adds nothing to the tap: its byte count still matches the
    // samples checked above.
    EXPECT_EQ(tapped.size() * 2, tap.bytes.size());
}

TEST_F(AudioTest, MixIsClippedNotWrapped) {
    ASSERT_TRUE(audio::start_recording(path.string(), 8000));
    audio::Buffer* a = make(pcm(1, 16, 8000), pcm16({30000, -30000}));
    audio::Buffer* b = make(pcm(1, 16, 8000), pcm16({30000, -30000}));
    audio::play(a, true);
    audio::play(b, true);
    // Two 30000 samples sum to 60000 and are clipped to 32767; two -30000 samples clip to -32768.
    audio::advance(0.00025);  // 2 frames
    ASSERT_TRUE(audio::stop_recording());
    EXPECT_EQ(recorded(), (std::vector<std::int16_t>{32767, 32767, -32768, -32768}));
}

TEST_F(AudioTest, ResamplesBetweenFrames) {
    // 4000 Hz heard at 8000 Hz: every other output frame lies half-way between two source frames.
    ASSERT_TRUE(audio::start_recording(path.string(), 8000));
    audio::Buffer* b = make(pcm(1, 16, 4000), pcm16({0, 1000, 2000, 3000}));
    audio::play(b, false);
    audio::advance(0.001);
    ASSERT_TRUE(audio::stop_recording());
    const std::vector<std::int16_t> got = recorded();
    ASSERT_EQ(got.size(), 16u);
    // Every odd output frame is the midpoint of its neighbours, such as 500 between 0 and 1000.
    // The last frame stays at 3000 because no source frame follows it, and the buffer then ends.
    const int left[] = {0, 500, 1000, 1500, 2000, 2500, 3000, 3000};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(got[2 * static_cast<std::size_t>(i)], left[i]) << "frame " << i;
    EXPECT_FALSE(playing(b));
}

TEST_F(AudioTest, PeakOfTheRunningRecording) {
    ASSERT_TRUE(audio::start_recording(path.string(), 8000));
    const double start = audio::mixer_time_s();
    audio::Buffer* b = make(pcm(1, 16, 8000), pcm16({0, 5000, -7000, 0}));
    audio::advance(0.5);
    audio::play(b, false);
    audio::advance(0.5);
    EXPECT_EQ(audio::recorded_peak(start, start + 0.5), 0);
    // The peak is the largest magnitude, so -7000 reports as 7000.
    EXPECT_EQ(audio::recorded_peak(start + 0.5, start + 0.6), 7000);
    EXPECT_EQ(audio::recorded_peak(start + 0.9, start + 2.0), -1) << "not recorded yet";
    EXPECT_EQ(audio::recorded_peak(start - 1.0, start), -1) << "before the recording";
    ASSERT_TRUE(audio::stop_recording());
    // Once the recording has stopped, every window reports -1, even one that was recorded.
    EXPECT_EQ(audio::recorded_peak(start, start + 0.5), -1);
}

// A muted sound is left out of the mix, whether it was loaded before the mute or after, while its buffer
// plays on as the module sees it; names match by path, file name or stem, with "*" for any run.
TEST_F(AudioTest, MutedSoundsPlayOnUnheard) {
    ASSERT_TRUE(audio::start_recording(path.string(), 8000));
    const double start = audio::mixer_time_s();
    // The noise is loaded before it is muted, and its mute matches by stem. Its path mixes "./"
    // and backslashes.
    audio::Buffer* noise = make(pcm(1, 16, 8000), pcm16({3000, 3000}), "./Sound\\qz730\\gear_wind_noise.wav");
    audio::mute("gear_wind_noise");
    audio::mute("Sound/ZUVO_Boeing_*");
    // This call is loaded after the mute and matches the "*" pattern, although its path uses a
    // backslash where the pattern has "/".
    audio::Buffer* callout = make(pcm(1, 16, 8000), pcm16({5000, 5000}), "Sound\\ZUVO_Boeing_500ft.wav");
    audio::Buffer* chime = make(pcm(1, 16, 8000), pcm16({700, 700}), "Sound/qz730/inswaypoint.wav");
    audio::set_volume(noise, -600);
    audio::play(noise, true);
    audio::play(callout, true);
    audio::advance(0.5);
    EXPECT_EQ(audio::recorded_peak(start, start + 0.5), 0);
    EXPECT_TRUE(playing(noise));
    std::int32_t volume = 0;
    EXPECT_EQ(audio::get_volume(noise, &volume), audio::kOk);
    EXPECT_EQ(volume, -600);
    audio::play(chime, true);
    audio::advance(0.5);
    EXPECT_EQ(audio::recorded_peak(start + 0.5, start + 1.0), 700) << "only the sound not muted";
    audio::unmute_all();
    audio::advance(0.5);
    // -600 is -6 dB, a factor of 10^-0.3. 3000 of that is 1503.6, rounded to 1504, so all three
    // sounds at the same frame give a peak of 7204.
    EXPECT_EQ(audio::recorded_peak(start + 1.0, start + 1.5), 700 + 5000 + static_cast<int>(std::lround(3000 * std::pow(10.0, -0.3))));

    // A stem, a file name or a full path matches, with backslash and slash alike. A bare prefix or
    // a partial folder path does not, and "*" stands for any run of characters.
    for (const auto& [wanted, name, match] : std::vector<std::tuple<const char*, const char*, bool>>{
             {"click2", "Sound/qz730/click2.wav", true},
             {"click2.wav", "Sound/qz730/click2.wav", true},
             {"Sound\\qz730\\click2.wav", "Sound/qz730/click2.wav", true},
             {"click", "Sound/qz730/click2.wav", false},
             {"click*", "Sound/qz730/click2.wav", true},
             {"qz730/click2", "Sound/qz730/click2.wav", false},
             {"*", "Sound/qz730/click2.wav", true},
         }) {
        EXPECT_EQ(audio::sound_named(wanted, name), match) << wanted << " / " << name;
    }
}

TEST_F(AudioTest, SameRunSameBytes) {
    auto run = [&] {
        EXPECT_TRUE(audio::start_recording(path.string(), 22050));
        std::vector<std::uint8_t> tone;
        for (int i = 0; i < 3000; ++i) tone.push_back(static_cast<std::uint8_t>(128 + 100 * std::sin(i * 0.3)));
        audio::Buffer* b = make(pcm(1, 8, 11025), tone);
        audio::set_volume(b, -700);
        audio::set_pan(b, -3000);
        audio::play(b, true);
        // 20 steps of 0.055 s are 1.1 s, which at 22050 Hz is 24255 frames of 4 bytes. The 11025
        // Hz tone is resampled, and both runs must still give identical bytes.
        for (int i = 0; i < 20; ++i) audio::advance(0.055);
        audio::release(b);
        EXPECT_TRUE(audio::stop_recording());
        std::ifstream in(path, std::ios::binary);
        return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const auto first = run();
    EXPECT_EQ(first.size(), 44u + 4u * 24255u);
    EXPECT_EQ(run(), first);
}

TEST_F(AudioTest, RecordingToAFolderThatIsNotThereFails) {
    EXPECT_FALSE(audio::start_recording("/nonexistent-folder/x.wav"));
    EXPECT_FALSE(audio::recording());
    // A folder that does not exist and a rate of 10 both make start_recording return false, and
    // stop_recording then has nothing to stop.
    EXPECT_FALSE(audio::start_recording(path.string(), 10));
    EXPECT_FALSE(audio::stop_recording());
}

TEST_F(AudioTest, LiveBackEndWithoutADeviceCarriesOn) {
    // On a machine without a sound device there is no live device; with one, its buffers work the same.
    audio::select_backend(audio::Backend::Live);
    audio::Device* live = audio::create_device();
    audio::select_backend(audio::Backend::Simulated);
    if (live == nullptr) {
        // With no live device, create_buffer and set_cooperative_level both reject the null
        // device, and release_device accepts null.
        EXPECT_EQ(audio::create_buffer(live, pcm(1, 16, 22050), 100, 0, "x"), nullptr);
        EXPECT_EQ(audio::set_cooperative_level(live, nullptr, audio::kCooperativeNormal), audio::kInvalidParameter);
        audio::release_device(live);
        return;
    }
    audio::Buffer* b = audio::create_buffer(live, pcm(1, 16, 22050), 100, 0, "x");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(audio::set_volume(b, -300), audio::kOk);
    EXPECT_EQ(audio::set_position(b, 50), audio::kOk);
    EXPECT_EQ(position(b), 50u);
    // b is not released by itself; TearDown's count check expects release_device to free it along
    // with the device.
    audio::release_device(live);
}

}  // namespace
