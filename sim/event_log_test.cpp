// The event log: times written as "%.3f" writes them, and only the lines since the last mark kept.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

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

TEST(EventLog, NumbersReadAsPrintfWritesThem) {
    std::vector<double> values{0.0, -0.0, 1.0, -1.0, 0.1, 1.0 / 3.0, 123456789.0, 1234567890.0, 12345678901.0, 1e-5,
                               1e-4, 9.9999999995e9, 0.00012345678905, 5e-324, 1.7976931348623157e308, 47.50833333333333,
                               -122.305, 65860, 2.5, 0.5, 1e21, 123456.7890125};
    std::uint64_t seed = 12345;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        double v;
        const std::uint64_t bits = seed >> 1;
        std::memcpy(&v, &bits, sizeof v);
        if (std::isfinite(v)) values.push_back(i % 2 ? v : -v);
        values.push_back(static_cast<double>(seed % 100000000) / 1000.0);
    }
    for (const double v : values) {
        char want[64];
        std::snprintf(want, sizeof want, "%.10g", v);
        std::string got;
        EventLog::append_number(got, v);
        ASSERT_EQ(got, want);
    }
    std::string nan;
    EventLog::append_number(nan, std::nan(""));
    EXPECT_EQ(nan, "null");
}

TEST(EventLog, LinesReadLaterAreTheLinesWrittenThen) {
    // A line is held as its parts until read: what is read later, what the stream got and what a tap saw
    // are the same bytes, whatever the parts held and whatever was written since.
    double now = 1.25;
    EventLog log([&] { return now; });
    std::ostringstream stream;
    log.set_stream(&stream);
    std::vector<std::string> tapped;
    log.set_tap([&](std::string_view, std::string_view line) { tapped.emplace_back(line); });
    std::string scratch = "a\"b\\c\nd\x01\xe9";
    log.record("calc", {{"code", scratch}});
    scratch.assign("overwritten");
    now = 2.5;
    log.record("mixed", {{"i", -7}, {"d", 0.1}, {"s", std::string_view("x")}, {"n", std::nan("")}, {"u", std::uint64_t{1} << 40}});
    log.record(log.text_line("sound_play", "detail"), "Sound/qz730/click2.wav");
    log.record(log.text_line("lvar", "name", "value"), "GPWS_SOUND", 0.25);
    const std::string expected =
        "{\"t\":1.250,\"type\":\"calc\",\"code\":\"a\\\"b\\\\c\\nd\\u0001\\u00e9\"}\n"
        "{\"t\":2.500,\"type\":\"mixed\",\"i\":-7,\"d\":0.1,\"s\":\"x\",\"n\":null,\"u\":1099511627776}\n"
        "{\"t\":2.500,\"type\":\"sound_play\",\"detail\":\"Sound/qz730/click2.wav\"}\n"
        "{\"t\":2.500,\"type\":\"lvar\",\"name\":\"GPWS_SOUND\",\"value\":0.25}\n";
    EXPECT_EQ(stream.str(), expected);
    std::string read, seen;
    for (const auto& line : log.lines()) read += line + "\n";
    for (const auto& line : tapped) seen += line + "\n";
    EXPECT_EQ(read, expected);
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(log.holds("\"detail\":\"Sound/qz730/click2.wav\""));
}

TEST(EventLog, TheFirstLinesOfEachTypeOutliveTheKeptLines) {
    EventLog log([] { return 0.0; });
    log.record("touchdown", {{"vs", 400}});
    const EventLog::TextLine calc = log.text_line("calc", "code");
    for (std::size_t i = 0; i < EventLog::kKeptLines + 10; ++i) log.record(calc, "(L:X, number)");
    EXPECT_EQ(log.dropped(), 11u);
    EXPECT_TRUE(log.holds("\"type\":\"touchdown\",\"vs\":400"));
    // A type named from a buffer reused for another name is still told apart by its name.
    std::string type = "first";
    log.record(type, {{"n", 1}});
    type.assign("other");
    log.record(type, {{"n", 2}});
    EXPECT_TRUE(log.holds("\"type\":\"first\",\"n\":1"));
    EXPECT_TRUE(log.holds("\"type\":\"other\",\"n\":2"));
    log.mark();
    EXPECT_FALSE(log.holds("touchdown"));
}

}  // namespace
}  // namespace sim
