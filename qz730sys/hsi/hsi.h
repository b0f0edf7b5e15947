// Horizontal situation indicator.
#pragma once

#include "panel/panel.h"

namespace qz730 {

// Lighting, navigation source and flags of one hsi instance, run by its pre-update.
void HsiPreUpdate(panel::GaugeHeader* gauge);

}  // namespace qz730
