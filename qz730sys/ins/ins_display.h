// What the CDU shows: the glyphs of its two LED readouts, the hemisphere lamps, the FROM and TO digits,
// and which lamps, marks and points are lit. Everything follows the INS state at every frame.
#pragma once

#include "qz730sys/ins/ins_state.h"

namespace qz730 {

// Glyphs of the digit strip: -1 blank, 0..9 the digit, 10 zero, 11 minus, 12 L, 13 R.
inline constexpr int kGlyphBlank = -1;
inline constexpr int kGlyphMinus = 11;
inline constexpr int kGlyphLeft = 12;
inline constexpr int kGlyphRight = 13;
inline constexpr int kGlyphTest = 8;

// Hemisphere lamp frames: 0 dark, 1 N (or E), 2 S (or W), 3 both.
inline constexpr int kLampDark = 0;
inline constexpr int kLampNorthEast = 1;
inline constexpr int kLampSouthWest = 2;
inline constexpr int kLampBoth = 3;

inline constexpr int kLeftDigits = 5;
inline constexpr int kRightDigits = 6;

// Digit i (0 = L1) of the left display, and of the right display (0 = R1). The host wind speed in knots is
// what the WIND readout shows. Every digit is a valid glyph whatever the state holds.
int LeftDigit(const InsState& ins, int i);
int RightDigit(const InsState& ins, int i, double wind_speed);
int NorthSouthLamp(const InsState& ins);
int EastWestLamp(const InsState& ins);
// The leg digits; they blink with the host tick (shown in the second half of every 8 ticks).
int FromDigit(const InsState& ins, double tick);
int ToDigit(const InsState& ins, double tick);

// The position a readout shows in POS or WPT (and on the side not being keyed during an entry).
Position DisplayedPosition(const InsState& ins);

// Step of every frame before the lamps: a finished entry or a leg change leaves the display on the selector.
void CduFrameStep(InsState& ins, double tick);

// Which parts of the CDU are lit this frame.
struct CduLamps {
    bool digits = false;         // L1-L5, N/S, R1-R6, E/W, FROM, TO
    bool degree_marks = false;   // M3, M4
    bool mark1 = false;
    bool mark2 = false;
    bool point1 = false;
    bool point2 = false;
    bool point3 = false;
    bool insert = false;
    bool wpt_chg = false;
    bool alert = false;
    bool battery = false;
    bool warning = false;
    bool hold = false;
    bool remote = false;
};
CduLamps CduLampStates(const InsState& ins, double power_input, double tick);

}  // namespace qz730
