// The event log's compressed files (Zstandard, gzip), and opening a log file by its name. The Linux host's
// part: the plain file is the part both hosts share (log_file.cpp).
#include "sim/log_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <streambuf>
#include <vector>

#include <zlib.h>
#include <zstd.h>

namespace sim {

namespace {

// A stream buffer that hands what it holds to a compressor, which writes to the file.
class Compressor : public std::streambuf {
public:
    // Both buffers are kChunk bytes: in_ is the whole put area that the stream fills, and out_ is
    // where each compressor call writes before the bytes go to the file.
    explicit Compressor(std::FILE* file) : file_(file), in_(kChunk), out_(kChunk) { setp(in_.data(), in_.data() + in_.size()); }
    // Closes the file only if finish() has not already done so. It does not end the compressed
    // stream, so a log must go through finish() for its held bytes and the stream's end to be
    // written.
    ~Compressor() override {
        if (file_ != nullptr) std::fclose(file_);
    }
    // Ends the compressed stream and closes the file.
    bool finish() {
        // A second call leaves the closed file alone and repeats the first answer.
        if (file_ == nullptr) return ok_;
        // The held bytes and the stream's end are compressed before the flush and the close, and a
        // failure from any earlier step still counts.
        ok_ = compress(true) && ok_;
        if (std::fflush(file_) != 0) ok_ = false;
        if (std::fclose(file_) != 0) ok_ = false;
        file_ = nullptr;
        return ok_;
    }

protected:
    static constexpr std::size_t kChunk = 1 << 16;
    // Compresses the bytes held (the whole of them when `end`, closing the stream); false on a failure.
    virtual bool compress_bytes(const char* data, std::size_t size, bool end) = 0;
    // ok_ is sticky: after one short write, every later call returns false.
    bool write_out(const void* data, std::size_t size) {
        if (size > 0 && std::fwrite(data, 1, size, file_) != size) ok_ = false;
        return ok_;
    }
    std::vector<char>& out() { return out_; }

    // Called when the put area is full. After compress(false) the area is empty again, so c always
    // has room. Returning eof makes the ostream set badbit.
    int_type overflow(int_type c) override {
        if (!compress(false)) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    // Copies in pieces that fit the put area and compresses each time it fills: 100000 bytes into
    // an empty buffer go as 65536, a compress, then 34464. On a failed compress it returns the
    // count copied so far, which the ostream takes as a failed write.
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        std::streamsize done = 0;
        while (done < n) {
            if (pptr() == epptr() && !compress(false)) return done;
            const auto room = static_cast<std::streamsize>(epptr() - pptr());
            const std::streamsize take = std::min(room, n - done);
            std::memcpy(pptr(), s + done, static_cast<std::size_t>(take));
            // take is at most kChunk, so it fits the int that pbump takes.
            pbump(static_cast<int>(take));
            done += take;
        }
        return done;
    }

private:
    // The put area is reset even when compression failed, so overflow can still store its
    // character. After finish (file_ null) or after a failure, nothing more is compressed.
    bool compress(bool end) {
        if (file_ == nullptr || !ok_) return false;
        const auto held = static_cast<std::size_t>(pptr() - pbase());
        if (!compress_bytes(pbase(), held, end)) ok_ = false;
        setp(in_.data(), in_.data() + in_.size());
        return ok_;
    }

    std::FILE* file_;
    std::vector<char> in_;
    std::vector<char> out_;
    bool ok_ = true;
};

class ZstdCompressor final : public Compressor {
public:
    // Level 3 is set only on a context that was made; a null context is reported through ready().
    explicit ZstdCompressor(std::FILE* file) : Compressor(file), context_(ZSTD_createCCtx()) {
        if (context_ != nullptr) ZSTD_CCtx_setParameter(context_, ZSTD_c_compressionLevel, 3);
    }
    ~ZstdCompressor() override { ZSTD_freeCCtx(context_); }
    bool ready() const { return context_ != nullptr; }

private:
    // Each pass writes into out_ from its start and sends what it produced to the file. Without
    // end, consuming all the input is enough, since zstd may keep some internally. With end, it
    // loops until ZSTD_compressStream2 returns 0, which means the frame is fully flushed.
    bool compress_bytes(const char* data, std::size_t size, bool end) override {
        ZSTD_inBuffer in{data, size, 0};
        for (;;) {
            ZSTD_outBuffer out{this->out().data(), this->out().size(), 0};
            const std::size_t left = ZSTD_compressStream2(context_, &out, &in, end ? ZSTD_e_end : ZSTD_e_continue);
            if (ZSTD_isError(left)) return false;
            if (!write_out(out.dst, out.pos)) return false;
            if (end ? left == 0 : in.pos == in.size) return true;
        }
    }
    ZSTD_CCtx* context_;
};

class GzipCompressor final : public Compressor {
public:
    explicit GzipCompressor(std::FILE* file) : Compressor(file) {
        // 15 bits of window, plus 16: a gzip header and trailer around the deflate stream.
        ready_ = deflateInit2(&stream_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~GzipCompressor() override {
        if (ready_) deflateEnd(&stream_);
    }
    bool ready() const { return ready_; }

private:
    // next_in is not const in zlib's struct, hence the cast. size is at most kChunk, so the uInt
    // count holds it.
    bool compress_bytes(const char* data, std::size_t size, bool end) override {
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        stream_.avail_in = static_cast<uInt>(size);
        for (;;) {
            stream_.next_out = reinterpret_cast<Bytef*>(out().data());
            stream_.avail_out = static_cast<uInt>(out().size());
            const int status = deflate(&stream_, end ? Z_FINISH : Z_NO_FLUSH);
            if (status == Z_STREAM_ERROR) return false;
            if (!write_out(out().data(), out().size() - stream_.avail_out)) return false;
            // Without end, used-up input is not enough: a full out_ may mean deflate has more to
            // give, so the loop goes on until output space is left over. With end, it loops until
            // Z_STREAM_END.
            if (end ? status == Z_STREAM_END : (stream_.avail_in == 0 && stream_.avail_out != 0)) return true;
        }
    }
    // Zeroed so that zalloc, zfree and opaque are null, which tells zlib to use its own allocator.
    z_stream stream_{};
    bool ready_ = false;
};

template <typename Buffer>
class CompressedFile final : public LogFile {
public:
    // buffer_ is declared before stream_, so it exists when stream_ takes its address and outlives
    // stream_ on destruction.
    explicit CompressedFile(std::FILE* file) : buffer_(file), stream_(&buffer_) {}
    bool ready() const { return buffer_.ready(); }
    std::ostream& stream() override { return stream_; }
    // Compressor keeps the default sync, so the flush hands nothing over. The stream's state is
    // read to catch an earlier failed write; then finish compresses the held bytes, ends the
    // stream and closes the file. Both must succeed.
    bool close() override {
        stream_.flush();
        const bool ok = static_cast<bool>(stream_);
        return buffer_.finish() && ok;
    }

private:
    Buffer buffer_;
    std::ostream stream_;
};

template <typename Buffer>
std::unique_ptr<LogFile> open_compressed(const std::string& path, std::string* error) {
    // errno is cleared so that a failed fopen which set no errno is reported as EACCES rather than
    // a stale value.
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        if (error) *error = std::strerror(errno != 0 ? errno : EACCES);
        return nullptr;
    }
    // If the compressor is not ready, the CompressedFile is destroyed on return, which closes the
    // file.
    auto log = std::make_unique<CompressedFile<Buffer>>(file);
    if (!log->ready()) {
        if (error) *error = "the compressor could not be started";
        return nullptr;
    }
    return log;
}

}  // namespace

// The name picks the format; Plain names go to open_plain.
std::unique_ptr<LogFile> LogFile::open(const std::string& path, std::string* error) {
    switch (format_of(path)) {
        case Format::Zstd: return open_compressed<ZstdCompressor>(path, error);
        case Format::Gzip: return open_compressed<GzipCompressor>(path, error);
        case Format::Plain: break;
    }
    return open_plain(path, error);
}

}  // namespace sim
