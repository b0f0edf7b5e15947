// The sound gauge's WAV reader and slot loading over any file: a file is accepted only with its sample
// data inside the file, reads never run past it, and loading, playing and releasing a slot never crash.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "lvarsound/sound_engine.h"
#include "platform/audio.h"
#include "platform/platform.h"

namespace {

// A file of this process's own, removed at exit: in memory (/dev/shm) where there is such a folder, as
// rewriting a file on a disk's file system may wait for the disk after every input.
const char* file_path() {
    static char path[64] = {};
    if (path[0] == '\0') {
        const char* folder = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::snprintf(path, sizeof path, "%s/qz730-slot-wav-fuzz-%d.wav", folder, static_cast<int>(::getpid()));
        std::atexit([] { std::remove(path); });
    }
    return path;
}

lvarsound::SoundEngine& engine() {
    static lvarsound::SoundEngine e = [] {
        lvarsound::SoundEngine made;
        platform::create_window("FS98MAIN", nullptr, nullptr);
        lvarsound::CreateSoundDevice(made);
        return made;
    }();
    return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The reader over the bytes themselves.
    if (size > 0) {
        std::FILE* memory = ::fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
        lvarsound::WaveReader reader;
        if (lvarsound::OpenWave(reader, memory) == lvarsound::kStatusOk) {
            if (reader.data_offset + reader.data_size > size) __builtin_trap();
            std::uint8_t chunk[97];
            std::uint32_t total = 0;
            std::uint32_t got = 0;
            while (lvarsound::ReadWave(reader, chunk, sizeof chunk, &got) == lvarsound::kStatusOk && got > 0) {
                total += got;
            }
            if (total != reader.data_size || lvarsound::RewindWave(reader) != lvarsound::kStatusOk) __builtin_trap();
        } else if (reader.is_open()) {
            __builtin_trap();
        }
        lvarsound::CloseWave(reader);
    }

    // A slot loaded from the same bytes on disk.
    std::FILE* file = std::fopen(file_path(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    lvarsound::SoundEngine& e = engine();
    lvarsound::LoadSlot(e, 7, file_path());
    if (e.SlotBuffer[7] != nullptr && e.SlotBytes[7] > size) __builtin_trap();
    lvarsound::SetSlotPan(e, 7, -2500);
    lvarsound::PlaySlot(e, 7, size % 2 == 0);
    platform::audio::advance(0.01);
    lvarsound::IsSlotPlaying(e, 7);
    lvarsound::StopSlot(e, 7, true);
    lvarsound::ReleaseSlot(e, 7);
    if (platform::audio::buffer_count() != 0) __builtin_trap();
    return 0;
}
