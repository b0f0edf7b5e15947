// The radar_controls gauge: the radar's control panel with its five-position range selector, the gain knob
// and the antenna-tilt knob. The radar gauge and the sampling pick the new settings up at their next run.
#include "qz730sys/radar/radar_controls.h"

#include "qz730sys/host/panel_host.h"
#include "qz730sys/module/gauge_table.h"
#include "qz730sys/module/module_state.h"
#include "qz730sys/radar/radar.h"
#include "qz730sys/sound/sounds.h"

namespace qz730 {

namespace {

// RadarGain is kept within 1..4 by GainClick; a fresh RadarState starts at 3.
constexpr int kMinGain = 1;
constexpr int kMaxGain = 4;
// AntennaTilt runs from -15 to +15 in whole steps, with its detent at 0.
constexpr int kMaxTilt = 15;

// Bitmaps.
constexpr std::uint32_t kBitmapPanel = 20480;      // 300 x 138, with legends
// The selector icon has five frames, and SelectorKnob's RangeSelector value (0..4) picks the frame
// for the current position.
constexpr std::uint32_t kBitmapSelector = 20512;   // 20512..20516, 63 x 63, one frame a position
constexpr std::uint32_t kBitmapGain = 20544;       // 34 x 34
constexpr std::uint32_t kBitmapTilt = 20528;       // 52 x 64

constexpr std::int32_t kCursorUpArrow = 1;
constexpr std::int32_t kCursorDownArrow = 2;
constexpr std::int32_t kCursorHand = 5;
// Single click plus repeat, so holding the button down on a tilt area keeps calling its handler,
// one step each time.
constexpr std::uint32_t kHeldFlags = panel::kMouseLeftSingle | panel::kMouseRepeat;

constexpr const char* kTooltipRange = "Weather Radar Range Control";
constexpr const char* kTooltipGain = "Weather Radar Gain Control";
constexpr const char* kTooltipTilt = "Weather Radar Anterior Tilt Control";

// Click sounds play only while the simulation is live; the setting changes either way.
void Click(SoundId sound) {
    if (Simulation.SimLive != 0) sound_play(Sounds[sound], 0);
}

// ---- elements (the host copies them for every instance)

double SelectorKnob(panel::Element*) { return Radar.RangeSelector; }
// Centres the gain needle on the 1..4 span: gain 1 gives -45 and gain 4 gives +45.
double GainKnob(panel::Element*) { return (Radar.RadarGain - 2.5) * 30; }
// Six per step with the sign flipped: tilt +15 turns the needle to -90 and -15 to +90.
double TiltKnob(panel::Element*) { return Radar.AntennaTilt * -6.0; }

// Each element's next array names the element drawn after it, so the chain runs panel, selector,
// gain, tilt, and the null entry ends it.
panel::NeedleElement Tilt{{panel::ElementKind::Needle, nullptr, nullptr, kBitmapTilt, {236, 72}, 0x83, nullptr}, {24, 24}, &TiltKnob};
panel::Element* GainNext[] = {&Tilt.head, nullptr};
panel::NeedleElement Gain{{panel::ElementKind::Needle, nullptr, GainNext, kBitmapGain, {141, 71}, 0x83, nullptr}, {17, 17}, &GainKnob};
panel::Element* SelectorNext[] = {&Gain.head, nullptr};
panel::IconElement Selector{{panel::ElementKind::Icon, nullptr, SelectorNext, kBitmapSelector, {33, 49}, 3, nullptr}, 5, &SelectorKnob};
panel::Element* PanelNext[] = {&Selector.head, nullptr};
panel::StaticImageElement ControlsPanel{{panel::ElementKind::StaticImage, nullptr, PanelNext, kBitmapPanel, {0, 0}, 1, nullptr}};
panel::Element* ControlsElements[] = {&ControlsPanel.head, nullptr};

// ---- mouse

template <int Position>
std::int32_t SelectorArea(const panel::Point*, std::uint32_t) {
    // Position is fixed per area at compile time; the sound follows RangeSelectorClick's answer.
    if (RangeSelectorClick(Radar, Position)) Click(kSoundClick2);
    return 0;
}

template <int Step>
std::int32_t GainArea(const panel::Point*, std::uint32_t) {
    // Gain steps never play a sound.
    GainClick(Radar, Step);
    return 0;
}

template <int Step>
std::int32_t TiltArea(const panel::Point*, std::uint32_t) {
    // Sounds only when the step lands the tilt on 0, so holding the knob through the range clicks
    // once.
    if (TiltClick(Radar, Step)) Click(kSoundClick1);
    return 0;
}

std::int32_t TiltResetArea(const panel::Point*, std::uint32_t) {
    if (TiltReset(Radar)) Click(kSoundClick1);
    return 0;
}

// A Parent entry opens a group carrying the tooltip; the Area entries after it, up to kEndParent,
// are placed inside it.
constexpr panel::MouseArea Parent(panel::Point at, panel::Size size, const char* tooltip) {
    return panel::MouseArea{panel::MouseAreaKind::Parent, at, size, 0, 0, nullptr, tooltip, {}};
}
constexpr panel::MouseArea Area(panel::Point at, panel::Size size, std::int32_t cursor, std::uint32_t flags,
                                panel::MouseHandler handler) {
    return panel::MouseArea{panel::MouseAreaKind::Child, at, size, cursor, flags, handler, nullptr, {}};
}
constexpr panel::MouseArea kEndParent{panel::MouseAreaKind::EndParent, {}, {}, 0, 0, nullptr, nullptr, {}};
constexpr panel::MouseArea kEnd{};

// The zero-size outer parent encloses three groups and is closed by the last kEndParent, with kEnd
// ending the table. Range areas go OFF, STBY, 20 up the left side, then 50 and 150 across the top.
// The gain knob's left half steps down and its right half up. On the tilt knob, the left half
// steps up, the centre strip resets, and the right half steps down.
panel::MouseArea ControlsMouse[] = {
    Parent({0, 0}, {0, 0}, nullptr),
    Parent({5, 22}, {104, 104}, kTooltipRange),
    Area({0, 69}, {35, 35}, kCursorHand, panel::kMouseLeftSingle, &SelectorArea<kRangeOff>),
    Area({0, 35}, {35, 34}, kCursorHand, panel::kMouseLeftSingle, &SelectorArea<kRangeStandby>),
    Area({0, 0}, {35, 35}, kCursorHand, panel::kMouseLeftSingle, &SelectorArea<kRange20>),
    Area({35, 0}, {34, 35}, kCursorHand, panel::kMouseLeftSingle, &SelectorArea<kRange50>),
    Area({69, 0}, {35, 35}, kCursorHand, panel::kMouseLeftSingle, &SelectorArea<kRange150>),
    kEndParent,
    Parent({121, 43}, {44, 44}, kTooltipGain),
    Area({0, 0}, {22, 44}, kCursorDownArrow, panel::kMouseLeftSingle, &GainArea<-1>),
    Area({22, 0}, {22, 44}, kCursorUpArrow, panel::kMouseLeftSingle, &GainArea<+1>),
    kEndParent,
    Parent({180, 0}, {100, 138}, kTooltipTilt),
    Area({2, 16}, {45, 110}, kCursorUpArrow, kHeldFlags, &TiltArea<+1>),
    Area({47, 16}, {20, 110}, kCursorHand, panel::kMouseLeftSingle, &TiltResetArea),
    Area({67, 16}, {45, 110}, kCursorDownArrow, kHeldFlags, &TiltArea<-1>),
    kEndParent,
    kEndParent,
    kEnd,
};

}  // namespace

bool RangeSelectorClick(RadarState& radar, int position) {
    // An unknown position, such as 5, changes nothing and stays silent.
    if (position < kRangeOff || position > kRange150) return false;
    // The click sounds even when the selector already stands there.
    radar.RangeSelector = position;
    return true;
}

void GainClick(RadarState& radar, int step) {
    // A step of 0 leaves the gain unchanged, and at a limit further steps do nothing.
    if (step < 0 && radar.RadarGain > kMinGain) --radar.RadarGain;
    if (step > 0 && radar.RadarGain < kMaxGain) ++radar.RadarGain;
}

bool TiltClick(RadarState& radar, int step) {
    if (step > 0 && radar.AntennaTilt < kMaxTilt) ++radar.AntennaTilt;
    // At ±15 the value stays put and this returns false; stepping from ±1 to 0, or stepping with 0
    // while at 0, returns true.
    if (step < 0 && radar.AntennaTilt > -kMaxTilt) --radar.AntennaTilt;
    // The detent at 0.
    return radar.AntennaTilt == 0;
}

bool TiltReset(RadarState& radar) {
    // A reset at 0 is silent and returns false.
    if (radar.AntennaTilt == 0) return false;
    radar.AntennaTilt = 0;
    return true;
}

// Width 300 matches the panel bitmap. There is no gauge callback, because the mouse handlers write
// straight into Radar.
panel::GaugeHeader RadarControlsGauge = MakeGauge("radar_controls", ControlsElements, 300, ControlsMouse, nullptr);

}  // namespace qz730
