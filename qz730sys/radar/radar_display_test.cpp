// The indicator's rules (range lines, cell sprites, the ground-fixed pattern) and the controls' limits.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "qz730sys/radar/radar.h"
#include "qz730sys/radar/radar_controls.h"

namespace qz730 {
namespace {

constexpr double kLongitudeUnitsPerDegree = 781875100000.0;
constexpr double kLatitudeMetresPerDegree = 111130.555555;

TEST(RadarDisplay, RangeLinesShowOnceUnderBetweenOrOverTheLayers) {
    struct Case {
        int selector, intensity, lines;
        bool linked;
        RangeLinesPlace place;
        int image;   // of the icon that shows (under and middle share theirs)
    };
    const Case cases[] = {
        {kRange20, 6, 2, true, kRangeLinesUnder, 1},
        {kRange20, 4, 3, true, kRangeLinesMiddle, 4},
        {kRange20, 4, 4, true, kRangeLinesOver, 3},
        {kRange20, 0, 3, true, kRangeLinesOver, 2},      // intensity 0: over, image RL - 1
        {kRangeStandby, 4, 6, true, kRangeLinesOver, 5}, // STBY shows range lines
        {kRange150, 6, 1, true, kRangeLinesUnder, 0},
        {kRange150, 6, 4, true, kRangeLinesMiddle, 3},
        {kRangeOff, 4, 4, true, kRangeLinesHidden, 0},
        {kRange20, 4, 0, true, kRangeLinesHidden, 0},
        {kRange20, 4, 4, false, kRangeLinesHidden, 0},
    };
    for (const Case& c : cases) {
        RadarState radar;
        radar.RangeSelector = c.selector;
        radar.RadarIntensity = c.intensity;
        radar.RangeLinesIntensity = c.lines;
        EXPECT_EQ(RangeLinesShown(radar, c.linked), c.place) << c.selector << " " << c.intensity << " " << c.lines;
        if (c.place == kRangeLinesOver) {
            EXPECT_EQ(RangeLinesOverImage(radar), c.image);
        } else if (c.place != kRangeLinesHidden) {
            EXPECT_EQ(RangeLinesUnderImage(radar), c.image);
        }
    }
}

TEST(RadarDisplay, CellSpritesShowTheirLevelsOnlyWithARangeIntensityAndFsuipc) {
    RadarState radar;
    radar.RangeSelector = kRange50;
    // Code 25: heavy level 2 on the first sprite, light level 5 on the second.
    const int code = 25;
    EXPECT_TRUE(CellSpriteShown(radar, true, code / 10, false));
    EXPECT_FALSE(CellSpriteShown(radar, true, code / 10, true));
    EXPECT_FALSE(CellSpriteShown(radar, true, code % 10, false));
    EXPECT_TRUE(CellSpriteShown(radar, true, code % 10, true));
    EXPECT_FALSE(CellSpriteShown(radar, true, 0, false));
    EXPECT_FALSE(CellSpriteShown(radar, true, 0, true));
    EXPECT_TRUE(CellSpriteShown(radar, true, 4, false));
    EXPECT_TRUE(CellSpriteShown(radar, true, 6, true));
    EXPECT_FALSE(CellSpriteShown(radar, false, 3, false));
    radar.RangeSelector = kRangeStandby;   // STBY samples but shows no cell
    EXPECT_FALSE(CellSpriteShown(radar, true, 3, false));
    radar.RangeSelector = kRange20;
    radar.RadarIntensity = 0;
    EXPECT_FALSE(CellSpriteShown(radar, true, 3, false));
}

TEST(RadarDisplay, TheLevelPicksTheQuadrantOfThePattern) {
    // Levels 1, 3, 5, 7 (and 0) take the left column, 2, 4, 6, 8 the right; 1, 2, 5, 6 (and 0) the upper row.
    const int column = 10;
    struct Case {
        int level;
        double x;
        bool upper;
    };
    for (const Case& c : {Case{0, 42, true}, Case{1, -86, true}, Case{2, 42, true}, Case{3, -86, false}, Case{4, 42, false},
                          Case{5, -86, true}, Case{6, 42, true}}) {
        EXPECT_EQ(CellTextureX(column, c.level), c.x) << c.level;
        EXPECT_EQ(CellTextureY(0.0, 20.0, c.level), c.upper ? -32.0 : 96.0) << c.level;
    }
}

TEST(RadarDisplay, ThePatternStaysFixedToTheGroundAcrossTheDateLine) {
    DisplayState d;
    const double lat = 60.0 * kLatitudeMetresPerDegree;
    // The first longitude seen starts the travel as it is.
    TextureColumn(d, lat, 179.99 * kLongitudeUnitsPerDegree, 20.0);
    EXPECT_DOUBLE_EQ(d.EastWestTravel, 179.99);
    // Across the date line: about +0.02 x cos(latitude), not -359.98.
    TextureColumn(d, lat, -179.99 * kLongitudeUnitsPerDegree, 20.0);
    EXPECT_NEAR(d.EastWestTravel, 179.99 + 0.02 * std::cos(60.0 * 3.1415927 / 180), 1e-6);
    EXPECT_DOUBLE_EQ(d.LastLongitude, -179.99);
    // And back west.
    TextureColumn(d, lat, 179.99 * kLongitudeUnitsPerDegree, 20.0);
    EXPECT_NEAR(d.EastWestTravel, 179.99, 1e-6);

    // Column: travel x 64 x 60.278 / range, modulo 64; the same call again sees no change.
    DisplayState e;
    const int first = TextureColumn(e, 0.0, 1.0 * kLongitudeUnitsPerDegree, 50.0);
    EXPECT_EQ(first, static_cast<int>(std::trunc(std::trunc(1.0 * 64 * 60.278) / 50.0)) % 64);
    EXPECT_EQ(TextureColumn(e, 0.0, 1.0 * kLongitudeUnitsPerDegree, 50.0), first);
    // Westward travel wraps into 0..63.
    DisplayState w;
    EXPECT_GE(TextureColumn(w, 0.0, -1.0 * kLongitudeUnitsPerDegree, 50.0), 0);
    // One pattern row north moves the y offset by a quarter pixel per row; it wraps every 256 rows.
    const double row = kLatitudeMetresPerDegree * 20.0 / (256 * 60.278);
    EXPECT_DOUBLE_EQ(CellTextureY(10.5 * row, 20.0, 1), (-128 - 10) / 4.0);
    EXPECT_DOUBLE_EQ(CellTextureY(-0.5 * row, 20.0, 1), -128 / 4.0);
    EXPECT_DOUBLE_EQ(CellTextureY(-1.5 * row, 20.0, 1), (-128 - 255) / 4.0);
    // A position the host cannot give leaves the pattern where it was.
    const double before = e.EastWestTravel;
    TextureColumn(e, 0.0, std::nan(""), 50.0);
    EXPECT_EQ(e.EastWestTravel, before);
    EXPECT_EQ(CellTextureY(std::nan(""), 20.0, 1), -32.0);
}

// The pattern's place follows every change of its inputs and of the accumulators it is given, however the
// calls repeat: two indicators' states taking turns, the same position again, a state changed between calls,
// a new range, a position the host cannot give, and a travel of zero of either sign.
TEST(RadarDisplay, ThePatternPlaceFollowsEveryChangeOfItsInputs) {
    // The place worked out in full each time, the indicator's rules written out once more.
    const auto expected_column = [](DisplayState& d, double lat, double lon_units, double range) {
        const double lon = lon_units / kLongitudeUnitsPerDegree;
        if (std::isfinite(lon) && std::isfinite(lat)) {
            if (d.EastWestTravel == 0 && d.LastLongitude == 0) {
                d.EastWestTravel = lon;
            } else {
                double step = lon - d.LastLongitude;
                if (step > 350) step -= 360;
                if (step < -350) step += 360;
                d.EastWestTravel += std::cos(lat * 3.1415927 / 20003499.9999) * step;
            }
            d.LastLongitude = lon;
        }
        const double m = std::trunc(std::trunc(d.EastWestTravel * 64 * 60.278) / range);
        if (!std::isfinite(m)) return 0;
        const int c = static_cast<int>(std::fmod(m, 64.0));
        return c < 0 ? c + 64 : c;
    };
    const auto expected_y = [](double lat, double range, int level) {
        const double c = std::trunc(lat * 256 * 60.278 / (kLatitudeMetresPerDegree * range));
        int row = std::isfinite(c) ? static_cast<int>(std::fmod(c, 256.0)) : 0;
        if (row < 0) row += 256;
        return (((level - 1) % 4 < 2 ? -128 : 384) - row) / 4.0;
    };
    struct Call {
        int state;  // which of the two indicators
        double lat_deg, lon_deg, range;
    };
    const double nan = std::nan("");
    const std::vector<Call> calls{
        {0, 47.4, -122.3, 20}, {0, 47.4, -122.3, 20}, {1, 47.4, -122.3, 20}, {1, 47.4, -122.29, 20}, {1, 47.4, -122.29, 20},
        {0, 47.4, -122.3, 20},
        {0, 47.41, -122.3, 50}, {0, 47.41, -122.3, 50}, {0, 47.41, -122.3, 150}, {0, 47.41, nan, 150}, {0, nan, -122.2, 150},
        {0, 47.41, -122.2, 150}, {1, 0.0, 0.0, 20}, {1, 0.0, 0.0, 20}, {1, -0.0, -0.0, 20}, {1, 0.0, 1e-9, 0},
        {0, 47.41, -122.2, 150}, {1, 89.99, 179.99, 20}, {1, 89.99, -179.99, 20}, {1, 89.99, -179.99, 20},
    };
    DisplayState got[2], want[2];
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const Call& c = calls[i];
        const double lat = c.lat_deg * kLatitudeMetresPerDegree;
        const double lon = c.lon_deg * kLongitudeUnitsPerDegree;
        if (i == 4) got[1].EastWestTravel = want[1].EastWestTravel = 1.0;  // the state moved between the same calls
        EXPECT_EQ(TextureColumn(got[c.state], lat, lon, c.range), expected_column(want[c.state], lat, lon, c.range)) << i;
        EXPECT_EQ(got[c.state].EastWestTravel, want[c.state].EastWestTravel) << i;
        EXPECT_EQ(std::signbit(got[c.state].EastWestTravel), std::signbit(want[c.state].EastWestTravel)) << i;
        EXPECT_EQ(got[c.state].LastLongitude, want[c.state].LastLongitude) << i;
        for (int level : {1, 3}) EXPECT_EQ(CellTextureY(lat, c.range, level), expected_y(lat, c.range, level)) << i << " level " << level;
    }
}

TEST(RadarControls, KnobsStopAtTheirLimitsAndTheTiltClicksAtItsDetent) {
    RadarState radar;
    EXPECT_EQ(radar.RangeSelector, kRangeOff);
    EXPECT_EQ(radar.RadarGain, 3);
    EXPECT_EQ(radar.AntennaTilt, 0);
    // Holding tilt up from -2: -1, 0 (click), 1 ... 15, then no further clicks.
    radar.AntennaTilt = -2;
    std::vector<int> clicks;
    for (int i = 0; i < 25; ++i) {
        if (TiltClick(radar, +1)) clicks.push_back(radar.AntennaTilt);
    }
    EXPECT_EQ(radar.AntennaTilt, 15);
    EXPECT_EQ(clicks, std::vector<int>{0});
    for (int i = 0; i < 40; ++i) TiltClick(radar, -1);
    EXPECT_EQ(radar.AntennaTilt, -15);
    EXPECT_TRUE(TiltReset(radar));
    EXPECT_EQ(radar.AntennaTilt, 0);
    EXPECT_FALSE(TiltReset(radar)) << "reset at 0 does nothing";
    // Gain 1..4.
    for (int i = 0; i < 5; ++i) GainClick(radar, -1);
    EXPECT_EQ(radar.RadarGain, 1);
    for (int i = 0; i < 5; ++i) GainClick(radar, +1);
    EXPECT_EQ(radar.RadarGain, 4);
    // The selector clicks even into the position it stands in.
    EXPECT_TRUE(RangeSelectorClick(radar, kRangeStandby));
    EXPECT_TRUE(RangeSelectorClick(radar, kRangeStandby));
    EXPECT_EQ(radar.RangeSelector, kRangeStandby);
    EXPECT_FALSE(RangeSelectorClick(radar, 5));
    EXPECT_EQ(radar.RangeSelector, kRangeStandby);
}

}  // namespace
}  // namespace qz730
