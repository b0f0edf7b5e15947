/*
 * Plays WAV sounds through the platform audio layer behind an opaque SoundBuffer handle.
 * sound_device_create stores the module handle and the single device in the file-level
 * SoundDevice, and returns 1 even when no device could be made. sound_load then maps a WAV file,
 * parses it, copies its samples into a new static buffer and returns a heap record of that buffer
 * and its length. The play, stop, position, volume and status calls forward to the record's buffer
 * and do nothing, or return -1 or 0, for a null handle. sound_release frees both buffer and
 * record.
 */
#include "qz730sys/sound/sound.h"

#include <algorithm>
#include <cstring>

#include "platform/audio.h"
#include "platform/platform.h"
#include "qz730sys/sound/wav_reader.h"

namespace qz730 {

namespace audio = platform::audio;

struct SoundBufferRecord {
    audio::Buffer* buffer = nullptr;
    std::uint32_t bytes = 0;  // the data length it was filled with
};

namespace {

// Static, with frequency, pan and volume control, and the accurate play cursor.
constexpr std::uint32_t kBufferFlags = audio::kFlagStatic | audio::kFlagFrequency | audio::kFlagPan |
                                       audio::kFlagVolume | audio::kFlagPositionSemantics;

struct SoundDeviceState {
    audio::Device* device = nullptr;
    std::uintptr_t resource_module = 0;  // where WAV resources would be looked up; the module ships none
};

SoundDeviceState SoundDevice;

// Copies the samples into the buffer through a lock of the whole data length.
bool FillBuffer(audio::Buffer* buffer, const std::uint8_t* data, std::uint32_t length) {
    if (buffer == nullptr || data == nullptr || length == 0) return false;
    void* part1 = nullptr;
    void* part2 = nullptr;
    std::uint32_t bytes1 = 0;
    std::uint32_t bytes2 = 0;
    // The lock can hand back two parts when the region wraps; each copy is capped by its part's
    // size and by what is left, and unlock gets back exactly what lock gave.
    if (audio::lock(buffer, 0, length, &part1, &bytes1, &part2, &bytes2) != audio::kOk || part1 == nullptr) return false;
    const std::uint32_t first = std::min(bytes1, length);
    std::memcpy(part1, data, first);
    if (part2 != nullptr && first < length) std::memcpy(part2, data + first, std::min(bytes2, length - first));
    audio::unlock(buffer, part1, bytes1, part2, bytes2);
    return true;
}

// A buffer holding the WAV image, or null.
SoundBuffer BufferFromImage(const std::uint8_t* image, std::size_t size, const char* name) {
    WavImage wav;
    if (!wav_read(image, size, &wav)) return nullptr;
    audio::Buffer* buffer = audio::create_buffer(SoundDevice.device, wav_format(wav), wav.data_bytes, kBufferFlags, name);
    if (buffer == nullptr) return nullptr;
    if (!FillBuffer(buffer, wav.data, wav.data_bytes)) {
        // A buffer that cannot be filled is released, so a failed load leaves nothing behind.
        audio::release(buffer);
        return nullptr;
    }
    // The caller owns the record until sound_release, which frees both it and the buffer; bytes is
    // what sound_get_length reports.
    return new SoundBufferRecord{buffer, wav.data_bytes};
}

}  // namespace

int sound_device_create(std::uintptr_t resource_module) {
    SoundDevice.resource_module = resource_module;
    SoundDevice.device = audio::create_device();
    if (SoundDevice.device != nullptr) {
        audio::set_cooperative_level(SoundDevice.device, platform::active_window(), audio::kCooperativeNormal);
    }
    return 1;
}

SoundBuffer sound_load(const char* path) {
    if (path == nullptr || SoundDevice.device == nullptr) return nullptr;
    // The module carries no WAV resources, so every sound comes from its file.
    platform::MappedFile file;
    if (!platform::map_file(path, &file)) return nullptr;
    SoundBuffer sound = BufferFromImage(file.data, file.size, path);
    // The mapping is no longer needed once the samples have been copied into the buffer.
    platform::unmap_file(&file);
    return sound;
}

void sound_play(SoundBuffer buffer, int looping) {
    if (buffer == nullptr) return;
    audio::play(buffer->buffer, looping != 0);
}

void sound_stop(SoundBuffer buffer) {
    if (buffer == nullptr) return;
    audio::stop(buffer->buffer);
}

void sound_set_position(SoundBuffer buffer, std::uint32_t offset) {
    if (buffer == nullptr) return;
    audio::set_position(buffer->buffer, offset);
}

std::int32_t sound_get_position(SoundBuffer buffer) {
    if (buffer == nullptr) return -1;
    std::uint32_t position = 0;
    // -1 marks both a null handle and a failed query, so callers cannot tell them apart.
    if (audio::get_position(buffer->buffer, &position) != audio::kOk) return -1;
    return static_cast<std::int32_t>(position);
}

std::uint32_t sound_get_length(SoundBuffer buffer) { return buffer == nullptr ? 0 : buffer->bytes; }

void sound_set_volume(SoundBuffer buffer, std::int32_t volume) {
    if (buffer == nullptr) return;
    // Out-of-range volumes are clamped to the device's range, not rejected.
    audio::set_volume(buffer->buffer, std::clamp(volume, audio::kVolumeMin, audio::kVolumeMax));
}

int sound_is_playing(SoundBuffer buffer) {
    if (buffer == nullptr) return 0;
    std::uint32_t status = 0;
    if (audio::get_status(buffer->buffer, &status) != audio::kOk) return 0;
    return (status & audio::kStatusPlaying) != 0 ? 1 : 0;
}

void sound_release(SoundBuffer buffer) {
    if (buffer == nullptr) return;
    audio::release(buffer->buffer);
    delete buffer;
}

void sound_device_release() {
    audio::release_device(SoundDevice.device);
    // Clearing the pointer makes later sound_load calls return null.
    SoundDevice.device = nullptr;
}

}  // namespace qz730
