// The host's Windows build has no live cockpit (its server library is a Linux package).
#include <cstdio>

#include "sim/live/live.h"

namespace sim::live {

int run_live(const LiveOptions&) {
    std::fprintf(stderr, "qz730sim: this build has no live cockpit (--live)\n");
    return 2;
}

}  // namespace sim::live
