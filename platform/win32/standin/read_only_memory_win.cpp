// The read-only parts of a loaded module on Windows: the sections of the PE image holding an address that
// are not writable.
#include <windows.h>

#include "sim/read_only_memory.h"

namespace sim {

// Finds the module whose image holds `inside`, without changing its reference count, then walks
// the PE section table and returns one range per section lacking the write flag; an address
// outside any module gives an empty list.
std::vector<MemoryRange> read_only_ranges_of(const void* inside) {
    std::vector<MemoryRange> ranges;
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCSTR>(inside), &module) ||
        module == nullptr) {
        return ranges;
    }
    const auto base = reinterpret_cast<std::uintptr_t>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    // e_lfanew is the offset from the image base to the NT headers, and the section headers follow
    // them.
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + static_cast<std::uintptr_t>(dos->e_lfanew));
    const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
    for (unsigned i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
        if ((section->Characteristics & IMAGE_SCN_MEM_WRITE) != 0) continue;
        const std::uintptr_t begin = base + section->VirtualAddress;
        // VirtualSize is the section's size in memory, so end is one past its last byte.
        ranges.push_back({begin, begin + section->Misc.VirtualSize});
    }
    return ranges;
}

// True when all `size` bytes from p fit inside one range, with the room left computed as end minus
// begin so begin plus size cannot overflow; for a range 0x1000 to 0x2000 and p at 0x1FF0, 16 bytes
// fit and 17 do not.
bool within(const std::vector<MemoryRange>& ranges, const void* p, std::size_t size) {
    const auto begin = reinterpret_cast<std::uintptr_t>(p);
    for (const MemoryRange& range : ranges) {
        if (begin >= range.begin && begin <= range.end && size <= range.end - begin) return true;
    }
    return false;
}

}  // namespace sim
