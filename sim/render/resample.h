// Turned and moved pictures painted with bilinear filtering, our own way: each device pixel takes the
// picture at its centre through a matrix held in fixed point, worked out from the pixel's own coordinates
// alone. So a picture painted in pieces (under different clips) gives the pixels painted whole, bit for
// bit, and a turned card costs a few dozen instructions a pixel instead of cairo's general path.
#pragma once

#include <cairo.h>

#include "sim/render/artwork.h"

namespace sim::render {

// Where a resampled picture may show, in device pixels: a rectangle, or an A8 mask laid at a whole-pixel
// place (its pixels scale the picture's: 0 hides, 255 shows).
struct ResampleWindow {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    cairo_surface_t* mask = nullptr;  // A8, its top left corner at (x, y); width and height are its own
};

// Paints `source` (an ARGB32 or RGB24 image) over the target of `cr` inside its clip, each device pixel
// (x, y) taking the picture at `to_source` (x + 0.5, y + 0.5), bilinear, see-through outside the picture,
// inside `window` when one is given. Done when the target is an ARGB32 image without a device offset, the
// operator OVER and the matrix within range; false (nothing painted) otherwise, and the caller paints
// through cairo. The clip is taken as its extents in whole device pixels: the renderer's callers clip to
// rectangles of whole pixels (the changed boxes of a picture, a gauge's place on the sheet).
// `seen` is the part of the picture that is not wholly see-through (nothing is painted where the point's
// four pixels all lie outside it), or null for all of it.
bool paint_resampled(cairo_t* cr, cairo_surface_t* source, const cairo_matrix_t& to_source, const ResampleWindow* window,
                     const PictureRect* seen = nullptr);

}  // namespace sim::render
