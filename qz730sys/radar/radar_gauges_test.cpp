// The radar and radar_controls gauges through the real host.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "qz730sys/radar/radar.h"
#include "sim/testing/fixture.h"
#include "sim/weather/radar_view.h"

namespace qz730 {
namespace {

// Elements of a radar instance, numbered depth-first from the bezel.
enum RadarElementNumber : int {
    // Element 0 is the bezel image; this is the first of three copies of the range-line icon,
    // drawn beneath both cell layers.
    kLinesUnder = 1,
    // The light layer: 71 cells of two sprites each fill elements 2 to 143, so the middle lines
    // land at 2 + 142 = 144.
    kFirstLight = 2,
    kLinesMiddle = 144,
    // The heavy layer repeats the same 71 cells in elements 145 to 286, and the bezel is drawn
    // again over them at 287.
    kFirstHeavy = 145,
    kBezelOver = 287,
    kRing = 288,
    // Five disc images, 289 to 293; DiscsShown reports them as 1 to 5.
    kFirstDisc = 289,
    kLinesOver = 294,
    kTape = 295,
    kRangeLinesNeedle = 296,
    kIntensityNeedle = 297,
    // One past the last needle; the flattened tree and the installed element list are both checked
    // against this count.
    kRadarElementCount = 298,
};


// The gauge pointers stay null until a test calls Install, so a host setting that must hold from
// the start, such as FSUIPC being absent, has to be made before that call.
class RadarGaugesTest : public sim::testing::GaugeHostTest {
protected:
    void SetUp() override {
        GaugeHostTest::SetUp();
        load("qz730sys");
    }
    void Install() {
        hsi = &host->install_gauge("qz730sys", "hsi", "1");
        controls = &host->install_gauge("qz730sys", "radar_controls", "");
        radar = &host->install_gauge("qz730sys", "radar", "");
    }
    // Returns the 1-based numbers of the disc images now shown, so if only element kFirstDisc + 3
    // shows the result is {4}; an empty result means no disc.
    std::vector<int> DiscsShown() const {
        std::vector<int> out;
        for (int i = 0; i < 5; ++i) {
            if (Shown(radar, kFirstDisc + i)) out.push_back(i + 1);
        }
        return out;
    }
    // Selector positions on the controls: OFF, STBY, 20, 50, 150.
    void Select(int position) {
        // Each point falls in one child area of the range control. OFF at (22,108) is (17,86)
        // inside the parent at (5,22), which is the child at (0,69) of size 35 by 35. The position
        // is not range checked.
        static constexpr panel::Point kAt[] = {{22, 108}, {22, 74}, {22, 39}, {57, 39}, {91, 39}};
        Click(controls, kAt[position].x, kAt[position].y);
    }

    // Set by Install and null before it.
    sim::GaugeInstance* hsi = nullptr;
    sim::GaugeInstance* controls = nullptr;
    sim::GaugeInstance* radar = nullptr;
};

TEST_F(RadarGaugesTest, HeadersElementsAndTooltips) {
    const sim::LoadedModule* module = host->find_module("qz730sys");
    ASSERT_NE(module, nullptr);
    // Gauges 2 and 3 of the module table are the controls and the radar; the controls gauge has no
    // callback.
    EXPECT_STREQ(module->gauges[2]->name, "radar_controls");
    EXPECT_EQ(module->gauges[2]->default_width_mm, 300u);
    EXPECT_EQ(module->gauges[2]->callback, nullptr);
    EXPECT_STREQ(module->gauges[3]->name, "radar");
    EXPECT_EQ(module->gauges[3]->default_width_mm, 386u);
    Install();
    // All 298 elements must exist before any element is looked up by its enum number.
    ASSERT_EQ(radar->elements.size(), static_cast<std::size_t>(kRadarElementCount));
    ASSERT_EQ(controls->elements.size(), 4u);

    // The cells of each layer in ascending sample number, two sprites a cell; the first cell is 27.
    const auto* first = reinterpret_cast<const panel::SpriteElement*>(E(radar, kFirstLight).element);
    // The texture resource is 20784 and its mask is the next resource, 20785. Both x and y follow
    // sample 27, and the rotation follows source 86.
    EXPECT_EQ(first->head.resource, 20784u);
    EXPECT_EQ(first->mask_resource, 20785u);
    // By the position formula in ElementTablesAsCreated, x 116 is lateral -3 (164 - 48), and y 294
    // is the row with forward 1.
    EXPECT_EQ(first->head.position.x, 116);
    EXPECT_EQ(first->head.position.y, 294);
    EXPECT_EQ(first->x_source, 27);
    EXPECT_EQ(first->y_source, 27);
    EXPECT_EQ(first->rotation_source, 86);
    EXPECT_EQ(first->texture_centre.x, 198);
    EXPECT_EQ(first->texture_scale_x, 0.225);
    // The second sprite of the same cell has another bitmap but the same sample number.
    const auto* second = reinterpret_cast<const panel::SpriteElement*>(E(radar, kFirstLight + 1).element);
    EXPECT_EQ(second->head.resource, 20800u);
    EXPECT_EQ(second->x_source, 27);
    const auto* last_heavy = reinterpret_cast<const panel::SpriteElement*>(E(radar, kBezelOver - 1).element);
    EXPECT_EQ(last_heavy->head.resource, 20768u);
    EXPECT_EQ(last_heavy->x_source, 304);
    // The same formula gives 164 + 16 * 4 = 228 across and 294 - 26 * 9 = 60 down for sample 304.
    EXPECT_EQ(last_heavy->head.position.x, 164 + 16 * 4);
    EXPECT_EQ(last_heavy->head.position.y, 294 - 26 * 9);
    EXPECT_EQ(E(radar, kBezelOver).element->resource, 20496u);
    EXPECT_EQ(E(radar, kTape).element->resource, 21232u);
    EXPECT_EQ(E(radar, kRangeLinesNeedle).depth, E(radar, kIntensityNeedle).depth) << "both needles are children of the tape";

    struct Tip {
        sim::GaugeInstance* gauge;
        int x, y;
        const char* text;
    };
    // Each point lies inside one parent area of the mouse tables; for example, radar (60,60) is
    // inside the area at (48,43) of size 52 by 52. A point with no tooltip yields "none" and fails
    // the comparison.
    for (const Tip& t : {Tip{radar, 60, 60, "Weather Radar Intensity Control"}, Tip{radar, 300, 60, "Range Lines Intensity Control"},
                         Tip{radar, 200, 200, "Weather Radar"}, Tip{controls, 50, 60, "Weather Radar Range Control"},
                         Tip{controls, 140, 60, "Weather Radar Gain Control"},
                         Tip{controls, 230, 10, "Weather Radar Anterior Tilt Control"}}) {
        EXPECT_EQ(host->tooltip(*t.gauge, {t.x, t.y}).value_or("none"), t.text) << t.x << "," << t.y;
    }
}

// The module's own element tree in drawing order (depth first), as created: before any callback ran.
void Flatten(panel::Element* e, std::vector<panel::Element*>& out) {
    // A null root adds nothing, so a gauge without elements flattens to an empty list.
    if (e == nullptr) return;
    out.push_back(e);
    // Children come as a null-terminated array of pointers, and a null array means no children.
    // Each child's whole subtree is added before the next child, which gives the numbering the
    // enum uses.
    for (panel::Element** next = e->next; next != nullptr && *next != nullptr; ++next) Flatten(*next, out);
}

TEST_F(RadarGaugesTest, ElementTablesAsCreated) {
    const sim::LoadedModule* module = host->find_module("qz730sys");
    ASSERT_NE(module, nullptr);
    struct Row {
        int index;
        panel::ElementKind kind;
        std::uint32_t bitmap;
        int x, y;
        std::uint32_t flags;
        int frames_or_pivot;   // icon images, needle rotation centre (both coordinates)
    };
    using K = panel::ElementKind;
    // Rows are fetched with at(), so a row index past the end throws rather than reading outside
    // the list. The last column is checked only for icons and needles.
    const auto check = [](const std::vector<panel::Element*>& list, std::initializer_list<Row> rows) {
        for (const Row& r : rows) {
            const panel::Element* e = list.at(static_cast<std::size_t>(r.index));
            EXPECT_EQ(e->kind, r.kind) << r.index;
            EXPECT_EQ(e->resource, r.bitmap) << r.index;
            EXPECT_EQ(e->position.x, r.x) << r.index;
            EXPECT_EQ(e->position.y, r.y) << r.index;
            EXPECT_EQ(e->image_flags, r.flags) << r.index;
            if (r.kind == K::Icon) {
                EXPECT_EQ(reinterpret_cast<const panel::IconElement*>(e)->frames, r.frames_or_pivot) << r.index;
            }
            if (r.kind == K::Needle) {
                const auto* needle = reinterpret_cast<const panel::NeedleElement*>(e);
                EXPECT_EQ(needle->pivot.x, r.frames_or_pivot) << r.index;
                EXPECT_EQ(needle->pivot.y, r.frames_or_pivot) << r.index;
            }
        }
    };

    std::vector<panel::Element*> radar_list;
    // Starts from the module table's own first element rather than the installed instance, so the
    // tree is seen before any callback changed it.
    Flatten(module->gauges[3]->elements[0], radar_list);
    ASSERT_EQ(radar_list.size(), static_cast<std::size_t>(kRadarElementCount));
    // The bezel bitmap appears twice, with flags 1 at the bottom and 3 over the cells. The
    // range-line icon appears three times with one bitmap and 6 frames. A cell's second sprite
    // adds 0x40000000 to the first sprite's 0x87 flags.
    check(radar_list, {
                          {0, K::StaticImage, 20496, 0, 0, 1, 0},
                          {kLinesUnder, K::Icon, 21120, 72, 60, 7, 6},
                          {kFirstLight, K::Sprite, 20784, 116, 294, 0x87, 0},
                          {kFirstLight + 1, K::Sprite, 20800, 116, 294, 0x40000087, 0},
                          {kLinesMiddle, K::Icon, 21120, 72, 60, 7, 6},
                          {kFirstHeavy, K::Sprite, 20752, 116, 294, 0x87, 0},
                          {kFirstHeavy + 1, K::Sprite, 20768, 116, 294, 0x40000087, 0},
                          {kBezelOver, K::StaticImage, 20496, 0, 0, 3, 0},
                          {kRing, K::Icon, 20656, 0, 0, 0x40004003, 1},
                          {kFirstDisc, K::StaticImage, 20992, 70, 70, 0x40003007, 0},
                          {kFirstDisc + 1, K::StaticImage, 21008, 70, 70, 0x40003007, 0},
                          {kFirstDisc + 2, K::StaticImage, 21024, 70, 70, 0x40003007, 0},
                          {kFirstDisc + 3, K::StaticImage, 21040, 70, 70, 0x40003007, 0},
                          {kFirstDisc + 4, K::StaticImage, 21056, 70, 70, 0x40003007, 0},
                          {kLinesOver, K::Icon, 21120, 72, 60, 7, 6},
                          {kTape, K::Icon, 21232, 36, 96, 0x40000003, 1},
                          {kRangeLinesNeedle, K::Needle, 21136, 320, 69, 0x83, 26},
                          {kIntensityNeedle, K::Needle, 21152, 74, 69, 0x83, 26},
                      });
    // Every cell sprite: ascending sample numbers, its place on the screen, its texture and mask.
    for (int layer = 0; layer < 2; ++layer) {
        // Holds the last sample number seen, so the first sprite of each cell must exceed the cell
        // before it; the second sprite of a pair is not compared.
        int previous = 0;
        for (int i = 0; i < 2 * 71; ++i) {
            const auto* s = reinterpret_cast<const panel::SpriteElement*>(radar_list.at(static_cast<std::size_t>((layer ? kFirstHeavy : kFirstLight) + i)));
            const int n = s->x_source;
            EXPECT_EQ(s->y_source, n);
            if (i % 2 == 0) {
                EXPECT_GT(n, previous) << i;
            }
            previous = n;
            // The decoded grid place fixes the sprite's screen position.
            const SampleGrid g = DecodeSample(n);
            EXPECT_EQ(s->head.position.x, 164 + 16 * g.lateral) << n;
            // Integer arithmetic: forward 28 gives 294 - 26 * 27 / 3 = 294 - 234 = 60.
            EXPECT_EQ(s->head.position.y, 294 - 26 * (g.forward - 1) / 3) << n;
            // Every mask is the resource right after its texture, as with 20784 and 20785.
            EXPECT_EQ(s->mask_resource, s->head.resource + 1) << n;
            EXPECT_EQ(s->texture_centre.y, 198);
            EXPECT_EQ(s->texture_scale_y, 0.225);
            EXPECT_EQ(s->x_scale, 1.0);
            EXPECT_EQ(s->y_scale, 1.0);
            EXPECT_EQ(s->rotation_scale, 1.0);
            EXPECT_EQ(s->rotation_source, 86);
        }
    }

    std::vector<panel::Element*> controls_list;
    Flatten(module->gauges[2]->elements[0], controls_list);
    ASSERT_EQ(controls_list.size(), 4u);
    // Background, then the range selector icon with 5 frames for the five positions Select uses,
    // then the gain needle and the tilt needle.
    check(controls_list, {
                             {0, K::StaticImage, 20480, 0, 0, 1, 0},
                             {1, K::Icon, 20512, 33, 49, 3, 5},
                             {2, K::Needle, 20544, 141, 71, 0x83, 17},
                             {3, K::Needle, 20528, 236, 72, 0x83, 24},
                         });
}

TEST_F(RadarGaugesTest, MouseTablesAsWritten) {
    const sim::LoadedModule* module = host->find_module("qz730sys");
    ASSERT_NE(module, nullptr);
    struct Row {
        panel::MouseAreaKind kind;
        int x, y, w, h;
        std::int32_t cursor;
        std::uint32_t flags;
        const char* tooltip;
    };
    using M = panel::MouseAreaKind;
    // Mouse flags for a single click and for a held button; in these tables only the two tilt
    // rockers are held.
    constexpr std::uint32_t kClick = 0x20000000;
    constexpr std::uint32_t kHeld = 0x20200000;
    // Areas are read in order from the start of the table with no bound, so the rows must not
    // outrun the table; each list ends with the End row.
    const auto check = [](const panel::MouseArea* areas, std::initializer_list<Row> rows) {
        int i = 0;
        for (const Row& r : rows) {
            const panel::MouseArea& a = areas[i];
            EXPECT_EQ(a.kind, r.kind) << i;
            EXPECT_EQ(a.position.x, r.x) << i;
            EXPECT_EQ(a.position.y, r.y) << i;
            EXPECT_EQ(a.size.width, r.w) << i;
            EXPECT_EQ(a.size.height, r.h) << i;
            EXPECT_EQ(a.cursor, r.cursor) << i;
            EXPECT_EQ(a.mouse_flags, r.flags) << i;
            // A missing tooltip is written as "-" in the rows.
            EXPECT_EQ(a.tooltip == nullptr ? std::string("-") : std::string(a.tooltip), r.tooltip) << i;
            // Only child areas carry a handler; parents and end markers group areas and hold
            // tooltips.
            EXPECT_EQ(a.handler != nullptr, r.kind == M::Child) << i;
            ++i;
        }
    };
    // On each knob, the left half (cursor 2) turns it down and the right half (cursor 1) turns it
    // up, as the clicks in IntensityKnobsLightingAndDiscs show. The screen area has a tooltip and
    // no children, and the final EndParent closes the outer parent.
    check(module->gauges[3]->mouse_areas, {
                                              {M::Parent, 0, 0, 0, 0, 0, 0, "-"},
                                              {M::Parent, 48, 43, 52, 52, 0, 0, "Weather Radar Intensity Control"},
                                              {M::Child, 0, 0, 26, 52, 2, kClick, "-"},
                                              {M::Child, 26, 0, 26, 52, 1, kClick, "-"},
                                              {M::EndParent, 0, 0, 0, 0, 0, 0, "-"},
                                              {M::Parent, 294, 43, 52, 52, 0, 0, "Range Lines Intensity Control"},
                                              {M::Child, 0, 0, 26, 52, 2, kClick, "-"},
                                              {M::Child, 26, 0, 26, 56, 1, kClick, "-"},
                                              {M::EndParent, 0, 0, 0, 0, 0, 0, "-"},
                                              {M::Parent, 48, 76, 300, 272, 0, 0, "Weather Radar"},
                                              {M::EndParent, 0, 0, 0, 0, 0, 0, "-"},
                                              {M::EndParent, 0, 0, 0, 0, 0, 0, "-"},
                                              {M::End, 0, 0, 0, 0, 0, 0, "-"},
                                          });
    // Range children run OFF, STBY, 20, 50, 150. The gain knob is split like the radar knobs. Tilt
    // has, from left to right, a held rocker that tilts up, a reset strip and a held rocker that
    // tilts down.
    check(module->gauges[2]->mouse_areas, {
                                              {M::Parent, 0, 0, 0, 0, 0, 0, "-"},
                                              {M::Parent, 5, 22, 104, 104, 0, 0, "Weather Radar Range Control"},
                                              {M::Child, 0, 69, 35, 35, 5, kClick, "-"},
                                              {M::Child, 0, 35, 35, 34, 5, kClick, "-"},
                                              {M::Child, 0, 0, 35, 35, 5, kClick, "-"},
                                              {M::Child, 35, 0, 34, 35, 5, kClick, "-"},
                                              {M::Child, 69, 0, 35, 35, 5, kClick, "-"},
                                              {M::EndParent, 0, 0, 0, 0, 0, 0, "-"},
                                              {M::Parent, 121, 43, 44, 44, 0, 0, "Weather Radar Gain Control"},
                                              {M::Child, 0, 0, 22, 44, 2, kClick, "-"},
                                              {M::Child, 22, 0, 22, 44, 1, kClick, "-"},
                                              {M::EndParent, 0, 0, 0, 0, 0, 0, "-"},
                                              {M::Parent, 180, 0, 100, 138, 0, 0, "Weather Radar Anterior Tilt Control"},
                                              {M::Child, 2, 16, 45, 110, 1, kHeld, "-"},
                                              {M::Child, 47, 16, 20, 110, 5, kClick, "-"},
                                              {M::Child, 67, 16, 45, 110, 2, kHeld, "-"},
                                              {M::EndParent, 0, 0, 0, 0, 0, 0, "-"},
                                              {M::EndParent, 0, 0, 0, 0, 0, 0, "-"},
                                              {M::End, 0, 0, 0, 0, 0, 0, "-"},
                                          });
}

TEST_F(RadarGaugesTest, WithoutFsuipcTheTapeCoversAnEmptyScreen) {
    // Set before Install, so the gauges are installed with FSUIPC already absent.
    host->set_fsuipc_present(false);
    Install();
    Select(2);
    host->run_ticks(80);
    EXPECT_TRUE(Shown(radar, kTape));
    // Range 20 is selected, yet no range-line icon, disc or cell shows; only the tape does.
    for (int n : {kLinesUnder, kLinesMiddle, kLinesOver}) EXPECT_FALSE(Shown(radar, n)) << n;
    EXPECT_TRUE(DiscsShown().empty());
    for (int n = kFirstLight; n < kLinesMiddle; ++n) ASSERT_FALSE(Shown(radar, n)) << n;
    for (int n = kFirstHeavy; n < kBezelOver; ++n) ASSERT_FALSE(Shown(radar, n)) << n;
    EXPECT_EQ(Count("0xCC10"), 0) << "no sampling without FSUIPC";
}

TEST_F(RadarGaugesTest, SamplingRunsOnlyWhileTheRadarIsOn) {
    Install();
    host->run_ticks(5);
    // Requests to offset 0xCC10 are counted in the host log.
    EXPECT_EQ(Count("\"offset\":\"0xCC10\""), 0) << "radar OFF";
    Select(1);   // STBY samples but shows no cell
    host->run_ticks(10);
    EXPECT_GE(Count("\"offset\":\"0xCC10\""), 8);
    for (int n = kFirstLight; n < kLinesMiddle; ++n) ASSERT_FALSE(Shown(radar, n)) << n;
    EXPECT_TRUE(Shown(radar, kLinesOver)) << "range lines show in STBY";
    EXPECT_FALSE(Shown(radar, kTape));
    Select(0);
    // One tick lets the OFF click take effect before the baseline count is taken, so any later
    // request would raise the count.
    host->run_ticks(1);
    const int requests = Count("\"offset\":\"0xCC10\"");
    host->run_ticks(10);
    EXPECT_EQ(Count("\"offset\":\"0xCC10\""), requests);
    EXPECT_FALSE(Shown(radar, kLinesOver));
}

TEST_F(RadarGaugesTest, IntensityKnobsLightingAndDiscs) {
    Install();
    Select(2);
    host->run_ticks(1);
    // Intensity 4, range lines 4: lines over the cells with image 3, disc 4.
    EXPECT_EQ(DiscsShown(), std::vector<int>{4});
    EXPECT_TRUE(Shown(radar, kLinesOver));
    EXPECT_EQ(Value(radar, kLinesOver), 3);
    // The needles move 40 per step: intensity 4 gives 40, 6 gives 120 and 0 gives -120, that is 40
    // * (level - 3).
    EXPECT_EQ(Value(radar, kIntensityNeedle), 40);
    EXPECT_EQ(Value(radar, kRangeLinesNeedle), 40);
    // Range lines down to 3: between the layers, image 4.
    Click(radar, 300, 60);
    host->run_ticks(1);
    EXPECT_TRUE(Shown(radar, kLinesMiddle));
    EXPECT_FALSE(Shown(radar, kLinesOver));
    EXPECT_EQ(Value(radar, kLinesMiddle), 4);
    // Intensity up to 6 and on: stops at 6, no disc; lines under both layers.
    for (int i = 0; i < 4; ++i) Click(radar, 90, 60);
    host->run_ticks(1);
    EXPECT_EQ(Value(radar, kIntensityNeedle), 120);
    EXPECT_TRUE(DiscsShown().empty());
    EXPECT_TRUE(Shown(radar, kLinesUnder));
    EXPECT_EQ(Value(radar, kLinesUnder), 2);
    // Down to 0 and beyond: stops at 0, every cell hidden, lines over with image RL - 1.
    for (int i = 0; i < 8; ++i) Click(radar, 55, 60);
    host->run_ticks(1);
    EXPECT_EQ(Value(radar, kIntensityNeedle), -120);
    EXPECT_TRUE(DiscsShown().empty());
    EXPECT_TRUE(Shown(radar, kLinesOver));
    EXPECT_EQ(Value(radar, kLinesOver), 2);
    // The knobs make no sound.
    EXPECT_EQ(Count("\"sound_play\""), 0);

    // The compass ring lights with the pedestal and the panel lights together.
    EXPECT_FALSE(Shown(radar, kRing));
    // The lvar alone is not enough; the ring appears only once aircraft token 10 is also set.
    host->set_lvar("PED_LITE", 1);
    host->run_ticks(1);
    EXPECT_FALSE(Shown(radar, kRing));
    ASSERT_TRUE(host->aircraft().set_token(10, 1));
    host->run_ticks(1);
    EXPECT_TRUE(Shown(radar, kRing));
}

TEST_F(RadarGaugesTest, ControlsMoveTheirKnobsAndClickWhileTheSimulationIsLive) {
    // Creates the two click sounds that the controls play.
    run_script("make-wav Sound/qz730/click1.wav 20 2000\nmake-wav Sound/qz730/click2.wav 20 1000");
    Install();
    host->run_ticks(1);
    EXPECT_EQ(Value(controls, 1), 0);
    // The gain needle moves 30 per step: gain 3 gives 15, 1 gives -45 and 4 gives 45, that is 30 *
    // gain - 75.
    EXPECT_EQ(Value(controls, 2), 15);   // gain 3
    EXPECT_EQ(Value(controls, 3), 0);
    Select(4);
    host->run_ticks(2);
    Select(4);
    host->run_ticks(1);
    EXPECT_EQ(Value(controls, 1), 4);
    EXPECT_EQ(Count("\"sound_play\",\"detail\":\"Sound/qz730/click2.wav\""), 2) << "even into the same position";
    // Gain: 1..4, silent.
    for (int i = 0; i < 3; ++i) Click(controls, 130, 60);
    host->run_ticks(1);
    EXPECT_EQ(Value(controls, 2), -45);
    // (155,60) is in the right half; five clicks from 1 stop at 4.
    for (int i = 0; i < 5; ++i) Click(controls, 155, 60);
    host->run_ticks(1);
    EXPECT_EQ(Value(controls, 2), 45);
    // Tilt: down 3 held, then up held through the detent (one click there) to the stop.
    Click(controls, 270, 70, 2);
    host->run_ticks(1);
    EXPECT_EQ(Value(controls, 3), 18);
    EXPECT_EQ(Count("\"sound_play\",\"detail\":\"Sound/qz730/click1.wav\""), 0);
    // (200,70) is in the left-hand rocker.
    Click(controls, 200, 70, 30);
    host->run_ticks(1);
    EXPECT_EQ(Value(controls, 3), -90);
    EXPECT_EQ(Count("\"sound_play\",\"detail\":\"Sound/qz730/click1.wav\""), 1);
    // Reset: back to 0 with a click; again at 0, nothing.
    Click(controls, 237, 70);
    host->run_ticks(2);
    Click(controls, 237, 70);
    host->run_ticks(1);
    EXPECT_EQ(Value(controls, 3), 0);
    EXPECT_EQ(Count("\"sound_play\",\"detail\":\"Sound/qz730/click1.wav\""), 2);
    // Paused: the values change silently.
    host->globals().set_word(0x268, 1);
    // Two ticks let the pause take effect before the clicks.
    host->run_ticks(2);
    Select(1);
    Click(controls, 200, 70);
    Click(controls, 270, 70);
    host->run_ticks(1);
    // The selector and tilt still move while paused, but both sound counts stay at 2.
    EXPECT_EQ(Value(controls, 1), 1);
    EXPECT_EQ(Count("\"sound_play\",\"detail\":\"Sound/qz730/click2.wav\""), 2);
    EXPECT_EQ(Count("\"sound_play\",\"detail\":\"Sound/qz730/click1.wav\""), 2);
}

TEST_F(RadarGaugesTest, StormAheadShowsAsDrawnCellsOnAGroundFixedPattern) {
    Install();
    ASSERT_TRUE(run_script("weather ground 0\nweather cell 0.15 0 4 9000 5 8 7").empty());
    host->aircraft().set("PLANE ALTITUDE", 0, "meters", 3000);
    Select(2);
    // Time for two full sweeps of the 71 ring slots, with at most one new answer per tick, plus a
    // few more ticks.
    host->run_ticks(2 * 71 + 5);
    const auto codes = sim::radar_codes(*radar);
    // Codes are keyed by sample number, from 27 to 304, one code per cell.
    ASSERT_EQ(codes.size(), 71u);
    // The storm 9 nm ahead: the cells around W 13 / 16 straight ahead show, with heavy levels in the core;
    // the near and far corners stay dark.
    EXPECT_GT(codes.at(149) + codes.at(151), 0);
    // A code holds the light level in its units and the heavy level in its tens (see SmoothCell),
    // so a code of 10 or more means a heavy level.
    EXPECT_GE(std::max(codes.at(149), codes.at(151)), 10);
    EXPECT_EQ(codes.at(27), 0);
    EXPECT_EQ(codes.at(304), 0);

    // What a person looking around sees: the grid of drawn codes, and each sprite's offsets.
    std::ostringstream out;
    sim::ScenarioRunner runner(*host);
    runner.set_output(&out);
    runner.run_text("print radar\nprint gauge radar", "test");
    const std::string text = out.str();
    const std::string grid = sim::radar_grid(*radar);
    // rfind at position 0 tests that the printed text starts with the grid.
    EXPECT_EQ(text.rfind(grid, 0), 0u);
    EXPECT_EQ(std::count(grid.begin(), grid.end(), '\n'), 11);
    EXPECT_NE(grid.find("W28"), std::string::npos);
    EXPECT_NE(grid.find(std::to_string(codes.at(151))), std::string::npos);
    EXPECT_NE(text.find("sprite bitmap 20784 at 116,294"), std::string::npos);
    EXPECT_NE(text.find(" rotation 0 texture "), std::string::npos);

    // The pattern moves with the ground: one pattern step east moves every texture one pixel column, one
    // step north a quarter pixel row; the sprites turn with the heading. The host keeps what it last drew,
    // so follow a sprite of the storm that shows.
    int lit = kFirstLight;
    while (lit < kLinesMiddle && !E(radar, lit).drawn) ++lit;
    ASSERT_LT(lit, kLinesMiddle);
    const double x = Value(radar, lit);
    const double y = E(radar, lit).value3;
    // One pattern step east in degrees. The aircraft moves 1.5 steps east and 1.5 quarter-steps
    // north, and the sprite is expected to shift one column and a quarter row.
    const double step_deg = 20.0 / (64 * 60.278);
    host->aircraft().set("PLANE LONGITUDE", 0, "degrees", step_deg * 1.5);
    host->aircraft().set("PLANE LATITUDE", 0, "degrees", 20.0 / (256 * 60.278) * 1.5);
    host->aircraft().set("PLANE HEADING DEGREES TRUE", 0, "degrees", 30);
    host->run_ticks(1);
    ASSERT_TRUE(E(radar, lit).drawn);
    EXPECT_EQ(Value(radar, lit), x + 1);
    EXPECT_EQ(E(radar, lit).value3, y - 0.25);
    EXPECT_EQ(E(radar, lit).value2, 30);
}

}  // namespace
}  // namespace qz730
