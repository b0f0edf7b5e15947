#include "sim/live/picture.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace sim::live {

namespace {

// A premultiplied ARGB32 pixel as the straight R, G, B, A bytes a canvas takes (colours un-premultiplied,
// truncating).
inline void to_rgba(std::uint32_t p, std::uint8_t* d) {
    const std::uint32_t a = p >> 24;
    if (a == 255 || a == 0) {
        d[0] = static_cast<std::uint8_t>(p >> 16);
        d[1] = static_cast<std::uint8_t>(p >> 8);
        d[2] = static_cast<std::uint8_t>(p);
    } else {
        d[0] = static_cast<std::uint8_t>(((p >> 16) & 0xFF) * 255 / a);
        d[1] = static_cast<std::uint8_t>(((p >> 8) & 0xFF) * 255 / a);
        d[2] = static_cast<std::uint8_t>((p & 0xFF) * 255 / a);
    }
    d[3] = static_cast<std::uint8_t>(a);
}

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

namespace {

// A deflate stream at the fastest level, or null when zlib cannot start one.
void* new_fast_deflate() {
    auto* z = new z_stream{};
    if (deflateInit2(z, Z_BEST_SPEED, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        delete z;
        return nullptr;
    }
    return z;
}

void free_deflate(void* stream) {
    if (auto* z = static_cast<z_stream*>(stream)) {
        deflateEnd(z);
        delete z;
    }
}

}  // namespace

// Fastest deflate; the Sub filter already turns the panel's flat colours into runs of zeros.
PngEncoder::PngEncoder() : stream_(new_fast_deflate()) {}

PngEncoder::~PngEncoder() { free_deflate(stream_); }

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
            std::uint8_t px[4];
            to_rgba(src[x], px);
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

// ------------------------------------------------------------------------------------------- the canvas

namespace {

// Bands of changed rows are cut at this height: a turning needle's changes run diagonally, and short bands
// keep its rectangles close around them.
constexpr int kBandRows = 8;
// More damaged rectangles than this in one frame are drawn as the box around them.
constexpr int kMaxDamage = 4096;

bool same_element(const ElementState& a, std::uint32_t flags_a, const ElementState& b) {
    if (a.element != b.element || a.drawn != b.drawn) return false;
    if (!b.drawn) return true;
    const std::uint32_t flags_b = b.element ? b.element->image_flags : 0;
    // Values compared bit for bit: a NaN that stays a NaN is no change.
    return flags_a == flags_b && std::memcmp(&a.value, &b.value, sizeof a.value) == 0 &&
           std::memcmp(&a.value2, &b.value2, sizeof a.value2) == 0 && std::memcmp(&a.value3, &b.value3, sizeof a.value3) == 0 &&
           a.text == b.text;
}

render::PixelRect clamp_to(const render::PixelRect& r, int width, int height) {
    const int x0 = std::clamp(r.x, 0, width), y0 = std::clamp(r.y, 0, height);
    const long long x1 = std::clamp<long long>(static_cast<long long>(r.x) + r.width, 0, width);
    const long long y1 = std::clamp<long long>(static_cast<long long>(r.y) + r.height, 0, height);
    return {x0, y0, static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
}

}  // namespace

// The rectangles' union as rectangles that do not overlap, clamped to the picture: the rows are cut into
// slabs where a rectangle starts or ends, each slab's spans are merged, and a slab whose spans are those of
// the slab just above it extends that one's boxes. More than kMaxDamage boxes become the box around them.
void GaugeCanvas::disjoint_boxes(const std::vector<render::PixelRect>& rects, int width, int height) {
    damage_.clear();
    clamped_.clear();
    for (const render::PixelRect& r : rects) {
        const render::PixelRect c = clamp_to(r, width, height);
        if (!c.empty()) clamped_.push_back(c);
    }
    if (clamped_.empty()) return;
    edges_.clear();
    for (const render::PixelRect& r : clamped_) {
        edges_.push_back(r.y);
        edges_.push_back(r.y + r.height);
    }
    std::sort(edges_.begin(), edges_.end());
    edges_.erase(std::unique(edges_.begin(), edges_.end()), edges_.end());
    std::sort(clamped_.begin(), clamped_.end(), [](const render::PixelRect& a, const render::PixelRect& b) { return a.y < b.y; });
    std::size_t next = 0;       // the next rectangle by its top
    active_.clear();            // rectangles that reach into the slab
    std::size_t above = 0, above_count = 0;  // the boxes of the slab just above (in damage_)
    int above_bottom = -1;
    for (std::size_t k = 0; k + 1 < edges_.size(); ++k) {
        const int y0 = edges_[k], y1 = edges_[k + 1];
        std::erase_if(active_, [&](const render::PixelRect& r) { return r.y + r.height <= y0; });
        while (next < clamped_.size() && clamped_[next].y <= y0) active_.push_back(clamped_[next++]);
        spans_.clear();
        for (const render::PixelRect& r : active_) spans_.push_back({r.x, r.x + r.width});
        if (spans_.empty()) continue;
        std::sort(spans_.begin(), spans_.end());
        std::size_t merged = 0;
        for (std::size_t i = 1; i < spans_.size(); ++i) {
            if (spans_[i].first <= spans_[merged].second) spans_[merged].second = std::max(spans_[merged].second, spans_[i].second);
            else spans_[++merged] = spans_[i];
        }
        spans_.resize(merged + 1);
        bool same = above_bottom == y0 && above_count == spans_.size();
        for (std::size_t i = 0; same && i < spans_.size(); ++i) {
            same = damage_[above + i].x == spans_[i].first && damage_[above + i].x + damage_[above + i].width == spans_[i].second;
        }
        if (same) {
            for (std::size_t i = 0; i < spans_.size(); ++i) damage_[above + i].height += y1 - y0;
        } else {
            above = damage_.size();
            above_count = spans_.size();
            for (const auto& [x0, x1] : spans_) damage_.push_back({x0, y0, x1 - x0, y1 - y0});
        }
        above_bottom = y1;
    }
    if (damage_.size() > static_cast<std::size_t>(kMaxDamage)) {
        int x0 = width, y0 = height, x1 = 0, y1 = 0;
        for (const render::PixelRect& r : damage_) {
            x0 = std::min(x0, r.x);
            y0 = std::min(y0, r.y);
            x1 = std::max(x1, r.x + r.width);
            y1 = std::max(y1, r.y + r.height);
        }
        damage_.assign(1, {x0, y0, x1 - x0, y1 - y0});
    }
}

GaugeCanvas::GaugeCanvas() = default;

GaugeCanvas::~GaugeCanvas() {
    if (cr_) cairo_destroy(cr_);
}

GaugeCanvas::Change GaugeCanvas::update(const GaugeInstance& gauge, render::Artwork& artwork, const render::RenderOptions& options) {
    changed_.clear();
    int width = 0, height = 0;
    render::gauge_size(gauge, artwork, &width, &height);
    width = std::max(1, width);
    height = std::max(1, height);
    const bool all = !valid_ || width != image_.width() || height != image_.height() || options.ambient != ambient_ ||
                       drawn_.size() != gauge.elements.size();
    if (all) {
        if (width != image_.width() || height != image_.height() || image_.surface() == nullptr) {
            if (cr_) cairo_destroy(cr_);
            image_ = render::Image(width, height);
            cr_ = cairo_create(image_.surface());
            // Room for the largest frame made now (the whole picture damaged at worst), so that no frame
            // after this one allocates.
            before_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
            for (auto* v : {&areas_, &damage_, &pieces_, &clamped_, &active_, &changed_}) v->reserve(kMaxDamage + 1);
            edges_.reserve(2 * kMaxDamage + 2);
            spans_.reserve(kMaxDamage + 1);
        }
        cairo_save(cr_);
        cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr_);
        cairo_restore(cr_);
        cairo_save(cr_);
        render::draw_gauge(cr_, gauge, artwork, options, nullptr);
        cairo_restore(cr_);
        cairo_surface_flush(image_.surface());
        drawn_.resize(gauge.elements.size());
        flags_.resize(gauge.elements.size());
        for (std::size_t i = 0; i < gauge.elements.size(); ++i) {
            drawn_[i] = gauge.elements[i];
            flags_[i] = gauge.elements[i].element ? gauge.elements[i].element->image_flags : 0;
        }
        ambient_ = options.ambient;
        valid_ = true;
        changed_.push_back(whole());
        return Change::Whole;
    }

    // Where the changed elements were, and are, as rectangles that do not overlap.
    areas_.clear();
    for (std::size_t i = 0; i < gauge.elements.size(); ++i) {
        const ElementState& now = gauge.elements[i];
        if (same_element(drawn_[i], flags_[i], now)) continue;
        render::element_area(gauge, drawn_[i], artwork, areas_);
        render::element_area(gauge, now, artwork, areas_);
        drawn_[i].element = now.element;
        drawn_[i].drawn = now.drawn;
        drawn_[i].value = now.value;
        drawn_[i].value2 = now.value2;
        drawn_[i].value3 = now.value3;
        drawn_[i].text.assign(now.text);  // keeps its buffer
        flags_[i] = now.element ? now.element->image_flags : 0;
    }
    disjoint_boxes(areas_, width, height);
    if (damage_.empty()) return Change::None;

    // The pixels there before; then those places cleared and the gauge drawn again inside them only.
    cairo_surface_flush(image_.surface());
    const int stride = cairo_image_surface_get_stride(image_.surface());
    auto row = [&](int x, int y) {
        return reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(image_.surface()) + static_cast<std::ptrdiff_t>(y) * stride) + x;
    };
    std::size_t area = 0;
    for (const render::PixelRect& r : damage_) area += static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height);
    if (before_.size() < area) before_.resize(area);
    std::uint32_t* keep = before_.data();
    for (const render::PixelRect& r : damage_) {
        for (int y = r.y; y < r.y + r.height; ++y, keep += r.width) {
            std::uint32_t* p = row(r.x, y);
            const std::size_t bytes = sizeof(std::uint32_t) * static_cast<std::size_t>(r.width);
            std::memcpy(keep, p, bytes);
            std::memset(p, 0, bytes);
        }
    }
    cairo_surface_mark_dirty(image_.surface());
    cairo_save(cr_);
    render::draw_gauge_in(cr_, gauge, artwork, options, damage_, pieces_);
    cairo_restore(cr_);
    cairo_surface_flush(image_.surface());

    // What differs, in bands of rows.
    const std::uint32_t* old = before_.data();
    for (const render::PixelRect& r : damage_) {
        render::PixelRect band{};
        int band_end = 0;  // x just past the band's last changed pixel
        auto close_band = [&] {
            if (band.height > 0) {
                band.width = band_end - band.x;
                changed_.push_back(band);
            }
            band = {};
        };
        for (int y = r.y; y < r.y + r.height; ++y, old += r.width) {
            const std::uint32_t* now = row(r.x, y);
            int first = 0;
            while (first < r.width && now[first] == old[first]) ++first;
            if (first == r.width) {
                close_band();
                continue;
            }
            int last = r.width - 1;
            while (now[last] == old[last]) --last;
            const int x0 = r.x + first, x1 = r.x + last + 1;
            if (band.height == 0) {
                band = {x0, y, 0, 1};
                band_end = x1;
            } else {
                band.x = std::min(band.x, x0);
                band_end = std::max(band_end, x1);
                ++band.height;
            }
            if (band.height == kBandRows) close_band();
        }
        close_band();
    }
    return changed_.empty() ? Change::None : Change::Rects;
}

// ---------------------------------------------------------------------------------------------- patches

PatchEncoder::PatchEncoder() : stream_(new_fast_deflate()) {}

PatchEncoder::~PatchEncoder() { free_deflate(stream_); }

bool PatchEncoder::encode(const std::string& label, cairo_surface_t* surface, const std::vector<render::PixelRect>& rects, std::string& out) {
    auto* z = static_cast<z_stream*>(stream_);
    if (z == nullptr || rects.empty() || rects.size() > 0xFFFF || label.size() > 255 || surface == nullptr ||
        cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE || cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) {
        return false;
    }
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* pixels = cairo_image_surface_get_data(surface);
    if (pixels == nullptr) return false;
    std::size_t bytes = 0;
    for (const render::PixelRect& r : rects) {
        if (r.empty() || r.x < 0 || r.y < 0 || r.x + r.width > width || r.y + r.height > height || r.width > 0xFFFF || r.height > 0xFFFF) return false;
        bytes += 4 * static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height);
    }
    if (rows_.size() < bytes) rows_.resize(bytes);
    std::uint8_t* d = rows_.data();
    for (const render::PixelRect& r : rects) {
        for (int y = r.y; y < r.y + r.height; ++y) {
            const auto* src = reinterpret_cast<const std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * stride) + r.x;
            for (int x = 0; x < r.width; ++x, d += 4) to_rgba(src[x], d);
        }
    }
    auto u16 = [&](unsigned v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>((v >> 8) & 0xFF);
    };
    out += '\x01';
    out += static_cast<char>(label.size());
    out += label;
    u16(static_cast<unsigned>(rects.size()));
    for (const render::PixelRect& r : rects) {
        u16(static_cast<unsigned>(r.x));
        u16(static_cast<unsigned>(r.y));
        u16(static_cast<unsigned>(r.width));
        u16(static_cast<unsigned>(r.height));
    }
    const std::size_t at = out.size();
    out.resize(at + deflateBound(z, static_cast<uLong>(bytes)) + 64);
    deflateReset(z);
    z->next_in = rows_.data();
    z->avail_in = static_cast<uInt>(bytes);
    z->next_out = reinterpret_cast<Bytef*>(out.data() + at);
    z->avail_out = static_cast<uInt>(out.size() - at);
    if (deflate(z, Z_FINISH) != Z_STREAM_END) {
        out.resize(at);
        return false;
    }
    out.resize(out.size() - z->avail_out);
    return true;
}

bool encode_png_cairo(cairo_surface_t* surface, std::string& out) {
    return cairo_surface_write_to_png_stream(surface, &append_stream, &out) == CAIRO_STATUS_SUCCESS;
}

}  // namespace sim::live
