// The sound engine: which WAV files it accepts, and what its slots do on the simulated mixer.
#include "lvarsound/sound_engine.h"

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lvarsound/test_wav.h"
#include "platform/audio.h"
#include "platform/platform.h"
#include "sim/testing/fixture.h"

namespace lvarsound {
namespace {

using namespace lvarsound::testing;
namespace audio = platform::audio;

// ---------------------------------------------------------------------------------------------------------
// Which files are accepted

struct WaveCase {
    // Also used as the gtest name of the case.
    std::string name;
    std::string bytes;
    bool accepted;
    // pcm16(100) yields 200 data bytes, as the expected sizes show.
    std::uint32_t data_size = 0;    // when accepted
    // 18 is the 16 format bytes plus the 2-byte extra-size field, with no extra bytes.
    std::size_t record_size = 18;   // when accepted
};

// Prints the name only, not the file's bytes.
void PrintTo(const WaveCase& c, std::ostream* os) { *os << c.name; }

std::vector<WaveCase> wave_cases() {
    const std::string fmt = chunk("fmt ", format16());
    const std::string data = chunk("data", pcm16(100));
    // Tag 0x11 with extra size 2 and two bytes gives a record of 20.
    std::string extra_fmt = format16(0x11);  // a non-PCM tag with two extra bytes
    put16(extra_fmt, 2);
    extra_fmt += "\x01\x02";
    // A non-PCM tag with extra size 0 gives a record of 18.
    std::string empty_extra = format16(3);
    put16(empty_extra, 0);
    // 18 + 10 = 28 exceeds the 20-byte chunk, so the file is refused.
    std::string long_extra = format16(0x11);  // says 10 extra bytes, the chunk holds 2
    put16(long_extra, 10);
    long_extra += "\x01\x02";
    // Cutting the last 21 bytes removes 21 of the 200 data bytes, leaving 179.
    const std::string truncated = riff(fmt + chunk("data", pcm16(100)));
    // The "LIST" chunk's odd size 3 takes a pad byte. A 28-byte cut leaves only 8 of the 16 format
    // bytes. A RIFF size of 4 + fmt.size puts riff_end exactly where the data header starts. Size
    // 0xFFFFFFFF makes the search jump past both chunks.
    return {
        {"pcm_16_byte_format", riff(fmt + data), true, 200, 18},
        {"non_pcm_18_byte_format", riff(chunk("fmt ", empty_extra) + data), true, 200, 18},
        {"non_pcm_with_extra_bytes", riff(chunk("fmt ", extra_fmt) + data), true, 200, 20},
        {"pcm_with_a_longer_format_chunk", riff(chunk("fmt ", format16() + std::string(6, '\0')) + data), true, 200, 18},
        {"data_before_format", riff(data + fmt), true, 200, 18},
        {"other_chunks_with_odd_sizes_between", riff(chunk("LIST", "abc") + fmt + chunk("junk", "x") + data), true, 200, 18},
        {"data_longer_than_the_file_is_cut", riff(fmt + chunk("data", pcm16(50), 100000)), true, 100, 18},
        {"data_cut_short_by_the_end_of_the_file", truncated.substr(0, truncated.size() - 21), true, 179, 18},
        {"empty_data", riff(fmt + chunk("data", "")), true, 0, 18},
        {"not_riff", riff(fmt + data, -1, "RIFX"), false},
        {"not_wave", riff(fmt + data, -1, "RIFF", "AVI "), false},
        {"empty_file", "", false},
        {"only_a_riff_header", riff(""), false},
        {"no_format_chunk", riff(data), false},
        {"no_data_chunk", riff(fmt), false},
        {"format_chunk_under_16_bytes", riff(chunk("fmt ", format16().substr(0, 14)) + data), false},
        {"format_chunk_cut_by_the_end_of_the_file", riff(fmt).substr(0, 28), false},
        {"non_pcm_without_extra_size", riff(chunk("fmt ", format16(3)) + data), false},
        {"non_pcm_extra_bytes_beyond_the_format_chunk", riff(chunk("fmt ", long_extra) + data), false},
        {"data_outside_the_riff_chunk", riff(fmt + data, 4 + static_cast<std::int64_t>(fmt.size())), false},
        {"chunk_size_running_past_everything", riff(chunk("LIST", "ab", 0xFFFFFFFF) + fmt + data), false},
    };
}

class WaveAcceptanceTest : public sim::testing::HostTest, public ::testing::WithParamInterface<WaveCase> {};

TEST_P(WaveAcceptanceTest, ParsesAsTheRulesSay) {
    const WaveCase& c = GetParam();
    write_file("Sound/test.wav", c.bytes);
    WaveReader reader;
    // The backslash path names the Sound/test.wav just written.
    const std::int32_t status = OpenWave(reader, ".\\Sound\\test.wav");
    if (!c.accepted) {
        EXPECT_EQ(status, kStatusFailed);
        // A refused file leaves no reader behind, since OpenWave closes it on failure.
        EXPECT_FALSE(reader.is_open());
        return;
    }
    ASSERT_EQ(status, kStatusOk);
    EXPECT_EQ(reader.data_size, c.data_size);
    EXPECT_EQ(reader.format_record_size(), c.record_size);
    // The whole data reads, no more, and again after a rewind.
    std::vector<char> out(c.data_size + 10);
    std::uint32_t got = 0;
    EXPECT_EQ(ReadWave(reader, out.data(), static_cast<std::uint32_t>(out.size()), &got), kStatusOk);
    EXPECT_EQ(got, c.data_size);
    EXPECT_EQ(reader.data_remaining, 0u);
    EXPECT_EQ(RewindWave(reader), kStatusOk);
    // A rewind makes all the data readable again.
    EXPECT_EQ(reader.data_remaining, c.data_size);
    CloseWave(reader);
    EXPECT_FALSE(reader.is_open());
}

INSTANTIATE_TEST_SUITE_P(Files, WaveAcceptanceTest, ::testing::ValuesIn(wave_cases()),
                         [](const auto& param_info) { return param_info.param.name; });

using WaveReaderTest = sim::testing::HostTest;

TEST_F(WaveReaderTest, ReportsMissingFilesAndReadsFormatFieldsAndPieces) {
    WaveReader reader;
    // A missing file and a null path both fail without leaving a reader open.
    EXPECT_EQ(OpenWave(reader, "Sound/none.wav"), kStatusFailed);
    EXPECT_EQ(OpenWave(reader, static_cast<const char*>(nullptr)), kStatusFailed);
    std::string ext = format16(0x11, 2, 8000, 4);
    put16(ext, 2);
    ext += "\xAA\xBB";
    write_file("x.wav", riff(chunk("fmt ", ext) + chunk("data", "abcd")));
    ASSERT_EQ(OpenWave(reader, "x.wav"), kStatusOk);
    EXPECT_EQ(reader.format.format_tag, 0x11);
    EXPECT_EQ(reader.format.channels, 2);
    EXPECT_EQ(reader.format.samples_per_second, 8000u);
    EXPECT_EQ(reader.format.block_align, 1);
    EXPECT_EQ(reader.format.bits_per_sample, 4);
    // The bytes after the extra-size field are copied as they are.
    EXPECT_EQ(reader.extra, (std::vector<std::uint8_t>{0xAA, 0xBB}));
    // Reads come in the pieces asked for.
    char part[3] = {};
    std::uint32_t got = 0;
    EXPECT_EQ(ReadWave(reader, part, 3, &got), kStatusOk);
    EXPECT_EQ(std::string(part, 3), "abc");
    // Only 1 byte remains, so asking for 3 succeeds with got 1.
    EXPECT_EQ(ReadWave(reader, part, 3, &got), kStatusOk);
    EXPECT_EQ(got, 1u);
    EXPECT_EQ(part[0], 'd');
    CloseWave(reader);
}

// ---------------------------------------------------------------------------------------------------------
// Slots on the simulated mixer

class SoundEngineTest : public sim::testing::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        // Each load needs the device, so it must exist before any test runs.
        ASSERT_EQ(CreateSoundDevice(engine), kStatusOk);
        // 22050 samples of 16-bit mono: one second, 44100 bytes.
        write_file("Sound/one.wav", pcm_wav(22050));
        // It carries the RIFF and WAVE marks but no "fmt " chunk, so OpenWave refuses it.
        write_file("Sound/bad.wav", "RIFF....WAVEnothing here");
    }
    void TearDown() override {
        ReleaseSoundDevice(engine);
        // Releasing the device must free every slot buffer in the mixer.
        EXPECT_EQ(audio::buffer_count(), 0u);
        HostTest::TearDown();
    }
    // The mixer names each buffer after the path given at load, which the names table records.
    audio::BufferInfo info(int slot) {
        const std::string& name = names[static_cast<std::size_t>(slot)];
        for (const auto& b : audio::buffer_infos()) {
            if (b.name == name) return b;
        }
        ADD_FAILURE() << "no buffer for slot " << slot;
        return {};
    }
    void load(int slot, const std::string& path) {
        names[static_cast<std::size_t>(slot)] = path;
        LoadSlot(engine, slot, path.c_str());
    }
    // The buffer's bytes, as the mixer holds them.
    std::string contents(int slot) {
        // Locks the slot's whole byte count and copies only the first part.
        audio::Buffer* b = engine.SlotBuffer[static_cast<std::size_t>(slot)];
        void* p1 = nullptr;
        void* p2 = nullptr;
        std::uint32_t n1 = 0;
        std::uint32_t n2 = 0;
        const std::uint32_t bytes = engine.SlotBytes[static_cast<std::size_t>(slot)];
        if (audio::lock(b, 0, bytes, &p1, &n1, &p2, &n2) != audio::kOk) return "(lock failed)";
        std::string out(static_cast<const char*>(p1), n1);
        audio::unlock(b, p1, n1, p2, n2);
        return out;
    }

    SoundEngine engine;
    std::array<std::string, kSlotCount> names;
};

TEST_F(SoundEngineTest, LoadingFillsTheBufferWithTheSampleDataAndAReloadReplacesIt) {
    load(4, "./Sound/one.wav");
    ASSERT_NE(engine.SlotBuffer[4], nullptr);
    EXPECT_EQ(engine.SlotBytes[4], 44100u);
    EXPECT_EQ(contents(4), pcm16(22050));
    // FillSlotBuffer ends with a rewind, so the whole data is left to read.
    EXPECT_EQ(engine.SlotReader[4].data_remaining, 44100u);  // rewound for the next fill
    // A load that fails drops the old buffer and reader: the slot has nothing left.
    load(4, "./Sound/bad.wav");
    EXPECT_EQ(engine.SlotBuffer[4], nullptr);
    EXPECT_FALSE(engine.SlotReader[4].is_open());
    EXPECT_EQ(audio::buffer_count(), 0u);
    // A format the output cannot play fails at the buffer and keeps no reader either.
    std::string adpcm = format16(2);
    put16(adpcm, 0);
    write_file("Sound/adpcm.wav", riff(chunk("fmt ", adpcm) + chunk("data", pcm16(100))));
    load(4, "./Sound/adpcm.wav");
    EXPECT_EQ(engine.SlotBuffer[4], nullptr);
    EXPECT_FALSE(engine.SlotReader[4].is_open());
}

TEST_F(SoundEngineTest, PlayStopRewindAndPan) {
    load(1, "./Sound/one.wav");
    EXPECT_EQ(IsSlotPlaying(engine, 1), 0);
    EXPECT_EQ(PlaySlot(engine, 1, false), kStatusOk);
    EXPECT_EQ(IsSlotPlaying(engine, 1), 1);
    audio::advance(0.25);
    const std::uint32_t quarter = info(1).position;
    // Positions count bytes: 0.25 s of 44100 bytes per second is 11025.
    EXPECT_NEAR(quarter, 11025u, 4u);

    // A second play while playing changes only the looping flag.
    EXPECT_EQ(PlaySlot(engine, 1, true), kStatusOk);
    EXPECT_EQ(info(1).position, quarter);
    EXPECT_TRUE(info(1).looping);

    // Stop without rewind keeps the place; play continues from it.
    StopSlot(engine, 1, false);
    EXPECT_EQ(IsSlotPlaying(engine, 1), 0);
    EXPECT_EQ(info(1).position, quarter);
    PlaySlot(engine, 1, false);
    audio::advance(0.25);
    // 11025 + 11025 = 22050.
    EXPECT_NEAR(info(1).position, 22050u, 8u);

    // Stop with rewind goes back to the start; play starts from there.
    StopSlot(engine, 1, true);
    EXPECT_EQ(info(1).position, 0u);
    PlaySlot(engine, 1, false);
    audio::advance(0.1);
    // 0.1 s gives 4410 bytes.
    EXPECT_NEAR(info(1).position, 4410u, 4u);

    // A single pass ends by itself.
    audio::advance(1.0);
    EXPECT_EQ(IsSlotPlaying(engine, 1), 0);

    SetSlotPan(engine, 1, 5000);
    EXPECT_EQ(info(1).pan, 5000);
    SetSlotPan(engine, 1, 12000);  // refused: the pan stays
    EXPECT_EQ(info(1).pan, 5000);
}

TEST_F(SoundEngineTest, ALostBufferIsRestoredAndFilledBeforeItPlays) {
    load(2, "./Sound/one.wav");
    // With false the buffers are lost but can be restored.
    audio::lose_buffers(false);
    EXPECT_TRUE(info(2).lost);
    EXPECT_EQ(PlaySlot(engine, 2, true), kStatusOk);
    EXPECT_FALSE(info(2).lost);
    EXPECT_EQ(IsSlotPlaying(engine, 2), 1);
    StopSlot(engine, 2, true);
    // The refill after the restore has written the samples again.
    EXPECT_EQ(contents(2), pcm16(22050));
}

TEST_F(SoundEngineTest, RestoreGivesUpAfterBoundedRetriesWhileTheDeviceStaysAway) {
    load(2, "./Sound/one.wav");
    // With true the device stays away, so every restore fails.
    audio::lose_buffers(true);
    const std::uint64_t slept = platform::slept_ms_total();
    EXPECT_NE(PlaySlot(engine, 2, false), kStatusOk);
    EXPECT_EQ(IsSlotPlaying(engine, 2), 0);
    // Every one of the 10 passes sleeps its 10 ms: 100 ms in all.
    EXPECT_EQ(platform::slept_ms_total() - slept, kRestorePasses * kRestoreSleepMs);
    // Once the device is back, the next play restores and fills it.
    audio::lose_buffers(false);
    EXPECT_EQ(PlaySlot(engine, 2, false), kStatusOk);
    EXPECT_EQ(IsSlotPlaying(engine, 2), 1);
}

TEST_F(SoundEngineTest, SlotsOutsideTheTableAndSlotsWithoutBuffersDoNothing) {
    // Slots below 0 and from 100 up fail valid_slot before any array index.
    for (int slot : {-1, 100, 1000, -2147483647}) {
        LoadSlot(engine, slot, "./Sound/one.wav");
        EXPECT_EQ(CreateSlotBuffer(engine, slot, "./Sound/one.wav"), kStatusFailed);
        EXPECT_EQ(FillSlotBuffer(engine, slot), kStatusFailed);
        EXPECT_EQ(PlaySlot(engine, slot, true), kStatusFailed);
        EXPECT_EQ(RestoreSlot(engine, slot), kStatusFailed);
        EXPECT_EQ(IsSlotPlaying(engine, slot), 0);
        StopSlot(engine, slot, true);
        SetSlotPan(engine, slot, 0);
        ReleaseSlot(engine, slot);
    }
    EXPECT_EQ(audio::buffer_count(), 0u);
    // Slot 9 exists but has no buffer.
    EXPECT_EQ(PlaySlot(engine, 9, false), kStatusFailed);
    EXPECT_EQ(FillSlotBuffer(engine, 9), kStatusFailed);
    StopSlot(engine, 9, true);
    SetSlotPan(engine, 9, 100);
    EXPECT_EQ(IsSlotPlaying(engine, 9), 0);
}

TEST_F(SoundEngineTest, WithoutADeviceNothingLoads) {
    // A SoundEngine never given CreateSoundDevice has a null device.
    SoundEngine silent;
    // CreateSlotBuffer returns at the device check before opening the file, so no reader stays
    // open.
    LoadSlot(silent, 0, "./Sound/one.wav");
    EXPECT_EQ(silent.SlotBuffer[0], nullptr);
    EXPECT_FALSE(silent.SlotReader[0].is_open());
    EXPECT_EQ(PlaySlot(silent, 0, false), kStatusFailed);
    // Releasing an engine with nothing in it does nothing.
    ReleaseSoundDevice(silent);
}

TEST_F(SoundEngineTest, ReleasingTheDeviceReleasesEverySlot) {
    load(0, "./Sound/one.wav");
    load(99, "./Sound/one.wav");
    EXPECT_EQ(audio::buffer_count(), 2u);
    // Releasing one slot frees its buffer and closes its reader, and leaves slot 99 alone.
    ReleaseSlot(engine, 0);
    EXPECT_EQ(audio::buffer_count(), 1u);
    EXPECT_FALSE(engine.SlotReader[0].is_open());
    ReleaseSoundDevice(engine);
    EXPECT_EQ(audio::buffer_count(), 0u);
    EXPECT_EQ(engine.SlotSoundDevice, nullptr);
    EXPECT_FALSE(engine.SlotReader[99].is_open());
}

}  // namespace
}  // namespace lvarsound
