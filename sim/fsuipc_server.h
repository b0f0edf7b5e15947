// The FSUIPC server: a window of class "UIPCMAIN" that answers message 0x482 by serving reads and
// writes of its offset space from a request block in the caller's memory.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/platform.h"

namespace sim {

class EventLog;

class FsuipcServer {
public:
    static constexpr std::uint32_t kMessage = 0x482;
    static constexpr std::size_t kSpace = 0x10000;
    static constexpr std::uint32_t kServerVersion = 0x3304;
    static constexpr std::uint32_t kSimulatorVersion = 0x3308;
    static constexpr std::uint32_t kClientVersion = 0x330A;

    FsuipcServer();
    ~FsuipcServer();
    FsuipcServer(const FsuipcServer&) = delete;
    FsuipcServer& operator=(const FsuipcServer&) = delete;

    void set_present(bool present);
    bool present() const { return window_ != nullptr; }

    // The answer to every message; 1 serves the block, anything else leaves it untouched.
    void set_answer(std::intptr_t answer) { answer_ = answer; }

    // Offset space (little-endian). Writing beyond the space throws.
    void set_bytes(std::uint32_t offset, const void* data, std::size_t size);
    void set_u32(std::uint32_t offset, std::uint32_t value) { set_bytes(offset, &value, 4); }
    void set_u16(std::uint32_t offset, std::uint16_t value) { set_bytes(offset, &value, 2); }
    std::uint32_t u32(std::uint32_t offset) const;
    const std::uint8_t* space() const { return space_.data(); }

    // The version the client wrote into 0x330A at its last open (0 before any).
    std::uint16_t client_version() const { return client_version_; }
    std::uint64_t messages() const { return messages_; }
    std::uint64_t reads() const { return reads_; }
    std::uint64_t writes() const { return writes_; }

    // Each write request a client makes goes into this log (offset, size, value); reads are not logged.
    void set_log(EventLog* log) { log_ = log; }

    // Called at the start of every exchange the server serves, before its first request.
    std::function<void()> on_exchange;
    // Called after a write request has been stored (offset, size).
    std::function<void(std::uint32_t, std::uint32_t)> on_write;
    // Called before a read request is served (offset, size), so that computed offsets can be refreshed.
    std::function<void(std::uint32_t, std::uint32_t)> on_read;

    // Serves one request block of `length` bytes (after word 0). Returns the answer.
    std::intptr_t serve(std::uint8_t* requests, std::size_t length);

private:
    static std::intptr_t window_proc(platform::Window* window, std::uint32_t message, std::uintptr_t wparam,
                                     std::intptr_t lparam, void* context);

    void log_write(std::uint32_t offset, std::uint32_t size, const std::uint8_t* data) const;

    std::vector<std::uint8_t> space_;
    EventLog* log_ = nullptr;
    platform::Window* window_ = nullptr;
    std::intptr_t answer_ = 1;
    std::uint16_t client_version_ = 0;
    std::uint64_t messages_ = 0;
    std::uint64_t reads_ = 0;
    std::uint64_t writes_ = 0;
};

}  // namespace sim
