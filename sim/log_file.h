// The event log's file: written as it goes, plain, or compressed when its name ends in ".zst" (Zstandard)
// or ".gz" (gzip). Either decompresses to the plain log, byte for byte.
#pragma once

#include <memory>
#include <ostream>
#include <string>

namespace sim {

class LogFile {
public:
    enum class Format { Plain, Zstd, Gzip };
    // By the file's name.
    static Format format_of(const std::string& path);
    // Opens (truncates) the file; nullptr with the reason in `error` when it cannot be written.
    static std::unique_ptr<LogFile> open(const std::string& path, std::string* error);
    // The same as a plain file, whatever its name.
    static std::unique_ptr<LogFile> open_plain(const std::string& path, std::string* error);
    virtual ~LogFile() = default;
    virtual std::ostream& stream() = 0;
    // Writes out what is buffered and ends the compressed stream; false when any write failed (errno says
    // why, when it knows).
    virtual bool close() = 0;
};

}  // namespace sim
