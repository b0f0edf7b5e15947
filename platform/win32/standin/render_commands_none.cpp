// The host's Windows build draws no pictures: the render command is understood and logged as everywhere,
// but writes no file, and there are no snapshots.
#include <cstdio>

#include "platform/platform.h"
#include "sim/command_sets.h"
#include "sim/host.h"
#include "sim/render/render_commands.h"
#include "sim/scenario.h"

namespace sim {

namespace render {

namespace {
std::string Folder;
}

void set_snapshot_folder(std::string folder) {
    if (!folder.empty()) std::fprintf(stderr, "qz730sim: this build draws no pictures; --snapshots writes nothing\n");
    Folder = std::move(folder);
}
const std::string& snapshot_folder() { return Folder; }
std::string write_snapshot(Host&, std::string_view) { return {}; }
void set_flight_phase(const Host&, std::string_view) {}

}  // namespace render

void add_render_commands(ScenarioRunner& runner) {
    runner.add_command(
        "render", "render LABEL|panel FILE.png   (this build draws no pictures: logged, nothing written)",
        [](ScenarioRunner& r, const Args& a) {
            a.expect_count(2, 2, "render LABEL|panel FILE.png");
            if (a.text(0) != "panel") r.gauge(a, 0);
            r.host().log().record("render", {{"what", a.text(0)}, {"file", platform::native_path(a.text(1))}});
        });
}

}  // namespace sim
