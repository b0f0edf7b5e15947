// The wiper gauge (left and right arm and blade over the windshield view) and the wiperswitch gauge (the
// rotary switch with its six positions).
#include "qz730sys/host/panel_host.h"
#include "qz730sys/module/gauge_table.h"
#include "qz730sys/module/module_state.h"
#include "qz730sys/sound/sounds.h"
#include "qz730sys/wipers/wipers.h"

namespace qz730 {

namespace {

// ---- wiper

constexpr std::uint32_t kBitmapWindshield = 28672;   // 1024 x 700, one bit per pixel
constexpr std::uint32_t kBitmapLeftBlade = 28704;    // 634 x 65
constexpr std::uint32_t kBitmapLeftArm = 28688;      // 415 x 130
constexpr std::uint32_t kBitmapRightBlade = 28736;   // 634 x 65
constexpr std::uint32_t kBitmapRightArm = 28720;     // 415 x 130
constexpr std::uint32_t kWiperImageFlags = 0x3;

// The captain's panel shows the left wiper, the first officer's the right; with both open, or none, neither.
constexpr std::uint32_t kCaptainSideOnly = 1;
constexpr std::uint32_t kFirstOfficerSideOnly = 2;

// The right arm mirrors the left by negating the shared angle. Both read the value that
// WiperGaugeCallback sets before the drawing.
double LeftArmAngle(panel::Element*) { return Wipers.WiperArmAngle; }
double LeftBladeAngle(panel::Element*) { return LeftBladeAngleFor(Wipers.WiperArmAngle); }
double RightArmAngle(panel::Element*) { return -Wipers.WiperArmAngle; }
double RightBladeAngle(panel::Element*) { return RightBladeAngleFor(Wipers.WiperArmAngle); }

// This builds a tree rooted at Windshield. Its next list holds the left blade and then the right
// blade, and each blade's next list holds its own arm. RootChild and ShowWiper depend on this
// shape.
panel::NeedleElement LeftArm{{panel::ElementKind::Needle, nullptr, nullptr, kBitmapLeftArm, {406, 660}, kWiperImageFlags, nullptr}, {406, 121}, &LeftArmAngle};
panel::Element* LeftBladeNext[] = {&LeftArm.head, nullptr};
panel::NeedleElement LeftBlade{{panel::ElementKind::Needle, nullptr, LeftBladeNext, kBitmapLeftBlade, {406, 660}, kWiperImageFlags, nullptr}, {625, 56}, &LeftBladeAngle};
panel::NeedleElement RightArm{{panel::ElementKind::Needle, nullptr, nullptr, kBitmapRightArm, {618, 660}, kWiperImageFlags, nullptr}, {9, 121}, &RightArmAngle};
panel::Element* RightBladeNext[] = {&RightArm.head, nullptr};
panel::NeedleElement RightBlade{{panel::ElementKind::Needle, nullptr, RightBladeNext, kBitmapRightBlade, {618, 660}, kWiperImageFlags, nullptr}, {9, 56}, &RightBladeAngle};
// The order fixes the child indices: 0 is the left blade and 1 the right.
panel::Element* WindshieldNext[] = {&LeftBlade.head, &RightBlade.head, nullptr};
panel::StaticImageElement Windshield{{panel::ElementKind::StaticImage, nullptr, WindshieldNext, kBitmapWindshield, {0, 0}, kWiperImageFlags, nullptr}};
panel::Element* WiperElements[] = {&Windshield.head, nullptr};

// Child n of the instance's root (0 the left blade, 1 the right), and that child's own first child (the arm).
panel::Element* RootChild(panel::GaugeHeader* gauge, int n) {
    panel::Element* root = ChainElement(gauge, 0);
    if (root == nullptr || root->next == nullptr) return nullptr;
    // Each earlier slot is checked against the list's terminating null, so an index past the end
    // returns null instead of reading beyond the list.
    for (int i = 0; i < n; ++i) {
        if (root->next[i] == nullptr) return nullptr;
    }
    return root->next[n];
}

void ShowWiper(panel::Element* blade, bool show) {
    ShowElement(blade, show);
    // next[0] of a blade is its arm, so the arm is shown or hidden with the blade.
    if (blade != nullptr && blade->next != nullptr) ShowElement(blade->next[0], show);
}

void WiperGaugeCallback(panel::GaugeHeader* gauge, std::uint32_t service_id, std::uintptr_t) {
    if (service_id != panel::kServicePreUpdate) return;
    // The angle is set once from the phase here, before the update, so the arm and blade angle
    // functions all read the same value.
    Wipers.WiperArmAngle = WiperArmAngleFor(Wipers.WiperPhase);
    // The left wiper shows only when the open sides are exactly the captain's. Both sides open, or
    // none, hide both wipers.
    ShowWiper(RootChild(gauge, 0), Module.OpenPanelSides == kCaptainSideOnly);
    ShowWiper(RootChild(gauge, 1), Module.OpenPanelSides == kFirstOfficerSideOnly);
}

// ---- wiperswitch

constexpr std::uint32_t kBitmapSwitchFace = 28752;   // 155 x 113, legends PARK OFF 1/4 1/2 3/4 FULL
constexpr std::uint32_t kBitmapSwitchKnob = 20512;   // 20512..20517, 63 x 63, one a position
constexpr std::int32_t kSwitchPositions = 6;
constexpr const char* kSwitchTooltip = "Windshield Wiper Control";
constexpr std::int32_t kCursorUp = 1;
constexpr std::int32_t kCursorDown = 2;

// The icon drawn is chosen by the switch position, one of the six.
double WiperSwitchKnob(panel::Element*) { return Wipers.WiperSwitch; }

panel::IconElement SwitchKnob{{panel::ElementKind::Icon, nullptr, nullptr, kBitmapSwitchKnob, {45, 26}, 0x3, nullptr}, kSwitchPositions, &WiperSwitchKnob};
panel::Element* SwitchFaceNext[] = {&SwitchKnob.head, nullptr};
panel::StaticImageElement SwitchFace{{panel::ElementKind::StaticImage, nullptr, SwitchFaceNext, kBitmapSwitchFace, {0, 0}, 0x1, nullptr}};
panel::Element* WiperSwitchElements[] = {&SwitchFace.head, nullptr};

void Click() {
    // The click sounds only while the simulation is live.
    if (Simulation.SimLive != 0) sound_play(Sounds[kSoundClick2], 0);
}

std::int32_t WiperSwitchDown(const panel::Point*, std::uint32_t) {
    // The call is qualified to reach the wipers function of the same name, not this handler. The
    // click plays only when that function returns true.
    if (qz730::WiperSwitchDown(Wipers)) Click();
    return 0;
}

std::int32_t WiperSwitchUp(const panel::Point*, std::uint32_t) {
    if (qz730::WiperSwitchUp(Wipers)) Click();
    return 0;
}

constexpr panel::MouseArea Parent(panel::Point at, panel::Size size, const char* tooltip) {
    return panel::MouseArea{panel::MouseAreaKind::Parent, at, size, 0, 0, nullptr, tooltip, {}};
}

// Each turn area is 36 x 72 and takes single left clicks. At 0 and 36 across, the two areas split
// the 72-wide switch in two.
constexpr panel::MouseArea Turn(panel::Point at, std::int32_t cursor, panel::MouseHandler handler) {
    return panel::MouseArea{panel::MouseAreaKind::Child, at, {36, 72}, cursor, panel::kMouseLeftSingle, handler, nullptr, {}};
}

constexpr panel::MouseArea kEndParent{panel::MouseAreaKind::EndParent, {}, {}, 0, 0, nullptr, nullptr, {}};
constexpr panel::MouseArea kEnd{};

// An outer parent of size 0 wraps the 72 x 72 switch area that carries the tooltip. Each parent is
// closed by its own kEndParent, the left half turns the switch down and the right half turns it
// up, and kEnd ends the list.
panel::MouseArea WiperSwitchMouse[] = {
    Parent({0, 0}, {0, 0}, nullptr),
    Parent({40, 21}, {72, 72}, kSwitchTooltip),
    Turn({0, 0}, kCursorDown, &WiperSwitchDown),
    Turn({36, 0}, kCursorUp, &WiperSwitchUp),
    kEndParent,
    kEndParent,
    kEnd,
};

}  // namespace

// The wiper gauge has an update callback but no mouse areas. The switch gauge has mouse areas but
// no callback, so its knob simply follows Wipers.WiperSwitch when it is drawn.
panel::GaugeHeader WiperGauge = MakeGauge("wiper", WiperElements, 1024, nullptr, &WiperGaugeCallback);
panel::GaugeHeader WiperSwitchGauge = MakeGauge("wiperswitch", WiperSwitchElements, 100, WiperSwitchMouse, nullptr);

}  // namespace qz730
