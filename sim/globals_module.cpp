/*
 * Keeps a 0x1000-byte block of host words, publishes it as the "Linkage" export of a registered
 * "GLOBAL.DLL", and reads or writes 4-byte words in it by byte offset.
 */
#include "sim/globals_module.h"

#include <cstring>
#include <stdexcept>

namespace sim {

GlobalsModule::GlobalsModule() {
    // A simulation running normally.
    set_word(kStateWordA, 1);
    set_word(kPauseWord, 0);
    set_word(kSlewWord, 0);
    set_word(kStateWordD, 1);
}

GlobalsModule::~GlobalsModule() { set_present(false); }

void GlobalsModule::set_present(bool present) {
    // Already in the asked state: nothing is registered twice or unregistered again.
    if (present == (module_ != nullptr)) return;
    if (present) {
        module_ = platform::register_module("GLOBAL.DLL");
        platform::add_export(module_, "Linkage", block_.data());
    } else {
        platform::unregister_module(module_);
        module_ = nullptr;
    }
}

void GlobalsModule::set_present_without_export() {
    // Drops any earlier registration first, its export included.
    set_present(false);
    module_ = platform::register_module("GLOBAL.DLL");
}

void GlobalsModule::set_word(std::uint32_t offset, std::uint32_t value) {
    // The last whole word starts at kSize - 4 (0xFFC); any offset up to there fits, aligned or
    // not.
    if (offset > kSize - 4) throw std::out_of_range("GLOBAL.DLL word offset beyond the block");
    std::memcpy(block_.data() + offset, &value, 4);
}

std::uint32_t GlobalsModule::word(std::uint32_t offset) const {
    if (offset > kSize - 4) throw std::out_of_range("GLOBAL.DLL word offset beyond the block");
    std::uint32_t value = 0;
    std::memcpy(&value, block_.data() + offset, 4);
    return value;
}

}  // namespace sim
