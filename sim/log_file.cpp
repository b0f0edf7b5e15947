// The event log's plain file and the choice of format by name: the part of the log file that both hosts
// build (the Linux host adds the compressed files in log_file_compressed.cpp).
#include "sim/log_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace sim {

namespace {

bool ends_with(const std::string& text, const char* end) {
    const std::size_t n = std::strlen(end);
    return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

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

}  // namespace

LogFile::Format LogFile::format_of(const std::string& path) {
    if (ends_with(path, ".zst")) return Format::Zstd;
    if (ends_with(path, ".gz")) return Format::Gzip;
    return Format::Plain;
}

std::unique_ptr<LogFile> LogFile::open_plain(const std::string& path, std::string* error) {
    errno = 0;
    auto file = std::make_unique<PlainFile>(path);
    if (!file->is_open()) {
        if (error) *error = std::strerror(errno != 0 ? errno : EACCES);
        return nullptr;
    }
    return file;
}

}  // namespace sim
