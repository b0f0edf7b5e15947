// The horizontal situation indicator, the GPWS light and the sound gauge's marker.
#include <cmath>
#include <numbers>
#include <string>

#include "qz730sys/resources/art.h"
#include "qz730sys/resources/art_draw.h"

namespace qz730::art {

namespace {

// Paints the images of a horizontal situation indicator, plus a GPWS warning light and a small
// speaker marker, each as a separate function that hsi_drawer hands out by id. Every drawer has
// the same four-argument shape and ignores the frame, width or height it does not use; only
// annunciator reads the frame. The face and its lit overlay share hsi_labels so the glowing
// legends land on the printed ones, and the compass card and its lit copy share card. Colours come
// from the local constants and the shared palette, and shapes come from the stroke font and panel
// helpers.
constexpr double kPi = std::numbers::pi;
constexpr double kCx = 118, kCy = 126;  // the instrument's centre on its face
constexpr Rgb kCardWhite = rgb(0xF0F0EA);
constexpr Rgb kPointerYellow = rgb(0xF2D232);
constexpr Rgb kBugOrange = rgb(0xFF8C1A);
constexpr Rgb kFlagRed = rgb(0xD8281E);

// Draws the three legends above the readout windows, as plain text for the face or with a glow for
// the lit overlay; both callers use these same coordinates, so the two images line up.
void hsi_labels(cairo_t* cr, Rgb colour, bool glow) {
    auto put = [&](const char* t, double x, double y, double hgt) {
        if (glow) glow_text(cr, t, x, y, hgt, colour);
        else text_block(cr, t, x, y, hgt, colour);
    };
    put("MILES", 57, 37, 5);
    put("GROUND SPEED", 182, 37, 5);
    put("HDG", 116, 37, 5);
}

// Builds the static face in layers: the plate, a two-tone round well, dark readout windows,
// printed legends, fixed ticks, the glideslope scale and two screws. The well is a radius-97 disc
// under a radius-92 disc, which leaves a 5-pixel rim.
void face(cairo_t* cr, int, int w, int h) {
    panel_plate(cr, 0, 0, w, h, kPanelDark);
    // The round instrument well.
    set(cr, rgb(0x101112));
    cairo_arc(cr, kCx, kCy, 97, 0, 2 * kPi);
    cairo_fill(cr);
    set(cr, rgb(0x1C1D1F));
    cairo_arc(cr, kCx, kCy, 92, 0, 2 * kPi);
    cairo_fill(cr);
    // Readout windows.
    for (const double x : {31.0, 156.0}) {
        set(cr, kNearBlack);
        rounded_rect(cr, x - 2, 12, 57, 20, 3);
        cairo_fill(cr);
    }
    set(cr, kNearBlack);
    rounded_rect(cr, 96, 15, 41, 19, 3);
    cairo_fill(cr);
    hsi_labels(cr, rgb(0xC8C8C2), false);
    // Fixed index marks every 45 degrees and the lubber line.
    for (int i = 0; i < 8; ++i) scale_tick(cr, kCx, kCy, 83, 91, i * 45, i == 0 ? 4 : 2.5, rgb(0xB0B0AA));
    // Glideslope scale on the right.
    for (int i = -2; i <= 2; ++i) {
        set(cr, rgb(0xD8D8D2));
        // Marks sit 20 pixels apart, from y 86 to 166. The centre mark gets a near-zero arc, so no
        // dot shows; that tiny arc is stroked along with the horizontal bar below instead of being
        // filled.
        cairo_arc(cr, 215, 126 + i * 20, i == 0 ? 0.1 : 3, 0, 2 * kPi);
        if (i == 0) {
            cairo_set_line_width(cr, 2);
            cairo_move_to(cr, 209, 126);
            cairo_line_to(cr, 222, 126);
            cairo_stroke(cr);
        } else {
            cairo_fill(cr);
        }
    }
    screw(cr, 20, 210, 4);
    screw(cr, 216, 210, 4);
}

void lit_face(cairo_t* cr, int, int, int) { hsi_labels(cr, kLitLegend, true); }

void index_marks(cairo_t* cr, int, int, int) {
    // The face centre (118, 126) shifted by (-27, -32) gives (91, 94) in this image's own
    // coordinates. Ticks run from radius 83 to 89, and the first one is wider.
    const double cx = kCx - 27, cy = kCy - 32;
    for (int i = 0; i < 8; ++i) scale_tick(cr, cx, cy, 83, 89, i * 45, i == 0 ? 4 : 2.5, kLitLegend);
}

// Draws a 160-pixel card centred on (80, 80): a dark disc, ticks every 5 degrees and twelve labels
// every 30 degrees, all in card white or, when lit, in the lit-legend colour.
void card(cairo_t* cr, bool lit) {
    const Rgb ink = lit ? kLitLegend : kCardWhite;
    set(cr, rgb(0x1A1B1C));
    cairo_arc(cr, 80, 80, 79, 0, 2 * kPi);
    cairo_fill(cr);
    for (int deg = 0; deg < 360; deg += 5) {
        // Ticks on tens are 9 long and the others 5, and multiples of 30 are also thicker. So 30
        // gets a long 2.2-wide tick and 45 a short 1.2-wide one.
        const double len = deg % 10 == 0 ? 9 : 5;
        scale_tick(cr, 80, 80, 78 - len, 78, deg, deg % 30 == 0 ? 2.2 : 1.2, ink);
    }
    static constexpr const char* kNumerals[12] = {"N", "3", "6", "E", "12", "15", "S", "21", "24", "W", "30", "33"};
    for (int i = 0; i < 12; ++i) {
        // Each label is drawn straight up at y -64 after rotating about the centre by i times 30
        // degrees, so it reads outward at its heading; label 4 ("12"), for example, lands at 120
        // degrees. Save and restore keep the rotations from piling up.
        cairo_save(cr);
        cairo_translate(cr, 80, 80);
        cairo_rotate(cr, i * 30 * kPi / 180);
        text(cr, kNumerals[i], 0, -64, 9, Align::Centre, ink, 1.7);
        cairo_restore(cr);
    }
}

void compass_card(cairo_t* cr, int, int, int) { card(cr, false); }
void lit_compass_card(cairo_t* cr, int, int, int) { card(cr, true); }

void course_pointer(cairo_t* cr, int, int, int) {
    // The image is centred on x 56 with its pivot at y 80. The arrowhead spans y 2 to 36 and the
    // tail y 124 to 158, and the deviation dots sit in the open middle around the pivot.
    const double cx = 56, cy = 80;
    set(cr, kPointerYellow);
    // Head with its arrow, and the tail.
    cairo_move_to(cr, cx, 2);
    cairo_line_to(cr, cx + 8, 16);
    cairo_line_to(cr, cx + 3, 16);
    cairo_line_to(cr, cx + 3, 36);
    cairo_line_to(cr, cx - 3, 36);
    cairo_line_to(cr, cx - 3, 16);
    cairo_line_to(cr, cx - 8, 16);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_rectangle(cr, cx - 3, 124, 6, 34);
    cairo_fill(cr);
    // Deviation dots.
    for (const int i : {-2, -1, 1, 2}) {
        set(cr, kCardWhite);
        cairo_set_line_width(cr, 1.6);
        // Two hollow dots on each side of the pivot, 22 and 44 pixels out.
        cairo_arc(cr, cx + i * 22, cy, 4, 0, 2 * kPi);
        cairo_stroke(cr);
    }
}

void deviation_bar(cairo_t* cr, int, int, int) {
    set(cr, kPointerYellow);
    // A 5-wide bar centred on x 128, spanning y 86 to 170, which is 42 pixels on each side of y
    // 128.
    cairo_rectangle(cr, 125.5, 128 - 42, 5, 84);
    cairo_fill(cr);
}

void heading_bug(cairo_t* cr, int, int, int) {
    set(cr, kBugOrange);
    // A 25 by 17 block with a V notch cut up from the bottom edge to (12.5, 8).
    cairo_move_to(cr, 0, 0);
    cairo_line_to(cr, 25, 0);
    cairo_line_to(cr, 25, 17);
    cairo_line_to(cr, 17, 17);
    cairo_line_to(cr, 12.5, 8);
    cairo_line_to(cr, 8, 17);
    cairo_line_to(cr, 0, 17);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void glideslope_pointer(cairo_t* cr, int, int, int) {
    set(cr, rgb(0x48E05A));
    // A triangle pointing left, with its tip at (2, 8).
    cairo_move_to(cr, 2, 8);
    cairo_line_to(cr, 14, 1);
    cairo_line_to(cr, 14, 15);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// Fills the flag red, then clips to it and strokes white diagonals 14 apart. Each diagonal runs
// from (d, 0) to (d + h, h), a 45-degree slope, and starting at d = -h lets stripes that begin
// left of the image still cover its lower-left corner. Restore undoes the clip before callers
// paint on top.
void striped_flag(cairo_t* cr, double w, double h) {
    set(cr, kFlagRed);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_fill(cr);
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_clip(cr);
    set(cr, rgb(0xF4F4F0));
    cairo_set_line_width(cr, 4);
    for (double d = -h; d < w + h; d += 14) {
        cairo_move_to(cr, d, 0);
        cairo_line_to(cr, d + h, h);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
}

void glideslope_flag(cairo_t* cr, int, int w, int h) {
    striped_flag(cr, w, h);
    set(cr, kFlagRed);
    // A solid red band 74 tall from y 30, set 2 pixels in from each side, leaves the stripes
    // showing at the two ends.
    cairo_rectangle(cr, 2, 30, w - 4, 74);
    cairo_fill(cr);
    cairo_save(cr);
    cairo_translate(cr, w / 2.0, h / 2.0);
    // Rotating by minus 90 degrees about the centre makes GS read bottom to top. A top of -4 with
    // height 8 centres the letters on the rotated origin.
    cairo_rotate(cr, -kPi / 2);
    text(cr, "GS", 0, -4, 8, Align::Centre, rgb(0xF8F8F4), 1.8);
    cairo_restore(cr);
}

void nav_flag(cairo_t* cr, int, int w, int h) {
    striped_flag(cr, w, h);
    set(cr, kFlagRed);
    // The rounded red box leaves a striped border 8 pixels wide at the sides and 6 at the top and
    // bottom.
    rounded_rect(cr, 8, 6, w - 16, h - 12, 2);
    cairo_fill(cr);
    text(cr, "NAV", w / 2.0, 11, 11, Align::Centre, rgb(0xF8F8F4), 2.2);
}

void aircraft_symbol(cairo_t* cr, int, int, int) {
    set(cr, rgb(0xF4F4F0));
    // Round caps give the fuselage, wing and tail bars rounded ends.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 4);
    cairo_move_to(cr, 22, 6);
    cairo_line_to(cr, 22, 38);
    cairo_stroke(cr);
    cairo_move_to(cr, 4, 20);
    cairo_line_to(cr, 40, 20);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 3);
    cairo_move_to(cr, 14, 36);
    cairo_line_to(cr, 30, 36);
    cairo_stroke(cr);
}

void annunciator(cairo_t* cr, int frame, int w, int h) {
    // frame indexes both tables, so only frames 0 to 3 are valid.
    static constexpr const char* kText[4] = {"VOR\n1", "VOR\n2", "GPS", "INS"};
    static constexpr Rgb kColour[4] = {rgb(0x52E85A), rgb(0x52E85A), rgb(0xE060E8), rgb(0x5AD8F0)};
    set(cr, rgb(0x161718));
    rounded_rect(cr, 0, 0, w, h, 3);
    cairo_fill(cr);
    text_block(cr, kText[frame], w / 2.0, h / 2.0, 7, kColour[frame], 1.6);
}

void to_from(cairo_t* cr, int, int, int) {
    set(cr, kCardWhite);
    cairo_move_to(cr, 12, 0);
    cairo_line_to(cr, 22, 11);
    cairo_line_to(cr, 2, 11);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// Unlit draws the plate, a black bezel, a dim lens, a dull legend and the GND PROX caption. Lit
// draws only the bright lens and a paler, heavier legend.
void gpws_light(cairo_t* cr, bool lit) {
    if (!lit) {
        panel_plate(cr, 0, 0, 96, 46, kPanelGrey);
    }
    const Rgb lens = lit ? rgb(0xFF3020) : rgb(0x4A1410);
    set(cr, kNearBlack);
    rounded_rect(cr, 12, 5, 72, 30, 4);
    // When lit, the bezel path is built but not painted. new_path discards it; without that, the
    // next fill would also paint the bezel in the lens colour.
    if (!lit) cairo_fill(cr);
    else cairo_new_path(cr);
    set(cr, lens);
    rounded_rect(cr, 15, 8, 66, 24, 3);
    cairo_fill(cr);
    if (lit) text_block(cr, "GPWS", 48, 20, 10, rgb(0xFFF0D8), 2.4);
    else text_block(cr, "GPWS", 48, 20, 10, rgb(0x7A3A30), 2.0);
    if (!lit) text(cr, "GND PROX", 48, 37, 5, Align::Centre, kLegendWhite);
}

void gpws_dark(cairo_t* cr, int, int, int) { gpws_light(cr, false); }
void gpws_lit(cairo_t* cr, int, int, int) { gpws_light(cr, true); }

void sound_marker(cairo_t* cr, int, int, int) {
    // A small speaker.
    set(cr, rgb(0xD0D0D0));
    cairo_move_to(cr, 1, 3.5);
    cairo_line_to(cr, 3.5, 3.5);
    cairo_line_to(cr, 6.5, 1);
    cairo_line_to(cr, 6.5, 9);
    cairo_line_to(cr, 3.5, 6.5);
    cairo_line_to(cr, 1, 6.5);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_set_line_width(cr, 1);
    // An arc from -0.9 to 0.9 radians, to the right of the speaker's mouth, draws one sound wave.
    cairo_arc(cr, 6.5, 5, 2.6, -0.9, 0.9);
    cairo_stroke(cr);
}

}  // namespace

// Maps an image id to its drawer, or to nullptr for any id not listed; callers must check for
// nullptr before calling through the result.
Drawer hsi_drawer(std::uint32_t first_id) {
    switch (first_id) {
        case 4720: return &face;
        case 4736: return &index_marks;
        case 4744: return &compass_card;
        case 4752: return &lit_compass_card;
        case 4755: return &course_pointer;
        case 4759: return &deviation_bar;
        case 4761: return &heading_bug;
        case 4769: return &glideslope_pointer;
        case 4771: return &glideslope_flag;
        case 4772: return &nav_flag;
        case 4773: return &aircraft_symbol;
        case 4784: return &lit_face;
        case 4800: return &annunciator;
        case 4816: return &to_from;
        case 6144: return &gpws_dark;
        case 6160: return &gpws_lit;
        case 256: return &sound_marker;
        default: return nullptr;
    }
}

}  // namespace qz730::art
