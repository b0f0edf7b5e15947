/*
 * Finds the loaded object whose loadable segments hold an address, through dl_iterate_phdr, and
 * collects that object's loadable segments mapped without write permission; within then tests a
 * byte span against those ranges.
 */
#include "sim/read_only_memory.h"

#include <link.h>

namespace sim {

namespace {
struct Search {
    std::uintptr_t address = 0;
    std::vector<MemoryRange>* ranges = nullptr;
};

// The first pass only asks whether any PT_LOAD segment of this object holds the address. Returning
// 0 moves the iteration on to the next object, and returning 1 ends it once the ranges are
// collected.
int visit(dl_phdr_info* info, std::size_t, void* data) {
    auto* search = static_cast<Search*>(data);
    bool holds = false;
    for (int i = 0; i < info->dlpi_phnum && !holds; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD) continue;
        const std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
        holds = search->address >= begin && search->address < begin + segment.p_memsz;
    }
    if (!holds) return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W) != 0) continue;
        const std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
        search->ranges->push_back({begin, begin + segment.p_memsz});
    }
    return 1;  // found: stop
}
}  // namespace

std::vector<MemoryRange> read_only_ranges_of(const void* inside) {
    std::vector<MemoryRange> ranges;
    Search search{reinterpret_cast<std::uintptr_t>(inside), &ranges};
    dl_iterate_phdr(&visit, &search);
    return ranges;
}

bool within(const std::vector<MemoryRange>& ranges, const void* p, std::size_t size) {
    const auto begin = reinterpret_cast<std::uintptr_t>(p);
    for (const MemoryRange& range : ranges) {
        // Checking begin <= end first lets size <= end - begin stand in for begin + size <= end
        // without overflow. A zero size at end still counts as within.
        if (begin >= range.begin && begin <= range.end && size <= range.end - begin) return true;
    }
    return false;
}

}  // namespace sim
