// Pictures of the panel from scenarios: the render commands and the host program's snapshot folder.
#pragma once

#include <string>
#include <string_view>

namespace sim {

class Host;

namespace render {

// With a folder set (the host program's --snapshots), every render command also writes the whole panel
// there, and `write_snapshot` writes it at the end of a run: NNN-NAME.png, NNN counting up from 001.
void set_snapshot_folder(std::string folder);
const std::string& snapshot_folder();
// Writes the panel into the snapshot folder (when one is set); the file written, or "" when none.
std::string write_snapshot(Host& host, std::string_view name);
// The phase of the flight named last (the scenario's `phase` command), for the panel sheet's status strip.
void set_flight_phase(const Host& host, std::string_view phase);

}  // namespace render
}  // namespace sim
