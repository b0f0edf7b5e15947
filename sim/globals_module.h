// The host module "GLOBAL.DLL": its export "Linkage" is a block of host words that gauge modules read by
// byte offset (the simulation state words among them).
#pragma once

#include <array>
#include <cstdint>

#include "platform/platform.h"

namespace sim {

class GlobalsModule {
public:
    static constexpr std::size_t kSize = 0x1000;
    // Offsets of the words the simulation state is read from.
    static constexpr std::uint32_t kStateWordA = 0xB20;
    static constexpr std::uint32_t kPauseWord = 0x268;
    static constexpr std::uint32_t kSlewWord = 0x5D4;
    static constexpr std::uint32_t kStateWordD = 0xD48;

    GlobalsModule();
    ~GlobalsModule();
    GlobalsModule(const GlobalsModule&) = delete;
    GlobalsModule& operator=(const GlobalsModule&) = delete;

    // Registers or unregisters "GLOBAL.DLL" with its "Linkage" export.
    void set_present(bool present);
    bool present() const { return module_ != nullptr; }
    // Registers it without the "Linkage" export (a broken host).
    void set_present_without_export();

    void set_word(std::uint32_t offset, std::uint32_t value);
    std::uint32_t word(std::uint32_t offset) const;
    const std::uint8_t* data() const { return block_.data(); }

private:
    alignas(8) std::array<std::uint8_t, kSize> block_{};
    platform::Module* module_ = nullptr;
};

}  // namespace sim
