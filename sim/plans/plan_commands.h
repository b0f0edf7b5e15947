// The importer as the host program and scenarios offer it.
#pragma once

#include <string>

namespace sim::plans {

// qz730sim --import-plan FILE [--from N] and --export-plan FILE.gpx, in the current folder (the host
// program's working folder). Prints the table (or what was exported) on standard output and a bad plan on
// standard error; returns the exit status: 0 done, 2 a bad plan or a file that could not be written.
int run_command_line(const std::string& import_path, const std::string& export_path, long long from);

}  // namespace sim::plans
