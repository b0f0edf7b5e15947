// The host's Windows build writes its event log and its recordings plain (the compression and FLAC libraries
// it uses are Linux packages): a log named .zst or .gz, or a recording named .flac, is refused with a message.
#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/audio.h"
#include "sim/log_file.h"
#include "sim/recording.h"

namespace sim {

namespace {

class PlainFile final : public LogFile {
public:
    explicit PlainFile(const std::string& path) : file_(path, std::ios::binary | std::ios::trunc) {}
    bool is_open() const { return static_cast<bool>(file_); }
    std::ostream& stream() override { return file_; }
    bool close() override {
        file_.flush();
        bool ok = static_cast<bool>(file_);
        file_.close();
        return ok && static_cast<bool>(file_);
    }

private:
    std::ofstream file_;
};

bool ends_with(const std::string& text, const char* end) {
    const std::size_t n = std::strlen(end);
    return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

}  // namespace

LogFile::Format LogFile::format_of(const std::string& path) {
    if (ends_with(path, ".zst")) return Format::Zstd;
    if (ends_with(path, ".gz")) return Format::Gzip;
    return Format::Plain;
}

std::unique_ptr<LogFile> LogFile::open(const std::string& path, std::string* error) {
    if (format_of(path) != Format::Plain) {
        if (error) *error = "this build writes no compressed logs";
        return nullptr;
    }
    errno = 0;
    auto file = std::make_unique<PlainFile>(path);
    if (!file->is_open()) {
        if (error) *error = std::strerror(errno != 0 ? errno : EACCES);
        return nullptr;
    }
    return file;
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
