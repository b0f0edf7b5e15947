// The host calculator on any text: it compiles or refuses, and runs without fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static sim::Host* host = new sim::Host();
    const std::string code(reinterpret_cast<const char*>(data), size);
    double n = 0;
    std::int32_t i = 0;
    const char* t = nullptr;
    host->execute_calculator_code(code.c_str(), &n, &i, &t);
    return 0;
}
