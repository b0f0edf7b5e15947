// The host's Windows build writes its event log and its recordings plain (the compression and FLAC libraries
// it uses are Linux packages): a log named .zst or .gz, or a recording named .flac, is refused with a message.
// The plain log file is the one both hosts share (sim/log_file.cpp).
#include <cerrno>
#include <cstring>

#include "platform/audio.h"
#include "sim/log_file.h"
#include "sim/recording.h"

namespace sim {

namespace {

bool ends_with(const std::string& text, const char* end) {
    const std::size_t n = std::strlen(end);
    return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

}  // namespace

std::unique_ptr<LogFile> LogFile::open(const std::string& path, std::string* error) {
    if (format_of(path) != Format::Plain) {
        if (error) *error = "this build writes no compressed logs";
        return nullptr;
    }
    return open_plain(path, error);
}

namespace recording {

bool is_flac(const std::string& path) { return ends_with(path, ".flac"); }

bool start(const std::string& path) {
    stop();
    if (is_flac(path)) {
        errno = ENOSYS;  // this build writes no FLAC
        return false;
    }
    return platform::audio::start_recording(path);
}

bool stop() { return platform::audio::recording() && platform::audio::stop_recording(); }

bool wav_to_flac(const std::string&, const std::string&, std::string* error) {
    if (error) *error = "this build writes no FLAC";
    return false;
}

}  // namespace recording
}  // namespace sim
