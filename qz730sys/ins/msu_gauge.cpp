/*
 * Implements the mode selector unit gauge: a rotary switch image with one frame per position, a
 * READY NAV lamp and a lit overlay, acting on the shared Ins state. Each switch mouse area is a
 * SwitchArea instance for one target position; it passes the event to MsuSwitchEvent and plays a
 * click when the switch moves. The repeat count in InsState carries the detent from one event to
 * the next. On each pre-update service the callback shows the overlay from the pedestal-light
 * variable and the lamp from ReadyNavLit.
 */
#include "qz730sys/ins/msu_gauge.h"

#include "qz730sys/host/panel_host.h"
#include "qz730sys/ins/ins.h"
#include "qz730sys/module/gauge_table.h"
#include "qz730sys/sound/sounds.h"

namespace qz730 {

namespace {

// The detent only needs the count above 1; the cap keeps it bounded while the knob is held.
constexpr int kMaxKnobRepeats = 5;
// This matches the navigation-start threshold, so the lamp is lit in ALIGN exactly when selecting
// NAV would start navigation on the next pass.
constexpr double kReadyNavStatus = 6.0;

constexpr const char* kReadPedestalLights = "(L:PED_LITE, bool)";

// Bitmaps.
constexpr std::uint32_t kBitmapPanel = 26624;       // 318 x 91
// SwitchFrame picks the frame from MsuMode 0..4.
constexpr std::uint32_t kBitmapSwitch = 27136;      // 27136..27140, 128 x 88, one frame a position
constexpr std::uint32_t kBitmapReadyNav = 27392;    // 40 x 39
constexpr std::uint32_t kBitmapLitPanel = 26880;    // 318 x 91

// Element chain from the root: panel, switch, READY NAV lamp, lit overlay.
constexpr int kChainReadyNav = 2;
constexpr int kChainLitOverlay = 3;

constexpr std::int32_t kCursorHand = 5;
constexpr std::uint32_t kSwitchMouseFlags = panel::kMouseLeftSingle | panel::kMouseRepeat | panel::kMouseLeftRelease;

// These four moves need no detent pull.
bool DirectMove(int from, int to) {
    return (from == kMsuStandby && to == kMsuOff) || (from == kMsuOff && to == kMsuStandby) ||
           (from == kMsuNav && to == kMsuAlign) || (from == kMsuAlign && to == kMsuNav);
}

void CountUp(InsState& ins) {
    if (ins.KnobRepeatCount < kMaxKnobRepeats) ++ins.KnobRepeatCount;
}

// ---- elements (the host copies them for every instance)

double SwitchFrame(panel::Element*) { return Ins.MsuMode; }

// Elements are defined leaf first, because each one's next array points at the element defined
// before it.
panel::StaticImageElement LitOverlay{{panel::ElementKind::StaticImage, nullptr, nullptr, kBitmapLitPanel, {0, 0}, 0x40004003, nullptr}};
panel::Element* ReadyNavNext[] = {&LitOverlay.head, nullptr};
panel::IconElement ReadyNavLamp{{panel::ElementKind::Icon, nullptr, ReadyNavNext, kBitmapReadyNav, {154, 30}, 0x40000007, nullptr}, 1, nullptr};
panel::Element* SwitchNext[] = {&ReadyNavLamp.head, nullptr};
// SwitchFrame supplies the switch image's frame from the current mode.
panel::IconElement Switch{{panel::ElementKind::Icon, nullptr, SwitchNext, kBitmapSwitch, {22, 1}, 0x3, nullptr}, 5, &SwitchFrame};
panel::Element* MsuPanelNext[] = {&Switch.head, nullptr};
panel::StaticImageElement MsuPanel{{panel::ElementKind::StaticImage, nullptr, MsuPanelNext, kBitmapPanel, {0, 0}, 0x1, nullptr}};
panel::Element* MsuElements[] = {&MsuPanel.head, nullptr};

// ---- mouse

template <int Target>
std::int32_t SwitchArea(const panel::Point*, std::uint32_t event_flags) {
    // One instantiation exists per switch position, so the target is fixed by the area that was
    // clicked.
    if (MsuSwitchEvent(Ins, Target, event_flags)) sound_play(Sounds[kSoundClick2], 0);
    return 0;
}

// MsuRapidAlign ignores the press outside ALIGN.
std::int32_t RapidAlignArea(const panel::Point*, std::uint32_t) {
    MsuRapidAlign(Ins);
    return 0;
}

constexpr panel::MouseArea Parent(panel::Point at, panel::Size size, const char* tooltip) {
    return panel::MouseArea{panel::MouseAreaKind::Parent, at, size, 0, 0, nullptr, tooltip, {}};
}

constexpr panel::MouseArea Click(panel::Point at, panel::Size size, std::uint32_t flags, panel::MouseHandler handler) {
    return panel::MouseArea{panel::MouseAreaKind::Child, at, size, kCursorHand, flags, handler, nullptr, {}};
}

constexpr panel::MouseArea kEndParent{panel::MouseAreaKind::EndParent, {}, {}, 0, 0, nullptr, nullptr, {}};
constexpr panel::MouseArea kEnd{};

// Each Parent is closed by one kEndParent. The switch children fit inside their 120 x 80 parent:
// STBY, ALIGN and NAV on the upper row, OFF and ATT on the lower.
panel::MouseArea MsuMouse[] = {
    Parent({0, 0}, {0, 0}, nullptr),
    Parent({22, 1}, {120, 80}, "INS MSU Mode Selector"),
    Click({0, 26}, {39, 26}, kSwitchMouseFlags, &SwitchArea<kMsuOff>),
    Click({0, 0}, {39, 26}, kSwitchMouseFlags, &SwitchArea<kMsuStandby>),
    Click({39, 0}, {39, 26}, kSwitchMouseFlags, &SwitchArea<kMsuAlign>),
    Click({78, 0}, {40, 26}, kSwitchMouseFlags, &SwitchArea<kMsuNav>),
    Click({78, 26}, {40, 26}, kSwitchMouseFlags, &SwitchArea<kMsuAttitude>),
    kEndParent,
    Parent({282, 0}, {36, 36}, "INS Rapid Alignment"),
    Click({0, 0}, {36, 36}, panel::kMouseLeftSingle, &RapidAlignArea),
    kEndParent,
    kEndParent,
    kEnd,
};

// ---- gauge callback

void MsuGaugeCallback(panel::GaugeHeader* gauge, std::uint32_t service_id, std::uintptr_t) {
    // Only the pre-update service does anything.
    if (service_id != panel::kServicePreUpdate) return;
    ShowElement(ChainElement(gauge, kChainLitOverlay), CalcInteger(kReadPedestalLights) != 0);
    ShowElement(ChainElement(gauge, kChainReadyNav), ReadyNavLit(Ins));
}

}  // namespace

bool MsuSwitchEvent(InsState& ins, int target, std::uint32_t event_flags) {
    // A release ends the hold: the count resets and the switch never moves on it.
    if (event_flags & panel::kMouseLeftRelease) {
        ins.KnobRepeatCount = 0;
        return false;
    }
    // Events on the current position count up, so after two of them, sliding to another position
    // while still held moves at once.
    if (ins.MsuMode == target) {
        CountUp(ins);
        return false;
    }
    // The detent must be pulled (held for two repeats) for every move but the four direct ones.
    if (!DirectMove(ins.MsuMode, target) && ins.KnobRepeatCount <= 1) {
        CountUp(ins);
        return false;
    }
    ins.MsuMode = target;
    // Resetting the count makes the next non-direct move need a fresh hold.
    ins.KnobRepeatCount = 0;
    return true;
}

void MsuRapidAlign(InsState& ins) {
    if (ins.MsuMode != kMsuAlign) return;
    ins.AlignRate = 0.003;
    ins.BatTestPreset = 27;
}

bool ReadyNavLit(const InsState& ins) { return ins.MsuMode == kMsuAlign && ins.AlignStatus < kReadyNavStatus; }

// Registers the gauge with its elements, mouse table and callback.
panel::GaugeHeader MsuGauge = MakeGauge("msu", MsuElements, 191, MsuMouse, &MsuGaugeCallback);

}  // namespace qz730
