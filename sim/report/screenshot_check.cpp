// Reads a browser's screenshot of the flight report and says whether its pictures drew: the page is not
// blank, and the panel snapshots loaded (their sheet's own background colour covers a good area; a picture
// that failed to load leaves only a small broken-image mark).
//
//   qz730_screenshot_check SHOT.png
//
// Exit status 0 when both hold, 1 when one fails (with the reason), 2 when the file cannot be read.
#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace {

// The panel sheet's background (0.17, 0.18, 0.20), as the renderer paints it.
constexpr int kSheetR = 43, kSheetG = 46, kSheetB = 51;
constexpr int kSheetTolerance = 3;
// Pixels of the sheet's colour that prove at least one snapshot drew: a 460-pixel-wide snapshot shows far
// more than this.
constexpr long kSheetPixelsMin = 20000;
// A page that drew something other than text has many colours and plenty of ink.
constexpr std::size_t kColoursMin = 200;
constexpr double kInkMin = 0.05;

bool near(int a, int b) { return std::abs(a - b) <= kSheetTolerance; }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SHOT.png\n", argv[0]);
        return 2;
    }
    cairo_surface_t* image = cairo_image_surface_create_from_png(argv[1]);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "%s: cannot read %s: %s\n", argv[0], argv[1], cairo_status_to_string(cairo_surface_status(image)));
        cairo_surface_destroy(image);
        return 2;
    }
    cairo_surface_flush(image);
    const int w = cairo_image_surface_get_width(image);
    const int h = cairo_image_surface_get_height(image);
    const int stride = cairo_image_surface_get_stride(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    const cairo_format_t format = cairo_image_surface_get_format(image);
    if (data == nullptr || (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) || w <= 0 || h <= 0) {
        std::fprintf(stderr, "%s: %s is not a picture this check reads\n", argv[0], argv[1]);
        cairo_surface_destroy(image);
        return 2;
    }
    std::set<std::uint32_t> colours;
    long ink = 0, sheet = 0;
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = row[x];
            const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            if (colours.size() < 100000) colours.insert(p & 0xFFFFFF);
            if (r + g + b < 3 * 235) ++ink;
            if (near(r, kSheetR) && near(g, kSheetG) && near(b, kSheetB)) ++sheet;
        }
    }
    cairo_surface_destroy(image);
    const double ink_share = static_cast<double>(ink) / (static_cast<double>(w) * h);
    std::printf("%dx%d, %zu colours, %.1f %% ink, %ld pixels of the panel sheet\n", w, h, colours.size(), ink_share * 100,
                sheet);
    int status = 0;
    if (colours.size() < kColoursMin || ink_share < kInkMin) {
        std::fprintf(stderr, "the report's screenshot is blank or nearly so\n");
        status = 1;
    }
    if (sheet < kSheetPixelsMin) {
        std::fprintf(stderr, "the report's snapshots did not draw in the screenshot\n");
        status = 1;
    }
    return status;
}
