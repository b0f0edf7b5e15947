#include "platform/audio.h"

// Placeholder until the mixer lands: there is no device, so nothing is ever created or played.
namespace platform::audio {

namespace {
Backend g_backend = Backend::Simulated;
}

Device* create_device() { return nullptr; }
std::int32_t set_cooperative_level(Device*, Window*, int) { return kFailed; }
void release_device(Device*) {}
Buffer* create_buffer(Device*, const WaveFormat&, std::uint32_t, std::uint32_t, std::string_view) { return nullptr; }
std::int32_t lock(Buffer*, std::uint32_t, std::uint32_t, void**, std::uint32_t*, void**, std::uint32_t*) { return kFailed; }
std::int32_t unlock(Buffer*, void*, std::uint32_t, void*, std::uint32_t) { return kFailed; }
std::int32_t play(Buffer*, bool) { return kFailed; }
std::int32_t stop(Buffer*) { return kFailed; }
std::int32_t set_position(Buffer*, std::uint32_t) { return kFailed; }
std::int32_t get_position(Buffer*, std::uint32_t*) { return kFailed; }
std::int32_t set_volume(Buffer*, std::int32_t) { return kFailed; }
std::int32_t get_volume(Buffer*, std::int32_t*) { return kFailed; }
std::int32_t set_pan(Buffer*, std::int32_t) { return kFailed; }
std::int32_t get_pan(Buffer*, std::int32_t*) { return kFailed; }
std::int32_t get_status(Buffer*, std::uint32_t*) { return kFailed; }
std::int32_t restore(Buffer*) { return kFailed; }
void release(Buffer*) {}
void select_backend(Backend backend) { g_backend = backend; }
Backend backend() { return g_backend; }
void advance(double) {}
bool start_recording(const std::string&, std::uint32_t) { return false; }
bool stop_recording() { return false; }
void lose_buffers(bool) {}
std::size_t buffer_count() { return 0; }

}  // namespace platform::audio
