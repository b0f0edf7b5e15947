// The radar gauge: the indicator. A circular amber screen in a bezel shows the 71 cells as patches of a
// ground-fixed amber texture whose density follows each cell's level, with range lines under, between or
// over the two layers, lit by the pedestal lights and dimmed by five discs; a caution tape covers it while
// FSUIPC is not linked.
#include <algorithm>
#include <bit>
#include <cmath>

#include "qz730sys/host/panel_host.h"
#include "qz730sys/module/gauge_table.h"
#include "qz730sys/module/module_state.h"
#include "qz730sys/radar/radar.h"

namespace qz730 {

DisplayState RadarDisplay;

namespace {

constexpr const char* kReadPedestalLights = "(L:PED_LITE, bool)";
constexpr int kTokenPanelLights = 10;

constexpr double kPi = 3.1415927;
constexpr double kHalfCircleLatitudeMetres = 20003499.9999;
constexpr double kLongitudeUnitsPerDegree = 781875100000.0;
constexpr double kLatitudeMetresPerDegree = 111130.555555;
constexpr double kPatternScale = 60.278;
constexpr double kWrapStep = 350.0;

// Bitmaps.
constexpr std::uint32_t kBitmapBezel = 20496;          // 386 x 398, screen transparent
constexpr std::uint32_t kBitmapRangeLines = 21120;     // 21120..21125, six brightness levels
constexpr std::uint32_t kBitmapLightLow = 20784;       // dim amber, levels 1..4; mask 20785
constexpr std::uint32_t kBitmapLightHigh = 20800;      // dim amber, levels 5..8; mask 20801
constexpr std::uint32_t kBitmapHeavyLow = 20752;       // bright amber, levels 1..4; mask 20753
constexpr std::uint32_t kBitmapHeavyHigh = 20768;      // bright amber, levels 5..8; mask 20769
constexpr std::uint32_t kBitmapCompassRing = 20656;    // 386 x 398
constexpr std::uint32_t kBitmapDisc[5] = {20992, 21008, 21024, 21040, 21056};  // 256 x 256, darkest first
constexpr std::uint32_t kBitmapTape = 21232;           // 324 x 202
constexpr std::uint32_t kBitmapRangeLinesKnob = 21136; // 52 x 52
constexpr std::uint32_t kBitmapIntensityKnob = 21152;  // 52 x 52

constexpr int kRangeLinesImages = 6;
constexpr int kDiscCount = 5;
constexpr int kMaxBrightness = 6;

constexpr std::uint32_t kCellFlags = 0x87;
constexpr std::uint32_t kCellSecondFlags = 0x40000087;
constexpr panel::Point kTextureCentre{198, 198};
constexpr double kTextureScale = 0.225;

// Cells are 32 pixels apart in a row and rows 26 pixels apart, staggered by 16.
constexpr panel::Point CellPosition(int n) {
    const SampleGrid g = DecodeSample(n);
    return panel::Point{164 + 16 * g.lateral, 294 - 26 * (g.forward - 1) / 3};
}

constexpr std::array<int, kSampleCount> SortedSamples() {
    std::array<int, kSampleCount> out = SampleOrder;
    std::sort(out.begin(), out.end());
    return out;
}
constexpr std::array<int, kSampleCount> kCellsAscending = SortedSamples();

// ---- the pattern's place
//
// All 284 cell sprites ask for the pattern's place at every update, and all but the first see the same
// position as the one before. The place is a function of its inputs alone, so each one remembers its last
// inputs and answer (compared bit for bit) and works it out again only when they change.

constexpr std::uint64_t Bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// The cosine that scales an east-west step at a latitude (metres).
double LatitudeCosine(double latitude) {
    static std::uint64_t last = Bits(0.0);
    static double cosine = 1.0;  // cos(0)
    if (Bits(latitude) != last) {
        cosine = std::cos(latitude * kPi / kHalfCircleLatitudeMetres);
        last = Bits(latitude);
    }
    return cosine;
}

// The pattern's column 0..63 for the east-west travel at a range.
int PatternColumn(double east_west_travel, double range) {
    static std::uint64_t last_travel = Bits(0.0);
    static std::uint64_t last_range = Bits(0.0);  // no range: nothing remembered yet
    static int column = 0;
    if (Bits(east_west_travel) == last_travel && Bits(range) == last_range) return column;
    const double m = std::trunc(std::trunc(east_west_travel * 64 * kPatternScale) / range);
    const int c = std::isfinite(m) ? static_cast<int>(std::fmod(m, 64.0)) : 0;
    column = c < 0 ? c + 64 : c;
    last_travel = Bits(east_west_travel);
    last_range = Bits(range);
    return column;
}

// The pattern's row 0..255 at a latitude (metres) and range.
int PatternRow(double latitude, double range) {
    static std::uint64_t last_latitude = Bits(0.0);
    static std::uint64_t last_range = Bits(0.0);  // no range: nothing remembered yet
    static int row = 0;
    if (Bits(latitude) == last_latitude && Bits(range) == last_range) return row;
    const double c = std::trunc(latitude * 256 * kPatternScale / (kLatitudeMetresPerDegree * range));
    const int r = std::isfinite(c) ? static_cast<int>(std::fmod(c, 256.0)) : 0;
    row = r < 0 ? r + 256 : r;
    last_latitude = Bits(latitude);
    last_range = Bits(range);
    return row;
}

// The y source value of a cell sprite of a level at the pattern's row.
double CellY(int row, int level) {
    // (level - 1) % 4 truncates, so level 0 gives -1: below 2, as levels 1, 2, 5 and 6 are.
    const int base = (level - 1) % 4 < 2 ? -128 : 384;
    return (base - row) / 4.0;
}

// ---- cell levels

bool IsLightLayer(std::uint32_t bitmap) { return bitmap == kBitmapLightLow || bitmap == kBitmapLightHigh; }
bool IsSecondOfPair(std::uint32_t bitmap) { return bitmap == kBitmapLightHigh || bitmap == kBitmapHeavyHigh; }

// The cell's sample number is kept in the sprite's source slots.
int CellNumber(const panel::Element* element) {
    return reinterpret_cast<const panel::SpriteElement*>(element)->x_source;
}

// The level of the element's layer in its cell: units of the code on the light layer, tens on the heavy one.
int CellLevel(const panel::Element* element) {
    const int n = CellNumber(element);
    const int code = IsSampleNumber(n) ? Sampling.CellCode[n] : 0;
    return IsLightLayer(element->resource) ? code % 10 : code / 10;
}

// The aircraft's position as the cells of one update see it. Nothing moves the aircraft while the host
// runs a gauge's element callbacks, so all 284 cell sprites of an update see one position: the first cell
// callback after the pre-update service looks up latitude and longitude and moves the accumulators on (as
// every later call would, by nothing); the others take its column and row.
struct CellPlace {
    bool read = false;
    int column = 0;
    int row = 0;
};
CellPlace ThisUpdate;

const CellPlace& PlaceThisUpdate() {
    if (!ThisUpdate.read) {
        Refresh(kTokenLatitude);
        Refresh(kTokenLongitude);
        const double latitude = VarValue(kTokenLatitude);
        ThisUpdate.column = TextureColumn(RadarDisplay, latitude, VarValue(kTokenLongitude), Radar.RadarRange);
        ThisUpdate.row = PatternRow(latitude, Radar.RadarRange);
        ThisUpdate.read = true;
    }
    return ThisUpdate;
}

double CellScrollX(panel::Element* element) {
    return CellTextureX(PlaceThisUpdate().column, CellLevel(element));
}

double CellScrollY(panel::Element* element) {
    const int level = CellLevel(element);
    ShowElement(element, CellSpriteShown(Radar, Module.FsuipcLinked != 0, level, IsSecondOfPair(element->resource)));
    return CellY(PlaceThisUpdate().row, level);
}

// ---- range lines, lighting, tape, knobs

double RangeLinesCallback(panel::Element* element, RangeLinesPlace place, int image) {
    ShowElement(element, RangeLinesShown(Radar, Module.FsuipcLinked != 0) == place);
    return image;
}
double RangeLinesUnder(panel::Element* e) { return RangeLinesCallback(e, kRangeLinesUnder, RangeLinesUnderImage(Radar)); }
double RangeLinesMiddle(panel::Element* e) { return RangeLinesCallback(e, kRangeLinesMiddle, RangeLinesUnderImage(Radar)); }
double RangeLinesOver(panel::Element* e) { return RangeLinesCallback(e, kRangeLinesOver, RangeLinesOverImage(Radar)); }

// The compass ring lights with the pedestal and panel lights; disc I dims the screen for intensity I.
double ScreenLighting(panel::Element* element) {
    Refresh(kTokenPanelLights);
    const bool lit = CalcInteger(kReadPedestalLights) != 0 && VarValue(kTokenPanelLights) != 0;
    ShowElement(element, lit);
    const int shown = Module.FsuipcLinked != 0 && Radar.RadarIntensity >= 1 && Radar.RadarIntensity <= kDiscCount
                          ? Radar.RadarIntensity
                          : 0;
    panel::Element* disc = element->next ? element->next[0] : nullptr;
    for (int i = 1; i <= kDiscCount && disc != nullptr; ++i) {
        ShowElement(disc, i == shown);
        disc = disc->next ? disc->next[0] : nullptr;
    }
    return 0;
}

double UnserviceableFlag(panel::Element* element) {
    ShowElement(element, Module.FsuipcLinked == 0);
    return 0;
}

double RangeLinesKnob(panel::Element*) { return (Radar.RangeLinesIntensity - 3) * 40.0; }
double IntensityKnob(panel::Element*) { return (Radar.RadarIntensity - 3) * 40.0; }

// ---- elements, from the last drawn to the first (the host copies them for every instance)

panel::NeedleElement IntensityNeedle{{panel::ElementKind::Needle, nullptr, nullptr, kBitmapIntensityKnob, {74, 69}, 0x83, nullptr},
                                     {26, 26}, &IntensityKnob};
panel::NeedleElement RangeLinesNeedle{{panel::ElementKind::Needle, nullptr, nullptr, kBitmapRangeLinesKnob, {320, 69}, 0x83, nullptr},
                                      {26, 26}, &RangeLinesKnob};
// Both knob needles are children of the tape.
panel::Element* TapeNext[] = {&RangeLinesNeedle.head, &IntensityNeedle.head, nullptr};
panel::IconElement Tape{{panel::ElementKind::Icon, nullptr, TapeNext, kBitmapTape, {36, 96}, 0x40000003, nullptr}, 1, &UnserviceableFlag};
panel::Element* OverNext[] = {&Tape.head, nullptr};
panel::IconElement LinesOver{{panel::ElementKind::Icon, nullptr, OverNext, kBitmapRangeLines, {72, 60}, 7, nullptr},
                             kRangeLinesImages, &RangeLinesOver};

panel::Element* Disc5Next[] = {&LinesOver.head, nullptr};
panel::StaticImageElement Disc5{{panel::ElementKind::StaticImage, nullptr, Disc5Next, kBitmapDisc[4], {70, 70}, 0x40003007, nullptr}};
panel::Element* Disc4Next[] = {&Disc5.head, nullptr};
panel::StaticImageElement Disc4{{panel::ElementKind::StaticImage, nullptr, Disc4Next, kBitmapDisc[3], {70, 70}, 0x40003007, nullptr}};
panel::Element* Disc3Next[] = {&Disc4.head, nullptr};
panel::StaticImageElement Disc3{{panel::ElementKind::StaticImage, nullptr, Disc3Next, kBitmapDisc[2], {70, 70}, 0x40003007, nullptr}};
panel::Element* Disc2Next[] = {&Disc3.head, nullptr};
panel::StaticImageElement Disc2{{panel::ElementKind::StaticImage, nullptr, Disc2Next, kBitmapDisc[1], {70, 70}, 0x40003007, nullptr}};
panel::Element* Disc1Next[] = {&Disc2.head, nullptr};
panel::StaticImageElement Disc1{{panel::ElementKind::StaticImage, nullptr, Disc1Next, kBitmapDisc[0], {70, 70}, 0x40003007, nullptr}};

panel::Element* RingNext[] = {&Disc1.head, nullptr};
panel::IconElement Ring{{panel::ElementKind::Icon, nullptr, RingNext, kBitmapCompassRing, {0, 0}, 0x40004003, nullptr}, 1, &ScreenLighting};
panel::Element* BezelOverNext[] = {&Ring.head, nullptr};
panel::StaticImageElement BezelOver{{panel::ElementKind::StaticImage, nullptr, BezelOverNext, kBitmapBezel, {0, 0}, 3, nullptr}};

// One layer: two sprites a cell, the cells in ascending sample number, each sprite the only child of the one
// before and the last one's child the element after the layer.
constexpr int kLayerSprites = 2 * kSampleCount;
struct SpriteLayer {
    panel::SpriteElement sprite[kLayerSprites];
    panel::Element* next[kLayerSprites][2];
};

constexpr SpriteLayer MakeLayer(SpriteLayer* self, std::uint32_t low_bitmap, std::uint32_t high_bitmap, panel::Element* after) {
    SpriteLayer layer{};
    for (int i = 0; i < kLayerSprites; ++i) {
        const int n = kCellsAscending[i / 2];
        const bool second = (i % 2) != 0;
        panel::SpriteElement& s = layer.sprite[i];
        s.head.kind = panel::ElementKind::Sprite;
        s.head.next = self->next[i];
        s.head.resource = second ? high_bitmap : low_bitmap;
        s.head.position = CellPosition(n);
        s.head.image_flags = second ? kCellSecondFlags : kCellFlags;
        s.texture_centre = kTextureCentre;
        s.texture_scale_x = kTextureScale;
        s.texture_scale_y = kTextureScale;
        s.x_value = &CellScrollX;
        s.x_scale = 1.0;
        s.y_value = &CellScrollY;
        s.y_scale = 1.0;
        s.rotation_scale = 1.0;
        s.x_source = n;
        s.y_source = n;
        s.rotation_source = kTokenHeading;   // the pattern turns with the aircraft
        s.mask_resource = s.head.resource + 1;
        layer.next[i][0] = i + 1 < kLayerSprites ? &self->sprite[i + 1].head : after;
        layer.next[i][1] = nullptr;
    }
    return layer;
}

constinit SpriteLayer HeavyLayer = MakeLayer(&HeavyLayer, kBitmapHeavyLow, kBitmapHeavyHigh, &BezelOver.head);
panel::Element* MiddleNext[] = {&HeavyLayer.sprite[0].head, nullptr};
panel::IconElement LinesMiddle{{panel::ElementKind::Icon, nullptr, MiddleNext, kBitmapRangeLines, {72, 60}, 7, nullptr},
                               kRangeLinesImages, &RangeLinesMiddle};
constinit SpriteLayer LightLayer = MakeLayer(&LightLayer, kBitmapLightLow, kBitmapLightHigh, &LinesMiddle.head);
panel::Element* UnderNext[] = {&LightLayer.sprite[0].head, nullptr};
panel::IconElement LinesUnder{{panel::ElementKind::Icon, nullptr, UnderNext, kBitmapRangeLines, {72, 60}, 7, nullptr},
                              kRangeLinesImages, &RangeLinesUnder};
panel::Element* BezelNext[] = {&LinesUnder.head, nullptr};
panel::StaticImageElement Bezel{{panel::ElementKind::StaticImage, nullptr, BezelNext, kBitmapBezel, {0, 0}, 1, nullptr}};
panel::Element* RadarElements[] = {&Bezel.head, nullptr};

// ---- mouse

constexpr std::int32_t kCursorUpArrow = 1;
constexpr std::int32_t kCursorDownArrow = 2;

constexpr const char* kTooltipIntensity = "Weather Radar Intensity Control";
constexpr const char* kTooltipRangeLines = "Range Lines Intensity Control";
constexpr const char* kTooltipRadar = "Weather Radar";

template <int RadarState::*Setting, int Step>
std::int32_t BrightnessArea(const panel::Point*, std::uint32_t) {
    int& value = Radar.*Setting;
    value = std::clamp(value + Step, 0, kMaxBrightness);
    return 0;
}

constexpr panel::MouseArea Parent(panel::Point at, panel::Size size, const char* tooltip) {
    return panel::MouseArea{panel::MouseAreaKind::Parent, at, size, 0, 0, nullptr, tooltip, {}};
}
constexpr panel::MouseArea Click(panel::Point at, panel::Size size, std::int32_t cursor, panel::MouseHandler handler) {
    return panel::MouseArea{panel::MouseAreaKind::Child, at, size, cursor, panel::kMouseLeftSingle, handler, nullptr, {}};
}
constexpr panel::MouseArea kEndParent{panel::MouseAreaKind::EndParent, {}, {}, 0, 0, nullptr, nullptr, {}};
constexpr panel::MouseArea kEnd{};

panel::MouseArea RadarMouse[] = {
    Parent({0, 0}, {0, 0}, nullptr),
    Parent({48, 43}, {52, 52}, kTooltipIntensity),
    Click({0, 0}, {26, 52}, kCursorDownArrow, &BrightnessArea<&RadarState::RadarIntensity, -1>),
    Click({26, 0}, {26, 52}, kCursorUpArrow, &BrightnessArea<&RadarState::RadarIntensity, +1>),
    kEndParent,
    Parent({294, 43}, {52, 52}, kTooltipRangeLines),
    Click({0, 0}, {26, 52}, kCursorDownArrow, &BrightnessArea<&RadarState::RangeLinesIntensity, -1>),
    Click({26, 0}, {26, 56}, kCursorUpArrow, &BrightnessArea<&RadarState::RangeLinesIntensity, +1>),
    kEndParent,
    Parent({48, 76}, {300, 272}, kTooltipRadar),
    kEndParent,
    kEndParent,
    kEnd,
};

// ---- gauge callback

void RadarGaugeCallback(panel::GaugeHeader*, std::uint32_t service_id, std::uintptr_t) {
    if (service_id != panel::kServicePreUpdate) return;
    Radar.RadarOn = Radar.RangeSelector != kRangeOff ? 1 : 0;
    Radar.RadarRange = Radar.RangeSelector == kRange150 ? 150.0 : Radar.RangeSelector == kRange50 ? 50.0 : 20.0;
    ThisUpdate.read = false;
}

}  // namespace

RangeLinesPlace RangeLinesShown(const RadarState& radar, bool fsuipc_linked) {
    const int rl = radar.RangeLinesIntensity;
    const int i = radar.RadarIntensity;
    if (radar.RangeSelector <= 0 || rl <= 0 || !fsuipc_linked) return kRangeLinesHidden;
    if (rl < i - 2) return kRangeLinesUnder;
    if (rl < i) return kRangeLinesMiddle;
    return kRangeLinesOver;
}

int RangeLinesUnderImage(const RadarState& radar) {
    return std::min(5, std::max(0, radar.RangeLinesIntensity + 5 - radar.RadarIntensity));
}

int RangeLinesOverImage(const RadarState& radar) { return radar.RangeLinesIntensity - 1; }

bool CellSpriteShown(const RadarState& radar, bool fsuipc_linked, int level, bool second_of_pair) {
    if (radar.RangeSelector < kRange20 || radar.RadarIntensity == 0 || !fsuipc_linked) return false;
    return second_of_pair ? level > 4 : level >= 1 && level <= 4;
}

int TextureColumn(DisplayState& display, double latitude, double longitude, double range) {
    // The same position and range again, on the accumulators the last call left: the step is 0 and adds
    // nothing (unless the travel is a zero, whose sign it could change), so the column is the last one.
    static struct {
        std::uint64_t latitude = 0, longitude = 0, range = 0, travel = 0, last_longitude = 0;
        int column = 0;
        bool valid = false;
    } again;
    if (again.valid && Bits(latitude) == again.latitude && Bits(longitude) == again.longitude && Bits(range) == again.range &&
        Bits(display.EastWestTravel) == again.travel && Bits(display.LastLongitude) == again.last_longitude &&
        display.EastWestTravel != 0) {
        return again.column;
    }
    const double lon = longitude / kLongitudeUnitsPerDegree;
    // A position the host cannot give leaves the pattern where it was.
    if (std::isfinite(lon) && std::isfinite(latitude)) {
        if (display.EastWestTravel == 0 && display.LastLongitude == 0) {
            display.EastWestTravel = lon;
        } else {
            double d = lon - display.LastLongitude;
            if (d > kWrapStep) d -= 360;
            if (d < -kWrapStep) d += 360;
            display.EastWestTravel += LatitudeCosine(latitude) * d;
        }
        display.LastLongitude = lon;
    }
    const int column = PatternColumn(display.EastWestTravel, range);
    again = {Bits(latitude), Bits(longitude), Bits(range), Bits(display.EastWestTravel), Bits(display.LastLongitude), column, true};
    return column;
}

double CellTextureX(int column, int level) { return column + ((level - 1) % 2 == 0 ? -96 : 32); }

double CellTextureY(double latitude, double range, int level) { return CellY(PatternRow(latitude, range), level); }

panel::GaugeHeader RadarGauge = MakeGauge("radar", RadarElements, 386, RadarMouse, &RadarGaugeCallback);

}  // namespace qz730
