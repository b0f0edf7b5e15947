/*
 * Turns a gauge's cairo ARGB32 picture into messages for the pages, and reads one kind back.
 * GaugeCanvas keeps one picture per gauge. It redraws only the elements whose state changed, since
 * the last call, inside non-overlapping boxes, compares the pixels before and after, and reports
 * the changed bands of rows. It reports the whole picture on the first call and when the size, the
 * ambient value or the element count changes. PngEncoder writes a whole picture as a PNG with
 * zlib. PatchEncoder writes changed rectangles in a compact patch format, and decode_patch
 * reverses it. PatchWorker shares patch encoding between its own thread and the caller, which must
 * call finish before the pixels, labels, rectangles or outputs it submitted change.
 */
#include "sim/live/picture.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sim::live {

namespace {

// A premultiplied ARGB32 pixel as the straight R, G, B, A bytes a canvas takes (colours un-premultiplied,
// truncating).
inline void to_rgba(std::uint32_t p, std::uint8_t* d) {
    // Premultiplied colour cannot exceed alpha, so dividing by a scales it back up; at alpha 0 and
    // 255 the bytes are passed through as they are.
    const std::uint32_t a = p >> 24;
    if (a == 255 || a == 0) {
        d[0] = static_cast<std::uint8_t>(p >> 16);
        d[1] = static_cast<std::uint8_t>(p >> 8);
        d[2] = static_cast<std::uint8_t>(p);
    } else {
        // Example: 0x80402000 has a = 128 and red 0x40 = 64, so 64 * 255 / 128 = 127.5, written as
        // 127.
        d[0] = static_cast<std::uint8_t>(((p >> 16) & 0xFF) * 255 / a);
        d[1] = static_cast<std::uint8_t>(((p >> 8) & 0xFF) * 255 / a);
        d[2] = static_cast<std::uint8_t>((p & 0xFF) * 255 / a);
    }
    d[3] = static_cast<std::uint8_t>(a);
}

// One step of 64-bit FNV-1a per byte: xor the byte in, then multiply by the FNV prime.
void mix(std::uint64_t& h, const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 0x100000001B3ull;
    }
}

// Hashes the value's object bytes, so doubles count as different whenever their bits differ, for
// example 0.0 and -0.0.
template <typename T>
void mix_value(std::uint64_t& h, T v) {
    mix(h, &v, sizeof v);
}

// Big-endian, as PNG requires: 0x0000000D becomes 00 00 00 0D.
void put_u32(std::string& out, std::uint32_t v) {
    const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
    out.append(b, 4);
}

// A PNG chunk: length, four-letter type, data, then a CRC32 over the type and data (not the
// length), which starts at offset at.
void chunk(std::string& out, const char type[4], const std::uint8_t* data, std::size_t size) {
    put_u32(out, static_cast<std::uint32_t>(size));
    const std::size_t at = out.size();
    out.append(type, 4);
    if (size > 0) out.append(reinterpret_cast<const char*>(data), size);
    const auto crc = crc32(0, reinterpret_cast<const Bytef*>(out.data() + at), static_cast<uInt>(4 + size));
    put_u32(out, static_cast<std::uint32_t>(crc));
}

// cairo's write callback: appends each piece to the std::string passed as closure and never
// reports a failure.
cairo_status_t append_stream(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// Hashes what decides the gauge's drawing, the ambient value and each element's state, so two
// calls that return equal values are very likely to draw the same picture.
std::uint64_t gauge_fingerprint(const GaugeInstance& gauge, double ambient) {
    // The FNV-1a 64-bit offset basis.
    std::uint64_t h = 0xCBF29CE484222325ull;
    mix_value(h, ambient);
    for (const ElementState& s : gauge.elements) {
        mix_value(h, static_cast<std::uint8_t>(s.drawn));
        // Undrawn elements add only their drawn byte, so their stale values do not change the
        // hash.
        if (!s.drawn || s.element == nullptr) continue;
        mix_value(h, s.element->image_flags);
        mix_value(h, s.value);
        mix_value(h, s.value2);
        mix_value(h, s.value3);
        mix(h, s.text.data(), s.text.size());
        // The length follows the text bytes, so "ab" then "c" hashes differently from "a" then
        // "bc" in neighbouring elements.
        mix_value(h, s.text.size());
    }
    return h;
}

namespace {

// A deflate stream at the fastest level, or null when zlib cannot start one.
void* new_fast_deflate() {
    // Window bits 15 and memory level 8 give a plain zlib stream, which is what an IDAT chunk
    // holds.
    auto* z = new z_stream{};
    if (deflateInit2(z, Z_BEST_SPEED, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        delete z;
        return nullptr;
    }
    return z;
}

// A null stream, left when initialisation failed, is ignored.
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

// Appends one PNG of the surface to out and returns false, appending nothing, when the stream
// failed to start, the surface is not an ARGB32 image, or it has no pixels.
bool PngEncoder::encode(cairo_surface_t* surface, std::string& out) {
    auto* z = static_cast<z_stream*>(stream_);
    if (z == nullptr || surface == nullptr || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) {
        return false;
    }
    // Pending cairo drawing must reach the pixel memory before it is read.
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* pixels = cairo_image_surface_get_data(surface);
    if (pixels == nullptr || width <= 0 || height <= 0) return false;

    // Rows of RGBA (not premultiplied), each behind its filter byte, filtered with Sub.
    const std::size_t row_bytes = 1 + 4 * static_cast<std::size_t>(width);
    // rows_ and deflated_ are members, so a second picture of the same size reuses the memory of
    // the first.
    rows_.resize(row_bytes * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const auto* src = reinterpret_cast<const std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * stride);
        std::uint8_t* row = rows_.data() + static_cast<std::size_t>(y) * row_bytes;
        // Filter type 1 (Sub): each byte is stored minus the same channel of the pixel to its
        // left.
        row[0] = 1;  // Sub
        // Reset every row: Sub treats the pixel left of column 0 as zero.
        std::uint8_t prev[4] = {0, 0, 0, 0};
        for (int x = 0; x < width; ++x) {
            std::uint8_t px[4];
            to_rgba(src[x], px);
            std::uint8_t* d = row + 1 + 4 * x;
            for (int c = 0; c < 4; ++c) {
                // Example: two equal pixels in a row give 0, 0, 0, 0 for the second, so flat areas
                // deflate into runs of zeros.
                d[c] = static_cast<std::uint8_t>(px[c] - prev[c]);
                prev[c] = px[c];
            }
        }
    }
    // deflateBound is the most one Z_FINISH call can produce, so a single deflate call finishes
    // the whole stream; the 64 bytes are extra room.
    deflated_.resize(deflateBound(z, static_cast<uLong>(rows_.size())) + 64);
    // Reuses the stream of the previous picture instead of building a new one.
    deflateReset(z);
    z->next_in = rows_.data();
    z->avail_in = static_cast<uInt>(rows_.size());
    z->next_out = deflated_.data();
    z->avail_out = static_cast<uInt>(deflated_.size());
    // Anything short of Z_STREAM_END means the stream did not complete, and the picture is not
    // written.
    if (deflate(z, Z_FINISH) != Z_STREAM_END) return false;
    const std::size_t deflated_size = deflated_.size() - z->avail_out;

    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.append(reinterpret_cast<const char*>(kSignature), 8);
    // Compression, filter method and interlace stay 0, as zero-initialised.
    std::uint8_t ihdr[13] = {};
    for (int i = 0; i < 4; ++i) {
        ihdr[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(width) >> (24 - 8 * i));
        ihdr[4 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(height) >> (24 - 8 * i));
    }
    ihdr[8] = 8;   // bits per channel
    ihdr[9] = 6;   // RGBA
    // A PNG needs at least these three chunks, in this order.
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

// flags_a is the image_flags recorded when a was drawn, since a's element may have changed its
// flags since then.
bool same_element(const ElementState& a, std::uint32_t flags_a, const ElementState& b) {
    if (a.element != b.element || a.drawn != b.drawn) return false;
    // Two undrawn states are equal whatever their values hold.
    if (!b.drawn) return true;
    const std::uint32_t flags_b = b.element ? b.element->image_flags : 0;
    // Values compared bit for bit: a NaN that stays a NaN is no change.
    return flags_a == flags_b && std::memcmp(&a.value, &b.value, sizeof a.value) == 0 &&
           std::memcmp(&a.value2, &b.value2, sizeof a.value2) == 0 && std::memcmp(&a.value3, &b.value3, sizeof a.value3) == 0 &&
           a.text == b.text;
}

// Computed in long long so that x + width cannot overflow int. Example: (-5, 10, 20, 5) in a
// 100-pixel-wide picture becomes (0, 10, 15, 5).
render::PixelRect clamp_to(const render::PixelRect& r, int width, int height) {
    const int x0 = std::clamp(r.x, 0, width), y0 = std::clamp(r.y, 0, height);
    // A rectangle wholly outside the picture clamps to zero width or height and is dropped by the
    // caller.
    const long long x1 = std::clamp<long long>(static_cast<long long>(r.x) + r.width, 0, width);
    const long long y1 = std::clamp<long long>(static_cast<long long>(r.y) + r.height, 0, height);
    return {x0, y0, static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
}

}  // namespace

// The rectangles' union as rectangles that do not overlap, clamped to the picture: the rows are cut into
// slabs where a rectangle starts or ends, each slab's spans are merged, and a slab whose spans are those of
// the slab just above it extends that one's boxes. More than kMaxDamage boxes become the box around them.
void GaugeCanvas::disjoint_boxes(const std::vector<render::PixelRect>& rects, int width, int height) {
    // The result is left in damage_; the other vectors are members reused between frames so that
    // they do not allocate.
    damage_.clear();
    clamped_.clear();
    for (const render::PixelRect& r : rects) {
        const render::PixelRect c = clamp_to(r, width, height);
        if (!c.empty()) clamped_.push_back(c);
    }
    // No area inside the picture: damage_ stays empty, which update reads as no change.
    if (clamped_.empty()) return;
    edges_.clear();
    for (const render::PixelRect& r : clamped_) {
        edges_.push_back(r.y);
        edges_.push_back(r.y + r.height);
    }
    std::sort(edges_.begin(), edges_.end());
    edges_.erase(std::unique(edges_.begin(), edges_.end()), edges_.end());
    // Sorted by top so that each slab only has to add the rectangles from next onwards.
    std::sort(clamped_.begin(), clamped_.end(), [](const render::PixelRect& a, const render::PixelRect& b) { return a.y < b.y; });
    std::size_t next = 0;       // the next rectangle by its top
    active_.clear();            // rectangles that reach into the slab
    std::size_t above = 0, above_count = 0;  // the boxes of the slab just above (in damage_)
    int above_bottom = -1;
    for (std::size_t k = 0; k + 1 < edges_.size(); ++k) {
        const int y0 = edges_[k], y1 = edges_[k + 1];
        // A rectangle leaves once its bottom reaches the slab's top; the loop below adds those
        // starting at or above it.
        std::erase_if(active_, [&](const render::PixelRect& r) { return r.y + r.height <= y0; });
        while (next < clamped_.size() && clamped_[next].y <= y0) active_.push_back(clamped_[next++]);
        spans_.clear();
        for (const render::PixelRect& r : active_) spans_.push_back({r.x, r.x + r.width});
        // A gap between rectangles: above_bottom keeps its old value, so the next slab cannot
        // extend boxes across the gap.
        if (spans_.empty()) continue;
        std::sort(spans_.begin(), spans_.end());
        std::size_t merged = 0;
        for (std::size_t i = 1; i < spans_.size(); ++i) {
            if (spans_[i].first <= spans_[merged].second) spans_[merged].second = std::max(spans_[merged].second, spans_[i].second);
            else spans_[++merged] = spans_[i];
        }
        spans_.resize(merged + 1);
        // Example: A = (0,0,10,4) and B = (5,2,10,4) give edges 0, 2, 4, 6 and the boxes
        // (0,0,10,2), (0,2,15,2) and (5,4,10,2); a fourth slab with the span 5..15 right below
        // would only make the last box taller.
        bool same = above_bottom == y0 && above_count == spans_.size();
        for (std::size_t i = 0; same && i < spans_.size(); ++i) {
            same = damage_[above + i].x == spans_[i].first && damage_[above + i].x + damage_[above + i].width == spans_[i].second;
        }
        // The slab continues the boxes above it, which lie together at damage_[above] onwards, so
        // they grow instead of new ones being added.
        if (same) {
            for (std::size_t i = 0; i < spans_.size(); ++i) damage_[above + i].height += y1 - y0;
        } else {
            // These boxes become the ones the next slab is compared with.
            above = damage_.size();
            above_count = spans_.size();
            for (const auto& [x0, x1] : spans_) damage_.push_back({x0, y0, x1 - x0, y1 - y0});
        }
        above_bottom = y1;
    }
    // Past kMaxDamage the box around all of them is used; it covers more pixels than the boxes
    // did.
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

// Brings the canvas up to the gauge's state and fills changed_ with where pixels differ. It
// returns Whole after a full redraw, Rects when some pixels changed, and None when nothing
// changed, including when elements changed but drew the same pixels.
GaugeCanvas::Change GaugeCanvas::update(const GaugeInstance& gauge, render::Artwork& artwork, const render::RenderOptions& options) {
    changed_.clear();
    int width = 0, height = 0;
    render::gauge_size(gauge, artwork, &width, &height);
    width = std::max(1, width);
    height = std::max(1, height);
    // A full redraw is needed on the first call, on a new size or ambient value, or when the
    // element count differs, since drawn_ is indexed by element.
    const bool all = !valid_ || width != image_.width() || height != image_.height() || options.ambient != ambient_ ||
                       drawn_.size() != gauge.elements.size();
    if (all) {
        // Only a new size, or a missing surface, rebuilds the picture and reserves room again; an
        // ambient change redraws on the same surface.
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
        // Clears the whole surface to transparent before the full draw.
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
        // Records each element's state as drawn, for the comparisons of later frames.
        for (std::size_t i = 0; i < gauge.elements.size(); ++i) {
            drawn_[i] = gauge.elements[i];
            flags_[i] = gauge.elements[i].element ? gauge.elements[i].element->image_flags : 0;
        }
        ambient_ = options.ambient;
        valid_ = true;
        // whole() is taken here to be the picture's full rectangle, matching Change::Whole.
        changed_.push_back(whole());
        return Change::Whole;
    }

    // Where the changed elements were, and are, as rectangles that do not overlap.
    areas_.clear();
    // Both the old and the new area of a changed element are damaged, so a moved needle is erased
    // where it was and drawn where it is.
    for (std::size_t i = 0; i < gauge.elements.size(); ++i) {
        const ElementState& now = gauge.elements[i];
        if (same_element(drawn_[i], flags_[i], now)) continue;
        // Must run before drawn_[i] is overwritten below, since it needs the old state.
        render::element_area(gauge, drawn_[i], artwork, areas_);
        render::element_area(gauge, now, artwork, areas_);
        // The fields are copied one by one rather than assigning the whole state.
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
    // Each damaged box is copied row by row into before_ and then zeroed in the surface, so the
    // redraw starts from transparent pixels there.
    const int stride = cairo_image_surface_get_stride(image_.surface());
    auto row = [&](int x, int y) {
        return reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(image_.surface()) + static_cast<std::ptrdiff_t>(y) * stride) + x;
    };
    // The boxes do not overlap and are clamped, so their total area is at most width * height, the
    // room reserved at the last rebuild.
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
    // The pixel memory was written directly; cairo must be told before it draws on it again.
    cairo_surface_mark_dirty(image_.surface());
    cairo_save(cr_);
    // pieces_ is passed as a reusable buffer; the redraw is given damage_, the boxes that were
    // cleared.
    render::draw_gauge_in(cr_, gauge, artwork, options, damage_, pieces_);
    cairo_restore(cr_);
    cairo_surface_flush(image_.surface());

    // What differs, in bands of rows.
    const std::uint32_t* old = before_.data();
    // old walks before_ in the same box and row order as it was filled above, so each row meets
    // its own saved pixels.
    for (const render::PixelRect& r : damage_) {
        render::PixelRect band{};
        // band.width is set only when the band closes; until then band_end keeps its right edge.
        int band_end = 0;  // x just past the band's last changed pixel
        auto close_band = [&] {
            if (band.height > 0) {
                band.width = band_end - band.x;
                changed_.push_back(band);
            }
            band = {};
        };
        // Example: rows 10 to 12 changed at x 4..6, 3..5 and 5..9 give one band (3, 10, 7, 3).
        for (int y = r.y; y < r.y + r.height; ++y, old += r.width) {
            const std::uint32_t* now = row(r.x, y);
            int first = 0;
            while (first < r.width && now[first] == old[first]) ++first;
            // An unchanged row closes the band, so bands never span a row without changes.
            if (first == r.width) {
                close_band();
                continue;
            }
            // The right-hand scan needs no bound: the left-hand scan already found a differing
            // pixel at first.
            int last = r.width - 1;
            while (now[last] == old[last]) --last;
            const int x0 = r.x + first, x1 = r.x + last + 1;
            // A band starts at the first changed row after a gap or after a closed band.
            if (band.height == 0) {
                band = {x0, y, 0, 1};
                band_end = x1;
            } else {
                band.x = std::min(band.x, x0);
                band_end = std::max(band_end, x1);
                ++band.height;
            }
            // A band closes after kBandRows rows, which keeps its rectangle close around a
            // diagonal change.
            if (band.height == kBandRows) close_band();
        }
        close_band();
    }
    // Nothing can differ when elements changed but were drawn identically; that frame reports
    // None.
    return changed_.empty() ? Change::None : Change::Rects;
}

// ---------------------------------------------------------------------------------------------- patches

namespace {

// Codes 0x00-0x3F pick one of 64 remembered pixels, 0x40-0x7F are small differences, 0x80-0xBF are
// larger green-based differences, 0xC0-0xFA are short runs, and 0xFB-0xFF are the codes below.
constexpr std::uint8_t kRunShort = 0xC0;   // up to kRunShortMost pixels like the previous one
constexpr int kRunShortMost = 59;
constexpr std::uint8_t kRunLong = 0xFB;    // a count follows: count + 60 like the previous one
constexpr std::uint8_t kAbove = 0xFC;      // a count follows: count + 1 like those above
constexpr std::uint8_t kRgb = 0xFE;
constexpr std::uint8_t kRgba = 0xFF;
// A stretch like the row above is worth a code of its own from this many pixels (else the pixels go one
// by one, as runs and remembered pixels).
constexpr int kAboveLeast = 3;

// Index into the 64 remembered pixels. Example: (10, 20, 30, 255) gives 30 + 100 + 210 + 2805 =
// 3145, and 3145 & 63 = 9.
inline unsigned hash_of(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return (r * 3u + g * 5u + b * 7u + a * 11u) & 63u;
}

// Seven bits a byte, lowest first, with the top bit set when more bytes follow. Example: 300
// becomes 0xAC 0x02.
inline char* put_count(char* o, std::size_t n) {
    while (n >= 0x80) {
        *o++ = static_cast<char>(0x80 | (n & 0x7F));
        n >>= 7;
    }
    *o++ = static_cast<char>(n);
    return o;
}

// How many of the first n pixels at p are v; of those at a the same as those at b.
std::size_t count_equal(const std::uint32_t* p, std::size_t n, std::uint32_t v) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i vv = _mm_set1_epi32(static_cast<int>(v));
    // Long runs (the see-through stretches) 16 pixels a step, the rest 4.
    for (; i + 16 <= n; i += 16) {
        const auto* q = reinterpret_cast<const __m128i*>(p + i);
        const __m128i all = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi32(_mm_loadu_si128(q), vv), _mm_cmpeq_epi32(_mm_loadu_si128(q + 1), vv)),
                                          _mm_and_si128(_mm_cmpeq_epi32(_mm_loadu_si128(q + 2), vv), _mm_cmpeq_epi32(_mm_loadu_si128(q + 3), vv)));
        // The 16-byte mask is 0xFFFF only when all 16 pixels equal v.
        if (_mm_movemask_epi8(all) != 0xFFFF) break;
    }
    for (; i + 4 <= n; i += 4) {
        const int m = _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), vv));
        // Each 32-bit lane sets 4 mask bits, so the lowest clear bit divided by 4 is the first
        // unequal pixel. Example: lanes 0 and 1 equal and lane 2 not gives bit 8 and index 2.
        if (m != 0xFFFF) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(~m)) >> 2);
    }
#endif
    while (i < n && p[i] == v) ++i;
    return i;
}

// Same approach as count_equal, four pixels a step, with the remainder compared one by one.
std::size_t count_same(const std::uint32_t* a, const std::uint32_t* b, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const int m = _mm_movemask_epi8(_mm_cmpeq_epi32(x, y));
        if (m != 0xFFFF) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(~m)) >> 2);
    }
#endif
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

// The codes of a message's rectangles (the format is described with PatchEncoder).
class Coder {
public:
    // out must have room for every code written; PatchEncoder reserves kMostPerPixel bytes for
    // each pixel.
    explicit Coder(char* out) : o_(out) {}
    // Writes any pending run and returns one past the last byte written.
    char* end() {
        flush_run();
        return o_;
    }

    // Codes one rectangle's pixels row by row. The remembered pixels and the previous pixel carry
    // over between rectangles, just as decode_patch carries them over.
    void rect(const unsigned char* pixels, int stride, const render::PixelRect& r) {
        const std::size_t w = static_cast<std::size_t>(r.width);
        // Null on each rectangle's first row, so the row-above code never reaches outside the
        // rectangle.
        const std::uint32_t* above = nullptr;
        for (int y = r.y; y < r.y + r.height; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * stride) + r.x;
            std::size_t x = 0;
            while (x < w) {
                // Compared as drawn (premultiplied): pixels that would give the same RGBA bytes
                // but differ here are written as separate pixels.
                if (row[x] == last_) {
                    const std::size_t n = count_equal(row + x, w - x, last_);
                    run_ += n;
                    x += n;
                    continue;
                }
                flush_run();
                // Tried only after a run has ended, since a run of the previous pixel costs less.
                if (above != nullptr && row[x] == above[x]) {
                    const std::size_t n = count_same(row + x, above + x, w - x);
                    // Shorter stretches are written as single pixels, which can cost less than the
                    // code plus its count.
                    if (n >= static_cast<std::size_t>(kAboveLeast)) {
                        *o_++ = static_cast<char>(kAbove);
                        o_ = put_count(o_, n - 1);
                        x += n;
                        // The decoder takes its previous pixel from the last one copied, so the
                        // coder must do the same.
                        last_ = row[x - 1];
                        to_rgba(last_, prev_);
                        continue;
                    }
                }
                // Neither a run nor a row-above stretch applies: one pixel, coded against the
                // previous one.
                pixel(row[x++]);
            }
            // The next row may copy stretches from this one.
            above = row;
        }
        // Runs end with their rectangle.
        flush_run();
    }

private:
    // Example: a run of 59 is 0xFA; a run of 60 is 0xFB followed by a count of 0.
    void flush_run() {
        if (run_ == 0) return;
        if (run_ <= static_cast<std::size_t>(kRunShortMost)) {
            *o_++ = static_cast<char>(kRunShort | (run_ - 1));
        } else {
            *o_++ = static_cast<char>(kRunLong);
            o_ = put_count(o_, run_ - (kRunShortMost + 1));
        }
        run_ = 0;
    }

    // Chooses the cheapest code: a remembered pixel (1 byte), a small difference (1), a larger
    // difference (2), the RGB bytes (4) or the RGBA bytes (5).
    void pixel(std::uint32_t raw) {
        std::uint8_t px[4];
        to_rgba(raw, px);
        last_ = raw;
        // Hashed on the straight RGBA bytes that the decoder sees, so both sides pick the same
        // slot.
        const unsigned h = hash_of(px[0], px[1], px[2], px[3]);
        std::uint32_t packed;
        std::memcpy(&packed, px, 4);
        // A remembered pixel is written as its index alone and is not stored again; decode_patch
        // also leaves seen as it is on this code.
        if (seen_[h] == packed) {
            *o_++ = static_cast<char>(h);
        } else {
            seen_[h] = packed;
            // The difference codes leave alpha unchanged, so they are used only when alpha is the
            // same as before.
            if (px[3] == prev_[3]) {
                const auto dr = static_cast<std::int8_t>(px[0] - prev_[0]);
                const auto dg = static_cast<std::int8_t>(px[1] - prev_[1]);
                const auto db = static_cast<std::int8_t>(px[2] - prev_[2]);
                const int rg = dr - dg, bg = db - dg;
                // Differences wrap mod 256 through the int8 casts; the decoder adds them back with
                // the same wrap. Example: (100,100,100) to (101,99,100) is 0x76.
                if (dr >= -2 && dr <= 1 && dg >= -2 && dg <= 1 && db >= -2 && db <= 1) {
                    *o_++ = static_cast<char>(0x40 | (dr + 2) << 4 | (dg + 2) << 2 | (db + 2));
                } else if (dg >= -32 && dg <= 31 && rg >= -8 && rg <= 7 && bg >= -8 && bg <= 7) {
                    *o_++ = static_cast<char>(0x80 | (dg + 32));
                    *o_++ = static_cast<char>((rg + 8) << 4 | (bg + 8));
                } else {
                    *o_++ = static_cast<char>(kRgb);
                    std::memcpy(o_, px, 3);
                    o_ += 3;
                }
            } else {
                *o_++ = static_cast<char>(kRgba);
                std::memcpy(o_, px, 4);
                o_ += 4;
            }
        }
        std::memcpy(prev_, px, 4);
    }

    char* o_;
    std::uint32_t last_ = 0;            // the previous pixel as drawn (premultiplied); 0 is 0, 0, 0, 0
    // The previous pixel as RGBA bytes, the base for difference codes; it always equals
    // to_rgba(last_).
    std::uint8_t prev_[4] = {0, 0, 0, 0};
    // Pixels by hash slot, packed as their RGBA bytes, matching the decoder's seen table.
    std::uint32_t seen_[64] = {};
    // Pixels equal to last_ that are not written yet; flushed before any other code and at each
    // rectangle's end.
    std::size_t run_ = 0;
};

// At most: a count of 5 bytes before every pixel would be far more than any code takes (5 bytes a pixel).
constexpr std::size_t kMostPerPixel = 5;

}  // namespace

// Flushes pending drawing, then codes straight from the surface's pixel memory.
bool PatchEncoder::encode(const std::string& label, cairo_surface_t* surface, const std::vector<render::PixelRect>& rects, std::string& out) {
    if (surface == nullptr || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE || cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) {
        return false;
    }
    cairo_surface_flush(surface);
    return encode(label, cairo_image_surface_get_data(surface), cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface),
                  cairo_image_surface_get_stride(surface), rects, out);
}

// Appends a patch: byte 1, the label's length and bytes, the rectangle count, then each
// rectangle's x, y, width and height, all as 16-bit little-endian numbers, and then the pixel
// codes of every rectangle in turn. All checks come before anything is appended, so false leaves
// out untouched.
bool PatchEncoder::encode(const std::string& label, const unsigned char* pixels, int width, int height, int stride,
                          const std::vector<render::PixelRect>& rects, std::string& out) {
    // The count and label length must fit the 16-bit and 8-bit fields that hold them.
    if (rects.empty() || rects.size() > 0xFFFF || label.size() > 255 || pixels == nullptr) return false;
    std::size_t count = 0;
    for (const render::PixelRect& r : rects) {
        if (r.empty() || r.x < 0 || r.y < 0 || r.x + r.width > width || r.y + r.height > height || r.width > 0xFFFF || r.height > 0xFFFF) return false;
        count += static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height);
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
    // The codes go into room for the most they can take, kept from message to message (made larger only,
    // so not cleared again every time), and from there into the message.
    reserve(count);
    // One coder for all the rectangles, so remembered pixels carry from one rectangle to the next.
    Coder coder(codes_.data());
    for (const render::PixelRect& r : rects) coder.rect(pixels, stride, r);
    // Only the bytes written are copied into the message.
    out.append(codes_.data(), static_cast<std::size_t>(coder.end() - codes_.data()));
    return true;
}

// The buffer only ever grows, to kMostPerPixel bytes per pixel plus 16 bytes.
void PatchEncoder::reserve(std::size_t pixels) {
    const std::size_t room = kMostPerPixel * pixels + 16;
    if (codes_.size() < room) codes_.resize(room);
}

// ------------------------------------------------------------------------------------------- the worker

PatchWorker::PatchWorker() : thread_([this] { run(); }) {}

// run returns only when no job is left, so jobs still queued are encoded before the join.
PatchWorker::~PatchWorker() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    work_.notify_one();
    thread_.join();
}

// Queues a patch for the worker thread; out receives it once finish has returned. label, rects,
// out and the surface's pixels are referred to, not copied, and must stay unchanged until then.
// Returns false when the surface is unusable or kMostJobs are already queued.
bool PatchWorker::submit(const std::string& label, cairo_surface_t* surface, const std::vector<render::PixelRect>& rects, std::string& out) {
    if (surface == nullptr || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE || cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) {
        return false;
    }
    // cairo is asked here, on the host thread; the thread sees the pixels only.
    cairo_surface_flush(surface);
    // ok stays false until the job has been encoded.
    Job job{&label, cairo_image_surface_get_data(surface), cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface),
            cairo_image_surface_get_stride(surface), &rects, &out, false};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The queue is a fixed array filled from 0, and it is emptied only by finish.
        if (given_ == kMostJobs) return false;
        jobs_[given_++] = job;
        largest_ = std::max(largest_, static_cast<std::size_t>(job.width) * static_cast<std::size_t>(job.height));
    }
    work_.notify_one();
    return true;
}

// The calling thread encodes queued jobs with its own encoder alongside the worker, then waits for
// them all. Each job's outcome is in its ok field; finish reports none of them.
void PatchWorker::finish(PatchEncoder& here) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The lock is released while encoding, so the worker can take the next job meanwhile.
    while (taken_ < given_) {
        Job& job = jobs_[taken_++];
        lock.unlock();
        const bool ok = here.encode(*job.label, job.pixels, job.width, job.height, job.stride, *job.rects, *job.out);
        lock.lock();
        job.ok = ok;
        ++finished_;
    }
    // Waits for the worker's job still in progress; the worker signals only when finished_ reaches
    // given_.
    finished_all_.wait(lock, [&] { return finished_ == given_; });
    // The queue starts again at 0 for the next frame.
    given_ = taken_ = finished_ = 0;
    // The thread waits for work now: its encoder may be given room.
    encoder_.reserve(largest_);
    here.reserve(largest_);
}

// Holds the lock except while encoding, which uses the thread's own encoder_.
void PatchWorker::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        work_.wait(lock, [&] { return stop_ || taken_ < given_; });
        // Woken only by stop_ with no job left; queued jobs are still taken first.
        if (taken_ == given_) return;  // stopped, nothing left
        Job& job = jobs_[taken_++];
        lock.unlock();
        const bool ok = encoder_.encode(*job.label, job.pixels, job.width, job.height, job.stride, *job.rects, *job.out);
        lock.lock();
        job.ok = ok;
        // Only the job that completes the queue wakes finish.
        if (++finished_ == given_) finished_all_.notify_one();
    }
}

// No gauge picture is larger (a 4096 x 4096 picture).
constexpr std::size_t kMostPixels = std::size_t{1} << 24;

// Reads a patch made by PatchEncoder::encode into its label, rectangles and the rectangles' pixels
// as straight RGBA, one rectangle after another. It returns false on a malformed message, leaving
// whatever was read so far in the outputs.
bool decode_patch(std::string_view m, std::string& label, std::vector<render::PixelRect>& rects, std::vector<std::uint8_t>& rgba) {
    rects.clear();
    rgba.clear();
    const auto* b = reinterpret_cast<const unsigned char*>(m.data());
    const std::size_t size = m.size();
    // The shortest valid header is byte 1, a label length of 0 and the two count bytes.
    if (size < 4 || b[0] != 1) return false;
    auto u16 = [&](std::size_t at) { return static_cast<int>(b[at] | (b[at + 1] << 8)); };
    const std::size_t n = b[1];
    // Checks the label and the two count bytes together.
    if (size < 4 + n) return false;
    label.assign(m.substr(2, n));
    std::size_t at = 2 + n;
    const int count = u16(at);
    at += 2;
    // All count rectangle headers, 8 bytes each, must be present before any is read.
    if (count == 0 || size < at + 8 * static_cast<std::size_t>(count)) return false;
    std::size_t total = 0;
    for (int i = 0; i < count; ++i, at += 8) {
        rects.push_back({u16(at), u16(at + 2), u16(at + 4), u16(at + 6)});
        if (rects.back().empty()) return false;
        total += static_cast<std::size_t>(rects.back().width) * static_cast<std::size_t>(rects.back().height);
    }
    // Caps the pixel memory a message can demand; each rectangle alone could otherwise reach 65535
    // x 65535.
    if (total > kMostPixels) return false;
    rgba.resize(4 * total);
    std::uint8_t prev[4] = {0, 0, 0, 0};
    std::uint8_t seen[64][4] = {};
    std::size_t out = 0;  // pixels given
    // Reads one count written by put_count; it fails at the message's end and after five bytes
    // without a last byte.
    auto count_at = [&](std::size_t& c) {
        c = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            if (at >= size) return false;
            const unsigned char v = b[at++];
            c |= static_cast<std::size_t>(v & 0x7F) << shift;
            if ((v & 0x80) == 0) return true;
        }
        return false;
    };
    // prev and seen persist across rectangles, as the coder's state does.
    for (const render::PixelRect& r : rects) {
        const std::size_t first = out, end = out + static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height);
        const auto w = static_cast<std::size_t>(r.width);
        while (out < end) {
            if (at >= size) return false;
            const unsigned char c = b[at++];
            auto give = [&] {
                std::memcpy(&rgba[4 * out], prev, 4);
                ++out;
            };
            // Index codes copy the remembered pixel and leave the table as it is.
            if (c < 0x40) {
                std::memcpy(prev, seen[c], 4);
                give();
                continue;
            }
            std::size_t k = 0;
            // 0xC0 to 0xFA are runs of 1 to 59 copies of prev.
            if (c >= kRunShort && c < kRunLong) {
                k = (c & 63u) + 1;
            } else if (c == kRunLong) {
                if (!count_at(k)) return false;
                k += kRunShortMost + 1;
            } else if (c == kAbove) {
                if (!count_at(k)) return false;
                ++k;
                // x is the column within the current rectangle; the stretch must have a row above
                // it and must not pass the row's end.
                const std::size_t x = (out - first) % w;
                if (out - first < w || k > w - x) return false;
                for (std::size_t i = 0; i < k; ++i, ++out) std::memcpy(&rgba[4 * out], &rgba[4 * (out - w)], 4);
                // prev becomes the last copied pixel, matching the coder.
                std::memcpy(prev, &rgba[4 * (out - 1)], 4);
                continue;
            } else if (c < 0x80) {
                prev[0] = static_cast<std::uint8_t>(prev[0] + ((c >> 4) & 3) - 2);
                prev[1] = static_cast<std::uint8_t>(prev[1] + ((c >> 2) & 3) - 2);
                prev[2] = static_cast<std::uint8_t>(prev[2] + (c & 3) - 2);
            } else if (c < kRunShort) {
                if (at >= size) return false;
                const int dg = (c & 63) - 32, n2 = b[at++];
                prev[0] = static_cast<std::uint8_t>(prev[0] + dg + (n2 >> 4) - 8);
                prev[1] = static_cast<std::uint8_t>(prev[1] + dg);
                prev[2] = static_cast<std::uint8_t>(prev[2] + dg + (n2 & 15) - 8);
            } else if (c == kRgb || c == kRgba) {
                const std::size_t bytes = c == kRgb ? 3 : 4;
                // Written as a difference so that it cannot underflow; at <= size holds here.
                if (size - at < bytes) return false;
                std::memcpy(prev, b + at, bytes);
                at += bytes;
            } else {
                // Only 0xFD reaches here: no code uses it.
                return false;
            }
            // A run must not go past its rectangle's pixels.
            if (k > 0) {
                if (k > end - out) return false;
                while (k-- > 0) give();
                continue;
            }
            // Every pixel made from a difference or from raw bytes is remembered, as the coder
            // stores it on those codes.
            std::memcpy(seen[hash_of(prev[0], prev[1], prev[2], prev[3])], prev, 4);
            give();
        }
    }
    // Bytes left over after the last pixel also make the message invalid.
    return at == size;
}

// Appends a PNG written by cairo's own encoder instead of PngEncoder; false on any cairo error.
bool encode_png_cairo(cairo_surface_t* surface, std::string& out) {
    return cairo_surface_write_to_png_stream(surface, &append_stream, &out) == CAIRO_STATUS_SUCCESS;
}

}  // namespace sim::live
