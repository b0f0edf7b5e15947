// Scenario commands for what the cockpit sounds like: sample WAV files made on the spot, a recording of
// everything the simulated output plays, and checks on the sounds loaded, playing, heard and recorded.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "platform/audio.h"
#include "platform/platform.h"
#include "sim/command_sets.h"
#include "sim/recording.h"
#include "sim/scenario.h"

namespace sim {

namespace {

namespace audio = platform::audio;

// Whether the running recording is one a scenario started (and may stop).
bool g_scenario_recording = false;

// The file a sound name stands for, as the log writes it ("Sound/qz730/click2.wav").
std::string log_form(std::string_view name) {
    std::string out(name);
    std::replace(out.begin(), out.end(), '\\', '/');
    while (out.rfind("./", 0) == 0) out.erase(0, 2);
    return out;
}

// A sound is named by its path, its file name or its stem: "Sound/qz730/click2.wav", "click2.wav", "click2".
bool names(std::string_view wanted, std::string_view buffer_name) { return audio::sound_named(wanted, log_form(buffer_name)); }

// The seconds a "FROM TO [ms|s]" pair gives.
std::pair<double, double> span(const Args& a, std::size_t first) {
    const std::string unit = a.text_or(first + 2, "s");
    double scale = 1.0;
    if (unit == "ms") scale = 0.001;
    else if (unit != "s") a.fail("unknown unit '" + unit + "' (s or ms)");
    const double from = a.number(first) * scale;
    const double to = a.number(first + 1) * scale;
    if (from < 0 || to <= from) a.fail("the span needs 0 <= FROM < TO");
    return {from, to};
}

void put16(std::ofstream& out, std::uint16_t v) {
    const char b[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    out.write(b, 2);
}

void put32(std::ofstream& out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}

// A 16-bit mono sine tone, faded in and out over a millisecond so that it starts and ends quiet.
bool write_tone(const std::string& path, double ms, double hz, std::uint32_t rate) {
    const auto frames = static_cast<std::uint32_t>(std::llround(ms * rate / 1000.0));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write("RIFF", 4);
    put32(out, 36 + 2 * frames);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, 1);
    put16(out, 1);
    put32(out, rate);
    put32(out, 2 * rate);
    put16(out, 2);
    put16(out, 16);
    out.write("data", 4);
    put32(out, 2 * frames);
    const double fade = rate / 1000.0;
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double envelope = std::min({1.0, (i + 1) / fade, (frames - i) / fade});
        const double v = 16000.0 * envelope * std::sin(2.0 * std::numbers::pi * hz * i / rate);
        put16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v))));
    }
    return static_cast<bool>(out);
}

// Host seconds to the mixer's clock, which runs with the host's from wherever it stood.
double mixer_time(ScenarioRunner& r, double host_s) { return host_s + audio::mixer_time_s() - r.host().time_s(); }

// How often the sound was started in the run (the host counts the starts of each name; the log's lines go
// after a mark).
std::uint64_t times_heard(ScenarioRunner& r, const std::string& name) {
    std::uint64_t times = 0;
    for (const auto& [started, count] : r.host().sounds_started()) {
        if (names(name, started)) times += count;
    }
    return times;
}

bool heard(ScenarioRunner& r, const std::string& name) { return times_heard(r, name) > 0; }

}  // namespace

void add_audio_commands(ScenarioRunner& runner) {
    // A file already there is kept: a working folder with the sample sounds plays those.
    runner.add_command("make-wav", "make-wav PATH MS [HZ] [RATE]  (a sine tone WAV file, 16-bit mono, default 1000 Hz at 22050 samples a second; kept if PATH exists)",
                       [](ScenarioRunner&, const Args& a) {
                           a.expect_count(2, 4, "make-wav PATH MS [HZ] [RATE]");
                           const double ms = a.number(1);
                           const double hz = a.has(2) ? a.number(2) : 1000.0;
                           const double rate = a.has(3) ? a.number(3) : 22050.0;
                           if (ms <= 0 || ms > 600000) a.fail("a tone lasts more than 0 and at most 600000 ms");
                           if (rate < 1000 || rate > 96000 || rate != std::floor(rate)) a.fail("a sample rate is a whole number from 1000 to 96000");
                           if (hz <= 0 || hz > rate / 2) a.fail("a tone's pitch lies above 0 and at most half the sample rate");
                           const std::filesystem::path path = platform::native_path(a.text(0));
                           std::error_code ec;
                           if (std::filesystem::exists(path, ec)) return;
                           if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
                           errno = 0;
                           if (!write_tone(path.string(), ms, hz, static_cast<std::uint32_t>(rate))) {
                               a.fail("cannot write " + path.string() + ": " + std::strerror(errno != 0 ? errno : EIO));
                           }
                       });
    // What a scenario listens for: the sounds it does not check, which a working folder with the sample sounds
    // plays, are left out of the output, so that its audio checks hold in any working folder.
    runner.add_command("mute", "mute NAME...           (left out of what is heard and recorded; the buffers play on as before)",
                       [](ScenarioRunner&, const Args& a) {
                           if (a.size() == 0) a.fail("usage: mute NAME...");
                           for (std::size_t i = 0; i < a.size(); ++i) {
                               if (a.text(i).empty()) a.fail("mute needs a sound's name, not an empty word");
                               audio::mute(a.text(i));
                           }
                       });
    runner.add_command("record", "record FILE.wav|FILE.flac | record stop   (records what plays; the host program's --audio-out takes precedence)",
                       [](ScenarioRunner&, const Args& a) {
                           a.expect_count(1, 1, "record FILE.wav | record stop");
                           // A recording of the whole run (the host program's --audio-out) keeps running:
                           // the scenario's checks read it, and its file holds the run from the start.
                           if (a.text(0) == "stop") {
                               if (!audio::recording()) a.fail("no recording is running");
                               if (!g_scenario_recording) return;
                               g_scenario_recording = false;
                               if (!recording::stop()) a.fail("the recording could not be written in full");
                               return;
                           }
                           if (audio::recording() && !g_scenario_recording) return;
                           const std::string path = platform::native_path(a.text(0));
                           g_scenario_recording = recording::start(path);
                           if (!g_scenario_recording) a.fail("cannot record to " + path);
                       });

    runner.add_expectation("sound", "expect sound NAME loaded|playing|looping|stopped|absent [VOLUME]   (NAME: path, file or stem)",
                           [](ScenarioRunner& r, const Args& a) {
                               a.expect_count(2, 3, "expect sound NAME loaded|playing|looping|stopped|absent [VOLUME]");
                               const std::string& state = a.text(1);
                               if (state != "loaded" && state != "playing" && state != "looping" && state != "stopped" && state != "absent") {
                                   a.fail("a sound is loaded, playing, looping, stopped or absent");
                               }
                               const auto infos = audio::buffer_infos();
                               const auto it = std::find_if(infos.begin(), infos.end(),
                                                            [&](const audio::BufferInfo& i) { return names(a.text(0), i.name); });
                               if (it == infos.end()) {
                                   if (state != "absent") r.expectation_failed(a, "sound " + a.text(0) + " is not loaded");
                                   return;
                               }
                               const std::string got = it->looping ? "looping" : it->playing ? "playing" : "stopped";
                               const bool ok = state == "loaded" || state == got || (state == "playing" && got == "looping");
                               if (!ok) r.expectation_failed(a, "sound " + a.text(0) + " is " + (state == "absent" ? "loaded" : got));
                               if (a.has(2) && it->volume != a.integer(2)) {
                                   r.expectation_failed(a, "sound " + a.text(0) + " has volume " + std::to_string(it->volume) + ", expected " + a.text(2));
                               }
                           });
    runner.add_expectation("heard", "expect heard NAME [TIMES]   (the sound was started in the run; exactly TIMES times)",
                           [](ScenarioRunner& r, const Args& a) {
                               a.expect_count(1, 2, "expect heard NAME [TIMES]");
                               const std::uint64_t times = times_heard(r, a.text(0));
                               if (!a.has(1)) {
                                   if (times == 0) r.expectation_failed(a, "sound " + a.text(0) + " was never started");
                                   return;
                               }
                               const auto wanted = a.integer(1);
                               if (wanted < 1) a.fail("a sound is heard at least once (expect unheard for none)");
                               if (times != static_cast<std::uint64_t>(wanted)) {
                                   r.expectation_failed(a, "sound " + a.text(0) + " was started " + std::to_string(times) +
                                                               " times, expected " + a.text(1));
                               }
                           });
    runner.add_expectation("unheard", "expect unheard NAME     (the sound was never started in the run)",
                           [](ScenarioRunner& r, const Args& a) {
                               a.expect_count(1, 1, "expect unheard NAME");
                               if (heard(r, a.text(0))) r.expectation_failed(a, "sound " + a.text(0) + " was started");
                           });
    runner.add_expectation("audio", "expect audio silent|sound FROM TO [s|ms]   (in the running recording, host time)",
                           [](ScenarioRunner& r, const Args& a) {
                               a.expect_count(3, 4, "expect audio silent|sound FROM TO [s|ms]");
                               const std::string& want = a.text(0);
                               if (want != "silent" && want != "sound") a.fail("audio is silent or sound");
                               if (!audio::recording()) a.fail("no recording is running (record FILE.wav, or the host program's --audio-out)");
                               const auto [from, to] = span(a, 1);
                               const int peak = audio::recorded_peak(mixer_time(r, from), mixer_time(r, to));
                               if (peak < 0) {
                                   r.expectation_failed(a, "the recording does not hold " + a.text(1) + " to " + a.text(2));
                                   return;
                               }
                               // Silence is exact in the simulated mix; a sound is at least -50 dB.
                               constexpr int kAudible = 104;
                               if (want == "silent" && peak != 0) {
                                   r.expectation_failed(a, "the recording is not silent there (peak " + std::to_string(peak) + ")");
                               } else if (want == "sound" && peak < kAudible) {
                                   r.expectation_failed(a, "the recording is silent there (peak " + std::to_string(peak) + ")");
                               }
                           });
}

}  // namespace sim
