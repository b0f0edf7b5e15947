/*
 * Builds the module linkage listing the gauges offered to the host, ended by nullptr. It also
 * routes the module-wide element-list calls to the HSI gauge's first element.
 */
#include "qz730sys/module/gauge_table.h"

namespace {
void ModuleInit() {}
void ModuleDeinit() {}
}  // namespace

panel::ModuleLinkage Linkage{
    0x13,           // module id
    &ModuleInit,    // the module has no start-up work of its own
    &ModuleDeinit,
    0,              // flags
    0,              // status
    0x900,          // module version
    {&qz730::HsiGauge, &qz730::GpwsGauge, &qz730::RadarControlsGauge, &qz730::RadarGauge, &qz730::MsuGauge,
     &qz730::InsGauge, &qz730::WiperGauge, &qz730::WiperSwitchGauge, nullptr},
};

namespace qz730 {

namespace {
// nullptr when the HSI gauge has no element list.
panel::Element* HsiRoot() { return HsiGauge.elements != nullptr ? HsiGauge.elements[0] : nullptr; }
}  // namespace

// Each entry point passes the HSI root, or nullptr, to the matching element-list routine and
// returns its result.
std::intptr_t GaugeQuery() { return ElementListQuery(HsiRoot()); }
std::intptr_t GaugeInstall(std::intptr_t arg) { return ElementListInstall(HsiRoot(), arg); }
std::intptr_t GaugeInitialize() { return ElementListInitialize(HsiRoot()); }
std::intptr_t GaugeUpdate() { return ElementListUpdate(HsiRoot()); }
std::intptr_t GaugeGenerate(std::intptr_t arg) { return ElementListGenerate(HsiRoot(), arg); }
std::intptr_t GaugeDraw() { return ElementListPlot(HsiRoot()); }
std::intptr_t GaugeKill() { return ElementListKill(HsiRoot()); }

}  // namespace qz730
