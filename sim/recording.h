// The recording of what the cockpit plays: a 16-bit stereo WAV file as the mixer writes it, or lossless
// FLAC for a file named *.flac. A FLAC recording is encoded as it is mixed, on a thread of its own; the
// mixer writes a WAV file beside it all the same (which the audio checks read while it runs), and that
// file goes when the recording stops. Decoded, the FLAC file gives the WAV file's samples exactly.
#pragma once

#include <string>

namespace sim::recording {

bool is_flac(const std::string& path);
// Starts recording to the file (ending any recording that runs); false when it cannot be written.
bool start(const std::string& path);
// Ends the recording and writes its file; false when it could not be written in full.
bool stop();
// Encodes a 16-bit PCM WAV file (as the mixer writes it) as FLAC; false, with the reason, when it cannot.
bool wav_to_flac(const std::string& wav, const std::string& flac, std::string* error);

}  // namespace sim::recording
