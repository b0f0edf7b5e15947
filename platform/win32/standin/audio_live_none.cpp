// The stand-in platform's Windows build has no live sound output (the simulated mixer and its recording
// work as everywhere): a live device cannot be opened, and the rest is never reached.
#include "platform/src/audio_internal.h"

namespace platform::audio {

bool live_open(Device*) { return false; }
void live_close(Device*) {}
bool live_create(Buffer*) { return false; }
void live_upload(Buffer*) {}
void live_destroy(Buffer*) {}
void live_play(Buffer*) {}
void live_stop(Buffer*) {}
void live_set_position(Buffer*) {}
void live_poll(Buffer*) {}
void live_gains(Buffer*) {}
bool live_connected(Device*) { return false; }

}  // namespace platform::audio
