// qz730_art: draws every bitmap resource of the gauge modules and writes them beside the modules, one
// PNG a bitmap: OUTPUT_DIR/<module>.res/<id>.png, with an index.txt of what each id is.
//
//   qz730_art OUTPUT_DIR
//
// Pictures are brought to their bit depth: one-bit bitmaps and masks to pure black and white, 4-bit
// ones to 16 levels of their colour, 16-bit ones (4 bits a channel with alpha) to 4 bits a channel, 8-bit
// ones to a 216-colour palette. Bitmaps without an alpha channel have their transparent parts pure black.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "qz730sys/resources/art.h"
#include "qz730sys/resources/bitmaps.h"

namespace {

using qz730::resources::Bitmap;
using qz730::resources::Transparency;

// Asks the INS, HSI and radar tables in turn and keeps the first drawer found; if none knows the
// id, null reaches main, which stops with an error.
qz730::art::Drawer find_drawer(std::uint32_t first_id) {
    if (auto d = qz730::art::ins_drawer(first_id)) return d;
    if (auto d = qz730::art::hsi_drawer(first_id)) return d;
    return qz730::art::radar_drawer(first_id);
}

// Cuts an 8-bit channel to 16 levels, rounding to the nearest, and spreads them over 0 to 255 in
// steps of 17: 200 gives (3000 + 127) / 255 = 12, so 204; 0 and 255 stay put.
int to4(int v) { return (v * 15 + 127) / 255 * 17; }
// Six levels in steps of 51, hence 6 × 6 × 6 = 216 colours: 200 gives (1000 + 127) / 255 = 4, so
// 204.
int to6(int v) { return (v * 5 + 127) / 255 * 51; }

// Brings one drawn frame to the bitmap's depth and transparency; returns the surface to write.
cairo_surface_t* finish(cairo_surface_t* drawn, const Bitmap& b) {
    const int w = b.width, h = b.height;
    const bool alpha = b.transparency == Transparency::Alpha;
    // Only alpha bitmaps get an alpha channel in the PNG; the rest are written as RGB24.
    cairo_surface_t* out = cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, w, h);
    cairo_surface_flush(drawn);
    const unsigned char* src = cairo_image_surface_get_data(drawn);
    unsigned char* dst = cairo_image_surface_get_data(out);
    const int src_stride = cairo_image_surface_get_stride(drawn);
    const int dst_stride = cairo_image_surface_get_stride(out);
    // The brightest colour of a 4-bit picture: its 16 levels run from black to it.
    double peak[3] = {0, 0, 0};
    double peak_luma = -1;
    if (b.depth == 4) {
        for (int y = 0; y < h; ++y) {
            // Rows lie stride bytes apart; each pixel is a native 32-bit word, alpha in the top
            // byte, then premultiplied red, green and blue.
            const auto* row = reinterpret_cast<const std::uint32_t*>(src + y * src_stride);
            for (int x = 0; x < w; ++x) {
                const std::uint32_t p = row[x];
                const double r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, bl = p & 0xFF;
                // The common 0.3, 0.59, 0.11 luma weights make the peak the pixel that looks
                // brightest, not the one with the largest channel.
                const double luma = 0.3 * r + 0.59 * g + 0.11 * bl;
                if (luma > peak_luma) {
                    peak_luma = luma;
                    peak[0] = r;
                    peak[1] = g;
                    peak[2] = bl;
                }
            }
        }
    }
    for (int y = 0; y < h; ++y) {
        const auto* in_row = reinterpret_cast<const std::uint32_t*>(src + y * src_stride);
        auto* out_row = reinterpret_cast<std::uint32_t*>(dst + y * dst_stride);
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = in_row[x];
            // Premultiplied over black is the colour itself for the opaque pictures.
            int a = static_cast<int>(p >> 24), r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, bl = p & 0xFF;
            // The brightest channel is cut at half: (130, 20, 20) becomes white, (100, 100, 100)
            // black; transparent pixels, being premultiplied, read as black.
            if (b.transparency == Transparency::Mask || b.depth == 1) {
                const int level = std::max({r, g, bl});
                const int v = level >= 128 ? 255 : 0;
                r = g = bl = v;
                a = 255;
            } else if (b.depth == 4) {
                const double luma = 0.3 * r + 0.59 * g + 0.11 * bl;
                // With a peak of (255, 179, 0), luma 182.1, a pixel of luma 91.5 gets k =
                // round(7.54) = 8, so red 255 × 8 / 15 = 136; a peak luma of 0 makes the whole
                // picture black.
                const int k = peak_luma > 0 ? static_cast<int>(std::lround(15.0 * luma / peak_luma)) : 0;
                r = static_cast<int>(std::lround(peak[0] * k / 15));
                g = static_cast<int>(std::lround(peak[1] * k / 15));
                bl = static_cast<int>(std::lround(peak[2] * k / 15));
                a = 255;
            } else if (b.depth == 16) {
                // 4 bits a channel: un-premultiply, cut, premultiply again.
                const int a4 = to4(a);
                // Premultiplied channels cannot exceed alpha, so a zero alpha forces the colour to
                // zero.
                if (a4 == 0) {
                    r = g = bl = 0;
                } else {
                    // The plain colour, capped at 255 against rounding, is cut to 4 bits and
                    // multiplied by the cut alpha again, so the result stays premultiplied.
                    r = to4(std::min(255, r * 255 / std::max(1, a))) * a4 / 255;
                    g = to4(std::min(255, g * 255 / std::max(1, a))) * a4 / 255;
                    bl = to4(std::min(255, bl * 255 / std::max(1, a))) * a4 / 255;
                }
                // An alpha of 204 (12/15) stays 204, since to4(204) = 204.
                a = a4;
            } else if (b.depth == 8) {
                r = to6(r);
                g = to6(g);
                bl = to6(bl);
                a = 255;
            } else if (!alpha) {
                // Black-key and opaque 24-bit pictures keep the premultiplied colour and become
                // opaque, so whatever was left transparent comes out pure black.
                a = 255;
            }
            out_row[x] = (static_cast<std::uint32_t>(a) << 24) | (static_cast<std::uint32_t>(r) << 16) |
                         (static_cast<std::uint32_t>(g) << 8) | static_cast<std::uint32_t>(bl);
        }
    }
    cairo_surface_mark_dirty(out);
    return out;
}

const char* transparency_name(Transparency t) {
    switch (t) {
        case Transparency::Opaque: return "opaque";
        case Transparency::BlackKey: return "black-key";
        case Transparency::Alpha: return "alpha";
        case Transparency::Mask: return "mask";
    }
    return "?";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qz730_art OUTPUT_DIR\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    std::error_code ec;
    int written = 0;
    std::ofstream index;
    std::string index_module;
    // Entries of one module must stand together in kBitmaps: index.txt is reopened with truncation
    // each time the module changes, so a module met again later would lose its earlier lines.
    for (const Bitmap& b : qz730::resources::kBitmaps) {
        const std::filesystem::path dir = root / (std::string(b.module) + ".res");
        std::filesystem::create_directories(dir, ec);
        if (ec) {
            std::fprintf(stderr, "qz730_art: cannot create %s: %s\n", dir.c_str(), ec.message().c_str());
            return 1;
        }
        if (index_module != b.module) {
            index.close();
            index.open(dir / "index.txt", std::ios::trunc);
            index << "# id width height depth transparency what\n";
            index_module = b.module;
        }
        const qz730::art::Drawer draw = find_drawer(b.first_id);
        if (draw == nullptr) {
            std::fprintf(stderr, "qz730_art: no drawer for bitmap %u\n", b.first_id);
            return 1;
        }
        for (int frame = 0; frame < b.frames; ++frame) {
            cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, b.width, b.height);
            cairo_t* cr = cairo_create(surface);
            draw(cr, frame, b.width, b.height);
            // Read before the context is destroyed; an error is reported only after the PNG has
            // been tried and both surfaces freed.
            const cairo_status_t drawn = cairo_status(cr);
            cairo_destroy(cr);
            cairo_surface_t* out = finish(surface, b);
            cairo_surface_destroy(surface);
            // Frame n gets id first_id + n: the six selector frames of 20512 become 20512.png to
            // 20517.png.
            const std::uint32_t id = b.first_id + static_cast<std::uint32_t>(frame);
            const std::filesystem::path file = dir / (std::to_string(id) + ".png");
            const cairo_status_t saved = cairo_surface_write_to_png(out, file.c_str());
            cairo_surface_destroy(out);
            if (drawn != CAIRO_STATUS_SUCCESS || saved != CAIRO_STATUS_SUCCESS) {
                std::fprintf(stderr, "qz730_art: bitmap %u: %s\n", id,
                             cairo_status_to_string(drawn != CAIRO_STATUS_SUCCESS ? drawn : saved));
                return 1;
            }
            // One line a file, e.g. "20513 63 63 24 black-key rotary selector knob in six
            // positions (frame 1)"; the frame note is added only for entries of several frames.
            index << id << ' ' << b.width << ' ' << b.height << ' ' << b.depth << ' ' << transparency_name(b.transparency) << ' '
                  << b.what << (b.frames > 1 ? " (frame " + std::to_string(frame) + ")" : std::string()) << '\n';
            ++written;
        }
    }
    index.close();
    // Frees cairo's internal static caches; it may only run once every surface and context is
    // destroyed, as they are here.
    cairo_debug_reset_static_data();
    std::printf("qz730_art: %d bitmaps in %s\n", written, root.c_str());
    return 0;
}
