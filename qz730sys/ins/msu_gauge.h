// The mode selector unit (`msu` gauge): a five-position rotary switch with a READY NAV lamp and the rapid
// alignment button.
#pragma once

#include <cstdint>

#include "qz730sys/ins/ins_state.h"

namespace qz730 {

// One mouse event on the switch area of a target position. The switch has a detent: the direct moves
// STBY-OFF, OFF-STBY, NAV-ALIGN and ALIGN-NAV happen at the press; every other move, ATT included, on the
// third event of one press (press, then two repeats while held). Returns true when the switch moved (it
// clicks).
bool MsuSwitchEvent(InsState& ins, int target, std::uint32_t event_flags);

// The rapid alignment button; it works only in ALIGN, for as long as ALIGN stays selected.
void MsuRapidAlign(InsState& ins);

// READY NAV: ALIGN selected and the status below 6.
bool ReadyNavLit(const InsState& ins);

}  // namespace qz730
