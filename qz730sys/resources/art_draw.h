// Drawing helpers of the artwork generator: colours, panel paint, engraved legends in a stroke font,
// keys and lamps, knobs, seven-segment LED glyphs and deterministic noise.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string_view>

namespace qz730::art {

struct Rgb {
    double r, g, b;
};

constexpr Rgb rgb(std::uint32_t hex) {
    return {((hex >> 16) & 0xFF) / 255.0, ((hex >> 8) & 0xFF) / 255.0, (hex & 0xFF) / 255.0};
}

// The cockpit's paint and light.
inline constexpr Rgb kPanelGrey = rgb(0x3C4248);
inline constexpr Rgb kPanelDark = rgb(0x23272B);
inline constexpr Rgb kLegendWhite = rgb(0xE6E6E0);
inline constexpr Rgb kLitLegend = rgb(0xFFE7A8);   // legends lit by the panel lights
inline constexpr Rgb kNearBlack = rgb(0x0C0C0C);   // dark but never see-through
inline constexpr Rgb kLedOn = rgb(0xFF5A1E);
inline constexpr Rgb kLedOff = rgb(0x2C0E08);

void set(cairo_t* cr, Rgb c, double alpha = 1.0);
void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r);

enum class Align { Left, Centre, Right };

// Engraved-legend stroke font: capitals, digits and / - . ° + # _ & ( ) , ' = < > : ; `height` is the cap height in pixels.
double text_width(std::string_view text, double height);
void text(cairo_t* cr, std::string_view text, double x, double y_top, double height, Align align, Rgb colour,
          double weight = 0.0);
// Several lines, centred on (cx, cy).
void text_block(cairo_t* cr, std::string_view lines, double cx, double cy, double height, Rgb colour, double weight = 0.0);
// A soft glow behind lit text.
void glow_text(cairo_t* cr, std::string_view lines, double cx, double cy, double height, Rgb colour);

// A painted panel plate with a bevel and four screws.
void panel_plate(cairo_t* cr, double x, double y, double w, double h, Rgb paint);
void screw(cairo_t* cr, double cx, double cy, double r);
// A square push key (dark or lit) with its legend lines ("HOLD", "WPT\nCHG").
void key(cairo_t* cr, double x, double y, double w, double h, std::string_view legend, bool lit, Rgb lit_colour);
// A round knob with a pointer at `angle_deg` (clockwise from straight up).
void knob(cairo_t* cr, double cx, double cy, double radius, double angle_deg, bool bar = false);
// A radial scale mark and label around a centre.
void scale_label(cairo_t* cr, double cx, double cy, double radius, double angle_deg, std::string_view label, double height,
                 Rgb colour);
void scale_tick(cairo_t* cr, double cx, double cy, double r0, double r1, double angle_deg, double width, Rgb colour);

// Seven-segment LED glyph in a cell: bits a b c d e f g = 0..6; unlit segments dimly visible.
void led_glyph(cairo_t* cr, double x, double y, double w, double h, unsigned segments);
unsigned led_segments(int glyph);  // the glyph numbers of the CDU strip: -1 blank, 0-9, 10 zero, 11 minus, 12 L, 13 R

// Deterministic value noise in [0, 1) that repeats every `period` pixels on both axes.
double tiled_noise(double x, double y, int period, std::uint32_t seed);

}  // namespace qz730::art
