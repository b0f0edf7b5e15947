/*
 * Drives one simulator host for the live pages, all on one host thread. Pages' messages arrive on
 * other threads through receive, receive_upload, page_opened and page_closed, which only queue
 * them under mutex_. run paces the ticks and, between them, wakes so that react applies input at
 * once. Each tick runs the scenario's lines, ticks the host, then sends the audio mix, sound
 * changes, changed gauge pictures, the map and a status strip through the outbox. These go either
 * broadcast or set as named state ("gauges", "map", "sounds", "status"). advance builds the host
 * through begin itself if none exists yet.
 */
#include "sim/live/cockpit.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "platform/audio.h"
#include "sim/aircraft/host_aircraft.h"
#include "sim/globals_module.h"
#include "sim/host.h"
#include "sim/live/picture.h"
#include "sim/plans/ins_route.h"
#include "sim/plans/plan.h"
#include "sim/radio/radio.h"
#include "sim/weather/weather_model.h"
#include "sim/live/outbox.h"
#include "sim/render/renderer.h"
#include "sim/scenario.h"

namespace sim::live {

namespace {

using Clock = std::chrono::steady_clock;

// The wheel as the panel system delivers it to an area that asks for it (no area of our modules does:
// there the wheel does nothing, as in the simulator).
constexpr std::uint32_t kMouseWheelUp = 0x00004000;
// Flags passed to a mouse area's handler, and tested against its mouse_flags, when a page turns
// the wheel: up for a positive delta, down otherwise.
constexpr std::uint32_t kMouseWheelDown = 0x00002000;
// A held button repeats after this many ticks, then every kRepeatEvery ticks (about 0.3 s, then 9 a second).
constexpr int kRepeatAfter = 6;
// The repeat starts once a held press is kRepeatAfter ticks old and recurs every kRepeatEvery
// ticks after. With 55 ms ticks that is 330 ms, then every 110 ms.
constexpr int kRepeatEvery = 2;
// Where the simulation state words are read through FSUIPC (pause and slew), when "GLOBAL.DLL" is away.
constexpr std::uint32_t kFsuipcPause = 0x0264;
// Both words are written as 4 bytes, 1 for on and 0 for off, alongside the matching "GLOBAL.DLL"
// words. A module therefore sees pause and slew whichever of the two it reads.
constexpr std::uint32_t kFsuipcSlew = 0x05DC;
// Pictures go out at most this often whatever the speed (frames are drawn at every tick all the same).
constexpr auto kPicturePeriod = std::chrono::milliseconds(50);
// The status strip goes out on ticks whose count is a multiple of this, so every other tick.
constexpr int kStatusEveryTicks = 2;
// The host autopilot's holds the status strip names, and their names there.
constexpr std::array<std::pair<const char*, const char*>, 8> kHolds{{
    {"AUTOPILOT MASTER", "AP"}, {"AUTOPILOT HEADING LOCK", "HDG"}, {"AUTOPILOT NAV1 LOCK", "NAV"},
    {"AUTOPILOT APPROACH HOLD", "APR"}, {"AUTOPILOT GLIDESLOPE HOLD", "GS"}, {"AUTOPILOT ALTITUDE LOCK", "ALT"},
    {"AUTOPILOT WING LEVELER", "WLV"}, {"AUTOPILOT AIRSPEED HOLD", "SPD"}}};

// A number as text with `decimals` places for building JSON, or "null" for NaN and infinities,
// which JSON cannot carry.
std::string number(double v, int decimals = 2) {
    if (!std::isfinite(v)) return "null";
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// Numbers written into a message as the page reads them ("null" for one that is not finite).
void put(std::string& m, double v, int decimals) {
    if (!std::isfinite(v)) {
        m += "null";
        return;
    }
    char buf[48];
    const int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    if (n > 0) m.append(buf, static_cast<std::size_t>(std::min(n, static_cast<int>(sizeof buf) - 1)));
}
// The integer form. Twenty-four bytes hold any long long with its sign.
void put(std::string& m, long long v) {
    char buf[24];
    const int n = std::snprintf(buf, sizeof buf, "%lld", v);
    if (n > 0) m.append(buf, static_cast<std::size_t>(n));
}

// A sound's name as the page shows it: the file name without its folder and extension.
std::string_view stem_of(std::string_view path) {
    if (const std::size_t slash = path.find_last_of("/\\"); slash != std::string_view::npos) path.remove_prefix(slash + 1);
    if (const std::size_t dot = path.rfind('.'); dot != std::string_view::npos) path = path.substr(0, dot);
    return path;
}


// Declared ahead of Cockpit::State because its body needs the full State type, which is defined
// below.
void audio_tap(const std::uint8_t* frames, std::size_t count, std::uint32_t rate, void* user);

}  // namespace

// Everything the host thread owns, kept behind a pointer in Cockpit. Nothing here is locked, so it
// is touched only from the host thread. The exception is audio and audio_rate, which the mix tap
// appends to.
struct Cockpit::State {
    // Rebuilt by begin. runner refers to this host, so begin and end always reset runner before
    // host.
    std::unique_ptr<Host> host;
    std::unique_ptr<ScenarioRunner> runner;
    render::Artwork artwork;
    PngEncoder encoder;
    // Each gauge's picture as the pages have it, and the fingerprint it was drawn from (by gauge label).
    struct Picture {
        // gauge_fingerprint of the instance when last drawn. Together with sent it lets
        // draw_pictures skip a gauge whose inputs have not changed.
        std::uint64_t fingerprint = 0;
        // False until the pages have this picture. It is cleared again whenever an encoding or a
        // buffer fails, or on invalidate_pictures, so the next draw sends the gauge whole.
        bool sent = false;
        GaugeCanvas canvas;
    };
    // Keyed by instance label ("hsi#1"), so a label reused by another instance inherits this
    // canvas.
    std::map<std::string, Picture> pictures;
    PatchEncoder patches;
    // Encodes patches off the host thread. draw_pictures hands it jobs, then calls finish with
    // patches so that whatever the worker has not started is encoded on the host thread.
    PatchWorker worker;
    // A frame's changed pictures while they are encoded: the message, and where its encoding is.
    struct Pending {
        // Sentinel value of worker meaning the patch was encoded by patches on the host thread,
        // with ok already set.
        static constexpr std::size_t kHere = ~std::size_t{0};  // encoded on the host thread
        Picture* picture = nullptr;
        Outgoing message;
        // The ticket the worker gave this job, counted from 0 in submission order. done(worker)
        // later returns its result.
        std::size_t worker = kHere;  // else its number with the worker
        bool ok = false;
    };
    std::vector<Pending> pending;
    // Single-rectangle scratch list used to encode a whole picture for a page that just opened. It
    // is reused to avoid allocating for each gauge.
    std::vector<render::PixelRect> whole_rect;
    std::string picture_scratch;
    Clock::time_point last_pictures{};
    FrameCost last_frame;
    // Host ticks counted by advance since the Cockpit was made. begin does not reset it. Held
    // presses measure their age against it.
    std::uint64_t ticks = 0;
    // Stays put while paused or slewing. It is the "time" the status strip shows, while host_time
    // shows the host's own clock.
    double flown_s = 0.0;        // simulated time that passed unpaused
    bool paused = false;
    bool slewing = false;
    // The rate as the page last sent it, truncated to an integer. run divides the tick period by
    // it to pace faster or slower than real time.
    int rate = 1;
    // Value passed to set_time_of_day_enum by the TimeOfDay control. begin sets it back to 1.
    int time_of_day = 1;
    // Scenario exceptions, failed expectations and failed restarts, counted. run returns the
    // total.
    int errors = 0;
    // The scenario's lines still to run, and a run in progress (ms left).
    std::vector<std::string> lines;
    // Index of the next scenario line to run. When it equals lines.size() the scenario is done,
    // and advance sets it there to stop a failing script.
    std::size_t next_line = 0;
    std::string scenario_file;
    // Milliseconds of a scenario "run" still to pass. No further line runs until it is back to 0.
    std::uint64_t run_left_ms = 0;
    // A press held by a page.
    struct Held {
        // The page that pressed. Only that page's release, or its closing, lets go.
        std::uint64_t page;
        std::string label;
        // Value of ticks at the press, so repeats fire at fixed ages.
        std::uint64_t since;
    };
    std::vector<Held> held;
    // Sounds as last seen, by buffer position.
    std::vector<platform::audio::BufferInfo> sounds;
    // Filled each tick by buffer_infos and compared slot by slot with sounds, then swapped into
    // it. Both vectors keep their capacity.
    std::vector<platform::audio::BufferInfo> sounds_now;
    bool map_due = false;  // the map goes out again after the scenario's lines ran
    // What the status strip reads every other tick, resolved once per host: the aircraft's variables
    // through kept handles (no lookup by name, no calculator code compiled), in the order the strip
    // writes them.
    struct Reads {
        Aircraft::Handle ias, altitude, radio_height, heading, vertical_speed, latitude, longitude;
        std::array<Aircraft::Handle, 8> holds;
        // One handle for each entry of controls(), in the same order. Entries whose read does not
        // start with "A:" hold a default handle and are read another way by read_control.
        std::array<Aircraft::Handle, std::tuple_size_v<std::decay_t<decltype(controls())>>> control_reads;  // "A:" reads
    };
    Reads reads;
    // Raw 4-byte frames appended by audio_tap and drained into one message each tick.
    std::string audio;  // the mix since the last tick
    std::uint32_t audio_rate = 22050;
    std::string scratch;
};

namespace {

// Runs on whatever thread the platform mixes on, with user being the State that begin registered.
// Each frame is 4 bytes. Up to one second is buffered (4 × rate bytes, 88200 at 22050 Hz), and a
// whole block that would go past that is dropped rather than cut.
void audio_tap(const std::uint8_t* frames, std::size_t count, std::uint32_t rate, void* user) {
    auto* s = static_cast<Cockpit::State*>(user);
    s->audio_rate = rate;
    // A second at most waits for the next tick; more is dropped (a stalled host thread).
    if (s->audio.size() + 4 * count > 4u * rate) return;
    s->audio.append(reinterpret_cast<const char*>(frames), 4 * count);
}

}  // namespace

// The pending, queue_ and work_ vectors get their room up front. Swapping queue_ with work_ in
// advance then moves capacity back and forth, and ordinary traffic does not allocate.
Cockpit::Cockpit(CockpitOptions options, Outbox& out)
    : options_(std::move(options)), server_(out), state_(std::make_unique<State>()) {
    // Room for a frame's pictures (more gauges than this change at once only on a panel far larger than ours).
    state_->pending.reserve(256);
    queue_.reserve(kQueueLimit);
    work_.reserve(kQueueLimit);
}

// Ends the host and takes the mix tap away before State goes, so the tap cannot write into freed
// memory.
Cockpit::~Cockpit() { end(); }

Host* Cockpit::host() { return state_->host.get(); }
const Cockpit::FrameCost& Cockpit::last_frame() const { return state_->last_frame; }
// Every picture is marked unsent and its canvas forgotten, so the next draw_pictures draws each
// open gauge and sends it whole, whatever its fingerprint.
void Cockpit::invalidate_pictures() {
    for (auto& [label, p] : state_->pictures) {
        p.sent = false;
        p.canvas.forget();
    }
}

// Called from a page's connection thread. A message that parses is queued for the host thread if
// there is room below kQueueLimit, and the waiting host is woken. A bad message or a full queue
// gets a "refused" reply to that page.
void Cockpit::receive(std::uint64_t page, std::string_view text) {
    std::string why;
    auto request = parse_request(text, &why);
    bool queued = false;
    if (request) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (queue_.size() < kQueueLimit) {
            queue_.push_back({page, std::move(*request)});
            queued = true;
            wake_.notify_one();
        } else {
            why = "the host is busy: message dropped";
        }
    }
    if (queued) return;
    refuse(page, why, text);
}

// A flight plan upload from a page. Only one may wait in the queue at a time: plan_waiting_ is set
// here and cleared only when import_plan takes it. A second upload meanwhile is refused.
void Cockpit::receive_upload(std::uint64_t page, std::string_view bytes) {
    std::string why;
    auto request = parse_plan_upload(bytes, &why);
    if (request) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (plan_waiting_) {
            why = "a plan is being imported: wait for its answer";
        } else if (queue_.size() >= kQueueLimit) {
            why = "the host is busy: message dropped";
        } else {
            queue_.push_back({page, std::move(*request)});
            plan_waiting_ = true;
            wake_.notify_one();
            return;
        }
    }
    // Only the start of the upload is quoted back: up to its first newline, at most 60 bytes. When
    // there is no newline, find gives npos and min picks 60.
    refuse(page, why, bytes.substr(0, std::min<std::size_t>(bytes.find('\n'), 60)));
}

// Logs the refusal to stderr and answers the page with the reason and up to 60 characters of what
// it sent, both as JSON strings.
void Cockpit::refuse(std::uint64_t page, const std::string& why, std::string_view text) {
    std::fprintf(stderr, "live: refused a message from page %llu: %s\n", static_cast<unsigned long long>(page), why.c_str());
    std::string reply = R"({"type":"refused","reason":")";
    append_json_string(reply, why);
    reply += R"(","message":")";
    append_json_string(reply, text.substr(0, 60));
    reply += "\"}";
    server_.send_to(page, text_message(std::move(reply)));
}

// Queued so that the host thread sends the new page its pictures. Beyond kQueueLimit waiting
// pages, further opens are not recorded.
void Cockpit::page_opened(std::uint64_t page) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (opened_pages_.size() < kQueueLimit) opened_pages_.push_back(page);
    wake_.notify_one();
}

// The host thread will release whatever presses this page still holds. It is not woken for this;
// the release happens on its next pass.
void Cockpit::page_closed(std::uint64_t page) {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_pages_.push_back(page);
}

namespace {

// What every page needs to draw the cockpit: the gauges with their sizes, the controls, the starting points.
std::string gauges_message(Host& host, render::Artwork& artwork) {
    std::string m = R"({"type":"gauges","gauges":[)";
    bool first = true;
    for (const auto& g : host.gauges()) {
        int w = 0, h = 0;
        render::gauge_size(*g, artwork, &w, &h);
        if (!first) m += ',';
        first = false;
        m += R"({"label":")";
        append_json_string(m, g->label);
        m += R"(","module":")";
        append_json_string(m, g->module ? g->module->name : "");
        m += R"(","open":)";
        m += g->panel_open ? "true" : "false";
        // w and h come from gauge_size against the artwork, and are the same sizes advance uses to
        // reject pixels outside a gauge.
        m += R"(,"width":)" + std::to_string(w) + R"(,"height":)" + std::to_string(h) + "}";
    }
    m += R"(],"controls":[)";
    first = true;
    for (const Control& c : controls()) {
        if (!first) m += ',';
        first = false;
        m += R"({"name":")";
        m += c.name;
        m += R"(","group":")";
        m += c.group;
        m += R"(","label":")";
        append_json_string(m, c.label);
        m += R"(","min":)" + number(c.min, 2) + R"(,"max":)" + number(c.max, 2) + R"(,"step":)" + number(c.step, 2) + "}";
    }
    m += R"(],"starts":[)";
    first = true;
    for (const StartPoint& s : starts()) {
        if (!first) m += ',';
        first = false;
        m += R"({"name":")";
        m += s.name;
        m += R"(","label":")";
        append_json_string(m, s.label);
        m += "\"}";
    }
    m += "]}";
    return m;
}

// A control's "A:NAME[:INDEX]|UNIT" read, as the calculator reads "(A:NAME:INDEX, UNIT)".
Aircraft::Handle resolve_read(Aircraft& aircraft, std::string_view read) {
    if (read.substr(0, 2) != "A:") return {};
    read.remove_prefix(2);
    const std::size_t bar = read.find('|');
    const std::string_view unit = bar == std::string_view::npos ? std::string_view("number") : read.substr(bar + 1);
    std::string_view name = read.substr(0, bar);
    int index = 0;
    if (const std::size_t colon = name.rfind(':'); colon != std::string_view::npos) {
        index = std::atoi(std::string(name.substr(colon + 1)).c_str());
        name = name.substr(0, colon);
    }
    return aircraft.resolve(name, index, unit);
}

// The yoke is read from the host aircraft and "L:" reads from the local variable. Every other read
// uses the handle begin resolved, found by c's position in controls(). So c must be an element of
// that array, not a copy.
double read_control(Host& host, const Cockpit::State& s, const Control& c) {
    const std::string_view read = c.read;
    if (read == "yoke_x") return aircraft::host_aircraft(host).yoke().x;
    if (read == "yoke_y") return aircraft::host_aircraft(host).yoke().y;
    if (read.substr(0, 2) == "L:") return host.lvar(read.substr(2));
    // A control whose read is neither yoke, "L:" nor a resolvable "A:" still reaches here, with
    // its default handle.
    const double v = host.aircraft().get(s.reads.control_reads[static_cast<std::size_t>(&c - controls().data())]);
    // The receivers keep their frequency as a code of hundredths of a megahertz.
    return c.action == ControlAction::NavFrequency ? v / 100.0 : v;
}

// A point `nm` nautical miles from (lat, lon) on a true bearing (flat-earth: a map's few miles).
void offset(double lat, double lon, double bearing_deg, double nm, double* out_lat, double* out_lon) {
    // Sixty nautical miles to a degree of latitude, and the longitude step widened by
    // 1/cos(latitude). For example, 60 nm due east from 60°N moves 2° of longitude. The cosine is
    // held at 0.01 or more, so near the poles the step stays finite.
    const double b = bearing_deg * M_PI / 180.0;
    *out_lat = lat + nm * std::cos(b) / 60.0;
    *out_lon = lon + nm * std::sin(b) / (60.0 * std::max(0.01, std::cos(lat * M_PI / 180.0)));
}

// What the moving map draws besides the aircraft: the ground stations and runways, the weather model's
// cells and lines, and the INS waypoints as its data file holds them (loaded at connect, saved at close).
std::string map_message(Host& host) {
    std::string m = R"({"type":"map","stations":[)";
    bool first = true;
    for (const auto& st : aircraft::host_aircraft(host).radios().stations) {
        if (!first) m += ',';
        first = false;
        m += R"({"ident":")";
        append_json_string(m, st.ident);
        m += R"(","latitude":)" + number(st.latitude, 6) + R"(,"longitude":)" + number(st.longitude, 6);
        if (st.kind == radio::StationKind::Ils) {
            double lat = 0.0, lon = 0.0;
            // The runway's far end lies along the localizer's true course, magnetic course plus
            // variation, one runway length away. 1852 m make a nautical mile.
            offset(st.latitude, st.longitude, st.course_mag + st.variation, st.runway_length_m / 1852.0, &lat, &lon);
            m += R"(,"runway":[)" + number(lat, 6) + "," + number(lon, 6) + "]";
        }
        m += "}";
    }
    m += R"(],"weather":[)";
    first = true;
    const WeatherModel& wx = weather_model(host);
    for (const auto& c : wx.cells()) {
        if (!first) m += ',';
        first = false;
        m += R"({"latitude":)" + number(c.latitude, 5) + R"(,"longitude":)" + number(c.longitude, 5) + R"(,"radius":)" +
             number(c.radius_nm, 2) + R"(,"rate":)" + std::to_string(c.layer.rate) + "}";
    }
    for (const auto& l : wx.lines()) {
        // A line as a row of cells its width across.
        const int n = std::clamp(static_cast<int>(l.length_nm / std::max(0.5, l.width_nm)) + 1, 1, 200);
        for (int i = 0; i < n; ++i) {
            const double along = (n == 1 ? 0.0 : (static_cast<double>(i) / (n - 1) - 0.5)) * l.length_nm;
            double lat = 0.0, lon = 0.0;
            offset(l.latitude, l.longitude, l.bearing, along, &lat, &lon);
            if (!first) m += ',';
            first = false;
            m += R"({"latitude":)" + number(lat, 5) + R"(,"longitude":)" + number(lon, 5) + R"(,"radius":)" +
                 number(l.width_nm / 2.0, 2) + R"(,"rate":)" + std::to_string(l.layer.rate) + "}";
        }
    }
    m += R"(],"waypoints":[)";
    first = true;
    // The INS data file, read from the working directory. A header of three integers is followed
    // by up to ten latitude/longitude pairs. Reading stops at the first pair that does not parse.
    if (std::FILE* f = std::fopen("qz730data.ins", "r")) {
        int select = 0, from = 0, to = 0;
        if (std::fscanf(f, "%d %d %d", &select, &from, &to) == 3) {
            for (int i = 0; i < 10; ++i) {
                double lat = 0.0, lon = 0.0;
                if (std::fscanf(f, "%lf %lf", &lat, &lon) != 2) break;
                // The INS keeps longitudes east from 0 to 360.
                if (std::isfinite(lon) && lon > 180.0 && lon <= 360.0) lon -= 360.0;
                // A 0,0 pair marks an empty slot and is skipped, as are unusable values. The index
                // sent is still the slot's position in the file.
                if ((lat == 0.0 && lon == 0.0) || !std::isfinite(lat) || !std::isfinite(lon) || std::fabs(lat) > 90.0 || std::fabs(lon) > 180.0) continue;
                if (!first) m += ',';
                first = false;
                m += R"({"index":)" + std::to_string(i) + R"(,"latitude":)" + number(lat, 6) + R"(,"longitude":)" + number(lon, 6) + "}";
            }
        }
        std::fclose(f);
    }
    m += "]}";
    return m;
}

// Names for AP_PITCH_MODE in the status strip. 0, 1 and 3 have their own names, and every other
// value, 2 included, reads "IAS".
const char* pitch_mode_name(int v) {
    switch (v) {
        case 0: return "V/S";
        case 1: return "ALT HOLD";
        case 3: return "MACH";
        default: return "IAS";
    }
}

// 2 is captured, 1 armed, and anything else off.
const char* beam_name(int v) { return v == 2 ? "CAPT" : v == 1 ? "ARM" : "OFF"; }

}  // namespace

// Starts afresh. The old host is ended first, and a new host and runner are made from options_:
// either with the scenario's lines loaded to be run by advance, or with a starting point's script
// run at once. The status handles are resolved, the per-run state is cleared, and the pages' gauge
// list and map are set. It throws when the scenario cannot be read or the start is unknown.
// Whatever the pages had before is cleared with the server's state.
void Cockpit::begin() {
    State& s = *state_;
    end();
    platform::audio::set_mix_tap(&audio_tap, &s);
    // The starting state: the scenario's lines until its first run (the rest runs on while the person
    // flies), or the starting point chosen.
    auto fresh = [&](const std::string& base_dir) {
        // The runner is reset first because it refers to the host that is reset next.
        s.runner.reset();
        s.host.reset();
        HostOptions host_options;
        host_options.frame_period_ms = options_.frame_ms;
        s.host = std::make_unique<Host>(host_options);
        // The event log as in a batch run: its level, the types its stream takes, the stream.
        s.host->log().set_level(options_.log_level);
        if (!options_.log_types.empty()) s.host->log().set_stream_types(options_.log_types);
        if (options_.log != nullptr) s.host->log().set_stream(options_.log);
        ScenarioOptions so;
        so.module_dirs = options_.module_dirs;
        so.base_dir = base_dir;
        s.runner = std::make_unique<ScenarioRunner>(*s.host, so);
    };
    if (!options_.scenario.empty()) {
        // Relative paths inside the scenario resolve from the scenario's own folder.
        fresh(std::filesystem::path(options_.scenario).parent_path().string());
        std::ifstream in(options_.scenario, std::ios::binary);
        if (!in) throw std::runtime_error("cannot read the scenario " + options_.scenario);
        s.lines.clear();
        // Lines are only stored here. advance runs them, up to each "run", as ticks pass.
        for (std::string line; std::getline(in, line);) s.lines.push_back(line);
        s.next_line = 0;
        s.scenario_file = options_.scenario;
    } else {
        fresh(std::filesystem::current_path().string());
        s.lines.clear();
        s.next_line = 0;
        s.scenario_file.clear();
        const int start = find_start(options_.start);
        if (start < 0) throw std::runtime_error("no starting point " + options_.start);
        // The starting point's script runs to completion before the first tick, under the source
        // name "start:NAME" for its messages.
        s.runner->run_text(starts()[static_cast<std::size_t>(start)].script, std::string("start:") + options_.start);
    }
    {
        // Handles belong to the aircraft of this host, so they are resolved again on every begin.
        Aircraft& a = s.host->aircraft();
        State::Reads& r = s.reads;
        r.ias = a.resolve("AIRSPEED INDICATED", 0, "knots");
        r.altitude = a.resolve("INDICATED ALTITUDE", 0, "feet");
        r.radio_height = a.resolve("PLANE ALT ABOVE GROUND", 0, "feet");
        r.heading = a.resolve("PLANE HEADING DEGREES MAGNETIC", 0, "degrees");
        r.vertical_speed = a.resolve("VERTICAL SPEED", 0, "feet per minute");
        r.latitude = a.resolve("PLANE LATITUDE", 0, "degrees");
        r.longitude = a.resolve("PLANE LONGITUDE", 0, "degrees");
        for (std::size_t i = 0; i < kHolds.size(); ++i) r.holds[i] = a.resolve(kHolds[i].first, 0, "bool");
        for (std::size_t i = 0; i < controls().size(); ++i) r.control_reads[i] = resolve_read(a, controls()[i].read);
    }
    s.run_left_ms = 0;
    s.time_of_day = 1;
    s.pictures.clear();
    s.sounds.clear();
    s.held.clear();
    s.flown_s = 0.0;
    s.paused = s.slewing = false;
    s.rate = 1;
    // The host's rate goes back to 1, to match s.rate.
    s.host->set_simulation_rate(1.0);
    server_.clear_state();
    server_.set_state("gauges", text_message(gauges_message(*s.host, s.artwork)));
    server_.set_state("map", text_message(map_message(*s.host)));
}

// The tap is removed before the host goes, so no mix is appended while nothing consumes it.
// Resetting the host disconnects its gauges.
void Cockpit::end() {
    State& s = *state_;
    platform::audio::set_mix_tap(nullptr, nullptr);
    s.runner.reset();
    s.host.reset();  // disconnects the gauges as the simulator does when it closes: the INS file is saved
}

// Runs until stop is set and returns the error count. Paced, each tick is due one tick period
// divided by the rate after the last one. For example, 55 ms at rate 4 is due every 13.75 ms.
// Unpaced, steps follow each other with no wait.
int Cockpit::run(const std::atomic<bool>& stop) {
    begin();
    State& s = *state_;
    auto due = Clock::now();
    while (!stop.load()) {
        step();
        if (!options_.paced) continue;
        due += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(
            static_cast<double>(s.host ? s.host->tick_ms() : 55) / s.rate));
        const auto now = Clock::now();
        // A host that fell behind (a starting point being set up) starts afresh from now.
        if (now - due > std::chrono::milliseconds(250)) due = now;
        // Until the next tick, a page's input is handled as it comes.
        for (;;) {
            std::unique_lock<std::mutex> lock(mutex_);
            // Returns false on reaching due with nothing to do, which ends the wait and lets the
            // next tick run. Each wake for input runs react and then waits again for the same
            // deadline.
            if (!wake_.wait_until(lock, due, [&] { return !queue_.empty() || !opened_pages_.empty() || stop.load(); })) break;
            if (stop.load()) break;
            lock.unlock();
            react();
        }
    }
    end();
    return s.errors;
}

// A plan from the page into the INS, as the simulator reloading the panel would see it: the plan is read
// from memory; the hsi gauges are disconnected (the INS saves its data file), the plan is written into
// the file, and they connect again (the INS loads it). A bad plan leaves everything as it was.
void Cockpit::import_plan(std::uint64_t page, const Request& r) {
    State& s = *state_;
    Host& host = *s.host;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Cleared first, so that another upload can queue while this one is handled.
        plan_waiting_ = false;
    }
    auto answer = [&](bool ok, const std::string& text) {
        std::string m = R"({"type":"plan","ok":)";
        m += ok ? "true" : "false";
        m += R"(,"name":")";
        append_json_string(m, r.name);
        m += R"(","message":")";
        append_json_string(m, text);
        m += "\"}";
        server_.send_to(page, text_message(std::move(m)));
    };
    plans::FlightPlan plan;
    try {
        // A plan that does not parse is answered before any gauge is disconnected, so nothing
        // changes.
        plan = plans::read_plan_bytes(r.plan, r.name);
    } catch (const plans::PlanError& e) {
        std::fprintf(stderr, "live: refused a plan from page %llu: %s\n", static_cast<unsigned long long>(page), e.what());
        answer(false, e.what());
        return;
    }
    std::vector<GaugeInstance*> hsis;
    for (const auto& g : host.gauges()) {
        // Instances are chosen by the name of the gauge they came from, so every "hsi#N" takes
        // part.
        if (g->source != nullptr && g->source->name != nullptr && std::string_view(g->source->name) == "hsi") hsis.push_back(g.get());
    }
    for (GaugeInstance* g : hsis) host.send_service(*g, panel::kServiceDisconnect);
    std::string table;
    std::string error;
    try {
        table = plans::import_plan(std::move(plan), r.name, ".", r.from).table;
    } catch (const plans::PlanError& e) {
        error = e.what();
    }
    // The service's argument is the module's handle, or 0 when the instance has no module.
    for (GaugeInstance* g : hsis) host.send_service(*g, panel::kServiceConnect, reinterpret_cast<std::uintptr_t>(g->module ? g->module->handle : nullptr));
    if (!error.empty()) {
        std::fprintf(stderr, "live: refused a plan from page %llu: %s\n", static_cast<unsigned long long>(page), error.c_str());
        answer(false, error);
        return;
    }
    std::fprintf(stderr, "live: page %llu imported the plan %s\n", static_cast<unsigned long long>(page), r.name.c_str());
    answer(true, table);
    // On success only, the map state is rebuilt, since its waypoints are read from the file just
    // written.
    server_.set_state("map", text_message(map_message(host)));
}

// Draws each open gauge whose fingerprint changed, and encodes the changed part of each as one
// patch message. The messages are broadcast in the gauges' order only after all are encoded. Any
// gauge whose buffer or encoding failed is marked so that it is drawn and sent whole later.
void Cockpit::draw_pictures() {
    State& s = *state_;
    if (!s.host) return;
    Host& host = *s.host;
    const render::RenderOptions ro = render::options_for(host);
    FrameCost cost;
    // Each changed gauge is drawn here and encoded on the worker's thread meanwhile (what it has not
    // started when the last gauge is drawn is encoded here); the messages go out in the gauges' order once
    // all are encoded.
    s.pending.clear();
    std::size_t handed = 0;
    for (const auto& gp : host.gauges()) {
        const GaugeInstance& g = *gp;
        if (!g.panel_open) continue;
        const std::uint64_t fp = gauge_fingerprint(g, ro.ambient);
        auto it = s.pictures.find(g.label);
        if (it == s.pictures.end()) it = s.pictures.try_emplace(g.label).first;
        State::Picture& p = it->second;
        // A gauge already sent with the same fingerprint is neither drawn nor timed.
        if (p.sent && p.fingerprint == fp) continue;
        p.fingerprint = fp;
        // sent is set before drawing. The failure paths below clear it again.
        p.sent = true;
        const auto t0 = Clock::now();
        const GaugeCanvas::Change change = p.canvas.update(g, s.artwork, ro);
        const auto t1 = Clock::now();
        cost.render_us += static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(t1 - t0).count());
        // The canvas found no pixel that differs, so nothing is sent, although the new fingerprint
        // is kept.
        if (change == GaugeCanvas::Change::None) continue;
        State::Pending job;
        job.picture = &p;
        job.message.kind = Outgoing::Kind::Picture;
        job.message.key.assign(g.label);
        job.message.whole = change == GaugeCanvas::Change::Whole;
        job.message.data = Message::acquire();
        if (!job.message.data) {
            // No buffer free (pages far behind): the pages get this gauge whole once one is.
            p.canvas.forget();
            p.sent = false;
            continue;
        }
        // The worker may decline the job, in which case it is encoded here at once. handed counts
        // accepted jobs, giving each its ticket.
        if (s.worker.submit(g.label, p.canvas.image().surface(), p.canvas.changed(), job.message.data.text())) {
            job.worker = handed++;
        } else {
            job.ok = s.patches.encode(g.label, p.canvas.image().surface(), p.canvas.changed(), job.message.data.text());
        }
        cost.encode_us += static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t1).count());
        s.pending.push_back(std::move(job));
    }
    const auto t2 = Clock::now();
    // Blocks until every job handed to the worker is done. Jobs it had not started are encoded
    // here with patches.
    s.worker.finish(s.patches);
    cost.encode_us += static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t2).count());
    for (State::Pending& job : s.pending) {
        if (job.worker != State::Pending::kHere) job.ok = s.worker.done(job.worker);
        if (!job.ok) {
            job.picture->canvas.forget();
            job.picture->sent = false;
            continue;
        }
        ++cost.pictures;
        cost.bytes += job.message.data->size();
        server_.broadcast(std::move(job.message));
    }
    s.pending.clear();
    // A frame with no picture leaves last_frame as it was, so it keeps reporting the last frame
    // that sent one.
    if (cost.pictures > 0) s.last_frame = cost;
}

// One full pass: input, scenario lines, one host tick and everything sent after it.
void Cockpit::step() { advance(true); }
// Input only, between ticks. If any input was handled, it draws at once.
void Cockpit::react() { advance(false); }

// Shared by step and react; tick chooses whether the scenario and host advance. The page queues
// are taken in one short lock, then handled without it, so pages can keep queuing meanwhile. A
// Start request rebuilds the host and ends the pass there.
void Cockpit::advance(bool tick) {
    State& s = *state_;
    if (!s.host) begin();
    Host& host = *s.host;
    auto reply = [&](std::uint64_t page, const std::string& type, const std::string& text) {
        std::string m = R"({"type":")" + type + R"(","message":")";
        append_json_string(m, text);
        m += "\"}";
        server_.send_to(page, text_message(std::move(m)));
    };
    // Pause and slew go into both "GLOBAL.DLL" words and the FSUIPC offsets, and freeze the host
    // aircraft while either is on.
    auto set_hold_words = [&] {
        const std::uint32_t pause = s.paused ? 1 : 0;
        const std::uint32_t slew = s.slewing ? 1 : 0;
        host.globals().set_word(GlobalsModule::kPauseWord, pause);
        host.globals().set_word(GlobalsModule::kSlewWord, slew);
        host.fsuipc().set_bytes(kFsuipcPause, &pause, 4);
        host.fsuipc().set_bytes(kFsuipcSlew, &slew, 4);
        aircraft::host_aircraft(host).set_frozen(s.paused || s.slewing);
    };

    // Pictures of the gauges that changed: at most every kPicturePeriod, or at once after a page's input.
    auto pictures = [&](bool force) {
        const auto now = Clock::now();
        // The picture period applies only when paced. Unpaced runs, and forced draws after input,
        // draw each time they are asked.
        if (force || !options_.paced || now - s.last_pictures >= kPicturePeriod) {
            s.last_pictures = now;
            draw_pictures();
        }
    };

    // ---- the pages' messages
    std::vector<Queued>& work = work_;
    // work_ was emptied in place so that the swap below hands its capacity to queue_.
    work.clear();
    std::vector<std::uint64_t> gone;
    std::vector<std::uint64_t> came;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        work.swap(queue_);
        gone.swap(closed_pages_);
        came.swap(opened_pages_);
    }
    for (std::uint64_t page : came) {
        // A new page has none of the pictures: each goes to it whole, as the other pages have it.
        for (auto& [label, p] : s.pictures) {
            // A gauge never sent, or one whose canvas has no image yet, is left out. A new page
            // lacks only those until they are drawn.
            if (!p.sent || p.canvas.image().surface() == nullptr) continue;
            Outgoing m;
            m.kind = Outgoing::Kind::Picture;
            m.key = label;
            m.whole = true;
            m.data = Message::acquire();
            s.whole_rect.assign(1, p.canvas.whole());
            // A picture is skipped for this page when no buffer is free or its encoding fails.
            if (!m.data || !s.patches.encode(label, p.canvas.image().surface(), s.whole_rect, m.data.text())) continue;
            server_.send_to(page, std::move(m));
        }
    }
    for (std::uint64_t page : gone) {
        // A page that goes away lets go of what it held.
        for (auto it = s.held.begin(); it != s.held.end();) {
            if (it->page == page) {
                // An instance removed since the press is simply dropped from held.
                if (GaugeInstance* g = host.find_gauge(it->label)) host.mouse_release(*g);
                it = s.held.erase(it);
            } else {
                ++it;
            }
        }
    }
    bool restart = false;
    for (Queued& q : work) {
        const Request& r = q.request;
        GaugeInstance* g = nullptr;
        // The four requests aimed at a gauge are checked first: the label must name an installed
        // instance, and the pixel must lie inside its drawn size. A refused one is answered and
        // skipped.
        if (r.kind == RequestKind::Press || r.kind == RequestKind::Release || r.kind == RequestKind::Wheel ||
            r.kind == RequestKind::Hover) {
            g = host.find_gauge(r.label);
            if (g == nullptr) {
                std::fprintf(stderr, "live: refused a message from page %llu: no gauge %s\n", static_cast<unsigned long long>(q.page), r.label.c_str());
                reply(q.page, "refused", "no gauge " + r.label);
                continue;
            }
            int w = 0, h = 0;
            render::gauge_size(*g, s.artwork, &w, &h);
            // Release carries no position that matters, so it is never refused for one. A gauge of
            // size 0 still accepts pixel 0.
            if (r.kind != RequestKind::Release && (r.x >= std::max(w, 1) || r.y >= std::max(h, 1))) {
                reply(q.page, "refused", "pixel outside " + r.label);
                continue;
            }
        }
        switch (r.kind) {
            case RequestKind::Press: {
                // One press at a time on a gauge: a second press first releases the first.
                for (auto it = s.held.begin(); it != s.held.end();) {
                    if (it->label == r.label) {
                        host.mouse_release(*g);
                        it = s.held.erase(it);
                    } else {
                        ++it;
                    }
                }
                // Only a press that some mouse area took is held, and so repeats and gets released
                // later.
                if (host.mouse_press(*g, {r.x, r.y})) {
                    s.held.push_back({q.page, r.label, s.ticks});
                } else {
                    reply(q.page, "note", "no mouse area takes a press there");
                }
                break;
            }
            case RequestKind::Release:
                for (auto it = s.held.begin(); it != s.held.end();) {
                    // Only the pressing page's own hold is released. A release from another page
                    // does nothing.
                    if (it->label == r.label && it->page == q.page) {
                        host.mouse_release(*g);
                        it = s.held.erase(it);
                    } else {
                        ++it;
                    }
                }
                break;
            case RequestKind::Wheel:
                // A delta of 0 counts as down. An area gets the wheel only if its mouse_flags ask
                // for that direction, with the point made relative to the area's origin.
                if (const auto hit = host.hit_test(*g, {r.x, r.y}, true)) {
                    const std::uint32_t flag = r.delta > 0 ? kMouseWheelUp : kMouseWheelDown;
                    if (hit->area->mouse_flags & flag) {
                        const panel::Point rel{r.x - hit->origin.x, r.y - hit->origin.y};
                        hit->area->handler(&rel, flag);
                    }
                }
                break;
            case RequestKind::Hover: {
                // Answered only to the asking page. The cursor is −1 where no area is hit, and the
                // tooltip null where there is none.
                const auto tip = host.tooltip(*g, {r.x, r.y});
                const auto hit = host.hit_test(*g, {r.x, r.y}, true);
                std::string m = R"({"type":"hover","gauge":")";
                append_json_string(m, r.label);
                m += R"(","x":)" + std::to_string(r.x) + R"(,"y":)" + std::to_string(r.y) + R"(,"cursor":)" +
                     std::to_string(hit ? hit->area->cursor : -1) + R"(,"tooltip":)";
                if (tip) {
                    m += '"';
                    append_json_string(m, *tip);
                    m += '"';
                } else {
                    m += "null";
                }
                m += "}";
                server_.send_to(q.page, text_message(std::move(m)));
                break;
            }
            case RequestKind::Pause:
                s.paused = r.value != 0.0;
                set_hold_words();
                break;
            case RequestKind::Slew:
                s.slewing = r.value != 0.0;
                set_hold_words();
                break;
            case RequestKind::Rate:
                // The page's value goes to the host as given, while s.rate keeps it truncated to
                // an integer for pacing and the status strip.
                s.rate = static_cast<int>(r.value);
                host.set_simulation_rate(r.value);
                break;
            case RequestKind::Set: {
                // r.control indexes controls() directly, so the request is expected to carry a
                // valid index.
                const Control& c = controls()[static_cast<std::size_t>(r.control)];
                // Controls with whole steps get whole values. For example, 2.6 becomes 3 for a
                // step of 1, while a step of 0.1 keeps 2.6.
                const double v = c.step >= 1.0 ? std::round(r.value) : r.value;
                auto& ac = aircraft::host_aircraft(host);
                char code[160];
                switch (c.action) {
                    case ControlAction::LocalVar:
                        // Written through calculator code so that it behaves as a gauge's own
                        // write. c.off fills the unit slot here.
                        std::snprintf(code, sizeof code, "%s (>L:%s, %s)", number(v, 4).c_str(), c.target, c.off);
                        host.execute(code);
                        break;
                    case ControlAction::Power:
                        ac.binding().set_power(v != 0.0);
                        break;
                    case ControlAction::TimeOfDay:
                        s.time_of_day = static_cast<int>(v);
                        host.set_time_of_day_enum(s.time_of_day);
                        break;
                    case ControlAction::KeyValue:
                        // The value goes with the key event as a whole number.
                        std::snprintf(code, sizeof code, "%s (>K:%s)", number(v, 0).c_str(), c.target);
                        host.execute(code);
                        break;
                    case ControlAction::HoldPair:
                        // Two keys, one for on (target) and one for off (off), and the value picks
                        // which to send.
                        std::snprintf(code, sizeof code, "1 (>K:%s)", v != 0.0 ? c.target : c.off);
                        host.execute(code);
                        break;
                    case ControlAction::Toggle:
                        // The key toggles, so it is sent only when the current reading differs
                        // from the wanted state. Sending the same state twice would flip it back.
                        if ((read_control(host, s, c) != 0.0) != (v != 0.0)) {
                            std::snprintf(code, sizeof code, "1 (>K:%s)", c.target);
                            host.execute(code);
                        }
                        break;
                    case ControlAction::Flaps: {
                        // The page's value runs over 0..16384. For example, 8192 sets the handle
                        // to 0.5.
                        ac.set_flaps_handle(v / 16384.0);
                        host.aircraft().set("FLAPS HANDLE POSITION", 0, "position", v / 16384.0);
                        break;
                    }
                    case ControlAction::Gear:
                        ac.set_gear_handle(v != 0.0);
                        host.aircraft().set("GEAR HANDLE POSITION", 0, "bool", v != 0.0 ? 1.0 : 0.0);
                        break;
                    case ControlAction::Throttle:
                        host.aircraft().set("GENERAL ENG THROTTLE LEVER POSITION", 0, "percent", v);
                        break;
                    case ControlAction::YokeX: ac.yoke().x = v; break;
                    case ControlAction::YokeY: ac.yoke().y = v; break;
                    case ControlAction::NavFrequency:
                    case ControlAction::NavCourse: {
                        // Frequency and course are tuned together by one "tune" line, so the one
                        // not being set is read from its companion control for the same receiver
                        // (index 1 or 2).
                        const Control& f = controls()[static_cast<std::size_t>(find_control(c.index == 1 ? "nav1_freq" : "nav2_freq"))];
                        const Control& o = controls()[static_cast<std::size_t>(find_control(c.index == 1 ? "nav1_course" : "nav2_course"))];
                        // Frequencies snap to 0.05 MHz. For example, 110.33 becomes
                        // round(2206.6)/20 = 110.35, and anything under 108 is sent as 108.
                        const double mhz = c.action == ControlAction::NavFrequency ? std::round(v * 20.0) / 20.0 : read_control(host, s, f);
                        const double course = c.action == ControlAction::NavCourse ? v : read_control(host, s, o);
                        char line[96];
                        std::snprintf(line, sizeof line, "tune %d %.2f %.0f", c.index, mhz < 108.0 ? 108.0 : mhz, course);
                        try {
                            s.runner->run_line(line, "page");
                        } catch (const std::exception& e) {
                            reply(q.page, "note", e.what());
                        }
                        break;
                    }
                }
                break;
            }
            case RequestKind::Start:
                // Clearing the scenario makes begin take the starting point instead. The rebuild
                // itself waits until every queued request has been handled.
                options_.scenario.clear();
                options_.start = starts()[static_cast<std::size_t>(r.start)].name;
                restart = true;
                break;
            case RequestKind::Plan:
                import_plan(q.page, r);
                break;
            case RequestKind::Ping: {
                // Echoes the page's token with the host's time, to three decimals.
                std::string m = R"({"type":"pong","token":)" + std::to_string(r.token) + R"(,"time":)" + number(host.time_s(), 3) + "}";
                server_.send_to(q.page, text_message(std::move(m)));
                break;
            }
        }
    }
    if (restart) {
        try {
            // begin replaces the host the reference above names, so the pass ends here without a
            // tick. A failed rebuild is counted and logged.
            begin();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "live: %s\n", e.what());
            ++s.errors;
        }
        return;
    }
    if (!tick) {
        // Between ticks: what the input changed is drawn and sent now, as the panel system redraws after a click.
        if (work.empty()) return;
        // One frame, without timers or a tick, so a click shows at once. Pictures are forced past
        // the period.
        host.frame();
        pictures(true);
        return;
    }

    // ---- the scenario's lines: up to its next run, which then passes in real time
    while (s.run_left_ms == 0 && s.next_line < s.lines.size()) {
        const std::string& line = s.lines[s.next_line];
        const std::string where = s.scenario_file + ":" + std::to_string(s.next_line + 1);
        ++s.next_line;
        std::string error;
        const auto words = ScenarioRunner::split(line, &error);
        // "run N [ticks|ms|s]" is handled here instead of by the runner, so that its time passes
        // tick by tick while pages watch. For example, "run 20" with 55 ms ticks waits 1100 ms.
        // Anything malformed falls through to the runner.
        if (error.empty() && words.size() >= 2 && words.size() <= 3 && words[0] == "run") {
            double n = 0.0;
            const std::string unit = words.size() == 3 ? words[2] : "ticks";
            if (parse_script_number(words[1], &n) && n >= 0 && n <= 360000000.0 && (unit == "ticks" || unit == "ms" || unit == "s")) {
                const double ms = unit == "ticks" ? n * host.tick_ms() : unit == "s" ? n * 1000.0 : n;
                s.run_left_ms = static_cast<std::uint64_t>(ms);
                continue;
            }
        }
        const std::size_t failures = s.runner->failures().size();
        // Any other line may add stations or weather, so the map is rebuilt after this tick.
        s.map_due = true;
        try {
            s.runner->run_line(line, where);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            ++s.errors;
            s.next_line = s.lines.size();  // a bad script stops there; the cockpit flies on
        }
        // Failed expectations recorded by this line alone are printed and counted, by comparing
        // against the count taken before it ran.
        for (std::size_t i = failures; i < s.runner->failures().size(); ++i) {
            const auto& f = s.runner->failures()[i];
            std::fprintf(stderr, "%s: expectation failed: %s\n", f.where.c_str(), f.message.c_str());
            ++s.errors;
        }
        // If running the line replaced the host, the reference `host` no longer names the current
        // one, so this pass stops.
        if (s.host.get() != &host) return;
    }

    // ---- one tick of the host (timers, then the frame)
    host.run_ticks(1);
    ++s.ticks;
    // Flown time advances by one tick period only when the aircraft is neither paused nor slewing.
    if (!s.paused && !s.slewing) s.flown_s += host.tick_ms() / 1000.0;
    // This subtraction floors at 0, so a run ending mid-tick does not wrap around.
    if (s.run_left_ms > 0) s.run_left_ms -= std::min<std::uint64_t>(s.run_left_ms, host.tick_ms());
    for (const auto& held : s.held) {
        const std::uint64_t age = s.ticks - held.since;
        // Ages kRepeatAfter, kRepeatAfter + kRepeatEvery and so on fire: with the constants above,
        // 6, 8, 10 ticks after the press.
        if (age >= static_cast<std::uint64_t>(kRepeatAfter) && (age - kRepeatAfter) % kRepeatEvery == 0) {
            if (GaugeInstance* g = host.find_gauge(held.label)) host.mouse_repeat(*g, 1);
        }
    }

    // ---- the mix since the last tick
    if (!s.audio.empty()) {
        Outgoing m;
        m.kind = Outgoing::Kind::Audio;
        m.data = Message::acquire();
        if (m.data) {
            std::string& data = m.data.text();
            // Tag byte 2, then the rate as 4 bytes, lowest first (22050 is 0x22, 0x56, 0, 0), then
            // the 4-byte frames as the mix gave them.
            data += '\x02';
            for (int i = 0; i < 4; ++i) data += static_cast<char>((s.audio_rate >> (8 * i)) & 0xFF);
            data += s.audio;
            server_.broadcast(std::move(m));
        }
        s.audio.clear();
    }

    // ---- sounds: what started, stopped, or changed volume or pan since the last tick. Messages are written
    // into buffers of the outgoing pool, numbers through a small buffer: nothing here allocates once warm.
    {
        platform::audio::buffer_infos(s.sounds_now);
        const auto& now = s.sounds_now;
        bool changed = now.size() != s.sounds.size();
        for (std::size_t i = 0; i < now.size(); ++i) {
            const auto& b = now[i];
            // A slot counts as the same sound only if it holds the same name as last tick.
            // Otherwise the sound is treated as new.
            const platform::audio::BufferInfo* before = i < s.sounds.size() && s.sounds[i].name == b.name ? &s.sounds[i] : nullptr;
            const char* event = nullptr;
            // Only one event per sound per tick, in this order: a start (or a change between loop
            // and one-shot), a stop, then a volume change, and only then a pan change.
            if (b.playing && (!before || !before->playing || before->looping != b.looping)) event = b.looping ? "loop" : "play";
            else if (!b.playing && before && before->playing) event = "stop";
            else if (b.playing && before && before->volume != b.volume) event = "volume";
            else if (b.playing && before && before->pan != b.pan) event = "pan";
            if (event == nullptr) continue;
            changed = true;
            Outgoing out;
            out.data = Message::acquire();
            // No buffer free, so the event is lost. changed is still set, so the playing list
            // below is refreshed.
            if (!out.data) continue;
            std::string& m = out.data.text();
            m += R"({"type":"sound","event":")";
            m += event;
            m += R"(","name":")";
            append_json_string(m, stem_of(b.name));
            m += R"(","volume":)";
            put(m, b.volume);
            m += R"(,"pan":)";
            put(m, b.pan);
            m += R"(,"position":)";
            put(m, b.position);
            m += R"(,"length":)";
            put(m, b.length);
            m += R"(,"time":)";
            put(m, host.time_s(), 3);
            m += '}';
            server_.broadcast(std::move(out));
        }
        // The full list of playing sounds is set as state whenever the slot count changed or any
        // event fired.
        if (changed) {
            Outgoing out;
            out.data = Message::acquire();
            if (out.data) {
                std::string& m = out.data.text();
                m += R"({"type":"sounds","playing":[)";
                bool first = true;
                for (const auto& b : now) {
                    if (!b.playing) continue;
                    if (!first) m += ',';
                    first = false;
                    m += R"({"name":")";
                    append_json_string(m, stem_of(b.name));
                    m += R"(","looping":)";
                    m += b.looping ? "true" : "false";
                    m += R"(,"volume":)";
                    put(m, b.volume);
                    m += R"(,"pan":)";
                    put(m, b.pan);
                    m += '}';
                }
                m += "]}";
                server_.set_state("sounds", std::move(out));
            }
        }
        std::swap(s.sounds, s.sounds_now);
    }

    pictures(false);

    // ---- the map's stations and weather, after the scenario's lines ran (they may place more)
    if (s.map_due) {
        s.map_due = false;
        server_.set_state("map", text_message(map_message(host)));
    }

    // ---- the status strip and the controls' values
    if (s.ticks % kStatusEveryTicks == 0) {
        Outgoing out;
        out.data = Message::acquire();
        if (!out.data) return;
        Aircraft& a = host.aircraft();
        const State::Reads& rd = s.reads;
        auto lv = [&](const char* name) { return static_cast<int>(host.lvar(name)); };
        bool gpws_light = false;
        for (const auto& g : host.gauges()) {
            // The GPWS light is whether element 1 of a gpws instance was drawn. With several
            // instances, the last one in the list wins.
            if (g->source && g->source->name && std::string_view(g->source->name) == "gpws" && g->elements.size() > 1) {
                gpws_light = g->elements[1].drawn;
            }
        }
        std::string& m = out.data.text();
        auto field = [&](const char* name, double v, int decimals) {
            m += ",\"";
            m += name;
            m += "\":";
            put(m, v, decimals);
        };
        m += R"({"type":"status","time":)";
        put(m, s.flown_s, 2);
        field("host_time", host.time_s(), 3);
        m += R"(,"paused":)";
        m += s.paused ? "true" : "false";
        m += R"(,"slew":)";
        m += s.slewing ? "true" : "false";
        m += R"(,"rate":)";
        put(m, s.rate);
        field("ias", a.get(rd.ias), 1);
        field("altitude", a.get(rd.altitude), 0);
        field("radio_height", a.get(rd.radio_height), 0);
        field("heading", a.get(rd.heading), 0);
        field("vertical_speed", a.get(rd.vertical_speed), 0);
        field("latitude", a.get(rd.latitude), 6);
        field("longitude", a.get(rd.longitude), 6);
        m += R"(,"gpws":)";
        m += gpws_light ? "true" : "false";
        m += R"(,"holds":[)";
        bool first = true;
        for (std::size_t i = 0; i < kHolds.size(); ++i) {
            // Only holds that are on are listed, by their short strip names from kHolds.
            if (a.get(rd.holds[i]) == 0.0) continue;
            const char* name = kHolds[i].second;
            if (!first) m += ',';
            first = false;
            m += '"';
            m += name;
            m += '"';
        }
        char modes[256];
        // Autopilot modes from the panel's local variables. Each is truncated to an integer before
        // mapping through pitch_mode_name and beam_name.
        std::snprintf(modes, sizeof modes,
                      R"(],"modes":{"channel":%d,"pitch":"%s","vor":"%s","localizer":"%s","glideslope":"%s","autoland":%d,"ins_heading":%s,"altitude_armed":%s})",
                      lv("AUTOPILOT_SELECT"), pitch_mode_name(lv("AP_PITCH_MODE")), beam_name(lv("AP_VOR_MODE")),
                      beam_name(lv("AP_LOCALIZER_MODE")), beam_name(lv("AP_GLIDESLOPE_MODE")), lv("AUTOLAND_MODE"),
                      lv("USING_INS_HEADING") ? "true" : "false", lv("ALTITUDE_HOLD_ARM") ? "true" : "false");
        m += modes;
        m += R"(,"controls":{)";
        first = true;
        for (const Control& c : controls()) {
            if (!first) m += ',';
            first = false;
            m += '"';
            m += c.name;
            m += "\":";
            // Fractional-step controls show 2 decimals; whole-step ones show none.
            put(m, read_control(host, s, c), c.step < 1.0 ? 2 : 0);
        }
        m += "}";
        m += R"(,"scenario":)";
        // True while lines remain or a run is still passing, so the page can tell whether the
        // scenario is done.
        m += s.next_line < s.lines.size() || s.run_left_ms > 0 ? "true" : "false";
        m += R"(,"errors":)";
        put(m, s.errors);
        m += '}';
        server_.set_state("status", std::move(out));
    }
}

}  // namespace sim::live
