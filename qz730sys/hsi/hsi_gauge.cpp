// The hsi gauge: its element chain, value and string callbacks, tooltip, and the pre-update that lights the
// instrument and shows its flags. Every instance shows the same receivers, GPS and INS; its side (from the
// parameters string) picks the mode selector and the receiver it follows.
#include <array>
#include <cmath>

#include "qz730sys/autopilot/ap_host.h"
#include "qz730sys/hsi/hsi.h"
#include "qz730sys/host/panel_host.h"
#include "qz730sys/ins/ins.h"
#include "qz730sys/module/gauge_table.h"
#include "qz730sys/module/module_state.h"

namespace qz730 {

namespace {

// Drives the horizontal situation indicator from one of four navigation sources: two receivers,
// GPS and INS. Each value and string callback asks NavSource for the source on the element's side,
// then reads host tokens or the Ins state for that source. Readouts print through PrintInto into
// their element's bounded buffer. The elements are static records linked from Background to
// LitBackground through one-entry next arrays. HsiPreUpdate walks an instance's chain by position
// each frame to switch the lighting and to show the to/from pointer and the glideslope and nav
// flags, and the tooltip reuses NavSource and Course so it names what the course pointer shows.
constexpr const char* kReadAlternate1 = "(L:HSI_ALTN_1, bool)";
constexpr const char* kReadAlternate2 = "(L:HSI_ALTN_2, bool)";
// Lit only while INS_LITE is set and the time-of-day enum is not 1. Neither value depends on the
// side, so both instruments light together.
constexpr const char* kReadLighting = "(L:INS_LITE,bool) (E:TIME OF DAY, enum) 1 != &&";

// Filled by HsiMouse's three arguments in order: the source name as text, then the course and the
// bug as integers. The tests show 270.7 printed as 270.
constexpr const char* kTooltip = "Horizontal Situation Indicator (%1!s! course %2!d!\xB0, Heading %3!d!\xB0)";
// TooltipSource indexes this directly with NavSource's result, so its order must follow the source
// numbers.
constexpr std::array<const char*, kSourceCount> kSourceNames{"VOR/ILS 1", "VOR/ILS 2", "GPS", "INS"};

// Host variable tokens read through VarValue and VarInt. The tests set the same numbers directly.
constexpr int kTokenDmeDistance1 = 31;
constexpr int kTokenDmeSpeed1 = 32;
constexpr int kTokenDmeDistance2 = 35;
constexpr int kTokenDmeSpeed2 = 36;
constexpr int kTokenDeviation1 = 40;
constexpr int kTokenGlideslope1 = 41;
constexpr int kTokenToFrom1 = 43;
constexpr int kTokenGlideslopeValid1 = 44;
constexpr int kTokenCourse1 = 45;
constexpr int kTokenNavValid1 = 49;
constexpr int kTokenDeviation2 = 50;
constexpr int kTokenToFrom2 = 52;
constexpr int kTokenGlideslopeValid2 = 53;
constexpr int kTokenCourse2 = 54;
constexpr int kTokenNavValid2 = 58;
constexpr int kTokenHeadingMagnetic = 81;
constexpr int kTokenMagneticVariation = 82;
constexpr int kTokenHeadingTrue = 86;
constexpr int kTokenHsiPower = 755;
constexpr int kTokenGpsFlags = 831;
constexpr int kTokenGroundVelocity = 832;
constexpr int kTokenGpsDistance = 835;
constexpr int kTokenGpsCrossTrack = 837;
constexpr int kTokenGpsTrack = 838;
constexpr int kTokenGlideslope2 = 882;

// Converts the GPS track token from radians: 1.5707963 gives about 90.
constexpr double kDegreesPerRadian = 57.29578;
constexpr double kMetresPerNauticalMile = 1852.0;
// Converts GPS ground velocity from metres per second to knots: 100 gives 194.38, printed as 194.
constexpr double kKnotsPerMetrePerSecond = 1.9438;
constexpr double kGpsDeviationMetres = 72.91;      // metres of cross track per deviation unit
constexpr double kInsDeviationPerMile = 25.4;
// Full-scale deflection for GPS and INS only; receiver deviation passes unclamped. A GPS cross
// track of 10000 m gives 10000 / 72.91 ≈ 137.2, clamped to 127. The INS reaches the limit at 127 /
// 25.4 = 5 miles.
constexpr double kDeviationLimit = 127.0;
// The to/from value that ToFromValue treats as "from", turning the pointer round by 180.
constexpr int kToFromFrom = 2;

// ---- elements

// Element numbers along the chain.
constexpr int kChainLength = 17;
// Positions counted from the root, matching the n each record passes to Head below. HsiPreUpdate
// looks elements up by these numbers, so reordering the chain means changing both.
constexpr int kChainIndexLit = 1;
constexpr int kChainCard = 2;
constexpr int kChainLitCard = 3;
constexpr int kChainToFrom = 4;
constexpr int kChainGlideslopeFlag = 9;
constexpr int kChainNavFlag = 10;
constexpr int kChainLitFirst = 4;   // elements lit by the panel lights: 4 to 15
constexpr int kChainLitLast = 15;
constexpr int kChainLitBackground = 16;

// Each element's image flags while the instrument is unlit, as it is installed.
constexpr std::array<std::uint32_t, kChainLength> kUnlitFlags{
    0x11, 0x40004003, 0x83, 0x40004083, 0x83, 0x83, 0x83, 0x83, 0x3,
    0x4002, 0x4003, 0x83, 0x6, 0x6, 0x6, 0x4003, 0x40006003,
};
// Only these two bits are restored from kUnlitFlags when the lights go off. Every other bit, the
// hidden one included, stays as it is.
constexpr std::uint32_t kLightingFlags = panel::kImageLuminous | panel::kImageNoLuminous;

// Both lists end with a zero record. The gauge list goes on both cards and the glideslope slider,
// the string list on the three readouts.
constexpr panel::FailureRecord kGaugeFailures[] = {{20, 2}, {0, 0}};
constexpr panel::FailureRecord kStringFailures[] = {{20, 3}, {0, 0}};

// Shared by every readout through Readout.
constexpr const char* kFont = "Quartz";
constexpr std::int32_t kFontWeight = 700;
constexpr std::int32_t kCharset = 1;
constexpr std::uint32_t kTextFlags = 0x25;
constexpr std::uint32_t kTextColour = 0xFFFFFF;
constexpr std::uint32_t kTextBackground = 0x040404;
constexpr std::uint32_t kTextHighlight = 0xFFFFFF;

// Side 1 is the first officer's instrument. A null gauge, or parameters that IsFirstOfficerSide
// rejects, gives the captain's side 0.
int SideOf(const panel::GaugeHeader* gauge) { return gauge != nullptr && IsFirstOfficerSide(gauge->parameters) ? 1 : 0; }
// An element without an owning gauge falls back to side 0 as well.
int SideOf(const panel::Element* element) { return SideOf(element != nullptr ? element->gauge : nullptr); }

// keep goes straight to NavSourceFor. The tests show that keep 1 holds a selected GPS or INS even
// when it is unusable, while keep 0 falls back to the side's receiver. The pointers and the
// tooltip pass 0; the deviation, readouts, annunciator and flags pass 1.
int NavSource(int side, int keep) {
    const std::int32_t alternate = CalcInteger(side == 0 ? kReadAlternate1 : kReadAlternate2);
    const char* other = side == 0 ? kReadNavModeFo : kReadNavModeCapt;
    const char* own = side == 0 ? kReadNavModeCapt : kReadNavModeFo;
    // Only a positive alternate value reads the other side's selector. NavSourceFor still gets the
    // raw value, and the tests show a negative one still swaps the receiver.
    const std::int32_t mode = CalcInteger(alternate > 0 ? other : own);
    return NavSourceFor(side, keep, alternate, mode, Ins.NavState, VarInt(kTokenGpsFlags));
}

// GPS is usable only while the kGpsNavValid bit is set in the flags token.
bool GpsValid() { return (VarInt(kTokenGpsFlags) & kGpsNavValid) != 0; }
bool InsNavigating() { return Ins.NavState > 0; }

// The INS course is a true track, so it is measured from the true heading; the other sources use
// the magnetic one.
double Heading(int source) { return VarValue(source == kSourceIns ? kTokenHeadingTrue : kTokenHeadingMagnetic); }

// Any source value other than the two receivers and GPS reads the INS desired track.
double Course(int source) {
    switch (source) {
        case kSourceVor1: return VarValue(kTokenCourse1);
        case kSourceVor2: return VarValue(kTokenCourse2);
        case kSourceGps: return VarValue(kTokenGpsTrack) * kDegreesPerRadian;
        default: return Ins.DesiredTrack;
    }
}

// A NaN passes through unchanged, since both comparisons are false; OnDial then puts it at rest.
double Clamp(double v, double limit) { return v < -limit ? -limit : (v > limit ? limit : v); }

// ---- value callbacks

double CardValue(panel::Element*) {
    // Only the card callbacks refresh the magnetic heading token. The bug and the heading readout
    // read it without a refresh.
    Refresh(kTokenHeadingMagnetic);
    // Negated so the card turns against the heading: 350 gives -350.
    return -VarValue(kTokenHeadingMagnetic);
}

// A bug of 10 at heading 350 gives 20.
double HeadingBugValue(panel::Element*) { return RelativeAngle(CalcNumber(kReadHeadingBug), VarValue(kTokenHeadingMagnetic)); }

double CourseValue(panel::Element* e) {
    // With keep 0, an unusable GPS or INS gives the receiver's course. Course 100 at heading 30
    // gives 70.
    const int source = NavSource(SideOf(e), 0);
    return RelativeAngle(Course(source), Heading(source));
}

double ToFromValue(panel::Element* e) {
    const int source = NavSource(SideOf(e), 0);
    double c = Course(source);
    // Only the receivers report "from", so a GPS or INS pointer is never turned round.
    const bool from = (source == kSourceVor1 && VarInt(kTokenToFrom1) == kToFromFrom) ||
                      (source == kSourceVor2 && VarInt(kTokenToFrom2) == kToFromFrom);
    if (from) {
        c += 180.0;
        // A course of 180 "from" becomes 360 here and then 0, keeping the angle below 360 before
        // RelativeAngle.
        if (c >= 360.0) c -= 360.0;
    }
    return RelativeAngle(c, Heading(source));
}

// The deviation bar turns with the course pointer.
double BarAngleValue(panel::Element* e) { return CourseValue(e); }

double DeviationValue(panel::Element* e) {
    double v = 0.0;
    // keep 1 makes the bar follow the selected source even while it is unusable.
    switch (NavSource(SideOf(e), 1)) {
        case kSourceVor1: v = VarValue(kTokenDeviation1); break;
        case kSourceVor2: v = VarValue(kTokenDeviation2); break;
        case kSourceGps:
            Refresh(kTokenGpsCrossTrack);
            v = Clamp(VarValue(kTokenGpsCrossTrack) / kGpsDeviationMetres, kDeviationLimit);
            break;
        default: v = Clamp(Ins.CrossTrack * kInsDeviationPerMile, kDeviationLimit); break;
    }
    // Rounded through float, so the bar gets a single-precision deviation.
    return static_cast<double>(static_cast<float>(v));
}

double GlideslopeValue(panel::Element* e) {
    // Only receiver 2 has its own glideslope token. Every other source, GPS and INS included,
    // shows receiver 1's glideslope.
    if (NavSource(SideOf(e), 1) == kSourceVor2) return VarValue(kTokenGlideslope2);
    Refresh(kTokenGlideslope1);
    return VarValue(kTokenGlideslope1);
}

// The icon's frame is the source number, one of its four frames per source.
double AnnunciatorValue(panel::Element* e) { return NavSource(SideOf(e), 1); }

// What a pointer is given to draw: a host value that is not a number (or an infinite one) leaves it at rest,
// as the heading readout then reads 360, instead of at an angle the panel cannot draw.
template <double (*Value)(panel::Element*)>
double OnDial(panel::Element* e) {
    const double v = Value(e);
    // NaN and both infinities give 0; finite values of any size pass unchanged.
    return std::isfinite(v) ? v : 0.0;
}

// ---- string callbacks: each prints into its element's buffer, never past max_chars

template <typename Print>
void PrintInto(panel::Element* e, Print print) {
    auto* s = panel::element_as<panel::StringElement>(e);
    // A null cast or a missing buffer leaves the callback printing nothing, while it still returns
    // its value.
    if (s == nullptr || s->text == nullptr) return;
    // Counts the terminating zero: max_chars 3 gives 4 bytes, matching HeadingText. A zero or
    // negative max_chars gives 1 byte, room for the zero alone.
    const std::size_t size = static_cast<std::size_t>(s->max_chars > 0 ? s->max_chars : 0) + 1;
    print(s->text, size);
}

double HeadingReadout(panel::Element* e) {
    int n = 0;
    // PrintHeading returns the integer heading even when the buffer has no room (5.4 gives 5), and
    // that becomes the element value. n stays 0 if there is no buffer to print into.
    PrintInto(e, [&](char* out, std::size_t size) { n = PrintHeading(out, size, VarValue(kTokenHeadingMagnetic)); });
    return n;
}

// -1 marks an unusable GPS or INS, and the printer shows it as dots. A GPS distance of 77784 m
// gives 42.0 nm.
double DistanceShown(int source) {
    switch (source) {
        // Only receiver 1's distance token is refreshed here.
        case kSourceVor1: Refresh(kTokenDmeDistance1); return VarValue(kTokenDmeDistance1);
        case kSourceVor2: return VarValue(kTokenDmeDistance2);
        case kSourceGps: return GpsValid() ? VarValue(kTokenGpsDistance) / kMetresPerNauticalMile : -1.0;
        default: return InsNavigating() ? Ins.DistanceDisplay : -1.0;
    }
}

double GroundSpeedShown(int source) {
    switch (source) {
        case kSourceVor1: return VarValue(kTokenDmeSpeed1);
        case kSourceVor2: return VarValue(kTokenDmeSpeed2);
        case kSourceGps:
            Refresh(kTokenGroundVelocity);
            // fabs keeps the readout positive whatever the sign of the velocity.
            return GpsValid() ? std::fabs(VarValue(kTokenGroundVelocity) * kKnotsPerMetrePerSecond) : -1.0;
        default: return InsNavigating() ? Ins.InsGroundSpeed : -1.0;
    }
}

double DistanceReadout(panel::Element* e) {
    // The readouts use keep 1, so a selected but unusable GPS shows dots rather than the
    // receiver's values.
    const double d = DistanceShown(NavSource(SideOf(e), 1));
    PrintInto(e, [&](char* out, std::size_t size) { PrintDistance(out, size, d); });
    return d;
}

double GroundSpeedReadout(panel::Element* e) {
    const double v = GroundSpeedShown(NavSource(SideOf(e), 1));
    PrintInto(e, [&](char* out, std::size_t size) { PrintGroundSpeed(out, size, v); });
    return v;
}

// ---- the chain, built from the last element to the root (the host copies it for every instance)

constexpr panel::Element Head(panel::ElementKind kind, std::uint32_t bitmap, std::int32_t x, std::int32_t y, int n,
                              panel::Element** next, const panel::FailureRecord* failures = nullptr) {
    // The unlit flags are taken by n, so n must be the element's chain position.
    return panel::Element{kind, nullptr, next, bitmap, {x, y}, kUnlitFlags[static_cast<std::size_t>(n)], failures};
}

constexpr panel::StringElement Readout(std::int32_t x, std::int32_t y, panel::Size box, std::int32_t chars, int n,
                                       panel::StringCallback callback, char* buffer, panel::Element** next) {
    // String elements carry no bitmap and take the string failure list.
    return panel::StringElement{Head(panel::ElementKind::String, 0, x, y, n, next, kStringFailures),
                                box, chars, kFont, kFontWeight, kCharset, kTextFlags, kTextColour, kTextBackground,
                                kTextHighlight, callback, buffer};
}

// The module's own buffers, used only by a host that keeps the module's element records.
char HeadingText[4]{};
// One byte more than each readout's max_chars, for the terminating zero.
char DistanceText[5]{};
char GroundSpeedText[5]{};

// The chain is declared from its end so each record can take the address of the one after it.
// LitBackground ends the chain with a null next.
panel::StaticImageElement LitBackground{Head(panel::ElementKind::StaticImage, 4784, 0, 0, 16, nullptr)};
// Each next array holds one element and a null, and HsiPreUpdate follows only the first entry.
panel::Element* AnnunciatorNext[] = {&LitBackground.head, nullptr};
panel::IconElement Annunciator{Head(panel::ElementKind::Icon, 4800, 16, 51, 15, AnnunciatorNext), 4, &AnnunciatorValue};
panel::Element* GroundSpeedNext[] = {&Annunciator.head, nullptr};
panel::StringElement GroundSpeed = Readout(156, 14, {53, 16}, 4, 14, &GroundSpeedReadout, GroundSpeedText, GroundSpeedNext);
panel::Element* DistanceNext[] = {&GroundSpeed.head, nullptr};
panel::StringElement Distance = Readout(31, 14, {53, 16}, 4, 13, &DistanceReadout, DistanceText, DistanceNext);
panel::Element* HeadingNext[] = {&Distance.head, nullptr};
panel::StringElement HeadingText3 = Readout(98, 17, {37, 15}, 3, 12, &HeadingReadout, HeadingText, HeadingNext);
panel::Element* AircraftNext[] = {&HeadingText3.head, nullptr};
panel::StaticImageElement Aircraft{Head(panel::ElementKind::StaticImage, 4773, 96, 104, 11, AircraftNext)};
panel::Element* NavFlagNext[] = {&Aircraft.head, nullptr};
panel::StaticImageElement NavFlag{Head(panel::ElementKind::StaticImage, 4772, 56, 49, 10, NavFlagNext)};
panel::Element* GlideslopeFlagNext[] = {&NavFlag.head, nullptr};
panel::StaticImageElement GlideslopeFlag{Head(panel::ElementKind::StaticImage, 4771, 206, 46, 9, GlideslopeFlagNext)};
panel::Element* GlideslopeNext[] = {&GlideslopeFlag.head, nullptr};
panel::SliderElement Glideslope{Head(panel::ElementKind::Slider, 4769, 207, 118, 8, GlideslopeNext, kGaugeFailures),
                                nullptr, 0.0, &OnDial<GlideslopeValue>, 0.4};
panel::Element* BugNext[] = {&Glideslope.head, nullptr};
panel::NeedleElement Bug{Head(panel::ElementKind::Needle, 4761, 118, 126, 7, BugNext), {12, 80}, &OnDial<HeadingBugValue>};
panel::Element* BarNext[] = {&Bug.head, nullptr};
// Deviation drives the bar's x offset with scale -0.24, and the course angle turns it with scale
// -1. It turns about texture centre 118,126, the pivot the needles share.
panel::SpriteElement Bar{Head(panel::ElementKind::Sprite, 4759, 39, 47, 6, BarNext), {118, 126}, 1.0, 1.0,
                         &OnDial<DeviationValue>, -0.24, nullptr, 0.0, &OnDial<BarAngleValue>, -1.0};
panel::Element* CourseNext[] = {&Bar.head, nullptr};
panel::NeedleElement CoursePointer{Head(panel::ElementKind::Needle, 4755, 118, 126, 5, CourseNext), {56, 80}, &OnDial<CourseValue>};
panel::Element* ToFromNext[] = {&CoursePointer.head, nullptr};
panel::NeedleElement ToFrom{Head(panel::ElementKind::Needle, 4816, 118, 126, 4, ToFromNext), {12, 29}, &OnDial<ToFromValue>};
panel::Element* LitCardNext[] = {&ToFrom.head, nullptr};
// LitCard and Card share CardValue, and HsiPreUpdate shows exactly one of them.
panel::NeedleElement LitCard{Head(panel::ElementKind::Needle, 4752, 118, 126, 3, LitCardNext, kGaugeFailures), {80, 80}, &OnDial<CardValue>};
panel::Element* CardNext[] = {&LitCard.head, nullptr};
panel::NeedleElement Card{Head(panel::ElementKind::Needle, 4744, 118, 126, 2, CardNext, kGaugeFailures), {80, 80}, &OnDial<CardValue>};
panel::Element* IndexNext[] = {&Card.head, nullptr};
panel::StaticImageElement LitIndex{Head(panel::ElementKind::StaticImage, 4736, 27, 32, 1, IndexNext)};
panel::Element* BackgroundNext[] = {&LitIndex.head, nullptr};
panel::StaticImageElement Background{Head(panel::ElementKind::StaticImage, 4720, 0, 0, 0, BackgroundNext)};
// The root list that MakeGauge receives.
panel::Element* HsiElements[] = {&Background.head, nullptr};

// ---- tooltip

const char* TooltipSource(panel::GaugeHeader* gauge) { return kSourceNames[static_cast<std::size_t>(NavSource(SideOf(gauge), 0))]; }

double TooltipCourse(panel::GaugeHeader* gauge) {
    const int source = NavSource(SideOf(gauge), 0);
    // Receiver and GPS courses are given as read; only the INS course is turned into a magnetic
    // value.
    if (source != kSourceIns) return Course(source);
    double c = Ins.DesiredTrack - VarValue(kTokenMagneticVariation);
    // Wraps into (0, 360]: a result of 0 shows as 360, and -10 as 350.
    if (c <= 0.0) {
        c += 360.0;
    } else if (c > 360.0) {
        c -= 360.0;
    }
    return c;
}

// The raw bug setting, not the angle the bug needle draws.
double TooltipBug(panel::GaugeHeader*) { return CalcNumber(kReadHeadingBug); }

// A single parent area carrying the tooltip, closed by EndParent and an empty record.
panel::MouseArea HsiMouse[] = {
    {panel::MouseAreaKind::Parent, {0, 0}, {0, 0}, 0, 0, nullptr, kTooltip,
     {{panel::TooltipArgKind::Text, nullptr, &TooltipSource},
      {panel::TooltipArgKind::Integer, &TooltipCourse, nullptr},
      {panel::TooltipArgKind::Integer, &TooltipBug, nullptr}}},
    {panel::MouseAreaKind::EndParent, {}, {}, 0, 0, nullptr, nullptr, {}},
    {},
};

// Clears before setting, so a bit in both masks ends up set. A null element is left alone.
void SetFlags(panel::Element* e, std::uint32_t set, std::uint32_t clear) {
    if (e == nullptr) return;
    e->image_flags = (e->image_flags & ~clear) | set;
}

// A missing element counts as shown.
bool Hidden(const panel::Element* e) { return e != nullptr && (e->image_flags & panel::kImageHidden) != 0; }

}  // namespace

// The host copies the chain for every instance, so it is walked from this gauge's own elements,
// not the module's records.
void HsiPreUpdate(panel::GaugeHeader* gauge) {
    // The instance's chain; entries past its end stay null and change nothing.
    std::array<panel::Element*, kChainLength> chain{};
    panel::Element* e = gauge != nullptr && gauge->elements != nullptr ? gauge->elements[0] : nullptr;
    for (int n = 0; n < kChainLength && e != nullptr; ++n) {
        chain[static_cast<std::size_t>(n)] = e;
        e = e->next != nullptr ? e->next[0] : nullptr;
    }
    auto at = [&chain](int n) { return chain[static_cast<std::size_t>(n)]; };

    // Lighting: whether the instrument is lit is read back from the lit index marks.
    if (CalcInteger(kReadLighting) != 0) {
        // Read before ShowElement below unhides the lit index. On later lit frames the index is
        // shown and the flags are left alone.
        if (Hidden(at(kChainIndexLit))) {
            for (int n = kChainLitFirst; n <= kChainLitLast; ++n) SetFlags(at(n), panel::kImageLuminous, panel::kImageNoLuminous);
        }
        ShowElement(at(kChainLitBackground), true);
        ShowElement(at(kChainIndexLit), true);
        ShowElement(at(kChainCard), false);
        ShowElement(at(kChainLitCard), true);
    } else {
        if (at(kChainIndexLit) != nullptr && !Hidden(at(kChainIndexLit))) {
            // Every element gets its unlit lighting flags back, the lit background its own among them.
            for (int n = kChainLitFirst; n <= kChainLitBackground; ++n) {
                // Restoring just the lighting bits from kUnlitFlags returns each element to its
                // installed lighting, however many lit periods went before.
                SetFlags(at(n), kUnlitFlags[static_cast<std::size_t>(n)] & kLightingFlags, kLightingFlags);
            }
        }
        ShowElement(at(kChainLitBackground), false);
        ShowElement(at(kChainIndexLit), false);
        ShowElement(at(kChainCard), true);
        ShowElement(at(kChainLitCard), false);
    }

    // keep 1 makes the flags judge the selected source, so a GPS kept while invalid shows the nav
    // flag.
    const int source = NavSource(SideOf(gauge), 1);
    const bool powered = VarValue(kTokenHsiPower) != 0.0;

    // Shown for a receiver with any nonzero to/from value, regardless of power. GPS and INS always
    // hide it.
    ShowElement(at(kChainToFrom), (source == kSourceVor1 && VarInt(kTokenToFrom1) != 0) ||
                                      (source == kSourceVor2 && VarInt(kTokenToFrom2) != 0));

    // Valid means exactly 1.0, so 0.5 still shows the flag. GPS and INS never count as having a
    // glideslope, so their flag stays shown.
    const bool glideslope = (source == kSourceVor1 && VarValue(kTokenGlideslopeValid1) == 1.0) ||
                            (source == kSourceVor2 && VarValue(kTokenGlideslopeValid2) == 1.0);
    ShowElement(at(kChainGlideslopeFlag), !(powered && glideslope));

    const bool usable = (source == kSourceVor1 && VarValue(kTokenNavValid1) != 0.0) ||
                        (source == kSourceVor2 && VarValue(kTokenNavValid2) != 0.0) ||
                        (source == kSourceGps && GpsValid()) || (source == kSourceIns && InsNavigating());
    // The nav flag hides only when the instrument is powered and the selected source is usable.
    ShowElement(at(kChainNavFlag), !(powered && usable));
}

// The instrument's callback also carries the module lifecycle.
panel::GaugeHeader HsiGauge = MakeGauge("hsi", HsiElements, 100, HsiMouse, &HsiGaugeCallback);

}  // namespace qz730
