/*
 * Builds the `ins` gauge: a static element tree, value callbacks that read the single global Ins
 * state, mouse areas that pass presses to the Ins key handlers, and a pre-update callback. The
 * background is the root, the knob is its only child, and every other element hangs off the knob's
 * list, except the lit thumbwheel, which hangs off the plain one. Each pre-update refreshes the
 * shared tokens and steps the CDU frame. It then finds this instance's copies of the knob's
 * children by their place in the list (CduElement) and shows, hides or brightens them from
 * CduLampStates and the pedestal and panel lights. Clicks on the selector or switching areas play
 * a sound only when their key handler returns true.
 */
#include "qz730sys/ins/ins_gauge.h"

#include <array>

#include "qz730sys/host/panel_host.h"
#include "qz730sys/ins/ins.h"
#include "qz730sys/ins/ins_display.h"
#include "qz730sys/ins/ins_keypad.h"
#include "qz730sys/ins/ins_tokens.h"
#include "qz730sys/module/gauge_table.h"
#include "qz730sys/sound/sounds.h"

namespace qz730 {

namespace {

// Read each pre-update; the CDU lights itself only when this and the panel-lights token are both
// nonzero.
constexpr const char* kReadPedestalLights = "(L:PED_LITE, bool)";

// Bitmaps.
constexpr std::uint32_t kBitmapBackground = 24064;  // 368 x 400
constexpr std::uint32_t kBitmapDigits = 24080;      // 300 x 34: fifteen 20-pixel cells, glyph v in cell v + 1
constexpr std::uint32_t kBitmapDigitsMask = 24081;
constexpr std::uint32_t kBitmapNorthSouth = 24096;  // 24096..24099, 12 x 40
constexpr std::uint32_t kBitmapEastWest = 24112;    // 24112..24115
constexpr std::uint32_t kBitmapKnob = 24144;        // 24144..24151, 132 x 122
constexpr std::uint32_t kBitmapMark = 24160;        // 6 x 6
constexpr std::uint32_t kBitmapPoint = 24176;       // 6 x 6
constexpr std::uint32_t kBitmapThumbwheel = 24192;  // 200 x 22
constexpr std::uint32_t kBitmapThumbwheelMask = 24193;
constexpr std::uint32_t kBitmapInsertLamp = 24576;  // 68 x 48
constexpr std::uint32_t kBitmapWptChgLamp = 24592;  // lamps 46 x 48
constexpr std::uint32_t kBitmapAlertLamp = 24608;
constexpr std::uint32_t kBitmapBatteryLamp = 24624;
constexpr std::uint32_t kBitmapSwitching = 24640;   // 24640, 24641, 80 x 55
constexpr std::uint32_t kBitmapWarningLamp = 24656;
constexpr std::uint32_t kBitmapHoldLamp = 24672;
constexpr std::uint32_t kBitmapRemoteLamp = 24688;
constexpr std::uint32_t kBitmapLitThumbwheel = 24704;
constexpr std::uint32_t kBitmapLitThumbwheelMask = 24705;

// Image flags: 0x4 lights an element by itself (bright); clearing 0x80000000 makes the host redraw it.
constexpr std::uint32_t kImageBright = 0x4;
// Contains the kImageBright bit, so shown elements start bright until LightGroup first runs with
// the lights off and clears it.
constexpr std::uint32_t kFlagsShown = 0x7;
constexpr std::uint32_t kFlagsLamp = 0x40000007;  // hidden until lit
// Lacks the kImageBright bit, and the elements using it are never passed to LightGroup.
constexpr std::uint32_t kFlagsPlain = 0x3;
// Pixel step per unit of value, shared by the digit strip and both thumbwheels.
constexpr double kCellWidth = 20.0;
// The digit strip slides over the glyphs -1 (blank) .. 13; the thumbwheel over 0 .. 9.
constexpr double kGlyphBlank = -1.0;
// Together with kGlyphBlank this bounds what a digit element can show; the value range is 15,
// matching the fifteen cells of the strip.
constexpr double kGlyphLast = 13.0;

// Cursor codes handed to the host; the hand is the default for every child area, and the arrows
// mark the previous and next waypoint areas.
constexpr std::int32_t kCursorHand = 5;
constexpr std::int32_t kCursorDown = 2;
constexpr std::int32_t kCursorUp = 1;
// The test area asks for both press and release so TestArea sees each and holds the lamp test only
// while the button is down.
constexpr std::uint32_t kTestMouseFlags = panel::kMouseLeftSingle | panel::kMouseLeftRelease;

// ---- value callbacks: every instance shows the one INS

double WindSpeedShown() {
    // The WIND readout reads the host wind speed itself.
    if (Ins.DisplayMode == kSelectWind) Refresh(kTokenWindSpeed);
    // Outside WIND mode the token is not refreshed here, so this returns whatever the last refresh
    // left.
    return VarValue(kTokenWindSpeed);
}

// One instantiation per element, because a value callback receives only the element and not a
// digit index.
template <int I>
double LeftDigitValue(panel::Element*) {
    return LeftDigit(Ins, I);
}

template <int I>
double RightDigitValue(panel::Element*) {
    // Each of the six right digits calls WindSpeedShown, so in WIND mode the token is refreshed
    // once per digit per draw.
    return RightDigit(Ins, I, WindSpeedShown());
}

double NorthSouthValue(panel::Element*) { return NorthSouthLamp(Ins); }
double EastWestValue(panel::Element*) { return EastWestLamp(Ins); }
double KnobValue(panel::Element*) { return Ins.Selector; }
double ThumbwheelValue(panel::Element*) { return Ins.WptSelect; }
// Frame 1 only when AutoSwitch is exactly 1; any other value shows frame 0.
double SwitchingValue(panel::Element*) { return Ins.AutoSwitch == 1 ? 1.0 : 0.0; }

// Refreshes the tick token first; ToValue reads the same token without refreshing it.
double FromValue(panel::Element*) {
    Refresh(kTokenTick);
    return FromDigit(Ins, VarValue(kTokenTick));
}

double ToValue(panel::Element*) { return ToDigit(Ins, VarValue(kTokenTick)); }

// ---- elements (the host copies them for every instance)

constexpr panel::Element Head(panel::ElementKind kind, std::uint32_t bitmap, std::int32_t x, std::int32_t y,
                              std::uint32_t flags, panel::Element** next = nullptr) {
    // next is a null-terminated child list, or null for an element without children.
    return panel::Element{kind, nullptr, next, bitmap, {x, y}, flags, nullptr};
}

constexpr panel::IconElement Icon(std::uint32_t bitmap, std::int32_t x, std::int32_t y, std::uint32_t flags, std::int32_t frames = 1,
                                  panel::ValueCallback value = nullptr, panel::Element** next = nullptr) {
    return panel::IconElement{Head(panel::ElementKind::Icon, bitmap, x, y, flags, next), frames, value};
}

// Every digit slides the shared digit strip and its mask in kCellWidth steps over kGlyphBlank ..
// kGlyphLast, and starts shown.
constexpr panel::MovingImageElement Digit(std::int32_t x, std::int32_t y, panel::ValueCallback value) {
    return panel::MovingImageElement{Head(panel::ElementKind::MovingImage, kBitmapDigits, x, y, kFlagsShown), kBitmapDigitsMask, value,
                                     kCellWidth, nullptr, 0.0, kGlyphBlank, kGlyphLast};
}

// Lamps start hidden through kFlagsLamp; only the pre-update's ShowElement calls make them appear.
panel::IconElement RemoteLamp = Icon(kBitmapRemoteLamp, 76, 84, kFlagsLamp);
panel::StaticImageElement InsertLamp{Head(panel::ElementKind::StaticImage, kBitmapInsertLamp, 130, 84, kFlagsLamp)};
// Left digits sit 26 pixels apart at x 20, 46, 72, 98, 124.
panel::MovingImageElement L1 = Digit(20, 20, &LeftDigitValue<0>);
panel::MovingImageElement L2 = Digit(46, 20, &LeftDigitValue<1>);
panel::MovingImageElement L3 = Digit(72, 20, &LeftDigitValue<2>);
panel::MovingImageElement L4 = Digit(98, 20, &LeftDigitValue<3>);
panel::MovingImageElement L5 = Digit(124, 20, &LeftDigitValue<4>);
panel::IconElement Mark1 = Icon(kBitmapMark, 144, 22, kFlagsShown);
// Four frames; NorthSouthLamp picks one.
panel::IconElement NorthSouth = Icon(kBitmapNorthSouth, 160, 18, kFlagsShown, 4, &NorthSouthValue);
panel::MovingImageElement R1 = Digit(178, 20, &RightDigitValue<0>);
panel::MovingImageElement R2 = Digit(204, 20, &RightDigitValue<1>);
panel::MovingImageElement R3 = Digit(230, 20, &RightDigitValue<2>);
panel::MovingImageElement R4 = Digit(256, 20, &RightDigitValue<3>);
panel::MovingImageElement R5 = Digit(282, 20, &RightDigitValue<4>);
panel::MovingImageElement R6 = Digit(308, 20, &RightDigitValue<5>);
panel::IconElement Mark2 = Icon(kBitmapMark, 328, 22, kFlagsShown);
panel::IconElement EastWest = Icon(kBitmapEastWest, 344, 18, kFlagsShown, 4, &EastWestValue);
panel::IconElement Mark3 = Icon(kBitmapMark, 66, 22, kFlagsShown);
panel::IconElement Mark4 = Icon(kBitmapMark, 250, 22, kFlagsShown);
panel::IconElement Point1 = Icon(kBitmapPoint, 118, 48, kFlagsShown);
panel::IconElement Point2 = Icon(kBitmapPoint, 302, 48, kFlagsShown);
// Same place and 0 .. 9 range as the plain thumbwheel, with the lit bitmap. It starts hidden, and
// the pre-update shows exactly one of the pair.
panel::MovingImageElement LitThumbwheel{Head(panel::ElementKind::MovingImage, kBitmapLitThumbwheel, 60, 146, kFlagsLamp),
                                        kBitmapLitThumbwheelMask, &ThumbwheelValue, kCellWidth, nullptr, 0.0, 0.0, 9.0};
// The lit thumbwheel is the plain one's only child, so it is not in KnobNext; the callback reaches
// it through thumbwheel->next[0].
panel::Element* ThumbwheelNext[] = {&LitThumbwheel.head, nullptr};
panel::MovingImageElement Thumbwheel{Head(panel::ElementKind::MovingImage, kBitmapThumbwheel, 60, 146, kFlagsPlain, ThumbwheelNext),
                                     kBitmapThumbwheelMask, &ThumbwheelValue, kCellWidth, nullptr, 0.0, 0.0, 9.0};
panel::MovingImageElement FromDigitElement = Digit(144, 150, &FromValue);
panel::MovingImageElement ToDigitElement = Digit(168, 150, &ToValue);
panel::IconElement WptChgLamp = Icon(kBitmapWptChgLamp, 154, 206, kFlagsLamp);
panel::IconElement Point3 = Icon(kBitmapPoint, 92, 48, kFlagsShown);
panel::IconElement AlertLamp = Icon(kBitmapAlertLamp, 206, 84, kFlagsLamp);
panel::IconElement BatteryLamp = Icon(kBitmapBatteryLamp, 258, 84, kFlagsLamp);
panel::IconElement Switching = Icon(kBitmapSwitching, 120, 342, kFlagsPlain, 2, &SwitchingValue);
panel::IconElement WarningLamp = Icon(kBitmapWarningLamp, 310, 84, kFlagsLamp);
panel::IconElement HoldLamp = Icon(kBitmapHoldLamp, 24, 84, kFlagsLamp);

// The order must match CduElement, because the callback looks each child up by index; the
// static_assert below checks only the count.
panel::Element* KnobNext[] = {
    &RemoteLamp.head, &InsertLamp.head, &L1.head, &L2.head, &L3.head, &L4.head, &L5.head, &Mark1.head,
    &NorthSouth.head, &R1.head, &R2.head, &R3.head, &R4.head, &R5.head, &R6.head, &Mark2.head,
    &EastWest.head, &Mark3.head, &Mark4.head, &Point1.head, &Point2.head, &Thumbwheel.head, &FromDigitElement.head,
    &ToDigitElement.head, &WptChgLamp.head, &Point3.head, &AlertLamp.head, &BatteryLamp.head, &Switching.head,
    &WarningLamp.head, &HoldLamp.head, nullptr,
};
// 31 children plus the null terminator.
static_assert(sizeof(KnobNext) / sizeof(KnobNext[0]) == kCduKnobChildren + 1);

// Eight frames chosen by Ins.Selector. As the background's first child it is element 1 in
// depth-first order, which the callback relies on.
panel::IconElement Knob = Icon(kBitmapKnob, 10, 218, kFlagsPlain, 8, &KnobValue, KnobNext);
panel::Element* BackgroundNext[] = {&Knob.head, nullptr};
// Root of the tree; InsElements is the null-terminated list handed to MakeGauge.
panel::StaticImageElement Background{Head(panel::ElementKind::StaticImage, kBitmapBackground, 0, 0, 0x1, BackgroundNext)};
panel::Element* InsElements[] = {&Background.head, nullptr};

// ---- mouse

void Click() { sound_play(Sounds[kSoundClick2], 0); }

// Position selects the detent; the click sounds only when DataSelectorKey returns true.
template <int Position>
std::int32_t SelectorArea(const panel::Point*, std::uint32_t) {
    if (DataSelectorKey(Ins, Position)) Click();
    return 0;
}

template <int Auto>
std::int32_t SwitchingArea(const panel::Point*, std::uint32_t) {
    if (SwitchingKey(Ins, Auto)) Click();
    return 0;
}

// Next true steps forward, false back; no click is played.
template <bool Next>
std::int32_t ThumbwheelArea(const panel::Point*, std::uint32_t) {
    ThumbwheelKey(Ins, Next);
    return 0;
}

// K is the digit entered; the areas lay out 1 .. 9 in three rows with 0 below.
template <int K>
std::int32_t DigitArea(const panel::Point*, std::uint32_t) {
    DigitKey(Ins, K);
    return 0;
}

std::int32_t ClearArea(const panel::Point*, std::uint32_t) {
    ClearKey(Ins);
    return 0;
}

std::int32_t WptChgArea(const panel::Point*, std::uint32_t) {
    WptChgKey(Ins);
    return 0;
}

std::int32_t HoldArea(const panel::Point*, std::uint32_t) {
    HoldKey(Ins);
    return 0;
}

// Passed to InsertKey as a callback, so latitude and longitude are refreshed only when it calls
// this; the position-reading test counts those lookups.
Position AircraftPosition() {
    Refresh(kTokenLatitude);
    Refresh(kTokenLongitude);
    return Position{VarValue(kTokenLatitude), VarValue(kTokenLongitude)};
}

std::int32_t InsertArea(const panel::Point*, std::uint32_t) {
    InsertKey(Ins, &AircraftPosition);
    return 0;
}

// On a press the release bit is clear, so TestKey gets true; on the release it gets false.
std::int32_t TestArea(const panel::Point*, std::uint32_t event_flags) {
    TestKey(Ins, (event_flags & panel::kMouseLeftRelease) == 0);
    return 0;
}

// Opens a tooltip group without a handler; the next kEndParent closes it.
constexpr panel::MouseArea Parent(panel::Point at, panel::Size size, const char* tooltip) {
    return panel::MouseArea{panel::MouseAreaKind::Parent, at, size, 0, 0, nullptr, tooltip, {}};
}

constexpr panel::MouseArea Area(panel::Point at, panel::Size size, panel::MouseHandler handler, std::int32_t cursor = kCursorHand,
                                std::uint32_t flags = panel::kMouseLeftSingle) {
    return panel::MouseArea{panel::MouseAreaKind::Child, at, size, cursor, flags, handler, nullptr, {}};
}

constexpr panel::MouseArea kEndParent{panel::MouseAreaKind::EndParent, {}, {}, 0, 0, nullptr, nullptr, {}};
// Zero-initialised terminator of the area list.
constexpr panel::MouseArea kEnd{};

// Keypad keys are 46 x 48, laid out on a 52-pixel column and 54-pixel row pitch.
constexpr panel::Size kKey{46, 48};

// Child coordinates are relative to their parent: the Hold parent at (24, 84) puts its key at
// 24..70, 84..132. The size-zero parent at the top is closed by the last kEndParent before kEnd.
// Parents with no child only show a tooltip. The TEST parent is 60 x 40 but its button only 40 x
// 24.
panel::MouseArea InsMouse[] = {
    Parent({0, 0}, {0, 0}, nullptr),

    Parent({0, 0}, {368, 80}, "INS LED display"),
    kEndParent,

    Parent({0, 210}, {150, 100}, "INS Mode Switch"),
    Area({16, 6}, {44, 26}, &SelectorArea<kSelectPos>),
    Area({60, 0}, {34, 36}, &SelectorArea<kSelectWpt>),
    Area({0, 66}, {44, 34}, &SelectorArea<kSelectHdgDa>),
    Area({94, 8}, {56, 28}, &SelectorArea<kSelectDisTime>),
    Area({0, 32}, {54, 34}, &SelectorArea<kSelectXtkTke>),
    Area({94, 36}, {56, 24}, &SelectorArea<kSelectWind>),
    Area({94, 60}, {56, 38}, &SelectorArea<kSelectDstrkSts>),
    kEndParent,

    Parent({12, 310}, {56, 34}, "INS Mode Switch"),
    Area({0, 0}, {56, 34}, &SelectorArea<kSelectTkGs>),
    kEndParent,

    Parent({24, 84}, {46, 48}, "Hold key"),
    Area({0, 0}, {46, 48}, &HoldArea),
    kEndParent,

    Parent({76, 84}, {46, 48}, "Remote Transfer (not used)"),
    kEndParent,

    Parent({130, 84}, {68, 48}, "Insert Data"),
    Area({0, 0}, {68, 48}, &InsertArea),
    kEndParent,

    Parent({206, 84}, {46, 48}, "Alert Light"),
    kEndParent,

    Parent({258, 84}, {52, 48}, "Battery Light"),
    kEndParent,

    Parent({310, 84}, {52, 48}, "INS Warning Light"),
    kEndParent,

    Parent({20, 146}, {46, 46}, "Previous Waypoint"),
    Area({0, 0}, {46, 46}, &ThumbwheelArea<false>, kCursorDown),
    kEndParent,

    Parent({66, 146}, {46, 46}, "Next Waypoint"),
    Area({0, 0}, {46, 46}, &ThumbwheelArea<true>, kCursorUp),
    kEndParent,

    Parent({154, 206}, {46, 48}, "Change Leg"),
    Area({0, 0}, {46, 48}, &WptChgArea),
    kEndParent,

    Parent({206, 146}, {156, 216}, "INS Computer Keypad"),
    Area({0, 0}, kKey, &DigitArea<1>),
    Area({52, 0}, kKey, &DigitArea<2>),
    Area({104, 0}, kKey, &DigitArea<3>),
    Area({0, 54}, kKey, &DigitArea<4>),
    Area({52, 54}, kKey, &DigitArea<5>),
    Area({104, 54}, kKey, &DigitArea<6>),
    Area({0, 108}, kKey, &DigitArea<7>),
    Area({52, 108}, kKey, &DigitArea<8>),
    Area({104, 108}, kKey, &DigitArea<9>),
    Area({0, 162}, kKey, &DigitArea<0>),
    Area({70, 162}, {80, 48}, &ClearArea),
    kEndParent,

    Parent({120, 320}, {40, 24}, "Automatic Waypoint Switching"),
    Area({0, 0}, {40, 24}, &SwitchingArea<1>),
    kEndParent,

    Parent({160, 320}, {40, 24}, "Manual Waypoint Switching"),
    Area({0, 0}, {40, 24}, &SwitchingArea<0>),
    kEndParent,

    Parent({130, 344}, {60, 40}, "INS Test Button"),
    Area({0, 0}, {40, 24}, &TestArea, kCursorHand, kTestMouseFlags),
    kEndParent,

    kEndParent,
    kEnd,
};

// ---- gauge callback

// Refreshed by every pre-update, in this order.
constexpr std::array<int, 7> kPreUpdateTokens{kTokenTick, kTokenLatitude, kTokenLongitude, kTokenTemperature,
                                              kTokenGroundSpeed, kTokenInsPower, kTokenPanelLights};
// Built at compile time so each pre-update refreshes all seven tokens in one call.
constexpr auto kPreUpdateRecords = RecordsOf(kPreUpdateTokens);

// The knob's children in an instance's tree, in the knob's list order; places past the end of its list
// stay null.
using KnobChildren = std::array<panel::Element*, kCduKnobChildren>;

// Copies at most kCduKnobChildren pointers and stops at the list's null; a null knob or list
// leaves every place null.
KnobChildren KnobChildrenOf(panel::Element* knob) {
    KnobChildren children{};
    if (knob == nullptr || knob->next == nullptr) return children;
    for (std::size_t n = 0; n < children.size() && knob->next[n] != nullptr; ++n) children[n] = knob->next[n];
    return children;
}

// Lights a group of elements by itself or lets the panel lights do it, keyed on the first element's flag.
template <std::size_t N>
void LightGroup(const std::array<panel::Element*, N>& group, bool bright) {
    // Only the first element's bit decides; if it is null the whole group is left as it is.
    panel::Element* key = group[0];
    if (key == nullptr) return;
    const bool is_bright = (key->image_flags & kImageBright) != 0;
    // Flags change only on a switch, so repeated passes in the same state rewrite nothing.
    // Brightening sets kImageBright and clears kImageNoLuminous; dimming clears both.
    if (bright && !is_bright) {
        for (panel::Element* e : group) {
            if (e == nullptr) continue;
            e->image_flags |= kImageBright;
            e->image_flags &= ~panel::kImageNoLuminous;
        }
    } else if (!bright && is_bright) {
        for (panel::Element* e : group) {
            if (e != nullptr) e->image_flags &= ~(kImageBright | panel::kImageNoLuminous);
        }
    }
}

// Every service other than pre-update is ignored, and the last argument is unused.
void InsGaugeCallback(panel::GaugeHeader* gauge, std::uint32_t service_id, std::uintptr_t) {
    if (service_id != panel::kServicePreUpdate) return;
    Refresh(kPreUpdateRecords);
    const bool lit = CalcInteger(kReadPedestalLights) != 0;
    // Both the pedestal lights and the panel lights must be on.
    const bool lights = lit && VarValue(kTokenPanelLights) != 0.0;
    const double tick = VarValue(kTokenTick);

    // Element 1 in depth-first order from the background at 0 is the knob.
    panel::Element* knob = ChainElement(gauge, 1);
    const KnobChildren children = KnobChildrenOf(knob);
    auto child = [&children](int i) { return children[static_cast<std::size_t>(i)]; };
    panel::Element* thumbwheel = child(kCduThumbwheel);
    // Plain wheel when unlit, lit wheel when lit, so exactly one of the pair shows if both are
    // found.
    ShowElement(thumbwheel, !lights);
    ShowElement(thumbwheel != nullptr && thumbwheel->next != nullptr ? thumbwheel->next[0] : nullptr, lights);

    // The frame is stepped before the lamp states are read, so the states reflect this tick.
    CduFrameStep(Ins, tick);
    const CduLamps lamps = CduLampStates(Ins, VarValue(kTokenInsPower), tick);

    ShowElement(child(kCduMark3), lamps.degree_marks);
    ShowElement(child(kCduMark4), lamps.degree_marks);
    ShowElement(child(kCduPoint1), lamps.point1);
    ShowElement(child(kCduPoint2), lamps.point2);
    ShowElement(child(kCduInsertLamp), lamps.insert);

    // L1..L5 at 0..4, north/south at 5, R1..R6 at 6..11, east/west at 12, from and to at 13 and
    // 14; L1 is the group's key.
    std::array<panel::Element*, 15> digits{};
    for (int i = 0; i < 5; ++i) digits[static_cast<std::size_t>(i)] = child(kCduLeftDigit1 + i);
    digits[5] = child(kCduNorthSouth);
    for (int i = 0; i < 6; ++i) digits[static_cast<std::size_t>(6 + i)] = child(kCduRightDigit1 + i);
    digits[12] = child(kCduEastWest);
    digits[13] = child(kCduFromDigit);
    digits[14] = child(kCduToDigit);
    for (panel::Element* e : digits) ShowElement(e, lamps.digits);
    // Lighting changes only while the digits are shown; while they are hidden their bright bit
    // stays as last set.
    if (lamps.digits) LightGroup(digits, lights);

    // Mark1 is this group's key. Mark3, Mark4 and the points were already shown or hidden above,
    // and Mark1 and Mark2 are handled after lighting.
    const std::array<panel::Element*, 6> marks{child(kCduMark1), child(kCduMark2), child(kCduMark3),
                                               child(kCduMark4), child(kCduPoint1), child(kCduPoint2)};
    LightGroup(marks, lights);

    ShowElement(child(kCduMark1), lamps.mark1);
    ShowElement(child(kCduMark2), lamps.mark2);
    ShowElement(child(kCduWptChgLamp), lamps.wpt_chg);
    ShowElement(child(kCduPoint3), lamps.point3);
    ShowElement(child(kCduAlertLamp), lamps.alert);
    ShowElement(child(kCduBatteryLamp), lamps.battery);
    ShowElement(child(kCduWarningLamp), lamps.warning);
    ShowElement(child(kCduHoldLamp), lamps.hold);
    ShowElement(child(kCduRemoteLamp), lamps.remote);
}

}  // namespace

// The width of 368 is the gauge's default width, which the test checks as 368.
panel::GaugeHeader InsGauge = MakeGauge("ins", InsElements, 368, InsMouse, &InsGaugeCallback);

}  // namespace qz730
