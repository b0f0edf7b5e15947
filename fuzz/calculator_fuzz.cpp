// The host calculator on any text: it compiles or refuses, and runs without fault. A program of numbers that
// writes nothing gives the same answer, to the bit, in its lean form as through its words.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sim/host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static sim::Host* host = new sim::Host();
    const std::string code(reinterpret_cast<const char*>(data), size);
    double n = 0;
    std::int32_t i = 0;
    const char* t = nullptr;
    host->execute_calculator_code(code.c_str(), &n, &i, &t);

    std::string error;
    sim::Calculator::Program* program = host->calculator().prepare(code, &error);
    if (program == nullptr) return 0;
    // A term that writes or sends: '(' then, past any spaces, '>' or an event.
    bool writes = false;
    for (std::size_t at = code.find('('); at != std::string::npos; at = code.find('(', at + 1)) {
        std::size_t c = at + 1;
        while (c < code.size() && std::isspace(static_cast<unsigned char>(code[c]))) ++c;
        if (c < code.size() && (code[c] == '>' || code[c] == 'K' || code[c] == 'k')) writes = true;
    }
    const sim::CalcResult words = host->execute(code);
    double lean = 0.0;
    if (host->calculator().run_number(*program, host->calculator_context(), &lean) && !writes && words.ok &&
        !words.top.is_text && std::memcmp(&lean, &words.top.number, sizeof lean) != 0) {
        std::abort();  // the lean form answered otherwise
    }
    return 0;
}
