// Scenario commands that draw the panel: one gauge or every open gauge on a sheet, to a PNG file.
#include "sim/render/render_commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <system_error>
#include <thread>

#include "platform/platform.h"
#include "sim/command_sets.h"
#include "sim/render/renderer.h"
#include "sim/scenario.h"
#include "sim/weather/weather_model.h"

namespace sim {

namespace render {

namespace {

struct Snapshots {
    std::string folder;
    int count = 0;
};

Snapshots& snapshots() {
    static Snapshots s;
    return s;
}

// One set of loaded pictures for the life of the program.
Artwork& artwork() {
    static Artwork a;
    return a;
}

bool make_parent(const std::filesystem::path& path, std::string* why = nullptr) {
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    if (ec && why != nullptr) *why = ec.message();
    return !ec;
}

void warn_missing(const std::vector<std::uint32_t>& missing, std::string_view what) {
    if (missing.empty()) return;
    std::fprintf(stderr, "qz730sim: %.*s: %zu bitmap%s not found (bitmap %u first); build the qz730_artwork target\n",
                 static_cast<int>(what.size()), what.data(), missing.size(), missing.size() == 1 ? "" : "s", missing.front());
}

std::string stem_of(std::string_view file) { return std::filesystem::path(std::string(file)).stem().string(); }

// The weather model's clouds where they lie as the picture is taken, into the event log (for the report's
// map), marked when the radar has sampled the weather since the last picture (it was on).
void log_clouds(Host& host, std::string_view picture) {
    const WeatherModel* weather = find_weather_model(host);
    if (weather == nullptr) return;
    static std::map<const Host*, std::uint64_t> answers_seen;
    std::uint64_t& seen = answers_seen[&host];
    if (weather->answers() < seen) seen = 0;  // a new host where an old one was
    const bool radar = weather->answers() > seen;
    seen = weather->answers();
    std::vector<CloudCell> cells;
    std::vector<CloudLine> lines;
    weather->clouds_at(host.time_s(), &cells, &lines);
    for (const CloudCell& c : cells) {
        host.log().record("weather_cell", {{"picture", picture}, {"radar", radar ? 1 : 0}, {"lat", c.latitude}, {"lon", c.longitude},
                                           {"radius_nm", c.radius_nm}, {"top_m", c.layer.top_m}, {"rate", c.layer.rate}});
    }
    for (const CloudLine& l : lines) {
        host.log().record("weather_line", {{"picture", picture}, {"radar", radar ? 1 : 0}, {"lat", l.latitude}, {"lon", l.longitude},
                                           {"bearing", l.bearing}, {"length_nm", l.length_nm}, {"width_nm", l.width_nm},
                                           {"top_m", l.layer.top_m}, {"rate", l.layer.rate}});
    }
}

// The picture a render command drew, going to its file on a thread of its own while the flight goes on.
// One at a time: the next render waits for it, and so does every command but those that only fly the
// aircraft and look at it, and the end of a script, so that nothing reads a file before it is whole.
class PictureInFlight {
public:
    PictureInFlight() = default;
    PictureInFlight(const PictureInFlight&) = delete;
    PictureInFlight& operator=(const PictureInFlight&) = delete;
    ~PictureInFlight() {
        try {
            finish();
        } catch (const ScenarioError& e) {
            std::fprintf(stderr, "qz730sim: %s\n", e.what());
        }
    }

    // Writes the picture into `out` (open for writing, closed once written), named `file` in messages.
    // The last picture must be finished.
    void start(Image image, std::FILE* out, std::string file, std::string where) {
        image_ = std::move(image);
        file_ = std::move(file);
        where_ = std::move(where);
        why_.clear();
        ok_ = true;
        try {
            writer_ = std::thread([this, out] { ok_ = image_.write_png(out, &why_); });
        } catch (const std::system_error&) {
            ok_ = image_.write_png(out, &why_);  // no thread to be had: written now
        }
    }

    // Waits for the picture; throws for one that could not be written, at the render command's place.
    void finish() {
        if (writer_.joinable()) writer_.join();
        image_ = Image();
        if (!ok_) {
            ok_ = true;
            throw ScenarioError(where_ + ": cannot write " + file_ + ": " + why_);
        }
    }

    // Commands that neither read nor write files nor show a picture: the flight goes on beside the writer.
    static bool runs_beside(std::string_view command, std::string_view kind) {
        if (command == "expect") return kind == "value" || kind == "lvar" || kind == "avar" || kind == "heard";
        return command == "run" || command == "phase" || command == "aircraft" || command == "calc" || command == "lvar" ||
               command == "avar" || command == "click" || command == "press" || command == "release";
    }

private:
    std::thread writer_;
    Image image_;
    std::string file_;
    std::string where_;
    std::string why_;
    bool ok_ = true;
};

}  // namespace

void set_snapshot_folder(std::string folder) {
    snapshots().folder = std::move(folder);
    snapshots().count = 0;
}

const std::string& snapshot_folder() { return snapshots().folder; }

std::string write_snapshot(Host& host, std::string_view name) {
    Snapshots& s = snapshots();
    if (s.folder.empty()) return {};
    char number[16];
    std::snprintf(number, sizeof number, "%03d-", ++s.count);
    const std::filesystem::path file = std::filesystem::path(s.folder) / (number + std::string(name) + ".png");
    RenderResult r = render_panel(host, artwork(), options_for(host));
    warn_missing(r.missing, "snapshot");
    std::string why;
    if (!make_parent(file, &why) || !r.image.write_png(file.string(), &why)) {
        std::fprintf(stderr, "qz730sim: cannot write the snapshot %s: %s\n", file.c_str(), why.c_str());
        return {};
    }
    host.log().record("snapshot", {{"file", file.string()}, {"name", name}});
    return file.string();
}

}  // namespace render

void add_render_commands(ScenarioRunner& runner) {
    const auto in_flight = std::make_shared<render::PictureInFlight>();
    runner.add_command_hook([in_flight](std::string_view command, std::string_view kind) {
        if (!render::PictureInFlight::runs_beside(command, kind)) in_flight->finish();
    });
    runner.add_command(
        "render", "render LABEL|panel FILE.png   (draws a gauge, or every open gauge on one sheet, as the last frame left it)",
        [in_flight](ScenarioRunner& r, const Args& a) {
            a.expect_count(2, 2, "render LABEL|panel FILE.png");
            const std::filesystem::path file = platform::native_path(a.text(1));
            render::RenderResult result;
            if (a.text(0) == "panel") {
                result = render::render_panel(r.host(), render::artwork(), render::options_for(r.host()));
            } else {
                GaugeInstance& g = r.gauge(a, 0);
                result = render::render_gauge(g, render::artwork(), render::options_for(r.host()));
            }
            render::warn_missing(result.missing, a.where());
            std::string why;
            if (!render::make_parent(file, &why)) a.fail("cannot write " + file.string() + ": " + why);
            // The file is opened now, so that one that cannot be is this line's error at once; the picture
            // goes into it beside what follows. (The hook has finished the last one: render waits for it.)
            in_flight->finish();
            errno = 0;
            std::FILE* out = std::fopen(file.string().c_str(), "wb");
            if (out == nullptr) a.fail("cannot write " + file.string() + ": " + std::strerror(errno != 0 ? errno : EACCES));
            in_flight->start(std::move(result.image), out, file.string(), a.where());
            r.host().log().record("render", {{"what", a.text(0)}, {"file", file.string()}});
            render::log_clouds(r.host(), render::stem_of(a.text(1)));
            render::write_snapshot(r.host(), render::stem_of(a.text(1)));
        });
}

}  // namespace sim
