// The sound seam on Windows itself: a device and static secondary buffers of DirectSound. A device is the
// system's IDirectSound object and a buffer its IDirectSoundBuffer; the codes and flags of our interface
// are DirectSound's own, so they pass through unchanged.
#include <windows.h>

#include <mmsystem.h>
#include <dsound.h>

#include <cstddef>

#include "platform/audio.h"

namespace platform::audio {

namespace {

// Device and Buffer are opaque handles. These casts turn them back into the DirectSound interfaces
// they were made from, so they hold only for handles that came from create_device or
// create_buffer.
IDirectSound* Ds(Device* device) { return reinterpret_cast<IDirectSound*>(device); }
IDirectSoundBuffer* Dsb(Buffer* buffer) { return reinterpret_cast<IDirectSoundBuffer*>(buffer); }

// These checks make the interface's flags, statuses and codes equal to DirectSound's. Values then
// pass through without translation, and any mismatch stops the build.
static_assert(kFlagStatic == DSBCAPS_STATIC && kFlagFrequency == DSBCAPS_CTRLFREQUENCY && kFlagPan == DSBCAPS_CTRLPAN &&
              kFlagVolume == DSBCAPS_CTRLVOLUME && kFlagPositionSemantics == DSBCAPS_GETCURRENTPOSITION2);
static_assert(kStatusPlaying == DSBSTATUS_PLAYING && kStatusLost == DSBSTATUS_BUFFERLOST &&
              kStatusLooping == DSBSTATUS_LOOPING);
static_assert(kBufferLost == static_cast<std::int32_t>(DSERR_BUFFERLOST) && kOk == DS_OK &&
              kInvalidParameter == static_cast<std::int32_t>(DSERR_INVALIDPARAM));
static_assert(kCooperativeNormal == DSSCL_NORMAL);
static_assert(kVolumeMin == DSBVOLUME_MIN && kVolumeMax == DSBVOLUME_MAX && kPanLeft == DSBPAN_LEFT &&
              kPanRight == DSBPAN_RIGHT);

// The buffer description as the 32-bit process hands it over: 36 bytes, the format pointer at byte 16.
#if !defined(_WIN64)
static_assert(sizeof(DSBUFFERDESC) == 36 && offsetof(DSBUFFERDESC, dwFlags) == 4 &&
              offsetof(DSBUFFERDESC, dwBufferBytes) == 8 && offsetof(DSBUFFERDESC, lpwfxFormat) == 16 &&
              offsetof(DSBUFFERDESC, guid3DAlgorithm) == 20);
#endif

// Reinterprets the HRESULT as a signed 32-bit value, so failure codes stay negative and equal the
// k* constants checked above.
std::int32_t Code(HRESULT hr) { return static_cast<std::int32_t>(hr); }

}  // namespace

Device* create_device() {
    IDirectSound* ds = nullptr;
    // Opens the default device (a null GUID). Both a failed call and a null interface give null.
    if (FAILED(DirectSoundCreate(nullptr, &ds, nullptr)) || ds == nullptr) return nullptr;
    return reinterpret_cast<Device*>(ds);
}

std::int32_t set_cooperative_level(Device* device, Window* window, int level) {
    if (device == nullptr) return kInvalidParameter;
    // The Window pointer itself is handed over as the window handle.
    return Code(Ds(device)->SetCooperativeLevel(reinterpret_cast<HWND>(window), static_cast<DWORD>(level)));
}

void release_device(Device* device) {
    // Drops the reference taken in create_device; the handle must not be used after this.
    if (device != nullptr) Ds(device)->Release();
}

Buffer* create_buffer(Device* device, const WaveFormat& format, std::uint32_t bytes, std::uint32_t flags,
                      std::string_view /*name*/) {
    // A zero-byte buffer is refused before DirectSound is asked.
    if (device == nullptr || bytes == 0) return nullptr;
    // The format is copied field by field into DirectSound's own structure. A cbSize of 0 means
    // there are no extra format bytes.
    WAVEFORMATEX wave{};
    wave.wFormatTag = format.format_tag;
    wave.nChannels = format.channels;
    wave.nSamplesPerSec = format.samples_per_second;
    wave.nAvgBytesPerSec = format.average_bytes_per_second;
    wave.nBlockAlign = format.block_align;
    wave.wBitsPerSample = format.bits_per_sample;
    wave.cbSize = 0;
    DSBUFFERDESC description{};
    description.dwSize = sizeof description;
    description.dwFlags = flags;
    description.dwBufferBytes = bytes;
    description.dwReserved = 0;
    description.lpwfxFormat = &wave;
    IDirectSoundBuffer* buffer = nullptr;
    if (FAILED(Ds(device)->CreateSoundBuffer(&description, &buffer, nullptr)) || buffer == nullptr) return nullptr;
    return reinterpret_cast<Buffer*>(buffer);
}

std::int32_t lock(Buffer* buffer, std::uint32_t offset, std::uint32_t bytes, void** part1, std::uint32_t* bytes1,
                  void** part2, std::uint32_t* bytes2) {
    if (buffer == nullptr || part1 == nullptr || bytes1 == nullptr) return kInvalidParameter;
    DWORD n1 = 0, n2 = 0;
    // A locked range can wrap past the buffer's end, which is why it comes back in two parts. The
    // second part is asked for only when the caller supplies part2.
    const HRESULT hr = Dsb(buffer)->Lock(offset, bytes, part1, &n1, part2, part2 != nullptr ? &n2 : nullptr, 0);
    *bytes1 = n1;
    // The sizes are written even when the lock fails; in that case they keep their initial zero
    // unless DirectSound set them.
    if (bytes2 != nullptr) *bytes2 = n2;
    return Code(hr);
}

// Takes back the pointers from lock with the number of bytes actually written to each part.
std::int32_t unlock(Buffer* buffer, void* part1, std::uint32_t bytes1, void* part2, std::uint32_t bytes2) {
    if (buffer == nullptr) return kInvalidParameter;
    return Code(Dsb(buffer)->Unlock(part1, bytes1, part2, bytes2));
}

std::int32_t play(Buffer* buffer, bool looping) {
    if (buffer == nullptr) return kInvalidParameter;
    // Reserved and priority are both zero; looping maps to DirectSound's looping flag.
    return Code(Dsb(buffer)->Play(0, 0, looping ? DSBPLAY_LOOPING : 0));
}

std::int32_t stop(Buffer* buffer) { return buffer == nullptr ? kInvalidParameter : Code(Dsb(buffer)->Stop()); }

std::int32_t set_position(Buffer* buffer, std::uint32_t byte_offset) {
    return buffer == nullptr ? kInvalidParameter : Code(Dsb(buffer)->SetCurrentPosition(byte_offset));
}

// Only the play cursor is reported; the write cursor is read and then discarded.
std::int32_t get_position(Buffer* buffer, std::uint32_t* byte_offset) {
    if (buffer == nullptr || byte_offset == nullptr) return kInvalidParameter;
    DWORD play_cursor = 0, write_cursor = 0;
    const HRESULT hr = Dsb(buffer)->GetCurrentPosition(&play_cursor, &write_cursor);
    *byte_offset = play_cursor;
    return Code(hr);
}

// The volume is in hundredths of a decibel: 0 is full volume and lower values attenuate, down to
// kVolumeMin.
std::int32_t set_volume(Buffer* buffer, std::int32_t hundredths_db) {
    return buffer == nullptr ? kInvalidParameter : Code(Dsb(buffer)->SetVolume(hundredths_db));
}

std::int32_t get_volume(Buffer* buffer, std::int32_t* hundredths_db) {
    if (buffer == nullptr || hundredths_db == nullptr) return kInvalidParameter;
    LONG v = 0;
    const HRESULT hr = Dsb(buffer)->GetVolume(&v);
    *hundredths_db = v;
    return Code(hr);
}

std::int32_t set_pan(Buffer* buffer, std::int32_t pan) {
    return buffer == nullptr ? kInvalidParameter : Code(Dsb(buffer)->SetPan(pan));
}

std::int32_t get_pan(Buffer* buffer, std::int32_t* pan) {
    if (buffer == nullptr || pan == nullptr) return kInvalidParameter;
    LONG v = 0;
    const HRESULT hr = Dsb(buffer)->GetPan(&v);
    *pan = v;
    return Code(hr);
}

// The status bits are DirectSound's own, matched to kStatus* by the checks above.
std::int32_t get_status(Buffer* buffer, std::uint32_t* status) {
    if (buffer == nullptr || status == nullptr) return kInvalidParameter;
    DWORD s = 0;
    const HRESULT hr = Dsb(buffer)->GetStatus(&s);
    *status = s;
    return Code(hr);
}

// Used after kBufferLost. Restoring brings back the buffer's memory but not its contents, so the
// caller must write the sound again.
std::int32_t restore(Buffer* buffer) { return buffer == nullptr ? kInvalidParameter : Code(Dsb(buffer)->Restore()); }

void release(Buffer* buffer) {
    if (buffer != nullptr) Dsb(buffer)->Release();
}

}  // namespace platform::audio
