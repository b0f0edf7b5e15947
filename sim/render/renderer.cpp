#include "sim/render/renderer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <system_error>
#include <thread>
#include <vector>

#include <zlib.h>

#include "qz730sys/resources/art_draw.h"
#include "sim/render/resample.h"

namespace sim::render {

namespace {

constexpr double kDegrees = std::numbers::pi / 180.0;

// Text placement flags of string elements.
constexpr std::uint32_t kTextCentre = 0x1;
constexpr std::uint32_t kTextRight = 0x2;
constexpr std::uint32_t kTextMiddle = 0x4;
constexpr std::uint32_t kTextBottom = 0x8;

// A value as a finite number (a callback may hand back anything).
double finite(double v) { return std::isfinite(v) ? v : 0.0; }

struct Context {
    cairo_t* cr;
    const GaugeInstance& gauge;
    Artwork& artwork;
    std::vector<std::uint32_t>* missing;
    double dark = 0.0;  // how much the element being drawn is darkened
};

// How much an element is darkened on a panel darkened by `dark`: one lit from within (bright or luminous)
// not at all.
double darkness_of(const ElementState& s, double dark) {
    return (s.element->image_flags & (kImageBright | panel::kImageLuminous)) != 0 ? 0.0 : dark;
}

const Picture* picture(Context& c, std::uint32_t id) {
    const Picture* p = c.gauge.module ? c.artwork.find(*c.gauge.module, id) : nullptr;
    if (p == nullptr && c.missing && std::find(c.missing->begin(), c.missing->end(), id) == c.missing->end()) {
        c.missing->push_back(id);
    }
    return p;
}

cairo_surface_t* source_of(Context& c, const Picture& p, std::uint32_t flags) {
    const bool keyed = (flags & kImageTransparent) != 0;
    if (c.dark > 0.0) return c.artwork.dimmed(p, keyed, c.dark);
    return keyed ? p.keyed : p.plain;
}

bool whole(double v) { return v == std::floor(v); }

void paint_at(Context& c, cairo_surface_t* s, double x, double y) {
    cairo_t* cr = c.cr;
    // A picture drawn at a scale inside whole-pixel bounds: its resampled pixels are kept and laid over
    // what is there, which gives the same pixels as resampling it again.
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (m.xy == 0.0 && m.yx == 0.0 && m.xx > 0.0 && m.yy > 0.0 && (m.xx != 1.0 || m.yy != 1.0) && whole(m.x0) && whole(m.y0)) {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
        cairo_user_to_device(cr, &x1, &y1);
        cairo_user_to_device(cr, &x2, &y2);
        constexpr double kLargest = 8192.0;
        if (whole(x2) && whole(y2) && x2 >= 1.0 && y2 >= 1.0 && x2 <= kLargest && y2 <= kLargest) {
            if (cairo_surface_t* layer = c.artwork.scaled(s, m, x, y, static_cast<int>(x2), static_cast<int>(y2))) {
                cairo_save(cr);
                cairo_identity_matrix(cr);
                cairo_set_source_surface(cr, layer, 0, 0);
                cairo_paint(cr);
                cairo_restore(cr);
                return;
            }
        }
    }
    cairo_set_source_surface(cr, s, x, y);
    cairo_paint(cr);
}

void draw_icon(Context& c, const ElementState& s) {
    const auto* icon = panel::element_as<const panel::IconElement>(s.element);
    const int frames = std::max(1, icon->frames);
    const int frame = static_cast<int>(std::clamp(std::trunc(finite(s.value)), 0.0, static_cast<double>(frames - 1)));
    if (const Picture* p = picture(c, s.element->resource + static_cast<std::uint32_t>(frame))) {
        paint_at(c, source_of(c, *p, s.element->image_flags), s.element->position.x, s.element->position.y);
    }
}

// A turned or scaled picture's matrix (gauge pixel -> picture pixel) with its entries rounded to what the
// rasteriser's fixed point holds exactly (2^-15 for the turn and scale, 2^-16 for the offset). cairo hands
// the rasteriser a matrix adjusted to agree with its own at the centre of whatever is being drawn; with
// exact entries there is nothing to adjust, so a picture drawn in pieces (the live cockpit redraws only
// where something changed) comes out pixel for pixel as when drawn whole. The rounding moves a pixel at
// most a few hundredths.
void exact_matrix(cairo_matrix_t& m) {
    const cairo_matrix_t given = m;
    // Where the picture's origin lands stays put: the offset follows the rounded turn and scale.
    double ox = 0.0, oy = 0.0;
    cairo_matrix_t inverse = m;
    const bool invertible = cairo_matrix_invert(&inverse) == CAIRO_STATUS_SUCCESS;
    if (invertible) cairo_matrix_transform_point(&inverse, &ox, &oy);
    auto round_to = [](double v, double unit) { return std::isfinite(v) ? std::nearbyint(v * unit) / unit : 0.0; };
    m.xx = round_to(m.xx, 32768.0);
    m.xy = round_to(m.xy, 32768.0);
    m.yx = round_to(m.yx, 32768.0);
    m.yy = round_to(m.yy, 32768.0);
    if (invertible) {
        m.x0 = -(m.xx * ox + m.xy * oy);
        m.y0 = -(m.yx * ox + m.yy * oy);
    }
    m.x0 = round_to(m.x0, 65536.0);
    m.y0 = round_to(m.y0, 65536.0);
    // A scale too small to survive the rounding keeps the matrix as given (cairo refuses one it cannot
    // invert, and a drawing given one stops drawing altogether).
    cairo_matrix_t check = m;
    if (cairo_matrix_invert(&check) != CAIRO_STATUS_SUCCESS) m = given;
}

void draw_needle(Context& c, const ElementState& s) {
    const auto* needle = panel::element_as<const panel::NeedleElement>(s.element);
    const Picture* p = picture(c, s.element->resource);
    if (p == nullptr) return;
    cairo_t* cr = c.cr;
    cairo_save(cr);
    cairo_translate(cr, s.element->position.x, s.element->position.y);
    cairo_rotate(cr, finite(s.value) * kDegrees);
    cairo_translate(cr, -needle->pivot.x, -needle->pivot.y);
    // The picture's matrix: the inverse of where it is drawn (device pixels -> picture pixels).
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    cairo_identity_matrix(cr);
    if (cairo_matrix_invert(&m) == CAIRO_STATUS_SUCCESS) {
        exact_matrix(m);
        cairo_surface_t* picture_surface = source_of(c, *p, s.element->image_flags);
        const PictureRect& seen = (s.element->image_flags & kImageTransparent) != 0 ? p->keyed_seen : p->plain_seen;
        if (paint_resampled(cr, picture_surface, m, nullptr, &seen)) {
            cairo_restore(cr);
            return;
        }
        cairo_pattern_t* source = cairo_pattern_create_for_surface(picture_surface);
        cairo_pattern_set_matrix(source, &m);
        cairo_pattern_set_filter(source, CAIRO_FILTER_BILINEAR);
        cairo_set_source(cr, source);
        cairo_paint(cr);
        cairo_pattern_destroy(source);
    }
    cairo_restore(cr);
}

void draw_slider(Context& c, const ElementState& s) {
    const auto* slider = panel::element_as<const panel::SliderElement>(s.element);
    const Picture* p = picture(c, s.element->resource);
    if (p == nullptr) return;
    const double x = slider->x_value ? finite(s.value2) * slider->x_scale : 0.0;
    const double y = slider->y_value ? finite(s.value) * slider->y_scale : 0.0;
    paint_at(c, source_of(c, *p, s.element->image_flags), s.element->position.x + x, s.element->position.y + y);
}

// A sprite's matrix, gauge pixel -> texture pixel: t = centre + d + S * R(-turn) * (g - C), made exact.
cairo_matrix_t sprite_matrix(const panel::SpriteElement* sprite, const ElementState& s, const Picture& p) {
    const double dx = sprite->x_value ? finite(s.value) * sprite->x_scale : 0.0;
    const double dy = sprite->y_value ? finite(s.value3) * sprite->y_scale : 0.0;
    // A rotation from a source token arrives already scaled by the host; a callback's comes as returned.
    const double turn = sprite->rotation ? finite(s.value2) * sprite->rotation_scale
                        : sprite->rotation_source != 0 ? finite(s.value2) : 0.0;
    const double sx = sprite->texture_scale_x != 0.0 ? sprite->texture_scale_x : 1.0;
    const double sy = sprite->texture_scale_y != 0.0 ? sprite->texture_scale_y : 1.0;
    cairo_matrix_t m;
    cairo_matrix_init_translate(&m, p.width / 2.0 + dx, p.height / 2.0 + dy);
    cairo_matrix_scale(&m, sx, sy);
    cairo_matrix_rotate(&m, -turn * kDegrees);
    cairo_matrix_translate(&m, -sprite->texture_centre.x, -sprite->texture_centre.y);
    exact_matrix(m);
    return m;
}

void draw_sprite(Context& c, const ElementState& s) {
    // The texture's centre, moved by the x/y values (texture pixels), lands on the texture centre point
    // of the gauge and turns about it; a gauge pixel spans `texture scale` texture pixels. The window is
    // the mask (the one the sprite names, else the next bitmap) at the element's position, or the texture's own size there.
    const auto* sprite = panel::element_as<const panel::SpriteElement>(s.element);
    const Picture* p = picture(c, s.element->resource);
    if (p == nullptr) return;
    const LoadedModule* module = c.gauge.module;
    const std::uint32_t mask_id = sprite->mask_resource != 0 ? sprite->mask_resource : s.element->resource + 1;
    cairo_surface_t* mask = module ? c.artwork.mask(*module, mask_id) : nullptr;

    cairo_t* cr = c.cr;
    const cairo_matrix_t m = sprite_matrix(sprite, s, *p);
    const double x = s.element->position.x, y = s.element->position.y;
    // Drawn at whole pixels (the gauge as it is, not scaled on a sheet): resampled our own way, the window
    // laid at its place in device pixels.
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    if (ctm.xx == 1.0 && ctm.yy == 1.0 && ctm.xy == 0.0 && ctm.yx == 0.0 && whole(ctm.x0) && whole(ctm.y0) && whole(x) && whole(y) &&
        std::fabs(ctm.x0) < 1e6 && std::fabs(ctm.y0) < 1e6) {
        cairo_matrix_t shift, to_texture;
        cairo_matrix_init_translate(&shift, -ctm.x0, -ctm.y0);
        cairo_matrix_multiply(&to_texture, &shift, &m);
        ResampleWindow window{static_cast<int>(x + ctm.x0), static_cast<int>(y + ctm.y0), p->width, p->height, mask};
        const PictureRect& seen = (s.element->image_flags & kImageTransparent) != 0 ? p->keyed_seen : p->plain_seen;
        if (paint_resampled(cr, source_of(c, *p, s.element->image_flags), to_texture, &window, &seen)) return;
    }
    cairo_save(cr);
    cairo_pattern_t* texture = cairo_pattern_create_for_surface(source_of(c, *p, s.element->image_flags));
    cairo_pattern_set_extend(texture, CAIRO_EXTEND_NONE);
    cairo_pattern_set_filter(texture, CAIRO_FILTER_BILINEAR);
    cairo_pattern_set_matrix(texture, &m);
    cairo_set_source(cr, texture);
    if (mask) {
        cairo_mask_surface(cr, mask, x, y);
    } else {
        cairo_rectangle(cr, x, y, p->width, p->height);
        cairo_fill(cr);
    }
    cairo_pattern_destroy(texture);
    cairo_restore(cr);
}

void draw_moving(Context& c, const ElementState& s) {
    const auto* moving = panel::element_as<const panel::MovingImageElement>(s.element);
    const Picture* p = picture(c, s.element->resource);
    if (p == nullptr) return;
    auto offset = [](bool has, double v, double min, double max, double scale) {
        if (!has) return 0.0;
        v = finite(v);
        if (max > min) v = std::clamp(v, min, max);
        return (v - min) * scale;
    };
    const double ox = offset(moving->x_value != nullptr, s.value, moving->x_min, moving->x_max, moving->x_scale);
    const double oy = offset(moving->y_value != nullptr, s.value2, moving->y_min, moving->y_max, moving->y_scale);
    const double x = s.element->position.x, y = s.element->position.y;
    cairo_surface_t* mask = nullptr;
    if (moving->mask_resource != 0) {
        mask = c.gauge.module ? c.artwork.mask(*c.gauge.module, moving->mask_resource) : nullptr;
        if (mask == nullptr) picture(c, moving->mask_resource);  // counts it as missing
    }
    cairo_t* cr = c.cr;
    cairo_save(cr);
    cairo_set_source_surface(cr, source_of(c, *p, s.element->image_flags), x - ox, y - oy);
    if (mask) {
        cairo_mask_surface(cr, mask, x, y);
    } else {
        cairo_rectangle(cr, x, y, p->width, p->height);
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

// Colours are 0x00BBGGRR.
qz730::art::Rgb rgb_of(std::uint32_t colour_ref, double dark) {
    const double k = 1.0 - dark;
    return {k * (colour_ref & 0xFF) / 255.0, k * ((colour_ref >> 8) & 0xFF) / 255.0, k * ((colour_ref >> 16) & 0xFF) / 255.0};
}

void draw_string(Context& c, const ElementState& s) {
    const auto* str = panel::element_as<const panel::StringElement>(s.element);
    const double x = s.element->position.x, y = s.element->position.y;
    const double w = std::max(1, str->box.width), h = std::max(1, str->box.height);
    cairo_t* cr = c.cr;
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    if (!((s.element->image_flags & kImageTransparent) && (str->back_colour & 0xFFFFFF) == 0)) {
        qz730::art::set(cr, rgb_of(str->back_colour, c.dark));
        cairo_paint(cr);
    }
    const double cap = std::max(4.0, h * 0.66);
    const double weight = cap * (str->font_weight >= 600 ? 0.17 : 0.11);
    double tx = x + 2;
    qz730::art::Align align = qz730::art::Align::Left;
    if (str->text_flags & kTextCentre) {
        tx = x + w / 2;
        align = qz730::art::Align::Centre;
    } else if (str->text_flags & kTextRight) {
        tx = x + w - 2;
        align = qz730::art::Align::Right;
    }
    double ty = y + 1;
    if (str->text_flags & kTextMiddle) ty = y + (h - cap) / 2;
    else if (str->text_flags & kTextBottom) ty = y + h - cap - 1;
    qz730::art::text(cr, s.text, tx, ty, cap, align, rgb_of(str->fore_colour, c.dark), weight);
    cairo_restore(cr);
}

void draw_element(Context& c, const ElementState& s) {
    switch (s.element->kind) {
        case panel::ElementKind::StaticImage:
            if (const Picture* p = picture(c, s.element->resource)) {
                paint_at(c, source_of(c, *p, s.element->image_flags), s.element->position.x, s.element->position.y);
            }
            break;
        case panel::ElementKind::Icon: draw_icon(c, s); break;
        case panel::ElementKind::Needle: draw_needle(c, s); break;
        case panel::ElementKind::Slider: draw_slider(c, s); break;
        case panel::ElementKind::Sprite: draw_sprite(c, s); break;
        case panel::ElementKind::MovingImage: draw_moving(c, s); break;
        case panel::ElementKind::String: draw_string(c, s); break;
    }
}

}  // namespace

double ambient_for_time_of_day(int time_of_day) {
    switch (time_of_day) {
        case 1: return 1.0;
        case 0:
        case 2: return 0.6;
        default: return 0.3;
    }
}

RenderOptions options_for(Host& host) {
    const CalcResult day = host.execute("(E:TIME OF DAY, enum)");
    RenderOptions o;
    if (day.ok && !day.top.is_text) o.ambient = ambient_for_time_of_day(static_cast<int>(finite(day.top.number)));
    return o;
}

Image::Image(int width, int height)
    : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, width), std::max(1, height))),
      width_(std::max(1, width)),
      height_(std::max(1, height)) {}

Image::~Image() {
    if (surface_) cairo_surface_destroy(surface_);
}

Image::Image(Image&& other) noexcept : surface_(other.surface_), width_(other.width_), height_(other.height_) {
    other.surface_ = nullptr;
}

Image& Image::operator=(Image&& other) noexcept {
    if (this != &other) {
        if (surface_) cairo_surface_destroy(surface_);
        surface_ = other.surface_;
        width_ = other.width_;
        height_ = other.height_;
        other.surface_ = nullptr;
    }
    return *this;
}

std::uint32_t Image::pixel(int x, int y) const {
    if (surface_ == nullptr || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const std::uint32_t p = reinterpret_cast<const std::uint32_t*>(data + y * cairo_image_surface_get_stride(surface_))[x];
    const std::uint32_t a = p >> 24;
    if (a == 0) return 0;
    auto un = [&](std::uint32_t v) { return std::min<std::uint32_t>(255, (v * 255 + a / 2) / a); };
    return (a << 24) | (un((p >> 16) & 0xFF) << 16) | (un((p >> 8) & 0xFF) << 8) | un(p & 0xFF);
}

namespace {

// The PNG file of a picture: the same pixels as cairo's own writer gives (RGB when every pixel is opaque,
// else RGBA with the colours un-premultiplied and rounded as cairo rounds them, and the white background
// cairo names), but every row unfiltered and deflated at a fast level: the panel's flat colours deflate well
// as they are, and cairo's writer spends most of a snapshot's time trying every filter on every row and
// deflating hard. A large picture is deflated in two halves at once, the lower half on a second thread,
// and the two joined into one stream (the upper half ends on a byte boundary, not as the last block).
class PngWriter {
public:
    explicit PngWriter(std::FILE* file) : file_(file) {}
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    // 0, or the errno of the failed write; -1 when deflate failed.
    int write(const unsigned char* pixels, int width, int height, int stride) {
        bool opaque = true;
        for (int y = 0; y < height && opaque; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * stride);
            for (int x = 0; x < width; ++x) {
                if ((row[x] >> 24) != 0xFF) {
                    opaque = false;
                    break;
                }
            }
        }
        static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        if (!put(kSignature, sizeof kSignature)) return error_;
        unsigned char ihdr[13] = {};
        put_u32(ihdr, static_cast<std::uint32_t>(width));
        put_u32(ihdr + 4, static_cast<std::uint32_t>(height));
        ihdr[8] = 8;                // bits per channel
        ihdr[9] = opaque ? 2 : 6;   // RGB or RGBA
        if (!chunk("IHDR", ihdr, sizeof ihdr)) return error_;
        static constexpr unsigned char kWhite[6] = {0, 0xFF, 0, 0xFF, 0, 0xFF};
        if (!chunk("bKGD", kWhite, sizeof kWhite)) return error_;

        Rows rows{pixels, width, stride, opaque};
        const std::uint64_t bytes = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
        const int split = bytes >= kSplitPixels ? height / 2 : height;
        Part upper, lower;
        std::thread helper;
        if (split < height) {
            try {
                helper = std::thread([&] { lower = deflate_rows(rows, split, height, true); });
            } catch (const std::system_error&) {
                // No second thread to be had: the lower half after the upper one.
            }
        }
        upper = deflate_rows(rows, 0, split, split == height);
        if (helper.joinable()) {
            helper.join();
        } else if (split < height) {
            lower = deflate_rows(rows, split, height, true);
        }
        if (!upper.ok || !lower.ok) return -1;
        uLong adler = upper.adler;
        if (split < height) adler = adler32_combine(adler, lower.adler, static_cast<z_off_t>(lower.raw_bytes));
        // The zlib stream: its header (deflate, 32 KiB window, a fast level), the halves, the checksum.
        unsigned char head[2] = {0x78, 0x5E};
        unsigned char tail[4];
        put_u32(tail, static_cast<std::uint32_t>(adler));
        std::vector<unsigned char>& idat = upper.out;
        idat.insert(idat.begin(), head, head + 2);
        idat.insert(idat.end(), lower.out.begin(), lower.out.end());
        idat.insert(idat.end(), tail, tail + 4);
        for (std::size_t at = 0; at < idat.size(); at += kIdatBytes) {
            if (!chunk("IDAT", idat.data() + at, std::min(kIdatBytes, idat.size() - at))) return error_;
        }
        if (!chunk("IEND", nullptr, 0)) return error_;
        return 0;
    }

private:
    static constexpr int kLevel = 2;
    static constexpr std::size_t kIdatBytes = 1 << 16;
    static constexpr std::uint64_t kSplitPixels = 1 << 18;  // below this one thread does it all

    struct Rows {
        const unsigned char* pixels;
        int width;
        int stride;
        bool opaque;
    };
    // One run of rows deflated (raw, no zlib header or checksum), with the checksum of the bytes it took.
    struct Part {
        std::vector<unsigned char> out;
        uLong adler = adler32(0, nullptr, 0);
        std::uint64_t raw_bytes = 0;
        bool ok = true;
    };

    // Rows [first, end) as PNG rows (a filter byte, then the pixels), deflated; `last` ends the stream,
    // otherwise it stops on a byte boundary for the next part to follow.
    static Part deflate_rows(const Rows& rows, int first, int end, bool last) {
        Part part;
        z_stream z{};
        if (deflateInit2(&z, kLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            part.ok = false;
            return part;
        }
        const std::size_t channels = rows.opaque ? 3 : 4;
        std::vector<unsigned char> row(1 + channels * static_cast<std::size_t>(rows.width));
        row[0] = 0;  // no filter
        unsigned char buffer[kIdatBytes];
        auto run = [&](unsigned char* data, std::size_t size, int flush) {
            z.next_in = data;
            z.avail_in = static_cast<uInt>(size);
            do {
                z.next_out = buffer;
                z.avail_out = sizeof buffer;
                const int status = deflate(&z, flush);
                if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) return false;
                part.out.insert(part.out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
            } while (z.avail_out == 0);
            return true;
        };
        for (int y = first; y < end && part.ok; ++y) {
            const auto* src = reinterpret_cast<const std::uint32_t*>(rows.pixels + static_cast<std::ptrdiff_t>(y) * rows.stride);
            unsigned char* d = row.data() + 1;
            if (rows.opaque) {
                for (int x = 0; x < rows.width; ++x, d += 3) {
                    const std::uint32_t p = src[x];
                    d[0] = static_cast<unsigned char>(p >> 16);
                    d[1] = static_cast<unsigned char>(p >> 8);
                    d[2] = static_cast<unsigned char>(p);
                }
            } else {
                for (int x = 0; x < rows.width; ++x, d += 4) {
                    const std::uint32_t p = src[x];
                    const std::uint32_t a = p >> 24;
                    const auto un = [a](std::uint32_t c) { return static_cast<unsigned char>((c * 255 + a / 2) / a); };
                    d[0] = a == 0 ? 0 : un((p >> 16) & 0xFF);
                    d[1] = a == 0 ? 0 : un((p >> 8) & 0xFF);
                    d[2] = a == 0 ? 0 : un(p & 0xFF);
                    d[3] = static_cast<unsigned char>(a);
                }
            }
            part.adler = adler32(part.adler, row.data(), static_cast<uInt>(row.size()));
            part.raw_bytes += row.size();
            part.ok = run(row.data(), row.size(), Z_NO_FLUSH);
        }
        part.ok = part.ok && run(nullptr, 0, last ? Z_FINISH : Z_SYNC_FLUSH);
        deflateEnd(&z);
        return part;
    }

    static void put_u32(unsigned char* p, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (24 - 8 * i));
    }

    bool put(const void* data, std::size_t size) {
        if (size == 0) return true;
        errno = 0;
        if (std::fwrite(data, 1, size, file_) == size) return true;
        error_ = errno != 0 ? errno : EIO;
        return false;
    }

    bool chunk(const char type[4], const unsigned char* data, std::size_t size) {
        unsigned char head[8];
        put_u32(head, static_cast<std::uint32_t>(size));
        std::memcpy(head + 4, type, 4);
        uLong crc = crc32(0, head + 4, 4);
        if (size > 0) crc = crc32(crc, data, static_cast<uInt>(size));
        unsigned char tail[4];
        put_u32(tail, static_cast<std::uint32_t>(crc));
        return put(head, sizeof head) && put(data, size) && put(tail, sizeof tail);
    }

    std::FILE* file_;
    int error_ = 0;
};

}  // namespace

bool Image::write_png(const std::string& path, std::string* why) const {
    if (surface_ == nullptr) {
        if (why != nullptr) *why = "nothing was drawn";
        return false;
    }
    // Through a file of our own, so that a failure says what the system said.
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        if (why != nullptr) *why = std::strerror(errno != 0 ? errno : EACCES);
        return false;
    }
    return write_png(file, why);
}

bool Image::write_png(std::FILE* file, std::string* why) const {
    auto fail = [&](std::string reason) {
        if (why != nullptr) *why = std::move(reason);
        return false;
    };
    if (surface_ == nullptr) {
        std::fclose(file);
        return fail("nothing was drawn");
    }
    cairo_surface_flush(surface_);
    const unsigned char* pixels = cairo_image_surface_get_data(surface_);
    if (pixels == nullptr) {
        std::fclose(file);
        return fail(cairo_status_to_string(cairo_surface_status(surface_)));
    }
    int error = PngWriter(file).write(pixels, cairo_image_surface_get_width(surface_), cairo_image_surface_get_height(surface_),
                                      cairo_image_surface_get_stride(surface_));
    errno = 0;
    if (std::fflush(file) != 0 && error == 0) error = errno != 0 ? errno : EIO;
    errno = 0;
    if (std::fclose(file) != 0 && error == 0) error = errno != 0 ? errno : EIO;
    if (error == 0) return true;
    return fail(error > 0 ? std::strerror(error) : "the picture could not be compressed");
}

void gauge_size(const GaugeInstance& gauge, Artwork& artwork, int* width, int* height) {
    *width = *height = 0;
    if (gauge.module == nullptr || gauge.elements.empty()) return;
    const panel::Element* root = gauge.elements.front().element;
    if (const Picture* p = artwork.find(*gauge.module, root->resource); p && root->kind != panel::ElementKind::String) {
        *width = root->position.x + p->width;
        *height = root->position.y + p->height;
        return;
    }
    for (const ElementState& s : gauge.elements) {
        const panel::Element* e = s.element;
        int w = 0, h = 0;
        if (e->kind == panel::ElementKind::String) {
            const auto* str = reinterpret_cast<const panel::StringElement*>(e);
            w = str->box.width;
            h = str->box.height;
        } else if (const Picture* p = artwork.find(*gauge.module, e->resource)) {
            w = p->width;
            h = p->height;
        }
        *width = std::max(*width, e->position.x + w);
        *height = std::max(*height, e->position.y + h);
    }
}

void draw_gauge(cairo_t* cr, const GaugeInstance& gauge, Artwork& artwork, const RenderOptions& options,
                std::vector<std::uint32_t>* missing) {
    Context c{cr, gauge, artwork, missing};
    const double dark = 1.0 - std::clamp(options.ambient, 0.0, 1.0);
    for (const ElementState& s : gauge.elements) {
        if (!s.drawn || s.element == nullptr) continue;
        c.dark = darkness_of(s, dark);
        draw_element(c, s);
    }
}

namespace {

// The part of a picture drawn with these image flags that is not wholly see-through.
const PictureRect& seen_part(const Picture& p, std::uint32_t image_flags) {
    return (image_flags & kImageTransparent) != 0 ? p.keyed_seen : p.plain_seen;
}

}  // namespace

void element_area(const GaugeInstance& gauge, const ElementState& s, Artwork& artwork, std::vector<PixelRect>& out, int band) {
    panel::Element* e = s.element;
    if (!s.drawn || e == nullptr || gauge.module == nullptr) return;
    const LoadedModule& module = *gauge.module;
    constexpr double kLimit = 1 << 20;
    // The box around [x0, x1) x [y0, y1), widened by a pixel for smoothing and rounding.
    auto box = [&](double x0, double y0, double x1, double y1) {
        if (!(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1))) return;
        const double l = std::clamp(std::floor(x0) - 1, -kLimit, kLimit), t = std::clamp(std::floor(y0) - 1, -kLimit, kLimit);
        const double r = std::clamp(std::ceil(x1) + 1, -kLimit, kLimit), b = std::clamp(std::ceil(y1) + 1, -kLimit, kLimit);
        if (r > l && b > t) out.push_back({static_cast<int>(l), static_cast<int>(t), static_cast<int>(r - l), static_cast<int>(b - t)});
    };
    // A window onto a picture: where its mask lets it show, or the picture's own size there.
    auto window = [&](std::uint32_t mask_id, const Picture& p) {
        if (mask_id != 0) {
            if (const PictureRect* seen = artwork.mask_seen(module, mask_id)) {
                if (!seen->empty()) {
                    const double x = e->position.x + seen->x, y = e->position.y + seen->y;
                    box(x, y, x + seen->width, y + seen->height);
                }
                return;
            }
        }
        box(e->position.x, e->position.y, e->position.x + p.width, e->position.y + p.height);
    };
    // A turned picture is a quadrilateral: each band of rows gets the span the quadrilateral reaches inside
    // it, kept inside [cx0, cx1) x [cy0, cy1).
    auto bands = [&](const std::array<std::pair<double, double>, 4>& q, double cx0, double cy0, double cx1, double cy1) {
        double top = kLimit, bottom = -kLimit;
        for (const auto& [x, y] : q) {
            if (!(std::isfinite(x) && std::isfinite(y))) return;
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
        top = std::max(top, cy0 - 1);
        bottom = std::min(bottom, cy1 + 1);
        if (!(bottom - top < 1e5)) return;
        const int rows = std::max(1, band);
        for (double y0 = std::floor(top); y0 < bottom; y0 += rows) {
            const double y1 = y0 + rows;
            double left = kLimit, right = -kLimit;
            for (std::size_t i = 0; i < 4; ++i) {
                const auto [ax, ay] = q[i];
                const auto [bx, by] = q[(i + 1) % 4];
                // The edge clipped to the band's rows: its x at both ends of what lies inside.
                const double lo = std::max(y0, std::min(ay, by)), hi = std::min(y1, std::max(ay, by));
                if (lo > hi) continue;
                for (const double y : {lo, hi}) {
                    const double x = ay == by ? ax : ax + (bx - ax) * (y - ay) / (by - ay);
                    left = std::min(left, ay == by ? std::min(ax, bx) : x);
                    right = std::max(right, ay == by ? std::max(ax, bx) : x);
                }
            }
            // box() widens by a pixel all round; the window's edges are kept exactly.
            left = std::max(left, cx0 + 1);
            right = std::min(right, cx1 - 1);
            const double band_top = std::max(y0 + 1, cy0 + 1), band_bottom = std::min(y1 - 1, cy1 - 1);
            if (left <= right && band_top <= band_bottom) box(left, band_top, right, band_bottom);
        }
    };
    switch (e->kind) {
        case panel::ElementKind::String: {
            const auto* str = panel::element_as<const panel::StringElement>(e);
            box(e->position.x, e->position.y, e->position.x + std::max(1, str->box.width), e->position.y + std::max(1, str->box.height));
            return;
        }
        case panel::ElementKind::StaticImage:
        case panel::ElementKind::Icon: {
            std::uint32_t id = e->resource;
            if (e->kind == panel::ElementKind::Icon) {
                const auto* icon = panel::element_as<const panel::IconElement>(e);
                const int frames = std::max(1, icon->frames);
                id += static_cast<std::uint32_t>(std::clamp(std::trunc(finite(s.value)), 0.0, static_cast<double>(frames - 1)));
            }
            if (const Picture* p = artwork.find(module, id)) {
                const PictureRect& o = seen_part(*p, e->image_flags);
                if (!o.empty()) box(e->position.x + o.x, e->position.y + o.y, e->position.x + o.x + o.width, e->position.y + o.y + o.height);
            }
            return;
        }
        case panel::ElementKind::Slider: {
            const auto* slider = panel::element_as<const panel::SliderElement>(e);
            const Picture* p = artwork.find(module, e->resource);
            if (p == nullptr) return;
            const PictureRect& o = seen_part(*p, e->image_flags);
            if (o.empty()) return;
            const double x = e->position.x + o.x + (slider->x_value ? finite(s.value2) * slider->x_scale : 0.0);
            const double y = e->position.y + o.y + (slider->y_value ? finite(s.value) * slider->y_scale : 0.0);
            box(x, y, x + o.width, y + o.height);
            return;
        }
        case panel::ElementKind::Needle: {
            // The turned picture is a quadrilateral: each band of rows gets the span the quadrilateral (a
            // pixel wider all round) reaches inside it.
            const auto* needle = panel::element_as<const panel::NeedleElement>(e);
            const Picture* p = artwork.find(module, e->resource);
            if (p == nullptr) return;
            // The part of the picture that shows (a needle's picture is mostly see-through around it).
            const PictureRect& o = seen_part(*p, e->image_flags);
            if (o.empty()) return;
            const double a = finite(s.value) * kDegrees;
            const double c = std::cos(a), sn = std::sin(a);
            std::array<std::pair<double, double>, 4> q{};
            const double l = o.x - 1.0, t = o.y - 1.0, r = o.x + o.width + 1.0, b = o.y + o.height + 1.0;
            const std::array<std::pair<double, double>, 4> corners{{{l, t}, {r, t}, {r, b}, {l, b}}};
            for (std::size_t i = 0; i < 4; ++i) {
                const double px = corners[i].first - needle->pivot.x, py = corners[i].second - needle->pivot.y;
                q[i] = {e->position.x + c * px - sn * py, e->position.y + sn * px + c * py};
            }
            bands(q, -kLimit, -kLimit, kLimit, kLimit);
            return;
        }
        case panel::ElementKind::Sprite: {
            // The texture's visible part as turned and moved, in bands, inside the window.
            const auto* sprite = panel::element_as<const panel::SpriteElement>(e);
            const Picture* p = artwork.find(module, e->resource);
            if (p == nullptr) return;
            const std::size_t first = out.size();
            window(sprite->mask_resource != 0 ? sprite->mask_resource : e->resource + 1, *p);
            if (out.size() != first + 1) return;
            const PixelRect w = out.back();
            out.pop_back();
            const PictureRect& o = seen_part(*p, e->image_flags);
            if (o.empty()) return;
            cairo_matrix_t m = sprite_matrix(sprite, s, *p);
            if (cairo_matrix_invert(&m) != CAIRO_STATUS_SUCCESS) {
                out.push_back(w);
                return;
            }
            const double l = o.x - 1.0, t = o.y - 1.0, r = o.x + o.width + 1.0, b = o.y + o.height + 1.0;
            const std::array<std::pair<double, double>, 4> corners{{{l, t}, {r, t}, {r, b}, {l, b}}};
            std::array<std::pair<double, double>, 4> q{};
            for (std::size_t i = 0; i < 4; ++i) {
                q[i] = corners[i];
                cairo_matrix_transform_point(&m, &q[i].first, &q[i].second);
            }
            bands(q, w.x, w.y, static_cast<double>(w.x) + w.width, static_cast<double>(w.y) + w.height);
            return;
        }
        case panel::ElementKind::MovingImage: {
            const auto* moving = panel::element_as<const panel::MovingImageElement>(e);
            if (const Picture* p = artwork.find(module, e->resource)) window(moving->mask_resource, *p);
            return;
        }
    }
}

void draw_gauge_in(cairo_t* cr, const GaugeInstance& gauge, Artwork& artwork, const RenderOptions& options,
                   const std::vector<PixelRect>& boxes, std::vector<PixelRect>& scratch, int band) {
    if (boxes.empty()) return;
    // The boxes' extent: an element whose area misses it is not looked at again.
    int left = boxes.front().x, top = boxes.front().y, right = left, bottom = top;
    for (const PixelRect& b : boxes) {
        left = std::min(left, b.x);
        top = std::min(top, b.y);
        right = std::max(right, b.x + b.width);
        bottom = std::max(bottom, b.y + b.height);
    }
    Context c{cr, gauge, artwork, nullptr};
    const double dark = 1.0 - std::clamp(options.ambient, 0.0, 1.0);
    for (const ElementState& s : gauge.elements) {
        if (!s.drawn || s.element == nullptr) continue;
        c.dark = darkness_of(s, dark);
        scratch.clear();
        element_area(gauge, s, artwork, scratch, band);
        for (const PixelRect& a : scratch) {
            if (a.x >= right || a.y >= bottom || a.x + a.width <= left || a.y + a.height <= top) continue;
            for (const PixelRect& b : boxes) {
                const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
                const int x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
                if (x1 <= x0 || y1 <= y0) continue;
                cairo_save(cr);
                cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
                cairo_clip(cr);
                draw_element(c, s);
                cairo_restore(cr);
            }
        }
    }
}

RenderResult render_gauge(const GaugeInstance& gauge, Artwork& artwork, const RenderOptions& options) {
    int w = 0, h = 0;
    gauge_size(gauge, artwork, &w, &h);
    RenderResult result{Image(w, h), {}};
    cairo_t* cr = cairo_create(result.image.surface());
    draw_gauge(cr, gauge, artwork, options, &result.missing);
    cairo_destroy(cr);
    return result;
}

}  // namespace sim::render
