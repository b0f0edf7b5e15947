// Nothing allocates on the heap per tick or per frame once the gauges are connected, host or module: the
// test binary counts every allocation (operator new and malloc) while the cockpit flies a few hundred ticks.
#include <gtest/gtest.h>

#include <ostream>
#include <streambuf>

#include <atomic>
#include <cstdlib>
#include <new>

#include "sim/testing/fixture.h"
#include "sim/testing/flight_setup.h"

extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);
extern "C" void* __libc_realloc(void* p, std::size_t size);
extern "C" void __libc_free(void* p);

namespace {
std::atomic<bool> g_counting{false};
std::atomic<std::uint64_t> g_allocations{0};
[[maybe_unused]] void counted() {
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

// Under AddressSanitizer (GCC says so with a macro, clang through __has_feature) the sanitizer owns the
// allocator, and replacing malloc beside it would crash the program: the test then skips itself.
#if defined(__SANITIZE_ADDRESS__)
#define QZ730_UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QZ730_UNDER_ADDRESS_SANITIZER 1
#endif
#endif

#if !defined(QZ730_UNDER_ADDRESS_SANITIZER)
// Every allocation of the process goes through these, the modules' included (they bind to the program's).
extern "C" void* malloc(std::size_t size) {
    counted();
    return __libc_malloc(size);
}
extern "C" void* calloc(std::size_t count, std::size_t size) {
    counted();
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* p, std::size_t size) {
    counted();
    return __libc_realloc(p, size);
}
extern "C" void free(void* p) { __libc_free(p); }

void* operator new(std::size_t size) {
    counted();
    if (void* p = __libc_malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete[](void* p) noexcept { __libc_free(p); }
void operator delete(void* p, std::size_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::size_t) noexcept { __libc_free(p); }
#define QZ730_COUNTING_ALLOCATIONS 1
#endif

namespace sim {
namespace {

class HostAllocationTest : public testing::HostTest {};

TEST_F(HostAllocationTest, NoAllocationPerTickOrFrameAfterConnect) {
#ifndef QZ730_COUNTING_ALLOCATIONS
    GTEST_SKIP() << "the sanitizers keep the allocator to themselves";
#else
    const auto failures = run_script(testing::ins_navigating_setup());
    ASSERT_TRUE(failures.empty()) << failures.front().where << ": " << failures.front().message;
    ASSERT_EQ(host->gauges().size(), 4u);
    // The first pass through every path resolves its names once.
    host->run_ticks(50);
    g_allocations = 0;
    g_counting = true;
    host->run_ticks(300);
    g_counting = false;
    EXPECT_EQ(g_allocations.load(), 0u) << "allocations in 300 ticks with frames";
    // Frames alone, drawn on their own.
    g_allocations = 0;
    g_counting = true;
    for (int i = 0; i < 100; ++i) host->frame();
    g_counting = false;
    EXPECT_EQ(g_allocations.load(), 0u) << "allocations in 100 frames";
    // With the log streaming, at either level.
    struct Discard : std::streambuf {
        int_type overflow(int_type c) override { return traits_type::not_eof(c); }
        std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
    } discard;
    std::ostream sink(&discard);
    host->log().set_stream(&sink);
    for (const auto level : {EventLog::Level::Changes, EventLog::Level::All}) {
        host->log().set_level(level);
        host->run_ticks(100);
        g_allocations = 0;
        g_counting = true;
        host->run_ticks(300);
        g_counting = false;
        EXPECT_EQ(g_allocations.load(), 0u) << "allocations in 300 ticks, log streaming at level " << static_cast<int>(level);
    }
    host->log().set_stream(nullptr);
#endif
}

}  // namespace
}  // namespace sim
