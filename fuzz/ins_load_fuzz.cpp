// The INS data file as the module reads it: whatever the file holds, the leg and selector stay inside the
// waypoint table, every waypoint is a position on earth (or empty), and what the INS then saves reads back
// to the same text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "qz730sys/ins/ins_file.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

std::vector<char> Written(const qz730::InsState& ins) {
    char* text = nullptr;
    std::size_t length = 0;
    std::FILE* out = open_memstream(&text, &length);
    Check(out != nullptr);
    Check(qz730::InsWrite(ins, out) == 1);
    std::fclose(out);
    std::vector<char> copy(text, text + length);
    std::free(text);
    return copy;
}

qz730::InsState Loaded(const char* data, std::size_t size) {
    qz730::InsState ins;
    if (size == 0) return ins;
    std::FILE* in = fmemopen(const_cast<char*>(data), size, "r");
    Check(in != nullptr);
    qz730::InsLoadFrom(ins, in);
    std::fclose(in);
    return ins;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<char> file(data, data + size);
    const qz730::InsState ins = Loaded(file.data(), file.size());
    Check(ins.WptSelect < 10 && ins.FromWpt < 10 && ins.ToWpt < 10);
    for (const qz730::Position& w : ins.Waypoint) {
        Check(std::isfinite(w.latitude) && std::isfinite(w.longitude));
        Check(std::fabs(w.latitude / qz730::kLatitudeMetresPerDegree) <= 90.0);
        Check(std::fabs(w.longitude / qz730::kLongitudeUnitsPerDegree) <= 360.0);
    }
    const std::vector<char> saved = Written(ins);
    const qz730::InsState again = Loaded(saved.data(), saved.size());
    Check(Written(again) == saved);
    return 0;
}
