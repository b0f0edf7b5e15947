// The sound layer: the WAV reader's chunk rules and its bounds, the operations on loaded and null
// buffers, and the module's 29 sounds at connect and disconnect.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "qz730sys/sound/sound.h"
#include "qz730sys/sound/sounds.h"
#include "qz730sys/sound/wav_reader.h"
#include "sim/testing/fixture.h"

namespace qz730 {
namespace {

namespace audio = platform::audio;

// ---- WAV images made to measure

std::string le32(std::uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
    return s;
}

// The 16-bit form of le32: low byte first, so le16(1) is the bytes 01 00.
std::string le16(std::uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

// The length field counts only the body and leaves out the pad byte: chunk("junk", "abc") is 4 + 4
// + 3 + 1 = 12 bytes, and its length says 3. This is the padding the reader must step over.
std::string chunk(const std::string& id, const std::string& body) {
    std::string c = id + le32(static_cast<std::uint32_t>(body.size())) + body;
    if (body.size() % 2 == 1) c.push_back('\0');
    return c;
}

// A 16-byte PCM format body (tag 1). Block align is channels x bits / 8 and the byte rate is rate
// x align: the default mono 16-bit at 22050 Hz gives align 2 and 44100 bytes a second.
std::string fmt_body(std::uint16_t channels = 1, std::uint16_t bits = 16, std::uint32_t rate = 22050) {
    const auto align = static_cast<std::uint16_t>(channels * bits / 8);
    return le16(1) + le16(channels) + le32(rate) + le32(rate * align) + le16(align) + le16(bits);
}

// The RIFF length counts "WAVE" and every chunk, so it always equals the image size minus 8.
std::string riff(const std::string& chunks) { return "RIFF" + le32(static_cast<std::uint32_t>(4 + chunks.size())) + "WAVE" + chunks; }

// The 0x10 fill lets ChunkRules check that wav.data points at sample bytes and not at the chunk
// header.
std::string samples(std::size_t bytes, char fill = 0x10) { return std::string(bytes, fill); }

// The reader sees exactly the image's bytes, so that a read past them shows under AddressSanitizer.
struct Image {
    // An empty image still gets a one-byte allocation, but size stays 0, so the reader is never
    // shown that byte.
    explicit Image(const std::string& bytes) : size(bytes.size()), data(new std::uint8_t[bytes.size() + (bytes.empty() ? 1 : 0)]) {
        std::memcpy(data.get(), bytes.data(), bytes.size());
    }
    // The reader is given the recorded size, not the allocation size.
    bool read(WavImage* out) const { return wav_read(data.get(), size, out); }
    std::size_t size;
    std::unique_ptr<std::uint8_t[]> data;
};

TEST(WavReader, ChunkRules) {
    struct Case {
        const char* what;
        std::string image;
        bool loads;
        std::uint32_t data_bytes;
    };
    const std::string good_fmt = chunk("fmt ", fmt_body());
    const std::string data = chunk("data", samples(100));
    // For the RIFF-end case the new length is 86, so the walk ends at 8 + 86 = 94. The data header
    // sits at 12 + 24 = 36, which is before 94, so the chunk is walked, and its 100 bytes end at
    // 144, inside the 144-byte image. The 12-byte format case fails at the reader's 14-byte
    // minimum, before the data chunk is looked at.
    const Case cases[] = {
        {"fmt then data", riff(good_fmt + data), true, 100},
        {"data before fmt", riff(data + good_fmt), true, 100},
        {"other chunks skipped", riff(chunk("LIST", "INFOabcd") + good_fmt + chunk("fact", le32(50)) + data), true, 100},
        {"an odd chunk is followed by a pad byte", riff(chunk("junk", "abc") + good_fmt + chunk("data", samples(7))), true, 7},
        {"a 14-byte format chunk is enough", riff(chunk("fmt ", fmt_body().substr(0, 14)) + data), true, 100},
        {"the first data chunk counts", riff(good_fmt + data + chunk("data", samples(8))), true, 100},
        // The walk stops at the RIFF end, but a chunk it starts before that end is taken whole while the
        // image holds it.
        {"data starting before the RIFF end and running past it", riff(good_fmt + data).replace(4, 4, le32(4 + 24 + 8 + 50)), true, 100},
        {"a format chunk of 12 bytes fails even before good data", riff(chunk("fmt ", fmt_body().substr(0, 12)) + data), false, 0},
        {"no data chunk", riff(good_fmt), false, 0},
        {"no format chunk", riff(data), false, 0},
        {"not RIFF", "RIFX" + riff(good_fmt + data).substr(4), false, 0},
        {"not WAVE", riff(good_fmt + data).replace(8, 4, "AVI "), false, 0},
        {"shorter than a RIFF header", "RIFF" + le32(4) + "WAV", false, 0},
        {"empty", "", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Image image(c.image);
        WavImage wav;
        EXPECT_EQ(image.read(&wav), c.loads);
        // The reader clears `out` before any check, so a failed read leaves data null.
        if (!c.loads) {
            EXPECT_EQ(wav.data, nullptr);
            continue;
        }
        EXPECT_EQ(wav.data_bytes, c.data_bytes);
        // Every loading case keeps the default format. That includes the 14-byte chunk, whose 16
        // bits are worked out as 2 x 8 / 1.
        EXPECT_EQ(wav_format(wav).samples_per_second, 22050u);
        EXPECT_EQ(wav_format(wav).bits_per_sample, 16u);
        // The first four bytes behind wav.data must be the 0x10 fill.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(wav.data), 4), std::string(4, 0x10));
    }
}

TEST(WavReader, NeverReadsPastTheImage) {
    const std::string fmt = chunk("fmt ", fmt_body());
    const std::string whole = riff(fmt + chunk("data", samples(100)));
    struct Case {
        const char* what;
        std::string image;
    };
    // A RIFF length of 0xFFFFFFF0 puts the end far past the 144-byte image, so the reader rejects
    // the image before walking any chunk.
    std::string lying_riff = whole;
    lying_riff.replace(4, 4, le32(0xFFFFFFF0u));
    // The header claims 5000 bytes but only 100 follow, so the check on the chunk's end fails: 36
    // + 8 + 5000 is more than 144.
    std::string long_data = riff(fmt + "data" + le32(5000) + samples(100));
    // A "junk" chunk whose length is 0xFFFFFFFF. The reader adds lengths in 64 bits, so 12 + 8 +
    // 0xFFFFFFFF does not wrap and is larger than the image.
    std::string huge_chunk = riff(chunk("junk", "") .substr(0, 4) + le32(0xFFFFFFFFu) + fmt + chunk("data", samples(10)));
    // The image is 12 + 24 + 3 = 39 bytes. At offset 36 an 8-byte chunk header would end at 44,
    // which is past 39.
    std::string header_cut = riff(fmt + "dat");
    const Case cases[] = {
        {"RIFF length larger than the file", lying_riff},
        {"truncated in the middle of the data", whole.substr(0, whole.size() - 30)},
        {"data chunk longer than what remains", long_data},
        {"chunk length near 4 GiB", huge_chunk},
        {"chunk header cut short", header_cut},
        {"truncated inside the format chunk", whole.substr(0, 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WavImage wav;
        EXPECT_FALSE(Image(c.image).read(&wav));
        // Each failure must leave `out` cleared, format pointer included.
        EXPECT_EQ(wav.format, nullptr);
    }
}

TEST(WavReader, FourteenByteFormatWorksOutTheSampleSize) {
    WavImage wav;
    // A stereo 8-bit format cut to 14 bytes: align 2 x 8 / 8 = 2 is kept, and the reader gets the
    // bits back as 2 x 8 / 2 = 8.
    const std::string fmt = fmt_body(2, 8, 11025).substr(0, 14);
    const Image image(riff(chunk("fmt ", fmt) + chunk("data", samples(10))));
    ASSERT_TRUE(image.read(&wav));
    const audio::WaveFormat f = wav_format(wav);
    EXPECT_EQ(f.channels, 2u);
    EXPECT_EQ(f.block_align, 2u);
    EXPECT_EQ(f.bits_per_sample, 8u);
}

// ---- the sound layer against the simulated sound output, in a fresh working folder

class SoundLayerTest : public sim::testing::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        // The simulated backend is chosen before the device is created, so every buffer the test
        // makes is one that buffer_infos can see.
        audio::select_backend(audio::Backend::Simulated);
        sound_device_create(0);
    }
    void TearDown() override {
        sound_device_release();
        // This fails if any buffer is still there after the device is released, so each test
        // releases what it loads.
        EXPECT_EQ(audio::buffer_count(), 0u);
        HostTest::TearDown();
    }
    // One second of 16-bit mono at 8000 Hz.
    SoundBuffer load_tone(const std::string& name = "Sound\\tone.wav") {
        // 16000 sample bytes of 16-bit mono at 8000 Hz are 8000 frames, one second. The file is
        // written at the native form of the name, and the name is then passed to sound_load as
        // given.
        write_file(platform::native_path(name), riff(chunk("fmt ", fmt_body(1, 16, 8000)) + chunk("data", samples(16000))));
        return sound_load(name.c_str());
    }
    static audio::BufferInfo info() {
        const auto all = audio::buffer_infos();
        // This is the last buffer created, or an empty record when there are none. The tests that
        // use it have loaded a single buffer.
        return all.empty() ? audio::BufferInfo{} : all.back();
    }
};

TEST_F(SoundLayerTest, LoadsFromABackslashPathAndLogsByFileName) {
    SoundBuffer tone = load_tone(".\\Sound\\qz730\\tone.wav");
    ASSERT_NE(tone, nullptr);
    EXPECT_EQ(info().length, 16000u);
    EXPECT_EQ(info().name, ".\\Sound\\qz730\\tone.wav");
    sound_play(tone, 0);
    bool logged = false;
    // The log detail gives the path with forward slashes and without the leading ".\", while the
    // buffer keeps the name exactly as it was passed.
    for (const auto& line : host->log().lines()) logged |= line.find("\"sound_play\",\"detail\":\"Sound/qz730/tone.wav\"") != std::string::npos;
    EXPECT_TRUE(logged);
    sound_release(tone);
}

TEST_F(SoundLayerTest, BadFilesGiveNull) {
    // These cases are rejected: a format chunk below the 14-byte minimum, a RIFF that is not WAVE,
    // format tag 7 in place of PCM's 1, and a data chunk of zero bytes. To them the loop adds a
    // missing file, a folder and an empty path.
    write_file("Sound/short_fmt.wav", riff(chunk("fmt ", fmt_body().substr(0, 12)) + chunk("data", samples(10))));
    write_file("Sound/not_wave.wav", "RIFF" + le32(4) + "AVI ");
    write_file("Sound/ulaw.wav", riff(chunk("fmt ", le16(7) + fmt_body().substr(2)) + chunk("data", samples(10))));
    write_file("Sound/empty_data.wav", riff(chunk("fmt ", fmt_body()) + chunk("data", "")));
    for (const char* path : {".\\Sound\\missing.wav", ".\\Sound\\short_fmt.wav", ".\\Sound\\not_wave.wav", ".\\Sound\\ulaw.wav",
                             ".\\Sound\\empty_data.wav", ".\\Sound", ""}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(sound_load(path), nullptr);
    }
    EXPECT_EQ(sound_load(nullptr), nullptr);
    // No rejected load may leave a buffer behind.
    EXPECT_EQ(audio::buffer_count(), 0u);
}

TEST_F(SoundLayerTest, NoDeviceLoadsNothing) {
    sound_device_release();
    EXPECT_EQ(load_tone(), nullptr);
    // The device is created again so that TearDown's release has a device to release.
    sound_device_create(0);
}

TEST_F(SoundLayerTest, VolumeIsClamped) {
    SoundBuffer tone = load_tone();
    ASSERT_NE(tone, nullptr);
    // Each pair is (asked, set): anything above 0 becomes 0, anything below -10000 becomes -10000,
    // and values in between are kept.
    const std::pair<std::int32_t, std::int32_t> cases[] = {{300, 0}, {-20000, -10000}, {-500, -500}, {-50000, -10000}, {0, 0}};
    for (auto [asked, set] : cases) {
        sound_set_volume(tone, asked);
        EXPECT_EQ(info().volume, set) << "asked " << asked;
    }
    sound_release(tone);
}

TEST_F(SoundLayerTest, EveryOperationOnANullBufferDoesNothing) {
    SoundBuffer none = nullptr;
    sound_play(none, 1);
    sound_stop(none);
    sound_set_position(none, 100);
    sound_set_volume(none, -100);
    sound_release(none);
    EXPECT_EQ(sound_get_position(none), -1);
    EXPECT_EQ(sound_is_playing(none), 0);
    EXPECT_EQ(audio::buffer_count(), 0u);
}

// The tone plays at 8000 frames x 2 bytes = 16000 bytes a second, so 250 ms reach 4000. Stopping
// keeps that position, and 100 ms more of play adds 1600, giving 5600.
TEST_F(SoundLayerTest, PositionAfterStopAndPlay) {
    SoundBuffer tone = load_tone();
    ASSERT_NE(tone, nullptr);
    sound_play(tone, 0);
    host->run_ms(250);
    EXPECT_EQ(sound_is_playing(tone), 1);
    EXPECT_EQ(sound_get_position(tone), 4000);  // 2000 frames of two bytes
    sound_stop(tone);
    host->run_ms(500);
    EXPECT_EQ(sound_is_playing(tone), 0);
    EXPECT_EQ(sound_get_position(tone), 4000);
    sound_play(tone, 0);
    host->run_ms(100);
    EXPECT_EQ(sound_get_position(tone), 5600);
    sound_set_position(tone, 0);
    EXPECT_EQ(sound_get_position(tone), 0);
    // Played once to the end, it stops.
    host->run_ms(1000);
    EXPECT_EQ(sound_is_playing(tone), 0);
    sound_release(tone);
}

TEST_F(SoundLayerTest, PlayingALoopingBufferAgainDoesNotRestartIt) {
    SoundBuffer tone = load_tone();
    ASSERT_NE(tone, nullptr);
    sound_play(tone, 1);
    host->run_ms(1300);
    EXPECT_EQ(sound_get_position(tone), 4800);  // round once and 0.3 s on
    // Playing a looping buffer that is already playing keeps its position. 100 ms later it is at
    // 4800 + 1600 = 6400.
    sound_play(tone, 1);
    EXPECT_EQ(sound_get_position(tone), 4800);
    host->run_ms(100);
    EXPECT_EQ(sound_get_position(tone), 6400);
    EXPECT_EQ(sound_is_playing(tone), 1);
    sound_release(tone);
}

TEST_F(SoundLayerTest, RecordingOfARunHoldsTheClickWhereItPlays) {
    // The recording starts before the first second is run. The click is played only after that
    // second, so it sounds from 1000 ms on.
    ASSERT_TRUE(run_script("make-wav Sound/qz730/click2.wav 50\n"
                           "record run.wav\n"
                           "run 1 s\n").empty());
    SoundBuffer click = sound_load(".\\Sound\\qz730\\click2.wav");
    ASSERT_NE(click, nullptr);
    EXPECT_TRUE(run_script("expect unheard click2\n").empty());
    sound_play(click, 0);
    // The first seven expectations hold. The five after the marker must each fail, and the script
    // goes on after a failure, so exactly five failures come back.
    const auto failures = run_script("expect sound click2 playing\n"
                                     "run 1 s\n"
                                     "expect heard click2\n"
                                     "expect sound Sound/qz730/click2.wav stopped\n"
                                     "expect audio silent 0 1 s\n"
                                     "expect audio sound 1000 1050 ms\n"
                                     "expect audio silent 1051 2000 ms\n"
                                     // each of these must fail
                                     "expect audio sound 0 1 s\n"
                                     "expect audio silent 0.9 1.1 s\n"
                                     "expect audio silent 1 3 s\n"
                                     "expect sound click2 playing\n"
                                     "expect unheard click2\n"
                                     "record stop\n");
    ASSERT_EQ(failures.size(), 5u);
    // The third failure is the check that 1 to 3 s are silent. That span holds the click.
    EXPECT_NE(failures[2].message.find("does not hold"), std::string::npos) << failures[2].message;
    // Two seconds of 16-bit stereo at 22050 Hz after the header.
    EXPECT_EQ(std::filesystem::file_size(workdir / "run.wav"), 44u + 4u * 44100u);
    sound_release(click);
}

TEST_F(SoundLayerTest, AudioCommandsSayWhatIsWrong) {
    // None of these lines is a failed expectation; each is a malformed or impossible command, and
    // each must throw instead. They are: checking audio with no recording running, stopping a
    // recording that was never started, recording into a folder that does not exist, the unknown
    // words "loud" and "humming", and make-wav with 0.
    for (const char* line : {"expect audio sound 0 1 s", "record stop", "record /nonexistent-folder/x.wav",
                             "expect audio loud 0 1 s", "make-wav x.wav 0", "expect sound click2 humming"}) {
        SCOPED_TRACE(line);
        EXPECT_THROW(run_script(line), sim::ScenarioError);
    }
}

// ---- the module's sounds

class ModuleSoundsTest : public sim::testing::HostTest {};

TEST_F(ModuleSoundsTest, ConnectLoadsTheSoundsFoundAndTheLastDisconnectReleasesThem) {
    // Only three of the 29 sound files exist. The other 26 load as null and create no buffer.
    const std::string wav = riff(chunk("fmt ", fmt_body(1, 8, 11025)) + chunk("data", samples(1000, static_cast<char>(0x80))));
    for (const char* path : {kSoundPaths[kSoundClick2], kSoundPaths[kSoundCallout2500], kSoundPaths[kSoundWipers3]}) {
        // native_path puts each file where the module's backslash path leads.
        write_file(platform::native_path(path), wav);
    }
    load("qz730sys");
    auto& captain = host->install_gauge("qz730sys", "hsi", "1");
    auto& first_officer = host->install_gauge("qz730sys", "hsi", "2");
    const auto loaded = audio::buffer_infos();
    ASSERT_EQ(loaded.size(), 3u);
    // In table order, by their paths as written.
    EXPECT_EQ(loaded[0].name, kSoundPaths[kSoundClick2]);
    EXPECT_EQ(loaded[1].name, kSoundPaths[kSoundCallout2500]);
    EXPECT_EQ(loaded[2].name, kSoundPaths[kSoundWipers3]);
    EXPECT_EQ(loaded[0].volume, 0);
    // Wipers3 is turned down to the wiper volume, while click2 stays at full volume.
    EXPECT_EQ(loaded[2].volume, kWiperVolume);

    host->remove_gauge(first_officer);
    // Removing one of the two hsi instances must leave the sounds loaded. Only removing the last
    // one releases them.
    EXPECT_EQ(audio::buffer_count(), 3u) << "one hsi is still connected";
    host->remove_gauge(captain);
    EXPECT_EQ(audio::buffer_count(), 0u);
}

}  // namespace
}  // namespace qz730
