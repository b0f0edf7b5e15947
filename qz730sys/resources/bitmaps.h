// The bitmap resources of the gauge modules: every id a gauge references, with its size, the number of
// consecutive ids it spans (the frames of an icon, or one), its bit depth and how it is transparent.
//
// The pictures themselves are drawn at build time by the artwork generator (art_main.cpp and its drawers)
// and installed beside each module as "<module dir>/<module>.res/<id>.png" (see docs/render.md).
#pragma once

#include <cstdint>
#include <string_view>

namespace qz730::resources {

enum class Transparency : std::uint8_t {
    Opaque,    // drawn as it is
    BlackKey,  // pure black (0, 0, 0) is see-through where the element asks for transparency
    Alpha,     // carries its own alpha channel
    Mask,      // a one-bit mask: white shows, black hides
};

struct Bitmap {
    std::string_view module;  // "qz730sys" or "lvarsound"
    std::uint32_t first_id;
    int frames;               // ids first_id .. first_id + frames - 1, each one frame
    int width;
    int height;
    int depth;                // bits per pixel
    Transparency transparency;
    std::string_view what;
};

using T = Transparency;

inline constexpr Bitmap kBitmaps[] = {
    // hsi
    {"qz730sys", 4720, 1, 236, 225, 24, T::Opaque, "HSI face with the MILES and GROUND SPEED labels"},
    {"qz730sys", 4736, 1, 197, 181, 24, T::BlackKey, "HSI index marks, lit"},
    {"qz730sys", 4744, 1, 160, 160, 24, T::BlackKey, "compass card"},
    {"qz730sys", 4752, 1, 160, 160, 24, T::BlackKey, "compass card, lit"},
    {"qz730sys", 4755, 1, 113, 160, 24, T::BlackKey, "course pointer with deviation dots"},
    {"qz730sys", 4759, 1, 256, 256, 24, T::BlackKey, "deviation bar texture"},
    {"qz730sys", 4761, 1, 25, 18, 24, T::BlackKey, "heading bug"},
    {"qz730sys", 4769, 1, 16, 16, 24, T::BlackKey, "glideslope pointer"},
    {"qz730sys", 4771, 1, 18, 134, 24, T::BlackKey, "GLIDE SLOPE flag"},
    {"qz730sys", 4772, 1, 63, 33, 24, T::BlackKey, "NAV flag"},
    {"qz730sys", 4773, 1, 44, 44, 24, T::BlackKey, "aircraft symbol"},
    {"qz730sys", 4784, 1, 236, 225, 24, T::BlackKey, "HSI face legends, lit"},
    {"qz730sys", 4800, 4, 24, 41, 24, T::BlackKey, "source annunciator: VOR 1, VOR 2, GPS, INS"},
    {"qz730sys", 4816, 1, 24, 12, 24, T::BlackKey, "TO/FROM pointer"},
    // gpws
    {"qz730sys", 6144, 1, 96, 46, 8, T::Opaque, "GPWS light, dark"},
    {"qz730sys", 6160, 1, 96, 46, 8, T::BlackKey, "GPWS light, lit"},
    // radar_controls, and the rotary knob the wiper switch shares (its sixth position)
    {"qz730sys", 20480, 1, 300, 138, 24, T::Opaque, "radar control panel with legends"},
    {"qz730sys", 20512, 6, 63, 63, 24, T::BlackKey, "rotary selector knob in six positions"},
    {"qz730sys", 20528, 1, 52, 64, 24, T::BlackKey, "antenna tilt pointer"},
    {"qz730sys", 20544, 1, 34, 34, 24, T::BlackKey, "gain pointer"},
    // radar
    {"qz730sys", 20496, 1, 386, 398, 24, T::BlackKey, "radar bezel with its black screen"},
    {"qz730sys", 20656, 1, 386, 398, 24, T::BlackKey, "radar compass ring, lit"},
    {"qz730sys", 20752, 1, 256, 256, 4, T::BlackKey, "heavy returns, levels 1 to 4, bright amber"},
    {"qz730sys", 20753, 1, 68, 42, 1, T::Mask, "radar cell shape"},
    {"qz730sys", 20768, 1, 256, 256, 4, T::BlackKey, "heavy returns, levels 5 to 8, bright amber"},
    {"qz730sys", 20769, 1, 68, 42, 1, T::Mask, "radar cell shape"},
    {"qz730sys", 20784, 1, 256, 256, 4, T::BlackKey, "light returns, levels 1 to 4, dim amber"},
    {"qz730sys", 20785, 1, 68, 42, 1, T::Mask, "radar cell shape"},
    {"qz730sys", 20800, 1, 256, 256, 4, T::BlackKey, "light returns, levels 5 to 8, dim amber"},
    {"qz730sys", 20801, 1, 68, 42, 1, T::Mask, "radar cell shape"},
    {"qz730sys", 20992, 1, 256, 256, 16, T::Alpha, "intensity disc, alpha 12/15"},
    {"qz730sys", 21008, 1, 256, 256, 16, T::Alpha, "intensity disc, alpha 10/15"},
    {"qz730sys", 21024, 1, 256, 256, 16, T::Alpha, "intensity disc, alpha 9/15"},
    {"qz730sys", 21040, 1, 256, 256, 16, T::Alpha, "intensity disc, alpha 6/15"},
    {"qz730sys", 21056, 1, 256, 256, 16, T::Alpha, "intensity disc, alpha 3/15"},
    {"qz730sys", 21120, 6, 252, 272, 24, T::BlackKey, "range lines in six brightness levels"},
    {"qz730sys", 21136, 1, 52, 52, 24, T::BlackKey, "range lines knob pointer"},
    {"qz730sys", 21152, 1, 52, 52, 24, T::BlackKey, "intensity knob pointer"},
    {"qz730sys", 21232, 1, 324, 202, 24, T::BlackKey, "caution tape: unserviceable"},
    // ins
    {"qz730sys", 24064, 1, 368, 400, 24, T::Opaque, "CDU face: display window, keys and legends"},
    {"qz730sys", 24080, 1, 300, 34, 24, T::BlackKey, "LED digit strip: blank, 0-9, 0, minus, L, R"},
    {"qz730sys", 24081, 1, 20, 34, 1, T::Mask, "LED digit window"},
    {"qz730sys", 24096, 4, 12, 40, 24, T::BlackKey, "N/S lamp: dark, N, S, both"},
    {"qz730sys", 24112, 4, 12, 40, 24, T::BlackKey, "E/W lamp: dark, E, W, both"},
    {"qz730sys", 24144, 8, 132, 122, 24, T::BlackKey, "data selector knob in its eight positions"},
    {"qz730sys", 24160, 1, 6, 6, 24, T::BlackKey, "LED degree mark"},
    {"qz730sys", 24176, 1, 6, 6, 24, T::BlackKey, "LED decimal point"},
    {"qz730sys", 24192, 1, 200, 22, 24, T::BlackKey, "waypoint thumbwheel 0-9"},
    {"qz730sys", 24193, 1, 20, 22, 1, T::Mask, "thumbwheel window"},
    {"qz730sys", 24576, 1, 68, 48, 24, T::BlackKey, "INSERT key, lit"},
    {"qz730sys", 24592, 1, 46, 48, 24, T::BlackKey, "WPT CHG key, lit"},
    {"qz730sys", 24608, 1, 46, 48, 24, T::BlackKey, "ALERT lamp, lit"},
    {"qz730sys", 24624, 1, 46, 48, 24, T::BlackKey, "BAT lamp, lit"},
    {"qz730sys", 24640, 2, 80, 55, 24, T::BlackKey, "AUTO/MAN switch: MAN, AUTO"},
    {"qz730sys", 24656, 1, 46, 48, 24, T::BlackKey, "WARN lamp, lit"},
    {"qz730sys", 24672, 1, 46, 48, 24, T::BlackKey, "HOLD key, lit"},
    {"qz730sys", 24688, 1, 46, 48, 24, T::BlackKey, "REMOTE key, lit"},
    {"qz730sys", 24704, 1, 200, 22, 24, T::BlackKey, "waypoint thumbwheel 0-9, lit"},
    {"qz730sys", 24705, 1, 20, 22, 1, T::Mask, "lit thumbwheel window"},
    // msu
    {"qz730sys", 26624, 1, 318, 91, 24, T::Opaque, "mode selector panel"},
    {"qz730sys", 26880, 1, 318, 91, 24, T::BlackKey, "mode selector legends, lit"},
    {"qz730sys", 27136, 5, 128, 88, 24, T::BlackKey, "mode selector switch: OFF, STBY, ALIGN, NAV, ATT"},
    {"qz730sys", 27392, 1, 40, 39, 24, T::BlackKey, "READY NAV lamp, lit"},
    // wiper, wiperswitch
    {"qz730sys", 28672, 1, 1024, 700, 1, T::BlackKey, "windshield carrier (see-through)"},
    {"qz730sys", 28688, 1, 415, 130, 24, T::BlackKey, "left wiper arm"},
    {"qz730sys", 28704, 1, 634, 65, 24, T::BlackKey, "left wiper blade"},
    {"qz730sys", 28720, 1, 415, 130, 24, T::BlackKey, "right wiper arm"},
    {"qz730sys", 28736, 1, 634, 65, 24, T::BlackKey, "right wiper blade"},
    {"qz730sys", 28752, 1, 155, 113, 24, T::Opaque, "wiper switch face: PARK, OFF, 1/4, 1/2, 3/4, FULL"},
    // lvarsound
    {"lvarsound", 256, 1, 10, 10, 8, T::BlackKey, "sound gauge marker"},
};

// The entry holding an id of a module, or null.
constexpr const Bitmap* find_bitmap(std::string_view module, std::uint32_t id) {
    for (const Bitmap& b : kBitmaps) {
        if (b.module == module && id >= b.first_id && id < b.first_id + static_cast<std::uint32_t>(b.frames)) return &b;
    }
    return nullptr;
}

constexpr int bitmap_count(std::string_view module) {
    int n = 0;
    for (const Bitmap& b : kBitmaps) {
        if (b.module == module) n += b.frames;
    }
    return n;
}

static_assert(bitmap_count("qz730sys") == 100);
static_assert(bitmap_count("lvarsound") == 1);

}  // namespace qz730::resources
