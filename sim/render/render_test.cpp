// The artwork on disk and the renderer: every bitmap at its size, every element kind drawn where and how
// the panel system draws it, the CDU's digits and lamps read back from the picture, and the commands.
#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "qz730sys/resources/bitmaps.h"
#include "sim/render/render_commands.h"
#include "sim/render/artwork.h"
#include "sim/render/panel_sheet.h"
#include "sim/render/renderer.h"
#include "sim/render/resample.h"
#include "sim/testing/fixture.h"

namespace sim::render {
namespace {

using qz730::resources::kBitmaps;
using qz730::resources::Transparency;

int red(std::uint32_t p) { return static_cast<int>((p >> 16) & 0xFF); }
int green(std::uint32_t p) { return static_cast<int>((p >> 8) & 0xFF); }
int blue(std::uint32_t p) { return static_cast<int>(p & 0xFF); }
// A lit LED segment: bright orange-red.
bool led_lit(std::uint32_t p) { return red(p) > 200 && green(p) > 40 && blue(p) < 140; }
bool amber(std::uint32_t p) { return red(p) > 90 && green(p) > 40 && green(p) < red(p) && blue(p) < 40; }

// A picture drawn smaller (the windshield on the sheet) is resampled once and the result laid over what is
// there: the same pixels as resampling it onto each background, whatever lies under it and wherever the
// clip cuts it.
TEST(Artwork, AScaledPictureKeptGivesThePixelsOfPaintingIt) {
    cairo_surface_t* source = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 301, 173);
    {
        cairo_t* cr = cairo_create(source);
        cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 301, 173);
        cairo_pattern_add_color_stop_rgba(g, 0, 0.9, 0.2, 0.1, 1.0);
        cairo_pattern_add_color_stop_rgba(g, 0.5, 0.1, 0.8, 0.3, 0.0);
        cairo_pattern_add_color_stop_rgba(g, 1, 0.2, 0.3, 0.9, 0.7);
        cairo_set_source(cr, g);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_rectangle(cr, 40, 20, 3, 120);
        cairo_fill(cr);
        cairo_pattern_destroy(g);
        cairo_destroy(cr);
    }
    Artwork artwork;
    struct Case {
        double scale;
        int left, top;
        double background;
    };
    for (const Case& c : std::vector<Case>{
             {0.703125, 17, 9, 0.2}, {0.703125, 17, 9, 0.8}, {0.5, 3, 30, 0.5}, {1.37, 0, 0, 0.1}}) {
        const double scale = c.scale, background = c.background;
        const int left = c.left, top = c.top;
        auto draw = [&](bool kept) {
            cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 420, 260);
            cairo_t* cr = cairo_create(out);
            cairo_set_source_rgb(cr, background, 0.4, 1 - background);
            cairo_paint(cr);
            cairo_rectangle(cr, left, top, 200, 150);
            cairo_clip(cr);
            cairo_translate(cr, left, top);
            cairo_scale(cr, scale, scale);
            if (kept) {
                cairo_matrix_t m;
                cairo_get_matrix(cr, &m);
                cairo_surface_t* layer = artwork.scaled(source, m, 5, 2, left + 200, top + 150);
                EXPECT_EQ(artwork.scaled(source, m, 5, 2, left + 200, top + 150), layer) << "kept";
                cairo_identity_matrix(cr);
                cairo_set_source_surface(cr, layer, 0, 0);
            } else {
                cairo_set_source_surface(cr, source, 5, 2);
            }
            cairo_paint(cr);
            cairo_destroy(cr);
            cairo_surface_flush(out);
            const auto* p = cairo_image_surface_get_data(out);
            std::vector<unsigned char> pixels(p, p + cairo_image_surface_get_stride(out) * 260);
            cairo_surface_destroy(out);
            return pixels;
        };
        EXPECT_TRUE(draw(true) == draw(false)) << "scale " << scale << " at " << left << "," << top;
    }
    cairo_surface_destroy(source);
}

LoadedModule module_named(const std::string& name) {
    LoadedModule m;
    m.name = name;
    m.path = testing::module_path(name);
    return m;
}

TEST(Artwork, EveryBitmapIsThereAtItsSizeAndDepth) {
    for (const auto& b : kBitmaps) {
        const LoadedModule m = module_named(std::string(b.module));
        for (int f = 0; f < b.frames; ++f) {
            const std::uint32_t id = b.first_id + static_cast<std::uint32_t>(f);
            const std::string file = Artwork::folder(m) + "/" + std::to_string(id) + ".png";
            cairo_surface_t* s = cairo_image_surface_create_from_png(file.c_str());
            ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS) << file;
            EXPECT_EQ(cairo_image_surface_get_width(s), b.width) << id;
            EXPECT_EQ(cairo_image_surface_get_height(s), b.height) << id;
            EXPECT_EQ(cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32, b.transparency == Transparency::Alpha) << id;
            // One-bit pictures hold only black and white; 4-bit ones at most 16 colours.
            std::set<std::uint32_t> colours;
            cairo_surface_flush(s);
            const unsigned char* data = cairo_image_surface_get_data(s);
            for (int y = 0; y < b.height; ++y) {
                for (int x = 0; x < b.width; ++x) {
                    colours.insert(reinterpret_cast<const std::uint32_t*>(data + y * cairo_image_surface_get_stride(s))[x] & 0xFFFFFF);
                }
            }
            const std::size_t most = b.depth == 1 ? 2u : b.depth == 4 ? 16u : b.depth == 8 ? 256u : 1u << 24;
            EXPECT_LE(colours.size(), most) << id;
            cairo_surface_destroy(s);
        }
    }
}

TEST(Artwork, IntensityDiscsCarryTheirAlpha) {
    const LoadedModule m = module_named("qz730sys");
    Artwork art;
    const std::array<std::pair<std::uint32_t, int>, 5> discs{{{20992, 12}, {21008, 10}, {21024, 9}, {21040, 6}, {21056, 3}}};
    for (const auto& [id, alpha15] : discs) {
        const Picture* p = art.find(m, id);
        ASSERT_NE(p, nullptr);
        Image probe(256, 256);
        cairo_t* cr = cairo_create(probe.surface());
        cairo_set_source_surface(cr, p->plain, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        EXPECT_EQ(probe.pixel(128, 128) >> 24, static_cast<std::uint32_t>(alpha15 * 17)) << id;
        EXPECT_EQ(probe.pixel(2, 2), 0u) << id;  // outside the disc
    }
}

// The snapshot files hold, pixel for pixel, what cairo's own PNG writer would: opaque pictures as RGB, others
// with their alpha (colours un-premultiplied, fully transparent pixels black), and pictures that compress
// into several data chunks as well as small ones.
TEST(Snapshots, PngFilesHoldThePixelsCairosWriterWould) {
    const auto dir = std::filesystem::temp_directory_path() / ("qz730_png_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto read = [](const std::filesystem::path& file, int* channels) {
        cairo_surface_t* s = cairo_image_surface_create_from_png(file.c_str());
        std::vector<unsigned char> pixels;
        EXPECT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS) << file;
        if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
            *channels = cairo_image_surface_get_format(s) == CAIRO_FORMAT_RGB24 ? 3 : 4;
            const unsigned char* d = cairo_image_surface_get_data(s);
            pixels.assign(d, d + cairo_image_surface_get_stride(s) * cairo_image_surface_get_height(s));
        }
        cairo_surface_destroy(s);
        return pixels;
    };
    struct Case {
        const char* name;
        int width, height;
        bool opaque;
        int expected_channels;
    };
    // The large ones are deflated in two halves joined into one stream.
    for (const Case& c : {Case{"opaque", 61, 17, true, 3}, Case{"alpha", 300, 300, false, 4}, Case{"one", 1, 1, false, 4},
                          Case{"large-opaque", 701, 401, true, 3}, Case{"large-alpha", 640, 411, false, 4}}) {
        Image image(c.width, c.height);
        auto* data = cairo_image_surface_get_data(image.surface());
        const int stride = cairo_image_surface_get_stride(image.surface());
        std::uint32_t seed = 12345;
        for (int y = 0; y < c.height; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
            for (int x = 0; x < c.width; ++x) {
                seed = seed * 1664525u + 1013904223u;
                // Alpha 0, 255 and in between; colours premultiplied, so never above the alpha.
                const std::uint32_t a = c.opaque ? 255 : (seed >> 24) % 3 == 0 ? 0 : (seed >> 24) % 3 == 1 ? 255 : (seed >> 16) & 0xFF;
                const auto channel = [&](int shift) { return a == 0 ? 0u : ((seed >> shift) & 0xFF) % (a + 1); };
                row[x] = a << 24 | channel(0) << 16 | channel(5) << 8 | channel(11);
            }
        }
        cairo_surface_mark_dirty(image.surface());
        std::string why;
        ASSERT_TRUE(image.write_png((dir / (std::string(c.name) + ".png")).string(), &why)) << why;
        ASSERT_EQ(cairo_surface_write_to_png(image.surface(), (dir / (std::string(c.name) + "-cairo.png")).c_str()), CAIRO_STATUS_SUCCESS);
        int ours = 0, theirs = 0;
        const auto got = read(dir / (std::string(c.name) + ".png"), &ours);
        EXPECT_EQ(ours, c.expected_channels) << c.name;
        EXPECT_EQ(got, read(dir / (std::string(c.name) + "-cairo.png"), &theirs)) << c.name;
        EXPECT_EQ(ours, theirs) << c.name;
    }
    std::string why;
    EXPECT_FALSE(Image(4, 4).write_png((dir / "no" / "such" / "folder.png").string(), &why));
    EXPECT_NE(why, "");
    std::filesystem::remove_all(dir);
}

// Turned and moved pictures resampled our own way: close to cairo's bilinear filter (the same picture, a
// rounding apart), see-through outside the picture, inside a mask where one is given; and painted in
// pieces under any clips, bit for bit what is painted whole. What it cannot paint it leaves to cairo.
TEST(Resample, AgreesWithCairoAndPaintsTheSameInPieces) {
    constexpr int kW = 120, kH = 100;
    std::uint32_t seed = 7;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    auto picture = [&](cairo_format_t format, int w, int h) {
        cairo_surface_t* s = cairo_image_surface_create(format, w, h);
        auto* data = cairo_image_surface_get_data(s);
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(data + y * cairo_image_surface_get_stride(s));
            for (int x = 0; x < w; ++x) {
                const std::uint32_t v = next();
                // Flat patches (as the panel's pictures have) among noise; see-through, opaque and between.
                const std::uint32_t a = format == CAIRO_FORMAT_RGB24 ? 255 : (x / 8 + y / 8) % 3 == 0 ? 0 : (x / 8) % 2 ? 255 : (v >> 24);
                const auto c = [&](int shift) { return (x + y) % 5 == 0 ? a / 2 : ((v >> shift) & 0xFF) * a / 255; };
                row[x] = a << 24 | c(0) << 16 | c(8) << 8 | c(16);
            }
        }
        cairo_surface_mark_dirty(s);
        return s;
    };
    auto background = [&](cairo_surface_t* s) {
        auto* data = cairo_image_surface_get_data(s);
        for (int y = 0; y < kH; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(data + y * cairo_image_surface_get_stride(s));
            for (int x = 0; x < kW; ++x) row[x] = (x / 10 + y / 10) % 2 ? 0xFF204060u : (x % 7 == 0 ? 0u : 0x80402010u);
        }
        cairo_surface_mark_dirty(s);
    };
    // Device pixel -> picture pixel: turned by `degrees` about the picture's centre, set at (cx, cy),
    // scaled by `scale`; entries rounded as the renderer rounds them (2^-15, offsets 2^-16).
    auto matrix = [](double degrees, double cx, double cy, double scale, int w, int h) {
        cairo_matrix_t m;
        cairo_matrix_init_translate(&m, w / 2.0, h / 2.0);
        cairo_matrix_scale(&m, 1.0 / scale, 1.0 / scale);
        cairo_matrix_rotate(&m, -degrees * std::acos(-1.0) / 180.0);
        cairo_matrix_translate(&m, -cx, -cy);
        for (double* v : {&m.xx, &m.xy, &m.yx, &m.yy}) *v = std::nearbyint(*v * 32768.0) / 32768.0;
        for (double* v : {&m.x0, &m.y0}) *v = std::nearbyint(*v * 65536.0) / 65536.0;
        return m;
    };
    auto pixels = [](cairo_surface_t* s) {
        cairo_surface_flush(s);
        const auto* data = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s));
        return std::vector<std::uint32_t>(data, data + kW * kH);  // stride is 4 * kW for this width
    };
    struct Case {
        const char* what;
        cairo_format_t format;
        double degrees, cx, cy, scale;
        bool masked;
    };
    const Case cases[] = {
        {"moved by a fraction", CAIRO_FORMAT_ARGB32, 0.0, 60.25, 50.75, 1.0, false},
        {"turned 30 degrees", CAIRO_FORMAT_ARGB32, 30.0, 61.0, 49.5, 1.0, false},
        {"turned a quarter", CAIRO_FORMAT_ARGB32, 90.0, 60.0, 50.0, 1.0, false},
        {"turned back, smaller", CAIRO_FORMAT_ARGB32, -137.3, 55.3, 48.1, 0.7, false},
        {"larger, partly off the picture", CAIRO_FORMAT_ARGB32, 12.0, 20.0, 15.0, 1.6, false},
        {"a picture without alpha", CAIRO_FORMAT_RGB24, 45.0, 60.0, 50.0, 1.0, false},
        {"through a mask", CAIRO_FORMAT_ARGB32, 20.0, 60.0, 50.0, 1.0, true},
    };
    for (const Case& c : cases) {
        cairo_surface_t* source = picture(c.format, 41, 29);
        const cairo_matrix_t m = matrix(c.degrees, c.cx, c.cy, c.scale, 41, 29);
        // The mask: a window of 70 x 50 at (25, 30) with a hole, A8.
        cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, 70, 50);
        for (int y = 0; y < 50; ++y) {
            for (int x = 0; x < 70; ++x) {
                cairo_image_surface_get_data(mask)[y * cairo_image_surface_get_stride(mask) + x] = (x > 30 && x < 40 && y > 20) ? 0 : 255;
            }
        }
        cairo_surface_mark_dirty(mask);
        const ResampleWindow window{25, 30, 70, 50, mask};

        cairo_surface_t* ours = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
        cairo_surface_t* theirs = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
        cairo_surface_t* pieces = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
        for (cairo_surface_t* s : {ours, theirs, pieces}) background(s);
        cairo_t* cr = cairo_create(ours);
        ASSERT_TRUE(paint_resampled(cr, source, m, c.masked ? &window : nullptr)) << c.what;
        cairo_destroy(cr);
        cr = cairo_create(theirs);
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(source);
        cairo_pattern_set_matrix(pattern, &m);
        cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
        cairo_set_source(cr, pattern);
        if (c.masked) cairo_mask_surface(cr, mask, 25, 30);
        else cairo_paint(cr);
        cairo_pattern_destroy(pattern);
        cairo_destroy(cr);
        // In pieces: tiles of uneven sizes, each under its own clip.
        cr = cairo_create(pieces);
        for (int y = 0; y < kH; y += 13) {
            for (int x = 0; x < kW; x += 17) {
                cairo_save(cr);
                cairo_rectangle(cr, x, y, 17, 13);
                cairo_clip(cr);
                ASSERT_TRUE(paint_resampled(cr, source, m, c.masked ? &window : nullptr)) << c.what;
                cairo_restore(cr);
            }
        }
        cairo_destroy(cr);

        const auto a = pixels(ours), b = pixels(theirs), p = pixels(pieces);
        EXPECT_TRUE(a == p) << c.what;
        int worst = 0;
        std::size_t changed = 0;
        const auto before = [&] {
            cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
            background(s);
            auto v = pixels(s);
            cairo_surface_destroy(s);
            return v;
        }();
        for (std::size_t i = 0; i < a.size(); ++i) {
            changed += a[i] != before[i];
            for (int shift = 0; shift < 32; shift += 8) {
                worst = std::max(worst, std::abs(static_cast<int>((a[i] >> shift) & 0xFF) - static_cast<int>((b[i] >> shift) & 0xFF)));
            }
        }
        EXPECT_LE(worst, 3) << c.what;
        EXPECT_GT(changed, 300u) << c.what;
        for (cairo_surface_t* s : {ours, theirs, pieces, source, mask}) cairo_surface_destroy(s);
    }

    // What it leaves to cairo: another operator, a target shifted by a device offset.
    cairo_surface_t* source = picture(CAIRO_FORMAT_ARGB32, 41, 29);
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
    const cairo_matrix_t m = matrix(30.0, 60.0, 50.0, 1.0, 41, 29);
    cairo_t* cr = cairo_create(target);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    EXPECT_FALSE(paint_resampled(cr, source, m, nullptr));
    cairo_destroy(cr);
    cairo_surface_set_device_offset(target, 3, 0);
    cr = cairo_create(target);
    EXPECT_FALSE(paint_resampled(cr, source, m, nullptr));
    cairo_destroy(cr);
    cairo_surface_destroy(target);
    cairo_surface_destroy(source);
}

// A gauge of our own holding one element of every kind, drawn from values set by hand.
class ElementKinds : public ::testing::Test {
protected:
    void SetUp() override {
        module = module_named("qz730sys");
        gauge.module = &module;
        gauge.label = "kinds";
    }
    ElementState& add(panel::Element* e, double v = 0, double v2 = 0, double v3 = 0) {
        ElementState s;
        s.element = e;
        s.drawn = (e->image_flags & panel::kImageHidden) == 0;
        s.value = v;
        s.value2 = v2;
        s.value3 = v3;
        gauge.elements.push_back(s);
        return gauge.elements.back();
    }
    Image draw(double ambient = 1.0) {
        RenderResult r = render_gauge(gauge, artwork, RenderOptions{ambient});
        EXPECT_TRUE(r.missing.empty()) << r.missing.front();
        return std::move(r.image);
    }
    static double one(panel::Element*) { return 1.0; }

    LoadedModule module;
    GaugeInstance gauge;
    Artwork artwork;
    // A grey 368 x 400 background: the CDU face.
    panel::StaticImageElement background{{panel::ElementKind::StaticImage, nullptr, nullptr, 24064, {0, 0}, 0x1, nullptr}};
};

TEST_F(ElementKinds, NeedleTurnsAboutItsPivotAndBlackIsSeeThrough) {
    // The radar knob pointer (52 x 52, white pointer up from the centre), pivot on the element position.
    panel::NeedleElement needle{{panel::ElementKind::Needle, nullptr, nullptr, 21136, {200, 200}, 0x83, nullptr}, {26, 26}, &one};
    add(&background.head);
    const Image face = draw();
    add(&needle.head, 90.0);
    const Image img = draw();
    const std::uint32_t tip = img.pixel(200 + 15, 200);  // turned to the right
    EXPECT_GT(red(tip), 200);
    EXPECT_GT(green(tip), 200);
    EXPECT_LT(red(img.pixel(200, 200 - 15)), 150);       // no longer pointing up
    // The pointer bitmap's black corner shows the face beneath (transparency), not black.
    EXPECT_EQ(img.pixel(200 - 25, 200 - 25), face.pixel(200 - 25, 200 - 25));

    // Without the transparency flag the corner is black.
    gauge.elements.back().element->image_flags = 0x81;
    needle.head.image_flags = 0x81;
    const Image opaque = draw();
    EXPECT_EQ(opaque.pixel(200 - 25, 200 - 25) & 0xFFFFFF, 0u);
}

TEST_F(ElementKinds, IconShowsItsFrameHeldToTheFramesItHas) {
    // N/S lamp: frame 1 lights N (top), frame 2 S (bottom); 12 x 40 at (100, 100).
    panel::IconElement lamp{{panel::ElementKind::Icon, nullptr, nullptr, 24096, {100, 100}, 0x7, nullptr}, 4, &one};
    add(&background.head);
    ElementState& s = add(&lamp.head, 1.0);
    auto lit_in = [&](const Image& img, int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = 100; x < 112; ++x)
                if (led_lit(img.pixel(x, y))) return true;
        return false;
    };
    Image img = draw();
    EXPECT_TRUE(lit_in(img, 100, 118));
    EXPECT_FALSE(lit_in(img, 120, 140));
    s.value = 2.0;
    img = draw();
    EXPECT_FALSE(lit_in(img, 100, 118));
    EXPECT_TRUE(lit_in(img, 120, 140));
    s.value = 99.0;  // past the last frame: the last frame (both)
    img = draw();
    EXPECT_TRUE(lit_in(img, 100, 118));
    EXPECT_TRUE(lit_in(img, 120, 140));
    s.value = std::numeric_limits<double>::quiet_NaN();  // nonsense: frame 0, dark
    img = draw();
    EXPECT_FALSE(lit_in(img, 100, 140));
}

TEST_F(ElementKinds, SliderMovesByItsScaledValues) {
    // The glideslope pointer (16 x 16 green triangle) moved down 50 x 0.4 = 20 pixels.
    panel::SliderElement slider{{panel::ElementKind::Slider, nullptr, nullptr, 4769, {100, 100}, 0x3, nullptr}, nullptr, 0.0, &one, 0.4};
    add(&background.head);
    const Image face = draw();
    add(&slider.head, 50.0);
    const Image img = draw();
    const std::uint32_t moved = img.pixel(110, 128);
    EXPECT_GT(green(moved), 180);
    EXPECT_LT(red(moved), 120);
    EXPECT_EQ(img.pixel(110, 108), face.pixel(110, 108));  // where it would be unmoved: the face
}

TEST_F(ElementKinds, SpritePlacesTurnsAndMasksItsTexture) {
    // The deviation bar texture (a yellow bar through the texture's centre), centred on (150, 200).
    panel::SpriteElement bar{{panel::ElementKind::Sprite, nullptr, nullptr, 4759, {22, 72}, 0x83, nullptr},
                             {150, 200}, 1.0, 1.0, &one, -1.0, nullptr, 0.0, &one, 1.0};
    add(&background.head);
    ElementState& s = add(&bar.head, 10.0, 0.0);  // x offset -10 texture pixels: the bar 10 pixels right
    auto yellow = [](std::uint32_t p) { return red(p) > 200 && green(p) > 170 && blue(p) < 100; };
    Image img = draw();
    EXPECT_TRUE(yellow(img.pixel(160, 230)));
    EXPECT_FALSE(yellow(img.pixel(150, 230)));
    s.value2 = 90.0;  // turned clockwise: the bar lies across, 10 pixels below the centre
    img = draw();
    EXPECT_TRUE(yellow(img.pixel(180, 210)));
    EXPECT_FALSE(yellow(img.pixel(160, 230)));

    // A radar cell: the densest quadrant of the bright texture, magnified, seen through the cell shape.
    panel::SpriteElement cell{{panel::ElementKind::Sprite, nullptr, nullptr, 20752, {100, 300}, 0x87, nullptr},
                              {134, 321}, 0.225, 0.225, &one, 1.0, &one, 1.0, &one, 1.0};
    gauge.elements.clear();
    add(&background.head);
    add(&cell.head, 64.0, 0.0, 64.0);
    img = draw();
    int lit = 0;
    for (int y = 300; y < 342; ++y)
        for (int x = 100; x < 168; ++x) lit += amber(img.pixel(x, y));
    EXPECT_GT(lit, 200);
    EXPECT_FALSE(amber(img.pixel(101, 301)));  // the corner lies outside the cell shape
}

TEST_F(ElementKinds, MovingImageShowsTheGlyphOfItsValue) {
    panel::MovingImageElement digit{{panel::ElementKind::MovingImage, nullptr, nullptr, 24080, {100, 100}, 0x7, nullptr},
                                    24081, &one, 20.0, nullptr, 0.0, -1.0, 13.0};
    add(&background.head);
    ElementState& s = add(&digit.head, 8.0);
    // Cell 20 x 34: the middle bar (g) at y = 17, the top bar (a) at y = 3.
    const int gx = 110, gy = 117, ax = 111, ay = 103;
    struct Case {
        double value;
        bool g, a;
    };
    for (const Case c : {Case{8, true, true}, Case{0, false, true}, Case{10, false, true}, Case{-1, false, false},
                         Case{11, true, false}, Case{7, false, true}, Case{40, true, true} /* held to 13: R, drawn as an A */}) {
        s.value = c.value;
        const Image img = draw();
        EXPECT_EQ(led_lit(img.pixel(gx, gy)), c.g) << c.value;
        EXPECT_EQ(led_lit(img.pixel(ax, ay)), c.a) << c.value;
        EXPECT_FALSE(led_lit(img.pixel(125, gy))) << c.value;  // nothing drawn past the window
    }
}

TEST_F(ElementKinds, StringFillsItsBoxAndPrintsItsText) {
    char text[8] = "123";
    panel::StringElement str{{panel::ElementKind::String, nullptr, nullptr, 0, {100, 100}, 0x6, nullptr},
                             {53, 16}, 4, "Quartz", 700, 1, 0x25, 0xFFFFFF, 0x040404, 0xFFFFFF, nullptr, text};
    add(&background.head);
    ElementState& s = add(&str.head);
    s.text = "123";
    Image img = draw();
    EXPECT_EQ(img.pixel(101, 101) & 0xFFFFFF, 0x040404u);  // the box's back colour
    int white = 0;
    for (int y = 100; y < 116; ++y)
        for (int x = 100; x < 153; ++x) white += (img.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
    EXPECT_GT(white, 10);
    EXPECT_NE(img.pixel(99, 101) & 0xFFFFFF, 0x040404u);  // nothing outside the box
    s.drawn = false;  // hidden
    img = draw();
    EXPECT_NE(img.pixel(101, 101) & 0xFFFFFF, 0x040404u);
}

TEST_F(ElementKinds, UnlitElementsDarkenAtNightAndLitOnesDoNot) {
    panel::IconElement plain{{panel::ElementKind::Icon, nullptr, nullptr, 24608, {100, 100}, 0x3, nullptr}, 1, nullptr};
    panel::IconElement bright{{panel::ElementKind::Icon, nullptr, nullptr, 24608, {200, 100}, 0x7, nullptr}, 1, nullptr};
    add(&background.head);
    add(&plain.head);
    add(&bright.head);
    const Image day = draw(1.0);
    const Image night = draw(0.3);
    EXPECT_EQ(day.pixel(123, 124), day.pixel(223, 124));
    EXPECT_LT(red(night.pixel(123, 124)), red(day.pixel(123, 124)) / 2);
    EXPECT_EQ(night.pixel(223, 124), day.pixel(223, 124));
    EXPECT_LT(red(night.pixel(5, 300)), red(day.pixel(5, 300)));  // the face too
}

class RenderedGauges : public testing::HostTest {};

TEST_F(RenderedGauges, EveryReferencedBitmapIsInTheTable) {
    for (const std::string name : {"qz730sys", "lvarsound"}) {
        LoadedModule& m = load(name);
        for (panel::GaugeHeader* header : m.gauges) {
            GaugeInstance& g = host->install_gauge(name, header->name, name == "lvarsound" ? "lvarsound.ini" : "1");
            for (const ElementState& s : g.elements) {
                panel::Element* e = s.element;
                if (e->kind == panel::ElementKind::String) continue;
                int frames = 1;
                if (e->kind == panel::ElementKind::Icon) frames = panel::element_as<const panel::IconElement>(e)->frames;
                for (int f = 0; f < frames; ++f) {
                    EXPECT_NE(qz730::resources::find_bitmap(name, e->resource + static_cast<std::uint32_t>(f)), nullptr)
                        << g.label << " bitmap " << e->resource + f;
                }
                if (e->kind == panel::ElementKind::MovingImage) {
                    const auto* mi = panel::element_as<const panel::MovingImageElement>(e);
                    EXPECT_NE(qz730::resources::find_bitmap(name, mi->mask_resource), nullptr) << g.label;
                }
            }
        }
    }
    host->run_ticks(2);
    Artwork art;
    for (const auto& g : host->gauges()) {
        const RenderResult r = render_gauge(*g, art);
        EXPECT_TRUE(r.missing.empty()) << g->label << " misses bitmap " << (r.missing.empty() ? 0 : r.missing.front());
    }
}

TEST_F(RenderedGauges, CduShowsItsDigitsAndLampsTest) {
    load("qz730sys");
    host->install_gauge("qz730sys", "hsi", "1");
    GaugeInstance& msu = host->install_gauge("qz730sys", "msu", "");
    GaugeInstance& ins = host->install_gauge("qz730sys", "ins", "");
    host->aircraft().set("PLANE LATITUDE", 0, "degrees", 47.50833333333333);
    host->aircraft().set("PLANE LONGITUDE", 0, "degrees", -122.305);
    host->run_ticks(20);
    Artwork art;
    // POS: N 47 30.5: L1 = 4 (no top bar), L2 = 7 (top bar, no middle bar); N lit, S dark.
    Image img = render_gauge(ins, art).image;
    EXPECT_FALSE(led_lit(img.pixel(31, 23)));   // L1 top bar (4)
    EXPECT_TRUE(led_lit(img.pixel(30, 37)));    // L1 middle bar
    EXPECT_TRUE(led_lit(img.pixel(57, 23)));    // L2 top bar (7)
    EXPECT_FALSE(led_lit(img.pixel(56, 37)));   // L2 middle bar
    // The ALERT lamp's amber light.
    auto alert_light = [](const Image& i) {
        int n = 0;
        for (int y = 84; y < 132; ++y)
            for (int x = 206; x < 252; ++x) {
                const std::uint32_t p = i.pixel(x, y);
                n += red(p) > 150 && green(p) > 80 && green(p) < red(p) - 20 && blue(p) < 100;
            }
        return n;
    };
    EXPECT_EQ(alert_light(img), 0);

    // Lamp test: TEST held: every digit 8, the lamps lit.
    ASSERT_TRUE(host->mouse_press(ins, {150, 356}));
    host->run_ticks(2);
    img = render_gauge(ins, art).image;
    for (const int x : {20, 46, 72, 98, 124, 178, 204, 230, 256, 282, 308}) {
        EXPECT_TRUE(led_lit(img.pixel(x + 10, 37))) << x;  // middle bar of an 8
        EXPECT_TRUE(led_lit(img.pixel(x + 11, 23))) << x;  // top bar
    }
    EXPECT_GT(alert_light(img), 40);
    host->mouse_release(ins);

    // MSU: switch in NAV; no READY NAV lamp.
    img = render_gauge(msu, art).image;
    EXPECT_EQ(img.width(), 318);
    EXPECT_EQ(img.height(), 91);
}

TEST_F(RenderedGauges, CommandsWriteGaugeAndPanelPictures) {
    const auto snapshots = workdir / "snaps";
    set_snapshot_folder(snapshots.string());
    const auto failures = run_script(
        "load qz730sys\n"
        "install qz730sys msu\n"
        "install qz730sys ins\n"
        "run 2\n"
        "render ins#1 pics/ins.png\n"
        "render panel pics/panel.png\n");
    EXPECT_TRUE(failures.empty());
    for (const char* file : {"pics/ins.png", "pics/panel.png", "snaps/001-ins.png", "snaps/002-panel.png"}) {
        cairo_surface_t* s = cairo_image_surface_create_from_png((workdir / file).c_str());
        EXPECT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS) << file;
        if (std::string(file) == "pics/ins.png") {
            EXPECT_EQ(cairo_image_surface_get_width(s), 368);
            EXPECT_EQ(cairo_image_surface_get_height(s), 400);
        }
        cairo_surface_destroy(s);
    }
    EXPECT_EQ(write_snapshot(*host, "end"), (snapshots / "003-end.png").string());
    set_snapshot_folder("");
    EXPECT_EQ(write_snapshot(*host, "none"), "");
    EXPECT_THROW(run_script("render nosuch x.png\n"), ScenarioError);
    EXPECT_THROW(run_script("render ins#1\n"), ScenarioError);
}

// A picture goes to its file while the flight goes on, and is whole for whatever reads it next.
TEST_F(RenderedGauges, PictureFilesAreWholeForTheNextCommandThatReadsThem) {
    const auto failures = run_script(
        "load qz730sys\n"
        "install qz730sys ins\n"
        "run 2\n"
        "render panel pics/a.png\n"
        "expect file pics/a.png \"IEND\"\n"
        "render ins#1 pics/b.png\n"
        "run 1\n"
        "lvar INS_LITE 1\n"
        "expect file pics/b.png \"IEND\"\n"
        "render panel pics/c.png\n");
    for (const auto& f : failures) ADD_FAILURE() << f.where << ": " << f.message;
    // The script's end waits for the last one.
    cairo_surface_t* s = cairo_image_surface_create_from_png((workdir / "pics/c.png").c_str());
    EXPECT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(s);
    // A picture that cannot be written fails its render line, found when the script waits for it.
    try {
        run_script("render panel /dev/full\nrun 1\n");
        ADD_FAILURE() << "no error";
    } catch (const ScenarioError& e) {
        EXPECT_NE(std::string(e.what()).find(":1: cannot write /dev/full: No space left on device"), std::string::npos) << e.what();
    }
}

TEST_F(RenderedGauges, StatusStripNamesWhatThePilotReads) {
    load("qz730sys");
    host->install_gauge("qz730sys", "gpws", "");
    set_flight_phase(*host, "approach");
    Aircraft& a = host->aircraft();
    a.set("AIRSPEED INDICATED", 0, "knots", 139.6);
    a.set("INDICATED ALTITUDE", 0, "feet", 1480);
    a.set("PLANE ALT ABOVE GROUND", 0, "feet", 1152.4);
    a.set("PLANE HEADING DEGREES MAGNETIC", 0, "degrees", 0.2);  // shows as 360, not 000
    a.set("VERTICAL SPEED", 0, "feet per minute", -742);
    a.set("AUTOPILOT MASTER", 1);
    a.set("AUTOPILOT APPROACH HOLD", 1);
    a.set("AUTOPILOT GLIDESLOPE HOLD", 1);
    a.set("AUTOPILOT AIRSPEED HOLD", 1);
    a.set("AUTOPILOT AIRSPEED HOLD VAR", 0, "knots", 140);
    host->run_ticks(1);
    host->set_lvar("AUTOPILOT_SELECT", 3);
    host->set_lvar("AUTOLAND_MODE", 3);
    host->set_lvar("AP_PITCH_MODE", 0);
    host->set_lvar("AP_LOCALIZER_MODE", 2);
    host->set_lvar("AP_GLIDESLOPE_MODE", 1);
    host->set_lvar("GPWS_SOUND", 1);
    host->log().record("sound_play", {{"detail", "Sound\\ZUVO_Boeing_1000ft.wav"}});
    host->log().record("sound_play", {{"detail", ".\\Sound\\ZUVO_Boeing_minimums.wav"}});
    host->log().record("sound_play", {{"detail", "Sound/qz730/click2.wav"}});  // no call-out
    const std::string text = status_text(*host);
    for (const char* shown : {"TIME 0:00:00", "PHASE APPROACH", "IAS 140 KT", "ALT 1480 FT", "RA 1152 FT", "HDG 360", "V/S -742",
                              "GPWS WARNING", "LAST CALL-OUT MINIMUMS", "HOST AP ON APR G/S SPD 140", "CMD A+B", "AUTOLAND FLARE",
                              "PITCH V/S", "VOR OFF", "LOC CAPT", "G/S ARMED", "INS HDG OFF"}) {
        EXPECT_NE(text.find(shown), std::string::npos) << shown << " in: " << text;
    }
    // The call-out heard since the last picture names the last one when its line is gone from the log.
    host->mark();
    host->log().record("sound_play", {{"detail", "Sound/qz730/click2.wav"}});
    EXPECT_NE(status_text(*host).find("LAST CALL-OUT MINIMUMS"), std::string::npos);
    a.set("AUTOPILOT MASTER", 0);
    host->set_lvar("AUTOLAND_MODE", 7);  // no such state: its number
    const std::string later = status_text(*host);
    EXPECT_NE(later.find("HOST AP OFF"), std::string::npos) << later;
    EXPECT_NE(later.find("AUTOLAND 7"), std::string::npos) << later;
}

TEST_F(RenderedGauges, WindshieldShowsTheWiperOfTheOneOpenSide) {
    // The wipers at 1/2 with only the captain's panel open: the left wiper sweeps the windshield. With the
    // first officer's open too, no blade, and the sheet says why.
    load("qz730sys");
    host->install_gauge("qz730sys", "hsi", "1");
    GaugeInstance& knob = host->install_gauge("qz730sys", "wiperswitch", "");
    host->install_gauge("qz730sys", "wiper", "");
    host->run_ticks(2);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(host->mouse_press(knob, {94, 57}));
        host->mouse_release(knob);
    }
    host->run_ticks(12);
    EXPECT_EQ(open_panel_sides(*host), 1);
    EXPECT_EQ(wiper_caption(*host), "WIPERS 1/2 - CAPTAIN'S SIDE OPEN (HSI 1): THE LEFT WIPER SHOWS");
    Artwork art;
    const Image one = render_panel(*host, art).image;
    one.write_png((workdir / "one-side.png").string());

    host->install_gauge("qz730sys", "hsi", "2");
    host->run_ticks(1);
    EXPECT_EQ(open_panel_sides(*host), 3);
    EXPECT_NE(wiper_caption(*host).find("NO BLADE: BOTH PANEL SIDES ARE OPEN"), std::string::npos) << wiper_caption(*host);
    const Image both = render_panel(*host, art).image;
    // The windshield lies at the same place on both sheets, under the status strip; the blade and its arm
    // are dark on the light sky and ground.
    ASSERT_EQ(one.width(), both.width());
    int dark = 0, darker = 0, lighter = 0;
    for (int y = 110; y < 600; y += 2) {
        for (int x = 0; x < one.width(); x += 2) {
            const std::uint32_t p = one.pixel(x, y), q = both.pixel(x, y);
            if (p == q) continue;
            const int lp = red(p) + green(p) + blue(p), lq = red(q) + green(q) + blue(q);
            dark += lp < 3 * 70;
            (lp < lq ? darker : lighter) += 1;
        }
    }
    EXPECT_GT(dark, 100) << "dark blade pixels that only the one-side sheet has";
    EXPECT_LT(lighter, darker / 5) << "the blade darkens the view; nothing else of the windshield differs";
}

}  // namespace
}  // namespace sim::render
