/*
 * Loads each module bitmap from its PNG file once and keeps it, with a form in which black is
 * see-through made at load, and a mask whose pixels only fully show or fully hide made on first
 * request, each with the box of its visible pixels. find fills the picture map. mask and mask_seen
 * go through find and then fill the mask fields of that same entry. dimmed and scaled keep derived
 * surfaces in their own maps, keyed by what made them, and the destructor releases every surface
 * the three maps hold.
 */
#include "sim/render/artwork.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace sim::render {

namespace {

// For an ARGB32 picture this returns the same surface with one more reference, so plain and keyed
// share it and the destructor's two destroys balance. Otherwise each pixel whose low 24 bits are
// all zero becomes fully transparent (0, also valid premultiplied), and every other pixel becomes
// opaque: 0x00010000 stays, 0x00000000 goes.
cairo_surface_t* make_keyed(cairo_surface_t* plain) {
    // A picture with its own alpha channel keeps it; an opaque one loses its pure black.
    if (cairo_image_surface_get_format(plain) == CAIRO_FORMAT_ARGB32) return cairo_surface_reference(plain);
    const int w = cairo_image_surface_get_width(plain), h = cairo_image_surface_get_height(plain);
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    // Flushing before reading puts pending drawing into memory; mark_dirty after writing makes
    // cairo drop any copy it cached.
    cairo_surface_flush(plain);
    const unsigned char* src = cairo_image_surface_get_data(plain);
    unsigned char* dst = cairo_image_surface_get_data(out);
    const int ss = cairo_image_surface_get_stride(plain), ds = cairo_image_surface_get_stride(out);
    for (int y = 0; y < h; ++y) {
        const auto* in = reinterpret_cast<const std::uint32_t*>(src + y * ss);
        auto* o = reinterpret_cast<std::uint32_t*>(dst + y * ds);
        for (int x = 0; x < w; ++x) {
            // The top byte of a pixel without alpha carries nothing, so it is masked off before
            // the test.
            const std::uint32_t rgb = in[x] & 0x00FFFFFFu;
            o[x] = rgb == 0 ? 0u : (0xFF000000u | rgb);
        }
    }
    cairo_surface_mark_dirty(out);
    return out;
}

// Each pixel either shows (255) or hides (0), tested against 128. The test uses the alpha byte
// when the picture has one, else the red byte (bits 16..23 of cairo's 32-bit pixel). A level of
// 128 shows and 127 hides.
cairo_surface_t* make_mask(cairo_surface_t* plain) {
    const int w = cairo_image_surface_get_width(plain), h = cairo_image_surface_get_height(plain);
    const bool has_alpha = cairo_image_surface_get_format(plain) == CAIRO_FORMAT_ARGB32;
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_surface_flush(plain);
    const unsigned char* src = cairo_image_surface_get_data(plain);
    unsigned char* dst = cairo_image_surface_get_data(out);
    const int ss = cairo_image_surface_get_stride(plain), ds = cairo_image_surface_get_stride(out);
    for (int y = 0; y < h; ++y) {
        const auto* in = reinterpret_cast<const std::uint32_t*>(src + y * ss);
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = in[x];
            const unsigned level = has_alpha ? (p >> 24) : ((p >> 16) & 0xFF);
            // A8 rows hold one byte per pixel, so the row offset plus x addresses the pixel
            // directly.
            dst[y * ds + x] = static_cast<unsigned char>(level >= 128 ? 255 : 0);
        }
    }
    cairo_surface_mark_dirty(out);
    return out;
}

// The box around the pixels of a picture that are not wholly see-through.
PictureRect seen_box(cairo_surface_t* s) {
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const cairo_format_t format = cairo_image_surface_get_format(s);
    // Formats other than ARGB32 and A8 have no alpha, so the whole picture counts as seen.
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_A8) return {0, 0, w, h};
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    // The bounds start inverted (x0 = w, x1 = 0), so the first visible pixel sets all four. Rows
    // are scanned in order, so y1 just takes the latest row with a visible pixel. A 10x10 picture
    // with only (3, 4) visible gives {3, 4, 1, 1}.
    int x0 = w, y0 = h, x1 = 0, y1 = 0;
    for (int y = 0; y < h; ++y) {
        const unsigned char* row = data + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < w; ++x) {
            const unsigned alpha = format == CAIRO_FORMAT_A8 ? row[x] : reinterpret_cast<const std::uint32_t*>(row)[x] >> 24;
            if (alpha == 0) continue;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x + 1);
            y0 = std::min(y0, y);
            y1 = y + 1;
        }
    }
    // When nothing is visible the bounds stay inverted, and the result is the default rectangle,
    // whose empty() is true.
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

Artwork::~Artwork() {
    for (auto& [key, surface] : dimmed_) cairo_surface_destroy(surface);
    for (auto& [key, surface] : scaled_) cairo_surface_destroy(surface);
    for (auto& [key, p] : pictures_) {
        if (p.plain) cairo_surface_destroy(p.plain);
        if (p.keyed) cairo_surface_destroy(p.keyed);
        if (p.mask) cairo_surface_destroy(p.mask);
    }
}

// A module with path "/m/a.dll" and name "a" gives "/m/a.res".
std::string Artwork::folder(const LoadedModule& module) {
    return (std::filesystem::path(module.path).parent_path() / (module.name + ".res")).string();
}

const Picture* Artwork::find(const LoadedModule& module, std::uint32_t id) {
    // The view key compares against the stored keys without building a std::string.
    auto it = pictures_.find(KeyLess::View{module.path, id});
    if (it == pictures_.end()) {
        Picture p;
        const std::string file = folder(module) + "/" + std::to_string(id) + ".png";
        std::error_code ec;
        // The error_code overload does not throw when the path cannot be examined; such a file
        // just ends as a null picture.
        if (std::filesystem::is_regular_file(file, ec)) {
            cairo_surface_t* s = cairo_image_surface_create_from_png(file.c_str());
            // On a failed read cairo gives an error surface rather than null, and that surface
            // still has to be destroyed.
            if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
                p.plain = s;
                p.keyed = make_keyed(s);
                p.width = cairo_image_surface_get_width(s);
                p.height = cairo_image_surface_get_height(s);
                p.plain_seen = seen_box(p.plain);
                p.keyed_seen = seen_box(p.keyed);
            } else {
                cairo_surface_destroy(s);
            }
        }
        // The entry is stored even when loading failed, with plain null, so an absent picture is
        // not looked for again and keeps returning null.
        it = pictures_.emplace(std::make_pair(module.path, id), p).first;
    }
    return it->second.plain ? &it->second : nullptr;
}

cairo_surface_t* Artwork::mask(const LoadedModule& module, std::uint32_t id) {
    if (find(module, id) == nullptr) return nullptr;
    // find gives only a const pointer, so the entry is looked up again to fill its mask fields; it
    // exists because find just returned non-null.
    Picture& p = pictures_.find(KeyLess::View{module.path, id})->second;
    if (p.mask == nullptr) {
        p.mask = make_mask(p.plain);
        p.mask_seen = seen_box(p.mask);
    }
    return p.mask;
}

const PictureRect* Artwork::mask_seen(const LoadedModule& module, std::uint32_t id) {
    if (mask(module, id) == nullptr) return nullptr;
    return &pictures_.find(KeyLess::View{module.path, id})->second.mask_seen;
}

cairo_surface_t* Artwork::dimmed(const Picture& picture, bool keyed, double dark) {
    // dark is clamped and then counted in hundredths: 0.504 gives 50 and 0.337 gives 34. Each
    // level is made once.
    const int level = static_cast<int>(std::lround(std::clamp(dark, 0.0, 1.0) * 100));
    // The key holds the Picture's address, which stays fixed because std::map never moves its
    // elements.
    const auto key = std::make_tuple(&picture, keyed, level);
    if (auto it = dimmed_.find(key); it != dimmed_.end()) return it->second;
    cairo_surface_t* source = keyed ? picture.keyed : picture.plain;
    cairo_surface_t* out = cairo_image_surface_create(cairo_image_surface_get_format(source), picture.width, picture.height);
    cairo_t* cr = cairo_create(out);
    cairo_set_source_surface(cr, source, 0, 0);
    // SOURCE copies the picture's pixels, transparency included, exactly onto the new surface.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    // Black laid over what is there, keeping its transparency.
    cairo_set_operator(cr, CAIRO_OPERATOR_ATOP);
    cairo_set_source_rgba(cr, 0, 0, 0, level / 100.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    dimmed_.emplace(key, out);
    return out;
}

cairo_surface_t* Artwork::scaled(cairo_surface_t* source, const cairo_matrix_t& matrix, double x, double y, int right, int bottom) {
    // When eight surfaces are kept, a miss destroys them all at once. A surface returned earlier
    // is therefore only good until a later miss made while eight are kept.
    constexpr std::size_t kKept = 8;
    // Only xx, yy, x0 and y0 of the matrix go into the key, since the matrix carries no turn.
    const ScaledKey key{source, matrix.xx, matrix.yy, matrix.x0, matrix.y0, x, y, right, bottom};
    if (auto it = scaled_.find(key); it != scaled_.end()) return it->second;
    if (scaled_.size() >= kKept) {
        for (auto& [k, surface] : scaled_) cairo_surface_destroy(surface);
        scaled_.clear();
    }
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, right, bottom);
    // When creation fails, for example for a size too large, nothing is cached and null is
    // returned.
    if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(out);
        return nullptr;
    }
    cairo_t* cr = cairo_create(out);
    cairo_set_matrix(cr, &matrix);
    cairo_set_source_surface(cr, source, x, y);
    cairo_paint(cr);
    cairo_destroy(cr);
    scaled_.emplace(key, out);
    return out;
}

}  // namespace sim::render
