// FSUIPC client: requests queued in a caller-owned block and exchanged with the server window
// "UIPCMAIN" by one synchronous message.
//
// Block layout, 32-bit little-endian words: word 0 (set at each exchange), then the requests, packed,
// then a 0 word. A read is {1, offset, size, destination} + size bytes that the server fills; a write is
// {2, offset, size} + size bytes of data. On 32 bits the destination word is the destination's address;
// a 64-bit address does not fit it, so there the word carries the request's place in the link's
// destination table (1-based; 0 for none).
#pragma once

#include <cstdint>

namespace platform {
struct Window;
}

namespace qz730 {

enum FsuipcResult : std::uint32_t {
    kFsuipcOk = 0,
    kFsuipcErrOpen = 1,        // already open
    kFsuipcErrNoFs = 2,        // no server window
    kFsuipcErrVersion = 7,     // server too old, or not the simulator answering
    kFsuipcErrWrongFs = 8,     // simulator version differs from the one required
    kFsuipcErrNotOpen = 9,
    kFsuipcErrNoData = 10,     // nothing queued
    kFsuipcErrSendMsg = 13,    // the server did not answer 1
    kFsuipcErrData = 15,       // the request does not fit the block
    kFsuipcErrSize = 6,        // null block or block under 32 bytes
};

inline constexpr std::uint32_t kFsuipcMessage = 0x482;
inline constexpr std::uint32_t kFsuipcMaxBlock = 32512;
inline constexpr std::uint32_t kFsuipcMinBlock = 52;
inline constexpr std::uint32_t kFsuipcMaxReads = kFsuipcMaxBlock / 16;

struct FsuipcDestination {
    void* address = nullptr;
    std::uint32_t size = 0;
};

struct FsuipcLink {
    platform::Window* window = nullptr;
    std::uint8_t* block = nullptr;
    std::uint32_t size = 0;
    std::uint32_t used = 0;    // bytes of the block in use, word 0 included
    std::uint32_t simulator_version = 0;
    std::uint32_t server_version = 0;
    std::uint32_t raw_simulator_version = 0;
    std::uint32_t reads = 0;   // entries of `destinations` in use
    FsuipcDestination destinations[kFsuipcMaxReads]{};
};

// Each returns 1 on success and 0 on failure, and leaves its result code in *result.
int fsuipc_open(FsuipcLink& link, std::uint32_t required_version, std::uint8_t* block, std::uint32_t size,
                std::uint32_t* result);
int fsuipc_read(FsuipcLink& link, std::uint32_t offset, std::uint32_t size, void* destination, std::uint32_t* result);
int fsuipc_write(FsuipcLink& link, std::uint32_t offset, std::uint32_t size, const void* source, std::uint32_t* result);
int fsuipc_process(FsuipcLink& link, std::uint32_t* result);
void fsuipc_close(FsuipcLink& link);

// Walks the answered requests of a block (`used` bytes, word 0 included) and copies each read's answer to
// its destination. A request that does not match what was queued ends the walk. Returns reads copied.
std::uint32_t fsuipc_walk_answers(const std::uint8_t* block, std::uint32_t used, const FsuipcDestination* destinations,
                                  std::uint32_t destination_count);

}  // namespace qz730
