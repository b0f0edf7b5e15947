/*
 * Keeps a zero-filled byte space of kSpace bytes that clients read and write by sending a window
 * message that carries a request block. window_proc checks and counts the message, then hands
 * serve the block past its first word. serve walks read requests, copying space bytes into the
 * block, and write requests, copying block bytes into the space, calling the optional hooks and
 * logging writes when a log is set. set_present creates or destroys the window the messages go to,
 * and the destructor removes it.
 */
#include "sim/fsuipc_server.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "sim/event_log.h"

namespace sim {

namespace {
// memcpy reads four bytes at any alignment, in the machine's byte order.
std::uint32_t read_word(const std::uint8_t* p) {
    std::uint32_t v = 0;
    std::memcpy(&v, p, 4);
    return v;
}
}  // namespace

FsuipcServer::FsuipcServer() : space_(kSpace, 0) {
    set_u32(kServerVersion, 0x39990000);             // a server well past the oldest one clients accept
    set_u32(kSimulatorVersion, 0xFADE0008);          // the simulator answering, version 8
    set_u32(0x0B20, 1);                              // state words of a simulation running normally
    set_u32(0x8320, 2);
    set_u32(0x0264, 0);
    set_u32(0x05DC, 0);
}

FsuipcServer::~FsuipcServer() { set_present(false); }

void FsuipcServer::set_present(bool present) {
    // Already in the state asked for: returning keeps a second window from being created.
    if (present == (window_ != nullptr)) return;
    if (present) {
        window_ = platform::create_window("UIPCMAIN", &FsuipcServer::window_proc, this);
    } else {
        platform::destroy_window(window_);
        window_ = nullptr;
    }
}

void FsuipcServer::set_bytes(std::uint32_t offset, const void* data, std::size_t size) {
    // Testing offset first and then size against the room left cannot overflow, unlike offset +
    // size. With offset equal to kSpace, only a size of 0 passes.
    if (offset > kSpace || size > kSpace - offset) throw std::out_of_range("FSUIPC offset beyond the offset space");
    std::memcpy(space_.data() + offset, data, size);
}

std::uint32_t FsuipcServer::u32(std::uint32_t offset) const {
    // Refuses any word that does not lie wholly inside the space.
    if (offset > kSpace - 4) throw std::out_of_range("FSUIPC offset beyond the offset space");
    return read_word(space_.data() + offset);
}

std::intptr_t FsuipcServer::window_proc(platform::Window*, std::uint32_t message, std::uintptr_t wparam,
                                        std::intptr_t lparam, void* context) {
    auto* self = static_cast<FsuipcServer*>(context);
    if (message != kMessage || self == nullptr) return 0;
    ++self->messages_;
    // Any answer_ other than 1 is returned without touching the block.
    if (self->answer_ != 1) return self->answer_;
    auto* block = reinterpret_cast<std::uint8_t*>(lparam);
    if (block == nullptr) return 0;
    // Requests follow word 0.
    return self->serve(block + 4, static_cast<std::size_t>(wparam));
}

// Returns 1 once the requests run out or a kind 0 ends them, and 0 on an unknown kind or a request
// that overruns the length. Requests before a bad one have already taken effect. A read is 16
// bytes of header followed by room for the answer, and a write is 12 bytes of header followed by
// the data.
std::intptr_t FsuipcServer::serve(std::uint8_t* requests, std::size_t length) {
    if (on_exchange) on_exchange();
    std::size_t pos = 0;
    // Every request must lie wholly inside the length the client announced.
    while (pos + 4 <= length) {
        const std::uint32_t kind = read_word(requests + pos);
        if (kind == 0) break;
        if (kind == 1) {
            if (pos + 16 > length) return 0;
            const std::uint32_t offset = read_word(requests + pos + 4);
            const std::uint32_t size = read_word(requests + pos + 8);
            // No underflow is possible, since pos + 16 <= length was checked above. With length 40
            // and pos 0, size may be up to 24.
            if (size > length - pos - 16) return 0;
            if (on_read) on_read(offset, size);
            std::uint8_t* answer = requests + pos + 16;
            // Offsets past the end of the space read as zero.
            for (std::uint32_t i = 0; i < size; ++i) {
                // The sum is taken in 64 bits so that an offset near 2^32 does not wrap back into
                // the space.
                const std::uint64_t at = static_cast<std::uint64_t>(offset) + i;
                answer[i] = at < kSpace ? space_[at] : 0;
            }
            ++reads_;
            pos += 16 + size;
        } else if (kind == 2) {
            if (pos + 12 > length) return 0;
            const std::uint32_t offset = read_word(requests + pos + 4);
            const std::uint32_t size = read_word(requests + pos + 8);
            if (size > length - pos - 12) return 0;
            const std::uint8_t* data = requests + pos + 12;
            log_write(offset, size, data);
            // Neither stored nor passed to on_write, though it is still logged and counted as a
            // write.
            if (offset == kClientVersion && size == 2) {
                // The client's version handshake: remembered, not stored over the simulator version.
                std::memcpy(&client_version_, data, 2);
            } else {
                for (std::uint32_t i = 0; i < size; ++i) {
                    const std::uint64_t at = static_cast<std::uint64_t>(offset) + i;
                    if (at < kSpace) space_[at] = data[i];
                }
                if (on_write) on_write(offset, size);
            }
            ++writes_;
            pos += 12 + size;
        } else {
            return 0;
        }
    }
    return 1;
}

void FsuipcServer::log_write(std::uint32_t offset, std::uint32_t size, const std::uint8_t* data) const {
    if (log_ == nullptr) return;
    char at[16];
    std::snprintf(at, sizeof at, "0x%04X", offset);
    // Sizes of 0 or more than 8 are logged with offset and size only.
    if (size == 0 || size > 8) {
        log_->record("fsuipc_write", {{"offset", std::string_view(at)}, {"size", size}});
        return;
    }
    // Up to 8 bytes read as one little-endian number; 8 bytes also as the double they usually are.
    std::uint64_t value = 0;
    std::memcpy(&value, data, size);
    char hex[24];
    std::snprintf(hex, sizeof hex, "0x%llX", static_cast<unsigned long long>(value));
    if (size == 8) {
        double number = 0.0;
        std::memcpy(&number, data, 8);
        log_->record("fsuipc_write", {{"offset", std::string_view(at)}, {"size", size}, {"value", std::string_view(hex)}, {"number", number}});
    } else {
        log_->record("fsuipc_write", {{"offset", std::string_view(at)}, {"size", size}, {"value", std::string_view(hex)}});
    }
}

}  // namespace sim
