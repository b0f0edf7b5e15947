#include "qz730sys/wipers/wipers.h"

namespace qz730 {

void WiperStep() {}
void NoiseStep() {}

}  // namespace qz730

#include "qz730sys/module/gauge_table.h"

namespace qz730 {

namespace {
void WiperGaugeCallback(panel::GaugeHeader*, std::uint32_t, std::uintptr_t) {}
}  // namespace

panel::GaugeHeader WiperGauge = MakeGauge("wiper", nullptr, 1024, nullptr, &WiperGaugeCallback);
panel::GaugeHeader WiperSwitchGauge = MakeGauge("wiperswitch", nullptr, 100, nullptr, nullptr);

}  // namespace qz730
