// Where a loaded library's read-only data lies. A text there (a string literal of a gauge module) cannot
// change while the library stays loaded, so the host may remember what it found for it by its address alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

struct MemoryRange {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;  // one past the last byte
};

// The segments mapped without write permission of the loaded object that holds the address (none when no
// loaded object holds it).
std::vector<MemoryRange> read_only_ranges_of(const void* inside);

// Whether the bytes [p, p + size) lie within one of the ranges.
bool within(const std::vector<MemoryRange>& ranges, const void* p, std::size_t size);

}  // namespace sim
