// The modules' bitmaps as the host finds them: "<module dir>/<module>.res/<id>.png", loaded once and kept,
// with the forms the renderer draws them in (as drawn, black made see-through, as a mask).
#pragma once

#include <cairo.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "sim/host.h"

namespace sim::render {

// A rectangle of a picture's pixels.
struct PictureRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
};

struct Picture {
    cairo_surface_t* plain = nullptr;   // as drawn
    cairo_surface_t* keyed = nullptr;   // pure black see-through (a picture with its own alpha: the same)
    cairo_surface_t* mask = nullptr;    // A8: white shows, black hides (made on first use)
    int width = 0;
    int height = 0;
    // The box around the pixels that are not wholly see-through, in either form (empty: none). Darkening
    // keeps the alpha, so a darkened picture shows in the same box.
    PictureRect plain_seen;
    PictureRect keyed_seen;
    PictureRect mask_seen;  // the box around the mask's showing pixels (once the mask is made)
};

class Artwork {
public:
    Artwork() = default;
    ~Artwork();
    Artwork(const Artwork&) = delete;
    Artwork& operator=(const Artwork&) = delete;

    // The folder holding a module's bitmaps.
    static std::string folder(const LoadedModule& module);
    // A module's bitmap, or null when there is no such file (or it cannot be read).
    const Picture* find(const LoadedModule& module, std::uint32_t id);
    // The picture as a mask, or null.
    cairo_surface_t* mask(const LoadedModule& module, std::uint32_t id);
    // The box around what the picture as a mask lets show, or null when there is no such picture.
    const PictureRect* mask_seen(const LoadedModule& module, std::uint32_t id);
    // A picture (plain or keyed) darkened by `dark` (0 .. 1, in hundredths), made once and kept.
    cairo_surface_t* dimmed(const Picture& picture, bool keyed, double dark);
    // `source` painted at (x, y) under `matrix` (a scale and a whole-pixel shift, no turn), as it lands on a
    // surface whose device pixels (0, 0) to (right, bottom) it covers: painted over nothing, so that laid
    // over a surface as it is, it gives exactly the pixels painting the source there gives. A filtered
    // resampling of a whole picture (the windshield drawn smaller on the sheet) is then done once, not at
    // every picture. Made once and kept (a few at a time); null when it cannot be made.
    cairo_surface_t* scaled(cairo_surface_t* source, const cairo_matrix_t& matrix, double x, double y, int right, int bottom);

private:
    // Looked up by the module's path as a view, so that a lookup (every element of every frame) copies nothing.
    struct KeyLess {
        using is_transparent = void;
        using View = std::pair<std::string_view, std::uint32_t>;
        static View view(const std::pair<std::string, std::uint32_t>& k) { return {k.first, k.second}; }
        static View view(const View& k) { return k; }
        template <typename A, typename B>
        bool operator()(const A& a, const B& b) const { return view(a) < view(b); }
    };
    std::map<std::pair<std::string, std::uint32_t>, Picture, KeyLess> pictures_;
    std::map<std::tuple<const Picture*, bool, int>, cairo_surface_t*> dimmed_;
    using ScaledKey = std::tuple<cairo_surface_t*, double, double, double, double, double, double, int, int>;
    std::map<ScaledKey, cairo_surface_t*> scaled_;
};

}  // namespace sim::render
