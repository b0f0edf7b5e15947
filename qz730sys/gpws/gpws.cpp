#include "qz730sys/gpws/gpws.h"

namespace qz730 {

std::array<double, kClosureHistorySize> ClosureHistory{};
int GpwsMode = 0;

void GpwsUpdate() {}

}  // namespace qz730

#include "qz730sys/module/gauge_table.h"

namespace qz730 {

namespace {
void GpwsGaugeCallback(panel::GaugeHeader*, std::uint32_t, std::uintptr_t) {}
}  // namespace

panel::GaugeHeader GpwsGauge = MakeGauge("gpws", nullptr, 100, nullptr, &GpwsGaugeCallback);

}  // namespace qz730
