#include "sim/render/resample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace sim::render {

namespace {

// Matrix entries beyond this (in pixels) are left to cairo: the fixed-point sums must not overflow.
constexpr double kLargestEntry = 1 << 20;

struct Texels {
    const unsigned char* data;
    int stride;
    int width;
    int height;
    std::uint32_t alpha;  // 0xFF000000 for a picture without alpha (RGB24), else 0
};

inline const std::uint32_t* row_of(const Texels& t, int y) {
    return reinterpret_cast<const std::uint32_t*>(t.data + static_cast<std::ptrdiff_t>(y) * t.stride);
}

// A picture's pixel, see-through outside it.
inline std::uint32_t texel(const Texels& t, int x, int y) {
    if (x < 0 || y < 0 || x >= t.width || y >= t.height) return 0;
    return row_of(t, y)[x] | t.alpha;
}

// Four premultiplied pixels (top left, top right, bottom left, bottom right) mixed with weights of 7 bits
// (fx, fy: how far the point lies towards the right and the bottom, in 128ths). The channels are worked
// two or four to a 64-bit word: B, R, G, A in 16-bit lanes across, then in 32-bit lanes down.
[[gnu::always_inline]] inline std::uint32_t mix(std::uint32_t tl, std::uint32_t tr, std::uint32_t bl, std::uint32_t br, std::uint64_t fx, std::uint64_t fy) {
    if (tl == tr && tl == bl && tl == br) return tl;
    auto spread = [](std::uint32_t p) {
        return static_cast<std::uint64_t>(p & 0x00FF00FFu) | (static_cast<std::uint64_t>(p & 0xFF00FF00u) << 24);
    };
    const std::uint64_t top = spread(tl) * (128 - fx) + spread(tr) * fx;
    const std::uint64_t bottom = spread(bl) * (128 - fx) + spread(br) * fx;
    constexpr std::uint64_t kLanes = 0x0000FFFF0000FFFFull;
    constexpr std::uint64_t kHalf = 0x0000200000002000ull;  // rounding of the last 14 bits, both lanes
    const std::uint64_t bg = ((top & kLanes) * (128 - fy) + (bottom & kLanes) * fy + kHalf) >> 14;
    const std::uint64_t ra = (((top >> 16) & kLanes) * (128 - fy) + ((bottom >> 16) & kLanes) * fy + kHalf) >> 14;
    return static_cast<std::uint32_t>((ra >> 32) & 0xFF) << 24 | static_cast<std::uint32_t>(ra & 0xFF) << 16 |
           static_cast<std::uint32_t>((bg >> 32) & 0xFF) << 8 | static_cast<std::uint32_t>(bg & 0xFF);
}

// Every channel times k / 255, rounded.
inline std::uint32_t scale(std::uint32_t p, std::uint32_t k) {
    std::uint32_t rb = (p & 0x00FF00FFu) * k + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    std::uint32_t ag = ((p >> 8) & 0x00FF00FFu) * k + 0x00800080u;
    ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
    return rb | ag;
}

// A premultiplied pixel over another.
inline std::uint32_t over(std::uint32_t s, std::uint32_t d) {
    const std::uint32_t a = s >> 24;
    if (a == 255) return s;
    return s + scale(d, 255 - a);
}

bool to_fixed(double v, std::int64_t& out) {
    if (!std::isfinite(v) || std::fabs(v) > kLargestEntry) return false;
    out = std::llround(v * 65536.0);
    return true;
}

// The x (whole pixels) where base + step * x lies in [lo, hi), widened by a pixel each way (the caller
// checks each pixel again), inside [from, to).
void span(double base, double step, double lo, double hi, int& from, int& to) {
    if (step == 0.0) {
        if (!(base >= lo && base < hi)) to = from;
        return;
    }
    double a = (lo - base) / step, b = (hi - base) / step;
    if (a > b) std::swap(a, b);
    from = static_cast<int>(std::max<double>(from, std::floor(a) - 1));
    to = static_cast<int>(std::min<double>(to, std::ceil(b) + 1));
}

}  // namespace

bool paint_resampled(cairo_t* cr, cairo_surface_t* source, const cairo_matrix_t& to_source, const ResampleWindow* window,
                     const PictureRect* seen) {
    if (cairo_get_operator(cr) != CAIRO_OPERATOR_OVER) return false;
    cairo_surface_t* target = cairo_get_group_target(cr);
    if (target != cairo_get_target(cr) || cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(target) != CAIRO_FORMAT_ARGB32) {
        return false;
    }
    double ox = 0.0, oy = 0.0;
    cairo_surface_get_device_offset(target, &ox, &oy);
    if (ox != 0.0 || oy != 0.0) return false;
    if (source == nullptr || cairo_surface_get_type(source) != CAIRO_SURFACE_TYPE_IMAGE) return false;
    const cairo_format_t format = cairo_image_surface_get_format(source);
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return false;
    cairo_surface_t* mask = window ? window->mask : nullptr;
    if (mask != nullptr && (cairo_surface_get_type(mask) != CAIRO_SURFACE_TYPE_IMAGE || cairo_image_surface_get_format(mask) != CAIRO_FORMAT_A8)) {
        return false;
    }
    std::int64_t xx = 0, xy = 0, yx = 0, yy = 0, x0 = 0, y0 = 0;
    if (!to_fixed(to_source.xx, xx) || !to_fixed(to_source.xy, xy) || !to_fixed(to_source.yx, yx) || !to_fixed(to_source.yy, yy) ||
        !to_fixed(to_source.x0, x0) || !to_fixed(to_source.y0, y0)) {
        return false;
    }

    // The clip in device pixels.
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    cairo_identity_matrix(cr);
    double cx1 = 0, cy1 = 0, cx2 = 0, cy2 = 0;
    cairo_clip_extents(cr, &cx1, &cy1, &cx2, &cy2);
    cairo_set_matrix(cr, &ctm);
    const int target_w = cairo_image_surface_get_width(target), target_h = cairo_image_surface_get_height(target);
    int left = static_cast<int>(std::max<double>(cx1, 0)), right = static_cast<int>(std::min<double>(cx2, target_w));
    int top = static_cast<int>(std::max<double>(cy1, 0)), bottom = static_cast<int>(std::min<double>(cy2, target_h));
    const unsigned char* mask_data = nullptr;
    int mask_stride = 0;
    if (window != nullptr) {
        int ww = window->width, wh = window->height;
        if (mask != nullptr) {
            cairo_surface_flush(mask);
            mask_data = cairo_image_surface_get_data(mask);
            mask_stride = cairo_image_surface_get_stride(mask);
            ww = cairo_image_surface_get_width(mask);
            wh = cairo_image_surface_get_height(mask);
            if (mask_data == nullptr) return false;
        }
        left = std::max(left, window->x);
        top = std::max(top, window->y);
        right = static_cast<int>(std::min<long long>(right, static_cast<long long>(window->x) + ww));
        bottom = static_cast<int>(std::min<long long>(bottom, static_cast<long long>(window->y) + wh));
    }
    if (left >= right || top >= bottom) return true;  // nothing of it shows here

    cairo_surface_flush(source);
    const Texels t{cairo_image_surface_get_data(source), cairo_image_surface_get_stride(source), cairo_image_surface_get_width(source),
                   cairo_image_surface_get_height(source), format == CAIRO_FORMAT_RGB24 ? 0xFF000000u : 0u};
    if (t.data == nullptr || t.width <= 0 || t.height <= 0) return true;
    // The pixels the point's four may reach: those around the part of the picture that shows.
    int seen_x0 = 0, seen_y0 = 0, seen_x1 = t.width, seen_y1 = t.height;
    if (seen != nullptr) {
        if (seen->empty()) return true;
        seen_x0 = std::clamp(seen->x, 0, t.width);
        seen_y0 = std::clamp(seen->y, 0, t.height);
        seen_x1 = std::clamp(seen->x + seen->width, seen_x0, t.width);
        seen_y1 = std::clamp(seen->y + seen->height, seen_y0, t.height);
    }
    const int ui_min = seen_x0 - 1, vi_min = seen_y0 - 1;
    // The device pixels that can take any of it: the box around the part that shows, a pixel wider, as
    // painted (a small picture in a large window is not looked for in every row of the window).
    cairo_matrix_t to_device = to_source;
    if (cairo_matrix_invert(&to_device) == CAIRO_STATUS_SUCCESS) {
        double x_lo = 1e18, y_lo = 1e18, x_hi = -1e18, y_hi = -1e18;
        for (const double cx : {static_cast<double>(ui_min), static_cast<double>(seen_x1 + 1)}) {
            for (const double cy : {static_cast<double>(vi_min), static_cast<double>(seen_y1 + 1)}) {
                double px = cx, py = cy;
                cairo_matrix_transform_point(&to_device, &px, &py);
                x_lo = std::min(x_lo, px);
                x_hi = std::max(x_hi, px);
                y_lo = std::min(y_lo, py);
                y_hi = std::max(y_hi, py);
            }
        }
        if (std::isfinite(x_lo) && std::isfinite(x_hi) && std::isfinite(y_lo) && std::isfinite(y_hi)) {
            left = static_cast<int>(std::max<double>(left, std::floor(x_lo) - 1));
            right = static_cast<int>(std::min<double>(right, std::ceil(x_hi) + 1));
            top = static_cast<int>(std::max<double>(top, std::floor(y_lo) - 1));
            bottom = static_cast<int>(std::min<double>(bottom, std::ceil(y_hi) + 1));
        }
    }
    if (left >= right || top >= bottom) return true;
    cairo_surface_flush(target);
    unsigned char* out = cairo_image_surface_get_data(target);
    const int out_stride = cairo_image_surface_get_stride(target);
    if (out == nullptr) return false;

    // The point a device pixel (x, y) takes, less half a picture pixel (pixel centres), in 2^-17 picture
    // pixels: xx (2x + 1) + xy (2y + 1) + 2 x0 - 2^16, exact in integers, the same for a pixel whatever
    // else is painted with it.
    constexpr std::int64_t kHalfPixel = std::int64_t{1} << 16;
    constexpr int kShift = 17;
    const double unit = static_cast<double>(std::int64_t{1} << kShift);
    for (int y = top; y < bottom; ++y) {
        const std::int64_t u_row = xy * (2 * std::int64_t{y} + 1) + 2 * x0 - kHalfPixel + xx;
        const std::int64_t v_row = yy * (2 * std::int64_t{y} + 1) + 2 * y0 - kHalfPixel + yx;
        // Where the point's four pixels can reach the picture: from -1 to its last pixel, both ways.
        int from = left, to = right;
        span(static_cast<double>(u_row), 2.0 * static_cast<double>(xx), ui_min * unit, seen_x1 * unit, from, to);
        span(static_cast<double>(v_row), 2.0 * static_cast<double>(yx), vi_min * unit, seen_y1 * unit, from, to);
        auto* d = reinterpret_cast<std::uint32_t*>(out + static_cast<std::ptrdiff_t>(y) * out_stride);
        const unsigned char* m = mask_data ? mask_data + static_cast<std::ptrdiff_t>(y - window->y) * mask_stride : nullptr;
        auto put = [&](int x, std::uint32_t s) {
            if (m != nullptr) {
                const std::uint32_t k = m[x - window->x];
                if (k == 0) return;
                if (k != 255) s = scale(s, k);
            }
            if (s != 0) d[x] = over(s, d[x]);
        };
        // Near the picture's edges some of the four pixels lie outside it (see-through); inside, where all
        // four lie in the picture, they are read without a check. That stretch of the row is found from an
        // estimate a pixel too wide each way, trimmed pixel by pixel.
        auto within = [&](int x) {
            const std::int64_t u = u_row + 2 * xx * x, v = v_row + 2 * yx * x;
            const std::int64_t ui = u >> kShift, vi = v >> kShift;
            return ui >= 0 && vi >= 0 && ui + 1 < t.width && vi + 1 < t.height;
        };
        int inner_from = from, inner_to = to;
        span(static_cast<double>(u_row), 2.0 * static_cast<double>(xx), 0.0, (t.width - 1) * unit, inner_from, inner_to);
        span(static_cast<double>(v_row), 2.0 * static_cast<double>(yx), 0.0, (t.height - 1) * unit, inner_from, inner_to);
        while (inner_from < inner_to && !within(inner_from)) ++inner_from;
        while (inner_to > inner_from && !within(inner_to - 1)) --inner_to;
        if (inner_from >= inner_to) inner_from = inner_to = to;
        auto edge = [&](int x0_, int x1_) {
            std::int64_t u = u_row + 2 * xx * x0_, v = v_row + 2 * yx * x0_;
            for (int x = x0_; x < x1_; ++x, u += 2 * xx, v += 2 * yx) {
                const int ui = static_cast<int>(u >> kShift), vi = static_cast<int>(v >> kShift);
                if (ui < ui_min || vi < vi_min || ui >= seen_x1 || vi >= seen_y1) continue;
                const std::uint64_t fx = static_cast<std::uint64_t>(u >> (kShift - 7)) & 127;
                const std::uint64_t fy = static_cast<std::uint64_t>(v >> (kShift - 7)) & 127;
                put(x, mix(texel(t, ui, vi), texel(t, ui + 1, vi), texel(t, ui, vi + 1), texel(t, ui + 1, vi + 1), fx, fy));
            }
        };
        edge(from, inner_from);
        std::int64_t u = u_row + 2 * xx * inner_from, v = v_row + 2 * yx * inner_from;
        for (int x = inner_from; x < inner_to; ++x, u += 2 * xx, v += 2 * yx) {
            const auto ui = static_cast<std::ptrdiff_t>(u >> kShift), vi = static_cast<std::ptrdiff_t>(v >> kShift);
            const auto* r0 = reinterpret_cast<const std::uint32_t*>(t.data + vi * t.stride) + ui;
            const auto* r1 = reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const unsigned char*>(r0) + t.stride);
            const std::uint64_t fx = static_cast<std::uint64_t>(u >> (kShift - 7)) & 127;
            const std::uint64_t fy = static_cast<std::uint64_t>(v >> (kShift - 7)) & 127;
            put(x, mix(r0[0] | t.alpha, r0[1] | t.alpha, r1[0] | t.alpha, r1[1] | t.alpha, fx, fy));
        }
        edge(inner_to, to);
    }
    cairo_surface_mark_dirty_rectangle(target, left, top, right - left, bottom - top);
    return true;
}

}  // namespace sim::render
