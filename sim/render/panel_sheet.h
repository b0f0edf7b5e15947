// The panel sheet: every open gauge laid out as in the cockpit, with what a pilot reads at a glance.
//
//   status strip   simulated time, phase, speed, altitude and radio height, heading, vertical speed, the host
//                  autopilot's holds, the modules' modes by name, the GPWS light and the last call-out
//   windshield     the outside view (sky and ground from pitch and bank, rain while it rains, the runway
//                  ahead on final) with the `wiper` gauge drawn over it, scaled to fit, and a line that says
//                  which wiper shows and why none does
//   glareshield    the HSIs, the captain's on the left, the first officer's on the right, the GPWS light
//                  between them
//   pedestal       the INS (mode selector above its CDU), the weather radar (controls above the indicator),
//                  the wiper switch
//   others         any other gauge, in install order
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sim/host.h"
#include "sim/render/render_commands.h"
#include "sim/render/renderer.h"

namespace sim::render {

// One field of the status strip: a small label over its value, coloured by what it says.
struct StatusCell {
    enum class Tone { Plain, Engaged, Armed, Warning, Off };
    std::string label;
    std::string value;
    Tone tone = Tone::Plain;
    int line = 0;  // 0 the flight, 1 the autopilot's and the modules' modes
};

// The status strip's fields as the host stands now.
std::vector<StatusCell> status_cells(Host& host);
// The same as one line of text ("IAS 140 KT  ALT 2500 FT ..."), for logs and tests.
std::string status_text(Host& host);

// Which panel sides count as open for the modules: bit 1 the captain's (an open `hsi` with side "1"), bit 2
// the first officer's ("2"); the wipers draw a blade only for a single open side.
int open_panel_sides(const Host& host);
// What the windshield's caption says about the wipers: the switch, the side shown, and why no blade shows
// when none does.
std::string wiper_caption(const Host& host);

// The phase of the flight named last (the scenario's `phase` command, set_flight_phase in
// render_commands.h), "" before the first.
std::string flight_phase(const Host& host);

// The whole sheet.
RenderResult render_sheet(Host& host, Artwork& artwork, const RenderOptions& options);

}  // namespace sim::render
