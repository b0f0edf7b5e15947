/*
 * Gives the weather step an empty body and builds the two radar headers, both with no elements or
 * mouse areas; only the radar header carries a callback, which does nothing.
 */
#include "qz730sys/radar/radar.h"

namespace qz730 {

void WeatherStep() {}

}  // namespace qz730

#include "qz730sys/module/gauge_table.h"

namespace qz730 {

namespace {
void RadarGaugeCallback(panel::GaugeHeader*, std::uint32_t, std::uintptr_t) {}
}  // namespace

panel::GaugeHeader RadarControlsGauge = MakeGauge("radar_controls", nullptr, 300, nullptr, nullptr);
panel::GaugeHeader RadarGauge = MakeGauge("radar", nullptr, 386, nullptr, &RadarGaugeCallback);

}  // namespace qz730
