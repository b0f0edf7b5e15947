/*
 * Reads the radar's cell levels back from the sprites the gauge last drew, and lays them out as
 * text. radar_codes keeps sprite elements whose x_source lies in the sample range and whose bitmap
 * is one of the four cell bitmaps. It gives each such sample an entry and adds the level of each
 * drawn one: units for the light layer, tens for the heavy. radar_grid calls radar_codes, turns
 * each sample number into a forward row and lateral place with decode, and prints one row per
 * forward distance.
 */
#include "sim/weather/radar_view.h"

#include <cstdio>

namespace sim {

namespace {

// The cell sprites' bitmaps: light layer 20784 (levels 1..4) and 20800 (5..8); heavy 20752 and 20768.
constexpr std::uint32_t kLightLow = 20784;
constexpr std::uint32_t kLightHigh = 20800;
constexpr std::uint32_t kHeavyLow = 20752;
constexpr std::uint32_t kHeavyHigh = 20768;

constexpr int kFirstSample = 27;
constexpr int kLastSample = 304;

struct Grid {
    int forward = 0;
    int lateral = 0;
};

// Splits n into r = n / 10 and c = n % 10, then shifts by the parity of (r % 10) + c: n = 27 gives
// r 2, c 7, odd, so row 1, place -3; n = 304 gives r 30, c 4, even, so row 28, place 4.
Grid decode(int n) {
    const int r = n / 10;
    const int c = n % 10;
    const bool odd = ((r % 10) + c) % 2 != 0;
    return {odd ? r - 1 : r - 2, odd ? c - 10 : c};
}

// The level a drawn sprite shows: its texture x offset picks the left (levels 1, 3, 5, 7) or right column of
// the pattern, its y offset the upper (1, 2, 5, 6) or lower row.
int drawn_level(const ElementState& s, bool high) {
    const int right = s.value >= 0 ? 1 : 0;
    const int lower = s.value3 >= 0 ? 2 : 0;
    return (high ? 5 : 1) + lower + right;
}

}  // namespace

std::map<int, int> radar_codes(const GaugeInstance& radar) {
    std::map<int, int> codes;
    for (const ElementState& s : radar.elements) {
        if (s.element == nullptr || s.element->kind != panel::ElementKind::Sprite) continue;
        const auto* sprite = reinterpret_cast<const panel::SpriteElement*>(s.element);
        const int n = sprite->x_source;
        if (n < kFirstSample || n > kLastSample) continue;
        const std::uint32_t bitmap = s.element->resource;
        const bool light = bitmap == kLightLow || bitmap == kLightHigh;
        const bool heavy = bitmap == kHeavyLow || bitmap == kHeavyHigh;
        if (!light && !heavy) continue;
        // The entry is made before the drawn test, so a cell with nothing drawn still appears, at
        // 0.
        int& code = codes[n];
        if (!s.drawn) continue;
        const int level = drawn_level(s, bitmap == kLightHigh || bitmap == kHeavyHigh);
        code += light ? level : level * 10;
    }
    return codes;
}

std::string radar_grid(const GaugeInstance& radar) {
    const std::map<int, int> codes = radar_codes(radar);
    // Rows W = 28, 25 ... 1 from far to near; lateral places -8..8.
    std::string out = "      -8 -7 -6 -5 -4 -3 -2 -1  0  1  2  3  4  5  6  7  8\n";
    for (int w = 28; w >= 1; w -= 3) {
        char row[96];
        std::snprintf(row, sizeof row, "W%-4d", w);
        std::string line = row;
        for (int x = -8; x <= 8; ++x) {
            std::string cell = "   ";
            for (const auto& [n, code] : codes) {
                const Grid g = decode(n);
                if (g.forward != w || g.lateral != x) continue;
                char text[8];
                if (code == 0) std::snprintf(text, sizeof text, "  .");
                else std::snprintf(text, sizeof text, "%3d", code);
                cell = text;
            }
            line += cell;
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + "\n";
    }
    return out;
}

}  // namespace sim
