// Wipers and the rolling and wind noise.
#pragma once

namespace qz730 {

// Fifth section of the systems timer.
void WiperStep();
void NoiseStep();

}  // namespace qz730
