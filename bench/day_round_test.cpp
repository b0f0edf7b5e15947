// Two rounds of the day flight in a row: whatever the first round's landing and go-around leave behind (the
// INS on a later leg, the go-around's power and holds, the autoland's latches), the second round lands where
// the first did and goes around as the first did.
#include "bench/day_round.h"

#include <gtest/gtest.h>

#include "sim/testing/fixture.h"

namespace {

class DayRoundTest : public sim::testing::HostTest {};

TEST_F(DayRoundTest, SecondRoundLandsAndGoesAroundLikeTheFirst) {
    sim::ScenarioOptions options;
    options.module_dirs = {std::filesystem::path(sim::testing::module_path("qz730sys")).parent_path().string()};
    options.base_dir = sim::testing::source_path("scenarios");
    sim::ScenarioRunner runner(*host, options);
    qz730::bench::DayFlight day(runner);
    day.fly_once();
    const qz730::bench::DayRound first = day.fly_round();
    const qz730::bench::DayRound second = day.fly_round();
    ASSERT_TRUE(runner.failures().empty()) << runner.failures().front().where << ": " << runner.failures().front().message;

    for (const qz730::bench::DayRound* r : {&first, &second}) {
        SCOPED_TRACE(r == &first ? "first round" : "second round");
        EXPECT_TRUE(r->landed) << r->stop_latitude << " " << r->stop_longitude << ", " << r->stop_altitude_ft << " ft, "
                               << r->stop_speed_kt << " kt";
        // On the centre line, inside the runway's 3000 m from the threshold at 47.45.
        EXPECT_NEAR(r->stop_longitude, -122.3, 0.0003);
        EXPECT_GT(r->stop_latitude, 47.45);
        EXPECT_LT(r->stop_latitude, 47.477);
        // Pressed in the autoland's final descent or flare, and climbing away.
        EXPECT_GE(r->go_around_autoland, 2);
        EXPECT_TRUE(r->went_around);
    }
    // The same landing both times.
    EXPECT_NEAR(second.stop_latitude, first.stop_latitude, 0.0005);
}

}  // namespace
