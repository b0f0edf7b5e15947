// The event log's file: a compressed log decompresses to the plain one, byte for byte.
#include <gtest/gtest.h>

#include <zlib.h>
#include <zstd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "sim/log_file.h"

namespace sim {
namespace {

// Binary mode, so the bytes compared are exactly the bytes written.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Streams the frame through 64 KiB chunks until all input is used. A decode error returns a marker
// that can never equal the expected log, and empty input gives an empty string.
std::string unzstd(const std::string& data) {
    std::string out;
    ZSTD_DStream* d = ZSTD_createDStream();
    ZSTD_inBuffer in{data.data(), data.size(), 0};
    std::string chunk(1 << 16, '\0');
    while (in.pos < in.size) {
        ZSTD_outBuffer o{chunk.data(), chunk.size(), 0};
        const std::size_t r = ZSTD_decompressStream(d, &o, &in);
        if (ZSTD_isError(r)) {
            ZSTD_freeDStream(d);
            return "zstd error";
        }
        out.append(chunk.data(), o.pos);
    }
    ZSTD_freeDStream(d);
    return out;
}

// gzread returns 0 at the end and -1 on an error; either one ends the loop.
std::string gunzip(const std::filesystem::path& path) {
    gzFile f = gzopen(path.c_str(), "rb");
    std::string out;
    char chunk[4096];
    for (int n; (n = gzread(f, chunk, sizeof chunk)) > 0;) out.append(chunk, static_cast<std::size_t>(n));
    gzclose(f);
    return out;
}

TEST(LogFile, ACompressedLogDecompressesToThePlainOne) {
    // The process id keeps simultaneous runs apart.
    const auto dir = std::filesystem::temp_directory_path() / ("qz730-log-file-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // Lines enough to fill the compressors' buffers many times, written in pieces of every size.
    std::string plain;
    // The varying numbers keep the text from compressing trivially. 60000 lines come to some
    // megabytes, many times the 64 KiB buffers.
    for (int i = 0; i < 60000; ++i) {
        plain += "{\"t\":" + std::to_string(i * 55 / 1000) + ".000,\"type\":\"calc\",\"code\":\"(L:NAV_MODE_CAPT, number) " +
                 std::to_string(i * 7919 % 10007) + "\"}\n";
    }
    for (const char* name : {"log.jsonl", "log.jsonl.zst", "log.jsonl.gz", "empty.jsonl.zst", "empty.jsonl.gz"}) {
        const bool empty = std::string(name).starts_with("empty");
        std::string error;
        auto file = LogFile::open((dir / name).string(), &error);
        ASSERT_TRUE(file) << name << ": " << error;
        if (!empty) {
            std::size_t at = 0;
            // Piece sizes run 1, 4, 13, 40, 121, 364, and so on, never above 70001. So some writes
            // are tiny and some exceed the 64 KiB buffer in one call.
            for (std::size_t piece = 1; at < plain.size(); piece = piece * 3 % 70001 + 1) {
                const std::size_t n = std::min(piece, plain.size() - at);
                file->stream().write(plain.data() + at, static_cast<std::streamsize>(n));
                at += n;
            }
        }
        ASSERT_TRUE(file->close()) << name;
        const std::string want = empty ? "" : plain;
        switch (LogFile::format_of(name)) {
            case LogFile::Format::Plain: EXPECT_EQ(read_file(dir / name), want); break;
            case LogFile::Format::Zstd: {
                const std::string packed = read_file(dir / name);
                // Size bounds: the zstd file must be under a fifth of the plain log, and the gzip
                // file under a third, each plus 100 bytes.
                EXPECT_LT(packed.size(), plain.size() / 5 + 100);
                EXPECT_EQ(unzstd(packed), want) << name;
                break;
            }
            case LogFile::Format::Gzip:
                EXPECT_LT(std::filesystem::file_size(dir / name), plain.size() / 3 + 100);
                EXPECT_EQ(gunzip(dir / name), want) << name;
                break;
        }
    }
    std::string error;
    // Opening inside a folder that does not exist fails for the compressed path with
    // strerror(ENOENT)'s text. The plain path must fail too, but its message is not checked.
    EXPECT_FALSE(LogFile::open((dir / "no" / "such" / "log.jsonl.zst").string(), &error));
    EXPECT_EQ(error, "No such file or directory");
    EXPECT_FALSE(LogFile::open((dir / "no" / "log.jsonl").string(), &error));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace sim
