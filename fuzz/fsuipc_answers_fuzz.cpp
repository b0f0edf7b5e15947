// The FSUIPC client's walk of a server's answer: whatever the server leaves in the block, only what was
// queued reaches the destinations, and nothing is read or written outside the block or a destination.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "qz730sys/host/fsuipc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The first byte chooses how many destinations were queued and their sizes; the rest is the block.
    const std::uint32_t count = data[0] % 8;
    std::vector<std::unique_ptr<std::uint8_t[]>> buffers;
    std::vector<qz730::FsuipcDestination> destinations;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t n = 1 + ((data[1] >> (i % 8)) & 7) * 4;
        buffers.emplace_back(new std::uint8_t[n]);
        destinations.push_back({buffers.back().get(), n});
    }
    const std::size_t block_size = size - 2;
    std::vector<std::uint8_t> block(data + 2, data + size);
    qz730::fsuipc_walk_answers(block.data(), static_cast<std::uint32_t>(block_size), destinations.data(), count);
    return 0;
}
