// The host panel interface as a gauge module sees it.
//
// The host loads a gauge module, writes the address of its panel function table into the module's
// exported `ImportTable`, reads the exported `Linkage` and the gauge headers it lists, and from then on
// calls the gauges through their callbacks, element callbacks and mouse lists. Modules call the host only
// through the function table. Shared by the modules and by the simulator host.
//
// The function table keeps the host's slot order: the operation documented at byte offset n of the
// 32-bit table is entry n / 4 here, with pointer-sized entries.
//
// Conventions where the host's documentation gives the order of fields but not their places:
//  - Records are laid out naturally for the system's C compiler. On a 32-bit process (the simulator's own)
//    every pointer and word is 4 bytes, so the documented byte offsets hold exactly (checked at the end of
//    this file); on 64 bits pointers are 8 bytes and the records grow accordingly.
//  - `SimVar`: the 8-byte values are aligned to 8 bytes on every system: token at 0, reserved at 4, type
//    at 8, 4 bytes of padding, the value at 16 and the previous value at 24 (32 bytes) on 32 bits.
//  - Every callback and every operation of the function table uses the C calling convention of the
//    system's compiler (cdecl on 32-bit x86; there is one convention on x86_64). A host calling with
//    another convention must call through a forwarder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace panel {

// ---------------------------------------------------------------------------------------------------------
// Host variables

// The 8-byte value of a host module variable: a double, or a 32-bit integer in its first 4 bytes for
// integer tokens.
union alignas(8) SimValue {
    double number;
    std::int32_t integer;
    std::uint8_t bytes[8];
};
static_assert(sizeof(SimValue) == 8);

// One host module variable, refreshed with `lookup_var`.
struct SimVar {
    std::int32_t token = 0;      // host variable number
    void* reserved = nullptr;    // 0
    std::int32_t type = 0;       // 0
    SimValue value{};            // current value
    SimValue previous{};         // value before the last refresh
};

// ---------------------------------------------------------------------------------------------------------
// Gauge callbacks and services

enum ServiceId : std::uint32_t {
    kServicePreQuery = 0,
    kServicePostQuery = 1,
    kServicePreInstall = 2,
    kServicePostInstall = 3,
    kServicePreInitialize = 4,
    kServicePostInitialize = 5,
    kServicePreUpdate = 6,
    kServicePostUpdate = 7,
    kServicePreGenerate = 8,
    kServicePostGenerate = 9,
    kServicePreDraw = 10,
    kServicePostDraw = 11,
    kServicePreKill = 12,
    kServicePostKill = 13,
    kServiceConnect = 14,
    kServiceDisconnect = 15,
    kServicePanelOpen = 16,
    kServicePanelClose = 17,
};

struct GaugeHeader;
struct Element;

using GaugeCallback = void (*)(GaugeHeader* gauge, std::uint32_t service_id, std::uintptr_t extra_data);
// The seven routine entries of a gauge header: query, initialize, update, draw and kill take nothing;
// install and generate take one argument of their own.
using GaugeRoutine = std::intptr_t (*)();
using GaugeRoutineArg = std::intptr_t (*)(std::intptr_t arg);

// ---------------------------------------------------------------------------------------------------------
// Elements

enum class ElementKind : std::uint32_t {
    StaticImage = 1,
    Icon = 2,
    Needle = 3,
    Slider = 4,
    Sprite = 5,
    MovingImage = 6,
    String = 7,
};

// Image flags (32-bit).
inline constexpr std::uint32_t kImageHidden = 0x40000000;
inline constexpr std::uint32_t kImageLuminous = 0x4000;      // lit by the panel lights
inline constexpr std::uint32_t kImageNoLuminous = 0x80000000;

// Value callback: the element in, the value out (a frame number, an angle, an offset ...).
using ValueCallback = double (*)(Element* element);
// String callback: prints into the element's text buffer; the result is ignored by the host.
using StringCallback = double (*)(Element* element);

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

struct Size {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Host failure record: a failure key and what the element does while it is failed.
struct FailureRecord {
    std::int32_t key = 0;
    std::int32_t action = 0;
};

// The common head of every element record. Kind-specific records start with it.
struct Element {
    ElementKind kind = ElementKind::StaticImage;
    GaugeHeader* gauge = nullptr;      // owning gauge header; the host fills it at install
    Element** next = nullptr;          // next-element list, null-terminated; entry 0 is followed
    std::uint32_t resource = 0;        // bitmap resource id (the first frame for icons)
    Point position{};                  // gauge pixels
    std::uint32_t image_flags = 0;
    const FailureRecord* failures = nullptr;  // terminated by key 0; may be null
};

struct StaticImageElement {
    Element head;
};

struct IconElement {
    Element head;
    std::int32_t frames = 1;           // bitmaps resource .. resource + frames - 1
    ValueCallback value = nullptr;     // frame index
};

struct NeedleElement {
    Element head;
    Point pivot{};                     // rotation centre inside the bitmap
    ValueCallback value = nullptr;     // rotation angle, degrees clockwise
};

struct SliderElement {
    Element head;
    ValueCallback x_value = nullptr;   // may be null
    double x_scale = 0.0;
    ValueCallback y_value = nullptr;   // may be null
    double y_scale = 0.0;
};

struct SpriteElement {
    Element head;
    Point texture_centre{};
    double texture_scale_x = 1.0;
    double texture_scale_y = 1.0;
    ValueCallback x_value = nullptr;
    double x_scale = 0.0;
    ValueCallback y_value = nullptr;
    double y_scale = 0.0;
    ValueCallback rotation = nullptr;
    double rotation_scale = 0.0;
    // Source-variable slots: a host token whose value the host reads when the slot's callback is null.
    // A module may keep its own number in a slot and read it back from the element in the callback.
    std::int32_t x_source = 0;
    std::int32_t y_source = 0;
    std::int32_t rotation_source = 0;
    std::uint32_t mask_resource = 0;   // one-bit shape the texture is drawn through; 0 none
};

// A strip (the bitmap) seen through a window (the mask, at the element's position): the value v of an axis
// shows the strip from (v - min) * scale pixels on, v held to min .. max when max > min.
struct MovingImageElement {
    Element head;
    std::uint32_t mask_resource = 0;
    ValueCallback x_value = nullptr;
    double x_scale = 0.0;
    ValueCallback y_value = nullptr;
    double y_scale = 0.0;
    double x_min = 0.0;
    double x_max = 0.0;
    double y_min = 0.0;
    double y_max = 0.0;
};

struct StringElement {
    Element head;
    Size box{};
    std::int32_t max_chars = 0;        // characters the callback may print
    const char* font = nullptr;
    std::int32_t font_weight = 0;
    std::int32_t charset = 0;
    std::uint32_t text_flags = 0;
    std::uint32_t fore_colour = 0;
    std::uint32_t back_colour = 0;
    std::uint32_t highlight_colour = 0;
    StringCallback callback = nullptr;
    char* text = nullptr;              // buffer of max_chars + 1 bytes, owned by the module
};

// Kind-specific views of an element head; the head is the first member of every record.
template <typename T>
T* element_as(Element* element) {
    return reinterpret_cast<T*>(element);
}

// ---------------------------------------------------------------------------------------------------------
// Mouse areas

enum class MouseAreaKind : std::uint32_t {
    End = 0,         // end of the list
    Parent = 1,      // an area that holds child areas, coordinates in gauge pixels
    Child = 2,       // a click area, coordinates relative to its parent
    EndParent = 3,   // end of the current parent's children
};

// Mouse event flags, as delivered to a handler and as requested by an area.
inline constexpr std::uint32_t kMouseLeftSingle = 0x20000000;   // left button pressed
inline constexpr std::uint32_t kMouseLeftRelease = 0x00020000;  // left button released
inline constexpr std::uint32_t kMouseRepeat = 0x00200000;       // repeats while the button is held
inline constexpr std::uint32_t kMouseRightSingle = 0x80000000;  // right button pressed

struct MouseArea;

// Handler: the point relative to the area, the event flags; the result is ignored.
using MouseHandler = std::int32_t (*)(const Point* relative, std::uint32_t event_flags);
// Tooltip argument callbacks receive the gauge header of the instance under the mouse.
using TooltipNumberCallback = double (*)(GaugeHeader* gauge);
using TooltipTextCallback = const char* (*)(GaugeHeader* gauge);

enum class TooltipArgKind : std::uint32_t { None = 0, Number = 1, Integer = 2, Text = 3 };

struct TooltipArg {
    TooltipArgKind kind = TooltipArgKind::None;
    TooltipNumberCallback number = nullptr;  // Number and Integer
    TooltipTextCallback text = nullptr;      // Text
};

inline constexpr int kMaxTooltipArgs = 3;

struct MouseArea {
    MouseAreaKind kind = MouseAreaKind::End;
    Point position{};
    Size size{};                   // 0 x 0 on a parent covers the whole gauge
    std::int32_t cursor = 0;       // cursor id; 0 none
    std::uint32_t mouse_flags = 0; // events the handler wants
    MouseHandler handler = nullptr;
    const char* tooltip = nullptr; // "%1!s!", "%2!d!" ... name the arguments; may be null
    TooltipArg tooltip_args[kMaxTooltipArgs]{};
};

// ---------------------------------------------------------------------------------------------------------
// Gauge header

inline constexpr std::uint32_t kGaugeHeaderVersion = 0x320;

struct GaugeHeader {
    std::uint32_t header_version = kGaugeHeaderVersion;
    const char* name = nullptr;
    Element** elements = nullptr;      // entry 0 is the root of the element tree
    GaugeRoutine query = nullptr;
    GaugeRoutineArg install = nullptr;
    GaugeRoutine initialize = nullptr;
    GaugeRoutine update = nullptr;
    GaugeRoutineArg generate = nullptr;
    GaugeRoutine draw = nullptr;
    GaugeRoutine kill = nullptr;
    std::uint32_t default_width_mm = 0;
    MouseArea* mouse_areas = nullptr;
    GaugeCallback callback = nullptr;
    const char* parameters = nullptr;  // filled by the host from the panel configuration
    // Host-owned: the host's instance this header copy belongs to.
    void* host_instance = nullptr;
};

// ---------------------------------------------------------------------------------------------------------
// Module linkage

inline constexpr std::uint32_t kMaxLinkedGauges = 15;

struct ModuleLinkage {
    std::uint32_t module_id = 0;
    void (*init)() = nullptr;
    void (*deinit)() = nullptr;
    std::uint32_t flags = 0;
    std::uint32_t status = 0;
    std::uint32_t module_version = 0;
    // Gauge headers in table order, then a null pointer.
    GaugeHeader* gauges[kMaxLinkedGauges + 1]{};
};

struct PanelFunctions;

struct ImportEntry {
    std::uint32_t id = 0;
    PanelFunctions* table = nullptr;
};

inline constexpr std::uint32_t kImportPanelTable = 0x0000000F;

// The two entries of `ImportTable`: {0x0F, table}, {0, 0}.
struct ImportTable {
    ImportEntry panels{kImportPanelTable, nullptr};
    ImportEntry end{};
};

inline constexpr const char* kLinkageExport = "Linkage";
inline constexpr const char* kImportTableExport = "ImportTable";

// ---------------------------------------------------------------------------------------------------------
// Panel function table

using ElementListOp = std::intptr_t (*)(Element* root);
using ElementListOpArg = std::intptr_t (*)(Element* root, std::intptr_t arg);
using TriggerKeyEventFn = std::int32_t (*)(std::uint32_t event_id, std::int32_t value);
using LookupVarFn = void (*)(SimVar* var);
using NamedVariableIdFn = std::int32_t (*)(const char* name);
using NamedVariableGetFn = double (*)(std::int32_t id);
using NamedVariableSetFn = void (*)(std::int32_t id, double value);
using ExecuteCalculatorCodeFn = std::int32_t (*)(const char* code, double* number_result,
                                                 std::int32_t* integer_result, const char** text_result);

using ReservedSlot = void*;

struct PanelFunctions {
    ReservedSlot reserved_0_23[24]{};
    ElementListOp element_list_query = nullptr;          // byte 96
    ElementListOpArg element_list_install = nullptr;     // byte 100
    ElementListOp element_list_initialize = nullptr;     // byte 104
    ElementListOp element_list_update = nullptr;         // byte 108
    ElementListOpArg element_list_generate = nullptr;    // byte 112
    ElementListOp element_list_plot = nullptr;           // byte 116
    ReservedSlot reserved_30 = nullptr;
    ElementListOp element_list_kill = nullptr;           // byte 124
    ReservedSlot reserved_32_35[4]{};
    TriggerKeyEventFn trigger_key_event = nullptr;       // byte 144
    ReservedSlot reserved_37_39[3]{};
    LookupVarFn lookup_var = nullptr;                    // byte 160
    ReservedSlot reserved_41_50[10]{};
    NamedVariableIdFn named_variable_id = nullptr;       // byte 204
    ReservedSlot reserved_52 = nullptr;
    NamedVariableGetFn named_variable_get = nullptr;     // byte 212
    ReservedSlot reserved_54 = nullptr;
    NamedVariableSetFn named_variable_set = nullptr;     // byte 220
    ReservedSlot reserved_56_68[13]{};
    ExecuteCalculatorCodeFn execute_calculator_code = nullptr;  // byte 276
    ReservedSlot reserved_70_79[10]{};
};

// Entry index of a documented 32-bit byte slot.
constexpr std::size_t slot_entry(std::size_t byte_offset) { return byte_offset / 4; }

#define PANEL_SLOT_CHECK(member, byte) \
    static_assert(offsetof(PanelFunctions, member) == slot_entry(byte) * sizeof(void*))
PANEL_SLOT_CHECK(element_list_query, 96);
PANEL_SLOT_CHECK(element_list_install, 100);
PANEL_SLOT_CHECK(element_list_initialize, 104);
PANEL_SLOT_CHECK(element_list_update, 108);
PANEL_SLOT_CHECK(element_list_generate, 112);
PANEL_SLOT_CHECK(element_list_plot, 116);
PANEL_SLOT_CHECK(element_list_kill, 124);
PANEL_SLOT_CHECK(trigger_key_event, 144);
PANEL_SLOT_CHECK(lookup_var, 160);
PANEL_SLOT_CHECK(named_variable_id, 204);
PANEL_SLOT_CHECK(named_variable_get, 212);
PANEL_SLOT_CHECK(named_variable_set, 220);
PANEL_SLOT_CHECK(execute_calculator_code, 276);
#undef PANEL_SLOT_CHECK

// The 32-bit layout, byte for byte as documented.
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(PanelFunctions) == 80 * 4);
static_assert(offsetof(ImportTable, panels) == 0 && offsetof(ImportEntry, id) == 0 &&
              offsetof(ImportEntry, table) == 4 && offsetof(ImportTable, end) == 8 && sizeof(ImportTable) == 16);
static_assert(offsetof(ModuleLinkage, module_id) == 0 && offsetof(ModuleLinkage, init) == 4 &&
              offsetof(ModuleLinkage, deinit) == 8 && offsetof(ModuleLinkage, flags) == 12 &&
              offsetof(ModuleLinkage, status) == 16 && offsetof(ModuleLinkage, module_version) == 20 &&
              offsetof(ModuleLinkage, gauges) == 24);
static_assert(offsetof(SimVar, token) == 0 && offsetof(SimVar, reserved) == 4 && offsetof(SimVar, type) == 8 &&
              offsetof(SimVar, value) == 16 && offsetof(SimVar, previous) == 24 && sizeof(SimVar) == 32);
#endif
static_assert(alignof(SimValue) == 8 && offsetof(SimVar, value) % 8 == 0);

#if defined(_WIN32) && !defined(_WIN64)
// On 32-bit Windows a function type names its convention; these are the C one.
static_assert(std::is_same_v<GaugeCallback, void(__cdecl*)(GaugeHeader*, std::uint32_t, std::uintptr_t)>);
static_assert(std::is_same_v<ValueCallback, double(__cdecl*)(Element*)>);
static_assert(std::is_same_v<MouseHandler, std::int32_t(__cdecl*)(const Point*, std::uint32_t)>);
static_assert(std::is_same_v<LookupVarFn, void(__cdecl*)(SimVar*)>);
static_assert(std::is_same_v<ExecuteCalculatorCodeFn,
                             std::int32_t(__cdecl*)(const char*, double*, std::int32_t*, const char**)>);
#endif

}  // namespace panel
