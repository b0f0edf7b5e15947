// The audio stand-in's own records, shared by its front (audio.cpp), the simulated mixer
// (audio_mixer.cpp) and the live back end (audio_openal.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio.h"

namespace platform::audio {

// What the live back end keeps for one device and one buffer (zero when it has nothing).
struct LiveDevice {
    bool open = false;
};
struct LiveBuffer {
    std::uint32_t source = 0;  // an OpenAL source name
    std::uint32_t buffer = 0;  // an OpenAL buffer name
};

struct Device {
    Backend backend = Backend::Simulated;
    Window* window = nullptr;
    int cooperative_level = 0;
    LiveDevice live;
};

struct Buffer {
    Device* device = nullptr;
    WaveFormat format;
    std::uint32_t flags = 0;
    std::string name;      // as the caller gave it
    std::string log_name;  // for the host's log: forward slashes, no leading "./"
    std::vector<std::uint8_t> data;
    std::uint32_t frames = 0;  // whole sample frames in data

    // Play cursor: a frame and the fraction of the next in millionths, so that after t microseconds of
    // play it has moved exactly floor(t * rate / 1e6) frames.
    std::uint32_t frame = 0;
    std::uint64_t fraction = 0;
    // The mixer's own walk over the same frames while it renders, in 1/mixer-rate steps.
    std::uint32_t mix_frame = 0;
    std::uint64_t mix_fraction = 0;
    bool mix_playing = false;
    bool playing = false;
    bool looping = false;
    bool lost = false;
    bool locked = false;
    std::int32_t volume = kVolumeMax;
    std::int32_t pan = 0;
    float gain_left = 1.0f;
    float gain_right = 1.0f;
    bool muted = false;  // left out of what is heard (mute); the module's volume stays as it set it

    LiveBuffer live;
};

// Every buffer alive, in creation order (the mixer mixes them in this order).
std::vector<std::unique_ptr<Buffer>>& buffers();
// True when `buffer` is a buffer alive now.
bool alive(const Buffer* buffer);


// Live back end (OpenAL Soft). Every function tolerates a device or buffer it could not set up.
bool live_open(Device* device);
void live_close(Device* device);
bool live_create(Buffer* buffer);
void live_upload(Buffer* buffer);
void live_destroy(Buffer* buffer);
void live_play(Buffer* buffer);
void live_stop(Buffer* buffer);
void live_set_position(Buffer* buffer);
// The cursor as the device has it; updates buffer->frame and buffer->playing.
void live_poll(Buffer* buffer);
void live_gains(Buffer* buffer);
bool live_connected(Device* device);

}  // namespace platform::audio
