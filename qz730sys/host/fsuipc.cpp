#include "qz730sys/host/fsuipc.h"

#include <cstring>

#include "platform/platform.h"

namespace qz730 {

namespace {

constexpr std::uint32_t kRequestRead = 1;
constexpr std::uint32_t kRequestWrite = 2;
constexpr std::uint32_t kServerVersionOffset = 0x3304;
constexpr std::uint32_t kSimulatorVersionOffset = 0x3308;
constexpr std::uint32_t kClientVersionOffset = 0x330A;
constexpr std::uint16_t kClientVersion = 2001;
// Servers whose version word is below this are refused by fsuipc_open.
constexpr std::uint32_t kOldestServer = 0x19980005;
// The simulator version word must carry this in its high 16 bits; its low 16 bits are the
// simulator version itself.
constexpr std::uint32_t kSimulatorMark = 0xFADE;

// Reads through memcpy because records start at any byte offset, so no aligned access is assumed;
// the host's byte order applies.
std::uint32_t get_word(const std::uint8_t* p) {
    std::uint32_t v = 0;
    std::memcpy(&v, p, 4);
    return v;
}

void put_word(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }

// Stores the code only when the caller gave a place for it, and returns 1 only for kFsuipcOk, so
// callers may test either one.
int finish(std::uint32_t* result, std::uint32_t code) {
    if (result) *result = code;
    return code == kFsuipcOk ? 1 : 0;
}

// On 32 bits the destination word holds the destination's address, as the server expects it; a 64-bit
// address does not fit, so there the word carries the request's place in the link's destination table.
constexpr bool kAddressInWord = sizeof(void*) == 4;

// place is 1-based (fsuipc_read passes ++link.reads), so on 64 bits a handle of 0 never names a
// table entry.
std::uint32_t destination_word(void* destination, std::uint32_t place) {
    if constexpr (kAddressInWord) {
        return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(destination));
    } else {
        return place;
    }
}

// The entry of the destination table an answered read belongs to, or -1 when it matches none queued.
long find_destination(std::uint32_t word, std::uint32_t size, const FsuipcDestination* destinations,
                      std::uint32_t destination_count) {
    if constexpr (kAddressInWord) {
        for (std::uint32_t i = 0; i < destination_count; ++i) {
            if (destination_word(destinations[i].address, i + 1) == word && destinations[i].size == size) return i;
        }
        return -1;
    } else {
        // fsuipc_walk_answers calls this only for nonzero handles, so word - 1 indexes entries 0
        // to destination_count - 1 once the first test passes.
        if (word > destination_count || destinations[word - 1].size != size) return -1;
        return static_cast<long>(word - 1);
    }
}

void clear_queue(FsuipcLink& link) {
    // The queue starts at 4 because word 0 is filled in by fsuipc_process just before sending.
    link.used = 4;
    link.reads = 0;
}

}  // namespace

// Clearing window marks the link closed; calling this on a closed link only resets the fields and
// notes nothing.
void fsuipc_close(FsuipcLink& link) {
    const bool was_open = link.window != nullptr;
    link.window = nullptr;
    link.block = nullptr;
    link.size = 0;
    link.used = 0;
    link.reads = 0;
    if (was_open) platform::note_event("fsuipc", "close");
}

int fsuipc_open(FsuipcLink& link, std::uint32_t required_version, std::uint8_t* block, std::uint32_t size,
                std::uint32_t* result) {
    if (link.window != nullptr) return finish(result, kFsuipcErrOpen);
    if (block == nullptr || size < 32) return finish(result, kFsuipcErrSize);
    platform::Window* window = platform::find_window("UIPCMAIN");
    if (window == nullptr) return finish(result, kFsuipcErrNoFs);
    link.window = window;
    link.block = block;
    // Sizes above kFsuipcMaxBlock are clamped, so only that much of a larger block is used.
    link.size = size > kFsuipcMaxBlock ? kFsuipcMaxBlock : size;
    clear_queue(link);
    if (link.size < kFsuipcMinBlock) {
        fsuipc_close(link);
        return finish(result, kFsuipcErrData);
    }

    std::uint32_t code = kFsuipcOk;
    link.server_version = 0;
    link.raw_simulator_version = 0;
    const std::uint16_t client_version = kClientVersion;
    // Each call overwrites code, so only the result of fsuipc_process decides whether this
    // exchange failed.
    fsuipc_read(link, kServerVersionOffset, 4, &link.server_version, &code);
    fsuipc_read(link, kSimulatorVersionOffset, 4, &link.raw_simulator_version, &code);
    fsuipc_write(link, kClientVersionOffset, 2, &client_version, &code);
    if (!fsuipc_process(link, &code)) {
        fsuipc_close(link);
        return finish(result, code);
    }
    // Every failure after the window is found closes the link again, so a failed open leaves it
    // closed.
    if (link.server_version < kOldestServer || (link.raw_simulator_version >> 16) != kSimulatorMark) {
        fsuipc_close(link);
        return finish(result, kFsuipcErrVersion);
    }
    link.simulator_version = link.raw_simulator_version & 0xFFFF;
    // A required version of 0 accepts any simulator.
    if (required_version != 0 && required_version != link.simulator_version) {
        fsuipc_close(link);
        return finish(result, kFsuipcErrWrongFs);
    }
    platform::note_event("fsuipc", "open");
    return finish(result, kFsuipcOk);
}

int fsuipc_read(FsuipcLink& link, std::uint32_t offset, std::uint32_t size, void* destination, std::uint32_t* result) {
    if (link.window == nullptr) return finish(result, kFsuipcErrNotOpen);
    // The sum is taken in 64 bits so that a huge size cannot wrap round and pass the check.
    if (static_cast<std::uint64_t>(link.used) + size + 24 > link.size || link.reads >= kFsuipcMaxReads) {
        return finish(result, kFsuipcErrData);
    }
    std::uint8_t* p = link.block + link.used;
    std::uint32_t handle = 0;
    // A read without a destination gets handle 0 and takes no table entry: its answer is skipped
    // when the answers are walked.
    if (destination != nullptr) {
        link.destinations[link.reads] = {destination, size};
        handle = destination_word(destination, ++link.reads);
    }
    put_word(p, kRequestRead);
    put_word(p + 4, offset);
    put_word(p + 8, size);
    put_word(p + 12, handle);
    // The answer area is zeroed so the block holds no stale bytes there before the server fills
    // it.
    std::memset(p + 16, 0, size);
    link.used += 16 + size;
    return finish(result, kFsuipcOk);
}

int fsuipc_write(FsuipcLink& link, std::uint32_t offset, std::uint32_t size, const void* source, std::uint32_t* result) {
    if (link.window == nullptr) return finish(result, kFsuipcErrNotOpen);
    if (static_cast<std::uint64_t>(link.used) + size + 20 > link.size) return finish(result, kFsuipcErrData);
    std::uint8_t* p = link.block + link.used;
    put_word(p, kRequestWrite);
    put_word(p + 4, offset);
    put_word(p + 8, size);
    // A null source queues zeros of the given size.
    if (source != nullptr) {
        std::memcpy(p + 12, source, size);
    } else {
        std::memset(p + 12, 0, size);
    }
    link.used += 12 + size;
    return finish(result, kFsuipcOk);
}

// Walks the records from word 4 and copies each read answer whose handle and size match a queued
// entry; it stops at a short or overlong record, an unknown kind or an unmatched handle, and
// returns how many answers it copied. For example, a 4-byte read at position 4 covers bytes 4 to
// 23 and the next record starts at 24.
std::uint32_t fsuipc_walk_answers(const std::uint8_t* block, std::uint32_t used, const FsuipcDestination* destinations,
                                  std::uint32_t destination_count) {
    std::uint32_t copied = 0;
    std::uint32_t pos = 4;
    // pos is checked against used first so that used - pos cannot wrap.
    while (pos <= used && used - pos >= 4) {
        const std::uint32_t kind = get_word(block + pos);
        if (kind == kRequestRead) {
            if (used - pos < 16) break;
            const std::uint32_t size = get_word(block + pos + 8);
            const std::uint32_t handle = get_word(block + pos + 12);
            // Comparing against used - pos - 16 rather than adding size to pos keeps a huge size
            // from overflowing.
            if (size > used - pos - 16) break;
            if (handle != 0 && size != 0) {
                // Only what was queued under this handle, and never more than its destination holds.
                const long entry = find_destination(handle, size, destinations, destination_count);
                if (entry < 0) break;
                if (destinations[entry].address != nullptr) {
                    std::memcpy(destinations[entry].address, block + pos + 16, size);
                    ++copied;
                }
            }
            pos += 16 + size;
        } else if (kind == kRequestWrite) {
            if (used - pos < 12) break;
            const std::uint32_t size = get_word(block + pos + 8);
            if (size > used - pos - 12) break;
            pos += 12 + size;
        } else {
            break;
        }
    }
    return copied;
}

int fsuipc_process(FsuipcLink& link, std::uint32_t* result) {
    if (link.window == nullptr) return finish(result, kFsuipcErrNotOpen);
    // used of 4 means only the reserved word is present: nothing was queued.
    if (link.used <= 4) return finish(result, kFsuipcErrNoData);
    // The server window may have gone since the link found it: then nobody answers, as with any failed
    // exchange, and the words waiting for answers keep their values.
    if (!platform::window_exists(link.window)) {
        // The queue is dropped, so the caller has to queue its requests again.
        clear_queue(link);
        return finish(result, kFsuipcErrSendMsg);
    }
    // The end word, and word 0: an address inside the caller's code.
    put_word(link.block + link.used, 0);
    put_word(link.block, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&fsuipc_process)));
    // The length sent leaves out word 0.
    const std::uint32_t queued = link.used - 4;
    const std::intptr_t answer = platform::send_message(link.window, kFsuipcMessage, queued,
                                                        reinterpret_cast<std::intptr_t>(link.block));
    // Kept before clear_queue resets the link, because the walk over the answers needs the old
    // extent and read count.
    const std::uint32_t used = link.used;
    const std::uint32_t reads = link.reads;
    clear_queue(link);
    // Any answer other than 1 counts as failure, and no destination is written.
    if (answer != 1) return finish(result, kFsuipcErrSendMsg);
    fsuipc_walk_answers(link.block, used, link.destinations, reads);
    return finish(result, kFsuipcOk);
}

}  // namespace qz730
