#include "sim/process_memory.h"

#include <cstdint>
#include <cstdlib>  // first: it tells which C library this is

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace sim {

#if defined(__linux__) && defined(__GLIBC__)

void prepare_process_memory() {
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
    constexpr int kRoom = 64 << 20;  // the heap's first growth, and what it grows by after
    // Blocks below 64 MB from the heap; freed memory kept (up to 256 MB at the top) for the next one.
    mallopt(M_MMAP_THRESHOLD, kRoom);
    mallopt(M_TRIM_THRESHOLD, 4 * kRoom);
    mallopt(M_TOP_PAD, kRoom);
    // Grow the heap now, by its room, and ask for 2 MB pages over what it grew by. A page faulted in then
    // brings 2 MB at once instead of 4 kB (the system may still give small pages: nothing else changes).
    const auto before = reinterpret_cast<std::uintptr_t>(sbrk(0));
    if (void* p = std::malloc(kHugePage)) std::free(p);
    const auto after = reinterpret_cast<std::uintptr_t>(sbrk(0));
    std::uintptr_t first = (before + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = after & ~(kHugePage - 1);
    if (before == static_cast<std::uintptr_t>(-1) || last <= first) return;
    madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    // The heap goes on from a 2 MB boundary: a block that is never used (nor its pages touched) fills the
    // heap up to it. Where the heap starts is chosen anew each run; without this what the host keeps would
    // lie across its 2 MB pages differently each time, and the process's memory vary by a page or so.
    void* probe = std::malloc(kHugePage);  // from the top of the heap: its chunk starts 16 bytes before
    if (probe == nullptr) return;
    const std::uintptr_t chunk = reinterpret_cast<std::uintptr_t>(probe) - 16;
    std::free(probe);
    if (first < chunk + 64) first += kHugePage;
    if (first + kHugePage <= last) {
        // A chunk of (request + 8) rounded up to 16 bytes: this one ends where the next begins, at `first`.
        static void* filler = std::malloc(first - chunk - 8);
        (void)filler;
    }
}

#else

void prepare_process_memory() {}

#endif

}  // namespace sim
