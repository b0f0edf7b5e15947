// Gauge pictures for the page: whether a gauge's picture changed since the last frame (from what the host
// drew of its elements, without drawing it), and a fast PNG encoder for the pictures that did.
//
// The encoder writes plain PNG (8-bit RGBA, every row with the Sub filter, deflate at its fastest level),
// which the browser decodes natively. Measured against cairo's own PNG writer on the panel's gauges
// (bench/live_bench.cpp): several times faster at a size a few per cent larger.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sim/host.h"

namespace sim::live {

// A fingerprint of everything the renderer draws a gauge from: each element's drawn state, values, text
// and image flags, and the light on the panel.
std::uint64_t gauge_fingerprint(const GaugeInstance& gauge, double ambient);

class PngEncoder {
public:
    PngEncoder();
    ~PngEncoder();
    PngEncoder(const PngEncoder&) = delete;
    PngEncoder& operator=(const PngEncoder&) = delete;
    // Appends the PNG of an ARGB32 cairo image surface to `out`; false when the surface is not one.
    bool encode(cairo_surface_t* surface, std::string& out);

private:
    std::vector<std::uint8_t> rows_;      // filtered rows, kept between pictures
    std::vector<std::uint8_t> deflated_;
    void* stream_ = nullptr;              // the deflate stream, reset for every picture
};

// cairo's own PNG writer, for comparison.
bool encode_png_cairo(cairo_surface_t* surface, std::string& out);

}  // namespace sim::live
