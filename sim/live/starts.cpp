// The starting points the page offers: each is a scenario run in a freshly started host (unpaced), after
// which the cockpit flies on in real time. They share the demo airfield: runway 36 with its ILS at
// N 47 27.0 W 122 18.0, field elevation 100 m, and a line of storms 25 nm east of it.
#include <stdexcept>
#include <string>
#include <string_view>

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

// The CDU's keys by name, at a pixel inside each of the ins gauge's areas: the digits (N, S, E and W are
// the 2, 8, 6 and 4 keys), INSERT, the data selector's positions, the waypoint thumbwheel, WPT CHG, AUTO
// and TEST.
struct CduKey {
    const char* name;
    int x;
    int y;
};
constexpr CduKey kCduKeys[] = {
    {"1", 229, 170}, {"2", 281, 170}, {"3", 333, 170}, {"4", 229, 224}, {"5", 281, 224}, {"6", 333, 224},
    {"7", 229, 278}, {"8", 281, 278}, {"9", 333, 278}, {"0", 229, 332}, {"N", 281, 170}, {"S", 281, 278},
    {"E", 333, 224}, {"W", 229, 224}, {"INSERT", 164, 108}, {"POS", 38, 229}, {"WPT", 77, 228},
    {"DIS_TIME", 122, 232}, {"NEXT", 89, 169}, {"WPT_CHG", 177, 230}, {"AUTO", 140, 332}, {"TEST", 150, 356},
};

// Scenario lines that click the named keys one after another ("POS N 4 7 2 7 0 INSERT").
std::string cdu(std::string_view keys) {
    std::string lines;
    while (!keys.empty()) {
        const std::size_t space = keys.find(' ');
        const std::string_view name = keys.substr(0, space);
        keys = space == std::string_view::npos ? std::string_view() : keys.substr(space + 1);
        const CduKey* key = nullptr;
        for (const CduKey& k : kCduKeys) {
            if (name == k.name) key = &k;
        }
        if (key == nullptr) throw std::logic_error("no CDU key " + std::string(name));
        lines += "click ins#1 " + std::to_string(key->x) + " " + std::to_string(key->y) + "\n";
    }
    return lines;
}

// The INS aligned at the threshold with the present position keyed, then in NAV.
std::string aligned() {
    return "click msu#1 30 40 2\nrun 2\nclick msu#1 30 10\nrun 2\n" + cdu("POS N 4 7 2 7 0 INSERT W 1 2 2 1 8 0 INSERT") +
           "run 1\n" + cdu("TEST TEST") +
           "run 1\nclick msu#1 80 14 2\nclick msu#1 300 18\nrun 200\nclick msu#1 120 14\nrun 2\n";
}

// Four waypoints keyed, the leg to waypoint 1 and AUTO switching, DIS/TIME shown.
std::string route() {
    return cdu("WPT N 4 7 4 0 0 INSERT W 1 2 2 1 8 0 INSERT "
               "NEXT N 4 7 4 0 0 INSERT W 1 2 1 5 5 0 INSERT "
               "NEXT N 4 7 1 0 0 INSERT W 1 2 1 5 5 0 INSERT "
               "NEXT N 4 7 1 0 0 INSERT W 1 2 2 3 0 0 INSERT") +
           "run 1\n" + cdu("WPT_CHG 0 1") + "run 1\n" + cdu("INSERT AUTO DIS_TIME") + "run 20\n";
}

std::string script(std::initializer_list<std::string> parts) {
    std::string s;
    for (const std::string& p : parts) s += p;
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
)SCN", kGauges, aligned(), R"SCN(lvar PED_LITE 1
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
)SCN", kGauges, aligned(), R"SCN(aircraft at 47.25 -122.3 3000 360 180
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
)SCN", kGauges, aligned(), route(), R"SCN(aircraft at 47.5 -122.3 31000 360 460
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
