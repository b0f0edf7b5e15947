// The configurable sound gauge module: one gauge, `kvt_xml_sound2`, that plays up to 100 WAV files when
// the aircraft's XML gauges write command numbers into a panel variable.
#include "lvarsound/sound_config.h"
#include "lvarsound/sound_engine.h"
#include "lvarsound/sound_gauge.h"
#include "panel/panel.h"

#if defined(_WIN32)
#define LVARSOUND_EXPORT __declspec(dllexport)
#else
#define LVARSOUND_EXPORT __attribute__((visibility("default")))
#endif

// Both tables are declared with C linkage and default visibility, so they are exported under their
// plain names rather than mangled ones.
extern "C" LVARSOUND_EXPORT panel::ImportTable ImportTable;
extern "C" LVARSOUND_EXPORT panel::ModuleLinkage Linkage;

// Starts zeroed, so Host() returns null until the table's panels entry is filled, and every Gauge
// routine below returns 0 in the meantime.
panel::ImportTable ImportTable{};

namespace lvarsound {
namespace {

constexpr std::uint32_t kGaugeBitmap = 256;        // 10 x 10
constexpr std::uint32_t kGaugeImageFlags = 0x83;
constexpr std::uint32_t kModuleVersion = 0x900;
constexpr std::uint32_t kModuleId = 0x13;

// Module-wide state, from module start to module unload.
SoundConfig Config;
// Config, Engine and Trigger exist once per module, so every installed gauge passes the same three
// to SoundGaugeUpdate; a second gauge therefore shares the first one's configuration and slots.
SoundEngine Engine;
TriggerState Trigger;

const panel::PanelFunctions* Host() { return ImportTable.panels.table; }

// Acts only on the pre-update service and ignores the third argument; the gauge's parameter
// string, or null when there is no gauge, goes on to SoundGaugeUpdate, which does the work.
void SoundGaugeCallback(panel::GaugeHeader* gauge, std::uint32_t service_id, std::uintptr_t) {
    if (service_id != panel::kServicePreUpdate) return;
    SoundGaugeUpdate(Trigger, Config, Engine, Host(), gauge != nullptr ? gauge->parameters : nullptr);
}

// The gauge's only element: one static image at the origin, using bitmap resource kGaugeBitmap and
// flags kGaugeImageFlags.
panel::StaticImageElement Background{
    {panel::ElementKind::StaticImage, nullptr, nullptr, kGaugeBitmap, {0, 0}, kGaugeImageFlags, nullptr}};
// A null-terminated list; every element-list routine passes its first entry, the head of
// Background.
panel::Element* Elements[] = {&Background.head, nullptr};

// The element-list routines hand the gauge's own list to the host.
std::intptr_t GaugeQuery() { return Host() && Host()->element_list_query ? Host()->element_list_query(Elements[0]) : 0; }
// Each routine checks both the table and its own entry before calling, and returns 0 when either
// is missing.
std::intptr_t GaugeInstall(std::intptr_t arg) {
    return Host() && Host()->element_list_install ? Host()->element_list_install(Elements[0], arg) : 0;
}
std::intptr_t GaugeInitialize() {
    return Host() && Host()->element_list_initialize ? Host()->element_list_initialize(Elements[0]) : 0;
}
std::intptr_t GaugeUpdate() { return Host() && Host()->element_list_update ? Host()->element_list_update(Elements[0]) : 0; }
std::intptr_t GaugeGenerate(std::intptr_t arg) {
    return Host() && Host()->element_list_generate ? Host()->element_list_generate(Elements[0], arg) : 0;
}
std::intptr_t GaugeDraw() { return Host() && Host()->element_list_plot ? Host()->element_list_plot(Elements[0]) : 0; }
std::intptr_t GaugeKill() { return Host() && Host()->element_list_kill ? Host()->element_list_kill(Elements[0]) : 0; }

// Built by a lambda called once; h{} leaves every field not set here zeroed.
panel::GaugeHeader SoundGauge = [] {
    panel::GaugeHeader h{};
    h.header_version = panel::kGaugeHeaderVersion;
    h.name = "kvt_xml_sound2";
    h.elements = Elements;
    h.query = &GaugeQuery;
    h.install = &GaugeInstall;
    h.initialize = &GaugeInitialize;
    h.update = &GaugeUpdate;
    h.generate = &GaugeGenerate;
    h.draw = &GaugeDraw;
    h.kill = &GaugeKill;
    h.default_width_mm = 20;
    h.mouse_areas = nullptr;
    h.callback = &SoundGaugeCallback;
    return h;
}();

void ModuleInit() { CreateSoundDevice(Engine); }

// Releases each of the kSlotCount slots before the device; the module test expects no audio buffer
// to remain after unload.
void ModuleDeinit() {
    for (int slot = 0; slot < kSlotCount; ++slot) ReleaseSlot(Engine, slot);
    ReleaseSoundDevice(Engine);
    // A module that stays mapped between loads starts the next one afresh.
    Config = SoundConfig{};
    Trigger = TriggerState{};
}

}  // namespace
}  // namespace lvarsound

// The module identifier, the start and stop routines, two zero fields, the version, and a
// null-terminated list holding the one gauge.
panel::ModuleLinkage Linkage{lvarsound::kModuleId,
                             &lvarsound::ModuleInit,
                             &lvarsound::ModuleDeinit,
                             0,
                             0,
                             lvarsound::kModuleVersion,
                             {&lvarsound::SoundGauge, nullptr}};
