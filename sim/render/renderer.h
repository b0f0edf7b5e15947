// Draws gauge instances from their element trees as the panel system does, from what the host last drew
// of each element (sim/host.h, ElementState): static images, icons by their frame, needles turned about
// their pivots, sliders, sprites (a texture placed by its x/y values, turned, scaled, seen through its
// mask), moving images (a strip behind a window), strings in their box, font and colours. Hidden elements
// are skipped; black is see-through for elements drawn with transparency; away from daylight the
// elements not lit by themselves (0x4) or by the panel lights (0x4000) are darkened.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/host.h"
#include "sim/render/artwork.h"

namespace sim::render {

// Image flag 0x2: the element's pure black is see-through.
inline constexpr std::uint32_t kImageTransparent = 0x2;
// Image flag 0x4: the element lights itself.
inline constexpr std::uint32_t kImageBright = 0x4;

struct RenderOptions {
    double ambient = 1.0;  // light on the panel: 1 daylight .. 0 dark
};

// The light on the panel at a host's time of day (E:TIME OF DAY: 0 dawn, 1 day, 2 dusk, 3 night).
double ambient_for_time_of_day(int time_of_day);
RenderOptions options_for(Host& host);

// An ARGB picture (owned).
class Image {
public:
    Image() = default;
    Image(int width, int height);
    ~Image();
    Image(Image&& other) noexcept;
    Image& operator=(Image&& other) noexcept;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    cairo_surface_t* surface() const { return surface_; }
    // The colour at a pixel as 0xAARRGGBB (not premultiplied); 0 outside the picture.
    std::uint32_t pixel(int x, int y) const;
    // False when the file cannot be written, with the system's reason in `why` (no space left ...).
    bool write_png(const std::string& path, std::string* why = nullptr) const;
    // The same into a file opened for writing, which it closes, whether it succeeds or not.
    bool write_png(std::FILE* file, std::string* why = nullptr) const;

private:
    cairo_surface_t* surface_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

struct RenderResult {
    Image image;
    std::vector<std::uint32_t> missing;  // bitmap ids that have no picture
};

// The size a gauge draws at: its root bitmap's, else what its elements cover.
void gauge_size(const GaugeInstance& gauge, Artwork& artwork, int* width, int* height);
// Draws a gauge with its top left corner at the origin of `cr`.
void draw_gauge(cairo_t* cr, const GaugeInstance& gauge, Artwork& artwork, const RenderOptions& options,
                std::vector<std::uint32_t>* missing);
RenderResult render_gauge(const GaugeInstance& gauge, Artwork& artwork, const RenderOptions& options = {});

// A rectangle of gauge pixels.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
};
// The pixels an element covers as drawn in state `s`, appended to `out` as rectangles (none when it draws
// nothing), with a pixel of margin for smoothing and rounding: one rectangle, or for a turned needle bands
// of `band` rows that follow its turned picture. Whatever draw_gauge paints for the element lies inside.
void element_area(const GaugeInstance& gauge, const ElementState& s, Artwork& artwork, std::vector<PixelRect>& out, int band = 8);
// Draws the gauge again inside `boxes` only (rectangles of gauge pixels that do not overlap, cleared before):
// each element only where its own area (element_area, in bands of `band` rows) meets a box, so that a
// turned picture is sampled only where it can paint, not across every box. Inside the boxes the pixels
// come out as draw_gauge paints them. `scratch` keeps its memory from call to call.
void draw_gauge_in(cairo_t* cr, const GaugeInstance& gauge, Artwork& artwork, const RenderOptions& options,
                   const std::vector<PixelRect>& boxes, std::vector<PixelRect>& scratch, int band = 16);
// Every gauge whose panel is open on one sheet, laid out as in the cockpit under a status strip
// (sim/render/panel_sheet.h).
RenderResult render_panel(Host& host, Artwork& artwork, const RenderOptions& options = {});

}  // namespace sim::render
