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

// Each whole-millisecond count is tried as is, with 0.4 ms added (which "%.3f" rounds back down,
// e.g. 1.0554 to "1.055") and negated. For 0 ms the negated value is -0.0, which snprintf writes
// as "-0.000", so append_time has to keep the sign of a negative zero.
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
    // Records kKeptLines + 5 lines numbered 0 to kKeptLines + 4, so five more than the kept lines
    // can show.
    for (std::size_t i = 0; i < EventLog::kKeptLines + 5; ++i) log.record("b", {{"n", static_cast<std::uint64_t>(i)}});
    EXPECT_EQ(log.size(), EventLog::kKeptLines);
    EXPECT_EQ(log.dropped(), 0u);  // the older ones are still in the history
    // The five oldest, n 0 to 4, have left the kept lines, so the first one kept is n 5. The clock
    // returns 0, so "t" reads 0.000.
    EXPECT_EQ(log.lines().front(), "{\"t\":0.000,\"type\":\"b\",\"n\":5}");
    EXPECT_EQ(log.lines().back(), "{\"t\":0.000,\"type\":\"b\",\"n\":" + std::to_string(EventLog::kKeptLines + 4) + "}");
    // The total ignores the mark: the line recorded before it counts too, 1 + (kKeptLines + 5).
    EXPECT_EQ(log.total(), EventLog::kKeptLines + 6);
}

// Numbers must match "%.10g": ten significant digits, trailing zeros dropped, and exponent form
// for very large or small magnitudes such as 1e21, 1e-5 or 5e-324.
TEST(EventLog, NumbersReadAsPrintfWritesThem) {
    std::vector<double> values{0.0, -0.0, 1.0, -1.0, 0.1, 1.0 / 3.0, 123456789.0, 1234567890.0, 12345678901.0, 1e-5,
                               1e-4, 9.9999999995e9, 0.00012345678905, 5e-324, 1.7976931348623157e308, 47.50833333333333,
                               -122.305, 65860, 2.5, 0.5, 1e21, 123456.7890125};
    std::uint64_t seed = 12345;
    for (int i = 0; i < 20000; ++i) {
        // A 64-bit linear congruential step that wraps modulo 2^64, so every run tests the same
        // values.
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        double v;
        // The shift clears the sign bit, so the copied bits make a non-negative double of any
        // exponent, subnormals included. Infinities and NaNs are left out by isfinite, and every
        // other finite value goes in negated.
        const std::uint64_t bits = seed >> 1;
        std::memcpy(&v, &bits, sizeof v);
        if (std::isfinite(v)) values.push_back(i % 2 ? v : -v);
        // seed % 100000000 / 1000 gives values from 0 to 99999.999 with at most three decimals.
        values.push_back(static_cast<double>(seed % 100000000) / 1000.0);
    }
    for (const double v : values) {
        char want[64];
        std::snprintf(want, sizeof want, "%.10g", v);
        std::string got;
        EventLog::append_number(got, v);
        // ASSERT stops at the first mismatch rather than reporting tens of thousands of them.
        ASSERT_EQ(got, want);
    }
    std::string nan;
    EventLog::append_number(nan, std::nan(""));
    // JSON has no literal for NaN, so it is written as null.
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
    // Overwriting the buffer and moving the clock after the record must leave the first line's
    // text and time as they were when it was recorded.
    scratch.assign("overwritten");
    now = 2.5;
    // A negative integer, a double written as "%.10g" gives it ("0.1"), a string, NaN as null, and
    // 2^40 written out in full as an integer.
    log.record("mixed", {{"i", -7}, {"d", 0.1}, {"s", std::string_view("x")}, {"n", std::nan("")}, {"u", std::uint64_t{1} << 40}});
    // text_line gives a reusable line of one type with named fields, filled in order by the values
    // passed to record.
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
    // holds finds a piece of text inside a line it keeps.
    EXPECT_TRUE(log.holds("\"detail\":\"Sound/qz730/click2.wav\""));
}

TEST(EventLog, TheFirstLinesOfEachTypeOutliveTheKeptLines) {
    EventLog log([] { return 0.0; });
    log.record("touchdown", {{"vs", 400}});
    const EventLog::TextLine calc = log.text_line("calc", "code");
    // kKeptLines + 10 calc lines push the touchdown line out of the kept lines, yet holds still
    // finds it as the first line of its type.
    for (std::size_t i = 0; i < EventLog::kKeptLines + 10; ++i) log.record(calc, "(L:X, number)");
    EXPECT_TRUE(log.holds("\"type\":\"touchdown\",\"vs\":400"));
    // A type named from a buffer reused for another name is still told apart by its name.
    std::string type = "first";
    log.record(type, {{"n", 1}});
    type.assign("other");
    log.record(type, {{"n", 2}});
    EXPECT_TRUE(log.holds("\"type\":\"first\",\"n\":1"));
    EXPECT_TRUE(log.holds("\"type\":\"other\",\"n\":2"));
    log.mark();
    // After the mark, even the first lines of each type are forgotten.
    EXPECT_FALSE(log.holds("touchdown"));
}

TEST(EventLog, TheHistoryHoldsTheLinesSinceTheMarkUntilItsRoomIsFull) {
    EventLog log([] { return 0.0; });
    const EventLog::TextLine calc = log.text_line("calc", "code");
    // Only the first of these is the first line of its type, so the HEADING_BUG_SET line after
    // them can be found later only in the history.
    for (int i = 0; i < 100; ++i) log.record("key_event", {{"name", "AP_VS_VAR_SET_ENGLISH"}, {"value", 0}});
    log.record("key_event", {{"name", "HEADING_BUG_SET"}, {"value", 1234}});
    // Long after the latest lines have moved on, and past the first lines of its type.
    for (int i = 0; i < 100; ++i) log.record("key_event", {{"name", "AP_VS_VAR_SET_ENGLISH"}, {"value", 0}});
    for (std::size_t i = 0; i < 4 * EventLog::kKeptLines; ++i) log.record(calc, "(L:X, number)");
    EXPECT_EQ(log.size(), EventLog::kKeptLines);
    EXPECT_TRUE(log.holds("\"name\":\"HEADING_BUG_SET\",\"value\":1234"));
    // Matching is on exact text: a value that was never written is not found.
    EXPECT_FALSE(log.holds("\"value\":1235"));
    EXPECT_EQ(log.dropped(), 0u);
    // Once the history is full, its oldest chunk goes, and the count says how many lines went with it.
    const std::string filler(200, 'x');
    // The total before the filler, so the lines written since can be compared with those dropped.
    std::uint64_t written = log.total();
    while (log.dropped() == 0) log.record(calc, filler);
    EXPECT_FALSE(log.holds("HEADING_BUG_SET"));
    // Dropping works a chunk at a time: once the history is full, more than a thousand lines go
    // together.
    EXPECT_GT(log.dropped(), 1000u);
    // Fewer lines went than were written since, so the newest filler lines remain in the history.
    EXPECT_LT(log.dropped(), log.total() - written);
    EXPECT_TRUE(log.holds(filler));
    log.mark();
    EXPECT_FALSE(log.holds(filler));
    // The mark empties the history and sets the dropped count back to zero.
    EXPECT_EQ(log.dropped(), 0u);
    log.record("key_event", {{"name", "HEADING_BUG_SET"}, {"value", 1}});
    EXPECT_TRUE(log.holds("HEADING_BUG_SET"));
}

TEST(EventLog, ADeferredLineComesBeforeTheLineThatFollowsItOrNotAtAll) {
    double now = 1.0;
    EventLog log([&] { return now; });
    std::ostringstream stream;
    log.set_stream(&stream);
    const EventLog::TextLine calc = log.text_line("calc", "code");
    const EventLog::TextLine lvar = log.text_line("lvar", "name", "value");
    log.defer(calc, "0 (>L:A, bool)");
    // Cancelling discards the line deferred at t 1.0, so it never reaches the stream.
    log.cancel_deferred();
    now = 2.0;
    log.defer(calc, "1 (>L:A, bool)");
    now = 3.0;  // a line that follows it is later; the deferred one keeps its own time
    // The line deferred at t 2.0 is written just before this one, with its own earlier time.
    log.record(lvar, "A", 1.0);
    log.release_deferred();  // nothing left to release
    log.defer(calc, "(A:X, number) (>A:Y, number)");
    // Releasing writes the deferred line at once, with the time it was deferred, 3.0.
    log.release_deferred();
    EXPECT_EQ(stream.str(),
              "{\"t\":2.000,\"type\":\"calc\",\"code\":\"1 (>L:A, bool)\"}\n"
              "{\"t\":3.000,\"type\":\"lvar\",\"name\":\"A\",\"value\":1}\n"
              "{\"t\":3.000,\"type\":\"calc\",\"code\":\"(A:X, number) (>A:Y, number)\"}\n");
}

TEST(EventLog, TheStreamTakesTheTypesChosen) {
    struct Case {
        const char* list;
        const char* error;  // empty: accepted
        const char* streamed;
    } cases[] = {
        {"key_event,lvar", "", "key_event lvar"},
        {"-calc", "", "key_event lvar sound_play"},
        {"-calc,-lvar", "", "key_event sound_play"},
        {"calc,-lvar", "either all taken", ""},
        {"", "a type of line is a word", ""},
        {"calc,,lvar", "a type of line is a word", ""},
        {"Calc", "is not a type of line", ""},
        {"-", "a type of line is a word", ""},
    };
    for (const auto& c : cases) {
        // A fresh log for each case, so no earlier list is still in force.
        EventLog log([] { return 0.0; });
        std::ostringstream stream;
        log.set_stream(&stream);
        std::vector<std::string> tapped;
        log.set_tap([&](std::string_view type, std::string_view) { tapped.emplace_back(type); });
        const std::string error = log.set_stream_types(c.list);
        if (*c.error != '\0') {
            EXPECT_NE(error.find(c.error), std::string::npos) << c.list << ": " << error;
            continue;
        }
        EXPECT_EQ(error, "") << c.list;
        // Each type is recorded twice, so a second line of a type is filtered like the first.
        for (int twice = 0; twice < 2; ++twice) {
            log.record(log.text_line("calc", "code"), "(L:X, number)");
            log.record("key_event", {{"id", 1}});
            log.record(log.text_line("lvar", "name", "value"), "X", 1.0);
            log.record("sound_play", {{"detail", "a.wav"}});
        }
        std::string streamed;
        std::istringstream lines(stream.str());
        for (std::string line; std::getline(lines, line);) {
            // Adding 8 skips the eight characters of "type":" to where the type's name starts.
            const auto at = line.find("\"type\":\"") + 8;
            const std::string type = line.substr(at, line.find('"', at) - at);
            // Collects each type once, in the order the stream first shows it.
            if (streamed.find(type) == std::string::npos) streamed += (streamed.empty() ? "" : " ") + type;
        }
        EXPECT_EQ(streamed, c.streamed) << c.list;
        // Memory and the tap see every line all the same.
        EXPECT_EQ(log.size(), 8u);
        EXPECT_EQ(tapped.size(), 8u);
    }
    EXPECT_EQ(EventLog::parse_level("changes"), EventLog::Level::Changes);
    EXPECT_EQ(EventLog::parse_level("all"), EventLog::Level::All);
    // Level names match only in lowercase.
    EXPECT_EQ(EventLog::parse_level("ALL"), std::nullopt);
}

}  // namespace
}  // namespace sim
