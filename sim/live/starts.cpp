// The starting points the page offers: each is a scenario run in a freshly started host (unpaced), after
// which the cockpit flies on in real time. They share the demo airfield: runway 36 with its ILS at
// N 47 27.0 W 122 18.0, field elevation 100 m, and a line of storms 25 nm east of it.
#include <string>

#include "sim/live/protocol.h"

namespace sim::live {

namespace {

// Sounds for a working folder that has none (the sample sounds take their place when they are there), the
// world, and every gauge of both modules.
constexpr const char* kWorld = R"SCN(make-wav Sound/qz730/click2.wav 20 2000
make-wav Sound/qz730/inswaypoint.wav 400 880
make-wav Sound/qz730/wipers2.wav 1374.9 300 6682
make-wav Sound/ZUVO_Boeing_2500ft.wav 600 400
make-wav Sound/ZUVO_Boeing_1000ft.wav 600 450
make-wav Sound/ZUVO_Boeing_500ft.wav 600 500
make-wav Sound/ZUVO_Boeing_400ft.wav 600 550
make-wav Sound/ZUVO_Boeing_300ft.wav 600 600
make-wav Sound/ZUVO_Boeing_200ft.wav 600 650
make-wav Sound/ZUVO_Boeing_100ft.wav 600 700
make-wav Sound/ZUVO_Boeing_50ft.wav 600 750
make-wav Sound/ZUVO_Boeing_40ft.wav 600 800
make-wav Sound/ZUVO_Boeing_30ft.wav 600 850
make-wav Sound/ZUVO_Boeing_20ft.wav 600 900
make-wav Sound/ZUVO_Boeing_10ft.wav 600 950
make-wav Sound/ZUVO_Boeing_minimums.wav 600 1000
station ils ISEA 110.30 47.45 -122.3 100 360
terrain flat 100
weather ground 100
weather line 47.42 -121.9167 90 40 6 10000 5 8 5
weather cell 47.42 -121.98 3 11000 7 9 9
weather cell 47.42 -121.85 3 11000 7 9 9
load qz730sys
load lvarsound
)SCN";

constexpr const char* kGauges = R"SCN(install qz730sys hsi "1"
install qz730sys hsi "2"
install qz730sys msu
install qz730sys ins
install qz730sys gpws
install qz730sys radar_controls
install qz730sys radar
install qz730sys wiperswitch
install qz730sys wiper
install lvarsound kvt_xml_sound2
run 20
)SCN";

// The INS aligned at the threshold with the present position keyed, then in NAV.
constexpr const char* kAligned = R"SCN(click msu#1 30 40 2
run 2
click msu#1 30 10
run 2
click ins#1 38 229
click ins#1 281 170
click ins#1 229 224
click ins#1 229 278
click ins#1 281 170
click ins#1 229 278
click ins#1 229 332
click ins#1 164 108
click ins#1 229 224
click ins#1 229 170
click ins#1 281 170
click ins#1 281 170
click ins#1 229 170
click ins#1 281 278
click ins#1 229 332
click ins#1 164 108
run 1
click ins#1 150 356
click ins#1 150 356
run 1
click msu#1 80 14 2
click msu#1 300 18
run 200
click msu#1 120 14
run 2
)SCN";

// Four waypoints keyed, the leg to waypoint 1 and AUTO switching, DIS/TIME shown.
constexpr const char* kRoute = R"SCN(click ins#1 77 228
click ins#1 281 170
click ins#1 229 224
click ins#1 229 278
click ins#1 229 224
click ins#1 229 332
click ins#1 229 332
click ins#1 164 108
click ins#1 229 224
click ins#1 229 170
click ins#1 281 170
click ins#1 281 170
click ins#1 229 170
click ins#1 281 278
click ins#1 229 332
click ins#1 164 108
click ins#1 89 169
click ins#1 281 170
click ins#1 229 224
click ins#1 229 278
click ins#1 229 224
click ins#1 229 332
click ins#1 229 332
click ins#1 164 108
click ins#1 229 224
click ins#1 229 170
click ins#1 281 170
click ins#1 229 170
click ins#1 281 224
click ins#1 281 224
click ins#1 229 332
click ins#1 164 108
click ins#1 89 169
click ins#1 281 170
click ins#1 229 224
click ins#1 229 278
click ins#1 229 170
click ins#1 229 332
click ins#1 229 332
click ins#1 164 108
click ins#1 229 224
click ins#1 229 170
click ins#1 281 170
click ins#1 229 170
click ins#1 281 224
click ins#1 281 224
click ins#1 229 332
click ins#1 164 108
click ins#1 89 169
click ins#1 281 170
click ins#1 229 224
click ins#1 229 278
click ins#1 229 170
click ins#1 229 332
click ins#1 229 332
click ins#1 164 108
click ins#1 229 224
click ins#1 229 170
click ins#1 281 170
click ins#1 281 170
click ins#1 333 170
click ins#1 229 332
click ins#1 229 332
click ins#1 164 108
run 1
click ins#1 177 230
click ins#1 229 332
click ins#1 229 170
run 1
click ins#1 164 108
click ins#1 140 332
click ins#1 122 232
run 20
)SCN";

std::string script(std::initializer_list<const char*> parts) {
    std::string s;
    for (const char* p : parts) s += p;
    return s;
}

}  // namespace

const std::array<StartPoint, 4>& starts() {
    static const std::string cold = script({kWorld, R"SCN(aircraft at 47.4432 -122.3035 328 90 0
aircraft power off
aircraft on
)SCN", kGauges});
    static const std::string lined_up = script({kWorld, R"SCN(aircraft at 47.45 -122.3 328 360 0
aircraft on
)SCN", kGauges, kAligned, R"SCN(lvar PED_LITE 1
aircraft flaps 4096
aircraft gear down
lvar HEADING_BUG 360
calc "360 (>K:HEADING_BUG_SET)"
tune 1 110.30 360
tune 2 110.30 360
run 2
)SCN"});
    // 12 nm south of the threshold on the localizer, below the glideslope (which it meets near 10 nm):
    // autopilot channel A with the captain's director, heading 360, 3000 ft held, 180 kt, the receivers on
    // the ILS and the approach hold armed.
    static const std::string ils = script({kWorld, R"SCN(aircraft at 47.45 -122.3 328 360 0
aircraft on
)SCN", kGauges, kAligned, R"SCN(aircraft at 47.25 -122.3 3000 360 180
aircraft gear down
aircraft flaps 8192
tune 1 110.30 360
tune 2 110.30 360
lvar NAV_MODE_CAPT 0
lvar NAV_MODE_FO 0
calc "1 (>K:AP_MASTER)"
lvar AUTOPILOT_SELECT 1
lvar "FLIGHT DIRECTOR SWITCHES" 1
lvar HEADING_BUG 360
calc "360 (>K:HEADING_BUG_SET)"
calc "1 (>K:AP_HDG_HOLD_ON)"
avar "AUTOPILOT AIRSPEED HOLD VAR" 180 knots
avar "AUTOPILOT AIRSPEED HOLD" 1
lvar AP_PITCH_MODE 1
lvar ALTITUDE_SETTING 3000
calc "3000 (>K:AP_ALT_VAR_SET_ENGLISH)"
calc "1 (>K:AP_ALT_HOLD_ON)"
calc "1 (>K:AP_APR_HOLD_ON)"
run 2
)SCN"});
    // The route keyed on the ground, then the aircraft at FL310 north of the field on the first leg, INS
    // coupled to the heading hold, the altitude held, 460 kt.
    static const std::string cruise = script({kWorld, R"SCN(aircraft at 47.45 -122.3 328 360 0
aircraft on
)SCN", kGauges, kAligned, kRoute, R"SCN(aircraft at 47.5 -122.3 31000 360 460
aircraft gear up
aircraft flaps 0
calc "1 (>K:AP_MASTER)"
lvar AUTOPILOT_SELECT 1
lvar "FLIGHT DIRECTOR SWITCHES" 1
lvar NAV_MODE_CAPT 1
lvar NAV_MODE_FO 1
calc "1 (>K:AP_HDG_HOLD_ON)"
avar "AUTOPILOT AIRSPEED HOLD VAR" 460 knots
avar "AUTOPILOT AIRSPEED HOLD" 1
lvar AP_PITCH_MODE 1
lvar ALTITUDE_SETTING 31000
calc "31000 (>K:AP_ALT_VAR_SET_ENGLISH)"
calc "1 (>K:AP_ALT_HOLD_ON)"
calc "1 (>K:AP_NAV1_HOLD_ON)"
run 20
)SCN"});
    static const std::array<StartPoint, 4> kStarts{{
        {"cold_dark", "Cold and dark at the gate", cold.c_str()},
        {"lined_up", "Lined up on runway 36", lined_up.c_str()},
        {"ils_12nm", "12 nm out on the ILS at 3000 ft", ils.c_str()},
        {"cruise", "Cruising at FL310, four waypoints, AUTO", cruise.c_str()},
    }};
    return kStarts;
}

}  // namespace sim::live
