// The live back end: the machine's audio device through OpenAL Soft. Every device of ours shares one
// OpenAL device and context; every buffer is one OpenAL buffer played by one source.
//
// Whatever fails (no device, no context, a source or buffer the library refuses) leaves the device or
// buffer without its OpenAL part; the records in audio.cpp go on answering, and nothing is heard.
#include <AL/al.h>
#include <AL/alc.h>

#include <cmath>

#include "audio_internal.h"

namespace platform::audio {

namespace {

struct LiveContext {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    int users = 0;
    bool can_ask_connected = false;
};

LiveContext g_live;

constexpr ALCenum kConnected = 0x313;  // ALC_CONNECTED of the disconnect extension

bool ready(const Buffer* b) { return g_live.context != nullptr && b->live.source != 0; }

ALenum al_format(const WaveFormat& f) {
    if (f.channels == 1) return f.bits_per_sample == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
    return f.bits_per_sample == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
}

}  // namespace

bool live_open(Device* device) {
    if (g_live.users == 0) {
        g_live.device = alcOpenDevice(nullptr);
        if (g_live.device == nullptr) return false;
        g_live.context = alcCreateContext(g_live.device, nullptr);
        if (g_live.context == nullptr || alcMakeContextCurrent(g_live.context) != ALC_TRUE) {
            if (g_live.context) alcDestroyContext(g_live.context);
            alcCloseDevice(g_live.device);
            g_live = LiveContext{};
            return false;
        }
        g_live.can_ask_connected = alcIsExtensionPresent(g_live.device, "ALC_EXT_disconnect") == ALC_TRUE;
    }
    ++g_live.users;
    device->live.open = true;
    return true;
}

void live_close(Device* device) {
    if (!device->live.open) return;
    device->live.open = false;
    if (--g_live.users > 0) return;
    alcMakeContextCurrent(nullptr);
    if (g_live.context) alcDestroyContext(g_live.context);
    if (g_live.device) alcCloseDevice(g_live.device);
    g_live = LiveContext{};
}

bool live_connected(Device* device) {
    if (!device->live.open || g_live.device == nullptr) return false;
    if (!g_live.can_ask_connected) return true;
    ALCint connected = 1;
    alcGetIntegerv(g_live.device, kConnected, 1, &connected);
    return connected != 0;
}

bool live_create(Buffer* b) {
    if (g_live.context == nullptr) return false;
    alGetError();
    ALuint source = 0;
    ALuint buffer = 0;
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR) return false;
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteSources(1, &source);
        return false;
    }
    b->live.source = source;
    b->live.buffer = buffer;
    // Panned like a stereo position in front of the listener, not placed in a room.
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
    return true;
}

void live_upload(Buffer* b) {
    if (!ready(b)) return;
    alGetError();
    alSourceStop(b->live.source);
    alSourcei(b->live.source, AL_BUFFER, 0);
    alBufferData(b->live.buffer, al_format(b->format), b->data.data(),
                 static_cast<ALsizei>(b->frames * b->format.block_align), static_cast<ALsizei>(b->format.samples_per_second));
    alSourcei(b->live.source, AL_BUFFER, static_cast<ALint>(b->live.buffer));
    if (b->playing) live_play(b);
}

void live_destroy(Buffer* b) {
    if (g_live.context == nullptr) return;
    if (b->live.source) {
        alSourceStop(b->live.source);
        alDeleteSources(1, &b->live.source);
    }
    if (b->live.buffer) alDeleteBuffers(1, &b->live.buffer);
    b->live = LiveBuffer{};
}

void live_play(Buffer* b) {
    if (!ready(b)) return;
    alSourcei(b->live.source, AL_LOOPING, b->looping ? AL_TRUE : AL_FALSE);
    ALint state = AL_STOPPED;
    alGetSourcei(b->live.source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) return;
    alSourcePlay(b->live.source);
    alSourcei(b->live.source, AL_BYTE_OFFSET, static_cast<ALint>(b->frame * b->format.block_align));
}

void live_stop(Buffer* b) {
    // Paused, not stopped: a stopped OpenAL source would start again from its beginning.
    if (ready(b)) alSourcePause(b->live.source);
}

void live_set_position(Buffer* b) {
    if (!ready(b)) return;
    ALint state = AL_STOPPED;
    alGetSourcei(b->live.source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING || state == AL_PAUSED) {
        alSourcei(b->live.source, AL_BYTE_OFFSET, static_cast<ALint>(b->frame * b->format.block_align));
    }
}

void live_poll(Buffer* b) {
    if (!ready(b) || !b->playing) return;
    ALint state = AL_STOPPED;
    alGetSourcei(b->live.source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) {
        ALint offset = 0;
        alGetSourcei(b->live.source, AL_BYTE_OFFSET, &offset);
        if (offset >= 0 && b->format.block_align > 0) {
            const auto frame = static_cast<std::uint32_t>(offset) / b->format.block_align;
            b->frame = frame < b->frames ? frame : 0;
        }
    } else if (state == AL_STOPPED) {
        // Played to its end: stopped, back at the start.
        b->playing = false;
        b->frame = 0;
        b->fraction = 0;
    }
}

void live_gains(Buffer* b) {
    if (!ready(b)) return;
    const float left = b->gain_left;
    const float right = b->gain_right;
    const float gain = left > right ? left : right;
    alSourcef(b->live.source, AL_GAIN, gain);
    // The balance of the two sides as a position on a half circle in front of the listener.
    const float balance = gain > 0.0f ? (right - left) / gain : 0.0f;
    alSource3f(b->live.source, AL_POSITION, balance, 0.0f, -std::sqrt(std::fmax(0.0f, 1.0f - balance * balance)));
}

}  // namespace platform::audio
