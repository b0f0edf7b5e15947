#include "qz730sys/hsi/hsi.h"

namespace qz730 {

void HsiPreUpdate(panel::GaugeHeader*) {}

}  // namespace qz730

#include "qz730sys/module/gauge_table.h"
#include "qz730sys/module/module_state.h"

namespace qz730 {

// The instrument's elements come with the HSI itself; the callback carries the module lifecycle.
panel::GaugeHeader HsiGauge = MakeGauge("hsi", nullptr, 100, nullptr, &HsiGaugeCallback);

}  // namespace qz730
