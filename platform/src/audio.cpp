// The audio stand-in's operations: devices, static buffers and their cursors, volume, pan and status.
// Both back ends keep the same records; the simulated one moves cursors in audio_mixer.cpp, the live one
// hands the data to the machine's device (audio_openal.cpp) and asks it where it is.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "audio_internal.h"
#include "platform/platform.h"

namespace platform::audio {

namespace {

// Read only by create_device, so devices that already exist keep the back end they were made with.
Backend g_backend = Backend::Simulated;
// Set by lose_buffers; while it is true, restore answers kBufferLost.
bool g_device_unavailable = false;
// Owns every device; a module's handle is a raw pointer into this list, and device_alive checks
// for it.
std::vector<std::unique_ptr<Device>> g_devices;
// Kept in log-name form and consulted by create_buffer, so a mute given before a sound loads still
// applies to it.
std::vector<std::string> g_muted;  // the names given to mute, as log names

// DirectSound's own limits on a static buffer.
constexpr std::uint32_t kMinBufferBytes = 4;
constexpr std::uint32_t kMaxBufferBytes = 0x0FFFFFFF;
constexpr std::uint32_t kMinRate = 100;
constexpr std::uint32_t kMaxRate = 200000;

// A linear search by address, so a null or released handle is refused without ever being
// dereferenced.
bool device_alive(const Device* device) {
    return device != nullptr && std::any_of(g_devices.begin(), g_devices.end(),
                                            [&](const std::unique_ptr<Device>& d) { return d.get() == device; });
}

// PCM only, with 1 or 2 channels, 8 or 16 bits and a rate of 100..200000. block_align must equal
// the bytes in one frame (16-bit stereo: 2 * 16 / 8 = 4). average_bytes_per_second is not checked.
bool playable(const WaveFormat& f) {
    return f.format_tag == 1 && (f.channels == 1 || f.channels == 2) &&
           (f.bits_per_sample == 8 || f.bits_per_sample == 16) && f.samples_per_second >= kMinRate &&
           f.samples_per_second <= kMaxRate && f.block_align == f.channels * f.bits_per_sample / 8;
}

// Backslashes become slashes and every leading "./" is stripped, so ".\Sound\qz730\click2.wav"
// becomes "Sound/qz730/click2.wav".
std::string log_name_of(std::string_view name) {
    std::string out(name);
    std::replace(out.begin(), out.end(), '\\', '/');
    while (out.rfind("./", 0) == 0) out.erase(0, 2);
    return out;
}

// Tells the host's log what happened to a buffer, without allocating here.
void note(const Buffer* buffer, const char* kind) { note_event(kind, buffer->log_name); }

// %.480s cuts the name so that the space and the number still fit in the 512 bytes.
void note(const Buffer* buffer, const char* kind, long long value) {
    char detail[512];
    std::snprintf(detail, sizeof detail, "%.480s %lld", buffer->log_name.c_str(), value);
    note_event(kind, detail);
}

// Hundredths of a decibel to an amplitude factor; -10000 is silence.
float amplitude(std::int32_t hundredths_db) {
    // Converts hundredths of a decibel as 10^(h/2000); -600 gives about 0.501. Anything at or
    // below -10000 gives 0 and anything at or above 0 gives 1.
    if (hundredths_db <= kVolumeMin) return 0.0f;
    if (hundredths_db >= 0) return 1.0f;
    return static_cast<float>(std::pow(10.0, static_cast<double>(hundredths_db) / 2000.0));
}

// A name with "*" standing for any run of characters.
bool glob_matches(std::string_view pattern, std::string_view text) {
    // Backtracks only to the last star: on a mismatch that star takes one more character of text
    // and matching resumes after it.
    std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool muted(std::string_view log_name) {
    return std::any_of(g_muted.begin(), g_muted.end(), [&](const std::string& name) { return sound_named(name, log_name); });
}

// A muted buffer gets 0 on both sides. A positive pan lowers only the left side, so pan 2000 gives
// left ×0.1 and right ×1. A live buffer also has its gains handed to the device.
void update_gains(Buffer* b) {
    const float gain = b->muted ? 0.0f : amplitude(b->volume);
    // Pan turns the far side down by as many hundredths of a decibel.
    b->gain_left = gain * (b->pan > 0 ? amplitude(-b->pan) : 1.0f);
    b->gain_right = gain * (b->pan < 0 ? amplitude(b->pan) : 1.0f);
    if (b->device->backend == Backend::Live) live_gains(b);
}

bool live_buffer(const Buffer* b) { return b->device->backend == Backend::Live; }

}  // namespace

// Outside the anonymous namespace, so the other audio files can reach the same list. push_back
// keeps it in creation order, which buffer_infos reports.
std::vector<std::unique_ptr<Buffer>>& buffers() {
    static std::vector<std::unique_ptr<Buffer>> all;
    return all;
}

namespace {
std::uint64_t g_dead_handle_uses = 0;
}

// Every non-null miss is counted and logged, so the host can see a module using a handle it
// already released.
bool alive(const Buffer* buffer) {
    if (buffer == nullptr) return false;
    const auto& all = buffers();
    const bool found = std::any_of(all.begin(), all.end(), [&](const std::unique_ptr<Buffer>& b) { return b.get() == buffer; });
    // A handle that is not null and names no buffer was released (or never made here): the caller holds on
    // to what it gave back. The operation fails, as DirectSound's would, and the host can see it happened.
    if (!found) {
        ++g_dead_handle_uses;
        note_event("sound_dead_handle", "");
    }
    return found;
}

std::uint64_t dead_handle_uses() { return g_dead_handle_uses; }

// ---------------------------------------------------------------------------------------------------------
// Devices

Device* create_device() {
    // If the live device cannot be opened, the unique_ptr frees the record and the caller gets
    // null.
    auto device = std::make_unique<Device>();
    device->backend = g_backend;
    if (device->backend == Backend::Live && !live_open(device.get())) return nullptr;
    g_devices.push_back(std::move(device));
    return g_devices.back().get();
}

std::int32_t set_cooperative_level(Device* device, Window* window, int level) {
    // Only levels 1..3 are accepted; window is stored as given and not checked.
    if (!device_alive(device) || level < 1 || level > 3) return kInvalidParameter;
    device->window = window;
    device->cooperative_level = level;
    return kOk;
}

// Live buffers are destroyed and logged before they are erased, and all of this device's buffers
// go before live_close closes the device itself.
void release_device(Device* device) {
    if (!device_alive(device)) return;
    // Buffers die with their device, as DirectSound's do.
    auto& all = buffers();
    for (auto& b : all) {
        if (b->device == device) {
            if (live_buffer(b.get())) live_destroy(b.get());
            note(b.get(), "sound_release");
        }
    }
    std::erase_if(all, [&](const std::unique_ptr<Buffer>& b) { return b->device == device; });
    if (device->backend == Backend::Live) live_close(device);
    std::erase_if(g_devices, [&](const std::unique_ptr<Device>& d) { return d.get() == device; });
}

// ---------------------------------------------------------------------------------------------------------
// Buffers

Buffer* create_buffer(Device* device, const WaveFormat& format, std::uint32_t bytes, std::uint32_t flags,
                      std::string_view name) {
    if (!device_alive(device) || !playable(format)) return nullptr;
    // A buffer needs 4..0x0FFFFFFF bytes and at least one frame. frames rounds down, so 10 bytes
    // of 16-bit stereo hold 2 frames and the last 2 bytes never play.
    if (bytes < kMinBufferBytes || bytes > kMaxBufferBytes || bytes < format.block_align) return nullptr;
    auto buffer = std::make_unique<Buffer>();
    buffer->device = device;
    buffer->format = format;
    buffer->flags = flags;
    buffer->name = std::string(name);
    buffer->log_name = log_name_of(name);
    // Starts as silence: 0x80 is the midpoint of unsigned 8-bit samples, 0 for 16-bit.
    buffer->data.assign(bytes, format.bits_per_sample == 8 ? std::uint8_t{0x80} : std::uint8_t{0});
    buffer->frames = bytes / format.block_align;
    // If the device refuses the buffer, the record is freed here and the caller gets null.
    if (live_buffer(buffer.get()) && !live_create(buffer.get())) return nullptr;
    // Only the mutes given so far apply here; a later mute call marks existing buffers itself.
    buffer->muted = muted(buffer->log_name);
    update_gains(buffer.get());
    buffers().push_back(std::move(buffer));
    Buffer* b = buffers().back().get();
    note(b, "sound_load", static_cast<long long>(bytes));
    return b;
}

std::int32_t lock(Buffer* buffer, std::uint32_t offset, std::uint32_t bytes, void** part1, std::uint32_t* bytes1,
                  void** part2, std::uint32_t* bytes2) {
    // The outputs are cleared first, so every failure path leaves them null and 0.
    if (part1) *part1 = nullptr;
    if (bytes1) *bytes1 = 0;
    if (part2) *part2 = nullptr;
    if (bytes2) *bytes2 = 0;
    if (!alive(buffer) || part1 == nullptr || bytes1 == nullptr) return kInvalidParameter;
    if (buffer->lost) return kBufferLost;
    const auto size = static_cast<std::uint32_t>(buffer->data.size());
    // Only one lock at a time is allowed. The offset must lie inside the buffer and bytes can be
    // at most its whole size. With size 100, offset 80 and bytes 50, part1 gets 20 bytes at 80 and
    // part2 gets 30 bytes at 0.
    if (buffer->locked || offset >= size || bytes == 0 || bytes > size) return kInvalidParameter;
    // If the caller gave no part2 or bytes2, a wrapping range yields only the first part.
    const std::uint32_t first = std::min(bytes, size - offset);
    *part1 = buffer->data.data() + offset;
    *bytes1 = first;
    // A range that runs past the end wraps round to the start.
    if (first < bytes && part2 != nullptr && bytes2 != nullptr) {
        *part2 = buffer->data.data();
        *bytes2 = bytes - first;
    }
    buffer->locked = true;
    return kOk;
}

std::int32_t unlock(Buffer* buffer, void* part1, std::uint32_t bytes1, void* part2, std::uint32_t bytes2) {
    if (!alive(buffer) || !buffer->locked) return kInvalidParameter;
    const auto* begin = buffer->data.data();
    const auto size = buffer->data.size();
    auto within = [&](const void* p, std::uint32_t n) {
        if (p == nullptr) return n == 0;
        const auto* q = static_cast<const std::uint8_t*>(p);
        // A part may end exactly at the end of the data; a null part must have a count of 0.
        return q >= begin && q <= begin + size && n <= static_cast<std::size_t>(begin + size - q);
    };
    if (!within(part1, bytes1) || !within(part2, bytes2)) return kInvalidParameter;
    buffer->locked = false;
    // The device receives the data only on unlock, so changes made during a lock are not heard
    // before it.
    if (live_buffer(buffer)) live_upload(buffer);
    return kOk;
}

std::int32_t play(Buffer* buffer, bool looping) {
    if (!alive(buffer)) return kInvalidParameter;
    if (buffer->lost) return kBufferLost;
    // Polling first brings playing and the cursor up to date from the device, so was_playing
    // reflects what is really sounding.
    if (live_buffer(buffer)) live_poll(buffer);
    const bool was_playing = buffer->playing;
    const bool was_looping = buffer->looping;
    buffer->looping = looping;
    buffer->playing = true;
    if (live_buffer(buffer)) live_play(buffer);
    // Logged only when the buffer starts or its looping changes; calling play again on a buffer
    // already playing adds nothing to the log.
    if (!was_playing || was_looping != looping) note(buffer, looping ? "sound_loop" : "sound_play");
    return kOk;
}

std::int32_t stop(Buffer* buffer) {
    if (!alive(buffer)) return kInvalidParameter;
    if (live_buffer(buffer)) live_poll(buffer);
    const bool was_playing = buffer->playing;
    buffer->playing = false;
    if (live_buffer(buffer)) live_stop(buffer);
    if (was_playing) note(buffer, "sound_stop");
    return kOk;
}

std::int32_t set_position(Buffer* buffer, std::uint32_t byte_offset) {
    if (!alive(buffer)) return kInvalidParameter;
    // The cursor moves to a frame boundary, rounded down. min keeps offsets in a trailing partial
    // frame on the last whole frame: with 10 bytes of 16-bit stereo, offset 9 gives 9 / 4 = 2,
    // capped at frames - 1 = 1.
    if (byte_offset >= buffer->data.size()) return kInvalidParameter;
    if (live_buffer(buffer)) live_poll(buffer);
    const std::uint32_t frame = std::min(byte_offset / buffer->format.block_align, buffer->frames - 1);
    // A leftover fraction counts as a move, so setting the cursor to the frame it is already on
    // still resets the fraction and is logged.
    const bool moved = frame != buffer->frame || buffer->fraction != 0;
    buffer->frame = frame;
    buffer->fraction = 0;
    if (live_buffer(buffer)) live_set_position(buffer);
    if (moved) note(buffer, "sound_position", static_cast<long long>(frame) * buffer->format.block_align);
    return kOk;
}

std::int32_t get_position(Buffer* buffer, std::uint32_t* byte_offset) {
    if (!alive(buffer) || byte_offset == nullptr) return kInvalidParameter;
    if (live_buffer(buffer)) live_poll(buffer);
    *byte_offset = buffer->frame * buffer->format.block_align;
    return kOk;
}

std::int32_t set_volume(Buffer* buffer, std::int32_t hundredths_db) {
    if (!alive(buffer) || hundredths_db < kVolumeMin || hundredths_db > kVolumeMax) return kInvalidParameter;
    // An unchanged volume neither recomputes the gains nor logs.
    if (buffer->volume == hundredths_db) return kOk;
    buffer->volume = hundredths_db;
    update_gains(buffer);
    note(buffer, "sound_volume", hundredths_db);
    return kOk;
}

std::int32_t get_volume(Buffer* buffer, std::int32_t* hundredths_db) {
    if (!alive(buffer) || hundredths_db == nullptr) return kInvalidParameter;
    *hundredths_db = buffer->volume;
    return kOk;
}

std::int32_t set_pan(Buffer* buffer, std::int32_t pan) {
    if (!alive(buffer) || pan < kPanLeft || pan > kPanRight) return kInvalidParameter;
    if (buffer->pan == pan) return kOk;
    buffer->pan = pan;
    update_gains(buffer);
    note(buffer, "sound_pan", pan);
    return kOk;
}

std::int32_t get_pan(Buffer* buffer, std::int32_t* pan) {
    if (!alive(buffer) || pan == nullptr) return kInvalidParameter;
    *pan = buffer->pan;
    return kOk;
}

std::int32_t get_status(Buffer* buffer, std::uint32_t* status) {
    if (!alive(buffer) || status == nullptr) return kInvalidParameter;
    if (live_buffer(buffer)) {
        live_poll(buffer);
        // A live device that has gone away makes its buffer lost and stopped here, the first time
        // a module asks.
        if (!buffer->lost && !live_connected(buffer->device)) {
            buffer->lost = true;
            buffer->playing = false;
        }
    }
    std::uint32_t s = 0;
    // The looping bit appears only while the buffer plays.
    if (buffer->playing) s |= kStatusPlaying | (buffer->looping ? kStatusLooping : 0u);
    if (buffer->lost) s |= kStatusLost;
    *status = s;
    return kOk;
}

std::int32_t restore(Buffer* buffer) {
    if (!alive(buffer)) return kInvalidParameter;
    if (!buffer->lost) return kOk;
    // The lost buffer's memory was filled with silence when it was lost, so the caller must refill
    // it after a successful restore.
    if (g_device_unavailable || (live_buffer(buffer) && !live_connected(buffer->device))) return kBufferLost;
    buffer->lost = false;
    note(buffer, "sound_restore");
    return kOk;
}

void release(Buffer* buffer) {
    if (!alive(buffer)) return;
    if (live_buffer(buffer)) live_destroy(buffer);
    note(buffer, "sound_release");
    std::erase_if(buffers(), [&](const std::unique_ptr<Buffer>& b) { return b.get() == buffer; });
}

// ---------------------------------------------------------------------------------------------------------
// Host side

void select_backend(Backend backend) { g_backend = backend; }
Backend backend() { return g_backend; }

// Buffers that are already lost are skipped, so none is silenced or logged twice. With unavailable
// false, buffers are still lost but can be restored at once.
void lose_buffers(bool unavailable) {
    g_device_unavailable = unavailable;
    for (auto& b : buffers()) {
        if (b->lost) continue;
        b->lost = true;
        b->playing = false;
        if (live_buffer(b.get())) live_stop(b.get());
        // A lost buffer's memory is gone: whoever restores it must fill it again.
        std::fill(b->data.begin(), b->data.end(), b->format.bits_per_sample == 8 ? std::uint8_t{0x80} : std::uint8_t{0});
        note(b.get(), "sound_lost");
    }
}

std::size_t buffer_count() { return buffers().size(); }

bool sound_named(std::string_view wanted, std::string_view log_name) {
    const std::string want = log_name_of(wanted);
    if (glob_matches(want, log_name)) return true;
    const std::size_t slash = log_name.rfind('/');
    const std::string_view file = slash == std::string_view::npos ? log_name : log_name.substr(slash + 1);
    const std::size_t dot = file.rfind('.');
    // Tries the full log name, then the file name, then the stem. dot > 0 means a name like ".wav"
    // has no stem. "click2" fails against "Sound/qz730/click2.wav" and against "click2.wav", then
    // matches the stem "click2".
    return glob_matches(want, file) || (dot != std::string_view::npos && dot > 0 && glob_matches(want, file.substr(0, dot)));
}

void mute(std::string_view name) {
    // Stored so that sounds loaded later are muted as well; the loop below marks those already
    // loaded.
    g_muted.push_back(log_name_of(name));
    for (auto& b : buffers()) {
        if (!b->muted && sound_named(name, b->log_name)) {
            b->muted = true;
            update_gains(b.get());
        }
    }
}

// Only the gains change; status, position and volume stay as the module left them.
void unmute_all() {
    g_muted.clear();
    for (auto& b : buffers()) {
        if (b->muted) {
            b->muted = false;
            update_gains(b.get());
        }
    }
}

std::vector<BufferInfo> buffer_infos() {
    std::vector<BufferInfo> out;
    buffer_infos(out);
    return out;
}

// Elements beyond those already in out are appended. assign reuses each name's memory, and resize
// drops entries for buffers that no longer exist.
void buffer_infos(std::vector<BufferInfo>& out) {
    std::size_t n = 0;
    for (auto& b : buffers()) {
        if (live_buffer(b.get())) live_poll(b.get());
        if (n == out.size()) out.emplace_back();
        BufferInfo& info = out[n++];
        info.name.assign(b->name);
        info.playing = b->playing;
        // Looping is reported only while the buffer plays, matching get_status.
        info.looping = b->playing && b->looping;
        info.lost = b->lost;
        info.position = b->frame * b->format.block_align;
        info.length = static_cast<std::uint32_t>(b->data.size());
        info.volume = b->volume;
        info.pan = b->pan;
    }
    out.resize(n);
}

}  // namespace platform::audio
