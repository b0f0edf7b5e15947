// The event log: times written as "%.3f" writes them, and only the lines since the last mark kept.
#include <gtest/gtest.h>

#include <cstdio>

#include "sim/event_log.h"

namespace sim {
namespace {

TEST(EventLog, TimesReadAsPrintfWritesThem) {
    for (std::uint64_t ms : {0ull, 1ull, 55ull, 999ull, 1000ull, 1055ull, 7200000ull, 14400055ull, 86399999ull, 123456789012ull}) {
        for (const double t : {static_cast<double>(ms) / 1000.0, static_cast<double>(ms) / 1000.0 + 0.0004, -static_cast<double>(ms) / 1000.0}) {
            char want[64];
            std::snprintf(want, sizeof want, "%.3f", t);
            std::string got;
            EventLog::append_time(got, t);
            EXPECT_EQ(got, want) << ms;
        }
    }
}

TEST(EventLog, EscapesWhatJsonCannotHoldAsItIs) {
    EXPECT_EQ(EventLog::escape("plain (L:X, number) 1 +"), "plain (L:X, number) 1 +");
    EXPECT_EQ(EventLog::escape("a\"b\\c\nd\re\tf\x01g\x7f"), "a\\\"b\\\\c\\nd\\re\\tf\\u0001g\\u007f");
    EXPECT_EQ(EventLog::escape("\"\""), "\\\"\\\"");
    EXPECT_EQ(EventLog::escape(""), "");
}

TEST(EventLog, KeepsTheLinesSinceTheLastMarkUpToItsRoom) {
    double now = 0.0;
    EventLog log([&] { return now; });
    log.record("a", {{"n", 1}});
    log.mark();
    EXPECT_TRUE(log.lines().empty());
    for (std::size_t i = 0; i < EventLog::kKeptLines + 5; ++i) log.record("b", {{"n", static_cast<std::uint64_t>(i)}});
    EXPECT_EQ(log.size(), EventLog::kKeptLines);
    EXPECT_EQ(log.dropped(), 5u);
    EXPECT_EQ(log.lines().front(), "{\"t\":0.000,\"type\":\"b\",\"n\":5}");
    EXPECT_EQ(log.lines().back(), "{\"t\":0.000,\"type\":\"b\",\"n\":" + std::to_string(EventLog::kKeptLines + 4) + "}");
    EXPECT_EQ(log.total(), EventLog::kKeptLines + 6);
}

}  // namespace
}  // namespace sim
