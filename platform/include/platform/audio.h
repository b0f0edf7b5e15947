// What the gauge modules need of a sound output, as our own small interface: a device, static buffers
// created from a wave format and a length and filled once, play once or looping, stop, position in bytes,
// volume in hundredths of a decibel, pan, status bits, restore, release.
//
// Two back ends behind it, chosen by the host program at run time:
//  - simulated: a deterministic software mixer advanced by the host's clock ("playing" and "position"
//    follow simulated time exactly); it can record everything heard to a WAV file;
//  - live: the machine's audio device through OpenAL Soft; with no device every operation does nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
struct Window;
}

namespace platform::audio {

struct Device;
struct Buffer;

// The 16 bytes of a WAV format chunk, and the extra bytes some formats carry after them.
struct WaveFormat {
    std::uint16_t format_tag = 1;       // 1 = PCM
    std::uint16_t channels = 1;
    std::uint32_t samples_per_second = 22050;
    std::uint32_t average_bytes_per_second = 44100;
    std::uint16_t block_align = 2;
    std::uint16_t bits_per_sample = 16;
};

// Result codes, as the modules' callers know them.
inline constexpr std::int32_t kOk = 0;
inline constexpr std::int32_t kFailed = static_cast<std::int32_t>(0x80004005u);
inline constexpr std::int32_t kInvalidParameter = static_cast<std::int32_t>(0x80070057u);
inline constexpr std::int32_t kBufferLost = static_cast<std::int32_t>(0x88780096u);

// Buffer capability flags (as requested at creation).
inline constexpr std::uint32_t kFlagStatic = 0x2;
inline constexpr std::uint32_t kFlagFrequency = 0x20;
inline constexpr std::uint32_t kFlagPan = 0x40;
inline constexpr std::uint32_t kFlagVolume = 0x80;
inline constexpr std::uint32_t kFlagPositionSemantics = 0x10000;

// Status bits.
inline constexpr std::uint32_t kStatusPlaying = 0x1;
inline constexpr std::uint32_t kStatusLost = 0x2;
inline constexpr std::uint32_t kStatusLooping = 0x4;

inline constexpr std::int32_t kVolumeMin = -10000;  // silent
inline constexpr std::int32_t kVolumeMax = 0;       // full
inline constexpr std::int32_t kPanLeft = -10000;
inline constexpr std::int32_t kPanRight = 10000;
inline constexpr int kCooperativeNormal = 1;

// ---- what a module calls

// The default output device, or null when there is none.
Device* create_device();
std::int32_t set_cooperative_level(Device* device, Window* window, int level);
void release_device(Device* device);

// A static buffer of `bytes` bytes in `format`. `name` (the file it comes from) shows in the host's log.
// Null when the device is null, the format is not playable or bytes is 0.
Buffer* create_buffer(Device* device, const WaveFormat& format, std::uint32_t bytes, std::uint32_t flags,
                      std::string_view name);
// Lock returns up to two parts (the second when the range wraps past the end); unlock takes them back.
std::int32_t lock(Buffer* buffer, std::uint32_t offset, std::uint32_t bytes, void** part1, std::uint32_t* bytes1,
                  void** part2, std::uint32_t* bytes2);
std::int32_t unlock(Buffer* buffer, void* part1, std::uint32_t bytes1, void* part2, std::uint32_t bytes2);
// Plays from the current position; a buffer already playing keeps its position and takes the new looping flag.
std::int32_t play(Buffer* buffer, bool looping);
// Stops; the position stays.
std::int32_t stop(Buffer* buffer);
std::int32_t set_position(Buffer* buffer, std::uint32_t byte_offset);
std::int32_t get_position(Buffer* buffer, std::uint32_t* byte_offset);
std::int32_t set_volume(Buffer* buffer, std::int32_t hundredths_db);  // outside -10000..0: kInvalidParameter
std::int32_t get_volume(Buffer* buffer, std::int32_t* hundredths_db);
std::int32_t set_pan(Buffer* buffer, std::int32_t pan);                // outside -10000..10000: kInvalidParameter
std::int32_t get_pan(Buffer* buffer, std::int32_t* pan);
std::int32_t get_status(Buffer* buffer, std::uint32_t* status);
// Gives a lost buffer its memory back (contents must be filled again); kBufferLost while the device is away.
std::int32_t restore(Buffer* buffer);
void release(Buffer* buffer);

// ---- what the host drives

enum class Backend { Simulated, Live };
// Chooses the back end for devices created from now on (default: simulated).
void select_backend(Backend backend);
Backend backend();
// Advances the simulated mixer by `seconds` of simulated time, mixing what plays.
void advance(double seconds);
// The most sound data a WAV file can say it holds (its sizes are 32-bit).
inline constexpr std::uint64_t kWavMaxDataBytes = 0xFFFFFFFFull - 44;
// Records everything the simulated mixer hears from now on; written as a 16-bit stereo WAV file at
// stop_recording (or when the recording is replaced). False when the file cannot be written. A recording
// that reaches `max_data_bytes` (at most the format's limit) stops growing, with a warning on standard
// error and in the host's event log ("recording_limit").
bool start_recording(const std::string& path, std::uint32_t sample_rate = 22050, std::uint64_t max_data_bytes = kWavMaxDataBytes);
bool stop_recording();
// Hands everything the simulated mixer hears, block by block as it mixes, to `tap` (16-bit little-endian
// stereo frames at `rate`): the same samples a recording gets, whether or not one runs. Called on the
// thread that advances the mixer; null stops it.
using MixTap = void (*)(const std::uint8_t* frames, std::size_t count, std::uint32_t rate, void* user);
void set_mix_tap(MixTap tap, void* user);
// Hands every block the running recording takes, as it takes it, to `tap` as well: the frames its file
// gets, in order (none past its size limit or after a failed write). Called on the thread that advances
// the mixer; null stops it, and so does the end of the recording.
void set_recording_tap(MixTap tap, void* user);
// Makes every buffer of every device lost (as when another program takes the device), or the device
// unavailable for restores while `unavailable` is set.
void lose_buffers(bool unavailable);
// Buffers alive now (for checks that nothing leaks).
std::size_t buffer_count();
// How often a buffer operation was given a handle that names no live buffer (one already released) since
// the process started.
std::uint64_t dead_handle_uses();

// What the host's checks see of one buffer.
struct BufferInfo {
    std::string name;           // the file it came from, as given at creation
    bool playing = false;
    bool looping = false;
    bool lost = false;
    std::uint32_t position = 0;  // bytes
    std::uint32_t length = 0;    // bytes
    std::int32_t volume = 0;
    std::int32_t pan = 0;
};
// Every buffer alive now, in creation order.
std::vector<BufferInfo> buffer_infos();
// The same into `out`, whose elements and names keep their memory (for a caller that asks every tick).
void buffer_infos(std::vector<BufferInfo>& out);
// Whether a sound is named by `wanted`: its path ("Sound/qz730/click2.wav", either slash), its file name
// ("click2.wav") or its stem ("click2"); "*" stands for any run of characters ("ZUVO_Boeing_*").
bool sound_named(std::string_view wanted, std::string_view log_name);
// Leaves the sounds so named, loaded now or later, out of what the output plays and records. Their buffers
// play on as before: status, position, the volume the module set and the host's log are unchanged.
void mute(std::string_view name);
// Every sound is heard again (the host starts each run so).
void unmute_all();

// Simulated time the mixer has been advanced by since the process started, in seconds.
double mixer_time_s();
// The rate the simulated mixer renders at (the recording's rate while one runs; 22050 otherwise).
std::uint32_t output_rate();
// True while a recording runs.
bool recording();
// The loudest sample (0..32767, either channel) recorded between two mixer times (seconds, as
// mixer_time_s() counts them); -1 when no recording runs or the span lies outside what it holds.
int recorded_peak(double from_s, double to_s);

}  // namespace platform::audio
