/*
 * Loads each slot's WAV file into one whole-file audio buffer and plays it on a shared device.
 * OpenWave checks the RIFF and WAVE marks, finds the "fmt " and "data" chunks with find_chunk and
 * records the format and where the samples lie; ReadWave and RewindWave then walk that data
 * through data_remaining. CreateSoundDevice must succeed before any slot can load.
 * CreateSlotBuffer sizes a buffer from the reader, FillSlotBuffer copies the samples in, and
 * LoadSlot runs both. The reader stays open, so PlaySlot can restore a lost buffer and refill it
 * before playing; ReleaseSlot and ReleaseSoundDevice close the readers and free the buffers.
 */
#include "lvarsound/sound_engine.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <sys/types.h>

#include "platform/platform.h"

namespace lvarsound {

namespace audio = platform::audio;

namespace {

// The window class that find_window looks up for the host window.
constexpr const char* kHostWindowClass = "FS98MAIN";

// Every index into the 100-entry slot arrays goes through this: negative slots and slots from 100
// up are refused.
bool valid_slot(int slot) { return slot >= 0 && slot < kSlotCount; }

// Little-endian: bytes 0x10 0x00 give 16.
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
// Little-endian: bytes 01 02 00 00 give 0x0201, which is 513.
std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Offsets above INT64_MAX are refused instead of being cast to a negative signed 64-bit offset.
bool seek_to(std::FILE* file, std::uint64_t offset) {
    if (offset > static_cast<std::uint64_t>(INT64_MAX)) return false;
    return ::fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

// A short read, such as one that hits the end of the file, counts as failure.
bool read_at(std::FILE* file, std::uint64_t offset, void* out, std::size_t bytes) {
    return seek_to(file, offset) && std::fread(out, 1, bytes, file) == bytes;
}

struct Chunk {
    std::uint32_t size = 0;
    std::uint64_t offset = 0;  // first byte after the chunk header
};

// Finds a chunk by id among the chunks from `pos` on whose headers start before `end` (the end of the
// parent chunk) and lie inside the file. Chunks are padded to an even size.
bool find_chunk(std::FILE* file, std::uint64_t pos, std::uint64_t end, std::uint64_t file_size, const char* id,
                Chunk* out) {
    // pos is 64-bit, so adding a 32-bit size never wraps; the header must fit both inside the
    // parent chunk and inside the file.
    while (pos + 8 <= end && pos + 8 <= file_size) {
        std::uint8_t header[8];
        if (!read_at(file, pos, header, sizeof header)) return false;
        const std::uint32_t size = le32(header + 4);
        // The id is compared as four raw bytes, so "fmt " must include its space.
        if (std::memcmp(header, id, 4) == 0) {
            *out = Chunk{size, pos + 8};
            return true;
        }
        // Odd sizes take one pad byte: a 3-byte chunk at pos moves on to pos + 12. A size of
        // 0xFFFFFFFF jumps past the file and ends the search.
        pos += 8 + static_cast<std::uint64_t>(size) + (size & 1u);
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// WAV files

void CloseWave(WaveReader& reader) {
    // Resetting to a default WaveReader also clears extra, the sizes and data_remaining.
    if (reader.file != nullptr) std::fclose(reader.file);
    reader = WaveReader{};
}

// The reader owns the file from here: each failure path closes it through fail.
std::int32_t OpenWave(WaveReader& reader, std::FILE* file) {
    // Any file the reader held before is closed first, so reusing a reader leaks nothing.
    CloseWave(reader);
    if (file == nullptr) return kStatusFailed;
    reader.file = file;
    auto fail = [&reader] {
        CloseWave(reader);
        return kStatusFailed;
    };

    // The file's size comes from seeking to its end and reading the position.
    if (::fseeko(file, 0, SEEK_END) != 0) return fail();
    const off_t end_of_file = ::ftello(file);
    if (end_of_file < 0) return fail();
    const auto file_size = static_cast<std::uint64_t>(end_of_file);

    std::uint8_t riff[12];
    if (!read_at(file, 0, riff, sizeof riff)) return fail();
    if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) return fail();
    reader.riff_size = le32(riff + 4);
    // A stated RIFF size of 36 bounds the chunk search at byte 44; find_chunk also stops at the
    // file's end, so an overstated size does no harm.
    const std::uint64_t riff_end = 8 + reader.riff_size;

    Chunk fmt;
    // Both searches start at byte 12, so "data" may come before "fmt "; the format needs at least
    // 16 bytes.
    if (!find_chunk(file, 12, riff_end, file_size, "fmt ", &fmt) || fmt.size < 16) return fail();
    std::uint8_t f[16];
    if (!read_at(file, fmt.offset, f, sizeof f)) return fail();
    reader.format.format_tag = le16(f);
    reader.format.channels = le16(f + 2);
    reader.format.samples_per_second = le32(f + 4);
    reader.format.average_bytes_per_second = le32(f + 8);
    reader.format.block_align = le16(f + 12);
    reader.format.bits_per_sample = le16(f + 14);
    // PCM (tag 1) uses just the 16 bytes, and anything further in a longer chunk is ignored.
    if (reader.format.format_tag != 1) {
        // Other formats carry an extra-size field and that many bytes, all inside the "fmt " chunk.
        std::uint8_t n[2];
        if (fmt.size < 18 || !read_at(file, fmt.offset + 16, n, sizeof n)) return fail();
        const std::uint16_t extra = le16(n);
        // A 20-byte chunk with extra size 2 passes, since 18 + 2 = 20; extra size 10 needs 28 and
        // fails.
        if (18u + extra > fmt.size) return fail();
        reader.extra.resize(extra);
        if (extra > 0 && !read_at(file, fmt.offset + 18, reader.extra.data(), extra)) return fail();
    }

    Chunk data;
    if (!find_chunk(file, 12, riff_end, file_size, "data", &data)) return fail();
    reader.data_offset = data.offset;
    // The data chunk's size is believed only as far as the file holds it.
    const std::uint64_t held = file_size > data.offset ? file_size - data.offset : 0;
    // The minimum is at most data.size, which is 32-bit, so the cast keeps the value.
    reader.data_size = static_cast<std::uint32_t>(std::min<std::uint64_t>(data.size, held));
    // Rewinding sets data_remaining to the full size and tests the seek; its status is OpenWave's
    // result.
    return RewindWave(reader);
}

// Closing first means a null path also leaves the reader empty; a null from open_regular_file
// fails in the FILE overload.
std::int32_t OpenWave(WaveReader& reader, const char* path) {
    CloseWave(reader);
    if (path == nullptr) return kStatusFailed;
    return OpenWave(reader, platform::open_regular_file(path));
}

std::int32_t ReadWave(WaveReader& reader, void* out, std::uint32_t bytes, std::uint32_t* got) {
    if (got != nullptr) *got = 0;
    // A null out is allowed only for a zero-byte read.
    if (reader.file == nullptr || (out == nullptr && bytes > 0)) return kStatusFailed;
    // Requests are clipped to what remains, so a read past the end succeeds with the shorter
    // count, and one with nothing left returns kStatusOk and 0.
    const std::uint32_t wanted = std::min(bytes, reader.data_remaining);
    if (wanted == 0) return kStatusOk;
    // The position is worked out from the bytes consumed: data_size 4 with 1 remaining reads at
    // data_offset + 3. Seeking on every read keeps other file moves from mattering.
    const std::uint64_t at = reader.data_offset + (reader.data_size - reader.data_remaining);
    const std::size_t n = seek_to(reader.file, at) ? std::fread(out, 1, wanted, reader.file) : 0;
    // A short read still advances by what it got, then reports failure.
    reader.data_remaining -= static_cast<std::uint32_t>(n);
    if (got != nullptr) *got = static_cast<std::uint32_t>(n);
    return n == wanted ? kStatusOk : kStatusFailed;
}

std::int32_t RewindWave(WaveReader& reader) {
    if (reader.file == nullptr || !seek_to(reader.file, reader.data_offset)) return kStatusFailed;
    reader.data_remaining = reader.data_size;
    return kStatusOk;
}

// ---------------------------------------------------------------------------------------------------------
// Device and slots

std::int32_t CreateSoundDevice(SoundEngine& engine) {
    // A second call keeps the existing device.
    if (engine.SlotSoundDevice != nullptr) return kStatusOk;
    audio::Device* device = audio::create_device();
    if (device == nullptr) return kStatusFailed;
    // Without the host window there is no device to speak of: carry on silently without one.
    platform::Window* window = platform::find_window(kHostWindowClass);
    // A missing host window gives kStatusFailed, and the new device is released below.
    const std::int32_t status = window != nullptr
                                    ? audio::set_cooperative_level(device, window, audio::kCooperativeNormal)
                                    : kStatusFailed;
    if (status != audio::kOk) {
        audio::release_device(device);
        return status;
    }
    // The device is stored only once its cooperative level is set.
    engine.SlotSoundDevice = device;
    return kStatusOk;
}

void ReleaseSoundDevice(SoundEngine& engine) {
    // Slots go before the device, because their buffers were made from it.
    for (int slot = 0; slot < kSlotCount; ++slot) ReleaseSlot(engine, slot);
    if (engine.SlotSoundDevice != nullptr) audio::release_device(engine.SlotSoundDevice);
    engine.SlotSoundDevice = nullptr;
}

// On a slot with nothing loaded each step does nothing: CloseWave only resets, and the buffer is
// null.
void ReleaseSlot(SoundEngine& engine, int slot) {
    if (!valid_slot(slot)) return;
    const auto i = static_cast<std::size_t>(slot);
    CloseWave(engine.SlotReader[i]);
    if (engine.SlotBuffer[i] != nullptr) audio::release(engine.SlotBuffer[i]);
    engine.SlotBuffer[i] = nullptr;
    engine.SlotBytes[i] = 0;
}

std::int32_t CreateSlotBuffer(SoundEngine& engine, int slot, const char* path) {
    if (!valid_slot(slot)) return kStatusFailed;
    const auto i = static_cast<std::size_t>(slot);
    // The old buffer and reader go first, so a failed load leaves the slot empty rather than
    // holding the old sound.
    ReleaseSlot(engine, slot);
    if (engine.SlotSoundDevice == nullptr) return kStatusFailed;
    WaveReader& reader = engine.SlotReader[i];
    if (OpenWave(reader, path) != kStatusOk) return kStatusFailed;
    audio::Buffer* buffer =
        audio::create_buffer(engine.SlotSoundDevice, reader.format, reader.data_size, kSlotBufferFlags, path);
    if (buffer == nullptr) {
        // Without a buffer the reader is closed too, so a slot never keeps a reader on its own.
        CloseWave(reader);
        return kStatusFailed;
    }
    engine.SlotBuffer[i] = buffer;
    engine.SlotBytes[i] = reader.data_size;
    return kStatusOk;
}

std::int32_t FillSlotBuffer(SoundEngine& engine, int slot) {
    if (!valid_slot(slot)) return kStatusFailed;
    const auto i = static_cast<std::size_t>(slot);
    audio::Buffer* buffer = engine.SlotBuffer[i];
    WaveReader& reader = engine.SlotReader[i];
    if (buffer == nullptr || !reader.is_open()) return kStatusFailed;
    // Filling always starts from the first sample byte.
    if (RewindWave(reader) != kStatusOk) return kStatusFailed;

    void* part1 = nullptr;
    void* part2 = nullptr;
    std::uint32_t bytes1 = 0;
    std::uint32_t bytes2 = 0;
    // The whole SlotBytes range is locked; the audio layer may hand it back in two parts.
    std::int32_t status = audio::lock(buffer, 0, engine.SlotBytes[i], &part1, &bytes1, &part2, &bytes2);
    if (status != audio::kOk) return status;
    // The sample data goes straight into the locked buffer; what the file no longer holds stays silent.
    for (auto [part, bytes] : {std::pair{part1, bytes1}, std::pair{part2, bytes2}}) {
        if (part == nullptr || bytes == 0) continue;
        std::uint32_t got = 0;
        // If the file now holds less, got falls short: the rest of that part is zeroed and the
        // fill reports failure, but the buffer is still unlocked.
        if (ReadWave(reader, part, bytes, &got) != kStatusOk || got < bytes) {
            std::memset(static_cast<std::uint8_t*>(part) + got, 0, bytes - got);
            status = kStatusFailed;
        }
    }
    const std::int32_t unlocked = audio::unlock(buffer, part1, bytes1, part2, bytes2);
    // Rewound for the next fill; this status is ignored.
    RewindWave(reader);
    // A read failure takes precedence over the unlock's status.
    return status != audio::kOk ? status : unlocked;
}

void LoadSlot(SoundEngine& engine, int slot, const char* path) {
    // The fill's status is dropped; a failed fill still leaves the slot loaded.
    if (CreateSlotBuffer(engine, slot, path) == kStatusOk) FillSlotBuffer(engine, slot);
}

std::int32_t RestoreSlot(SoundEngine& engine, int slot) {
    if (!valid_slot(slot)) return kStatusFailed;
    audio::Buffer* buffer = engine.SlotBuffer[static_cast<std::size_t>(slot)];
    if (buffer == nullptr) return kStatusFailed;
    std::uint32_t status = 0;
    const std::int32_t got = audio::get_status(buffer, &status);
    if (got != audio::kOk) return got;
    // A buffer that is not lost is neither restored nor refilled.
    if ((status & audio::kStatusLost) == 0) return kStatusOk;
    // Bounded: the host's interface waits while this runs, and the device may stay away for good.
    std::int32_t result = kStatusFailed;
    // At most 10 passes, each sleeping 10 ms only when the first restore reports the buffer lost,
    // so at most 100 ms in all.
    for (int pass = 0; pass < kRestorePasses; ++pass) {
        if (audio::restore(buffer) == audio::kBufferLost) platform::sleep_ms(kRestoreSleepMs);
        result = audio::restore(buffer);
        // After a successful restore the samples are written again from the kept reader.
        if (result == audio::kOk) return FillSlotBuffer(engine, slot);
    }
    return result;
}

std::int32_t PlaySlot(SoundEngine& engine, int slot, bool looping) {
    if (!valid_slot(slot)) return kStatusFailed;
    audio::Buffer* buffer = engine.SlotBuffer[static_cast<std::size_t>(slot)];
    if (buffer == nullptr) return kStatusFailed;
    // A lost buffer is restored and refilled before play; if that fails, nothing plays.
    const std::int32_t restored = RestoreSlot(engine, slot);
    if (restored != kStatusOk) return restored;
    return audio::play(buffer, looping);
}

void StopSlot(SoundEngine& engine, int slot, bool rewind) {
    if (!valid_slot(slot)) return;
    audio::Buffer* buffer = engine.SlotBuffer[static_cast<std::size_t>(slot)];
    if (buffer == nullptr) return;
    // audio::stop keeps the play position; only a rewind sets it back to 0.
    audio::stop(buffer);
    if (rewind) audio::set_position(buffer, 0);
}

int IsSlotPlaying(SoundEngine& engine, int slot) {
    if (!valid_slot(slot)) return 0;
    audio::Buffer* buffer = engine.SlotBuffer[static_cast<std::size_t>(slot)];
    std::uint32_t status = 0;
    // A failed status query counts as not playing.
    if (buffer == nullptr || audio::get_status(buffer, &status) != audio::kOk) return 0;
    return (status & audio::kStatusPlaying) != 0 ? 1 : 0;
}

void SetSlotPan(SoundEngine& engine, int slot, int pan) {
    if (!valid_slot(slot)) return;
    audio::Buffer* buffer = engine.SlotBuffer[static_cast<std::size_t>(slot)];
    // The pan value goes straight through, and any failure from set_pan is ignored.
    if (buffer != nullptr) audio::set_pan(buffer, pan);
}

}  // namespace lvarsound
