// Heap allocations of the whole benchmark program, modules included: every benchmark program links a
// counting replacement of the global operator new, and reads the count before and after what it measures.
#pragma once

#include <cstdint>

namespace qz730::bench {

// Allocations through operator new since the program started.
std::uint64_t allocations();

}  // namespace qz730::bench
