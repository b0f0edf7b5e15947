#include "sim/live/picture.h"

#include <zlib.h>

#include <cstring>

namespace sim::live {

namespace {

void mix(std::uint64_t& h, const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 0x100000001B3ull;
    }
}

template <typename T>
void mix_value(std::uint64_t& h, T v) {
    mix(h, &v, sizeof v);
}

void put_u32(std::string& out, std::uint32_t v) {
    const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
    out.append(b, 4);
}

void chunk(std::string& out, const char type[4], const std::uint8_t* data, std::size_t size) {
    put_u32(out, static_cast<std::uint32_t>(size));
    const std::size_t at = out.size();
    out.append(type, 4);
    if (size > 0) out.append(reinterpret_cast<const char*>(data), size);
    const auto crc = crc32(0, reinterpret_cast<const Bytef*>(out.data() + at), static_cast<uInt>(4 + size));
    put_u32(out, static_cast<std::uint32_t>(crc));
}

cairo_status_t append_stream(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::uint64_t gauge_fingerprint(const GaugeInstance& gauge, double ambient) {
    std::uint64_t h = 0xCBF29CE484222325ull;
    mix_value(h, ambient);
    for (const ElementState& s : gauge.elements) {
        mix_value(h, static_cast<std::uint8_t>(s.drawn));
        if (!s.drawn || s.element == nullptr) continue;
        mix_value(h, s.element->image_flags);
        mix_value(h, s.value);
        mix_value(h, s.value2);
        mix_value(h, s.value3);
        mix(h, s.text.data(), s.text.size());
        mix_value(h, s.text.size());
    }
    return h;
}

PngEncoder::PngEncoder() {
    auto* z = new z_stream{};
    // Fastest deflate; the Sub filter already turns the panel's flat colours into runs of zeros.
    if (deflateInit2(z, Z_BEST_SPEED, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        delete z;
        z = nullptr;
    }
    stream_ = z;
}

PngEncoder::~PngEncoder() {
    if (auto* z = static_cast<z_stream*>(stream_)) {
        deflateEnd(z);
        delete z;
    }
}

bool PngEncoder::encode(cairo_surface_t* surface, std::string& out) {
    auto* z = static_cast<z_stream*>(stream_);
    if (z == nullptr || surface == nullptr || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) {
        return false;
    }
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* pixels = cairo_image_surface_get_data(surface);
    if (pixels == nullptr || width <= 0 || height <= 0) return false;

    // Rows of RGBA (not premultiplied), each behind its filter byte, filtered with Sub.
    const std::size_t row_bytes = 1 + 4 * static_cast<std::size_t>(width);
    rows_.resize(row_bytes * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const auto* src = reinterpret_cast<const std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * stride);
        std::uint8_t* row = rows_.data() + static_cast<std::size_t>(y) * row_bytes;
        row[0] = 1;  // Sub
        std::uint8_t prev[4] = {0, 0, 0, 0};
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = src[x];
            const std::uint32_t a = p >> 24;
            std::uint8_t px[4];
            if (a == 255 || a == 0) {
                px[0] = static_cast<std::uint8_t>(p >> 16);
                px[1] = static_cast<std::uint8_t>(p >> 8);
                px[2] = static_cast<std::uint8_t>(p);
            } else {
                px[0] = static_cast<std::uint8_t>(((p >> 16) & 0xFF) * 255 / a);
                px[1] = static_cast<std::uint8_t>(((p >> 8) & 0xFF) * 255 / a);
                px[2] = static_cast<std::uint8_t>((p & 0xFF) * 255 / a);
            }
            px[3] = static_cast<std::uint8_t>(a);
            std::uint8_t* d = row + 1 + 4 * x;
            for (int c = 0; c < 4; ++c) {
                d[c] = static_cast<std::uint8_t>(px[c] - prev[c]);
                prev[c] = px[c];
            }
        }
    }
    deflated_.resize(deflateBound(z, static_cast<uLong>(rows_.size())) + 64);
    deflateReset(z);
    z->next_in = rows_.data();
    z->avail_in = static_cast<uInt>(rows_.size());
    z->next_out = deflated_.data();
    z->avail_out = static_cast<uInt>(deflated_.size());
    if (deflate(z, Z_FINISH) != Z_STREAM_END) return false;
    const std::size_t deflated_size = deflated_.size() - z->avail_out;

    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.append(reinterpret_cast<const char*>(kSignature), 8);
    std::uint8_t ihdr[13] = {};
    for (int i = 0; i < 4; ++i) {
        ihdr[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(width) >> (24 - 8 * i));
        ihdr[4 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(height) >> (24 - 8 * i));
    }
    ihdr[8] = 8;   // bits per channel
    ihdr[9] = 6;   // RGBA
    chunk(out, "IHDR", ihdr, sizeof ihdr);
    chunk(out, "IDAT", deflated_.data(), deflated_size);
    chunk(out, "IEND", nullptr, 0);
    return true;
}

bool encode_png_cairo(cairo_surface_t* surface, std::string& out) {
    return cairo_surface_write_to_png_stream(surface, &append_stream, &out) == CAIRO_STATUS_SUCCESS;
}

}  // namespace sim::live
