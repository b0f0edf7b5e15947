// The live sound output on OpenAL Soft's silent "null" device, which every machine has: the same
// records and answers as the simulated output, with the device moving the cursor in real time.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/audio.h"

namespace audio = platform::audio;

namespace {

// Before the library's first use, which reads it once.
const bool kNullDriver = [] { return ::setenv("ALSOFT_DRIVERS", "null", 1) == 0; }();

// mono16 derives the format from the rate alone: one channel of two bytes gives block_align 2, and
// the byte rate is twice the rate, so 22050 Hz gives 44100 bytes per second.
audio::WaveFormat mono16(std::uint32_t rate) {
    audio::WaveFormat f;
    f.channels = 1;
    f.bits_per_sample = 16;
    f.samples_per_second = rate;
    f.block_align = 2;
    f.average_bytes_per_second = 2 * rate;
    return f;
}

class LiveAudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kNullDriver);
        // Live is selected only around create_device and Simulated is selected again before the
        // assertion, so a missing device still leaves the simulated backend selected for the tests
        // that follow.
        audio::select_backend(audio::Backend::Live);
        device = audio::create_device();
        audio::select_backend(audio::Backend::Simulated);
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override {
        // The count check after releasing the device expects release_device to free any buffers a
        // test left open, as the second and third tests here do.
        audio::release_device(device);
        EXPECT_EQ(audio::buffer_count(), 0u);
    }

    audio::Buffer* filled(std::uint32_t bytes, std::uint32_t rate = 22050) {
        // filled creates a buffer of the given size, locks all of it from offset 0 and fills the
        // first region with 0x20 bytes. A lock that starts at 0 never wraps, so no second region
        // is asked for. A null return from create_buffer is passed on for the caller to assert on.
        audio::Buffer* b = audio::create_buffer(device, mono16(rate), bytes, audio::kFlagStatic, "Sound/live.wav");
        if (b == nullptr) return nullptr;
        void* p1 = nullptr;
        std::uint32_t n1 = 0;
        EXPECT_EQ(audio::lock(b, 0, bytes, &p1, &n1, nullptr, nullptr), audio::kOk);
        std::vector<std::uint8_t> tone(n1, 0x20);
        std::copy(tone.begin(), tone.end(), static_cast<std::uint8_t*>(p1));
        EXPECT_EQ(audio::unlock(b, p1, n1, nullptr, 0), audio::kOk);
        return b;
    }
    static std::uint32_t status(audio::Buffer* b) {
        std::uint32_t s = 0;
        EXPECT_EQ(audio::get_status(b, &s), audio::kOk);
        return s;
    }
    static std::uint32_t position(audio::Buffer* b) {
        std::uint32_t p = 0;
        EXPECT_EQ(audio::get_position(b, &p), audio::kOk);
        return p;
    }

    audio::Device* device = nullptr;
};

TEST_F(LiveAudioTest, StoppedBufferKeepsItsPosition) {
    audio::Buffer* b = filled(44100);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(audio::set_position(b, 1000), audio::kOk);
    EXPECT_EQ(position(b), 1000u);
    EXPECT_EQ(audio::play(b, true), audio::kOk);
    EXPECT_EQ(status(b), audio::kStatusPlaying | audio::kStatusLooping);
    EXPECT_EQ(audio::stop(b), audio::kOk);
    EXPECT_EQ(status(b), 0u);
    // The device moves the cursor in real time between play and stop, so only a lower bound of
    // 1000 holds here; the second read shows that a stopped cursor stays put.
    const std::uint32_t stopped_at = position(b);
    EXPECT_GE(stopped_at, 1000u);
    EXPECT_EQ(position(b), stopped_at);
    EXPECT_EQ(audio::set_volume(b, -1200), audio::kOk);
    EXPECT_EQ(audio::set_pan(b, -10000), audio::kOk);
    audio::release(b);
}

TEST_F(LiveAudioTest, PlayedOnceItStopsAtTheEndAndComesBackToTheStart) {
    // 882 bytes of 16-bit mono at 22050 Hz is 441 frames.
    audio::Buffer* b = filled(2 * 441);  // 20 ms
    ASSERT_NE(b, nullptr);
    audio::play(b, false);
    // The status is polled every 10 ms with a 10 s deadline, so a device that never finishes fails
    // the expectations below instead of hanging the test.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((status(b) & audio::kStatusPlaying) != 0 && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(status(b), 0u);
    EXPECT_EQ(position(b), 0u);
}

TEST_F(LiveAudioTest, LostAndRestored) {
    audio::Buffer* b = filled(100);
    ASSERT_NE(b, nullptr);
    // Even with false the call marks the buffer lost. Because the device is not kept away, restore
    // succeeds at once and clears the status to 0.
    audio::lose_buffers(false);
    EXPECT_EQ(status(b), audio::kStatusLost);
    EXPECT_EQ(audio::play(b, false), audio::kBufferLost);
    EXPECT_EQ(audio::restore(b), audio::kOk);
    EXPECT_EQ(status(b), 0u);
}

}  // namespace
