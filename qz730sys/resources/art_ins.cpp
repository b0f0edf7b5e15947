// The INS control and display unit and the mode selector unit.
#include <cmath>
#include <numbers>

#include "qz730sys/resources/art.h"
#include "qz730sys/resources/art_draw.h"

namespace qz730::art {

namespace {

// Paints the images of an inertial navigation control and display unit and its mode selector, each
// as a drawer that ins_drawer hands out by id. Shared tables tie the parts together.
// kSelectorAngles places both the face's legends and the selector knob's frames, and kMsuAngles
// does the same for the mode selector. kLamps supplies both the dark keys painted on the face and
// the lit copies drawn by lit_lamp. Drawers that take a frame use it as a table index, a bit mask
// or a choice between two positions.
constexpr double kPi = std::numbers::pi;

// Where the data selector points in each of its eight positions (POS, WPT, TK/GS, HDG/DA, DIS/TIME, WIND,
// XTK/TKE, DSTRK/STS), degrees clockwise from straight up; the legends sit on the CDU face at the same angles.
constexpr double kSelectorAngles[8] = {-38, 0, -142, -104, 42, 68, -70, 100};
// Indexed in step with kSelectorAngles: entry i is printed at angle i on the face.
constexpr const char* kSelectorLegends[8] = {"POS", "WPT", "TK/GS", "HDG\nDA", "DIS\nTIME", "WIND", "XTK\nTKE", "DSTRK\nSTS"};
constexpr double kSelectorX = 76, kSelectorY = 279;  // knob centre on the face

// The mode selector's five positions: OFF, STBY, ALIGN, NAV, ATT.
constexpr double kMsuAngles[5] = {-95, -55, -12, 40, 85};
// Parallel to kMsuAngles, with one legend per switch position.
constexpr const char* kMsuLegends[5] = {"OFF", "STBY", "ALIGN", "NAV", "ATT"};
// The mode selector's centre on the panel, used for its ticks and legends; the switch image is
// placed by an offset from it.
constexpr double kMsuX = 86, kMsuY = 47;

// Lit colours for the lamps in kLamps; the green one tints the READY NAV lens.
constexpr Rgb kWhiteLamp = rgb(0xF4F1E2);
constexpr Rgb kAmberLamp = rgb(0xFFB020);
constexpr Rgb kRedLamp = rgb(0xFF3B2A);
constexpr Rgb kGreenLamp = rgb(0x7CFF6A);

struct Lamp {
    double x, y, w, h;
    const char* legend;
    Rgb colour;
};
// The seven lamps and lit keys of the CDU, at their places on the face.
constexpr Lamp kLamps[] = {
    {24, 84, 46, 48, "HOLD", kWhiteLamp},        {76, 84, 46, 48, "REM", kWhiteLamp},
    {130, 84, 68, 48, "INSERT", kWhiteLamp},     {206, 84, 46, 48, "ALERT", kAmberLamp},
    {258, 84, 46, 48, "BAT", kAmberLamp},        {310, 84, 46, 48, "WARN", kRedLamp},
    {154, 206, 46, 48, "WPT\nCHG", kWhiteLamp},
};

// Draws a black bezel 3 pixels beyond the window on each side, then dark red glass with a vertical
// gradient. The pattern is destroyed right after the fill; cairo_set_source keeps its own
// reference, so the fill is unaffected.
void led_window(cairo_t* cr, double x, double y, double w, double h) {
    set(cr, rgb(0x141414));
    rounded_rect(cr, x - 3, y - 3, w + 6, h + 6, 4);
    cairo_fill(cr);
    cairo_pattern_t* glass = cairo_pattern_create_linear(x, y, x, y + h);
    cairo_pattern_add_color_stop_rgb(glass, 0, 0.07, 0.03, 0.03);
    cairo_pattern_add_color_stop_rgb(glass, 1, 0.03, 0.01, 0.01);
    cairo_set_source(cr, glass);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
    cairo_pattern_destroy(glass);
}

// Draws ten 20-wide cells, 200 by 22 in all, holding the digits 0 to 9. The gradient is dark at
// the top and bottom and lighter in the middle, which shades each cell like a drum. Lit digits
// glow in the lit-legend colour, and dark ones are plain white text.
void thumbwheel_strip(cairo_t* cr, bool lit) {
    for (int i = 0; i < 10; ++i) {
        const double x = i * 20;
        cairo_pattern_t* wheel = cairo_pattern_create_linear(0, 0, 0, 22);
        cairo_pattern_add_color_stop_rgb(wheel, 0.0, 0.06, 0.06, 0.07);
        cairo_pattern_add_color_stop_rgb(wheel, 0.5, 0.20, 0.21, 0.22);
        cairo_pattern_add_color_stop_rgb(wheel, 1.0, 0.06, 0.06, 0.07);
        cairo_set_source(cr, wheel);
        cairo_rectangle(cr, x, 0, 20, 22);
        cairo_fill(cr);
        cairo_pattern_destroy(wheel);
        // A two-character array with a trailing zero, so the digit converts to a one-character
        // string.
        const char digit[2] = {static_cast<char>('0' + i), 0};
        if (lit) glow_text(cr, digit, x + 10, 11, 11, kLitLegend);
        else text_block(cr, digit, x + 10, 11, 11, kLegendWhite, 1.6);
    }
}

// Paints the unit's static face in layers: the plate, the display glass, the lamps as dark keys,
// the waypoint selector, the FROM/TO window, the keypad, the CLEAR key, the data selector legends,
// and the switch and test button.
void face(cairo_t* cr, int, int w, int h) {
    panel_plate(cr, 0, 0, w, h, kPanelGrey);
    // The display: left and right readouts with the hemisphere lamps, in one glass.
    set(cr, kPanelDark);
    rounded_rect(cr, 8, 8, 352, 68, 6);
    cairo_fill(cr);
    led_window(cr, 16, 16, 150, 42);
    led_window(cr, 174, 16, 186, 42);
    text(cr, "INERTIAL NAVIGATION SYSTEM", 184, 64, 6, Align::Centre, rgb(0x8E9094));
    // Lamps and keys as they look dark.
    for (const Lamp& l : kLamps) key(cr, l.x, l.y, l.w, l.h, l.legend, false, l.colour);
    // Waypoint selector: the thumbwheel in its slot between previous and next.
    text(cr, "WAYPOINT", 66, 136, 6, Align::Centre, kLegendWhite);
    set(cr, kNearBlack);
    rounded_rect(cr, 56, 143, 28, 28, 3);
    cairo_fill(cr);
    text(cr, "-", 36, 153, 10, Align::Centre, kLegendWhite, 2.2);
    text(cr, "+", 100, 153, 10, Align::Centre, kLegendWhite, 2.2);
    // FROM / TO digits.
    led_window(cr, 142, 148, 48, 38);
    text(cr, "FROM", 154, 191, 5, Align::Centre, kLegendWhite);
    text(cr, "TO", 178, 191, 5, Align::Centre, kLegendWhite);
    // Keypad.
    static constexpr const char* kKeys[10] = {"1", "2\nN", "3", "4\nW", "5", "6\nE", "7", "8\nS", "9", "0"};
    for (int i = 0; i < 10; ++i) {
        // Keys 1 to 9 form a 3 by 3 grid, with columns 52 apart and rows 54 apart, and key 0 goes
        // under the first column at y 308. So i 4 (key 5) lands at (258, 200) and i 9 at (206,
        // 308).
        const double x = 206 + (i < 9 ? (i % 3) * 52 : 0);
        const double y = 146 + (i < 9 ? (i / 3) * 54 : 162);
        set(cr, kNearBlack);
        rounded_rect(cr, x, y, 46, 48, 4);
        cairo_fill(cr);
        // Each key is a black rim with a cap drawn 3 pixels inside it, shaded lighter at the top.
        cairo_pattern_t* cap = cairo_pattern_create_linear(x, y, x, y + 48);
        cairo_pattern_add_color_stop_rgb(cap, 0, 0.30, 0.31, 0.33);
        cairo_pattern_add_color_stop_rgb(cap, 1, 0.17, 0.18, 0.19);
        cairo_set_source(cr, cap);
        rounded_rect(cr, x + 3, y + 3, 40, 42, 3);
        cairo_fill(cr);
        cairo_pattern_destroy(cap);
        text_block(cr, kKeys[i], x + 23, y + 24, 10, kLegendWhite, 1.8);
    }
    set(cr, kNearBlack);
    // CLEAR sits on the same row as key 0, at y 308.
    rounded_rect(cr, 276, 308, 80, 48, 4);
    cairo_fill(cr);
    set(cr, rgb(0x2C2D2F));
    rounded_rect(cr, 279, 311, 74, 42, 3);
    cairo_fill(cr);
    text_block(cr, "CLEAR", 316, 332, 9, kLegendWhite, 1.6);
    // Data selector legends around the knob.
    for (int i = 0; i < 8; ++i) {
        // Ticks at radius 33 to 38 and legends at radius 53 around the knob centre, each at the
        // angle the knob shows for that position.
        scale_tick(cr, kSelectorX, kSelectorY, 33, 38, kSelectorAngles[i], 2, kLegendWhite);
        scale_label(cr, kSelectorX, kSelectorY, 53, kSelectorAngles[i], kSelectorLegends[i], 6, kLegendWhite);
    }
    text(cr, "DATA", kSelectorX, 342, 6, Align::Centre, rgb(0xB8B8B2));
    // Waypoint switching and the test button.
    text(cr, "AUTO", 140, 324, 6, Align::Centre, kLegendWhite);
    text(cr, "MAN", 180, 324, 6, Align::Centre, kLegendWhite);
    set(cr, kNearBlack);
    rounded_rect(cr, 134, 346, 32, 20, 3);
    cairo_fill(cr);
    set(cr, rgb(0x505254));
    rounded_rect(cr, 136, 348, 28, 16, 2);
    cairo_fill(cr);
    text(cr, "TEST", 150, 353, 5, Align::Centre, kLegendWhite);
    set(cr, kNearBlack);
    rounded_rect(cr, 126, 374, 68, 18, 8);
    cairo_fill(cr);
}

void digit_strip(cairo_t* cr, int, int, int) {
    // Fifteen 20 by 34 cells, where cell c holds glyph c - 1; so cell 0 is glyph -1 and cell 14 is
    // glyph 13.
    for (int cell = 0; cell < 15; ++cell) led_glyph(cr, cell * 20, 0, 20, 34, led_segments(cell - 1));
}

void window_mask(cairo_t* cr, int, int w, int h) {
    // An opaque white rectangle covering the whole w by h image.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_fill(cr);
}

// Bit 0 of frame lights the upper letter and bit 1 the lower one, and unlit letters stay in the
// dim LED colour. Frame 2, for instance, shows the upper letter dim and the lower one lit.
void hemisphere_lamp(cairo_t* cr, int frame, const char* upper, const char* lower) {
    const Rgb upper_colour = (frame & 1) ? kLedOn : kLedOff;
    const Rgb lower_colour = (frame & 2) ? kLedOn : kLedOff;
    text(cr, upper, 6, 4, 12, Align::Centre, upper_colour, 2.4);
    text(cr, lower, 6, 24, 12, Align::Centre, lower_colour, 2.4);
}

void north_south(cairo_t* cr, int frame, int, int) { hemisphere_lamp(cr, frame, "N", "S"); }
void east_west(cairo_t* cr, int frame, int, int) { hemisphere_lamp(cr, frame, "E", "W"); }

// frame indexes kSelectorAngles, so it must be 0 to 7. The knob is centred at (66, 61) in its own
// image.
void selector_knob(cairo_t* cr, int frame, int, int) { knob(cr, 66, 61, 27, kSelectorAngles[frame], true); }

void degree_mark(cairo_t* cr, int, int, int) {
    set(cr, kLedOn);
    cairo_set_line_width(cr, 1.5);
    // A hollow ring; decimal_point below is the same spot, filled.
    cairo_arc(cr, 3, 3, 2, 0, 2 * kPi);
    cairo_stroke(cr);
}

void decimal_point(cairo_t* cr, int, int, int) {
    set(cr, kLedOn);
    cairo_arc(cr, 3, 3, 2.2, 0, 2 * kPi);
    cairo_fill(cr);
}

void thumbwheel(cairo_t* cr, int, int, int) { thumbwheel_strip(cr, false); }
void lit_thumbwheel(cairo_t* cr, int, int, int) { thumbwheel_strip(cr, true); }

// The lamp index is a template argument, so each lamp gets its own function with the plain drawer
// signature. It draws that kLamps entry lit, filling the image's w by h.
template <int I>
void lit_lamp(cairo_t* cr, int, int w, int h) {
    key(cr, 0, 0, w, h, kLamps[I].legend, true, kLamps[I].colour);
}

void switching(cairo_t* cr, int frame, int, int) {
    // A toggle in its slot below the AUTO / MAN legends: left for AUTO (frame 1), right for MAN.
    set(cr, rgb(0x3A3C3E));
    rounded_rect(cr, 10, 34, 60, 12, 6);
    cairo_fill(cr);
    // Frame 1 puts the lever on the left at x 22; any other frame puts it on the right at x 58.
    const double x = frame == 1 ? 22 : 58;
    // The gradient's bright centre sits up and left of the lever's centre, which gives the lever a
    // highlight.
    cairo_pattern_t* lever = cairo_pattern_create_radial(x - 3, 36, 1, x, 40, 10);
    cairo_pattern_add_color_stop_rgb(lever, 0, 0.95, 0.95, 0.93);
    cairo_pattern_add_color_stop_rgb(lever, 1, 0.45, 0.46, 0.47);
    cairo_set_source(cr, lever);
    cairo_arc(cr, x, 40, 9, 0, 2 * kPi);
    cairo_fill(cr);
}

// ---- the mode selector unit

void msu_legends(cairo_t* cr, Rgb colour, bool glow) {
    for (int i = 0; i < 5; ++i) {
        // Subtracting 90 turns the table's clockwise-from-up angles into cairo's angles, measured
        // from the positive x axis with y pointing down. The 1.45 factor stretches x, so the
        // legends sit on an ellipse 52.2 wide by 36 tall. For NAV at 40 degrees, a is -50 degrees,
        // x = 86 + 52.2 cos a ≈ 119.6 and y = 47 + 36 sin a ≈ 19.4.
        const double a = (kMsuAngles[i] - 90) * kPi / 180.0;
        const double r = 36;
        const double x = kMsuX + std::cos(a) * r * 1.45, y = kMsuY + std::sin(a) * r;
        if (glow) glow_text(cr, kMsuLegends[i], x, y, 7, colour);
        else text_block(cr, kMsuLegends[i], x, y, 7, colour);
    }
    // The three fixed captions use the same places in both versions, so the lit overlay matches
    // the printed ones.
    if (glow) {
        glow_text(cr, "INS", 230, 14, 8, colour);
        glow_text(cr, "RAPID\nALIGN", 300, 52, 5, colour);
        glow_text(cr, "READY\nNAV", 174, 80, 5, colour);
    } else {
        text_block(cr, "INS", 230, 14, 8, colour);
        text_block(cr, "RAPID\nALIGN", 300, 52, 5, colour);
        text_block(cr, "READY\nNAV", 174, 80, 5, colour);
    }
}

// Paints the mode selector panel: ticks at radius 25 to 29 for the five positions, the legends, a
// dark READY NAV lamp and the rapid alignment button with a shaded cap.
void msu_panel(cairo_t* cr, int, int w, int h) {
    panel_plate(cr, 0, 0, w, h, kPanelGrey);
    for (int i = 0; i < 5; ++i) scale_tick(cr, kMsuX, kMsuY, 25, 29, kMsuAngles[i], 2, kLegendWhite);
    msu_legends(cr, kLegendWhite, false);
    // READY NAV lamp, dark.
    set(cr, kNearBlack);
    cairo_arc(cr, 174, 49, 19, 0, 2 * kPi);
    cairo_fill(cr);
    set(cr, rgb(0x243A22));
    cairo_arc(cr, 174, 49, 15, 0, 2 * kPi);
    cairo_fill(cr);
    // Rapid alignment button.
    set(cr, kNearBlack);
    cairo_arc(cr, 300, 18, 14, 0, 2 * kPi);
    cairo_fill(cr);
    // The cap's highlight is offset 4 pixels up and left of the button's centre.
    cairo_pattern_t* cap = cairo_pattern_create_radial(296, 14, 1, 300, 18, 12);
    cairo_pattern_add_color_stop_rgb(cap, 0, 0.55, 0.55, 0.56);
    cairo_pattern_add_color_stop_rgb(cap, 1, 0.18, 0.18, 0.19);
    cairo_set_source(cr, cap);
    cairo_arc(cr, 300, 18, 11, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_pattern_destroy(cap);
    text(cr, "MODE SELECTOR", 230, 30, 5, Align::Centre, rgb(0xA0A29E));
}

void msu_lit(cairo_t* cr, int, int, int) { msu_legends(cr, kLitLegend, true); }

// frame indexes kMsuAngles, so it must be 0 to 4. The knob sits 22 pixels left of and 1 above the
// legend centre.
void msu_switch(cairo_t* cr, int frame, int, int) { knob(cr, kMsuX - 22, kMsuY - 1, 22, kMsuAngles[frame], true); }

void ready_nav(cairo_t* cr, int, int, int) {
    // An off-centre radial gradient runs from a pale highlight, through the green lamp colour, to
    // dark green at the rim, with a dark legend on top.
    cairo_pattern_t* lens = cairo_pattern_create_radial(18, 17, 2, 20, 19, 16);
    cairo_pattern_add_color_stop_rgb(lens, 0, 0.85, 1.0, 0.80);
    cairo_pattern_add_color_stop_rgb(lens, 0.5, kGreenLamp.r, kGreenLamp.g, kGreenLamp.b);
    cairo_pattern_add_color_stop_rgb(lens, 1, 0.10, 0.45, 0.08);
    cairo_set_source(cr, lens);
    cairo_arc(cr, 20, 19, 15, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_pattern_destroy(lens);
    text_block(cr, "READY\nNAV", 20, 19, 5, rgb(0x0E2A0A), 1.2);
}

}  // namespace

// Maps an image id to its drawer, or to nullptr for ids not listed. Three ids share window_mask,
// and each lit_lamp index picks its kLamps entry; 24672, for example, gives HOLD.
Drawer ins_drawer(std::uint32_t first_id) {
    switch (first_id) {
        case 24064: return &face;
        case 24080: return &digit_strip;
        case 24081: return &window_mask;
        case 24096: return &north_south;
        case 24112: return &east_west;
        case 24144: return &selector_knob;
        case 24160: return &degree_mark;
        case 24176: return &decimal_point;
        case 24192: return &thumbwheel;
        case 24193: return &window_mask;
        case 24576: return &lit_lamp<2>;
        case 24592: return &lit_lamp<6>;
        case 24608: return &lit_lamp<3>;
        case 24624: return &lit_lamp<4>;
        case 24640: return &switching;
        case 24656: return &lit_lamp<5>;
        case 24672: return &lit_lamp<0>;
        case 24688: return &lit_lamp<1>;
        case 24704: return &lit_thumbwheel;
        case 24705: return &window_mask;
        case 26624: return &msu_panel;
        case 26880: return &msu_lit;
        case 27136: return &msu_switch;
        case 27392: return &ready_nav;
        default: return nullptr;
    }
}

}  // namespace qz730::art
