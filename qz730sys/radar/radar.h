// Weather radar.
#pragma once

namespace qz730 {

// Second section of the systems timer: one weather sample, while FSUIPC is linked.
void WeatherStep();

}  // namespace qz730
