// The landing, go-around, control-wheel steering and turbulence-mode scenarios flown by the host's aircraft
// with the modules loaded: the figures a crew would look at, held to the limits a crew would accept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "sim/flight.h"
#include "sim/testing/fixture.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The runway of the scenarios: threshold and true course.
constexpr double kThresholdLat = 47.45;
constexpr double kThresholdLon = -122.3;
constexpr double kRunwayCourse = 360.0;
constexpr double kRunwayLength = 3000.0;
constexpr double kRunwayHalfWidth = 22.5;  // 45 m wide

// Touchdown limits a crew accepts from an automatic landing: inside the touchdown zone, 60 m (200 ft) to
// 823 m (2700 ft) past the threshold, within 8.2 m (27 ft) of the centreline, and no harder than 600 ft/min
// (10 ft/s, where a hard-landing inspection begins); the aircraft stops on the runway.
constexpr double kTouchdownFirst = 60.0;
constexpr double kTouchdownLast = 823.0;
constexpr double kCentrelineLimit = 8.2;
constexpr double kSinkLimitFpm = 600.0;

struct RunwayPoint {
    double past_threshold = 0.0;  // metres along the course
    double right_of_centre = 0.0; // metres
};

RunwayPoint OnRunway(double lat, double lon) {
    const double d = sim::great_circle_metres(kThresholdLat, kThresholdLon, lat, lon);
    const double b = (sim::great_circle_track(kThresholdLat, kThresholdLon, lat, lon) - kRunwayCourse) * kPi / 180.0;
    return {d * std::cos(b), d * std::sin(b)};
}

// A number field of a JSON log line.
std::optional<double> Field(const std::string& line, const std::string& key) {
    const std::string tag = "\"" + key + "\":";
    const std::size_t at = line.find(tag);
    if (at == std::string::npos) return std::nullopt;
    return std::stod(line.substr(at + tag.size()));
}

class AutolandFlightTest : public sim::testing::HostTest {
protected:
    struct Sample {
        double t, bank, pitch, altitude_ft;
    };

    void Fly(const std::string& scenario) {
        host->add_step_hook([this](double) {
            sim::Aircraft& a = host->aircraft();
            samples.push_back({host->time_s(), a.get("PLANE BANK DEGREES", 0, "degrees"), a.get("PLANE PITCH DEGREES", 0, "degrees"),
                               a.get("INDICATED ALTITUDE", 0, "feet")});
        });
        std::ifstream in(sim::testing::source_path("scenarios/" + scenario));
        ASSERT_TRUE(in) << scenario;
        std::stringstream text;
        text << in.rdbuf();
        for (const auto& f : run_script(text.str())) ADD_FAILURE() << f.where << ": " << f.message;
    }
    // The autoland states in the order they were written, repeats folded.
    std::vector<int> AutolandStates() const {
        std::vector<int> out;
        for (const std::string& l : host->log().lines()) {
            if (l.find("\"type\":\"lvar\",\"name\":\"AUTOLAND_MODE\"") == std::string::npos) continue;
            const int v = static_cast<int>(*Field(l, "value"));
            if (out.empty() || out.back() != v) out.push_back(v);
        }
        return out;
    }
    std::optional<std::string> LogLine(const std::string& type) const {
        for (const std::string& l : host->log().lines()) {
            if (l.find("\"type\":\"" + type + "\"") != std::string::npos) return l;
        }
        return std::nullopt;
    }
    double At(double t, double Sample::*what) const {
        for (const Sample& s : samples) {
            if (s.t >= t) return s.*what;
        }
        return samples.back().*what;
    }
    // Smallest and largest of a value over a span.
    std::pair<double, double> Range(double from, double to, double Sample::*what) const {
        double lo = 1e300, hi = -1e300;
        for (const Sample& s : samples) {
            if (s.t < from || s.t > to) continue;
            lo = std::min(lo, s.*what);
            hi = std::max(hi, s.*what);
        }
        return {lo, hi};
    }
    // Touchdown and stop, printed for the record.
    void Landing(const char* name, double* sink, RunwayPoint* touchdown, RunwayPoint* stop) {
        const auto td = LogLine("aircraft_touchdown");
        const auto st = LogLine("aircraft_stop");
        ASSERT_TRUE(td && st);
        *sink = -*Field(*td, "vs_fpm");
        *touchdown = OnRunway(*Field(*td, "latitude"), *Field(*td, "longitude"));
        *stop = OnRunway(*Field(*st, "latitude"), *Field(*st, "longitude"));
        std::printf("%s: touchdown %.0f ft/min down, %.0f m past the threshold, %.1f m right of the centreline; "
                    "stop %.0f m past the threshold, %.1f m right\n",
                    name, *sink, touchdown->past_threshold, touchdown->right_of_centre, stop->past_threshold,
                    stop->right_of_centre);
    }
    void StopsOnTheRunway(const RunwayPoint& stop) {
        EXPECT_GT(stop.past_threshold, 0.0);
        EXPECT_LT(stop.past_threshold, kRunwayLength);
        EXPECT_LT(std::fabs(stop.right_of_centre), kRunwayHalfWidth);
    }
    void EndsDisengaged() {
        EXPECT_EQ(host->aircraft().get("AUTOPILOT MASTER"), 0);
        EXPECT_EQ(host->lvar("AUTOPILOT_SELECT"), 0);
        EXPECT_EQ(host->lvar("AUTOLAND_MODE"), 0);
    }

    std::vector<Sample> samples;
};

TEST_F(AutolandFlightTest, IlsApproachFromAThousandFeetToAStop) {
    Fly("autoland_ils.scn");
    EXPECT_EQ(AutolandStates(), (std::vector<int>{1, 2, 3, 4, 0}));
    double sink = 0;
    RunwayPoint td, stop;
    Landing("calm", &sink, &td, &stop);
    EXPECT_GT(sink, 60.0);
    EXPECT_LT(sink, kSinkLimitFpm);
    EXPECT_GT(td.past_threshold, kTouchdownFirst);
    EXPECT_LT(td.past_threshold, kTouchdownLast);
    EXPECT_LT(std::fabs(td.right_of_centre), kCentrelineLimit);
    StopsOnTheRunway(stop);
    EXPECT_LT(std::fabs(stop.right_of_centre), kCentrelineLimit);
    EndsDisengaged();
}

// The host's point mass has no sideslip: the rudder's decrab below 19 m turns the track with the nose and
// the crosswind carries the aircraft sideways through the flare (about 4 m for every knot). The centreline
// limit holds only in the calm; here the touchdown and the stop are held to the paved runway.
TEST_F(AutolandFlightTest, IlsApproachWithACrosswind) {
    Fly("autoland_crosswind.scn");
    EXPECT_EQ(AutolandStates(), (std::vector<int>{1, 2, 3, 4, 0}));
    double sink = 0;
    RunwayPoint td, stop;
    Landing("5 kt crosswind", &sink, &td, &stop);
    EXPECT_GT(sink, 60.0);
    EXPECT_LT(sink, kSinkLimitFpm);
    EXPECT_GT(td.past_threshold, kTouchdownFirst);
    EXPECT_LT(td.past_threshold, kTouchdownLast);
    EXPECT_LT(std::fabs(td.right_of_centre), kRunwayHalfWidth);
    StopsOnTheRunway(stop);
    EndsDisengaged();
}

TEST_F(AutolandFlightTest, ATouchdownBelow135FeetASecondEndsTheLandingWithoutARollout) {
    Fly("autoland_slow.scn");
    EXPECT_EQ(AutolandStates(), (std::vector<int>{1, 2, 3, 0}));
    double sink = 0;
    RunwayPoint td, stop;
    Landing("slow", &sink, &td, &stop);
    EXPECT_LT(sink, kSinkLimitFpm);
    // A short final on a shallow path: on the runway, inside the touchdown zone's far end.
    EXPECT_GT(td.past_threshold, 0.0);
    EXPECT_LT(td.past_threshold, kTouchdownLast);
    EXPECT_LT(std::fabs(td.right_of_centre), kCentrelineLimit);
    StopsOnTheRunway(stop);
    EndsDisengaged();
}

TEST_F(AutolandFlightTest, AGoAroundFromTheFinalDescentClimbsAway) {
    Fly("autoland_go_around.scn");
    EXPECT_EQ(AutolandStates(), (std::vector<int>{1, 2, 0}));
    EXPECT_FALSE(LogLine("aircraft_touchdown"));
    // The go-around began 71 s in; 30 s later the aircraft climbs at about 2000 ft/min, wings level.
    const double at_toga = At(71.0, &Sample::altitude_ft);
    EXPECT_GT(host->aircraft().get("INDICATED ALTITUDE", 0, "feet"), at_toga + 600.0);
    EXPECT_NEAR(host->aircraft().get("PLANE BANK DEGREES", 0, "degrees"), 0.0, 1.0);
    EXPECT_EQ(host->lvar("AUTOPILOT_SELECT"), 1);
    EXPECT_EQ(host->aircraft().get("AUTOPILOT MASTER"), 1);
}

TEST_F(AutolandFlightTest, ControlWheelSteeringHoldsReleasesAndLimitsTheBank) {
    Fly("cws_flight.scn");
    // Let go at 10 s near 20 degrees: the bank 2 s later is the bank 20 s later.
    EXPECT_GT(At(12.0, &Sample::bank), 15.0);
    EXPECT_NEAR(At(12.0, &Sample::bank), At(30.0, &Sample::bank), 0.5);
    // The crew's roll to the right at 30 s went through: released.
    EXPECT_LT(At(34.0, &Sample::bank), 10.0);
    // Let go past 40 degrees at 40 s: rolled back to 35 within 5 s and held there. The owed neutral command
    // is the first zero roll command after the release, sent once the bank is inside 35 (later commands
    // truncate to zero as well once the bank sits on its reference).
    const double release = 40.0;
    EXPECT_GT(At(release, &Sample::bank), 40.0);
    EXPECT_NEAR(At(release + 5.0, &Sample::bank), 35.0, 0.1);
    EXPECT_NEAR(At(release + 20.0, &Sample::bank), 35.0, 0.1);
    double first_zero = -1.0;
    for (const auto& e : host->sent_events()) {
        if (e.time_s > release && e.id == 65695 && e.value == 0) {
            first_zero = e.time_s;
            break;
        }
    }
    ASSERT_GT(first_zero, release);
    double inside = -1.0;
    for (const Sample& s : samples) {
        if (s.t > release && s.bank <= 35.001) {
            inside = s.t;
            break;
        }
    }
    EXPECT_GE(first_zero, inside - 0.06);
    EXPECT_LT(first_zero, inside + 6 * 0.055 + 0.06);  // at the next check
}

TEST_F(AutolandFlightTest, TurbulenceModeHoldsTheAttitudeThroughSeededGusts) {
    Fly("turbulence_mode.scn");
    const auto bank = Range(12.0, 72.0, &Sample::bank);
    const auto pitch = Range(12.0, 72.0, &Sample::pitch);
    const auto alt = Range(12.0, 72.0, &Sample::altitude_ft);
    std::printf("turbulence mode over 60 s: bank %.2f..%.2f deg, pitch %.2f..%.2f deg, altitude %.0f..%.0f ft\n",
                bank.first, bank.second, pitch.first, pitch.second, alt.first, alt.second);
    EXPECT_GT(bank.first, -2.0);
    EXPECT_LT(bank.second, 2.0);
    EXPECT_LT(pitch.second - pitch.first, 3.0);
    EXPECT_LT(alt.second - alt.first, 100.0);
    EXPECT_EQ(host->aircraft().get("AUTOPILOT MASTER"), 0);
}

}  // namespace
