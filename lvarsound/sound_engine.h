// The sound gauge's own sound engine: one output device, and for each of the 100 slots at most one
// static buffer holding the whole sample data of the slot's WAV file, with the file kept open so that a
// buffer the system takes away can be filled again.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "lvarsound/sound_config.h"
#include "platform/audio.h"

namespace lvarsound {

// Status codes of the engine's operations.
inline constexpr std::int32_t kStatusOk = platform::audio::kOk;
inline constexpr std::int32_t kStatusFailed = platform::audio::kFailed;

inline constexpr std::uint32_t kSlotBufferFlags =
    platform::audio::kFlagVolume | platform::audio::kFlagPan | platform::audio::kFlagStatic;  // 0xC2
// Passes of restore attempts before a play gives up on a lost buffer; each pass sleeps 10 ms at most.
inline constexpr int kRestorePasses = 10;
inline constexpr std::uint32_t kRestoreSleepMs = 10;

// An open RIFF WAVE file: its format record and where its sample data lies.
struct WaveReader {
    std::FILE* file = nullptr;
    platform::audio::WaveFormat format{};
    std::vector<std::uint8_t> extra;  // the extra format bytes after the extra-size field (none for PCM)
    std::uint64_t riff_size = 0;      // as the file states it
    std::uint64_t data_offset = 0;    // first sample byte
    std::uint32_t data_size = 0;      // sample bytes, no more than the file holds
    std::uint32_t data_remaining = 0; // counts down as data is read

    bool is_open() const { return file != nullptr; }
    // The size of the format record: 16 bytes, the extra-size field, the extra bytes.
    std::size_t format_record_size() const { return 18 + extra.size(); }
};

// Parses an open file (the reader takes it over and closes it on failure). kStatusOk when it is a RIFF
// WAVE file with a usable "fmt " chunk and a "data" chunk inside the RIFF chunk.
std::int32_t OpenWave(WaveReader& reader, std::FILE* file);
// Opens and parses a file by path (backslashes allowed).
std::int32_t OpenWave(WaveReader& reader, const char* path);
// Reads up to `bytes` of the remaining sample data; fails when the file ends early.
std::int32_t ReadWave(WaveReader& reader, void* out, std::uint32_t bytes, std::uint32_t* got);
// Back to the first sample byte, with the whole data to read again.
std::int32_t RewindWave(WaveReader& reader);
void CloseWave(WaveReader& reader);

struct SoundEngine {
    platform::audio::Device* SlotSoundDevice = nullptr;
    std::array<platform::audio::Buffer*, kSlotCount> SlotBuffer{};
    std::array<WaveReader, kSlotCount> SlotReader{};
    std::array<std::uint32_t, kSlotCount> SlotBytes{};
};

// Every operation on a slot outside 0..99, on a slot without a buffer or without a device does nothing
// (and the ones with a status report failure).
std::int32_t CreateSoundDevice(SoundEngine& engine);
void ReleaseSoundDevice(SoundEngine& engine);
void LoadSlot(SoundEngine& engine, int slot, const char* path);
std::int32_t CreateSlotBuffer(SoundEngine& engine, int slot, const char* path);
std::int32_t FillSlotBuffer(SoundEngine& engine, int slot);
std::int32_t PlaySlot(SoundEngine& engine, int slot, bool looping);
void StopSlot(SoundEngine& engine, int slot, bool rewind);
int IsSlotPlaying(SoundEngine& engine, int slot);
void SetSlotPan(SoundEngine& engine, int slot, int pan);
std::int32_t RestoreSlot(SoundEngine& engine, int slot);
void ReleaseSlot(SoundEngine& engine, int slot);

}  // namespace lvarsound
