// The module's gauge table: the eight gauge headers, the shared routine entries, and `Linkage`.
#pragma once

#include "panel/panel.h"
#include "qz730sys/host/panel_host.h"

extern "C" QZ730_EXPORT panel::ModuleLinkage Linkage;

namespace qz730 {

// The seven routine entries every header of the module points at. Each forwards to the host operation of
// the same kind and always hands it the root element of the first gauge in the table, `hsi`.
std::intptr_t GaugeQuery();
std::intptr_t GaugeInstall(std::intptr_t arg);
std::intptr_t GaugeInitialize();
std::intptr_t GaugeUpdate();
std::intptr_t GaugeGenerate(std::intptr_t arg);
std::intptr_t GaugeDraw();
std::intptr_t GaugeKill();

// A gauge header of this module.
constexpr panel::GaugeHeader MakeGauge(const char* name, panel::Element** elements, std::uint32_t width_mm,
                                       panel::MouseArea* mouse_areas, panel::GaugeCallback callback) {
    panel::GaugeHeader h{};
    h.header_version = panel::kGaugeHeaderVersion;
    h.name = name;
    h.elements = elements;
    h.query = &GaugeQuery;
    h.install = &GaugeInstall;
    h.initialize = &GaugeInitialize;
    h.update = &GaugeUpdate;
    h.generate = &GaugeGenerate;
    h.draw = &GaugeDraw;
    h.kill = &GaugeKill;
    h.default_width_mm = width_mm;
    h.mouse_areas = mouse_areas;
    h.callback = callback;
    return h;
}

// The headers, in table order.
extern panel::GaugeHeader HsiGauge;
extern panel::GaugeHeader GpwsGauge;
extern panel::GaugeHeader RadarControlsGauge;
extern panel::GaugeHeader RadarGauge;
extern panel::GaugeHeader MsuGauge;
extern panel::GaugeHeader InsGauge;
extern panel::GaugeHeader WiperGauge;
extern panel::GaugeHeader WiperSwitchGauge;

}  // namespace qz730
