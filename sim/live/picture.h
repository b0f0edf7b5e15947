// Gauge pictures for the page: whether a gauge's picture changed since the last frame (from what the host
// drew of its elements, without drawing it), the gauge's picture kept between frames and redrawn only where
// its elements changed, and the encoders.
//
// What goes to the page is the changed part of a picture: a few rectangles, their pixels (RGBA, not
// premultiplied) in a run-length form of whole pixels (below), which the page decodes and puts in place
// (putImageData: the rectangles replace what was there, see-through pixels included). A picture the page
// does not have yet goes the same way as one rectangle over all of it.
//
// The PNG writer (8-bit RGBA, Sub filter, fastest deflate) is kept for comparison in the benchmarks, as is
// cairo's own.
#pragma once

#include <cairo.h>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "sim/host.h"
#include "sim/render/renderer.h"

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

// A gauge's picture as the pages have it, brought up to date from the host's elements each frame: only
// the elements that changed since the last update are drawn again, inside their old and new places, and
// only the pixels that differ afterwards are reported. The result is the same picture, pixel for pixel, as
// render::render_gauge draws from scratch.
class GaugeCanvas {
public:
    enum class Change { None, Rects, Whole };
    GaugeCanvas();
    ~GaugeCanvas();
    GaugeCanvas(const GaugeCanvas&) = delete;
    GaugeCanvas& operator=(const GaugeCanvas&) = delete;

    Change update(const GaugeInstance& gauge, render::Artwork& artwork, const render::RenderOptions& options);
    // After Rects: the rectangles whose pixels changed (bands of rows); after Whole: the whole picture.
    const std::vector<render::PixelRect>& changed() const { return changed_; }
    const render::Image& image() const { return image_; }
    render::PixelRect whole() const { return {0, 0, image_.width(), image_.height()}; }
    // The next update draws the whole picture again.
    void forget() { valid_ = false; }

private:
    render::Image image_;
    cairo_t* cr_ = nullptr;
    bool valid_ = false;
    double ambient_ = -1.0;
    std::vector<ElementState> drawn_;        // the elements as last drawn
    std::vector<std::uint32_t> flags_;       // their image flags then
    std::vector<render::PixelRect> areas_;   // where changed elements were or are
    std::vector<render::PixelRect> damage_;  // the same as rectangles that do not overlap
    // Kept between frames (their memory is reused): the pieces an element is drawn in, and what the
    // union of the areas is worked out with.
    std::vector<render::PixelRect> pieces_;
    std::vector<render::PixelRect> clamped_;
    std::vector<render::PixelRect> active_;
    std::vector<int> edges_;
    std::vector<std::pair<int, int>> spans_;
    void disjoint_boxes(const std::vector<render::PixelRect>& rects, int width, int height);
    std::vector<std::uint32_t> before_;      // the damaged pixels before the redraw
    std::vector<render::PixelRect> changed_;
};

// The message of a gauge's changed rectangles: 1, the label's length and the label, the count of
// rectangles (u16), each rectangle (x, y, width, height as u16), then their pixels as codes.
//
// The codes give each rectangle's pixels row by row, rectangle after rectangle. They remember the last
// pixel given ("the previous pixel", at first 0, 0, 0, 0) and 64 pixels seen (all 0, 0, 0, 0 at first),
// each at the place its hash names: (r * 3 + g * 5 + b * 7 + a * 11) % 64. One byte b, then:
//   0x00-0x3F  the pixel remembered at place b
//   0x40-0x7F  the previous pixel with r, g, b changed by ((b >> 4) & 3) - 2, ((b >> 2) & 3) - 2, (b & 3) - 2
//   0x80-0xBF  green changed by dg = (b & 63) - 32; the next byte n: red by dg + (n >> 4) - 8, blue by
//              dg + (n & 15) - 8 (alpha kept; changes wrap around 256)
//   0xC0-0xFA  (b & 63) + 1 pixels the same as the previous one (they may run on into the next rows)
//   0xFB       a count c follows (7 bits a byte, lowest first, the top bit set on all but the last):
//              c + 60 pixels the same as the previous one
//   0xFC       a count c follows: c + 1 pixels the same as those just above them, in the same row
//   0xFE       r, g, b follow (alpha kept)      0xFF  r, g, b, a follow
// The four codes that give a pixel of their own (0x40-0xBF, 0xFE, 0xFF) remember it at its hash's place.
// Flat colours become runs, an unchanged stretch under a changed one a copy of the row above, and
// smoothed edges small changes; what is left costs 4 or 5 bytes a pixel. Encoding a whole cockpit's
// pictures costs a few instructions a pixel, and its bytes are fewer than deflate's at its fastest level.
//
// Appended to `out`; false for an empty list or a picture that is not ARGB32.
class PatchEncoder {
public:
    bool encode(const std::string& label, cairo_surface_t* surface, const std::vector<render::PixelRect>& rects, std::string& out);
    // The same from an ARGB32 picture's pixels as they are (no cairo call: any thread may encode).
    bool encode(const std::string& label, const unsigned char* pixels, int width, int height, int stride,
                const std::vector<render::PixelRect>& rects, std::string& out);
    // Room for the codes of a message of this many pixels, so that encoding one allocates nothing.
    void reserve(std::size_t pixels);

private:
    std::vector<char> codes_;
};

// A frame's pictures encoded on a thread of its own while the host thread draws the next gauges. The host
// thread hands each changed picture over (`submit`: its pixels, which it leaves alone until `finish`), and
// `finish` waits until every one handed over is encoded. The thread is made once; a frame allocates
// nothing and locks only to hand a picture over. At most kMostJobs pictures a frame: `submit` answers
// false beyond that, and the caller encodes the picture itself.
class PatchWorker {
public:
    static constexpr std::size_t kMostJobs = 64;
    PatchWorker();
    ~PatchWorker();
    PatchWorker(const PatchWorker&) = delete;
    PatchWorker& operator=(const PatchWorker&) = delete;

    bool submit(const std::string& label, cairo_surface_t* surface, const std::vector<render::PixelRect>& rects, std::string& out);
    // Encodes with `here` (on the calling thread) what the thread has not started yet, then waits for the
    // rest; then done(i) tells whether the i-th picture handed over was encoded (false: a picture that is
    // not ARGB32, an empty list). So a frame takes no longer than on one thread when the other core is busy.
    // Both encoders are then given room for the largest picture handed over yet (whichever encodes it
    // next allocates nothing).
    void finish(PatchEncoder& here);
    bool done(std::size_t i) const { return jobs_[i].ok; }

private:
    struct Job {
        const std::string* label = nullptr;
        const unsigned char* pixels = nullptr;
        int width = 0, height = 0, stride = 0;
        const std::vector<render::PixelRect>* rects = nullptr;
        std::string* out = nullptr;
        bool ok = false;
    };
    void run();
    std::array<Job, kMostJobs> jobs_{};
    std::size_t largest_ = 0;   // the most pixels a picture handed over had
    std::size_t given_ = 0;     // jobs handed over this frame
    std::size_t taken_ = 0;     // jobs the thread has started
    std::size_t finished_ = 0;  // jobs encoded
    bool stop_ = false;
    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable finished_all_;
    PatchEncoder encoder_;
    std::thread thread_;
};

// The pixels of a gauge picture message as the page decodes them: each rectangle's RGBA bytes (4 a pixel,
// row by row) one after the other into `rgba`, the rectangles into `rects`. False for a message that is
// not one or whose codes do not give exactly the rectangles' pixels.
bool decode_patch(std::string_view message, std::string& label, std::vector<render::PixelRect>& rects, std::vector<std::uint8_t>& rgba);

// cairo's own PNG writer, for comparison.
bool encode_png_cairo(cairo_surface_t* surface, std::string& out);

}  // namespace sim::live
