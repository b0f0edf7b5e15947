// The weather radar indicator and its control panel, the wipers and the wiper switch.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "qz730sys/resources/art.h"
#include "qz730sys/resources/art_draw.h"

namespace qz730::art {

namespace {

constexpr double kPi = std::numbers::pi;

// The rotary selector knob's six positions; the radar range legends (OFF STBY 20 50 150) and the wiper
// legends (PARK OFF 1/4 1/2 3/4 FULL) sit at the same angles.
constexpr double kSelectorAngles[6] = {-120, -80, -40, 0, 40, 80};

// The radar screen: a circle on the bezel, with the antenna at the bottom of it.
constexpr double kScreenX = 198, kScreenY = 198, kScreenR = 128;
constexpr Rgb kAmber = rgb(0xFFB300);
constexpr Rgb kDimAmber = rgb(0x804800);

// Frame n shows the knob at kSelectorAngles[n], so only frames 0 to 5 are valid, matching the
// legends drawn at those angles.
void selector(cairo_t* cr, int frame, int, int) { knob(cr, 31.5, 31.5, 24, kSelectorAngles[frame], true); }

void pointer_knob(cairo_t* cr, double cx, double cy, double r) {
    // Each pointer bitmap holds one knob at angle 0; the three callers differ only in centre and
    // radius.
    knob(cr, cx, cy, r, 0, false);
}

void tilt_pointer(cairo_t* cr, int, int, int) { pointer_knob(cr, 24, 24, 20); }
void gain_pointer(cairo_t* cr, int, int, int) { pointer_knob(cr, 17, 17, 14); }
void radar_knob_pointer(cairo_t* cr, int, int, int) { pointer_knob(cr, 26, 26, 21); }

void control_panel(cairo_t* cr, int, int w, int h) {
    panel_plate(cr, 0, 0, w, h, kPanelGrey);
    text(cr, "WEATHER RADAR", 150, 8, 7, Align::Centre, kLegendWhite);
    // Range selector legends.
    static constexpr const char* kRange[5] = {"OFF", "STBY", "20", "50", "150"};
    // Five legends use the first five angles, -120 to 40 degrees; the wiper face uses all six.
    for (int i = 0; i < 5; ++i) {
        scale_tick(cr, 64.5, 80.5, 26, 31, kSelectorAngles[i], 2, kLegendWhite);
        scale_label(cr, 64.5, 80.5, 41, kSelectorAngles[i], kRange[i], 7, kLegendWhite);
    }
    text(cr, "RANGE", 64.5, 122, 6, Align::Centre, rgb(0xB8B8B2));
    // Gain: four detents.
    for (int i = 0; i < 4; ++i) {
        const double a = -45 + 30 * i;
        scale_tick(cr, 141, 71, 19, 23, a, 1.6, kLegendWhite);
        const char label[2] = {static_cast<char>('1' + i), 0};
        scale_label(cr, 141, 71, 30, a, label, 5, kLegendWhite);
    }
    text(cr, "GAIN", 141, 98, 6, Align::Centre, rgb(0xB8B8B2));
    // Tilt: UP 15 to DN 15.
    for (int t = -15; t <= 15; t += 5) {
        const double a = t * 6;  // the pointer turns 6 degrees a step, up to the left
        // t = -15, 0 and 15, at -90, 0 and 90 degrees, get the longer tick to 31 instead of 28; in
        // C++ -15 % 15 is 0, so the left end counts too.
        scale_tick(cr, 236, 72, 24, t % 15 == 0 ? 31 : 28, a, 1.5, kLegendWhite);
    }
    text(cr, "UP", 200, 68, 6, Align::Centre, kLegendWhite);
    text(cr, "DN", 272, 68, 6, Align::Centre, kLegendWhite);
    text(cr, "0", 236, 36, 6, Align::Centre, kLegendWhite);
    text(cr, "TILT", 236, 110, 6, Align::Centre, rgb(0xB8B8B2));
}

void ring_marks(cairo_t* cr, Rgb colour) {
    // 36 ticks, one every 10 degrees, starting 4 pixels outside the screen; those on multiples of
    // 30 reach 13 pixels out and are thicker, the rest 8.
    for (int deg = 0; deg < 360; deg += 10) {
        scale_tick(cr, kScreenX, kScreenY, kScreenR + 4, kScreenR + (deg % 30 == 0 ? 13 : 8), deg, deg % 30 == 0 ? 2.2 : 1.2, colour);
    }
}

void bezel(cairo_t* cr, int, int w, int h) {
    panel_plate(cr, 0, 0, w, h, kPanelDark);
    // The screen stays black: drawn over the returns, it lets them show.
    set(cr, rgb(0x141516));
    cairo_arc(cr, kScreenX, kScreenY, kScreenR + 16, 0, 2 * kPi);
    cairo_fill(cr);
    ring_marks(cr, rgb(0x6E6E6A));
    // Only 2 pixels past the screen, short of the marks that begin 4 pixels out, so the black
    // covers the dark ring but leaves every mark.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_arc(cr, kScreenX, kScreenY, kScreenR + 2, 0, 2 * kPi);
    cairo_fill(cr);
    text(cr, "WX", kScreenX, 372, 9, Align::Centre, kLegendWhite, 1.8);
    // Knob scales for intensity (left) and range lines (right).
    for (int i = 0; i <= 6; ++i) {
        scale_tick(cr, 74, 69, 24, 28, -120 + 40 * i, 1.5, kLegendWhite);
        scale_tick(cr, 320, 69, 24, 28, -120 + 40 * i, 1.5, kLegendWhite);
    }
    text(cr, "INT", 74, 102, 6, Align::Centre, kLegendWhite);
    text(cr, "RNG LINES", 320, 102, 6, Align::Centre, kLegendWhite);
}

// Only the marks are drawn; everything else stays transparent and finish turns it into the black
// key.
void lit_ring(cairo_t* cr, int, int, int) { ring_marks(cr, kLitLegend); }

// Writes each pixel of the target directly, so the target must be an image surface of at least 256
// by 256, as all four returns entries are.
void returns_texture(cairo_t* cr, bool heavy, bool upper_levels) {
    // Four quadrants of a ground-fixed pattern, each repeating every 64 pixels, denser from the top left
    // quadrant (the lowest level) to the bottom right one.
    const Rgb peak = heavy ? kAmber : kDimAmber;
    cairo_surface_t* target = cairo_get_target(cr);
    // Flushing before writing by hand and marking dirty after keeps cairo from overwriting the
    // pixels with pending work or holding stale copies.
    cairo_surface_flush(target);
    unsigned char* data = cairo_image_surface_get_data(target);
    const int stride = cairo_image_surface_get_stride(target);
    for (int y = 0; y < 256; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
        for (int x = 0; x < 256; ++x) {
            const int quadrant = (y >= 128 ? 2 : 0) + (x >= 128 ? 1 : 0);
            const int level = quadrant + 1 + (upper_levels ? 4 : 0);
            // Coverage grows 0.11 a level, from 0.27 at level 1 to 0.93 at level 7; level 8 would
            // give 1.04 and is held at 0.95.
            const double density = std::min(0.95, 0.16 + 0.11 * level);
            const double n = 0.65 * tiled_noise(x / 8.0, y / 8.0, 8, heavy ? 7 : 3) +
                             0.35 * tiled_noise(x / 4.0, y / 4.0, 16, heavy ? 11 : 5);
            // Noise above 1 - density lights the pixel, ramping to full over the next 0.18: at
            // level 1 the threshold is 0.73, so n = 0.775 gives v = 0.25 and k = round(3.75) = 4.
            double v = (n - (1.0 - density)) / 0.18;
            v = std::clamp(v, 0.0, 1.0);
            // Sixteen steps from black to the peak colour, the count a 4-bit bitmap holds.
            const int k = static_cast<int>(std::lround(v * 15));
            const auto r = static_cast<std::uint32_t>(std::lround(peak.r * 255 * k / 15));
            const auto g = static_cast<std::uint32_t>(std::lround(peak.g * 255 * k / 15));
            const auto b = static_cast<std::uint32_t>(std::lround(peak.b * 255 * k / 15));
            row[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    }
    cairo_surface_mark_dirty(target);
}

void heavy_low(cairo_t* cr, int, int, int) { returns_texture(cr, true, false); }
void heavy_high(cairo_t* cr, int, int, int) { returns_texture(cr, true, true); }
void light_low(cairo_t* cr, int, int, int) { returns_texture(cr, false, false); }
void light_high(cairo_t* cr, int, int, int) { returns_texture(cr, false, true); }

void cell_mask(cairo_t* cr, int, int w, int h) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_save(cr);
    // A unit circle scaled by half the width and half the height becomes an ellipse touching all
    // four edges: 68 by 42 for the cell masks.
    cairo_translate(cr, w / 2.0, h / 2.0);
    cairo_scale(cr, w / 2.0, h / 2.0);
    cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
    // The path is fixed in device space as it is built, so restoring the matrix before the fill
    // still fills the ellipse.
    cairo_restore(cr);
    cairo_fill(cr);
}

// Alpha15 is the opacity in fifteenths, which finish's 4-bit alpha keeps: 12/15 is 0.8, about 204
// of 255, and to4(204) is 204.
template <int Alpha15>
void disc(cairo_t* cr, int, int, int) {
    cairo_set_source_rgba(cr, 0, 0, 0, Alpha15 / 15.0);
    cairo_arc(cr, 128, 128, 128, 0, 2 * kPi);
    cairo_fill(cr);
}

void range_lines(cairo_t* cr, int frame, int, int) {
    // Arcs about the antenna at the bottom of the screen and three radials, clipped to the screen.
    const double sx = kScreenX - 72, sy = kScreenY - 60;  // screen centre in this bitmap
    const double ax = sx, ay = sy + kScreenR;              // antenna
    // Frames 0 to 5 give levels 1/6 to 1; the brightest frame draws (1, 0.85, 0.55), the dimmest
    // about (0.63, 0.53, 0.34).
    const double level = (frame + 1) / 6.0;
    cairo_save(cr);
    cairo_arc(cr, sx, sy, kScreenR, 0, 2 * kPi);
    cairo_clip(cr);
    cairo_set_source_rgb(cr, 0.55 + 0.45 * level, (0.55 + 0.45 * level) * 0.85, (0.55 + 0.45 * level) * 0.55);
    cairo_set_line_width(cr, 1.2);
    for (int i = 1; i <= 4; ++i) {
        // A new sub-path for each arc keeps cairo from joining one arc's end to the next arc's
        // start with a straight line.
        cairo_new_sub_path(cr);
        // Radii 64, 128, 192 and 256, over the upper half only, angles pi to 2 pi, since the
        // antenna is at the bottom.
        cairo_arc(cr, ax, ay, i * 64.0, kPi, 2 * kPi);
    }
    cairo_stroke(cr);
    for (const double deg : {-60.0, -30.0, 0.0, 30.0, 60.0}) {
        // Radials at -60 to 60 degrees from straight up; 300 pixels exceeds the screen's 256
        // diameter, so the clip ends each line at the rim.
        const double a = (deg - 90) * kPi / 180;
        cairo_move_to(cr, ax, ay);
        cairo_line_to(cr, ax + std::cos(a) * 300, ay + std::sin(a) * 300);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
    // Dimmer levels fade the lines toward the screen.
    cairo_set_operator(cr, CAIRO_OPERATOR_DEST_IN);
    // DEST_IN scales the drawn alpha by the source's, 0.375 for frame 0 up to 1 for frame 5;
    // finish then puts the premultiplied colour over black, dimming the lines.
    cairo_set_source_rgba(cr, 0, 0, 0, 0.25 + 0.75 * level);
    cairo_paint(cr);
}

void caution_tape(cairo_t* cr, int, int w, int h) {
    set(cr, rgb(0xF2C81E));
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_fill(cr);
    cairo_save(cr);
    for (const double y0 : {0.0, h - 22.0}) {
        cairo_save(cr);
        cairo_rectangle(cr, 0, y0, w, 22);
        cairo_clip(cr);
        set(cr, rgb(0x151515));
        // Parallelograms 14 wide every 28 pixels, each leaning 22 right over the band's height;
        // running from -30 past w + 30 fills the slanted ends at both edges.
        for (double d = -30; d < w + 30; d += 28) {
            cairo_move_to(cr, d, y0);
            cairo_line_to(cr, d + 14, y0);
            cairo_line_to(cr, d + 36, y0 + 22);
            cairo_line_to(cr, d + 22, y0 + 22);
            cairo_close_path(cr);
        }
        cairo_fill(cr);
        cairo_restore(cr);
    }
    cairo_restore(cr);
    text(cr, "CAUTION", w / 2.0, 52, 28, Align::Centre, rgb(0x151515), 5);
    text(cr, "UNSERVICEABLE", w / 2.0, 112, 18, Align::Centre, rgb(0x151515), 3.4);
}

// ---- wipers

void wiper_arm(cairo_t* cr, bool left) {
    // From the pivot along the bottom of the windshield, rising a little toward the blade.
    cairo_save(cr);
    if (!left) {
        // The right arm mirrors the left across the 415-pixel width: x becomes 415 - x, so the
        // pivot at 406 lands at 9.
        cairo_translate(cr, 415, 0);
        cairo_scale(cr, -1, 1);
    }
    const double px = 406, py = 121;
    set(cr, rgb(0x2A2B2D));
    cairo_arc(cr, px, py, 8, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 9);
    cairo_move_to(cr, px, py);
    cairo_line_to(cr, 20, 96);
    cairo_stroke(cr);
    set(cr, rgb(0x55575A));
    cairo_set_line_width(cr, 3);
    cairo_move_to(cr, px - 4, py - 3);
    cairo_line_to(cr, 22, 93);
    cairo_stroke(cr);
    set(cr, rgb(0x8A8C90));
    cairo_arc(cr, px, py, 3, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_restore(cr);
}

void wiper_blade(cairo_t* cr, bool left) {
    cairo_save(cr);
    if (!left) {
        cairo_translate(cr, 634, 0);
        cairo_scale(cr, -1, 1);
    }
    // The rubber and its frame, held at its middle by the far end of the arm.
    set(cr, rgb(0x1E1F20));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 5);
    cairo_move_to(cr, 30, 30);
    cairo_line_to(cr, 448, 33);
    cairo_stroke(cr);
    set(cr, rgb(0x4C4E51));
    cairo_set_line_width(cr, 3);
    cairo_move_to(cr, 58, 25);
    cairo_line_to(cr, 239, 21);
    cairo_line_to(cr, 420, 28);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void left_arm(cairo_t* cr, int, int, int) { wiper_arm(cr, true); }
void right_arm(cairo_t* cr, int, int, int) { wiper_arm(cr, false); }
void left_blade(cairo_t* cr, int, int, int) { wiper_blade(cr, true); }
void right_blade(cairo_t* cr, int, int, int) { wiper_blade(cr, false); }
// Draws nothing: the carrier's one-bit black-key bitmap comes out all black, so all of it is
// see-through.
void carrier(cairo_t*, int, int, int) {}

void wiper_face(cairo_t* cr, int, int w, int h) {
    panel_plate(cr, 0, 0, w, h, kPanelGrey);
    static constexpr const char* kLegends[6] = {"PARK", "OFF", "1/4", "1/2", "3/4", "FULL"};
    for (int i = 0; i < 6; ++i) {
        scale_tick(cr, 76.5, 57.5, 26, 31, kSelectorAngles[i], 2, kLegendWhite);
        // Minus 90 turns angle 0 to straight up, as on the knob; legends sit on an ellipse 50 wide
        // and 42 high, clear of ticks ending at 31.
        const double a = (kSelectorAngles[i] - 90) * kPi / 180;
        text_block(cr, kLegends[i], 76.5 + std::cos(a) * 50, 57.5 + std::sin(a) * 42, 7, kLegendWhite);
    }
    text(cr, "WIPER", 76.5, 100, 7, Align::Centre, rgb(0xB8B8B2));
}

}  // namespace

// The four cell-mask ids share one drawer, as do the two knob-pointer ids; any other id gives
// null, which main reports as having no drawer.
Drawer radar_drawer(std::uint32_t first_id) {
    switch (first_id) {
        case 20480: return &control_panel;
        case 20512: return &selector;
        case 20528: return &tilt_pointer;
        case 20544: return &gain_pointer;
        case 20496: return &bezel;
        case 20656: return &lit_ring;
        case 20752: return &heavy_low;
        case 20768: return &heavy_high;
        case 20784: return &light_low;
        case 20800: return &light_high;
        case 20753:
        case 20769:
        case 20785:
        case 20801: return &cell_mask;
        case 20992: return &disc<12>;
        case 21008: return &disc<10>;
        case 21024: return &disc<9>;
        case 21040: return &disc<6>;
        case 21056: return &disc<3>;
        case 21120: return &range_lines;
        case 21136:
        case 21152: return &radar_knob_pointer;
        case 21232: return &caution_tape;
        case 28672: return &carrier;
        case 28688: return &left_arm;
        case 28704: return &left_blade;
        case 28720: return &right_arm;
        case 28736: return &right_blade;
        case 28752: return &wiper_face;
        default: return nullptr;
    }
}

}  // namespace qz730::art
