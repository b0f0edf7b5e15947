#include "sim/testing/flight_setup.h"

#include <fstream>
#include <sstream>

#include "sim/testing/fixture.h"

namespace sim::testing {

std::string ins_navigating_setup() {
    // The INS flight scenario up to its first leg, with the first officer's HSI beside the captain's.
    std::ifstream in(source_path("scenarios/ins_flight.scn"));
    std::ostringstream out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("fly to", 0) == 0) break;
        if (line.rfind("expect", 0) == 0) continue;
        out << line << "\n";
        if (line == "install qz730sys hsi \"1\"") out << "install qz730sys hsi \"2\"\n";
    }
    out << "fly to 48.00833333333333 -122.055 480\n";
    return out.str();
}

}  // namespace sim::testing
