/*
 * Shared drawing helpers that the artwork drawers call to paint panel pieces onto a cairo context.
 * They cover a stroked vector font on a 4 x 6 grid, text laid out as single lines, centred blocks
 * or glowing blocks, and plates with screws, push keys, knobs, dial ticks and labels. They also
 * draw slanted seven-segment LED digits and supply a tileable value noise. Text flows from
 * glow_text or text_block to text, then to stroke_glyph, and finally to find_glyph. key uses that
 * chain for its legend and scale_label uses text_block. text saves and restores the context around
 * its drawing, and knob does so for its rotated part. The other helpers leave the source, line
 * width and line cap they set in place on cr, so a caller sets its own before drawing again.
 */
#include "qz730sys/resources/art_draw.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <string>

namespace qz730::art {

namespace {

constexpr double kPi = std::numbers::pi;

// Glyph strokes on a 4 x 6 grid (y down): points "x,y" separated by spaces, strokes by '|'.
struct Glyph {
    char c;
    const char* strokes;
};

// Searched linearly and holding capitals only; stroke_glyph maps lower case onto them. '.', ':'
// and the degree ring are drawn as circles in code instead. '0' shares the outline of 'O', and ','
// reaches below the grid to y 6.8.
constexpr Glyph kGlyphs[] = {
    {'A', "0,6 0,2 2,0 4,2 4,6|0,3.6 4,3.6"},
    {'B', "0,6 0,0 3,0 4,1 4,2 3,3 0,3|3,3 4,4 4,5 3,6 0,6"},
    {'C', "4,1 3,0 1,0 0,1 0,5 1,6 3,6 4,5"},
    {'D', "0,0 0,6 2.5,6 4,4.5 4,1.5 2.5,0 0,0"},
    {'E', "4,0 0,0 0,6 4,6|0,3 3,3"},
    {'F', "4,0 0,0 0,6|0,3 3,3"},
    {'G', "4,1 3,0 1,0 0,1 0,5 1,6 3,6 4,5 4,3.5 2,3.5"},
    {'H', "0,0 0,6|4,0 4,6|0,3 4,3"},
    {'I', "1,0 3,0|2,0 2,6|1,6 3,6"},
    {'J', "4,0 4,5 3,6 1,6 0,5"},
    {'K', "0,0 0,6|4,0 0,4|1.2,2.8 4,6"},
    {'L', "0,0 0,6 4,6"},
    {'M', "0,6 0,0 2,3.5 4,0 4,6"},
    {'N', "0,6 0,0 4,6 4,0"},
    {'O', "1,0 3,0 4,1 4,5 3,6 1,6 0,5 0,1 1,0"},
    {'P', "0,6 0,0 3,0 4,1 4,2 3,3 0,3"},
    {'Q', "1,0 3,0 4,1 4,5 3,6 1,6 0,5 0,1 1,0|2.4,4.4 4,6"},
    {'R', "0,6 0,0 3,0 4,1 4,2 3,3 0,3|2,3 4,6"},
    {'S', "4,1 3,0 1,0 0,1 0,2 1,3 3,3 4,4 4,5 3,6 1,6 0,5"},
    {'T', "0,0 4,0|2,0 2,6"},
    {'U', "0,0 0,5 1,6 3,6 4,5 4,0"},
    {'V', "0,0 2,6 4,0"},
    {'W', "0,0 1,6 2,2.5 3,6 4,0"},
    {'X', "0,0 4,6|4,0 0,6"},
    {'Y', "0,0 2,3 4,0|2,3 2,6"},
    {'Z', "0,0 4,0 0,6 4,6"},
    {'0', "1,0 3,0 4,1 4,5 3,6 1,6 0,5 0,1 1,0"},
    {'1', "1,1 2,0 2,6|1,6 3,6"},
    {'2', "0,1 1,0 3,0 4,1 4,2 0,6 4,6"},
    {'3', "0,1 1,0 3,0 4,1 4,2 3,3 1.5,3|3,3 4,4 4,5 3,6 1,6 0,5"},
    {'4', "3,6 3,0 0,4 4,4"},
    {'5', "4,0 0,0 0,3 3,3 4,4 4,5 3,6 0,6"},
    {'6', "3.5,0 1,0 0,1 0,5 1,6 3,6 4,5 4,4 3,3 0,3"},
    {'7', "0,0 4,0 1,6"},
    {'8', "1,0 3,0 4,1 4,2 3,3 1,3 0,2 0,1 1,0|1,3 0,4 0,5 1,6 3,6 4,5 4,4 3,3"},
    {'9', "4,3 1,3 0,2 0,1 1,0 3,0 4,1 4,5 3,6 0.5,6"},
    {'/', "0,6 4,0"},
    {'-', "1,3 3,3"},
    {'+', "0.5,3 3.5,3|2,1.5 2,4.5"},
    {'#', "1.4,0.5 0.9,5.5|3.4,0.5 2.9,5.5|0,2 4,2|0,4 4,4"},
    {'_', "0,6 4,6"},
    {'&', "4,6 1,2 1,1 2,0 3,1 3,2 0,4 0,5 1,6 2,6 4,4"},
    {'(', "2.6,0 1.4,1.5 1.4,4.5 2.6,6"},
    {')', "1.4,0 2.6,1.5 2.6,4.5 1.4,6"},
    {',', "2.2,5.2 1.6,6.8"},
    {'\'', "2,0 2,1.6"},
    {'=', "0.5,2.2 3.5,2.2|0.5,3.8 3.5,3.8"},
    {'<', "3.5,1 0.5,3 3.5,5"},
    {'>', "0.5,1 3.5,3 0.5,5"},
};

// The 1.6 units left after a 4-unit glyph are the gap between characters; at height 12 the scale
// is 2, so each character advances 11.2 pixels.
constexpr double kAdvance = 5.6;  // grid units per character

// Characters that are not in the table give null, so stroke_glyph draws nothing for them while
// text still advances past them.
const Glyph* find_glyph(char c) {
    for (const Glyph& g : kGlyphs) {
        if (g.c == c) return &g;
    }
    return nullptr;
}

// Draws one character with its grid origin at (x, y) and s pixels per grid unit, using the
// context's current source, line width and caps.
void stroke_glyph(cairo_t* cr, char c, double x, double y, double s) {
    if (c == '.') {
        cairo_arc(cr, x + 2 * s, y + 5.7 * s, 0.55 * s, 0, 2 * kPi);
        cairo_fill(cr);
        return;
    }
    if (c == ':') {
        cairo_arc(cr, x + 2 * s, y + 1.9 * s, 0.55 * s, 0, 2 * kPi);
        cairo_fill(cr);
        cairo_arc(cr, x + 2 * s, y + 5.1 * s, 0.55 * s, 0, 2 * kPi);
        cairo_fill(cr);
        return;
    }
    if (c == '\xB0' || c == '*') {  // degree sign
        // Starting a new sub-path keeps the arc from being joined by a line to any current point
        // left on the path.
        cairo_new_sub_path(cr);
        cairo_arc(cr, x + 2 * s, y + 1.1 * s, 1.0 * s, 0, 2 * kPi);
        cairo_stroke(cr);
        return;
    }
    // The cast through unsigned char keeps toupper defined for bytes above 0x7F, which are not in
    // the table and so draw nothing.
    const Glyph* g = find_glyph(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    if (g == nullptr) return;
    // Read in place (a frame's text draws without allocating).
    const std::string_view strokes = g->strokes;
    // Parses a decimal at offset `at` and reports how many characters it took; on a parse failure
    // it reports the rest of the string as used, which ends the loop.
    auto number = [&](std::size_t at, std::size_t* used) {
        double v = 0.0;
        const auto [end, error] = std::from_chars(strokes.data() + at, strokes.data() + strokes.size(), v);
        *used = error == std::errc() ? static_cast<std::size_t>(end - (strokes.data() + at)) : strokes.size() - at;
        return v;
    };
    std::size_t i = 0;
    bool first = true;
    while (i < strokes.size()) {
        if (strokes[i] == '|') {
            cairo_stroke(cr);
            first = true;
            ++i;
            continue;
        }
        if (strokes[i] == ' ') {
            ++i;
            continue;
        }
        std::size_t used = 0;
        const double gx = number(i, &used);
        // Stepping one past the number skips the comma. For "2.5,6", x takes three characters and
        // i moves four places to the '6'.
        i += used + 1;  // the comma
        // A trailing x with no y after it ends the glyph without drawing that point.
        if (i >= strokes.size()) break;
        const double gy = number(i, &used);
        i += used;
        // The first point after the start or after a '|' begins a new polyline, and '|' strokes
        // the one before it.
        if (first) cairo_move_to(cr, x + gx * s, y + gy * s);
        else cairo_line_to(cr, x + gx * s, y + gy * s);
        first = false;
    }
    // Strokes the last polyline, which no '|' follows.
    cairo_stroke(cr);
}

}  // namespace

void set(cairo_t* cr, Rgb c, double alpha) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // The radius is limited to half the shorter side: w 10, h 6 and r 4 give r 3, so the short
    // ends become full half circles. Only the path is added; the caller fills or strokes it.
    r = std::min({r, w / 2, h / 2});
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

double text_width(std::string_view t, double height) {
    // The last character counts its 4-unit glyph width, not a full advance. "AB" at height 12
    // gives (2 x 5.6 - 1.6) x 2 = 19.2.
    if (t.empty()) return 0.0;
    const double s = height / 6.0;
    return (static_cast<double>(t.size()) * kAdvance - (kAdvance - 4.0)) * s;
}

void text(cairo_t* cr, std::string_view t, double x, double y_top, double height, Align align, Rgb colour, double weight) {
    const double s = height / 6.0;
    const double w = text_width(t, height);
    // Centre and right alignment treat x as the middle or the right end of the measured width.
    if (align == Align::Centre) x -= w / 2;
    else if (align == Align::Right) x -= w;
    cairo_save(cr);
    set(cr, colour);
    // A weight of zero or less picks 0.14 of the height with a floor of 1; height 9 gives 1.26.
    cairo_set_line_width(cr, weight > 0 ? weight : std::max(1.0, height * 0.14));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (char c : t) {
        stroke_glyph(cr, c, x, y_top, s);
        x += kAdvance * s;
    }
    cairo_restore(cr);
}

void text_block(cairo_t* cr, std::string_view lines, double cx, double cy, double height, Rgb colour, double weight) {
    int n = 1;
    for (char c : lines) n += c == '\n';
    const double gap = height * 0.45;
    // The block is centred on cy. Two lines of height 10 have a 4.5 gap and a total of 24.5, so
    // the first top sits at cy - 12.25.
    double y = cy - (n * height + (n - 1) * gap) / 2;
    std::size_t start = 0;
    // Using <= means empty input still draws one empty line, and a trailing newline adds an empty
    // last line that was also counted in n.
    while (start <= lines.size()) {
        std::size_t end = lines.find('\n', start);
        if (end == std::string_view::npos) end = lines.size();
        text(cr, lines.substr(start, end - start), cx, y, height, Align::Centre, colour, weight);
        y += height + gap;
        start = end + 1;
    }
}

void glow_text(cairo_t* cr, std::string_view lines, double cx, double cy, double height, Rgb colour) {
    // The widest halo is drawn first. Line widths are 0.14 x height plus 4.8, 3.2 and then 1.6,
    // and each halo is grouped and painted at 12 % alpha. The plain text then goes on top.
    for (int i = 3; i >= 1; --i) {
        cairo_save(cr);
        cairo_push_group(cr);
        text_block(cr, lines, cx, cy, height, colour, height * 0.14 + i * 1.6);
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, 0.12);
        cairo_restore(cr);
    }
    text_block(cr, lines, cx, cy, height, colour);
}

void screw(cairo_t* cr, double cx, double cy, double r) {
    // Offsetting the inner circle towards the upper left places the highlight there, matching the
    // light direction used by panel_plate.
    cairo_pattern_t* p = cairo_pattern_create_radial(cx - r / 3, cy - r / 3, r / 5, cx, cy, r);
    cairo_pattern_add_color_stop_rgb(p, 0, 0.75, 0.76, 0.78);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.30, 0.31, 0.33);
    cairo_set_source(cr, p);
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_set_source_rgb(cr, 0.12, 0.12, 0.13);
    cairo_set_line_width(cr, std::max(1.0, r / 3));
    cairo_move_to(cr, cx - r * 0.7, cy + r * 0.2);
    cairo_line_to(cr, cx + r * 0.7, cy - r * 0.2);
    cairo_stroke(cr);
}

void panel_plate(cairo_t* cr, double x, double y, double w, double h, Rgb paint) {
    set(cr, paint);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
    // A faint vertical sheen and a bevel: light from the top left.
    cairo_pattern_t* sheen = cairo_pattern_create_linear(x, y, x, y + h);
    cairo_pattern_add_color_stop_rgba(sheen, 0, 1, 1, 1, 0.06);
    cairo_pattern_add_color_stop_rgba(sheen, 1, 0, 0, 0, 0.10);
    cairo_set_source(cr, sheen);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
    cairo_pattern_destroy(sheen);
    // Light lines along the left and top edges and dark ones along the right and bottom make the
    // bevel.
    cairo_set_line_width(cr, 2);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.18);
    cairo_move_to(cr, x + 1, y + h - 1);
    cairo_line_to(cr, x + 1, y + 1);
    cairo_line_to(cr, x + w - 1, y + 1);
    cairo_stroke(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
    cairo_move_to(cr, x + w - 1, y + 1);
    cairo_line_to(cr, x + w - 1, y + h - 1);
    cairo_line_to(cr, x + 1, y + h - 1);
    cairo_stroke(cr);
    // Screw radius is a fortieth of the shorter side, kept between 2.5 and 4.5. A 200 x 120 plate
    // gives radius 3, with each screw 6 pixels in from two edges.
    const double r = std::clamp(std::min(w, h) / 40.0, 2.5, 4.5);
    const double inset = r + 3;
    screw(cr, x + inset, y + inset, r);
    screw(cr, x + w - inset, y + inset, r);
    screw(cr, x + inset, y + h - inset, r);
    screw(cr, x + w - inset, y + h - inset, r);
}

void key(cairo_t* cr, double x, double y, double w, double h, std::string_view legend, bool lit, Rgb lit_colour) {
    // The well around the key, the cap, then the legend.
    set(cr, kNearBlack);
    rounded_rect(cr, x, y, w, h, 4);
    cairo_fill(cr);
    const double inset = 3;
    cairo_pattern_t* cap = cairo_pattern_create_linear(x, y, x, y + h);
    if (lit) {
        cairo_pattern_add_color_stop_rgb(cap, 0, 0.30, 0.30, 0.29);
        cairo_pattern_add_color_stop_rgb(cap, 1, 0.20, 0.20, 0.19);
    } else {
        cairo_pattern_add_color_stop_rgb(cap, 0, 0.27, 0.28, 0.30);
        cairo_pattern_add_color_stop_rgb(cap, 1, 0.15, 0.16, 0.17);
    }
    cairo_set_source(cr, cap);
    rounded_rect(cr, x + inset, y + inset, w - 2 * inset, h - 2 * inset, 3);
    cairo_fill(cr);
    cairo_pattern_destroy(cap);
    if (lit) {
        // The lit lens: the colour shines through the legend and warms the whole cap.
        cairo_pattern_t* glow = cairo_pattern_create_radial(x + w / 2, y + h / 2, 2, x + w / 2, y + h / 2, std::max(w, h) * 0.6);
        cairo_pattern_add_color_stop_rgba(glow, 0, lit_colour.r, lit_colour.g, lit_colour.b, 0.45);
        cairo_pattern_add_color_stop_rgba(glow, 1, lit_colour.r, lit_colour.g, lit_colour.b, 0.10);
        cairo_set_source(cr, glow);
        rounded_rect(cr, x + inset, y + inset, w - 2 * inset, h - 2 * inset, 3);
        cairo_fill(cr);
        cairo_pattern_destroy(glow);
        // The legend is at most 9 high and is a quarter of the key height below that; a 28-high
        // key gets 7. A lit key's legend glows in lit_colour.
        glow_text(cr, legend, x + w / 2, y + h / 2, std::min(9.0, h / 4), lit_colour);
    } else {
        text_block(cr, legend, x + w / 2, y + h / 2, std::min(9.0, h / 4), rgb(0x9A9A94));
    }
    cairo_set_source_rgba(cr, 1, 1, 1, 0.15);
    cairo_set_line_width(cr, 1);
    // The half-pixel offset puts the 1-pixel rim line on pixel centres so it stays sharp.
    rounded_rect(cr, x + inset + 0.5, y + inset + 0.5, w - 2 * inset - 1, h - 2 * inset - 1, 3);
    cairo_stroke(cr);
}

void knob(cairo_t* cr, double cx, double cy, double radius, double angle_deg, bool bar) {
    // Shadow, knurled skirt, cap with a highlight, then the pointer.
    cairo_set_source_rgba(cr, 0.02, 0.02, 0.02, 1);
    // The shadow is offset 2 right and 3 down, on the side away from the top-left light.
    cairo_arc(cr, cx + 2, cy + 3, radius, 0, 2 * kPi);
    cairo_fill(cr);
    set(cr, rgb(0x151618));
    cairo_arc(cr, cx, cy, radius, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_set_line_width(cr, 1);
    // 48 radial ticks between 0.86 and 0.99 of the radius form the knurled skirt.
    for (int i = 0; i < 48; ++i) {
        const double a = i * 2 * kPi / 48;
        cairo_set_source_rgba(cr, 0.35, 0.36, 0.38, 1);
        cairo_move_to(cr, cx + std::cos(a) * radius * 0.86, cy + std::sin(a) * radius * 0.86);
        cairo_line_to(cr, cx + std::cos(a) * radius * 0.99, cy + std::sin(a) * radius * 0.99);
        cairo_stroke(cr);
    }
    cairo_pattern_t* cap = cairo_pattern_create_radial(cx - radius * 0.3, cy - radius * 0.35, radius * 0.1, cx, cy, radius * 0.85);
    cairo_pattern_add_color_stop_rgb(cap, 0, 0.42, 0.43, 0.45);
    cairo_pattern_add_color_stop_rgb(cap, 1, 0.10, 0.10, 0.11);
    cairo_set_source(cr, cap);
    cairo_arc(cr, cx, cy, radius * 0.82, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_pattern_destroy(cap);
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    // The pointer is drawn towards negative y, so angle 0 points straight up and positive angles
    // turn it clockwise on the y-down surface.
    cairo_rotate(cr, angle_deg * kPi / 180.0);
    if (bar) {
        // A bar knob: a dark grip across the cap, the pointing end marked white.
        set(cr, rgb(0x202224));
        rounded_rect(cr, -radius * 0.28, -radius * 1.15, radius * 0.56, radius * 2.3, radius * 0.2);
        cairo_fill(cr);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.12);
        rounded_rect(cr, -radius * 0.28, -radius * 1.15, radius * 0.2, radius * 2.3, radius * 0.1);
        cairo_fill(cr);
    }
    set(cr, rgb(0xF2F2EE));
    cairo_set_line_width(cr, std::max(2.0, radius * 0.12));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, 0, -radius * (bar ? 0.35 : 0.25));
    cairo_line_to(cr, 0, -radius * (bar ? 1.05 : 0.92));
    cairo_stroke(cr);
    cairo_restore(cr);
}

void scale_tick(cairo_t* cr, double cx, double cy, double r0, double r1, double angle_deg, double width, Rgb colour) {
    // Subtracting 90 moves the angle from 12 o'clock to cairo's 3 o'clock zero, so 0 places the
    // tick straight up and 90 places it to the right.
    const double a = (angle_deg - 90) * kPi / 180.0;
    set(cr, colour);
    cairo_set_line_width(cr, width);
    cairo_move_to(cr, cx + std::cos(a) * r0, cy + std::sin(a) * r0);
    cairo_line_to(cr, cx + std::cos(a) * r1, cy + std::sin(a) * r1);
    cairo_stroke(cr);
}

void scale_label(cairo_t* cr, double cx, double cy, double radius, double angle_deg, std::string_view label, double height,
                 Rgb colour) {
    const double a = (angle_deg - 90) * kPi / 180.0;
    // Each label is centred on the point at that radius and angle, so the radius should allow room
    // for half the label's height.
    text_block(cr, label, cx + std::cos(a) * radius, cy + std::sin(a) * radius, height, colour);
}

unsigned led_segments(int glyph) {
    // a b c d e f g
    static constexpr unsigned kDigits[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    // Bit 0 is segment a and bit 6 is segment g, as led_glyph reads them. Code 10 shows the same
    // pattern as 0, and codes outside 0 to 13 give a blank cell.
    if (glyph >= 0 && glyph <= 9) return kDigits[glyph];
    switch (glyph) {
        case 10: return kDigits[0];
        case 11: return 0x40;                 // minus
        case 12: return 0x38;                 // L
        case 13: return 0x77;                 // R, drawn as an A
        default: return 0;                    // blank
    }
}

void led_glyph(cairo_t* cr, double x, double y, double w, double h, unsigned segments) {
    // Segment geometry in a cell, slanted a little like the real readouts.
    const double t = std::max(2.0, w * 0.17);   // segment thickness
    const double left = x + w * 0.18, right = x + w * 0.82;
    const double top = y + h * 0.10, mid = y + h * 0.50, bottom = y + h * 0.90;
    const double slant = w * 0.08;
    // The x shift grows with height above the middle line. The top moves right by the full slant
    // and the bottom moves left by the same amount, because both halves are 0.4 of h. With w 20
    // the slant is 1.6.
    auto sx = [&](double px, double py) { return px + slant * (mid - py) / (mid - top); };
    struct Seg {
        double x0, y0, x1, y1;
    };
    const Seg segs[7] = {
        {left, top, right, top},        // a
        {right, top, right, mid},       // b
        {right, mid, right, bottom},    // c
        {left, bottom, right, bottom},  // d
        {left, mid, left, bottom},      // e
        {left, top, left, mid},         // f
        {left, mid, right, mid},        // g
    };
    for (int i = 0; i < 7; ++i) {
        const bool on = (segments >> i) & 1u;
        const Seg& s = segs[i];
        // Both ends are pulled in by 0.6 of the thickness, so the round caps of neighbouring
        // segments do not merge at the corners.
        const double gap = t * 0.6;
        double x0 = s.x0, y0 = s.y0, x1 = s.x1, y1 = s.y1;
        if (y0 == y1) {
            x0 += gap;
            x1 -= gap;
        } else {
            y0 += gap;
            y1 -= gap;
        }
        if (on) {
            // Glow, then the bright segment.
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            cairo_set_source_rgba(cr, kLedOn.r, kLedOn.g * 0.6, kLedOn.b * 0.5, 0.35);
            cairo_set_line_width(cr, t * 1.9);
            cairo_move_to(cr, sx(x0, y0), y0);
            cairo_line_to(cr, sx(x1, y1), y1);
            cairo_stroke(cr);
        }
        // Unlit segments are still drawn in kLedOff, so the whole digit stays faintly visible.
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        set(cr, on ? kLedOn : kLedOff);
        cairo_set_line_width(cr, t);
        cairo_move_to(cr, sx(x0, y0), y0);
        cairo_line_to(cr, sx(x1, y1), y1);
        cairo_stroke(cr);
        if (on) {
            cairo_set_source_rgba(cr, 1.0, 0.85, 0.6, 0.8);
            cairo_set_line_width(cr, t * 0.35);
            cairo_move_to(cr, sx(x0, y0), y0);
            cairo_line_to(cr, sx(x1, y1), y1);
            cairo_stroke(cr);
        }
    }
}

// Value noise whose lattice wraps every `period` cells, so the value at x + period equals the
// value at x and a texture made from it tiles seamlessly. period must be positive. The result lies
// in [0, 1).
double tiled_noise(double x, double y, int period, std::uint32_t seed) {
    auto hash = [&](int ix, int iy) {
        // Double modulo wraps negative indices too: -1 with period 8 gives 7.
        ix = ((ix % period) + period) % period;
        iy = ((iy % period) + period) % period;
        std::uint32_t h = static_cast<std::uint32_t>(ix) * 374761393u + static_cast<std::uint32_t>(iy) * 668265263u + seed * 2246822519u;
        h = (h ^ (h >> 13)) * 1274126177u;
        h ^= h >> 16;
        // Keeps the low 24 bits and divides by 2^24, giving a lattice value in [0, 1).
        return (h & 0xFFFFFF) / static_cast<double>(0x1000000);
    };
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    // The cubic 3f² - 2f³ eases between lattice values with zero slope at the cells, so no creases
    // show. f 0.5 gives 0.5 and f 0.25 gives 0.15625.
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const double a = hash(x0, y0) + (hash(x0 + 1, y0) - hash(x0, y0)) * sx;
    const double b = hash(x0, y0 + 1) + (hash(x0 + 1, y0 + 1) - hash(x0, y0 + 1)) * sx;
    return a + (b - a) * sy;
}

}  // namespace qz730::art
