/*
 * Defines the INS entry points and the msu and ins gauges as empty bodies: the gauges have no
 * elements or mouse areas, and their callbacks ignore every service.
 */
#include "qz730sys/ins/ins.h"

// Placeholder until the INS lands.
namespace qz730 {

void InsTimerSection() {}
void BatteryStep() {}
void InsConnect() {}
void InsDisconnect() {}

}  // namespace qz730

#include "qz730sys/module/gauge_table.h"

namespace qz730 {

namespace {
void MsuGaugeCallback(panel::GaugeHeader*, std::uint32_t, std::uintptr_t) {}
void InsGaugeCallback(panel::GaugeHeader*, std::uint32_t, std::uintptr_t) {}
}  // namespace

panel::GaugeHeader MsuGauge = MakeGauge("msu", nullptr, 191, nullptr, &MsuGaugeCallback);
panel::GaugeHeader InsGauge = MakeGauge("ins", nullptr, 368, nullptr, &InsGaugeCallback);

}  // namespace qz730
